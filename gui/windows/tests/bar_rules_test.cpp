// The windowed build's bar rectangles, two bars' lengths and the stepping
// search for the character under a point, as tables.
#include <gtest/gtest.h>

#include <vector>

#include "gui/windows/gui_win_bars.h"

namespace {

// Checks three bar and text calculations against tables of expected numbers: the rectangles a
// single bar is made of, the length and offset of two adjoining bars, and the character index at a
// distance along a text. Each test walks its rows in a loop under a scoped trace, so a failure
// names the row it came from. The tests open no window and load no font: character extents come
// from a vector, handed to the search through a callback.
constexpr WlColour kRed = WlRGB(0xFF, 0, 0), kBlack = WlRGB(0, 0, 0), kGreen = WlRGB(0, 0x80, 0);

struct Piece {
    int left, top, right, bottom;
    WlColour colour;
    // Set on the black outline piece, which has the same rectangle as the fill listed before it.
    bool frame;
};

// Order matters here: the shadow is expected before the coloured piece that overlaps it. For x 10,
// y 20, 30 by 16, the inset area is 10, 22 to 40, 34; the shadow starts 3 further in, the colour
// ends 3 short.
TEST(GUIWinBarPieces, FlatShadowedAndFullHeightBars) {
    struct Case {
        const char *name;
        int style, x, y, width, height;
        bool highlight;
        // The expected return value: the number of pieces, 0 for a bar with no area, -1 for a
        // refused style.
        int count;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"flat: inset 2 above and below, framed black", 1, 10, 20, 30, 16, false, 2,
         {{10, 22, 40, 34, kRed, false}, {10, 22, 40, 34, kBlack, true}}},
        {"full height", 16, 10, 20, 30, 16, false, 2, {{10, 20, 40, 36, kRed, false}, {10, 20, 40, 36, kBlack, true}}},
        {"flat highlighted is green", 1, 0, 0, 5, 10, true, 2, {{0, 2, 5, 8, kGreen, false}, {0, 2, 5, 8, kBlack, true}}},
        {"a negative width reaches back from x", 1, 40, 20, -30, 16, false, 2,
         {{10, 22, 40, 34, kRed, false}, {10, 22, 40, 34, kBlack, true}}},
        {"shadowed: 3 pixels of black under and right", 2, 10, 20, 30, 16, false, 2,
         {{13, 25, 40, 34, kBlack, false}, {10, 22, 37, 31, kRed, false}}},
        {"shadowed 5 wide: a shadow of 2", 2, 0, 0, 5, 16, false, 2, {{2, 4, 5, 14, kBlack, false}, {0, 2, 3, 12, kRed, false}}},
        {"shadowed 3 wide: no shadow", 2, 0, 0, 3, 16, false, 1, {{0, 2, 3, 14, kRed, false}}},
        {"shadowed highlighted", 2, 0, 0, 10, 16, true, 2, {{3, 5, 10, 14, kBlack, false}, {0, 2, 7, 11, kGreen, false}}},
        {"no width: nothing", 1, 0, 0, 0, 16, false, 0, {}},
        {"no height: nothing", 2, 0, 0, 10, 0, false, 0, {}},
        {"another style: refused", 3, 0, 0, 10, 16, false, -1, {}},
        {"style 0: refused", 0, 0, 0, 10, 16, false, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GUIWinBarPiece pieces[kGUIWinBarPiecesMax];
        int n = GUIWinBarPieces(c.style, c.x, c.y, c.width, c.height, kRed, c.highlight, pieces);
        // Must stop the test on a mismatch, since the loop below indexes the expected pieces by n
        // and a larger n would read past the vector.
        ASSERT_EQ(n, c.count);
        for (int i = 0; i < n; ++i) {
            const Piece &want = c.pieces[static_cast<size_t>(i)];
            const GUIWinBarPiece &got = pieces[i];
            EXPECT_EQ(got.rect.left, want.left) << i;
            EXPECT_EQ(got.rect.top, want.top) << i;
            EXPECT_EQ(got.rect.right, want.right) << i;
            EXPECT_EQ(got.rect.bottom, want.bottom) << i;
            EXPECT_EQ(got.colour, want.colour) << i;
            EXPECT_EQ(got.frame, want.frame) << i;
        }
    }
}

// With b equal to t, a + t and a + b both give 112, so only the offset, 100 and not 88, shows
// which case equality falls into.
TEST(GUIWinTwoBarLengths, AShadowedFirstBarReachesUnderTheSecond) {
    struct Case {
        int style, a, b, first, offset;
    };
    const int t = 12;  // three pixels in user units
    const Case cases[] = {
        {1, 100, 50, 100, 100},  // flat: side by side
        {16, 100, 5, 100, 100},
        {2, 100, 50, 112, 100},  // b of at least t: the first reaches t further
        {2, 100, 12, 112, 100},
        {2, 100, 5, 105, 88},    // b below t: a + b long, and a shrinks by t
        {2, 10, 5, 15, 10},      // ... unless a is not above t
        {2, 12, 5, 17, 12},
        {2, 0, 50, 0, 0},        // no first bar
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " a " << c.a << " b " << c.b);
        GUIWinTwoBars two = GUIWinTwoBarLengths(c.style, c.a, c.b, t);
        EXPECT_EQ(two.firstLength, c.first);
        EXPECT_EQ(two.secondOffset, c.offset);
    }
}

// Extents of the first n characters, from a table.
int FromTable(int n, const void *data) { return static_cast<const std::vector<int> *>(data)->at(static_cast<size_t>(n)); }

// The answer is the largest count whose extent does not exceed the distance. For 25 in 0, 10, 20,
// 30 the estimate is 25 * 3 / 30 = 2; its extent 20 is below, the next, 30, is beyond, so 2
// stands.
TEST(GUIWinCharIndexAt, StepsFromTheEstimateTowardsTheDistance) {
    struct Case {
        const char *name;
        // Entry n is the width of the first n characters, so there is one entry more than
        // characters and the first is 0.
        std::vector<int> extents;  // of 0..length characters
        int distance, index;
    };
    const Case cases[] = {
        {"past the end", {0, 10, 20, 30}, 31, -1},
        {"at the end", {0, 10, 20, 30}, 30, 3},
        {"at the start", {0, 10, 20, 30}, 0, 0},
        {"on a boundary, found by the estimate", {0, 10, 20, 30}, 20, 2},
        {"inside a character: the count below", {0, 10, 20, 30}, 25, 2},
        {"inside the first character", {0, 10, 20, 30}, 4, 0},
        // Estimate 5 * 4 / 40 = 0 (extent 0, below): up to 1 (2), then 2 (30) crosses: 1.
        {"stepping up past a narrow start", {0, 2, 30, 35, 40}, 5, 1},
        {"stepping up to an exact extent", {0, 2, 3, 30, 40}, 3, 2},
        // Estimate 30 * 4 / 40 = 3 (extent 38, above): down to 2 (36), 1 (34), 0 (0): 0.
        {"stepping down past a wide start", {0, 34, 36, 38, 40}, 30, 0},
        {"stepping down to an exact extent", {0, 30, 36, 38, 40}, 30, 1},
        {"stepping down, the count below", {0, 20, 36, 38, 40}, 30, 1},
        {"an empty text", {0}, 0, 0},
        {"an empty text, beyond", {0}, 3, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int length = static_cast<int>(c.extents.size()) - 1;
        // FromTable reads with at(), so asking for a count outside 0 to length throws instead of
        // reading stray memory.
        EXPECT_EQ(GUIWinCharIndexAt(c.distance, length, FromTable, &c.extents), c.index);
    }
    std::vector<int> any{0, 10};
    // A distance before the start fits no count, not even 0, and gives the same -1 as one past the
    // end.
    EXPECT_EQ(GUIWinCharIndexAt(-1, 1, FromTable, &any), -1);
}

}  // namespace
