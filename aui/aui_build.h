// What differs between the library's two builds: over the character-mode
// gui in the debugger, and over the windowed gui in the profiler.
#pragma once

#include "gui/gui_window.h"

// After the status line changed outside a paint: the character build
// brings the screen up to date, the windowed status window paints itself.
void AUIFlushStatus();
