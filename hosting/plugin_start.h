// Starting a plug-in task and ending it again (the host side of the
// link-block handshake).
#pragma once

#include "dig/dip.h"
#include "dig/mad.h"

// Start "<name>.so" as a task, take its entries from the link block and call
// its load entry with the host table. 0 when the plug-in runs and handed over
// its routine table; 0x4009 when it cannot be started; 0x400d (reader) or
// 0x4006 (architecture) when it wrote no load entry; the plug-in's own status
// when its load entry returned no table. On every failure the task is ended.
DipStatus StartDipTask(const char *name, const DipHostTable *host, const DipRoutineTable **out_table,
                       DipUnloadEntry **out_unload);
MadStatus StartMadTask(const char *name, const MadHostTable *host, const MadRoutineTable **out_table,
                       MadUnloadEntry **out_unload);

// Call the unload entry (null does nothing), then reap the ended task.
void CallDipUnload(DipUnloadEntry *unload);
void CallMadUnload(MadUnloadEntry *unload);

// Tasks started and not yet ended (for checks that nothing is left running).
int LivePluginTasks();
