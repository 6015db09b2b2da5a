// Minimised and maximised windows: the state changes, the area a window
// gets back, and the icon slots minimised children line up in.
#pragma once

#include "gui/gui_scale.h"
#include "gui/gui_window.h"

// A minimised window's size in cells.
constexpr int kGUIIconRows = 3;
constexpr int kGUIIconColumns = 6;

void GUIMinimise(GUIWindow *w);
void GUIMaximise(GUIWindow *w);
// Back to the restore area from either state.
void GUIUnminimise(GUIWindow *w);
bool GUIIsMinimised(const GUIWindow *w);
bool GUIIsMaximised(const GUIWindow *w);
// The restore area, absolute, in user units.
bool GUIRestoredRect(const GUIWindow *w, GUIRect *rect);
// Icon slot n (from 1) inside a use area, relative to it; false when the
// area has no room for a slot.
bool GUIIconSlot(UIArea use, int n, UIArea *slot);
