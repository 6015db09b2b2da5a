// Double clicks against a real X server: two presses 250 ms apart are one
// under the layer's own time and two single ones once it is set shorter.
#include "platform/wl/wl.h"
#include "platform/wl/tests/xvfb_fixture.h"

#include <cstdlib>

namespace {

constexpr unsigned kEndTimer = 1, kEndMs = 1500;
int presses = 0, doubles = 0;

WlResult Proc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    switch (message) {
    case WM_LBUTTONDOWN: ++presses; return 0;
    case WM_LBUTTONDBLCLK: ++doubles; return 0;
    case WM_TIMER: WlDestroyWindow(window); return 0;
    case WM_DESTROY: WlPostQuitMessage(0); return 0;
    default: return WlDefWindowProc(window, message, wparam, lparam);
    }
}

// Two clicks on a window at the screen's corner, counted until a timer ends it.
void TwoClicks() {
    presses = doubles = 0;
    WlHandle w = WlCreateWindow("Clicks", "Clicks", 0, 0, 0, 100, 100, 0, 0, nullptr);
    ASSERT_NE(w, 0u);
    WlShowWindow(w, SW_SHOWNORMAL);
    WlSetTimer(w, kEndTimer, kEndMs);
    ASSERT_EQ(std::system("(sleep 0.3; xdotool mousemove 50 50 click --repeat 2 --delay 250 1) >/dev/null 2>&1 &"), 0);
    WlMsg msg;
    while (WlGetMessage(&msg)) WlDispatchMessage(msg);
}

class WlDoubleClickTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) return;
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(WlOpen());
        WlRegisterClass(WlClass{"Clicks", CS_DBLCLKS, Proc, 0});
    }
    void TearDown() override { WlClose(); }
};

TEST_F(WlDoubleClickTest, TimeSetDecidesWhatIsADoubleClick) {
    EXPECT_EQ(WlGetDoubleClickTime(), 500u);
    TwoClicks();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(doubles, 1);
    WlSetDoubleClickTime(150);
    EXPECT_EQ(WlGetDoubleClickTime(), 150u);
    TwoClicks();
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(doubles, 0);
    WlSetDoubleClickTime(0);
    EXPECT_EQ(WlGetDoubleClickTime(), 500u);
}

}  // namespace
