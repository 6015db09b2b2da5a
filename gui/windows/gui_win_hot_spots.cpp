// Hot spots in the windowed build: each entry's bitmap loaded from the
// program's resources, measured in user units, and drawn in a cell of its
// size filled with the background colour, the bitmap in its corner.
#include <vector>

#include "gui/gui.h"
#include "gui/gui_colour_set.h"
#include "gui/gui_services.h"
#include "gui/windows/gui_win_window.h"
#include "platform/wl/wl_bitmap.h"

namespace {

struct HotSpot {
    WlBitmap bitmap;
    int width, height;  // pixels
};
std::vector<HotSpot> hot_spots;

void Release() {
    for (const HotSpot &h : hot_spots) WlDeleteBitmap(h.bitmap);
    hot_spots.clear();
}

WlBitmap LoadResourceBitmap(uint32_t number) {
    void *data = nullptr;
    uint16_t length = 0;
    if (!GUILoadBitmapResource(static_cast<uint16_t>(number & 0xFFFF), &data, &length)) return 0;
    WlBitmap b = WlLoadBitmap(static_cast<const uint8_t *>(data), length);
    GUIFreeResource(data);
    return b;
}

}  // namespace

uint32_t GUIWinLoadBitmap(uint32_t number) { return LoadResourceBitmap(number); }

bool GUIHotSpotTableSet(int count, const GUIHotSpotSource *spots) {
    Release();
    if (count <= 0 || spots == nullptr) return true;
    GUIWinSetRelease(Release);
    // A bitmap that does not load is an empty spot of no size.
    for (int i = 0; i < count; ++i) {
        HotSpot h{LoadResourceBitmap(spots[i].bitmap), 0, 0};
        WlBitmapSize(h.bitmap, &h.width, &h.height);
        hot_spots.push_back(h);
    }
    return true;
}

int GUIHotSpotCount() { return static_cast<int>(hot_spots.size()); }

bool GUITableRect(int n, GUIPoint *size) {
    if (n < 1 || n > GUIHotSpotCount() || size == nullptr) return false;
    const HotSpot &h = hot_spots[static_cast<size_t>(n - 1)];
    *size = GUIPoint{static_cast<int16_t>(GUIWinPixelsToUserX(h.width)), static_cast<int16_t>(GUIWinPixelsToUserY(h.height))};
    return true;
}

void GUIHotSpotDraw(GUIWindow *w, int n, int row, int16_t x, int colour) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    if (n < 1 || n > GUIHotSpotCount() || r == nullptr || r->dc == 0) return;
    const HotSpot &h = hot_spots[static_cast<size_t>(n - 1)];
    int cw = 1, ch = 1;
    WlTextMetrics(&cw, &ch);
    int left = GUIWinUserToPixelsX(x), top = row * ch;
    GUIColourPair pair{0, 15};
    GUIColourPairGet(w, colour, &pair);
    WlColour back = GUIWinPaletteColour(pair.back);
    WlFillRect(r->dc, WlRect{left, top, left + h.width, top + h.height}, back);
    WlDrawBitmap(r->dc, h.bitmap, left, top, h.width, h.height, false, back);
}
