// Scrolling a use area moves its cells and repaints only the uncovered
// strip; scrolling to a row; the icon text; moving a window by rectangle.
#include <string>
#include <vector>

#include "gui/gui_events.h"
#include "gui/gui_paint.h"
#include "gui/gui_scroll.h"
#include "gui/gui_scroll_contents.h"
#include "gui/gui_states.h"
#include "gui/tests/gui_fixture.h"
#include "ui/ui_controls.h"

namespace {

int offset = 0;  // the content row shown in the first use-area row
std::vector<std::pair<int, int>> painted;

bool Paint(GUIWindow *w, int event, void *param) {
    if (event != GUIEventPaint) return true;
    const GUIPaintRows &rows = *static_cast<const GUIPaintRows *>(param);
    painted.emplace_back(rows.first, rows.count);
    for (int r = rows.first; r < rows.first + rows.count; ++r) {
        std::string text = "line " + std::to_string(r + offset);
        GUIDrawText(w, text.c_str(), static_cast<int>(text.size()), r, 0, 12);
    }
    return true;
}

std::string Row(GUIWindow *w, int row) {
    std::string s;
    for (int c = 0; c < 7; ++c)
        s += static_cast<char>(UICellChar(*UIBufferCell(&w->screen.buffer, w->use.row + row, w->use.col + c)));
    return s;
}

class GuiScrollContents : public GuiTest {};

TEST_F(GuiScrollContents, OnlyTheUncoveredStripIsPainted) {
    offset = 0;
    GUIWindow *w = OpenFramed(Paint, nullptr, GUIRect{0, 0, 30, 12}, GUIStyleVScrollEvents, 0x02);
    ASSERT_NE(w, nullptr);
    int height = w->use.height;
    painted.clear();
    offset = 2;
    GUIScrollContents(w, 2, true);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0], std::make_pair(height - 2, 2));
    for (int r = 0; r < height; ++r) EXPECT_EQ(Row(w, r), ("line " + std::to_string(r + 2) + "  ").substr(0, 7)) << r;
    // Back by one: the top row is new.
    painted.clear();
    offset = 1;
    GUIScrollContents(w, -1, true);
    EXPECT_EQ(painted, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(Row(w, 0), "line 1 ");
    EXPECT_EQ(Row(w, 1), "line 2 ");
    // As far as the area or more: all of it.
    painted.clear();
    offset = 50;
    GUIScrollContents(w, 49, true);
    EXPECT_EQ(painted, (std::vector<std::pair<int, int>>{{0, height}}));
}

TEST_F(GuiScrollContents, ScrollingToARowGrowsAnUnsetRange) {
    offset = 0;
    GUIWindow *w = OpenFramed(Paint, nullptr, GUIRect{0, 0, 30, 12}, GUIStyleVScrollEvents, 0x02);
    ASSERT_NE(w, nullptr);
    GUIScrollToRow(w, 40);
    EXPECT_EQ(GUIVBarPos(w), 40);
    GUISetVBarTotalRows(w, 20);
    GUIScrollToRow(w, 40);
    EXPECT_EQ(GUIVBarPos(w), 20 - w->vBar->page);
    GUIScrollToRow(w, -5);
    EXPECT_EQ(GUIVBarPos(w), 0);
}

TEST_F(GuiScrollContents, IconTextAndNewRectangles) {
    GUIWindow *top = OpenFramed(Paint, nullptr, GUIRect{0, 0, 80, 24}, 0);
    GUIWindow *w = OpenFramed(Paint, top, GUIRect{5, 5, 30, 10}, GUIStyleMinimise | GUIStyleSystemMenu);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(GUISetRect(w, GUIRect{10, 2, 20, 8}));
    EXPECT_EQ(w->screen.area.width, 20);
    EXPECT_EQ(w->screen.area.height, 8);
    EXPECT_FALSE(GUISetRect(w, GUIRect{10, 2, 3, 1}));  // smaller than a window can be
    GUISetIconText(w, "Src");
    GUIMinimise(w);
    ASSERT_TRUE(w->state & GUIStateMinimised);
    std::string middle;
    for (int c = 1; c < 4; ++c)
        middle += static_cast<char>(UICellChar(*UIBufferCell(&w->screen.buffer, w->screen.area.height / 2, c)));
    EXPECT_EQ(middle, "Src");
    // Minimised, a new rectangle is where it comes back to.
    ASSERT_TRUE(GUISetRect(w, GUIRect{12, 3, 24, 9}));
    GUIUnminimise(w);
    EXPECT_EQ(w->screen.area.width, 24);
    EXPECT_EQ(w->screen.area.height, 9);
}

}  // namespace
