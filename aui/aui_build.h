// What differs between the library's two builds: over the character-mode
// gui in the debugger, and over the windowed gui in the profiler.
#pragma once

#include "aui/aui.h"

// After the status line changed outside a paint: the character build
// brings the screen up to date, the windowed status window paints itself.
void AUIFlushStatus();
// The busy indication where the status line is the layer's status window:
// the wait cursor while busy, the one it replaced after.
void AUIBusyCursor(bool busy);
// The gui style of the main window: the character build's fills the
// screen without a frame; the windowed build's has the frame of any list
// window (caption, system menu, close, sizing), so the window manager can
// close it.
uint16_t AUIMainWindowStyle(uint16_t list_style);
// Before a window's popup opens, the windowed build asks the window's
// MenuItem with id -1 and the row and piece the popup is for, so it greys
// and checks the items for that row; after the popup closes it asks again
// with no row, for the window's own current row. The character build's
// windows keep their items' states themselves.
void AUIPreparePopup(AUIWindow *w, int row, int piece);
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
