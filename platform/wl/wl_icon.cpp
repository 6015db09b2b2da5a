// The icon goes to the window's _NET_WM_ICON property: its width, its
// height, then its pixels, each a 32-bit value that Xlib takes as a long.
#include "platform/wl/wl_icon.h"

#include <X11/Xatom.h>

#include <cstdlib>
#include <vector>

#include "platform/wl/wl_internal.h"

// Replaces the whole property on each call, so the last icon set is the one that stays. An unknown
// window, null pixels or a size of zero or less leaves the property as it was.
void WlSetWindowIcon(WlHandle window, const uint32_t *argb, int width, int height) {
    WlWindow *w = WlFind(window);
    if (w == nullptr || argb == nullptr || width <= 0 || height <= 0) return;
    // Each pixel is widened to a long here, since a copy of the 32-bit array would be misread
    // where long has 64 bits. A 16 by 16 icon makes 2 + 256 = 258 elements, the count passed
    // below.
    std::vector<long> data{width, height};
    data.insert(data.end(), argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height));
    Display *d = WlGlobal().display;
    XChangeProperty(d, w->xid, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(data.data()), static_cast<int>(data.size()));
}

namespace {

// The place of a channel's top bit in a pixel of the visual.
int Shift(unsigned long mask) {
    // A mask of 0xFF0000 takes 16 steps to come down to 0xFF, so red is shifted left by 16; a mask
    // of 0xFF gives 0.
    int shift = 0;
    while (mask > 0xFF) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// With channels and alpha within 0 to 255 the result stays there too, so it can't spill into a
// neighbouring channel: 200 over 100 at alpha 128 gives 38300 / 255 = 150.
unsigned Blend(unsigned over, unsigned under, unsigned alpha) { return (over * alpha + under * (255 - alpha)) / 255; }

}  // namespace

void WlDrawIcon(WlDC dc, int x, int y, const uint32_t *argb, int width, int height, WlColour behind) {
    WlWindow *w = WlPaintingWindow(dc);
    if (w == nullptr || argb == nullptr || width <= 0 || height <= 0) return;
    WlState &s = WlGlobal();
    Visual *visual = DefaultVisual(s.display, s.screen);
    XImage *image = XCreateImage(s.display, visual, static_cast<unsigned>(DefaultDepth(s.display, s.screen)), ZPixmap,
                                 0, nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return;
    // XDestroyImage releases this buffer with free, so it must come from the malloc family. The
    // row size is the one XCreateImage worked out, padding included.
    image->data = static_cast<char *>(std::calloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height), 1));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return;
    }
    int rs = Shift(visual->red_mask), gs = Shift(visual->green_mask), bs = Shift(visual->blue_mask);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            uint32_t p = argb[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)];
            unsigned a = p >> 24;
            // The two colours order their bytes differently: red is bits 16 to 23 of the pixel but
            // the low byte of the background.
            unsigned r = Blend((p >> 16) & 0xFF, behind & 0xFF, a), g = Blend((p >> 8) & 0xFF, (behind >> 8) & 0xFF, a),
                     b = Blend(p & 0xFF, (behind >> 16) & 0xFF, a);
            XPutPixel(image, col, row, (static_cast<unsigned long>(r) << rs) | (static_cast<unsigned long>(g) << gs) |
                                           (static_cast<unsigned long>(b) << bs));
        }
    }
    GC gc = XCreateGC(s.display, w->xid, 0, nullptr);
    // The caller's y counts from the client's top, while the X window also holds the bar above it.
    XPutImage(s.display, w->xid, gc, image, 0, 0, x, y + WlBarHeight(*w), static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFreeGC(s.display, gc);
    XDestroyImage(image);
}
