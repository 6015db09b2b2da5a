// The program hears of every move and size of a list window, with the
// window's new place already in effect, and of none while the main window
// is an icon.
#include <gtest/gtest.h>

#include <vector>

#include "aui/tests/aui_fixture.h"
#include "gui/gui_area.h"
#include "gui/gui_scroll_contents.h"
#include "gui/gui_states.h"

namespace {

struct Placed {
    AUIWindow *window;
    UIArea area;
};
std::vector<Placed> g_placed;

void Note(AUIWindow *w) {
    UIArea area;
    GUIWindowArea(w->gui, &area);
    g_placed.push_back(Placed{w, area});
}

const AUIWindowInfo kList = {
    AUIBasicEvent, AUIDefaultRefresh, AUINoLine, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, AUIDefaultNumRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
};

class WindowPlaced : public AuiTest {
protected:
    void SetUp() override {
        AuiTest::SetUp();
        g_placed.clear();
        AUIServices s{};
        s.windowPlaced = Note;
        AUISetServices(s);
    }
};

TEST_F(WindowPlaced, MovesAndSizesAreToldWithTheNewPlace) {
    AUIWindow *w = Open(&kList, GUIRect{2, 2, 30, 10});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(g_placed.empty()) << "opening a window is no move";
    UIArea before;
    GUIWindowArea(w->gui, &before);

    ASSERT_TRUE(GUISetRect(w->gui, GUIRect{5, 3, 30, 10}));  // moved
    ASSERT_EQ(g_placed.size(), 1u);
    EXPECT_EQ(g_placed[0].window, w);
    EXPECT_EQ(g_placed[0].area.col, before.col + 3);
    EXPECT_EQ(g_placed[0].area.row, before.row + 1);

    g_placed.clear();
    ASSERT_TRUE(GUISetRect(w->gui, GUIRect{5, 3, 40, 12}));  // sized
    ASSERT_FALSE(g_placed.empty());
    EXPECT_EQ(g_placed.back().window, w);
    EXPECT_EQ(g_placed.back().area.width, 40);

    // The main window as an icon carries its children along: not their move.
    g_placed.clear();
    GUIMinimise(AUIMainWindow()->gui);
    for (const Placed &p : g_placed) EXPECT_NE(p.window, w);
}

}  // namespace
