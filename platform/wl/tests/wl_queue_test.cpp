// The layer's queue against a real X server: timers, posted messages in
// order, and a quit that ends the loop once.
#include "platform/wl/wl.h"
#include "tests/support/xvfb_fixture.h"

#include <vector>

namespace {

// Proc drives the run from inside its own handlers and logs timer, application and destroy
// messages in got. The third fast tick posts a message, that message destroys the window, and the
// destroy posts the quit that ends the test's loop. The test then compares the whole log, order
// included.
std::vector<unsigned> got;  // message, or 1000 + timer id
constexpr unsigned kFastTimer = 1, kSlowTimer = 2;
constexpr unsigned kAppMessage = 0x0400;

WlResult Proc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    if (message == WM_TIMER) {
        got.push_back(1000 + static_cast<unsigned>(wparam));
        int fast = 0;
        // The tick just pushed is counted too, so this reaches 3 while the third 1001 is being
        // handled.
        for (unsigned g : got) fast += g == 1000 + kFastTimer;
        if (fast == 3) {
            WlKillTimer(window, kFastTimer);
            WlKillTimer(window, kSlowTimer);
            WlPostMessage(window, kAppMessage, 7, 0);
        }
        return 0;
    }
    if (message == kAppMessage) {
        // Adding wparam shows that it arrived intact: 0x0400 + 7 is logged as 0x0407.
        got.push_back(message + static_cast<unsigned>(wparam));
        WlDestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        got.push_back(message);
        WlPostQuitMessage(5);
    }
    return WlDefWindowProc(window, message, wparam, lparam);
}

using WlQueueTest = XvfbTest;

TEST_F(WlQueueTest, TimersThenPostedThenQuit) {
    ASSERT_TRUE(WlOpen());
    ASSERT_TRUE(WlRegisterClass(WlClass{"QueueTest", 0, Proc, 0}));
    EXPECT_FALSE(WlRegisterClass(WlClass{"QueueTest", 0, Proc, 0}));
    WlHandle w = WlCreateWindow("QueueTest", "Queue", WS_VISIBLE, 0, 0, 100, 100, 0, 0, nullptr);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(WlCreateWindow("NoSuchClass", "", 0, 0, 0, 10, 10, 0, 0, nullptr), 0u);
    EXPECT_FALSE(WlSetTimer(w, kFastTimer, 0));
    ASSERT_TRUE(WlSetTimer(w, kFastTimer, 10));
    // At ten seconds this should be killed before it fires; a tick would log 1002 and break the
    // comparison.
    ASSERT_TRUE(WlSetTimer(w, kSlowTimer, 10000));
    WlMsg msg;
    int dispatched = 0;
    // The cap stops a loop that never gets its quit; msg then holds another message and the
    // WM_QUIT check fails.
    while (WlGetMessage(&msg) && dispatched < 1000) {
        WlDispatchMessage(msg);
        ++dispatched;
    }
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wparam, 5u);
    EXPECT_EQ(got, (std::vector<unsigned>{1001, 1001, 1001, kAppMessage + 7, WM_DESTROY}));
    EXPECT_FALSE(WlIsWindow(w));
    WlClose();
}

}  // namespace
