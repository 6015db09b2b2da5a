// Tests that drive windows with xdotool on the private Xvfb: they skip
// when xdotool is missing, and an alarm ends the test program when input
// that never arrives (a click that missed, a key lost) would leave a loop
// or a modal dialog waiting. Tests that open the layer themselves (or
// through GUIMainWin) say so with `opens`.
#pragma once

#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl.h"

#include <unistd.h>

#include <cstdlib>

class XdotoolTest : public XvfbTest {
protected:
    static constexpr unsigned kAlarmSeconds = 20;
    explicit XdotoolTest(bool opens = true) : opens_(opens) {}
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) return;
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
        if (opens_) {
            ASSERT_TRUE(WlOpen());
        }
        opened_ = opens_;
        alarm(kAlarmSeconds);
    }
    void TearDown() override {
        alarm(0);
        if (opened_) WlClose();
        opened_ = false;
    }

private:
    bool opens_;
    bool opened_ = false;
};
