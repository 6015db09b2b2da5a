// A window's scroll bars: ui gadgets along the right and the bottom of its
// use area, with a total, a page (the visible rows or columns) and a position.
#pragma once

#include <cstdint>

#include "gui/gui_window.h"

// Scroll requests as the bars and the ui's keys report them.
enum GUIScrollCode : uint16_t {
    GUIScrollPageUp = 560, GUIScrollPageDown = 561, GUIScrollPageLeft = 564, GUIScrollPageRight = 565,
    GUIScrollVThumb = 566, GUIScrollHThumb = 567,
    GUIScrollLineUp = 1024, GUIScrollLineDown = 1025, GUIScrollColumnLeft = 1026, GUIScrollColumnRight = 1027,
};

enum GUIScrollFlags : uint16_t { GUIScrollHorizontal = 0x01, GUIScrollVertical = 0x02 };

void GUICreateScrollBars(GUIWindow *w, uint16_t scroll_flags);
void GUIFreeScrollBars(GUIWindow *w);
// After a resize: the bars follow the use area, and so does a total that
// the application never set.
void GUIPlaceScrollBars(GUIWindow *w);
// Draws the bars the state flags ask for and clears those flags.
void GUIDrawScrollBars(GUIWindow *w);

// Totals in rows or columns, or in user units; nothing without the bar.
void GUISetVBarTotalRows(GUIWindow *w, int rows);
void GUISetHBarTotalCols(GUIWindow *w, int cols);
void GUISetVBarTotal(GUIWindow *w, int16_t user);
void GUISetHBarTotal(GUIWindow *w, int16_t user);
int GUIVBarTotal(const GUIWindow *w);  // -1 without a bar
int GUIHBarTotal(const GUIWindow *w);
int GUIVBarPos(const GUIWindow *w);  // 0 without a bar
int GUIHBarPos(const GUIWindow *w);
// Moves the thumb only, kept within 0 .. total - page.
void GUISetVBarPos(GUIWindow *w, int rows);
void GUISetHBarPos(GUIWindow *w, int cols);
void GUISetVThumbPercent(GUIWindow *w, int percent);
void GUISetHThumbPercent(GUIWindow *w, int percent);
