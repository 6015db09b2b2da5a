// The status line of a top-level window on a fake terminal: it takes the
// bottom rows of the use area, shows its text cut to its width, follows a
// resize and gives its rows back when closed.
#include <string>

#include "gui/gui_events.h"
#include "gui/gui_status.h"
#include "gui/gui_track.h"
#include "gui/tests/gui_fixture.h"

namespace {

bool Accept(GUIWindow *, int event, void *) { return event == GUIEventCreated; }

class GuiStatus : public GuiTest {
protected:
    static std::string Cells(GUIWindow *w, int row, int col, int n) {
        std::string s;
        for (int c = col; c < col + n; ++c) s += char(UICellChar(*UIBufferCell(&w->screen.buffer, row, c)));
        return s;
    }
};

TEST_F(GuiStatus, BottomRowsOfTheUseAreaWithTheTextCut) {
    GUIWindow *top = OpenFramed(Accept, nullptr, GUIRect{0, 0, 40, 12}, 0);
    GUIWindow *child = OpenFramed(Accept, top, GUIRect{1, 1, 20, 6}, 0);
    ASSERT_TRUE(top && child);
    EXPECT_FALSE(GUIStatusLineCreate(child, 0, 1, GUIColourPair{0, 7}));  // only top-level windows
    int rows = top->use.height;
    ASSERT_TRUE(GUIStatusLineCreate(top, 10, 1, GUIColourPair{0, 7}));
    EXPECT_FALSE(GUIStatusLineCreate(top, 0, 1, GUIColourPair{0, 7}));  // one line a window
    EXPECT_EQ(top->use.height, rows - 1);
    const GUIStatusLine &s = *top->statusLine;
    EXPECT_EQ(s.area.row, top->use.row + top->use.height);
    EXPECT_EQ(s.area.col, top->use.col + 10);
    EXPECT_EQ(s.area.width, top->use.width - 10);
    const std::string text = "Stopped at fib+12, a text longer than the line";
    ASSERT_TRUE(GUIStatusLineSetText(top, text.c_str()));
    EXPECT_EQ(Cells(top, s.area.row, s.area.col, s.area.width), text.substr(0, s.area.width));
    EXPECT_EQ(UICellAttr(*UIBufferCell(&top->screen.buffer, s.area.row, s.area.col)), GUIPairAttr(0, 7));
    // A taller window keeps the line along its bottom.
    UIArea a = top->screen.area;
    a.height = static_cast<uint8_t>(a.height + 4);
    ASSERT_TRUE(GUIApplyWindowArea(top, a));
    EXPECT_EQ(top->statusLine->area.row, top->use.row + top->use.height);
    EXPECT_EQ(top->statusLine->area.col, top->use.col + 10);
    EXPECT_EQ(Cells(top, top->statusLine->area.row, top->statusLine->area.col, 7), "Stopped");
    ASSERT_TRUE(GUIStatusLineClose(top));
    EXPECT_FALSE(GUIHasStatusLine(top));
    EXPECT_EQ(top->use.height, a.height - 2);
    EXPECT_FALSE(GUIStatusLineSetText(top, "x"));
}

}  // namespace
