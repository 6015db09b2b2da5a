// What differs between the library's two builds: over the character-mode
// gui in the debugger, and over the windowed gui in the profiler.
#pragma once

#include "aui/aui.h"

// After the status line changed outside a paint: the character build
// brings the screen up to date, the windowed status window paints itself.
void AUIFlushStatus();
// A tree connector piece (a corner or a tee with its stroke across): two
// line characters in character mode, lines in the windowed build.
void AUIDrawConnector(AUIWindow *w, int window_row, const AUIPiece &p, int colour);
