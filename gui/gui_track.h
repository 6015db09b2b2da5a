// Moving and resizing windows: the system menu of child windows, the outline
// the keyboard drags after its Move and Size commands, and applying a new
// area to a window.
#pragma once

#include "gui/gui_menu.h"
#include "gui/gui_window.h"

// System-menu commands, as the ui popup reports them.
enum GUISystemCommand : int {
    GUISysRestore = 1024, GUISysMove = 1025, GUISysSize = 1026, GUISysMinimise = 1027,
    GUISysMaximise = 1028, GUISysClose = 1029,
};

// Tracking modes: 0 moves; edge bits size.
enum GUITrackMode : uint8_t {
    GUITrackMove = 0, GUITrackTop = 0x01, GUITrackRight = 0x02, GUITrackBottom = 0x04, GUITrackLeft = 0x08,
};

// A child window's system menu: the library's items, then (after a
// separator) the window's own menu items, whose commands it gets as menu
// commands. Freed with GUIFreeSystemMenu.
UIMenuItem *GUIBuildSystemMenu(const GUIWindow *w, int count = 0, const GUIMenuItem *items = nullptr);
void GUIFreeSystemMenu(UIMenuItem *menu);
void GUIUpdateSystemMenu(GUIWindow *w);
// Alt+Space: the current window's system menu at its top-left cell; the
// chosen command is carried out. False when it has none.
bool GUISystemMenuKey(int event);
// The window's system menu at its top-left cell; false when it has none.
bool GUIOpenSystemMenu(GUIWindow *w);
void GUISystemCommandRun(GUIWindow *w, int command);

void GUITrackKeyStart(GUIWindow *w, bool move);
// Ends a running track (keyboard or mouse), leaving the window as it was.
void GUITrackCancel();
// While a keyboard track runs: Enter applies, Escape cancels, arrows step,
// everything else is swallowed. False when no track runs.
bool GUITrackKey(int event);
// While a mouse track runs: drags step the outline, the release applies it
// and Escape cancels. False when no mouse track runs.
bool GUITrackMouseEvent(int event);
// A left press at a screen cell on a window's title line starts a mouse
// move, on its frame (resizable windows) a resize by that edge; false when
// the cell is not one to grab.
bool GUITrackMousePress(GUIWindow *w, int row, int col);
// A left press on an icon starts dragging it; released without a move, it
// opens the icon's system menu instead. False while another track runs.
bool GUITrackIconPress(GUIWindow *w, int row, int col);

// Computes the tracked area for the offsets (cut to the screen and to the
// minimum size); the caller's offsets are corrected to what was applied.
UIArea GUITrackedArea(const GUIWindow *w, uint8_t mode, int *dcol, int *drow);

// Moves or resizes a window to an area in cells; false when the area does
// not fit. Children move with their parent. Change flags (the minimised or
// maximised state) replace the window's state: a minimised window hides
// its children and is not told it was resized.
bool GUIApplyWindowArea(GUIWindow *w, UIArea area, uint16_t change = 0);
// Shows or hides a window's children (an icon has none showing).
void GUIShowChildren(GUIWindow *w, bool show);
// Where a window may lie: its parent's use area, or the screen area.
GUICellRect GUIWindowLimits(const GUIWindow *w);
