// Scrolling a window's use area: the cells that stay visible move, only the
// uncovered strip is painted again; and scrolling to a row or column.
#pragma once

#include "gui/gui_window.h"

// amount > 0 moves the contents up (or left); first..last are rows (or
// columns) of the use area, -1 for the whole of it.
void GUIScrollContents(GUIWindow *w, int amount, bool vertical, int first = -1, int last = -1);
void GUIScrollToRow(GUIWindow *w, int row);
void GUIScrollToColumn(GUIWindow *w, int column);
// The text a minimised window shows as its icon (a copy; null: the title).
void GUISetIconText(GUIWindow *w, const char *text);
// Moves and sizes a window (user units, as at creation); a minimised or
// maximised window keeps the area to restore to.
bool GUISetRect(GUIWindow *w, const GUIRect &rect);
