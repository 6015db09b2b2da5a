// Cell areas of gui windows: the use area inside a frame, a window's area on
// the screen, placing a requested rectangle, point and overlap tests, and
// walks over the window tree.
#pragma once

#include "gui/gui_window.h"

// Windows are at least this large: room for the frame and the gadgets.
constexpr int kGUIMinColumns = 6;
constexpr int kGUIMinRows = 3;

void GUIComputeUseArea(const GUIWindow *w, UIArea window_area, UIArea *use);
void GUIUpdateUseArea(GUIWindow *w);
void GUIWindowArea(const GUIWindow *w, UIArea *area);
void GUIUseAreaOnScreen(const GUIWindow *w, UIArea *area);
GUICellRect GUIGrowArea(GUICellRect area, int n);
bool GUIPointInArea(UIArea area, int row, int col);
bool GUICellInArea(int row, int col, UIArea area);
bool GUIAreasOverlap(UIArea a, UIArea b);
bool GUIPlaceArea(UIArea *out, const GUIRect &rect, const GUIWindow *parent, bool min_size, bool screen);
bool GUIClientRectUser(const GUIWindow *w, GUIRect *rect);
// The window's rectangle in user units as it was placed: relative to its
// parent's use area, or to the screen area for a top-level window.
bool GUIRectInParent(const GUIWindow *w, GUIRect *rect);
GUIWindow *GUITopAncestor(GUIWindow *w);
GUIWindow *GUIParentOf(const GUIWindow *w);
GUIWindow *GUIFirstSibling(const GUIWindow *w);
// A new copy of the first length bytes with a NUL after them; null for a
// length of 0 or less.
char *GUIEditTextCopy(const char *buffer, int length);
