// The 3-D look of the layer's controls: a face with a light edge on the
// top and left and a shadow on the bottom and right.
#include "platform/wl/wl_internal.h"

namespace {

// Paints shaded rectangles through a WlPainter, a fill function paired with an opaque context, so
// WlBevel draws alike on a window's XftDraw and on a WlDC. WlDrawEdge wraps its dc with
// WlDCPainter, then calls WlBevel for the raised edge or lays two Border rings for the others.
// Rectangles hold edges with right and bottom exclusive, while fills take a width and height.
constexpr WlColour kFace = WlRGB(0xC0, 0xC0, 0xC0);
constexpr WlColour kLight = WlRGB(0xFF, 0xFF, 0xFF);
constexpr WlColour kShadow = WlRGB(0x80, 0x80, 0x80);
constexpr WlColour kFrame = WlRGB(0, 0, 0);

void FillX(void *context, int x, int y, int width, int height, WlColour colour) {
    WlFill(static_cast<XftDraw *>(context), x, y, width, height, colour);
}

}  // namespace

WlPainter WlWindowPainter(WlWindow &w) { return WlPainter{FillX, WlDrawOf(w)}; }

void WlBevel(const WlPainter &p, const WlRect &r, bool raised) {
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    p.fill(p.context, r.left, r.top, w, h, kFrame);
    // Up to two pixels either way the frame takes all the room, so the rectangle stays black.
    if (w <= 2 || h <= 2) return;
    p.fill(p.context, r.left + 1, r.top + 1, w - 2, h - 2, kFace);
    // Sunken, the bottom and right lines take the face colour, so the shadow shows at the top and
    // left alone.
    WlColour top = raised ? kLight : kShadow, bottom = raised ? kShadow : kFace;
    p.fill(p.context, r.left + 1, r.top + 1, w - 2, 1, top);
    p.fill(p.context, r.left + 1, r.top + 1, 1, h - 2, top);
    // Drawn after the top and left lines, so these win the shared corners. For {0, 0, 20, 10} they
    // lie at y = 8 and x = 18, just inside the frame.
    p.fill(p.context, r.left + 1, r.bottom - 2, w - 2, 1, bottom);
    p.fill(p.context, r.right - 2, r.top + 1, 1, h - 2, bottom);
}

namespace {

void FillDC(void *context, int x, int y, int width, int height, WlColour colour) {
    WlFillRect(static_cast<WlDC>(reinterpret_cast<uintptr_t>(context)), WlRect{x, y, x + width, y + height}, colour);
}

// Two one-pixel lines along the top and left, two along the bottom and right.
void Border(const WlPainter &p, const WlRect &r, WlColour top_left, WlColour bottom_right) {
    int w = r.right - r.left, h = r.bottom - r.top;
    p.fill(p.context, r.left, r.top, w, 1, top_left);
    p.fill(p.context, r.left, r.top, 1, h, top_left);
    p.fill(p.context, r.left, r.bottom - 1, w, 1, bottom_right);
    p.fill(p.context, r.right - 1, r.top, 1, h, bottom_right);
}

}  // namespace

// The handle's value travels in the pointer itself; FillDC reverses the same casts, and nothing is
// pointed at or owned.
WlPainter WlDCPainter(WlDC dc) { return WlPainter{FillDC, reinterpret_cast<void *>(static_cast<uintptr_t>(dc))}; }

void WlDrawEdge(WlDC dc, const WlRect &r, WlEdge edge) {
    // Two one-pixel rings need four pixels across; in less, opposite sides would overlap.
    if (r.right - r.left < 4 || r.bottom - r.top < 4) return;
    WlPainter p = WlDCPainter(dc);
    switch (edge) {
    case kWlEdgeRaised: WlBevel(p, r, true); break;
    case kWlEdgeSunken:
        Border(p, r, kShadow, kLight);
        Border(p, WlRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kFrame, kFace);
        break;
    case kWlEdgeEtched:
        // The light ring lies one pixel down and right and must come first: the rings cross, and
        // the shadow has to stay unbroken there.
        Border(p, WlRect{r.left + 1, r.top + 1, r.right, r.bottom}, kLight, kLight);
        Border(p, WlRect{r.left, r.top, r.right - 1, r.bottom - 1}, kShadow, kShadow);
        break;
    }
}
