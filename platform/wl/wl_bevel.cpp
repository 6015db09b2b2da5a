// The 3-D look of the layer's controls: a face with a light edge on the
// top and left and a shadow on the bottom and right.
#include "platform/wl/wl_internal.h"

namespace {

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
    if (w <= 2 || h <= 2) return;
    p.fill(p.context, r.left + 1, r.top + 1, w - 2, h - 2, kFace);
    WlColour top = raised ? kLight : kShadow, bottom = raised ? kShadow : kFace;
    p.fill(p.context, r.left + 1, r.top + 1, w - 2, 1, top);
    p.fill(p.context, r.left + 1, r.top + 1, 1, h - 2, top);
    p.fill(p.context, r.left + 1, r.bottom - 2, w - 2, 1, bottom);
    p.fill(p.context, r.right - 2, r.top + 1, 1, h - 2, bottom);
}
