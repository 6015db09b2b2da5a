// Gui windows of the windowed build on real windows of the X layer: the
// scroll totals and positions shown on the windows' own bars, and the
// minimised and maximised states as the layer has them.
#include "gui/gui_scroll.h"
#include "gui/gui_states.h"
#include "gui/gui_window_list.h"
#include "gui/windows/gui_win_window.h"
#include "tests/support/xvfb_fixture.h"

namespace {

bool Accept(GUIWindow *, int, void *) { return true; }

GUIWindow *Make(GUIWindow *parent, uint16_t style, uint16_t scroll) {
    GUICreateInfo info;
    info.title = "States";
    info.rect = GUIRect{500, 500, 4000, 4000};
    info.style = static_cast<uint16_t>(style | GUIStyleCloseable);
    info.scrollFlags = scroll;
    info.parent = parent;
    info.callback = Accept;
    return GUICreateWindow(info);
}

struct Range {
    int minimum = -1, maximum = -1;
};
Range VRange(GUIWindow *w) {
    Range r;
    WlGetScrollRange(GUIWinRecordOfWindow(w)->outer, SB_VERT, &r.minimum, &r.maximum);
    return r;
}

void Bars() {
    GUIWindow *top = Make(nullptr, GUIStyleSystemMenu, 0);
    GUIWindow *barred = Make(top, 0, GUIScrollVertical | GUIScrollHorizontal);
    GUIWindow *bare = Make(top, 0, 0);
    ASSERT_TRUE(top && barred && bare);
    int rows = GUIWinRecordOfWindow(barred)->rows;
    ASSERT_GT(rows, 2);
    // The bar ranges over the rows beyond the window, and holds the
    // position inside that range.
    GUISetVBarTotalRows(barred, rows + 30);
    Range r = VRange(barred);
    EXPECT_EQ(r.minimum, 0);
    EXPECT_EQ(r.maximum, 30);
    EXPECT_EQ(GUIVBarTotal(barred), rows + 30);
    GUISetVBarPos(barred, 12);
    EXPECT_EQ(GUIVBarPos(barred), 12);
    GUISetVBarPos(barred, 100);
    EXPECT_EQ(GUIVBarPos(barred), 30);
    GUISetVThumbPercent(barred, 50);
    EXPECT_EQ(GUIVBarPos(barred), 15);
    // Fewer rows than the window holds: nothing to scroll.
    GUISetVBarTotalRows(barred, rows - 1);
    EXPECT_EQ(VRange(barred).maximum, 0);
    EXPECT_EQ(GUIVBarPos(barred), 0);
    // Without a bar the position is only kept.
    GUISetVBarPos(bare, 7);
    EXPECT_EQ(GUIVBarPos(bare), 7);
    GUISetHBarPos(bare, -3);
    EXPECT_EQ(GUIHBarPos(bare), 0);
    GUIDestroyWindowFwd(nullptr);
}

void States() {
    GUIWindow *top = Make(nullptr, GUIStyleSystemMenu, 0);
    GUIWindow *boxes = Make(top, GUIStyleSystemMenu | GUIStyleMinimise | GUIStyleMaximise, 0);
    GUIWindow *plain = Make(top, GUIStyleSystemMenu, 0);
    ASSERT_TRUE(top && boxes && plain);
    EXPECT_FALSE(GUIIsMaximised(boxes));
    GUIMaximise(boxes);
    EXPECT_TRUE(GUIIsMaximised(boxes));
    EXPECT_FALSE(GUIIsMinimised(boxes));
    GUIUnminimise(boxes);
    EXPECT_FALSE(GUIIsMaximised(boxes));
    GUIMinimise(boxes);
    EXPECT_TRUE(GUIIsMinimised(boxes));
    GUIUnminimise(boxes);
    EXPECT_FALSE(GUIIsMinimised(boxes));
    // Without the boxes for them the window stays as it is.
    GUIMaximise(plain);
    GUIMinimise(plain);
    EXPECT_FALSE(GUIIsMaximised(plain));
    EXPECT_FALSE(GUIIsMinimised(plain));
    GUIDestroyWindowFwd(nullptr);
}

class WindowStatesTest : public XvfbTest {
protected:
    static int Run(void (*body)()) {
        char name[] = "test";
        char *argv[] = {name, nullptr};
        return GUIMainWin(1, argv, body);
    }
};

TEST_F(WindowStatesTest, BarsShowTheRowsBeyondTheWindow) { EXPECT_EQ(Run(Bars), 0); }

// One program run a test: the X server resets as its last client leaves.
TEST_F(WindowStatesTest, MinimiseAndMaximiseNeedTheirBoxes) { EXPECT_EQ(Run(States), 0); }

}  // namespace
