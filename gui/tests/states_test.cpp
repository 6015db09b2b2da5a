// Minimise, maximise and restore of gui windows on a fake terminal, and
// the icon slots minimised children line up in.
#include <string>
#include <vector>

#include "gui/tests/gui_fixture.h"
#include "gui/gui_area.h"
#include "gui/gui_events.h"
#include "gui/gui_frame.h"
#include "gui/gui_states.h"
#include "gui/gui_track.h"
#include "gui/gui_window_list.h"

namespace {

std::vector<std::string> *event_log;

bool Record(GUIWindow *, int event, void *) {
    if (event == GUIEventMinimised || event == GUIEventResized) event_log->push_back(std::to_string(event));
    return event == GUIEventCreated;
}

class GuiStates : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        event_log = &log;
    }
    GUIWindow *Open(GUIWindow *parent, GUIRect rect, uint16_t style) {
        return OpenFramed(Record, parent, rect, style);
    }
    std::vector<std::string> log;
};

TEST(GuiIconSlots, RowsFromTheBottomAndWrapping) {
    struct Case {
        int width, height, n;
        int row, col;
    };
    const Case cases[] = {
        {27, 20, 1, 17, 0},  // bottom row, first column
        {27, 20, 5, 13, 0},  // four per row: the second row from the bottom
        {20, 20, 5, 13, 7},  // three per row: second row, second column
        {20, 7, 7, 4, 0},    // two rows only: the row index starts again at the bottom
        {6, 3, 1, 0, 0},     // just room for one icon
    };
    for (const Case &c : cases) {
        UIArea slot{};
        ASSERT_TRUE(GUIIconSlot(UIArea{0, 0, uint8_t(c.height), uint8_t(c.width)}, c.n, &slot)) << c.n;
        EXPECT_EQ(slot.row, c.row) << c.width << "x" << c.height << " #" << c.n;
        EXPECT_EQ(slot.col, c.col) << c.width << "x" << c.height << " #" << c.n;
        EXPECT_EQ(slot.height, kGUIIconRows);
        EXPECT_EQ(slot.width, kGUIIconColumns);
    }
    UIArea slot{};
    EXPECT_FALSE(GUIIconSlot(UIArea{0, 0, 2, 40}, 1, &slot));  // no slot row
    EXPECT_FALSE(GUIIconSlot(UIArea{0, 0, 10, 5}, 1, &slot));  // no slot column
}

TEST_F(GuiStates, MaximiseAndRestore) {
    GUIWindow *top = Open(nullptr, GUIRect{0, 0, 80, 25}, 0);
    GUIWindow *w = Open(top, GUIRect{5, 3, 30, 10}, GUIStyleMaximise | GUIStyleSystemMenu);
    ASSERT_TRUE(top && w);
    UIArea before = w->screen.area;
    log.clear();
    GUIMaximise(w);
    EXPECT_TRUE(GUIIsMaximised(w));
    UIArea use;
    GUIUseAreaOnScreen(top, &use);
    EXPECT_EQ(w->screen.area.row, use.row);
    EXPECT_EQ(w->screen.area.col, use.col);
    EXPECT_EQ(w->screen.area.height, use.height);
    EXPECT_EQ(w->screen.area.width, use.width);
    EXPECT_EQ(log, std::vector<std::string>{"6"});
    // The system menu offers Restore now, not Maximise.
    EXPECT_FALSE(w->systemMenu[0].flags & UIMenuGrey);
    EXPECT_TRUE(w->systemMenu[4].flags & UIMenuGrey);
    GUIRect back;
    ASSERT_TRUE(GUIRestoredRect(w, &back));
    EXPECT_EQ(back.x, before.col);
    EXPECT_EQ(back.y, before.row);
    GUIUnminimise(w);
    EXPECT_FALSE(GUIIsMaximised(w));
    EXPECT_EQ(w->screen.area.row, before.row);
    EXPECT_EQ(w->screen.area.col, before.col);
    EXPECT_EQ(w->screen.area.width, before.width);
    EXPECT_EQ(w->screen.area.height, before.height);
}

TEST_F(GuiStates, MinimiseTakesTheLowestFreeSlotAndHidesChildren) {
    GUIWindow *top = Open(nullptr, GUIRect{0, 0, 80, 25}, 0);
    GUIWindow *a = Open(top, GUIRect{5, 3, 30, 10}, GUIStyleMinimise);
    GUIWindow *b = Open(top, GUIRect{40, 3, 30, 10}, GUIStyleMinimise);
    GUIWindow *inner = Open(b, GUIRect{1, 1, 10, 5}, 0);
    GUIWindow *plain = Open(top, GUIRect{10, 14, 20, 6}, 0);
    ASSERT_TRUE(top && a && b && inner && plain);
    UIArea use;
    GUIUseAreaOnScreen(top, &use);
    log.clear();
    GUIMinimise(a);
    GUIMinimise(b);
    EXPECT_EQ(log, (std::vector<std::string>{"7", "7"}));
    EXPECT_TRUE(GUIIsMinimised(a) && GUIIsMinimised(b));
    EXPECT_EQ(a->screen.area.row, use.row + use.height - 3);
    EXPECT_EQ(a->screen.area.col, use.col);
    EXPECT_EQ(b->screen.area.row, a->screen.area.row);
    EXPECT_EQ(b->screen.area.col, use.col + 7);
    EXPECT_EQ(b->screen.area.height, kGUIIconRows);
    EXPECT_EQ(b->screen.area.width, kGUIIconColumns);
    EXPECT_TRUE(inner->screen.flags & UIVHidden);
    // A window without the gadget does not change.
    UIArea p = plain->screen.area;
    GUIMinimise(plain);
    EXPECT_FALSE(GUIIsMinimised(plain));
    EXPECT_EQ(plain->screen.area.width, p.width);
    // Restored, the window has its children shown again.
    GUIUnminimise(b);
    EXPECT_FALSE(GUIIsMinimised(b));
    EXPECT_EQ(b->screen.area.width, 30);
    EXPECT_FALSE(inner->screen.flags & UIVHidden);
    // Its slot is free for the next icon.
    GUIMinimise(b);
    EXPECT_EQ(b->screen.area.col, use.col + 7);
}

TEST_F(GuiStates, SystemMenuCommandsChangeTheState) {
    GUIWindow *top = Open(nullptr, GUIRect{0, 0, 80, 25}, 0);
    GUIWindow *w = Open(top, GUIRect{5, 3, 30, 10}, GUIStyleMaximise | GUIStyleMinimise | GUIStyleSystemMenu);
    ASSERT_TRUE(top && w);
    GUISystemCommandRun(w, GUISysMinimise);
    EXPECT_TRUE(GUIIsMinimised(w));
    GUISystemCommandRun(w, GUISysMaximise);
    EXPECT_TRUE(GUIIsMaximised(w));
    EXPECT_FALSE(GUIIsMinimised(w));
    GUISystemCommandRun(w, GUISysRestore);
    EXPECT_FALSE(GUIIsMaximised(w) || GUIIsMinimised(w));
    EXPECT_EQ(w->screen.area.width, 30);
}

}  // namespace
