// The cell-area helpers of gui windows.
#include "gui/gui_area.h"

#include <cstring>

namespace {

// Turns user-unit rectangles into byte-sized character-cell areas and back, and answers position
// and parent questions about windows. Placing goes from user rectangle to cell rectangle, then
// through edge fitting and shrinking to a UIArea. The sums in between are done in int, so that
// negative and oversized values can still be told apart before they are narrowed to bytes. A
// window's use area is stored relative to the window's own corner and gains the window's screen
// position wherever screen cells are needed.
UIArea ToArea(const GUICellRect &r) {
    return UIArea{static_cast<uint8_t>(r.row), static_cast<uint8_t>(r.col), static_cast<uint8_t>(r.height),
                  static_cast<uint8_t>(r.width)};
}

GUICellRect FromArea(UIArea a) { return GUICellRect{a.row, a.col, a.height, a.width}; }

// A placed area must be expressible in the screen's byte-sized areas.
bool FitsArea(const GUICellRect &r) {
    // Tested before narrowing, because a cast would wrap: 256 would turn into 0 and look valid.
    auto byte = [](int v) { return v >= 0 && v <= 255; };
    return byte(r.row) && byte(r.col) && byte(r.height) && byte(r.width);
}

bool TooSmall(const GUICellRect &r) { return r.width < kGUIMinColumns || r.height < kGUIMinRows; }

// Cuts one edge inside a parent, or moves the area back onto the screen.
bool FitEdge(int &start, int &size, int bound_end, bool in_parent) {
    // bound_end is one past the last cell, so an area that ends exactly there fits unchanged.
    if (start + size <= bound_end) return true;
    if (in_parent) {
        // The start stays and the size is cut to end one cell short of the bound: start 5, size
        // 10, bound_end 12 gives size 6, cells 5 to 10.
        size = bound_end - start - 1;
        return size >= 0;
    }
    // The size is kept while at least two cells are spare: start 75, size 10, bound_end 80 moves
    // the start to 69. Otherwise the area begins at 0 and takes all but one cell.
    if (bound_end - size >= 2) {
        start = bound_end - size - 1;
    } else {
        start = 0;
        size = bound_end - 1;
    }
    return true;
}

}  // namespace

// The result is relative to the window: a framed window of 10 by 40 cells with a one-row status
// line gives row 1, col 1, height 7, width 38.
void GUIComputeUseArea(const GUIWindow *w, UIArea window_area, UIArea *use) {
    int row = 0, col = 0, height = window_area.height, width = window_area.width;
    if (GUIIsFramed(w)) {
        row = col = 1;
        height -= 2;
        width -= 2;
    }
    if (w->statusLine != nullptr) height -= w->statusLine->area.height;
    // Without the clamp a window smaller than its frame would narrow -1 to 255.
    if (height < 0) height = 0;
    if (width < 0) width = 0;
    *use = UIArea{static_cast<uint8_t>(row), static_cast<uint8_t>(col), static_cast<uint8_t>(height),
                  static_cast<uint8_t>(width)};
}

void GUIUpdateUseArea(GUIWindow *w) { GUIComputeUseArea(w, w->screen.area, &w->use); }

void GUIWindowArea(const GUIWindow *w, UIArea *area) { *area = w->screen.area; }

void GUIUseAreaOnScreen(const GUIWindow *w, UIArea *area) {
    *area = w->use;
    area->row = static_cast<uint8_t>(area->row + w->screen.area.row);
    area->col = static_cast<uint8_t>(area->col + w->screen.area.col);
}

// The origin moves against the size, so the area grows evenly on each side; a negative n shrinks
// it.
GUICellRect GUIGrowArea(GUICellRect a, int n) {
    return GUICellRect{a.row - n, a.col - n, a.height + 2 * n, a.width + 2 * n};
}

bool GUIPointInArea(UIArea a, int row, int col) {
    return row >= a.row && row < a.row + a.height && col >= a.col && col < a.col + a.width;
}

bool GUICellInArea(int row, int col, UIArea area) { return GUIPointInArea(area, row, col); }

bool GUIAreasOverlap(UIArea a, UIArea b) {
    auto corner_in = [](UIArea x, UIArea y) {
        int last_row = x.row + x.height - 1, last_col = x.col + x.width - 1;
        return GUIPointInArea(y, x.row, x.col) || GUIPointInArea(y, x.row, last_col) ||
               GUIPointInArea(y, last_row, x.col) || GUIPointInArea(y, last_row, last_col);
    };
    // Both directions are needed: when b lies wholly inside a, no corner of a is in b.
    return corner_in(a, b) || corner_in(b, a);
}

bool GUIClientRectUser(const GUIWindow *w, GUIRect *rect) {
    UIArea use;
    GUIUseAreaOnScreen(w, &use);
    return GUICellRectToUser(FromArea(use), rect, false);
}

// The inverse of placing: a child's area less its parent's use-area
// origin; a top-level window's area with the cell placing took off it.
bool GUIRectInParent(const GUIWindow *w, GUIRect *rect) {
    if (w == nullptr || rect == nullptr) return false;
    GUICellRect c = FromArea(w->screen.area);
    if (w->parent == nullptr) c = GUIGrowArea(c, 1);
    if (!GUICellRectToUser(c, rect, false)) return false;
    if (w->parent != nullptr) {
        GUIRect client;
        if (!GUIClientRectUser(w->parent, &client)) return false;
        rect->x = static_cast<int16_t>(rect->x - client.x);
        rect->y = static_cast<int16_t>(rect->y - client.y);
    }
    return true;
}

bool GUIPlaceArea(UIArea *out, const GUIRect &rect, const GUIWindow *parent, bool min_size, bool screen) {
    bool in_parent = parent != nullptr && !screen;
    GUICellRect bound;
    GUIRect r = rect;
    if (in_parent) {
        UIArea use;
        GUIUseAreaOnScreen(parent, &use);
        bound = FromArea(use);
        GUIRect client;
        if (!GUIClientRectUser(parent, &client)) return false;
        r.x = static_cast<int16_t>(r.x + client.x);
        r.y = static_cast<int16_t>(r.y + client.y);
    } else {
        GUIScreenAreaCells(&bound);
    }
    GUICellRect c;
    if (!GUIUserRectToCells(r, &c, false)) return false;
    if (min_size && TooSmall(c)) return false;
    // FitEdge corrects the far edges only, so a start before the parent's use area is refused
    // here.
    if (in_parent && (c.row < bound.row || c.col < bound.col)) return false;
    if (!FitEdge(c.col, c.width, bound.col + bound.width, in_parent)) return false;
    if (!FitEdge(c.row, c.height, bound.row + bound.height, in_parent)) return false;
    // Asked again because cutting at the parent's edge may have made the area too small.
    if (min_size && TooSmall(c)) return false;
    if (!in_parent) c = GUIGrowArea(c, -1);
    if (!FitsArea(c)) return false;
    *out = ToArea(c);
    return true;
}

GUIWindow *GUITopAncestor(GUIWindow *w) {
    while (w != nullptr && w->parent != nullptr) w = w->parent;
    return w;
}

GUIWindow *GUIParentOf(const GUIWindow *w) { return w != nullptr ? w->parent : nullptr; }

GUIWindow *GUIFirstSibling(const GUIWindow *w) {
    return w != nullptr && w->parent != nullptr ? w->parent->firstChild : nullptr;
}

// The copy comes from new[], so it is released with delete[] and not with GUIMemFree, which calls
// std::free.
char *GUIEditTextCopy(const char *buffer, int length) {
    if (buffer == nullptr || length <= 0) return nullptr;
    char *copy = new char[static_cast<size_t>(length) + 1];
    std::memcpy(copy, buffer, static_cast<size_t>(length));
    copy[length] = '\0';
    return copy;
}
