// Painting a gui window's rows in the windowed build: texts, bars and
// lines at rows of the font's cells and at user-unit offsets, drawn while
// the window paints; marking rows dirty asks the layer for that paint.
#include <algorithm>

#include "gui/gui_colour_set.h"
#include "gui/gui_paint.h"
#include "gui/gui_scroll.h"
#include "gui/gui_scroll_contents.h"
#include "gui/windows/gui_win_window.h"

namespace {

constexpr int kBarFullHeight = 16;
constexpr int kBarShadowed = 2;
constexpr int kBarMargin = 2;  // pixels above and below a bar that is not full height

struct Cell {
    int width = 1, height = 1;
};
Cell CellSize() {
    Cell c;
    WlTextMetrics(&c.width, &c.height);
    return c;
}

GUIWinColour ColourOf(const GUIWinWindow *w, int index) {
    if (index >= 0 && index < static_cast<int>(w->colours.size())) return w->colours[static_cast<size_t>(index)];
    return GUIWinColour{0, 15};
}

// The device context of a window that is painting, or 0.
WlDC PaintingDC(const GUIWindow *w) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    return r != nullptr ? r->dc : 0;
}

void Fill(const GUIWindow *w, WlRect rect, WlColour colour) {
    WlDC dc = PaintingDC(w);
    if (dc != 0 && rect.right > rect.left && rect.bottom > rect.top) WlFillRect(dc, rect, colour);
}

void Bar(const GUIWindow *w, int row, int x, int length, int style, int colour, bool highlight) {
    Cell c = CellSize();
    int left = GUIWinUserToPixelsX(x), right = GUIWinUserToPixelsX(x + length);
    int top = row * c.height, bottom = top + c.height;
    if (!(style & kBarFullHeight)) {
        top += kBarMargin;
        bottom -= kBarMargin;
    }
    GUIWinColour pair = ColourOf(GUIWinOf(w), colour);
    Fill(w, WlRect{left, top, right, bottom}, GUIWinPaletteColour(pair.fore));
    if ((style & kBarShadowed) && right - left > 1) {
        Fill(w, WlRect{left, bottom - 1, right, bottom}, GUIWinPaletteColour(GUIGrey));
        Fill(w, WlRect{right - 1, top, right, bottom}, GUIWinPaletteColour(GUIGrey));
    }
    if (highlight && right - left > 2) {
        WlColour ink = GUIWinPaletteColour(GUIBlack);
        Fill(w, WlRect{left, top, right, top + 1}, ink);
        Fill(w, WlRect{left, bottom - 1, right, bottom}, ink);
        Fill(w, WlRect{left, top, left + 1, bottom}, ink);
        Fill(w, WlRect{right - 1, top, right, bottom}, ink);
    }
}

void Invalidate(const GUIWindow *w, const WlRect *rect) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    if (r != nullptr) WlInvalidateRect(r->client, rect);
}

}  // namespace

void GUIDrawText(GUIWindow *w, const char *text, int length, int row, int16_t x, int colour) {
    WlDC dc = PaintingDC(w);
    if (dc == 0 || text == nullptr || length <= 0) return;
    GUIWinColour pair = ColourOf(GUIWinOf(w), colour);
    WlSetTextColor(dc, GUIWinPaletteColour(pair.fore));
    WlSetBkColor(dc, GUIWinPaletteColour(pair.back));
    WlTextOut(dc, GUIWinUserToPixelsX(x), row * CellSize().height, text, length);
}

void GUIFillRect(GUIWindow *w, const GUIRect &rect, int colour) {
    GUIWinColour pair = ColourOf(GUIWinOf(w), colour);
    Fill(w,
         WlRect{GUIWinUserToPixelsX(rect.x), GUIWinUserToPixelsY(rect.y), GUIWinUserToPixelsX(rect.x + rect.width),
                GUIWinUserToPixelsY(rect.y + rect.height)},
         GUIWinPaletteColour(pair.back));
}

void GUIDrawBar(GUIWindow *w, int row, int16_t x, int16_t length, int bar_style, int colour, bool highlight) {
    Bar(w, row, x, length, bar_style, colour, highlight);
}

void GUIDrawTwoBars(GUIWindow *w, int row, int16_t x, int16_t first, int16_t second, int bar_style, int colour1,
                    int colour2, bool highlight) {
    Bar(w, row, x, first, bar_style, colour1, highlight);
    Bar(w, row, x + first, second, bar_style, colour2, highlight);
}

// Lines across or down (the only ones the library's callers draw), one
// pixel wide, in the colour's foreground.
void GUIDrawLine(GUIWindow *w, GUIPoint start, GUIPoint end, int colour) {
    int x0 = GUIWinUserToPixelsX(std::min(start.x, end.x)), x1 = GUIWinUserToPixelsX(std::max(start.x, end.x));
    int y0 = GUIWinUserToPixelsY(std::min(start.y, end.y)), y1 = GUIWinUserToPixelsY(std::max(start.y, end.y));
    GUIWinColour pair = ColourOf(GUIWinOf(w), colour);
    // Both ends are on the line.
    Fill(w, WlRect{x0, y0, x1 + 1, y1 + 1}, GUIWinPaletteColour(pair.fore));
}

void GUIMarkAllDirty(GUIWindow *w) { Invalidate(w, nullptr); }

void GUIMarkRowDirty(GUIWindow *w, int row) {
    Cell c = CellSize();
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    WlRect client;
    if (r == nullptr || !WlGetClientRect(r->client, &client)) return;
    WlRect line{0, row * c.height, client.right, (row + 1) * c.height};
    Invalidate(w, &line);
}

void GUIMarkRectDirty(GUIWindow *w, const GUIRect &rect) {
    WlRect r{GUIWinUserToPixelsX(rect.x), GUIWinUserToPixelsY(rect.y), GUIWinUserToPixelsX(rect.x + rect.width),
             GUIWinUserToPixelsY(rect.y + rect.height)};
    Invalidate(w, &r);
}

// The layer paints when its queue is empty.
void GUIRepaintNow(GUIWindow *) {}

// The contents move by repainting them where they now are.
void GUIScrollContents(GUIWindow *w, int, bool, int, int) { GUIMarkAllDirty(w); }
void GUIScrollToRow(GUIWindow *w, int row) {
    GUISetVBarPos(w, row);
    GUIMarkAllDirty(w);
}
void GUIScrollToColumn(GUIWindow *w, int column) {
    GUISetHBarPos(w, column);
    GUIMarkAllDirty(w);
}

// ---- scroll ranges and positions ----
// A window with a bar along an axis keeps that axis's position in the bar
// (which holds it inside its range); one without keeps it in the record.

namespace {

constexpr int kFullPercent = 100;

struct BarOf {
    GUIWinRecord *record;
    int axis;
    bool shown;  // the window has the bar
};

BarOf Bar(const GUIWindow *w, bool vertical) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    return BarOf{r, vertical ? SB_VERT : SB_HORZ, GUIWinHasBar(r, vertical)};
}

void ShowRange(GUIWindow *w, bool vertical) {
    BarOf b = Bar(w, vertical);
    if (!b.shown) return;
    GUIWinWindow *win = GUIWinOf(w);
    int total = vertical ? win->vTotal : win->hTotal;
    int page = vertical ? b.record->rows : b.record->columns;
    WlSetScrollRange(b.record->outer, b.axis, 0, std::max(0, total - page));
}

int Position(const GUIWindow *w, bool vertical) {
    BarOf b = Bar(w, vertical);
    if (b.shown) return WlGetScrollPos(b.record->outer, b.axis);
    return vertical ? GUIWinOf(w)->vPos : GUIWinOf(w)->hPos;
}

void SetPosition(GUIWindow *w, bool vertical, int position) {
    position = std::max(0, position);
    BarOf b = Bar(w, vertical);
    if (b.shown) WlSetScrollPos(b.record->outer, b.axis, position);
    else (vertical ? GUIWinOf(w)->vPos : GUIWinOf(w)->hPos) = position;
}

void SetTotal(GUIWindow *w, bool vertical, int total) {
    (vertical ? GUIWinOf(w)->vTotal : GUIWinOf(w)->hTotal) = std::max(0, total);
    ShowRange(w, vertical);
}

// A thumb set by percent on a window that gave no total shows a range of
// two pages.
void SetPercent(GUIWindow *w, bool vertical, int percent) {
    BarOf b = Bar(w, vertical);
    if (!b.shown) return;
    int page = vertical ? b.record->rows : b.record->columns;
    if ((vertical ? GUIWinOf(w)->vTotal : GUIWinOf(w)->hTotal) < 0) SetTotal(w, vertical, 2 * page);
    int minimum = 0, maximum = 0;
    WlGetScrollRange(b.record->outer, b.axis, &minimum, &maximum);
    int p = std::clamp(percent, 0, kFullPercent);
    SetPosition(w, vertical, static_cast<int>(int64_t(maximum) * p / kFullPercent));
}

}  // namespace

void GUIWinShowBars(GUIWindow *w) {
    ShowRange(w, true);
    ShowRange(w, false);
}

void GUISetVBarTotalRows(GUIWindow *w, int rows) { SetTotal(w, true, rows); }
void GUISetHBarTotalCols(GUIWindow *w, int cols) { SetTotal(w, false, cols); }
void GUISetVBarTotal(GUIWindow *w, int16_t user) {
    SetTotal(w, true, user / std::max(1, GUIWinPixelsToUserY(CellSize().height)));
}
void GUISetHBarTotal(GUIWindow *w, int16_t user) {
    SetTotal(w, false, user / std::max(1, GUIWinPixelsToUserX(CellSize().width)));
}
int GUIVBarTotal(const GUIWindow *w) { return GUIWinOf(w)->vTotal; }
int GUIHBarTotal(const GUIWindow *w) { return GUIWinOf(w)->hTotal; }
int GUIVBarPos(const GUIWindow *w) { return Position(w, true); }
int GUIHBarPos(const GUIWindow *w) { return Position(w, false); }
void GUISetVBarPos(GUIWindow *w, int rows) { SetPosition(w, true, rows); }
void GUISetHBarPos(GUIWindow *w, int cols) { SetPosition(w, false, cols); }
void GUISetVThumbPercent(GUIWindow *w, int percent) { SetPercent(w, true, percent); }
void GUISetHThumbPercent(GUIWindow *w, int percent) { SetPercent(w, false, percent); }

// ---- colours ----

void GUIColoursReplace(GUIWindow *w, int count, const GUIColourPair *pairs) {
    GUIWinWindow *win = GUIWinOf(w);
    if (win == nullptr || pairs == nullptr || count <= 0) return;
    win->colours.clear();
    for (int i = 0; i < count; ++i) win->colours.push_back(GUIWinColour{pairs[i].fore, pairs[i].back});
    if (win->record != nullptr) {
        win->record->colours = win->colours.data();
        win->record->colourCount = count;
    }
    GUIMarkAllDirty(w);
}
int GUIColourCount(const GUIWindow *w) { return static_cast<int>(GUIWinOf(w)->colours.size()); }
bool GUIColourPairGet(const GUIWindow *w, int index, GUIColourPair *pair) {
    if (index < 0 || index >= GUIColourCount(w)) return false;
    GUIWinColour c = GUIWinOf(w)->colours[static_cast<size_t>(index)];
    *pair = GUIColourPair{c.fore, c.back};
    return true;
}
// Windows paint their own background: the screen's has nothing to show.
void GUISetBackgroundColour(GUIColourPair) {}
