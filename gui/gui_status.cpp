// Status lines of top-level windows.
#include "gui/gui_status.h"

#include <algorithm>
#include <cstring>

#include "gui/gui_area.h"
#include "gui/gui_paint.h"

namespace {

// The line's rows, as many as its height converts to and at least one,
// taken from the bottom of the area the frame leaves.
struct Geometry {
    int x = 0, rows = 1;
};

// The defaults, x 0 and one row, stand when the conversion fails. A negative x is cut to 0, and a
// height that converts to no rows still gives one.
Geometry ToCells(int16_t x, int16_t height) {
    Geometry g;
    GUIPoint cells;
    if (GUIUserToCells(GUIPoint{x, height}, &cells, true)) {
        g.x = std::max<int>(0, cells.x);
        g.rows = std::max<int>(1, cells.y);
    }
    return g;
}

// The use area is computed twice: first with the line at no height, to find the space it may take,
// then with its new rows. With a use area of 20 rows from row 1 and 2 rows asked for, the line
// starts at row 1 + 20 - 2 = 19. An x beyond the right edge leaves it no width.
void Place(GUIWindow *w, int x, int rows) {
    GUIStatusLine *s = w->statusLine;
    s->area.height = 0;
    GUIUpdateUseArea(w);  // the use area without the line
    int height = std::min<int>(rows, w->use.height);
    int col = std::min<int>(w->use.col + x, w->use.col + w->use.width);
    s->area = UIArea{static_cast<uint8_t>(w->use.row + w->use.height - height), static_cast<uint8_t>(col),
                     static_cast<uint8_t>(height), static_cast<uint8_t>(w->use.col + w->use.width - col)};
    GUIUpdateUseArea(w);
}

int OffsetOf(const GUIWindow *w) { return w->statusLine->area.col - w->use.col; }

}  // namespace

bool GUIStatusLineCreate(GUIWindow *w, int16_t x, int16_t height, GUIColourPair colour) {
    if (w == nullptr || w->parent != nullptr || w->statusLine != nullptr) return false;
    Geometry g = ToCells(x, height);
    w->statusLine = new GUIStatusLine{UIArea{}, nullptr, GUIPairAttr(colour.fore, colour.back)};
    Place(w, g.x, g.rows);
    GUIMarkAllDirty(w);
    GUIStatusLineDraw(w);
    return true;
}

bool GUIStatusLineResize(GUIWindow *w, int16_t x, int16_t height) {
    if (!GUIHasStatusLine(w)) return false;
    Geometry g = ToCells(x, height);
    Place(w, g.x, g.rows);
    GUIMarkAllDirty(w);
    GUIStatusLineDraw(w);
    return true;
}

bool GUIStatusLineSetText(GUIWindow *w, const char *text) {
    if (!GUIHasStatusLine(w)) return false;
    size_t n = text != nullptr ? std::strlen(text) : 0;
    char *copy = new char[n + 1];
    if (n > 0) std::memcpy(copy, text, n);
    copy[n] = '\0';
    // The old text goes after the copy is made, so a caller may pass the line's own text back in.
    delete[] w->statusLine->text;
    w->statusLine->text = copy;
    GUIStatusLineDraw(w);
    if (GUIIsFramed(w) && guiFlushScreen != nullptr) guiFlushScreen();
    return true;
}

bool GUIHasStatusLine(const GUIWindow *w) { return w != nullptr && w->statusLine != nullptr; }

void GUIStatusLineFree(GUIWindow *w) {
    if (!GUIHasStatusLine(w)) return;
    delete[] w->statusLine->text;
    delete w->statusLine;
    w->statusLine = nullptr;
}

bool GUIStatusLineClose(GUIWindow *w) {
    if (!GUIHasStatusLine(w)) return false;
    GUIStatusLineFree(w);
    GUIUpdateUseArea(w);
    GUIMarkAllDirty(w);
    return true;
}

void GUIStatusLinePlace(GUIWindow *w) {
    if (!GUIHasStatusLine(w)) return;
    // The record keeps cells, not user units, so the offset is read back from the old area. A line
    // squeezed to no rows asks for one again.
    Place(w, OffsetOf(w), std::max<int>(1, w->statusLine->area.height));
    GUIStatusLineDraw(w);
}

void GUIStatusLineDraw(GUIWindow *w) {
    if (!GUIHasStatusLine(w) || !w->screen.open) return;
    const GUIStatusLine *s = w->statusLine;
    // The fill covers the line's whole area first, so a shorter text leaves nothing of a longer
    // one. The text goes on the first row, cut to the width.
    UIVScreenFill(&w->screen, s->area.row, s->area.col, s->area.height, s->area.width, s->attr, ' ');
    if (s->text == nullptr) return;
    int n = std::min<int>(static_cast<int>(std::strlen(s->text)), s->area.width);
    UIVScreenText(&w->screen, s->area.row, s->area.col, s->attr, s->text, n);
}
