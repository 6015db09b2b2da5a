// The window list and MDI mode of the windowed build under a private Xvfb:
// the main window's list popup and its commands sent to the frame, the
// "Select Window" pick list driven by xdotool, child windows' system menus
// with Next, Next and click activation, a minimised window giving up being
// current, and popups of the bar opening and made from plain items. The
// program's own resource block gives the library's texts.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/gui_menu_ops.h"
#include "gui/gui_services.h"
#include "gui/gui_states.h"
#include "gui/gui_status.h"
#include "gui/gui_window_list.h"
#include "gui/gui_window_menu.h"
#include "gui/windows/gui_win_window.h"
#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl_internal.h"

namespace {

constexpr uint16_t kWindowMenu = 70, kFileMenu = 60, kToolsItem = 80, kOpenItem = 61, kChildItem = 90;

GUIMenuItem file_items[] = {{"&Open", kOpenItem, 0, nullptr, 0, nullptr}};
GUIMenuItem bar[] = {
    {"&File", kFileMenu, 0, nullptr, 1, file_items},
    {"&Tools", kToolsItem, 0, nullptr, 0, nullptr},
    {"&Window", kWindowMenu, GUIMenuWindowList, nullptr, 0, nullptr},
};
GUIMenuItem child_items[] = {{"&Refresh", kChildItem, 0, nullptr, 0, nullptr}};

std::vector<uint16_t> highlighted, commands;

bool Events(GUIWindow *, int event, void *param) {
    if (event == GUIEventMenuHighlighted) highlighted.push_back(*static_cast<uint16_t *>(param));
    if (event == GUIEventMenuCommand) commands.push_back(*static_cast<uint16_t *>(param));
    // A true answer to the current event would keep a window from being current.
    return event != GUIEventKeyDown && event != GUIEventKeyUp && event != GUIEventCurrent;
}

GUIWindow *Main() {
    GUICreateInfo info;
    info.title = "Main";
    info.rect = GUIRect{0, 0, 9000, 9000};
    info.style = GUIStyleCloseable | GUIStyleSystemMenu | GUIStyleResize;
    info.callback = Events;
    info.menu = bar;
    info.menuCount = 3;
    return GUICreateWindow(info);
}

GUIWindow *Child(GUIWindow *parent, const std::string &title, uint16_t style, bool items = false) {
    GUICreateInfo info;
    info.title = title.c_str();
    info.rect = GUIRect{500, 500, 4000, 3000};
    info.style = style;
    info.parent = parent;
    info.callback = Events;
    if (items) {
        info.menu = child_items;
        info.menuCount = 1;
    }
    return GUICreateWindow(info);
}

constexpr uint16_t kChildStyle = GUIStyleCloseable | GUIStyleSystemMenu | GUIStyleMinimise;

GUIWinRecord *Rec(GUIWindow *w) { return GUIWinRecordOfWindow(w); }

// "id label" a line, with " greyed" and " checked" after.
std::vector<std::string> Items(WlMenu menu) {
    std::vector<std::string> lines;
    const WlMenuRecord *m = WlFindMenu(menu);
    for (const WlMenuItem &item : m != nullptr ? m->items : std::vector<WlMenuItem>{}) {
        if (item.flags & MF_SEPARATOR) {
            lines.push_back("-");
            continue;
        }
        std::string line = std::to_string(item.submenu ? 0 : item.id) + " " + item.text;
        if (item.flags & MF_GRAYED) line += " greyed";
        if (item.flags & MF_CHECKED) line += " checked";
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ListPopup(GUIWindow *main) { return Items(Rec(main)->popups.at(kWindowMenu)); }

void Command(GUIWindow *main, unsigned id) { WlSendMessage(Rec(main)->frame, WM_COMMAND, id, 0); }

// A shell script run while the program waits in a dialog: it finds the
// pick list by its title before it types, and fails without it.
pid_t Script(const std::string &keys) {
    pid_t pid = fork();
    if (pid == 0) {
        std::string script = "for i in $(seq 50); do xdotool search --name '^Select Window$' >/dev/null && "
                             "{ sleep 0.2; xdotool key " + keys + "; exit 0; }; sleep 0.1; done; exit 1";
        execlp("sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

void (*body)() = nullptr;

class WindowListTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        highlighted.clear();
        commands.clear();
    }
    void TearDown() override { GUIEnableWindowList(false); }
    // The program runs once a test, from its entry with its own texts.
    static int Run(void (*test)()) {
        body = test;
        GUIApplication app;
        app.appMain = [] {
            GUIEnableWindowList(true);
            body();
            GUIDestroyWindowFwd(nullptr);
        };
        GUISetApplication(app);
        char name[] = "window_list_test";
        char *argv[] = {name, nullptr};
        return GUIMain(1, argv);
    }
};

TEST_F(WindowListTest, EntriesAndTheirCommands) {
    EXPECT_EQ(Run([] {
        EXPECT_TRUE(GUIWinMDIMode());
        GUIWindow *main = Main();
        ASSERT_NE(main, nullptr);
        std::vector<GUIWindow *> children;
        for (int i = 1; i <= 11; ++i) children.push_back(Child(main, "Window " + std::to_string(i), kChildStyle));
        // The popup had no items: no separator; nine entries and More.
        std::vector<std::string> expected;
        for (int i = 1; i <= 9; ++i)
            expected.push_back(std::to_string(10017 + i) + " &" + std::to_string(i) + " Window " + std::to_string(i));
        expected.push_back("10017 &More Windows ...");
        EXPECT_EQ(ListPopup(main), expected);

        Command(main, 10019);
        EXPECT_EQ(GUICurrentWindow(), children[1]);
        EXPECT_EQ(ListPopup(main)[1], "10019 &2 Window 2 checked");
        // A minimised window is restored as it is taken.
        GUIMinimise(children[2]);
        ASSERT_TRUE(GUIIsMinimised(children[2]));
        Command(main, 10020);
        EXPECT_FALSE(GUIIsMinimised(children[2]));
        EXPECT_EQ(GUICurrentWindow(), children[2]);
        // 10027 takes the tenth, which has no entry of its own.
        Command(main, 10027);
        EXPECT_EQ(GUICurrentWindow(), children[9]);

        // Entry 3 goes: the rest move up and the tenth comes in as 9.
        GUIDestroyWindowFwd(children[2]);
        std::vector<std::string> after = ListPopup(main);
        ASSERT_EQ(after.size(), 10u);
        EXPECT_EQ(after[2], "10020 &3 Window 4");
        EXPECT_EQ(after[8], "10026 &9 Window 10 checked");
        GUIDestroyWindowFwd(children[10]);
        GUIDestroyWindowFwd(children[9]);
        EXPECT_EQ(ListPopup(main).size(), 8u);  // More goes with the tenth
        GUIWindow *current = GUICurrentWindow();
        Command(main, 10027);
        EXPECT_EQ(GUICurrentWindow(), current);
        // Retitling rewrites the label.
        GUIRetitleWindow(children[0], "First");
        EXPECT_EQ(ListPopup(main)[0].substr(0, 14), "10018 &1 First");
        EXPECT_TRUE(commands.empty());
    }), 0);
}

// More Windows lists every gui window front to back, the current one
// selected; Down and Return pick the next, restored from minimised;
// Escape picks nothing.
TEST_F(WindowListTest, MoreWindowsPicksFromTheSelectWindowList) {
    EXPECT_EQ(Run([] {
        GUIWindow *main = Main();
        ASSERT_NE(main, nullptr);
        GUIWindow *first = Child(main, "First", kChildStyle);
        GUIWindow *second = Child(main, "Second", kChildStyle);
        ASSERT_EQ(GUICurrentWindow(), second);
        GUIMinimise(first);
        GUIMakeCurrent(second);
        ASSERT_TRUE(GUIIsMinimised(first));

        int status = -1;
        pid_t pid = Script("Escape");
        Command(main, 10017);
        waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0) << "no \"Select Window\" dialog";
        EXPECT_EQ(GUICurrentWindow(), second);
        EXPECT_TRUE(GUIIsMinimised(first));

        pid = Script("Down Return");
        Command(main, 10017);
        waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0) << "no \"Select Window\" dialog";
        EXPECT_EQ(GUICurrentWindow(), first);
        EXPECT_FALSE(GUIIsMinimised(first));
    }), 0);
}

TEST_F(WindowListTest, PickListAnswers) {
    EXPECT_EQ(Run([] {
        static const char *lines[] = {"alpha", "beta", "gamma"};
        auto text = [](void *, int i) { return lines[i]; };
        int status = -1;
        for (auto [keys, start, answer] : {std::tuple{"Return", 1, 1}, {"Up Return", 2, 1}, {"Escape", 0, -1}}) {
            pid_t pid = Script(keys);
            EXPECT_EQ(GUIPickList("Select Window", 3, text, nullptr, start), answer) << keys;
            waitpid(pid, &status, 0);
            EXPECT_EQ(status, 0);
        }
    }), 0);
}

TEST_F(WindowListTest, ChildSystemMenusInMDIMode) {
    EXPECT_EQ(Run([] {
        GUIWindow *main = Main();
        GUIWindow *child = Child(main, "Child", kChildStyle, true);
        GUIWindow *fixed = Child(main, "Fixed", GUIStyleSystemMenu);
        ASSERT_NE(child, nullptr);
        ASSERT_NE(fixed, nullptr);
        std::vector<std::string> items = Items(WlGetSystemMenu(Rec(child)->outer));
        ASSERT_GE(items.size(), 5u);
        std::vector<std::string> tail(items.end() - 5, items.end());
        // The child's own items follow after a separator, as menu commands.
        EXPECT_EQ(tail, (std::vector<std::string>{std::to_string(SC_CLOSE) + " &Close", "-",
                                                   std::to_string(SC_NEXTWINDOW) + " Nex&t greyed", "-",
                                                   std::to_string(kChildItem) + " &Refresh"}));
        WlSendMessage(Rec(child)->outer, WM_SYSCOMMAND, kChildItem, 0);
        EXPECT_EQ(commands, std::vector<uint16_t>{kChildItem});
        // Items appended later go there too.
        GUIMenuItem more{"&Clear", kChildItem + 1, 0, nullptr, 0, nullptr};
        ASSERT_TRUE(GUIMenuAppend(child, more, false));
        EXPECT_EQ(Items(WlGetSystemMenu(Rec(child)->outer)).back(), std::to_string(kChildItem + 1) + " &Clear");
        // Without the closeable style Close is greyed.
        std::vector<std::string> fixed_items = Items(WlGetSystemMenu(Rec(fixed)->outer));
        EXPECT_NE(std::find(fixed_items.begin(), fixed_items.end(), std::to_string(SC_CLOSE) + " &Close greyed"),
                  fixed_items.end());
        // The main window has no Next.
        for (const std::string &line : Items(WlGetSystemMenu(Rec(main)->outer)))
            EXPECT_EQ(line.find("Nex&t"), std::string::npos);
    }), 0);
}

TEST_F(WindowListTest, NextClickAndMinimiseInMDIMode) {
    EXPECT_EQ(Run([] {
        GUIWindow *main = Main();
        GUIWindow *a = Child(main, "A", kChildStyle);
        GUIWindow *b = Child(main, "B", kChildStyle);
        GUIWindow *c = Child(main, "C", kChildStyle);
        ASSERT_EQ(GUICurrentWindow(), c);
        // Next: the following sibling front to back.
        WlSendMessage(Rec(c)->outer, WM_SYSCOMMAND, SC_NEXTWINDOW, 0);
        EXPECT_EQ(GUICurrentWindow(), b);
        // A click on the frame's client leaves the current child; one on a
        // child makes it current.
        WlSendMessage(Rec(main)->client, WM_LBUTTONDOWN, 0, WlMakeLong(5, 5));
        EXPECT_EQ(GUICurrentWindow(), b);
        WlSendMessage(Rec(a)->client, WM_LBUTTONDOWN, 0, WlMakeLong(5, 5));
        EXPECT_EQ(GUICurrentWindow(), a);
        // The current window minimised gives way to the first other one.
        GUIMinimise(a);
        EXPECT_TRUE(GUIIsMinimised(a));
        EXPECT_EQ(GUICurrentWindow(), b);
        // Out of MDI mode a click on the frame makes it current.
        GUIEnableWindowList(false);
        WlSendMessage(Rec(main)->client, WM_LBUTTONDOWN, 0, WlMakeLong(5, 5));
        EXPECT_EQ(GUICurrentWindow(), main);
    }), 0);
}

TEST_F(WindowListTest, BarPopupsOpenAndGrow) {
    EXPECT_EQ(Run([] {
        GUIWindow *main = Main();
        ASSERT_NE(main, nullptr);
        GUIWinRecord *r = Rec(main);
        WlSendMessage(r->frame, WM_INITMENUPOPUP, r->popups.at(kFileMenu), 0);
        WlSendMessage(r->frame, WM_INITMENUPOPUP, 0, 0);  // no popup of the bar
        EXPECT_EQ(highlighted, std::vector<uint16_t>{kFileMenu});
        // A plain item given an item becomes a popup in its place, with its
        // text; its popup then counts one.
        EXPECT_EQ(GUIMenuPopupCount(main, kToolsItem), -1);
        GUIMenuItem extra{"&Sort", 81, 0, nullptr, 0, nullptr};
        ASSERT_TRUE(GUIMenuAppendToPopup(main, kToolsItem, extra, false));
        EXPECT_EQ(GUIMenuPopupCount(main, kToolsItem), 1);
        const WlMenuRecord *m = WlFindMenu(r->menu);
        ASSERT_EQ(m->items.size(), 3u);
        EXPECT_EQ(m->items[1].text, "&Tools");
        EXPECT_NE(m->items[1].submenu, 0u);
        EXPECT_EQ(Items(m->items[1].submenu), std::vector<std::string>{"81 &Sort"});
        // Deleting the item brings the popup back to none.
        ASSERT_TRUE(GUIMenuDelete(main, 81, false));
        EXPECT_EQ(GUIMenuPopupCount(main, kToolsItem), -1);
        EXPECT_FALSE(GUIMenuDelete(main, 81, false));
        EXPECT_EQ(WlFindMenu(r->menu)->items[1].text, "&Tools");
    }), 0);
}

// Items greyed, checked and relabelled keep that through every change
// that builds the bar again; a bar replaced finds its window list again.
TEST_F(WindowListTest, MenuStatesSurviveTheBarBuiltAgain) {
    EXPECT_EQ(Run([] {
        GUIWindow *main = Main();
        ASSERT_NE(main, nullptr);
        Child(main, "Listed", kChildStyle);
        GUIWinRecord *r = Rec(main);
        EXPECT_TRUE(GUIMenuEnable(main, kOpenItem, false, false));
        EXPECT_TRUE(GUIMenuCheck(main, kOpenItem, true, false));
        EXPECT_FALSE(GUIMenuEnable(main, 4321, false, false));
        EXPECT_TRUE(GUIMenuRelabel(main, kOpenItem, "&Load", false));
        GUIMenuItem edit_items[] = {{"&Copy", 51, 0, nullptr, 0, nullptr}};
        GUIMenuItem edit{"&Edit", 50, 0, nullptr, 1, edit_items};
        ASSERT_TRUE(GUIMenuInsertAt(main, 0, edit, false));
        std::vector<std::string> top = Items(r->menu);
        EXPECT_EQ(top, (std::vector<std::string>{"0 &Edit", "0 &File", std::to_string(kToolsItem) + " &Tools",
                                                 "0 &Window"}));
        EXPECT_EQ(Items(r->popups.at(kFileMenu)), std::vector<std::string>{"61 &Load greyed checked"});
        EXPECT_EQ(ListPopup(main), std::vector<std::string>{"10018 &1 Listed checked"});
        bool greyed = false, checked = false;
        const char *label = nullptr;
        ASSERT_TRUE(GUIMenuItemState(main, kOpenItem, false, &greyed, &checked, &label));
        EXPECT_TRUE(greyed && checked);
        EXPECT_STREQ(label, "&Load");
        // A popup's own item is greyed too.
        EXPECT_TRUE(GUIMenuEnable(main, kFileMenu, false, false));
        EXPECT_EQ(Items(r->menu)[1], "0 &File greyed");

        GUIMenuItem other[] = {{"&Windows", 71, GUIMenuWindowList, nullptr, 0, nullptr}};
        ASSERT_TRUE(GUIMenuReplaceAll(main, 1, other));
        EXPECT_EQ(Items(Rec(main)->popups.at(71)), std::vector<std::string>{"10018 &1 Listed checked"});
        ASSERT_TRUE(GUIMenuReplaceAll(main, 0, nullptr));
        EXPECT_EQ(Rec(main)->menu, 0u);
    }), 0);
}

// Two top windows with the same id in their bars: each status line shows
// its own bar's hint for it.
TEST_F(WindowListTest, MenuHintsComeFromTheWindowsOwnBar) {
    EXPECT_EQ(Run([] {
        static GUIMenuItem first_items[] = {{"&Open", kOpenItem, 0, "Open a file", 0, nullptr}};
        static GUIMenuItem second_items[] = {{"&Open", kOpenItem, 0, "Open a sample", 0, nullptr}};
        static GUIMenuItem first_bar[] = {{"&File", kFileMenu, 0, nullptr, 1, first_items}};
        static GUIMenuItem second_bar[] = {{"&File", kFileMenu, 0, nullptr, 1, second_items}};
        GUIWindow *windows[2];
        GUIMenuItem *bars[2] = {first_bar, second_bar};
        for (int i = 0; i < 2; ++i) {
            GUICreateInfo info;
            info.title = i == 0 ? "First" : "Second";
            info.rect = GUIRect{0, 0, 5000, 5000};
            info.style = GUIStyleCloseable;
            info.callback = Events;
            info.menu = bars[i];
            info.menuCount = 1;
            windows[i] = GUICreateWindow(info);
            ASSERT_NE(windows[i], nullptr);
            ASSERT_TRUE(GUIStatusLineCreate(windows[i], 0, 0, GUIColourPair{0, 7}));
        }
        for (GUIWindow *w : windows) WlSendMessage(Rec(w)->frame, WM_MENUSELECT, kOpenItem, 0);
        EXPECT_EQ(Rec(windows[0])->statusText, "Open a file");
        EXPECT_EQ(Rec(windows[1])->statusText, "Open a sample");
        WlSendMessage(Rec(windows[0])->frame, WM_MENUSELECT, 0, 0);
        EXPECT_EQ(Rec(windows[0])->statusText, "");
    }), 0);
}

}  // namespace
