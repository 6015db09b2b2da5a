// Scroll bars of gui windows over the ui's gadgets.
#include "gui/gui_scroll.h"

#include <algorithm>

#include "gui/gui_scale.h"
#include "ui/ui_controls.h"

namespace {

// Gives a window up to two scroll bar gadgets, lays them along its use area and keeps total, page
// and position in step. The setters share one path: update the gadget, flag the bar in the window
// state, then let GUIDrawScrollBars draw it and clear the flag, or leave it pending while the
// screen is closed. A second pair of flags records that a total was set; until then
// GUIPlaceScrollBars lets the total follow the page. Setters do nothing when their bar is missing.
constexpr int kFullPercent = 100;

void Place(GUIWindow *w, UIGadget *g, bool vertical) {
    if (vertical) {
        g->fixed = static_cast<int16_t>(w->use.col + w->use.width);
        g->first = w->use.row;
        g->last = static_cast<int16_t>(w->use.row + w->use.height - 1);
        g->page = w->use.height;
    } else {
        g->fixed = static_cast<int16_t>(w->use.row + w->use.height);
        g->first = w->use.col;
        g->last = static_cast<int16_t>(w->use.col + w->use.width - 1);
        g->page = w->use.width;
    }
}

UIGadget *NewBar(GUIWindow *w, bool vertical) {
    UIGadget *g = new UIGadget{};
    g->vs = &w->screen;
    g->vertical = vertical ? 1 : 0;
    Place(w, g, vertical);
    // A total equal to the page means there is nothing to scroll yet.
    g->total = g->page;
    // The requests the bar reports: end arrow, start arrow, after and
    // before the thumb, the thumb dragged.
    const uint16_t vertical_codes[] = {GUIScrollLineDown, GUIScrollLineUp, GUIScrollPageDown, GUIScrollPageUp,
                                     GUIScrollVThumb};
    const uint16_t horizontal_codes[] = {GUIScrollColumnRight, GUIScrollColumnLeft, GUIScrollPageRight,
                                       GUIScrollPageLeft, GUIScrollHThumb};
    // Both tables must keep five entries in the same order, since g->codes is filled by position.
    std::copy_n(vertical ? vertical_codes : horizontal_codes, 5, g->codes);
    return g;
}

void SetTotal(GUIWindow *w, UIGadget *g, int total, uint16_t range_flag, uint16_t draw_flag) {
    if (g == nullptr) return;
    g->total = static_cast<uint16_t>(std::clamp(total, 0, 0xFFFF));
    w->state |= range_flag | draw_flag;
    // Setting the same position again brings it back into range when the total has shrunk.
    UIGadgetSetPosition(g, g->position, false);
    GUIDrawScrollBars(w);
}

void SetPercent(GUIWindow *w, UIGadget *g, int percent, uint16_t range_flag, uint16_t draw_flag) {
    if (g == nullptr) return;
    int p = std::clamp(percent, 0, kFullPercent);
    // Without a set total two pages are assumed, as a single page would leave the thumb no room to
    // move. This raises the range flag too, so a later resize keeps the total.
    if (!(w->state & range_flag)) SetTotal(w, g, 2 * g->page, range_flag, draw_flag);
    int span = std::max(0, g->total - g->page);
    int pos = p * span / kFullPercent;
    // Any percentage above 0 leaves the start: page 20 and total 40 give a span of 20, where 1
    // percent yields 0 and is raised to 1.
    if (p > 0 && g->page < g->total) pos = std::max(pos, 1);
    // Only 100 percent reaches the end.
    if (pos == span && p < kFullPercent && pos > 0) --pos;
    w->state |= draw_flag;
    UIGadgetSetPosition(g, pos, false);
    GUIDrawScrollBars(w);
}

int ToCells(int16_t user, bool vertical) {
    GUIPoint cells;
    // The conversion is relative because a total is a length, so the origin of the user scale must
    // not be subtracted. Without a scale the result is 0.
    if (!GUIUserToCells(vertical ? GUIPoint{0, user} : GUIPoint{user, 0}, &cells, true)) return 0;
    return vertical ? cells.y : cells.x;
}

}  // namespace

void GUICreateScrollBars(GUIWindow *w, uint16_t flags) {
    if (flags & GUIScrollVertical) w->vBar = NewBar(w, true);
    if (flags & GUIScrollHorizontal) w->hBar = NewBar(w, false);
    // Both flags are set even for a single bar; GUIDrawScrollBars skips the missing one and clears
    // both.
    w->state |= GUIStateVBar | GUIStateHBar;
}

void GUIFreeScrollBars(GUIWindow *w) {
    delete w->vBar;
    delete w->hBar;
    w->vBar = w->hBar = nullptr;
}

void GUIPlaceScrollBars(GUIWindow *w) {
    if (UIGadget *g = w->vBar) {
        Place(w, g, true);
        if (!(w->state & GUIStateVRangeSet)) g->total = g->page;
        UIGadgetSetPosition(g, g->position, false);
    }
    if (UIGadget *g = w->hBar) {
        Place(w, g, false);
        if (!(w->state & GUIStateHRangeSet)) g->total = g->page;
        UIGadgetSetPosition(g, g->position, false);
    }
}

void GUIDrawScrollBars(GUIWindow *w) {
    if (!w->screen.open) return;
    if ((w->state & GUIStateVBar) && w->vBar != nullptr) UIGadgetDraw(w->vBar);
    if ((w->state & GUIStateHBar) && w->hBar != nullptr) UIGadgetDraw(w->hBar);
    w->state &= static_cast<uint16_t>(~(GUIStateVBar | GUIStateHBar));
}

void GUISetVBarTotalRows(GUIWindow *w, int rows) { SetTotal(w, w->vBar, rows, GUIStateVRangeSet, GUIStateVBar); }
void GUISetHBarTotalCols(GUIWindow *w, int cols) { SetTotal(w, w->hBar, cols, GUIStateHRangeSet, GUIStateHBar); }
void GUISetVBarTotal(GUIWindow *w, int16_t user) { GUISetVBarTotalRows(w, ToCells(user, true)); }
void GUISetHBarTotal(GUIWindow *w, int16_t user) { GUISetHBarTotalCols(w, ToCells(user, false)); }
int GUIVBarTotal(const GUIWindow *w) { return w->vBar != nullptr ? w->vBar->total : -1; }
int GUIHBarTotal(const GUIWindow *w) { return w->hBar != nullptr ? w->hBar->total : -1; }
int GUIVBarPos(const GUIWindow *w) { return w->vBar != nullptr ? w->vBar->position : 0; }
int GUIHBarPos(const GUIWindow *w) { return w->hBar != nullptr ? w->hBar->position : 0; }

void GUISetVBarPos(GUIWindow *w, int rows) {
    if (w->vBar == nullptr) return;
    w->state |= GUIStateVBar;
    UIGadgetSetPosition(w->vBar, rows, false);
    GUIDrawScrollBars(w);
}

void GUISetHBarPos(GUIWindow *w, int cols) {
    if (w->hBar == nullptr) return;
    w->state |= GUIStateHBar;
    UIGadgetSetPosition(w->hBar, cols, false);
    GUIDrawScrollBars(w);
}

void GUISetVThumbPercent(GUIWindow *w, int p) { SetPercent(w, w->vBar, p, GUIStateVRangeSet, GUIStateVBar); }
void GUISetHThumbPercent(GUIWindow *w, int p) { SetPercent(w, w->hBar, p, GUIStateHRangeSet, GUIStateHBar); }
