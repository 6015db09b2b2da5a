// The system menu is set up while a window is created: when the window
// hears of its creation, its system menu already carries what its style
// gives (Close greyed for a window that cannot be closed, a child's own
// items after a separator), for a framed top-level window and a child.
#include <string>
#include <vector>

#include "gui/windows/gui_win.h"
#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl_internal.h"

namespace {

constexpr uint16_t kRefresh = 90;

GUIMenuItem child_items[] = {{"&Refresh", kRefresh, 0, nullptr, 0, nullptr}};
std::vector<std::vector<std::string>> at_creation;  // each window's items, at event 1

// "id" a line, " greyed" after; "-" for a separator.
std::vector<std::string> Items(WlMenu menu) {
    std::vector<std::string> lines;
    const WlMenuRecord *m = WlFindMenu(menu);
    for (const WlMenuItem &item : m != nullptr ? m->items : std::vector<WlMenuItem>{})
        lines.push_back((item.flags & MF_SEPARATOR) ? "-" : std::to_string(item.id) + ((item.flags & MF_GRAYED) ? " greyed" : ""));
    return lines;
}

bool Record(GUIWinRecord *w, int event, void *) {
    if (event == GUIEventCreated) at_creation.push_back(Items(WlGetSystemMenu(w->outer)));
    return event != GUIEventCurrent;
}

GUIWinCreate Create(const char *title, uint16_t style) {
    GUIWinCreate c{};
    c.title = title;
    c.x = c.y = 1000;
    c.width = c.height = 4000;
    c.style = style;
    c.callback = Record;
    return c;
}

using SystemMenuTest = XvfbTest;

TEST_F(SystemMenuTest, ReadyWhenTheWindowHearsOfItsCreation) {
    char name[] = "test";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(GUIMainWin(1, argv, [] {
        GUIWinRecord *top = GUICreateWindowWin(Create("Top", GUIWinSystemMenu), nullptr);
        ASSERT_NE(top, nullptr);
        GUIWinCreate child = Create("Child", GUIWinSystemMenu | GUIWinCloseable);
        child.menu = child_items;
        child.menuCount = 1;
        ASSERT_NE(GUICreateWindowWin(child, top), nullptr);
        const std::string close = std::to_string(SC_CLOSE);
        ASSERT_EQ(at_creation.size(), 2u);
        EXPECT_EQ(at_creation[0].back(), close + " greyed");
        const std::vector<std::string> child_tail = {close, "-", std::to_string(kRefresh)};
        ASSERT_GE(at_creation[1].size(), 3u);
        EXPECT_EQ(std::vector<std::string>(at_creation[1].end() - 3, at_creation[1].end()), child_tail);
        GUICloseWindowWin(nullptr);
    }), 0);
}

}  // namespace
