// Bars as rectangles and the character under a point, by their rules.
#include "gui/windows/gui_win_bars.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr WlColour kBlack = WlRGB(0, 0, 0);
constexpr WlColour kHighlight = WlRGB(0, 0x80, 0);
constexpr int kInset = 2;        // pixels above and below a bar not of the full height
constexpr int kShadowMost = 3;   // pixels of a shadow at most
constexpr int kShadowNone = 3;   // a bar this wide or narrower has none

}  // namespace

int GUIWinBarPieces(int style, int x, int y, int width, int height, WlColour colour, bool highlight,
                    GUIWinBarPiece pieces[kGUIWinBarPiecesMax]) {
    if (style != kGUIWinBarFlat && style != kGUIWinBarShadowed && style != kGUIWinBarFullHeight) return -1;
    if (width == 0 || height == 0) return 0;
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    if (style != kGUIWinBarFullHeight) {
        y += kInset;
        height -= 2 * kInset;
    }
    WlColour face = highlight ? kHighlight : colour;
    if (style != kGUIWinBarShadowed) {
        WlRect r{x, y, x + width, y + height};
        pieces[0] = GUIWinBarPiece{r, face, false};
        pieces[1] = GUIWinBarPiece{r, kBlack, true};
        return 2;
    }
    int shadow = width > kShadowNone ? std::min(width - kShadowNone, kShadowMost) : 0;
    int n = 0;
    if (shadow > 0) pieces[n++] = GUIWinBarPiece{WlRect{x + shadow, y + shadow, x + width, y + height}, kBlack, false};
    pieces[n++] = GUIWinBarPiece{WlRect{x, y, x + width - shadow, y + height - shadow}, face, false};
    return n;
}

GUIWinTwoBars GUIWinTwoBarLengths(int style, int a, int b, int nudge) {
    if (a == 0) return GUIWinTwoBars{0, 0};
    if (style != kGUIWinBarShadowed) return GUIWinTwoBars{a, a};
    if (b >= nudge) return GUIWinTwoBars{a + nudge, a};
    return GUIWinTwoBars{a + b, a > nudge ? a - nudge : a};
}

int GUIWinCharIndexAt(int distance, int length, int (*extent)(int n, const void *data), const void *data) {
    if (distance < 0) return -1;
    int full = extent(length, data);
    if (full < distance) return -1;
    if (full == distance) return length;
    int n = static_cast<int>(static_cast<int64_t>(distance) * length / full);
    int at = extent(n, data);
    if (at == distance) return n;
    if (at < distance) {
        // Up while below: the count before the step that crosses.
        for (; n < length; ++n) {
            int next = extent(n + 1, data);
            if (next == distance) return n + 1;
            if (next > distance) return n;
        }
        return length;
    }
    // Down while above: the count the crossing step reaches.
    while (n > 0) {
        int next = extent(--n, data);
        if (next <= distance) return n;
    }
    return 0;
}
