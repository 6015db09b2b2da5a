// Drawing in user units: text cut to an extent or padded with blanks, two
// bars side by side, the character under an x, dirty rectangles, and
// rectangles kept as fractions that come back snapped to whole cells.
#include <functional>
#include <string>

#include "gui/gui_events.h"
#include "gui/gui_paint.h"
#include "gui/tests/gui_fixture.h"

namespace {

std::function<void(GUIWindow *)> painter;

bool Paint(GUIWindow *w, int event, void *) {
    if (event == GUIEventPaint && painter) painter(w);
    return true;
}

std::string Cells(GUIWindow *w, int row, int n) {
    std::string s;
    for (int c = 0; c < n; ++c)
        s += static_cast<char>(UICellChar(*UIBufferCell(&w->screen.buffer, w->use.row + row, w->use.col + c)));
    return s;
}

class GuiDrawing : public GuiTest {};

TEST_F(GuiDrawing, TextToAnExtentAndBars) {
    painter = [](GUIWindow *w) {
        GUIDrawTextUser(w, "abcdef", 6, 0, 0, 12, 3, false);
        GUIDrawTextUser(w, "xy", 2, 1, 0, 12, 5, true);
        GUIDrawTextUser(w, "long text", 4, 2, 0, 12, 0, false);
        GUIDrawTwoBars(w, 3, 0, 0, 2, 1, 12, 11, false);
        GUIDrawTwoBars(w, 4, 0, 2, 3, 1, 12, 11, false);
    };
    GUIWindow *w = OpenFramed(Paint, nullptr, GUIRect{0, 0, 30, 10}, 0);
    ASSERT_NE(w, nullptr);
    // The use area was filled with blanks in colour 5 before the paint.
    w->fillChar = '.';
    GUIMarkAllDirty(w);
    EXPECT_EQ(Cells(w, 0, 5), "abc..");
    EXPECT_EQ(Cells(w, 1, 7), "xy   ..");
    EXPECT_EQ(Cells(w, 2, 6), "long..");
    uint8_t bar = GUIFrameChar(GUICharUpperHalf);
    EXPECT_EQ(Cells(w, 3, 3), std::string(2, static_cast<char>(bar)) + ".");
    auto attr = [w](int row, int col) { return UICellAttr(*UIBufferCell(&w->screen.buffer, w->use.row + row, w->use.col + col)); };
    EXPECT_EQ(attr(3, 0), w->colours[11]);
    EXPECT_EQ(attr(4, 1), w->colours[12]);
    EXPECT_EQ(attr(4, 2), w->colours[11]);
    EXPECT_EQ(attr(4, 4), w->colours[11]);
    EXPECT_EQ(Cells(w, 4, 6).substr(5), ".");
    // Only a dirty rectangle is painted again.
    painter = [](GUIWindow *w2) { GUIDrawTextUser(w2, "ZZZZZZ", 6, 0, 0, 12, 0, false); };
    GUIMarkRectDirty(w, GUIRect{1, 0, 2, 1});
    EXPECT_EQ(Cells(w, 0, 5), "aZZ..");
    painter = nullptr;
}

TEST_F(GuiDrawing, TheCharacterUnderAnX) {
    EXPECT_EQ(GUICharIndexAtX(nullptr, 4, "abc", 4), 0);
    EXPECT_EQ(GUICharIndexAtX(nullptr, 4, "abc", 6), 2);
    EXPECT_EQ(GUICharIndexAtX(nullptr, 4, "abc", 7), -1);
    EXPECT_EQ(GUICharIndexAtX(nullptr, 4, "abc", 3), -1);
    EXPECT_EQ(GUICharIndexAtX(nullptr, 4, nullptr, 4), -1);
}

TEST_F(GuiDrawing, FactorsComeBackOnWholeCells) {
    // 10000 by 10000 over 80 by 25 cells: a cell is 125 by 400 units.
    GUIPoint extent{10000, 10000};
    GUIRoundUserScale(&extent);
    GUISetUserScale(GUIRect{0, 0, extent.x, extent.y});
    struct Case {
        GUIRect in, out;
    } const cases[] = {
        {{125, 400, 1000, 800}, {125, 400, 1000, 800}},
        {{130, 410, 1000, 800}, {125, 400, 1000, 800}},   // less than half a cell: down
        {{190, 600, 1000, 800}, {250, 800, 1000, 800}},   // half a cell or more: up
        {{0, 0, 9999, 9999}, {0, 0, 10000, 10000}},
    };
    for (const Case &c : cases) {
        GUIFactors f;
        GUIRectToFactors(c.in, GUIPoint{10000, 10000}, &f);
        GUIRect r;
        GUIRectFromFactors(f, GUIPoint{10000, 10000}, &r);
        EXPECT_EQ(r.x, c.out.x) << c.in.x;
        EXPECT_EQ(r.y, c.out.y) << c.in.y;
        EXPECT_EQ(r.width, c.out.width) << c.in.x;
        EXPECT_EQ(r.height, c.out.height) << c.in.y;
    }
}

}  // namespace
