// Window painting and the drawing calls of the paint event.
#include "gui/gui_paint.h"

#include <algorithm>
#include <cstring>

#include "gui/gui_area.h"
#include "gui/gui_events.h"
#include "gui/gui_frame.h"
#include "gui/gui_scroll.h"
#include "gui/gui_status.h"
#include "gui/gui_window_list.h"

// Paints windows into their cell buffers and brings the result to the screen. The marking
// functions record a dirty area and state bits on a window, paint it at once through
// GUIPaintWindow and then flush. Painting draws the frame and scroll bars, clears the dirty part
// of the use area and sends the window a paint event. The drawing calls work only during that
// event, for the window being painted, and are clipped to its dirty cells. The helpers at the end
// turn rectangles into fractions of a size and back, snapped to cells.
void (*guiFlushScreen)() = nullptr;

namespace {

// The window being painted and its dirty cells, relative to the window.
GUIWindow *painting = nullptr;
UIArea paint_area{};

// The optional hook runs after the library's own flush, so it sees the finished output.
void Flush() {
    UIFlushScreen();
    if (guiFlushScreen != nullptr) guiFlushScreen();
}

// The gate of the drawing calls: it fails for a window other than the one handling its paint
// event, and it keeps the index into w->colours within range.
bool Painting(const GUIWindow *w, int colour) {
    return w == painting && colour >= 0 && colour < w->colourCount;
}

// One cell of the use area, if it lies in the dirty area. Columns count
// from the contents' start when the library scrolls the window sideways.
void PaintCell(GUIWindow *w, int row, int col, uint8_t attr, uint8_t ch) {
    // With the contents scrolled by 10, column 12 lands in cell 2, while column 5 becomes -5 and
    // is dropped below. Rows get no such shift here.
    if (!(w->style & GUIStyleHScrollEvents)) col -= GUIHBarPos(w);
    int r = w->use.row + row, c = w->use.col + col;
    if (row < 0 || col < 0 || row >= w->use.height || col >= w->use.width) return;
    if (!GUIPointInArea(paint_area, r, c)) return;
    UIVScreenPutCell(&w->screen, r, c, attr, ch);
}

// Cells of a run in one row from user x over a user length.
void PaintRun(GUIWindow *w, int row, int16_t x, int16_t length, uint8_t attr, uint8_t ch) {
    GUIPoint start, size;
    // The length is converted as if it were a point, which turns it into a count of cells; if
    // either conversion fails, nothing is drawn.
    if (!GUIUserToCells(GUIPoint{x, 0}, &start, true) || !GUIUserToCells(GUIPoint{length, 0}, &size, true)) return;
    for (int i = 0; i < size.x; ++i) PaintCell(w, row, start.x + i, attr, ch);
}

// The far edges are computed as int, so row + height cannot wrap in the narrow fields. Rows 2 to 6
// and 4 to 13 meet in 4 to 6: row 4, height 3. Areas that merely touch give the all-zero area.
UIArea Intersect(UIArea a, UIArea b) {
    int r0 = std::max(a.row, b.row), c0 = std::max(a.col, b.col);
    int r1 = std::min(a.row + a.height, b.row + b.height), c1 = std::min(a.col + a.width, b.col + b.width);
    if (r1 <= r0 || c1 <= c0) return UIArea{0, 0, 0, 0};
    return UIArea{static_cast<uint8_t>(r0), static_cast<uint8_t>(c0), static_cast<uint8_t>(r1 - r0),
                  static_cast<uint8_t>(c1 - c0)};
}

void PaintUseArea(GUIWindow *w) {
    UIArea dirty = Intersect(w->dirty, w->use);
    // Mark and flag are cleared before the event goes out, so a mark made by the handler is not
    // wiped out afterwards.
    w->dirty = UIArea{0, 0, 0, 0};
    w->state &= static_cast<uint16_t>(~GUIStateUseDirty);
    // Testing the height is enough, since Intersect returns all zeros when there is no overlap.
    if (dirty.height == 0) return;
    uint8_t attr = kGUIColourBackground < w->colourCount ? w->colours[kGUIColourBackground] : 0x07;
    UIVScreenFill(&w->screen, dirty.row, dirty.col, dirty.height, dirty.width, attr, w->fillChar);
    // These windows still get their background cleared above, but no paint event.
    if (!GUIIsFramed(w) || (w->state & GUIStateNoPaint)) return;
    // The handler may cause another window, or this one, to be painted; saving the pair lets the
    // outer paint event go on drawing with its own window and clip area.
    GUIWindow *outer = painting;
    UIArea outer_area = paint_area;
    painting = w;
    paint_area = dirty;
    // The event counts rows from the top of the use area: a dirty row 5 with the use area starting
    // at row 3 is sent as 2.
    GUIPaintRows rows{static_cast<int16_t>(dirty.row - w->use.row), static_cast<int16_t>(dirty.height)};
    GUISendEvent(w, GUIEventPaint, &rows);
    painting = outer;
    paint_area = outer_area;
}

}  // namespace

namespace {

// A minimised framed window is an icon: a box in the icon colour with the
// icon text (or the title) on its middle row.
constexpr int kGUIColourIcon = 10;

void PaintIcon(GUIWindow *w) {
    UIArea a = w->screen.area;
    uint8_t attr = kGUIColourIcon < w->colourCount ? w->colours[kGUIColourIcon] : 0x70;
    UIVScreenFill(&w->screen, 0, 0, a.height, a.width, attr, ' ');
    UIBufferFrame(&w->screen.buffer, 0, 0, a.height, a.width, attr, UIGSingle);
    const char *text = w->iconText != nullptr ? w->iconText : (w->screen.title != nullptr ? w->screen.title : "");
    // Two columns are kept for the box sides; an icon too narrow for text gives zero or less and
    // is left blank.
    int n = std::min(static_cast<int>(std::strlen(text)), a.width - 2);
    if (n > 0) UIVScreenText(&w->screen, a.height / 2, 1, attr, text, n);
    UIVScreenDirtyArea(&w->screen, UIArea{0, 0, a.height, a.width});
    // The icon replaces all these parts, so their pending marks are dropped. After a restore the
    // use area is painted again only once it has been marked anew.
    w->state &= static_cast<uint16_t>(~(GUIStateFrame | GUIStateTitle | GUIStateUseDirty | GUIStateVBar | GUIStateHBar));
}

}  // namespace

// Does nothing for a null or closed window, and does not flush; the callers do that when they have
// finished.
void GUIPaintWindow(GUIWindow *w) {
    if (w == nullptr || !w->screen.open) return;
    if (GUIIsFramed(w) && (w->state & GUIStateMinimised)) {
        PaintIcon(w);
        return;
    }
    // Read before GUIDrawFrame, so the status line depends on the state at entry whatever that
    // call does to the flag.
    bool whole = (w->state & GUIStateFrame) != 0;
    GUIDrawFrame(w);
    if (whole) GUIStatusLineDraw(w);
    GUIDrawScrollBars(w);
    if (w->state & GUIStateUseDirty) PaintUseArea(w);
}

// Needs a window; GUIRepaintNow is the one that accepts null.
void GUIMarkAllDirty(GUIWindow *w) {
    w->dirty = w->use;
    w->state |= GUIStateUseDirty | GUIStateTitle | GUIStateFrame | GUIStateVBar | GUIStateHBar;
    GUIPaintWindow(w);
    Flush();
}

void GUIMarkRowDirty(GUIWindow *w, int row) {
    if (row < 0 || row >= w->use.height) return;
    // Replaces the dirty area instead of growing it, as the row is painted right away. Rows count
    // from the top of the use area, without the scroll position.
    w->dirty = UIArea{static_cast<uint8_t>(w->use.row + row), w->use.col, 1, w->use.width};
    w->state |= GUIStateUseDirty;
    GUIPaintWindow(w);
    Flush();
}

void GUIRepaintNow(GUIWindow *w) {
    if (w != nullptr) {
        GUIMarkAllDirty(w);
        return;
    }
    // Null means every window. The marks are set here rather than through GUIMarkAllDirty, so the
    // screen is flushed once at the end and not once per window.
    for (GUIWindow *p = GUIGetFirstWindow(); p != nullptr; p = GUIGetNextWindow(p)) {
        p->dirty = p->use;
        p->state |= GUIStateUseDirty | GUIStateTitle | GUIStateFrame | GUIStateVBar | GUIStateHBar;
        GUIPaintWindow(p);
    }
    UIRefreshArea(UIArea{0, 0, uiData->height, uiData->width});
    Flush();
}

void GUIDrawText(GUIWindow *w, const char *text, int length, int row, int16_t x, int colour) {
    if (text == nullptr || !GUIIsFramed(w) || !Painting(w, colour)) return;
    int col = GUIColumnOfUserX(x);
    if (col < 0) return;
    // A negative length counts as 0, and the text also ends at its terminator, so length may
    // exceed the string.
    int n = static_cast<int>(strnlen(text, static_cast<size_t>(std::max(length, 0))));
    for (int i = 0; i < n; ++i) PaintCell(w, row, col + i, w->colours[colour], static_cast<uint8_t>(text[i]));
}

void GUIFillRect(GUIWindow *w, const GUIRect &rect, int colour) {
    GUICellRect c;
    if (!Painting(w, colour) || !GUIUserRectToCells(rect, &c, true)) return;
    for (int r = 0; r < c.height; ++r)
        for (int k = 0; k < c.width; ++k)
            PaintCell(w, c.row + r, c.col + k, w->colours[colour], GUIFrameChar(GUICharFullBlock));
}

void GUIDrawBar(GUIWindow *w, int row, int16_t x, int16_t length, int /*bar_style*/, int colour, bool highlight) {
    // A highlighted bar is drawn in the background colour. The swap comes before the check so that
    // the index tested is the one used.
    if (highlight) colour = kGUIColourBackground;
    if (!Painting(w, colour)) return;
    PaintRun(w, row, x, length, w->colours[colour], GUIFrameChar(GUICharUpperHalf));
}

// Only upright and level lines exist in character cells.
void GUIDrawLine(GUIWindow *w, GUIPoint start, GUIPoint end, int colour) {
    if (!Painting(w, colour)) return;
    GUIPoint a, b;
    if (!GUIUserToCells(start, &a, true) || !GUIUserToCells(end, &b, true)) return;
    uint8_t attr = w->colours[colour];
    // The direction is judged in user units, not cells: a slightly slanted line is skipped even if
    // both ends fall in the same row of cells. Both end cells are drawn, and the ends may come in
    // either order.
    if (start.x == end.x) {
        for (int r = std::min(a.y, b.y); r <= std::max(a.y, b.y); ++r)
            PaintCell(w, r, a.x, attr, GUIFrameChar(GUICharVertical));
    } else if (start.y == end.y) {
        for (int c = std::min(a.x, b.x); c <= std::max(a.x, b.x); ++c)
            PaintCell(w, a.y, c, attr, GUIFrameChar(GUICharHorizontal));
    }
}

void GUIDrawTextUser(GUIWindow *w, const char *text, int length, int row, int16_t x, int colour, int16_t extent,
                     bool blank_fill) {
    if (text == nullptr || !GUIIsFramed(w) || !Painting(w, colour)) return;
    int col = GUIColumnOfUserX(x);
    GUIPoint cells;
    if (col < 0 || !GUIUserToCells(GUIPoint{extent, 0}, &cells, true)) return;
    int n = static_cast<int>(strnlen(text, static_cast<size_t>(std::max(length, 0))));
    // A positive extent cuts the text: 5 characters in 3 cells show 3, while in 8 cells they show
    // all 5, followed by 3 blanks if blank_fill is set. An extent of 0 leaves the text uncut.
    if (extent > 0) n = std::min(n, static_cast<int>(cells.x));
    for (int i = 0; i < n; ++i) PaintCell(w, row, col + i, w->colours[colour], static_cast<uint8_t>(text[i]));
    if (blank_fill)
        for (int i = n; i < cells.x; ++i) PaintCell(w, row, col + i, w->colours[colour], ' ');
}

void GUIDrawTwoBars(GUIWindow *w, int row, int16_t x, int16_t first, int16_t second, int bar_style, int colour1,
                    int colour2, bool highlight) {
    if (first == 0) {
        GUIDrawBar(w, row, x, second, bar_style, colour2, highlight);
        return;
    }
    GUIDrawBar(w, row, x, first, bar_style, colour1, highlight);
    // The second bar begins where the first ends, still in user units; each bar is converted to
    // cells on its own.
    GUIDrawBar(w, row, static_cast<int16_t>(x + first), second, bar_style, colour2, highlight);
}

int GUICharIndexAtX(const GUIWindow *, int16_t x0, const char *text, int16_t x) {
    GUIPoint cell;
    if (text == nullptr || x < x0 || !GUIUnitRectToUser(&cell) || cell.x <= 0) return -1;
    // All characters are one cell wide, so with x0 = 100 and cells of 50, x = 260 is index 3. That
    // is -1 for a text of three characters, as is any x before x0.
    int index = (x - x0) / cell.x;
    return index < static_cast<int>(std::strlen(text)) ? index : -1;
}

void GUIMarkRectDirty(GUIWindow *w, const GUIRect &rect) {
    GUICellRect c;
    if (w == nullptr || !GUIUserRectToCells(rect, &c, true)) return;
    // The rectangle is given in the contents' coordinates, so the scroll positions are taken off
    // unless the window handles that scrolling itself.
    if (!(w->style & GUIStyleVScrollEvents)) c.row -= GUIVBarPos(w);
    if (!(w->style & GUIStyleHScrollEvents)) c.col -= GUIHBarPos(w);
    if (c.row + c.height <= 0 || c.col + c.width <= 0) return;  // before the visible part
    // Only the visible part is marked: columns -2 to 2 become 0 to 2. The clamping must come
    // before the casts, which would wrap a negative value.
    int r0 = std::max(0, c.row), c0 = std::max(0, c.col);
    int r1 = std::min<int>(w->use.height, c.row + c.height), c1 = std::min<int>(w->use.width, c.col + c.width);
    if (r1 <= r0 || c1 <= c0) return;
    w->dirty = UIArea{static_cast<uint8_t>(w->use.row + r0), static_cast<uint8_t>(w->use.col + c0),
                      static_cast<uint8_t>(r1 - r0), static_cast<uint8_t>(c1 - c0)};
    w->state |= GUIStateUseDirty;
    GUIPaintWindow(w);
    Flush();
}

void GUIRectToFactors(const GUIRect &r, GUIPoint size, GUIFactors *f) {
    // A zero size would divide by zero, so *f is left untouched and the caller should have set it
    // beforehand.
    if (f == nullptr || size.x == 0 || size.y == 0) return;
    f->x = static_cast<float>(r.x) / size.x;
    f->y = static_cast<float>(r.y) / size.y;
    f->width = static_cast<float>(r.width) / size.x;
    f->height = static_cast<float>(r.height) / size.y;
}

namespace {

// To the cell boundary at or below, then up one cell from half a cell on.
int Snap(int v, int cell) {
    if (cell <= 0) return v;
    int down = (v / cell) * cell;
    // Division rounds towards zero, so a negative value needs one more step down: with cells of 4,
    // -5 first gives -4, then -8, and the half-cell rule brings it back to -4.
    if (v < 0 && down > v) down -= cell;
    if (v - down >= cell / 2) down += cell;
    return down;
}

}  // namespace

void GUIRectFromFactors(const GUIFactors &f, GUIPoint size, GUIRect *r) {
    if (r == nullptr) return;
    GUIPoint cell{1, 1};
    GUIUnitRectToUser(&cell);
    int x = static_cast<int>(f.x * size.x), y = static_cast<int>(f.y * size.y);
    int right = x + static_cast<int>(f.width * size.x), bottom = y + static_cast<int>(f.height * size.y);
    x = Snap(x, cell.x);
    y = Snap(y, cell.y);
    // The far edges are snapped rather than the extent, so all four sides lie on cell boundaries.
    // With size 100, cells of 10, x 0.25 and width 0.5, edges 25 and 75 become 30 and 80, a width
    // of 50. A narrow rectangle can shrink to 0.
    right = Snap(right, cell.x);
    bottom = Snap(bottom, cell.y);
    *r = GUIRect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(right - x),
                 static_cast<int16_t>(bottom - y)};
}
