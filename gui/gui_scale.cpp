// The two coordinate systems (the user scale and the screen area in cells)
// and the conversions between them.
#include "gui/gui_scale.h"

#include <algorithm>
#include <cstring>

namespace {

enum CoordSystem { SystemUser = 0, SystemCells = 1 };
GUIRect systems[2];

// One axis from system a to system b: the product is 32 bits and the
// quotient is truncated towards zero.
int ConvertAxis(int v, int a_origin, int a_extent, int b_origin, int b_extent, bool relative) {
    if (!relative) v -= a_origin;
    int32_t r = static_cast<int32_t>(v) * b_extent / a_extent;
    return relative ? r : r + b_origin;
}

bool Convert(GUIPoint in, GUIPoint *out, CoordSystem from, CoordSystem to, bool relative) {
    const GUIRect &a = systems[from];
    const GUIRect &b = systems[to];
    if (a.width == 0 || a.height == 0 || b.width == 0 || b.height == 0) return false;
    out->x = static_cast<int16_t>(ConvertAxis(in.x, a.x, a.width, b.x, b.width, relative));
    out->y = static_cast<int16_t>(ConvertAxis(in.y, a.y, a.height, b.y, b.height, relative));
    return true;
}

// Colour numbers to screen colour numbers (identity as shipped).
const uint8_t colour_map[GUIColourCountAll] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr uint8_t kNoBlink = 0x7F;

}  // namespace

const GUIColourPair kGUIDefaultColourPairs[kGUIDefaultColours] = {
    {7, 1}, {15, 1}, {8, 1}, {7, 0}, {15, 0}, {1, 7}, {14, 1}, {8, 7}, {1, 3}, {8, 7}, {15, 4}, {8, 0}, {8, 3},
};

void GUISetUserScale(const GUIRect &scale) { systems[SystemUser] = scale; }
void GUIGetUserScale(GUIRect *scale) { *scale = systems[SystemUser]; }
bool GUIUserScaleSet() { return systems[SystemUser].width != 0 && systems[SystemUser].height != 0; }

void GUISetScreenArea(const GUICellRect &cells) {
    systems[SystemCells] = GUIRect{static_cast<int16_t>(cells.col), static_cast<int16_t>(cells.row),
                                   static_cast<int16_t>(cells.width), static_cast<int16_t>(cells.height)};
}

void GUIScreenAreaCells(GUICellRect *cells) {
    const GUIRect &s = systems[SystemCells];
    *cells = GUICellRect{s.y, s.x, s.height, s.width};
}

// Down to a whole multiple of the cells, so that every cell is a whole
// number of user units, and never below one unit per cell.
void GUIRoundUserScale(GUIPoint *extent) {
    const GUIRect &s = systems[SystemCells];
    auto round = [](int16_t want, int cells) -> int16_t {
        if (cells <= 0) return want;
        return static_cast<int16_t>(std::max(cells, want - want % cells));
    };
    extent->x = round(extent->x, s.width);
    extent->y = round(extent->y, s.height);
}

bool GUIUserToCells(GUIPoint user, GUIPoint *cells, bool relative) {
    return Convert(user, cells, SystemUser, SystemCells, relative);
}

bool GUICellsToUser(GUIPoint cells, GUIPoint *user, bool relative) {
    return Convert(cells, user, SystemCells, SystemUser, relative);
}

bool GUIUserRectToCells(const GUIRect &user, GUICellRect *cells, bool relative) {
    GUIPoint origin, size;
    if (!GUIUserToCells(GUIPoint{user.x, user.y}, &origin, relative) ||
        !GUIUserToCells(GUIPoint{user.width, user.height}, &size, true))
        return false;
    *cells = GUICellRect{origin.y, origin.x, size.y, size.x};
    return true;
}

bool GUICellRectToUser(const GUICellRect &cells, GUIRect *user, bool relative) {
    GUIPoint origin, size;
    GUIPoint c_origin{static_cast<int16_t>(cells.col), static_cast<int16_t>(cells.row)};
    GUIPoint c_size{static_cast<int16_t>(cells.width), static_cast<int16_t>(cells.height)};
    if (!GUICellsToUser(c_origin, &origin, relative) || !GUICellsToUser(c_size, &size, true)) return false;
    *user = GUIRect{origin.x, origin.y, size.x, size.y};
    return true;
}

int GUIRowOfUserY(int16_t y) {
    GUIPoint cells;
    if (y < 0 || !GUIUserToCells(GUIPoint{0, y}, &cells, true)) return -1;
    return cells.y;
}

int GUIColumnOfUserX(int16_t x) {
    GUIPoint cells;
    if (x < 0 || !GUIUserToCells(GUIPoint{x, 0}, &cells, true)) return -1;
    return cells.x;
}

bool GUIUnitRectToUser(GUIPoint *cell_size) { return GUICellsToUser(GUIPoint{1, 1}, cell_size, true); }

int16_t GUITextWidthUser(const char *text, int n) {
    GUIPoint size;
    if (text == nullptr || n <= 0 || !GUICellsToUser(GUIPoint{static_cast<int16_t>(n), 0}, &size, true)) return 0;
    return size.x;
}

int16_t GUICharHeightUser() {
    GUIPoint size;
    return GUIUnitRectToUser(&size) ? size.y : 0;
}

// Backgrounds 8 to 15 show as 0 to 7: the blink bit is never set.
uint8_t GUIPairAttr(uint8_t fore, uint8_t back) {
    return static_cast<uint8_t>((colour_map[back & 0x0F] * 16 + colour_map[fore & 0x0F]) & kNoBlink);
}
