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

#include "gui/gui_services.h"

namespace {

TEST_F(GuiMenuOps, AFixedToolBarIsMenuItemsWithTheirHints) {
    GUIWindow *w = Top();
    ASSERT_NE(w, nullptr);
    const GUIToolBarButton buttons[] = {{"Go", 0, 61, "Run the program"}, {"Step", 0, 62, nullptr}};
    GUIColourPair plain{0, 7}, high{15, 1};
    EXPECT_FALSE(GUIToolBarCreate(w, true, 1, 0, buttons, &plain, &high));
    EXPECT_FALSE(GUIToolBarCreate(w, true, 1, 2, buttons, nullptr, &high));
    ASSERT_TRUE(GUIToolBarCreate(w, true, 1, 2, buttons, &plain, &high));
    EXPECT_TRUE(GUIHasToolBar(w));
    EXPECT_TRUE(GUIToolBarIsFixed(w));
    // The button text and "!" (text 46 of the library).
    EXPECT_EQ(State(w, 61), std::string("Go") + GUIGetString(46));
    EXPECT_EQ(State(w, 62), std::string("Step") + GUIGetString(46));
    EXPECT_STREQ(GUIMenuHint(w, 2, 61), "Run the program");
    GUIWindow *child = OpenFramed(Callback, w, GUIRect{2, 2, 30, 10}, 0);
    EXPECT_FALSE(GUIToolBarCreate(child, true, 1, 2, buttons, &plain, &high));
    ASSERT_TRUE(GUIDropToolBar(w));
    EXPECT_EQ(State(w, 61), "none");
    EXPECT_FALSE(GUIHasToolBar(w));
}

TEST_F(GuiMenuOps, HotSpotsAndThePickList) {
    const GUIHotSpotSource spots[] = {{0, "B"}, {0, "Brk"}};
    ASSERT_TRUE(GUIHotSpotTableSet(2, spots));
    EXPECT_EQ(GUIHotSpotCount(), 2);
    GUIPoint size;
    EXPECT_FALSE(GUITableRect(0, &size));
    EXPECT_FALSE(GUITableRect(3, &size));
    ASSERT_TRUE(GUITableRect(2, &size));
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 1);
    GUIHotSpotTableSet(0, nullptr);
    EXPECT_EQ(GUIHotSpotCount(), 0);
    static const char *const names[] = {"alpha", "beta", "gamma"};
    auto text = [](void *, int i) { return names[i]; };
    // The list has the focus on the current entry: Down, then Enter on OK.
    Type("\x1b[B\r");
    EXPECT_EQ(GUIPickList("Pick", 3, text, nullptr, 1), 2);
}

}  // namespace

#include "gui/gui_window_menu.h"

namespace {

GUIMenuItem window_items[] = {{"&Cascade", 71, 0, nullptr, 0, nullptr}};
GUIMenuItem list_bar[] = {{"&Window", 70, GUIMenuWindowList, nullptr, 1, window_items}};

// Ten children of the main window: the popup shows a separator, entries 1
// to 9 and "More Windows"; destroying the third renumbers the rest and
// brings the tenth in as entry 9.
TEST_F(GuiMenuOps, TheWindowListNamesTheChildren) {
    GUIEnableWindowList(true);
    GUICreateInfo info;
    info.title = "top";
    info.rect = GUIRect{0, 0, 80, 24};
    info.callback = Callback;
    info.menu = list_bar;
    info.menuCount = 1;
    GUIWindow *top = GUICreateWindow(info);
    ASSERT_NE(top, nullptr);
    std::vector<GUIWindow *> kids;
    std::vector<std::string> titles;
    for (int i = 1; i <= 10; ++i) titles.push_back("c" + std::to_string(i));
    titles[0] = std::string(90, 'x');
    for (int i = 0; i < 10; ++i) {
        GUIWindow *c = OpenFramed(Callback, top, GUIRect{static_cast<int16_t>(i), 2, 30, 8}, 0);
        ASSERT_NE(c, nullptr);
        GUIRetitleWindow(c, titles[static_cast<size_t>(i)].c_str());
        kids.push_back(c);
    }
    EXPECT_EQ(GUIWindowListCount(), 10);
    EXPECT_EQ(GUIMenuPopupCount(top, 70), 1 + 1 + 9 + 1);
    EXPECT_EQ(State(top, 10018), "1 " + std::string(76, 'x'));
    EXPECT_EQ(State(top, 10026), "9 c9");
    EXPECT_NE(State(top, 10017), "none");  // More Windows
    GUIDestroyWindowFwd(kids[2]);
    EXPECT_EQ(GUIMenuPopupCount(top, 70), 1 + 1 + 9);
    EXPECT_EQ(State(top, 10020), "3 c4");
    EXPECT_EQ(State(top, 10026), "9 c10 checked");  // the front window is current
    EXPECT_EQ(State(top, 10017), "none");
    // An entry makes its window current (and checks it).
    EXPECT_TRUE(GUIWindowListCommand(10019));
    EXPECT_EQ(GUICurrentWindow(), kids[1]);
    EXPECT_EQ(State(top, 10019), "2 c2 checked");
    EXPECT_FALSE(GUIWindowListCommand(71));
    // The last one gone, the separator goes too.
    for (GUIWindow *c : kids)
        if (c != kids[2]) GUIDestroyWindowFwd(c);
    EXPECT_EQ(GUIMenuPopupCount(top, 70), 1);
    GUIEnableWindowList(false);
}

// The list's popup can come later, with an appended menu or a new menu
// bar, and go with the menu deleted.
TEST_F(GuiMenuOps, TheWindowListFollowsMenusAddedLater) {
    GUIEnableWindowList(true);
    GUIWindow *top = Top();
    ASSERT_NE(top, nullptr);
    GUIWindow *a = OpenFramed(Callback, top, GUIRect{2, 2, 30, 8}, 0);
    GUIWindow *b = OpenFramed(Callback, top, GUIRect{4, 3, 30, 8}, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(GUIMenuAppend(top, list_bar[0], false));
    EXPECT_EQ(GUIMenuPopupCount(top, 70), 1 + 1 + 2);
    ASSERT_TRUE(GUIMenuDelete(top, 70, false));
    // Gone with its menu: windows come and go without it.
    GUIWindow *c = OpenFramed(Callback, top, GUIRect{6, 4, 30, 8}, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(State(top, 10018), "none");
    ASSERT_TRUE(GUIMenuReplaceAll(top, 1, list_bar));
    EXPECT_EQ(GUIMenuPopupCount(top, 70), 1 + 1 + 3);
    GUIEnableWindowList(false);
}

}  // namespace

#include "gui/gui.h"
#include "gui/gui_input.h"
#include "gui/gui_paint.h"

namespace {

std::vector<int> owner_events;
// What the owner hears of its tool bar: commands (1000 + id), keys and
// the tool bar's own events.
bool OwnerCallback(GUIWindow *, int event, void *param) {
    if (event == GUIEventMenuCommand) owner_events.push_back(1000 + *static_cast<uint16_t *>(param));
    if (event == GUIEventKeyDown || (event >= GUIEventToolBarClosed && event <= GUIEventFloatingToolBarCreated))
        owner_events.push_back(event);
    return true;
}

std::string Row(GUIWindow *w, int row, int n) {
    std::string s;
    for (int c = 0; c < n; ++c)
        s += static_cast<char>(UICellChar(*UIBufferCell(&w->screen.buffer, w->use.row + row, w->use.col + c)));
    return s;
}

void Click(GUIWindow *w, int event, int x) {
    GUIPoint point{static_cast<int16_t>(x), 0};
    GUISendEvent(w, event, &point);
}

TEST_F(GuiMenuOps, AFloatingToolBarIsAWindowOfButtonsThatCanBeFixed) {
    GUIWindow *w = Top();
    ASSERT_NE(w, nullptr);
    w->callback = OwnerCallback;
    owner_events.clear();
    // The menu bar took a row: one user unit per cell again.
    GUISetUserScale(GUIRect{0, 0, 80, 24});
    const GUIToolBarButton buttons[] = {{"Go", 0, 61, "Run the program"}, {"Step", 0, 62, nullptr}};
    GUIColourPair plain{0, 7}, high{15, 1};
    ASSERT_TRUE(GUIToolBarCreate(w, false, 1, 2, buttons, &plain, &high));
    EXPECT_TRUE(GUIHasToolBar(w));
    EXPECT_FALSE(GUIToolBarIsFixed(w));
    EXPECT_EQ(State(w, 61), "none");
    EXPECT_STREQ(GUIMenuHint(w, 2, 61), "Run the program");
    GUIWindow *f = GUIToolBarWindow(w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->parent, w);
    char title[40];
    GUICopyWindowTitle(f, title, sizeof title);
    EXPECT_STREQ(title, GUIGetString(4));
    EXPECT_EQ(owner_events, std::vector<int>{GUIEventFloatingToolBarCreated});
    // A row of buttons, each its text with two cells on each side.
    GUIMarkAllDirty(f);
    EXPECT_EQ(Row(f, 0, 14), "[ Go ][ Step ]");
    EXPECT_EQ(UICellAttr(*UIBufferCell(&f->screen.buffer, f->use.row, f->use.col)), GUIPairAttr(0, 7));
    // Pressed and released on Step: its menu command goes to the owner;
    // released elsewhere, nothing.
    owner_events.clear();
    Click(f, GUIEventLeftDown, 8);
    EXPECT_EQ(UICellAttr(*UIBufferCell(&f->screen.buffer, f->use.row, f->use.col + 8)), GUIPairAttr(15, 1));
    Click(f, GUIEventLeftUp, 9);
    Click(f, GUIEventLeftDown, 1);
    Click(f, GUIEventLeftUp, 9);
    GUIKeyRecord key{'x', 0};
    GUISendEvent(f, GUIEventKeyDown, &key);
    EXPECT_EQ(owner_events, (std::vector<int>{1062, GUIEventKeyDown}));
    // A double click makes it fixed: menu items, no window.
    owner_events.clear();
    Click(f, GUIEventLeftDoubleClick, 1);
    EXPECT_TRUE(GUIToolBarIsFixed(w));
    EXPECT_EQ(GUIToolBarWindow(w), nullptr);
    EXPECT_FALSE(GUIWindowInList(f));
    EXPECT_EQ(State(w, 61), std::string("Go") + GUIGetString(46));
    EXPECT_EQ(owner_events, std::vector<int>{GUIEventToolBarFixed});
}

TEST_F(GuiMenuOps, ClosingTheFloatingWindowDropsTheToolBar) {
    GUIWindow *w = Top();
    ASSERT_NE(w, nullptr);
    w->callback = OwnerCallback;
    GUISetUserScale(GUIRect{0, 0, 80, 24});
    const GUIToolBarButton buttons[] = {{"Go", 0, 61, nullptr}};
    GUIColourPair plain{0, 7}, high{15, 1};
    ASSERT_TRUE(GUIToolBarCreate(w, false, 1, 1, buttons, &plain, &high));
    // Its "Fix Toolbar" command also makes it fixed.
    uint16_t fix = 1;
    GUISendEvent(GUIToolBarWindow(w), GUIEventMenuCommand, &fix);
    EXPECT_TRUE(GUIToolBarIsFixed(w));
    ASSERT_TRUE(GUIDropToolBar(w));
    ASSERT_TRUE(GUIToolBarCreate(w, false, 1, 1, buttons, &plain, &high));
    owner_events.clear();
    EXPECT_TRUE(GUICloseWindow(GUIToolBarWindow(w)));
    EXPECT_FALSE(GUIHasToolBar(w));
    EXPECT_EQ(owner_events, std::vector<int>{GUIEventToolBarClosed});
    // A child window gets none.
    GUIWindow *child = OpenFramed(Callback, w, GUIRect{2, 2, 30, 10}, 0);
    EXPECT_FALSE(GUIToolBarCreate(child, false, 1, 1, buttons, &plain, &high));
}

TEST_F(GuiMenuOps, ReplacingAllMenusKeepsAFixedToolBar) {
    GUIWindow *w = Top();
    ASSERT_NE(w, nullptr);
    const GUIToolBarButton buttons[] = {{"Go", 0, 61, nullptr}};
    GUIColourPair plain{0, 7}, high{15, 1};
    ASSERT_TRUE(GUIToolBarCreate(w, true, 1, 1, buttons, &plain, &high));
    GUIMenuItem view_items[] = {{"&Source", 31, 0, "Show the source", 0, nullptr}};
    GUIMenuItem other[] = {{"&View", 30, 0, nullptr, 1, view_items}};
    ASSERT_TRUE(GUIMenuReplaceAll(w, 1, other));
    EXPECT_EQ(State(w, 11), "none");
    EXPECT_EQ(State(w, 20), "none");
    EXPECT_EQ(State(w, 31), "Source");
    EXPECT_STREQ(GUIMenuHint(w, 0, 31), "Show the source");
    EXPECT_EQ(State(w, 61), std::string("Go") + GUIGetString(46));
    // The new menus work like the old: by id.
    EXPECT_TRUE(GUIMenuEnable(w, 31, false, false));
    EXPECT_EQ(State(w, 31), "Source grey");
    GUIWindow *child = OpenFramed(Callback, w, GUIRect{2, 2, 30, 10}, 0);
    EXPECT_FALSE(GUIMenuReplaceAll(child, 1, other));
}

}  // namespace
