// Menu changes by application id on a fake terminal: greying, checking,
// relabelling, deleting and inserting on a menu bar and its popups, the
// system menu of a child window, floating popups and their hints.
#include <string>
#include <vector>

#include "gui/gui_events.h"
#include "gui/gui_menu_ops.h"
#include "gui/gui_status.h"
#include "gui/tests/gui_fixture.h"

namespace {

std::vector<int> commands;

bool Callback(GUIWindow *, int event, void *param) {
    if (event == GUIEventMenuCommand) commands.push_back(*static_cast<uint16_t *>(param));
    return true;
}

GUIMenuItem file_items[] = {
    {"&Open", 11, 0, "Open a file", 0, nullptr},
    {"", 0, GUIMenuSeparator, nullptr, 0, nullptr},
    {"E&xit", 12, 0, "Leave", 0, nullptr},
};
GUIMenuItem bar[] = {{"&File", 10, 0, nullptr, 3, file_items}, {"&Run", 20, 0, "Run it", 0, nullptr}};

class GuiMenuOps : public GuiTest {
protected:
    GUIWindow *Top() {
        GUICreateInfo info;
        info.title = "top";
        info.rect = GUIRect{0, 0, 80, 24};
        info.callback = Callback;
        info.menu = bar;
        info.menuCount = 2;
        commands.clear();
        return GUICreateWindow(info);
    }
    static std::string State(GUIWindow *w, uint16_t id, bool floating = false) {
        bool grey = false, checked = false;
        const char *label = nullptr;
        if (!GUIMenuItemState(w, id, floating, &grey, &checked, &label)) return "none";
        return std::string(label) + (grey ? " grey" : "") + (checked ? " checked" : "");
    }
};

TEST_F(GuiMenuOps, ChangesByIdOnTheMenuBar) {
    GUIWindow *w = Top();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(GUIMenuEnable(w, 11, false, false));
    EXPECT_TRUE(GUIMenuCheck(w, 12, true, false));
    EXPECT_TRUE(GUIMenuRelabel(w, 20, "&Go", false));
    EXPECT_EQ(State(w, 11), "Open grey");
    EXPECT_EQ(State(w, 12), "Exit checked");
    EXPECT_EQ(State(w, 20), "Go");
    EXPECT_FALSE(GUIMenuEnable(w, 99, true, false));
    EXPECT_EQ(GUIMenuPopupCount(w, 10), 3);
    EXPECT_EQ(GUIMenuPopupCount(w, 20), -1);
    EXPECT_EQ(GUIMenuPopupCount(w, 99), -1);
    // Inserting into the popup and at the front of the bar, deleting again.
    GUIMenuItem save{"&Save", 13, GUIMenuChecked, "Save it", 0, nullptr};
    EXPECT_TRUE(GUIMenuInsertInPopup(w, 10, 1, save, false));
    EXPECT_EQ(GUIMenuPopupCount(w, 10), 4);
    EXPECT_EQ(State(w, 13), "Save checked");
    EXPECT_STREQ(GUIMenuHint(w, 0, 13), "Save it");
    GUIMenuItem help{"&Help", 30, 0, nullptr, 0, nullptr};
    EXPECT_TRUE(GUIMenuInsertAt(w, 0, help, false));
    EXPECT_TRUE(GUIMenuAppend(w, GUIMenuItem{"&Last", 31, 0, nullptr, 0, nullptr}, false));
    EXPECT_EQ(w->menuBar->items[0].id, 30 + kGUIMenuIdBase);
    EXPECT_EQ(w->menuBar->items[3].id, 31 + kGUIMenuIdBase);
    EXPECT_TRUE(GUIMenuDelete(w, 13, false));
    EXPECT_EQ(State(w, 13), "none");
    EXPECT_EQ(GUIMenuHint(w, 0, 13), nullptr);
    EXPECT_FALSE(GUIMenuDelete(w, 13, false));
    // Greying the whole bar.
    EXPECT_TRUE(GUIMenuEnableAll(w, false));
    EXPECT_EQ(State(w, 10), "File grey");
    EXPECT_EQ(State(w, 11), "Open grey");
    EXPECT_TRUE(GUIMenuEnableAll(w, true));
    EXPECT_EQ(State(w, 30), "Help");
}

TEST_F(GuiMenuOps, ChildSystemMenusAreGreyedButNotRewritten) {
    GUIWindow *top = Top();
    GUIWindow *child = OpenFramed(Callback, top, GUIRect{2, 2, 30, 10}, GUIStyleSystemMenu | GUIStyleCloseable);
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(GUIMenuRelabel(child, 11, "x", false));
    EXPECT_FALSE(GUIMenuAppend(child, GUIMenuItem{"&X", 40, 0, nullptr, 0, nullptr}, false));
    EXPECT_FALSE(GUIMenuDelete(child, 40, false));
}

TEST_F(GuiMenuOps, FloatingPopupsReportTheChosenId) {
    GUIWindow *w = Top();
    ASSERT_NE(w, nullptr);
    GUIMenuItem items[] = {{"&One", 51, 0, "first", 0, nullptr}, {"&Two", 52, 0, "second", 0, nullptr}};
    int current = 52;
    // Enter takes the item the popup starts on.
    Type("\r");
    EXPECT_EQ(GUIMenuPopupAt(w, GUIPoint{3, 3}, 2, items, GUIPopupLeftChooses, &current), 52);
    EXPECT_EQ(commands, std::vector<int>{52});
    EXPECT_EQ(GUIMenuHint(w, 1, 51), nullptr);  // the hints go with the popup
    // Collected items: shown once, then gone.
    EXPECT_TRUE(GUIMenuAppend(w, items[0], true));
    EXPECT_TRUE(GUIMenuAppend(w, items[1], true));
    EXPECT_TRUE(GUIMenuCheck(w, 51, true, true));
    EXPECT_EQ(State(w, 51, true), "One checked");
    Type("\r");
    current = 51;
    EXPECT_EQ(GUIMenuPopupCollected(w, GUIPoint{0, 0}, 0, &current), 51);
    EXPECT_EQ(State(w, 51, true), "none");
}

}  // namespace
