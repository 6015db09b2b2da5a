// User units to cells, colour attributes, and the window area helpers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "gui/gui_area.h"
#include "gui/gui_scale.h"

namespace {

// An 80x25 screen with a menu bar on row 0; the user scale the application
// UI library asks for, rounded to whole cells.
class Scaled : public ::testing::Test {
protected:
    void SetUp() override {
        GUISetScreenArea(GUICellRect{1, 0, 24, 80});
        GUIPoint extent{10000, 10000};
        GUIRoundUserScale(&extent);
        GUISetUserScale(GUIRect{0, 0, extent.x, extent.y});
    }
    void TearDown() override { GUISetUserScale(GUIRect{}); }
    static int16_t X(int cols) { return static_cast<int16_t>(cols * 125); }
    static int16_t Y(int rows) { return static_cast<int16_t>(rows * 416); }
};

TEST(GuiScale, NothingConvertsBeforeAUserScaleIsSet) {
    GUISetUserScale(GUIRect{});
    GUIPoint out{7, 7};
    EXPECT_FALSE(GUIUserToCells(GUIPoint{100, 100}, &out, false));
    EXPECT_FALSE(GUICellsToUser(GUIPoint{1, 1}, &out, true));
    EXPECT_EQ(out.x, 7);
    EXPECT_EQ(GUIRowOfUserY(500), -1);
    EXPECT_EQ(GUITextWidthUser("abc", 3), 0);
}

TEST_F(Scaled, CellsAreWholeUserUnitsAndConversionTruncates) {
    GUIRect scale;
    GUIGetUserScale(&scale);
    EXPECT_EQ(scale.width, 10000);
    EXPECT_EQ(scale.height, 9984);
    GUIPoint cell;
    ASSERT_TRUE(GUIUnitRectToUser(&cell));
    EXPECT_EQ(cell.x, 125);
    EXPECT_EQ(cell.y, 416);
    EXPECT_EQ(GUIColumnOfUserX(124), 0);
    EXPECT_EQ(GUIColumnOfUserX(125), 1);
    EXPECT_EQ(GUIColumnOfUserX(-1), -1);
    // Absolute conversions apply the screen area's origin below the menu bar.
    GUIPoint at;
    ASSERT_TRUE(GUIUserToCells(GUIPoint{X(3), Y(2)}, &at, false));
    EXPECT_EQ(at.x, 3);
    EXPECT_EQ(at.y, 3);
    ASSERT_TRUE(GUICellsToUser(GUIPoint{3, 3}, &at, false));
    EXPECT_EQ(at.x, X(3));
    EXPECT_EQ(at.y, Y(2));
    EXPECT_EQ(GUITextWidthUser("abcd", 4), X(4));
    EXPECT_EQ(GUITextWidthUser(nullptr, 4), 0);
}

TEST(GuiColours, PairsDropTheBlinkBit) {
    EXPECT_EQ(GUIPairAttr(15, 9), 0x1F);
    EXPECT_EQ(GUIPairAttr(7, 1), 0x17);
    EXPECT_EQ(GUIPairAttr(14, 4), 0x4E);
}

GUIWindow Framed(UIArea area, uint16_t style = GUIStyleFramed) {
    GUIWindow w{};
    w.style = style;
    w.screen.area = area;
    GUIUpdateUseArea(&w);
    return w;
}

TEST(GuiArea, UseAreaInsideTheFrameAndAboveTheStatusLine) {
    GUIWindow w = Framed(UIArea{0, 0, 10, 20});
    GUIStatusLine status{UIArea{8, 1, 1, 18}, nullptr, 0};
    w.statusLine = &status;
    UIArea use;
    GUIComputeUseArea(&w, w.screen.area, &use);
    EXPECT_EQ((std::array<int, 4>{use.row, use.col, use.height, use.width}), (std::array<int, 4>{1, 1, 7, 18}));
    GUIWindow bare = Framed(UIArea{0, 0, 10, 20}, GUIStyleFramed | GUIStyleNoFrame);
    EXPECT_EQ((std::array<int, 4>{bare.use.row, bare.use.col, bare.use.height, bare.use.width}),
              (std::array<int, 4>{0, 0, 10, 20}));
}

TEST(GuiArea, PointsAndOverlaps) {
    const UIArea a{2, 2, 3, 4};
    EXPECT_TRUE(GUIPointInArea(a, 2, 2));
    EXPECT_TRUE(GUICellInArea(4, 5, a));
    EXPECT_FALSE(GUIPointInArea(a, 5, 2));
    EXPECT_FALSE(GUIPointInArea(a, 2, 6));
    EXPECT_TRUE(GUIAreasOverlap(a, UIArea{4, 5, 5, 5}));   // corner in corner
    EXPECT_TRUE(GUIAreasOverlap(UIArea{0, 0, 10, 10}, a));  // a wholly inside
    EXPECT_FALSE(GUIAreasOverlap(a, UIArea{5, 2, 1, 4}));   // just below
    GUICellRect g = GUIGrowArea(GUICellRect{4, 4, 3, 6}, -1);
    EXPECT_EQ((std::array<int, 4>{g.row, g.col, g.height, g.width}), (std::array<int, 4>{5, 5, 1, 4}));
}

std::array<int, 4> Cells(UIArea a) { return {a.row, a.col, a.height, a.width}; }

TEST_F(Scaled, PlacingRectangles) {
    UIArea out{};
    // Too narrow for the frame and gadgets.
    EXPECT_FALSE(GUIPlaceArea(&out, GUIRect{0, 0, X(5), Y(5)}, nullptr, true, false));
    // A top-level rectangle past the screen's right end moves left, then
    // loses one cell on every side.
    ASSERT_TRUE(GUIPlaceArea(&out, GUIRect{X(70), Y(2), X(20), Y(5)}, nullptr, true, false));
    EXPECT_EQ(Cells(out), (std::array<int, 4>{4, 60, 3, 18}));
    // A child past its parent's right end is cut one column short of it.
    GUIWindow parent = Framed(UIArea{2, 10, 12, 40});
    ASSERT_TRUE(GUIPlaceArea(&out, GUIRect{X(30), Y(1), X(15), Y(4)}, &parent, false, false));
    EXPECT_EQ(Cells(out), (std::array<int, 4>{4, 41, 4, 7}));
    // A child may not start left of or above its parent's use area.
    EXPECT_FALSE(GUIPlaceArea(&out, GUIRect{static_cast<int16_t>(-X(2)), 0, X(8), Y(4)}, &parent, false, false));
}

TEST(GuiArea, TreeWalksAndTextCopies) {
    GUIWindow top{}, child{}, second{};
    child.parent = second.parent = &top;
    top.firstChild = &second;
    second.nextSibling = &child;
    EXPECT_EQ(GUITopAncestor(&child), &top);
    EXPECT_EQ(GUIFirstSibling(&child), &second);
    EXPECT_EQ(GUIFirstSibling(&top), nullptr);
    EXPECT_EQ(GUIParentOf(&top), nullptr);
    char *copy = GUIEditTextCopy("abcdef", 3);
    EXPECT_STREQ(copy, "abc");
    delete[] copy;
    EXPECT_EQ(GUIEditTextCopy("abc", 0), nullptr);
}

}  // namespace
