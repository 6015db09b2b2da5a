// What the debugger reads again from the trap when a run or a load changed
// it: the thread list and the segment aliases.
#pragma once

#include <cstdint>

// The trap's alias pairs into the segment alias list (after a load, a walk
// of the libraries, and a run that reported 0x0008).
void ReadSegmentAliases();
// The refresh after a run, with the run's accumulated condition.
void RefreshAfterRun(uint16_t condition);
