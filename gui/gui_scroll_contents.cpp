// Scrolling the use area by moving its cells, scrolling to a position,
// the icon text and moving a window to a new rectangle.
#include "gui/gui_scroll_contents.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gui/gui_area.h"
#include "gui/gui_paint.h"
#include "gui/gui_scroll.h"
#include "gui/gui_track.h"
#include "ui/ui_controls.h"

namespace {

// Scrolls a window by copying the cells that stay visible inside its buffer and repainting the
// uncovered strip; it also sets a window's icon text and rectangle. Scrolling to a row or column
// goes through ScrollTo, which moves the bar first and hands the distance it really moved to
// GUIScrollContents. That shifts the cells, passes the strip to GUIPaintWindow as the dirty area,
// then flushes the screen. The move routines need a distance smaller than the range, and rows are
// copied starting at the end they move towards, so that none is overwritten before it is read.
void MoveRows(UIBuffer *buf, int top, int bottom, int col, int width, int amount) {
    size_t bytes = sizeof(UICell) * static_cast<size_t>(width);
    if (amount > 0)
        for (int r = top; r + amount <= bottom; ++r)
            std::memmove(UIBufferCell(buf, r, col), UIBufferCell(buf, r + amount, col), bytes);
    else
        for (int r = bottom; r + amount >= top; --r)
            std::memmove(UIBufferCell(buf, r, col), UIBufferCell(buf, r + amount, col), bytes);
}

// Source and target overlap within a row, hence memmove. Here n counts the cells that survive:
// columns 0 to 9 moved by 3 keep 7, read from column 3 for a positive amount and written from
// column 3 for a negative one.
void MoveColumns(UIBuffer *buf, int row, int height, int left, int right, int amount) {
    int n = right - left + 1 - std::abs(amount);
    size_t bytes = sizeof(UICell) * static_cast<size_t>(n);
    for (int r = row; r < row + height; ++r) {
        if (amount > 0) std::memmove(UIBufferCell(buf, r, left), UIBufferCell(buf, r, left + amount), bytes);
        else std::memmove(UIBufferCell(buf, r, left - amount), UIBufferCell(buf, r, left), bytes);
    }
}

}  // namespace

void GUIScrollContents(GUIWindow *w, int amount, bool vertical, int first, int last) {
    if (w == nullptr || amount == 0 || !w->screen.open) return;
    w->state |= vertical ? GUIStateVBar : GUIStateHBar;
    UIArea use = w->use;
    int extent = vertical ? use.height : use.width;
    // Values outside the use area, -1 among them, fall back to its first or last line.
    if (first < 0 || first >= extent) first = 0;
    if (last < 0 || last >= extent) last = extent - 1;
    int span = last - first + 1;
    UIArea dirty;
    // With a distance of the whole span or more no old cell stays visible, so nothing is moved and
    // the full range is repainted.
    if (std::abs(amount) < span) {
        if (vertical) {
            MoveRows(&w->screen.buffer, use.row + first, use.row + last, use.col, use.width, amount);
            // The strip is at the end the contents moved away from: in rows 0 to 9 an amount of 3
            // uncovers rows 7 to 9, and -3 uncovers rows 0 to 2.
            int strip = amount > 0 ? last - amount + 1 : first;
            dirty = UIArea{static_cast<uint8_t>(use.row + strip), use.col, static_cast<uint8_t>(std::abs(amount)), use.width};
        } else {
            MoveColumns(&w->screen.buffer, use.row, use.height, use.col + first, use.col + last, amount);
            int strip = amount > 0 ? last - amount + 1 : first;
            dirty = UIArea{use.row, static_cast<uint8_t>(use.col + strip), use.height, static_cast<uint8_t>(std::abs(amount))};
        }
        // The whole range is marked, not just the strip, because the moved cells differ on the
        // screen too.
        UIVScreenDirtyArea(&w->screen, vertical ? UIArea{static_cast<uint8_t>(use.row + first), use.col,
                                                          static_cast<uint8_t>(span), use.width}
                                                : UIArea{use.row, static_cast<uint8_t>(use.col + first), use.height,
                                                         static_cast<uint8_t>(span)});
    } else {
        dirty = vertical ? UIArea{static_cast<uint8_t>(use.row + first), use.col, static_cast<uint8_t>(span), use.width}
                         : UIArea{use.row, static_cast<uint8_t>(use.col + first), use.height, static_cast<uint8_t>(span)};
    }
    w->dirty = dirty;
    w->state |= GUIStateUseDirty;
    GUIPaintWindow(w);
    UIFlushScreen();
    if (guiFlushScreen != nullptr) guiFlushScreen();
}

namespace {

void ScrollTo(GUIWindow *w, int value, bool vertical) {
    UIGadget *g = vertical ? w->vBar : w->hBar;
    if (g == nullptr) return;
    int old = g->position, wanted = std::max(0, value);
    bool set = (w->state & (vertical ? GUIStateVRangeSet : GUIStateHRangeSet)) != 0;
    // A set total limits the position; otherwise the total grows to fit: page 20, total 20 and row
    // 5 give a total of 25.
    if (set) wanted = std::min(wanted, std::max(0, g->total - g->page));
    else if (wanted + g->page > g->total) {
        if (vertical) GUISetVBarTotalRows(w, wanted + g->page);
        else GUISetHBarTotalCols(w, wanted + g->page);
        // The total setter has just raised the range flag; clearing it keeps this total from
        // counting as one the application set.
        w->state &= static_cast<uint16_t>(~(vertical ? GUIStateVRangeSet : GUIStateHRangeSet));
    }
    if (vertical) GUISetVBarPos(w, wanted);
    else GUISetHBarPos(w, wanted);
    // The distance comes from the position the gadget took, not the wanted one; a distance of 0
    // paints nothing.
    GUIScrollContents(w, g->position - old, vertical);
}

}  // namespace

void GUIScrollToRow(GUIWindow *w, int row) {
    if (w != nullptr) ScrollTo(w, row, true);
}
void GUIScrollToColumn(GUIWindow *w, int column) {
    if (w != nullptr) ScrollTo(w, column, false);
}

void GUISetIconText(GUIWindow *w, const char *text) {
    if (w == nullptr) return;
    delete[] w->iconText;
    w->iconText = nullptr;
    if (text != nullptr) {
        size_t n = std::strlen(text) + 1;
        w->iconText = new char[n];
        std::memcpy(w->iconText, text, n);
    }
    if (w->state & GUIStateMinimised) {
        w->state |= GUIStateFrame;
        GUIPaintWindow(w);
    }
}

bool GUISetRect(GUIWindow *w, const GUIRect &rect) {
    if (w == nullptr) return false;
    UIArea area;
    if (!GUIPlaceArea(&area, rect, w->parent, true, false)) return false;
    if (w->state & (GUIStateMinimised | GUIStateMaximised)) {
        GUICellRect bound = GUIWindowLimits(w);
        // Stored relative to the bounds because GUIUnminimise adds them back: with bounds at row
        // 1, an area at row 5 is kept as row 4. The window itself does not move now.
        w->restore = UIArea{static_cast<uint8_t>(area.row - bound.row), static_cast<uint8_t>(area.col - bound.col),
                            area.height, area.width};
        return true;
    }
    return GUIApplyWindowArea(w, area, 0);
}
