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
// Shows a hidden gui window: true when it was hidden.
bool AUIShowGui(GUIWindow *gui);
// The area of a new window given none: the whole main window area, in
// the windowed build its client as it is now (kept while the main window
// is minimised).
GUIRect AUIDefaultArea();
// The windowed build's: activates the last list window of the window
// list that is neither minimised nor the main window.
void AUIActivateLastWindow();
