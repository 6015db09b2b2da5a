// Bitmaps kept as rows of 0x00BBGGRR pixels from the top, read from their
// device-independent form once; drawing stretches them to the size asked
// (nearest pixel) and hands them to the icon drawer.
#include "platform/wl/wl_bitmap.h"

#include <vector>

#include "platform/wl/wl_dib.h"
#include "platform/wl/wl_icon.h"

namespace {

// Keeps decoded pictures in a table of slots and hands out slot numbers as handles. WlLoadBitmap
// checks and decodes the bytes into a slot; the other calls reach it through Find, which turns a
// zero, unknown or deleted handle into null. Deleting empties the slot but leaves it in the table,
// so other handles keep their meaning and a later load may reuse the number.
struct Picture {
    bool live = false;
    int width = 0, height = 0;
    std::vector<WlColour> pixels;
};
std::vector<Picture> pictures;  // handle n is pictures[n - 1]

Picture *Find(WlBitmap b) {
    if (b == 0 || b > pictures.size() || !pictures[b - 1].live) return nullptr;
    return &pictures[b - 1];
}

// Full alpha in the drawer's top byte. Argb also swaps red and blue: 0x00112233 becomes
// 0xFF332211.
constexpr uint32_t kOpaque = 0xFF000000;

// 0x00BBGGRR to the icon drawer's 0xAARRGGBB.
uint32_t Argb(WlColour c) { return kOpaque | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

WlBitmap WlLoadBitmap(const uint8_t *data, size_t size) {
    dib::Layout l;
    // Check fills the layout that the size and every Pixel call below rely on, so nothing may read
    // the data before it passes.
    if (!dib::Check(data, size, &l, nullptr)) return 0;
    Picture p{true, l.width, l.height, {}};
    p.pixels.reserve(static_cast<size_t>(l.width) * static_cast<size_t>(l.height));
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x) p.pixels.push_back(dib::Pixel(data, l, x, y));
    for (size_t i = 0; i < pictures.size(); ++i)
        if (!pictures[i].live) {
            pictures[i] = std::move(p);
            // Index plus one, keeping 0 free to mean no bitmap.
            return static_cast<WlBitmap>(i + 1);
        }
    pictures.push_back(std::move(p));
    return static_cast<WlBitmap>(pictures.size());
}

void WlDeleteBitmap(WlBitmap bitmap) {
    if (Picture *p = Find(bitmap)) *p = Picture{};
}

bool WlBitmapSize(WlBitmap bitmap, int *width, int *height) {
    const Picture *p = Find(bitmap);
    if (p == nullptr) return false;
    *width = p->width;
    *height = p->height;
    return true;
}

WlColour WlBitmapPixel(WlBitmap bitmap, int x, int y) {
    const Picture *p = Find(bitmap);
    // The 0 given for outside is also black, so a caller that must tell them apart has to check
    // the size.
    if (p == nullptr || x < 0 || y < 0 || x >= p->width || y >= p->height) return 0;
    return p->pixels[static_cast<size_t>(y) * static_cast<size_t>(p->width) + static_cast<size_t>(x)];
}

void WlDrawBitmap(WlDC dc, WlBitmap bitmap, int x, int y, int width, int height, bool see_through, WlColour behind) {
    const Picture *p = Find(bitmap);
    if (p == nullptr || width <= 0 || height <= 0) return;
    WlColour clear = p->pixels[0];
    std::vector<uint32_t> argb;
    argb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        // Three rows drawn six high give source rows 0, 0, 1, 1, 2, 2; as row stays below height,
        // sy stays below the picture's height. Columns work the same way.
        int sy = row * p->height / height;
        for (int col = 0; col < width; ++col) {
            WlColour c = p->pixels[static_cast<size_t>(sy) * static_cast<size_t>(p->width) +
                                   static_cast<size_t>(col * p->width / width)];
            // Matched by colour, not position: a pixel inside the picture with the corner's colour
            // turns clear too. The 0 has no alpha, which marks it for `behind`.
            argb.push_back(see_through && c == clear ? 0 : Argb(c));
        }
    }
    WlDrawIcon(dc, x, y, argb.data(), width, height, behind);
}
