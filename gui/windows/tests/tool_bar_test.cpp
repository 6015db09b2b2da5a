// The windowed tool bar on real X windows, its bitmaps from this program's
// own resource block: the button size from the largest bitmap, buttons
// sharing their edges and those that no row holds left out, the owner's
// client below a fixed bar and back when it closes, toggling with events
// 38 and 37, and the operations on a button by its id.
#include <unistd.h>

#include <climits>

#include "gui/gui.h"
#include "gui/gui_events.h"
#include "gui/gui_internal.h"
#include "gui/gui_window_list.h"
#include "gui/windows/gui_win_tool_bar.h"
#include "gui/windows/gui_win_window.h"
#include "gui/windows/tests/message_pump.h"
#include "tests/support/xvfb_fixture.h"

namespace {

int fixed_events = 0, floating_events = 0;

bool Count(GUIWindow *, int event, void *) {
    if (event == GUIEventToolBarFixed) ++fixed_events;
    if (event == GUIEventFloatingToolBarCreated) ++floating_events;
    return true;
}


GUIWindow *Make(GUIWindow *parent) {
    GUICreateInfo info;
    info.title = "Tools";
    info.rect = GUIRect{0, 0, 6000, 5000};
    info.style = static_cast<uint16_t>(GUIStyleCloseable | GUIStyleResize);
    info.parent = parent;
    info.callback = Count;
    return GUICreateWindow(info);
}

// The demo's three 16 x 14 pictures, and one number no bitmap has.
const GUIToolBarButton kButtons[] = {
    {"Next", 2001, 1, "first"}, {"Go", 2002, 2, "second"}, {"Mark", 2003, 3, "third"}, {"None", 999, 4, "none"}};
const GUIColourPair kPlain{0, 7}, kLit{15, 1};

WlRect Rect(GUIWinRecord *r, uint16_t id) {
    WlRect b{-1, -1, -1, -1};
    GUIToolBarButtonRectWin(r, id, &b);
    return b;
}

int ClientTop(GUIWinRecord *r) {
    WlRect c{};
    WlGetWindowRect(r->client, &c);
    return c.top;
}

void Body() {
    GUIWindow *w = Make(nullptr);
    ASSERT_NE(w, nullptr);
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    GUIWindow *child = Make(w);
    EXPECT_FALSE(GUIToolBarCreate(child, true, 0, 3, kButtons, &kPlain, &kLit)) << "a child window";
    EXPECT_FALSE(GUIToolBarCreate(w, true, 0, 0, kButtons, &kPlain, &kLit)) << "no buttons";
    EXPECT_FALSE(GUIToolBarCreate(w, true, 0, 3, kButtons, nullptr, &kLit)) << "no colours";
    EXPECT_FALSE(GUIHasToolBar(w));

    fixed_events = floating_events = 0;
    ASSERT_TRUE(GUIToolBarCreate(w, true, 0, 4, kButtons, &kPlain, &kLit));
    PumpMessages();
    EXPECT_TRUE(GUIHasToolBar(w));
    EXPECT_TRUE(GUIToolBarIsFixed(w));
    EXPECT_EQ(fixed_events, 1);
    // 16 + 4 wide, 14 + 2 + 6 high, one pixel in from the corner,
    // neighbours sharing an edge; the missing bitmap leaves an empty face.
    const int left[] = {1, 20, 39, 58};
    for (uint16_t id = 1; id <= 4; ++id) {
        WlRect b = Rect(r, id);
        EXPECT_EQ(b.left, left[id - 1]) << id;
        EXPECT_EQ(b.top, 1) << id;
        EXPECT_EQ(b.right - b.left, 20) << id;
        EXPECT_EQ(b.bottom - b.top, 22) << id;
    }
    EXPECT_EQ(ClientTop(r), 24) << "the client is below the bar";

    // A narrow window: the next row would lie below the bar, so the
    // buttons that do not fit the first are not placed.
    WlMoveWindow(r->outer, 0, 0, 50, 300);
    PumpMessages();
    WlRect none{};
    EXPECT_EQ(Rect(r, 2).left, 20);
    EXPECT_FALSE(GUIToolBarButtonRectWin(r, 3, &none));
    WlMoveWindow(r->outer, 0, 0, 600, 300);
    PumpMessages();
    EXPECT_EQ(Rect(r, 3).left, 39);

    // By id: a pressed state, a new bitmap, a removed button.
    EXPECT_TRUE(GUIToolBarSetStateWin(r, 2, true));
    EXPECT_TRUE(GUIToolBarStateWin(r, 2));
    EXPECT_FALSE(GUIToolBarStateWin(r, 1));
    EXPECT_FALSE(GUIToolBarSetStateWin(r, 77, true));
    EXPECT_TRUE(GUIToolBarSetBitmapWin(r, 4, 2003));
    EXPECT_TRUE(GUIToolBarRemoveButtonWin(r, 1));
    EXPECT_FALSE(GUIToolBarButtonRectWin(r, 1, &none));
    EXPECT_EQ(Rect(r, 2).left, 1);
    EXPECT_EQ(Rect(r, 3).left, 20);

    // Floating and fixed again: the events, the client's place.
    ASSERT_TRUE(GUIToggleToolBarWin(r));
    PumpMessages();
    EXPECT_FALSE(GUIToolBarIsFixed(w));
    EXPECT_EQ(floating_events, 1);
    EXPECT_EQ(ClientTop(r), 0);
    EXPECT_EQ(WlGetParent(GUIToolBarWindowWin(r)), 0u) << "a top-level window";
    ASSERT_TRUE(GUIToggleToolBarWin(r));
    PumpMessages();
    EXPECT_TRUE(GUIToolBarIsFixed(w));
    EXPECT_EQ(fixed_events, 2);
    EXPECT_EQ(ClientTop(r), 24);
    EXPECT_TRUE(GUIToolBarStateWin(r, 2)) << "the buttons are the same ones";
    // The floating bar's system-menu command fixes it as well.
    ASSERT_TRUE(GUIToggleToolBarWin(r));
    PumpMessages();
    WlSendMessage(GUIToolBarWindowWin(r), WM_SYSCOMMAND, kGUIWinFixToolBar, 0);
    PumpMessages();
    EXPECT_TRUE(GUIToolBarIsFixed(w));
    EXPECT_EQ(fixed_events, 3);

    EXPECT_TRUE(GUIDropToolBar(w));
    PumpMessages();
    EXPECT_FALSE(GUIHasToolBar(w));
    EXPECT_EQ(ClientTop(r), 0);
    EXPECT_FALSE(GUIDropToolBar(w));
    GUIDestroyWindowFwd(nullptr);
}

class ToolBarTest : public XvfbTest {
protected:
    static int Run(void (*body)()) {
        char path[PATH_MAX] = {};
        if (readlink("/proc/self/exe", path, sizeof path - 1) <= 0 || !GUIOpenResources(path)) return -1;
        char *argv[] = {path, nullptr};
        int result = GUIMainWin(1, argv, body);
        GUICloseResourceFile();
        return result;
    }
};

TEST_F(ToolBarTest, LayoutTogglingAndButtonsById) { EXPECT_EQ(Run(Body), 0); }

}  // namespace
