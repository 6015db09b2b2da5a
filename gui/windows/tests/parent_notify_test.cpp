// Presses on controls inside a gui window, by xdotool under a private
// Xvfb: a window without a frame becomes current when one of its controls
// is pressed, a right press on a control with an id is that control's
// event, and keys on a list control are the window's to take or leave.
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/windows/gui_win_window.h"
#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl_internal.h"

namespace {

constexpr unsigned kControlId = 7;
constexpr int kF1 = 0x70, kShift = 0x10;

std::vector<int> right_clicked, list_keys;
int presses = 0;  // presses the controls themselves had
bool take_list_key = false;

bool Events(GUIWindow *, int event, void *param) {
    if (event == GUIEventControlRightClicked) right_clicked.push_back(*static_cast<uint16_t *>(param));
    if (event == GUIEventListKey) {
        list_keys.push_back(static_cast<GUIKeyRecord *>(param)->code);
        return take_list_key;
    }
    return event != GUIEventKeyDown && event != GUIEventKeyUp && event != GUIEventCurrent;
}

WlResult ControlProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) ++presses;
    return WlDefWindowProc(window, message, wparam, lparam);
}

GUIWindow *Make(const char *title, GUIWindow *parent, GUIRect rect) {
    GUICreateInfo info;
    info.title = title;
    info.rect = rect;
    info.style = GUIStyleCloseable;
    info.parent = parent;
    info.callback = Events;
    return GUICreateWindow(info);
}

void Pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    WlMsg msg;
    while (std::chrono::steady_clock::now() < end)
        if (WlPeekMessage(&msg) && WlGetMessage(&msg)) WlDispatchMessage(msg);
}

// A press on the middle of a window, from the screen's coordinates.
void Press(WlHandle window, int button) {
    WlState &s = WlGlobal();
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(s.display, WlFind(window)->xid, RootWindow(s.display, s.screen), 10, 10, &x, &y, &child);
    std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " +
                          std::to_string(button);
    ASSERT_EQ(std::system(command.c_str()), 0);
    Pump(300);
}

GUIWinRecord *Rec(GUIWindow *w) { return GUIWinRecordOfWindow(w); }

void Body() {
    GUIWindow *main = Make("Main", nullptr, GUIRect{0, 0, 9000, 9000});
    ASSERT_NE(main, nullptr);
    GUIWindow *holder = Make("Holder", main, GUIRect{0, 0, 5000, 5000});
    GUIWindow *other = Make("Other", main, GUIRect{5000, 5000, 3000, 3000});
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(WlRegisterClass(WlClass{"TestControl", 0, ControlProc, 0}));
    WlHandle parent = Rec(holder)->client;
    WlHandle with_id = WlCreateWindow("TestControl", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 60, 30, parent, 0, nullptr);
    WlHandle without = WlCreateWindow("TestControl", nullptr, WS_CHILD | WS_VISIBLE, 80, 0, 60, 30, parent, 0, nullptr);
    ASSERT_NE(with_id, 0u);
    ASSERT_NE(without, 0u);
    WlSetControlId(with_id, kControlId);
    Pump(300);

    // Each press reaches the control too, and makes its window current.
    struct Case {
        WlHandle control;
        int button;
        std::vector<int> rightClicked;
    };
    for (const Case &c : {Case{with_id, 3, {int(kControlId)}}, Case{without, 3, {}}, Case{without, 1, {}},
                          Case{with_id, 2, {}}}) {
        GUIMakeCurrentWin(Rec(other));
        right_clicked.clear();
        presses = 0;
        Press(c.control, c.button);
        EXPECT_EQ(GUIGetCurrentWin(), Rec(holder)) << "button " << c.button;
        EXPECT_EQ(right_clicked, c.rightClicked) << "button " << c.button;
        EXPECT_EQ(presses, c.button == 2 ? 0 : 1) << "button " << c.button;
    }

    // A key on a list: translated, the window's answer; untranslated, -1.
    take_list_key = true;
    EXPECT_EQ(WlSendMessage(parent, WM_VKEYTOITEM, kF1, 0), 1);
    take_list_key = false;
    EXPECT_EQ(WlSendMessage(parent, WM_VKEYTOITEM, kF1, 0), 0);
    EXPECT_EQ(WlSendMessage(parent, WM_VKEYTOITEM, kShift, 0), -1);
    EXPECT_EQ(list_keys, (std::vector<int>{kF1 + 203, kF1 + 203}));
}

using ParentNotifyTest = XvfbTest;

TEST_F(ParentNotifyTest, PressesOnControlsAndListKeys) {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
    GUIApplication app;
    app.appMain = [] {
        Body();
        GUIDestroyWindowFwd(nullptr);
    };
    GUISetApplication(app);
    char name[] = "parent_notify_test";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(GUIMain(1, argv), 0);
}

}  // namespace
