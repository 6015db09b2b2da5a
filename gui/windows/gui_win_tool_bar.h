// The tool bar of a top-level window in the windowed build: a row of
// bitmap buttons, fixed below the menu bar or floating in a small captioned
// window of its own.
#pragma once

#include "gui/gui_services.h"
#include "gui/windows/gui_win.h"

// The buttons' bitmaps are the resources numbered by the low 16 bits of
// each button's bitmap number; a height in user units (0: from the
// bitmaps); the floating rectangle in user units of the screen (null: at
// the owner's client). False without a frame, or when the window cannot be
// made. An existing bar is closed first.
bool GUICreateToolBarWin(GUIWinRecord *window, bool fixed, int height, int count, const GUIToolBarButton *buttons,
                         const GUIRect *floating);
bool GUICloseToolBarWin(GUIWinRecord *window);
bool GUIHasToolBarWin(const GUIWinRecord *window);
bool GUIIsToolBarFixedWin(const GUIWinRecord *window);
// Fixed to floating (the owner gets event 38) and back (event 37).
bool GUIToggleToolBarWin(GUIWinRecord *window);
// The window being destroyed: its bar goes without events.
void GUIForgetToolBarWin(GUIWinRecord *window);
// A button by its command id: its pressed state (a toggle button's; drawn
// pressed while 1), its bitmap changed to another resource, or removed
// (the buttons after it move up); and where it lies in the bar's window
// (false when it is not placed). False for an id the bar does not have.
bool GUIToolBarSetStateWin(GUIWinRecord *window, uint16_t id, bool pressed);
bool GUIToolBarStateWin(const GUIWinRecord *window, uint16_t id);
bool GUIToolBarSetBitmapWin(GUIWinRecord *window, uint16_t id, uint32_t bitmap);
bool GUIToolBarRemoveButtonWin(GUIWinRecord *window, uint16_t id);
bool GUIToolBarButtonRectWin(const GUIWinRecord *window, uint16_t id, WlRect *rect);
// The bar's window (0 for none).
WlHandle GUIToolBarWindowWin(const GUIWinRecord *window);
// The owner's client laid out in its frame, below a fixed bar.
void GUIWinPlaceClient(GUIWinRecord *window);
// The command sent from the floating bar's system menu to fix it.
constexpr unsigned kGUIWinFixToolBar = 10002;
