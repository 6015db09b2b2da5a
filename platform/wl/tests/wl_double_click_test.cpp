// Double clicks against a real X server. From button events whose times
// the test sets: the same button within the time and near the first press
// pairs; a press that a popup menu took is no first half of a pair. From
// xdotool's clicks: two presses 250 ms apart are one under the layer's own
// time and two single ones once it is set shorter.
// The test framework before Xlib, whose macros its names would meet.
#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl.h"
#include "platform/wl/wl_internal.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned kEndTimer = 1, kEndMs = 1500;
std::vector<unsigned> clicks;  // the button messages, in order

// Records the button messages; the end timer closes the window and the loop.
WlResult Proc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    if (message >= WM_LBUTTONDOWN && message <= WM_RBUTTONDBLCLK) clicks.push_back(message);
    if (message == WM_TIMER && wparam == kEndTimer) {
        WlDestroyWindow(window);
        WlPostQuitMessage(0);
        return 0;
    }
    return WlDefWindowProc(window, message, wparam, lparam);
}

class WlClickTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(WlOpen());
        ASSERT_TRUE(WlRegisterClass(WlClass{"Clicks", CS_DBLCLKS, Proc, 0}));
        clicks.clear();
    }
    void TearDown() override { WlClose(); }
};

void Send(WlHandle window, unsigned button, bool press, Time time, int x = 40, int y = 40) {
    WlState &s = WlGlobal();
    XEvent e{};
    e.xbutton.type = press ? ButtonPress : ButtonRelease;
    e.xbutton.display = s.display;
    e.xbutton.window = WlFind(window)->xid;
    e.xbutton.root = RootWindow(s.display, s.screen);
    e.xbutton.time = time;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    XSendEvent(s.display, e.xbutton.window, False, 0, &e);
    XSync(s.display, False);
}

// Handles what has arrived until `count` button messages are in.
bool Pump(size_t count) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    WlMsg msg;
    while (clicks.size() < count && std::chrono::steady_clock::now() < end)
        if (WlPeekMessage(&msg) && WlGetMessage(&msg)) WlDispatchMessage(msg);
    return clicks.size() >= count;
}

TEST_F(WlClickTest, PairsOfPressesAndThePressAPopupTook) {
    WlHandle w = WlCreateWindow("Clicks", "Clicks", WS_VISIBLE, 0, 0, 200, 200, 0, 0, nullptr);
    ASSERT_NE(w, 0u);
    struct Case {
        const char *what;
        unsigned first, second;
        Time apart;
        int moved;
        unsigned want;  // the second press's message
    };
    Time t = 100000;
    for (const Case &c : {
             Case{"right twice", Button3, Button3, 200, 0, WM_RBUTTONDBLCLK},
             Case{"left twice, a little apart", Button1, Button1, 200, 2, WM_LBUTTONDBLCLK},
             Case{"left then right", Button1, Button3, 200, 0, WM_RBUTTONDOWN},
             Case{"too late", Button3, Button3, 2000, 0, WM_RBUTTONDOWN},
             Case{"too far", Button3, Button3, 200, 40, WM_RBUTTONDOWN},
         }) {
        clicks.clear();
        t += 10000;
        Send(w, c.first, true, t);
        Send(w, c.first, false, t + 20);
        Send(w, c.second, true, t + c.apart, 40 + c.moved, 40);
        Send(w, c.second, false, t + c.apart + 20, 40 + c.moved, 40);
        ASSERT_TRUE(Pump(4)) << c.what;
        EXPECT_EQ(clicks[2], c.want) << c.what;
    }
    // A right press opens a popup; a press chooses from it (here off its
    // items, which closes it): the next right press on the same spot soon
    // after is a press of its own.
    WlMenu menu = WlCreateMenu();
    ASSERT_TRUE(WlAppendMenu(menu, 0, 1, "&One"));
    clicks.clear();
    t += 10000;
    Send(w, Button3, true, t);
    Send(w, Button3, false, t + 20);
    ASSERT_TRUE(Pump(2));
    WlTrackPopupMenu(menu, w, 40, 40);
    ASSERT_TRUE(WlPopupOpen());
    Send(w, Button1, true, t + 100, 150, 150);
    Send(w, Button1, false, t + 120, 150, 150);
    Send(w, Button3, true, t + 200);
    Send(w, Button3, false, t + 220);
    ASSERT_TRUE(Pump(4));
    EXPECT_FALSE(WlPopupOpen());
    EXPECT_EQ(clicks, (std::vector<unsigned>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}));
    WlDestroyMenu(menu);
    WlDestroyWindow(w);
}

// Two clicks by xdotool on a window at the screen's corner, counted until
// the end timer closes it; `presses` and `doubles` are the left button's.
void TwoClicks(int *presses, int *doubles) {
    clicks.clear();
    WlHandle w = WlCreateWindow("Clicks", "Clicks", 0, 0, 0, 100, 100, 0, 0, nullptr);
    ASSERT_NE(w, 0u);
    WlShowWindow(w, SW_SHOWNORMAL);
    WlSetTimer(w, kEndTimer, kEndMs);
    ASSERT_EQ(std::system("(sleep 0.3; xdotool mousemove 50 50 click --repeat 2 --delay 250 1) >/dev/null 2>&1 &"), 0);
    WlMsg msg;
    while (WlGetMessage(&msg)) WlDispatchMessage(msg);
    *presses = static_cast<int>(std::count(clicks.begin(), clicks.end(), WM_LBUTTONDOWN));
    *doubles = static_cast<int>(std::count(clicks.begin(), clicks.end(), WM_LBUTTONDBLCLK));
}

TEST_F(WlClickTest, TimeSetDecidesWhatIsADoubleClick) {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
    // The end timer closes the loop whatever arrives: no alarm needed.
    int presses = 0, doubles = 0;
    EXPECT_EQ(WlGetDoubleClickTime(), 500u);
    TwoClicks(&presses, &doubles);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(doubles, 1);
    WlSetDoubleClickTime(150);
    EXPECT_EQ(WlGetDoubleClickTime(), 150u);
    TwoClicks(&presses, &doubles);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(doubles, 0);
    WlSetDoubleClickTime(0);
    EXPECT_EQ(WlGetDoubleClickTime(), 500u);
}

}  // namespace
