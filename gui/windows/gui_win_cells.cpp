// Painting a gui window's rows in the windowed build: texts, bars and
// lines at rows of the font's cells and at user-unit offsets, drawn while
// the window paints; marking rows dirty asks the layer for that paint.
#include <algorithm>
#include <cstring>

#include "gui/gui_colour_set.h"
#include "gui/gui_paint.h"
#include "gui/gui_scroll.h"
#include "gui/gui_scroll_contents.h"
#include "gui/windows/gui_win_bars.h"
#include "gui/windows/gui_win_window.h"
#include "platform/wl/wl_font.h"

namespace {

constexpr int kShadowNudge = 3;  // pixels a shadowed first bar reaches under the second

struct Cell {
    int width = 1, height = 1;
};
// Rows and columns are cells of the window's own font.
Cell CellSize(const GUIWindow *w) {
    Cell c;
    GUIWinCellOf(GUIWinRecordOfWindow(w), &c.width, &c.height);
    c.width = std::max(c.width, 1);
    c.height = std::max(c.height, 1);
    return c;
}

GUIWinColour ColourOf(const GUIWinWindow *w, int index) {
    if (index >= 0 && index < static_cast<int>(w->colours.size())) return w->colours[static_cast<size_t>(index)];
    return GUIWinColourBeyond(index);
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

// A frame one pixel wide inside the rectangle's edge.
void Frame(const GUIWindow *w, const WlRect &r, WlColour colour) {
    Fill(w, WlRect{r.left, r.top, r.right, std::min(r.top + 1, r.bottom)}, colour);
    Fill(w, WlRect{r.left, std::max(r.bottom - 1, r.top), r.right, r.bottom}, colour);
    Fill(w, WlRect{r.left, r.top, std::min(r.left + 1, r.right), r.bottom}, colour);
    Fill(w, WlRect{std::max(r.right - 1, r.left), r.top, r.right, r.bottom}, colour);
}

// A positive length that converts to no pixel still shows one.
int PixelsOfLength(int length) {
    int pixels = GUIWinUserToPixelsX(length) - GUIWinUserToPixelsX(0);
    return length > 0 && pixels == 0 ? 1 : pixels;
}

bool Bar(const GUIWindow *w, int row, int x, int length, int style, int colour, bool highlight) {
    if (PaintingDC(w) == 0) return false;
    Cell c = CellSize(w);
    GUIWinColour pair = ColourOf(GUIWinOf(w), colour);
    GUIWinBarPiece pieces[kGUIWinBarPiecesMax];
    int n = GUIWinBarPieces(style, GUIWinUserToPixelsX(x), row * c.height, PixelsOfLength(length), c.height,
                            GUIWinPaletteColour(pair.fore), highlight, pieces);
    for (int i = 0; i < n; ++i) {
        if (pieces[i].frame) Frame(w, pieces[i].rect, pieces[i].colour);
        else Fill(w, pieces[i].rect, pieces[i].colour);
    }
    return n >= 0;
}

void Invalidate(const GUIWindow *w, const WlRect *rect) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    if (r != nullptr) WlInvalidateRect(r->client, rect);
}

}  // namespace

void GUIDrawText(GUIWindow *w, const char *text, int length, int row, int16_t x, int colour) {
    WlDC dc = PaintingDC(w);
    if (dc == 0 || text == nullptr || length <= 0) return;
    // A length past the text's end stops at its end.
    length = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
    GUIWinColour pair = ColourOf(GUIWinOf(w), colour);
    WlSetTextColor(dc, GUIWinPaletteColour(pair.fore));
    WlSetBkColor(dc, GUIWinPaletteColour(pair.back));
    int left = GUIWinUserToPixelsX(x), top = row * CellSize(w).height;
    // A run that starts right of the window only clears its cell.
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    WlRect client;
    if (WlGetClientRect(r->client, &client) && left >= client.right) {
        int cw, ch;
        GUIWinCellOf(r, &cw, &ch);
        WlFillRect(dc, WlRect{left, top, left + WlFontTextWidth(WlGetWindowFont(r->client), text, length), top + ch},
                   GUIWinPaletteColour(pair.back));
        return;
    }
    WlTextOut(dc, left, top, text, length);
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
    int nudge = GUIWinPixelsToUserX(kShadowNudge);
    GUIWinTwoBars two = GUIWinTwoBarLengths(bar_style, first, second, nudge);
    if (first == 0) {
        Bar(w, row, x, second, bar_style, colour2, highlight);
        return;
    }
    if (Bar(w, row, x, two.firstLength, bar_style, colour1, highlight))
        Bar(w, row, x + two.secondOffset, second, bar_style, colour2, highlight);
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
    Cell c = CellSize(w);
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
    SetTotal(w, true, user / std::max(1, GUIWinPixelsToUserY(CellSize(w).height)));
}
void GUISetHBarTotal(GUIWindow *w, int16_t user) {
    SetTotal(w, false, user / std::max(1, GUIWinPixelsToUserX(CellSize(w).width)));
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
int GUIColourCount(const GUIWindow *w) { return w != nullptr ? static_cast<int>(GUIWinOf(w)->colours.size()) : 0; }
bool GUIColourPairGet(const GUIWindow *w, int index, GUIColourPair *pair) {
    if (pair == nullptr || index < 0 || index >= GUIColourCount(w)) return false;
    GUIWinColour c = GUIWinOf(w)->colours[static_cast<size_t>(index)];
    *pair = GUIColourPair{c.fore, c.back};
    return true;
}
bool GUIColourPairSet(GUIWindow *w, int index, GUIColourPair pair) {
    if (w == nullptr || index < 0 || index >= GUIColourCount(w)) return false;
    GUIWinOf(w)->colours[static_cast<size_t>(index)] = GUIWinColour{pair.fore, pair.back};
    GUIMarkAllDirty(w);
    return true;
}
GUIColourPair *GUIColoursCopy(const GUIWindow *w) {
    int count = w != nullptr ? GUIColourCount(w) : 0;
    if (count == 0) return nullptr;
    GUIColourPair *pairs = new GUIColourPair[static_cast<size_t>(count)];
    for (int i = 0; i < count; ++i) GUIColourPairGet(w, i, &pairs[i]);
    return pairs;
}
// Windows paint their own background: the screen's has nothing to show.
void GUISetBackgroundColour(GUIColourPair) {}
