// The refresh after a run and after a load: threads and segment aliases.
#include "dravik/engine/run_refresh.h"

#include "dravik/h/address_ops.h"
#include "dravik/h/threads.h"
#include "dravik/h/trap_requests.h"

void ReadSegmentAliases() { TrapReqNextAlias(SetSegmentAlias); }

void RefreshAfterRun(uint16_t condition) {
    RefreshThreadsAfterRun(condition);
    if (condition & 0x0008) ReadSegmentAliases();
}
