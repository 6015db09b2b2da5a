// The terminal under the character build, as the programs on the library
// see it: the debugger's screen against the program's, the mouse pointer,
// colours, presenting what was drawn and the keys typed meanwhile. The
// library passes these on to its screen layer, so that nothing above the
// library reaches into that layer itself.
#pragma once

#include "gui/gui_window.h"

void GUITerminalSetMonochrome();
void GUITerminalSetColour(int kind);
// Whether the program's and the debugger's screens are swapped as planes
// (a terminal keeps the choice only).
void GUITerminalSetPlaneSwap(bool on);
// Before the library starts: the screen keeps that many rows and columns (0:
// the terminal's own) whatever size the terminal takes; false when the
// terminal cannot show them.
bool GUITerminalFixScreenSize(int rows, int columns);
void GUITerminalFini();

void GUIEnterDebuggerScreen();
void GUILeaveDebuggerScreen();
bool GUIDebuggerScreenShowing();

void GUIMouseOn(int arg);
void GUIShowMouse();
void GUIHideMouse();
void GUIHideMouseIfShown();

// The screen buffer to the terminal (changes only); while held, presenting
// waits until the hold ends. GUIHoldPresent answers the previous setting.
void GUIPresentScreen();
bool GUIHoldPresent(bool hold);
// The next present repaints every cell, and the whole screen is refreshed
// from the windows.
void GUIForceRedraw();
void GUIRefreshWholeScreen();
// Dirty screen areas brought up to date now.
void GUIFlushScreenAreas();
int GUIScreenRows();
int GUIScreenColumns();

// Keys typed while a long operation runs: takes what the terminal sent
// without waiting, then one event code at a time (0 when none).
void GUIPumpInput();
bool GUIInputWaiting();
int GUINextInputEvent();

// A window's screen shown (false when it cannot be) and brought forward.
bool GUIShowWindowScreen(GUIWindow *w);
void GUIRaiseWindowScreen(GUIWindow *w);
