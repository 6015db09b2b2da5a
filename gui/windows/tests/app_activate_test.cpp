// The program gaining and losing the X input focus under a private Xvfb:
// another X client taking the focus makes the main window hear of it and
// the current window's caption inactive; focus moving between the
// program's own windows, or a keyboard grab, tells nothing.
#include <chrono>
#include <vector>

#include "gui/gui.h"
#include "gui/windows/gui_win_window.h"
#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl_internal.h"

namespace {

// The byte of each event, in order, plus 10 when the main window had it
// (20 for any other window).
std::vector<int> activated;
GUIWindow *main_window = nullptr;

bool Events(GUIWindow *w, int event, void *param) {
    bool main = w == GUIWindowOfRecord(GUIGetMainWindowWin());
    if (event == GUIEventAppActivated) activated.push_back((main ? 10 : 20) + *static_cast<uint8_t *>(param));
    return event != GUIEventKeyDown && event != GUIEventKeyUp && event != GUIEventCurrent;
}

GUIWindow *Make(const char *title, GUIWindow *parent, uint16_t style) {
    GUICreateInfo info;
    info.title = title;
    info.rect = parent ? GUIRect{500, 500, 4000, 3000} : GUIRect{0, 0, 6000, 6000};
    info.style = style;
    info.parent = parent;
    info.callback = Events;
    return GUICreateWindow(info);
}

// Handles what arrives until `count` events came, or for a while.
void Pump(size_t count, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    WlMsg msg;
    while (std::chrono::steady_clock::now() < end && activated.size() < count)
        if (WlPeekMessage(&msg) && WlGetMessage(&msg)) WlDispatchMessage(msg);
}

WlHandle Client(GUIWindow *w) { return GUIWinRecordOfWindow(w)->client; }

void Body() {
    constexpr uint16_t kStyle = GUIStyleCloseable | GUIStyleSystemMenu | GUIStyleResize;
    main_window = Make("Main", nullptr, kStyle);
    ASSERT_NE(main_window, nullptr);
    GUIWindow *child = Make("Child", main_window, kStyle);
    ASSERT_NE(child, nullptr);
    WlHandle caption = GUIWinRecordOfWindow(child)->outer;
    WlSetFocus(Client(child));
    Pump(1);
    ASSERT_EQ(activated, std::vector<int>{11});
    EXPECT_TRUE(WlCaptionActive(caption));

    // Between the program's own top-level windows: no change.
    GUIWindow *second = Make("Second", nullptr, GUIStyleCloseable);
    ASSERT_NE(second, nullptr);
    WlSetFocus(Client(second));
    Pump(2, 300);
    GUIMakeCurrentWin(GUIWinRecordOfWindow(child));
    WlSetFocus(Client(child));
    Pump(2, 300);
    EXPECT_EQ(activated.size(), 1u);

    // Another client: its keyboard grab lends the focus only for a while;
    // its window taking the focus is the program losing it.
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    ::Window root = DefaultRootWindow(other);
    EXPECT_EQ(XGrabKeyboard(other, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XSync(other, False);
    Pump(2, 300);
    XUngrabKeyboard(other, CurrentTime);
    XSync(other, False);
    Pump(2, 300);
    EXPECT_EQ(activated.size(), 1u);
    ::Window xw = XCreateSimpleWindow(other, root, 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(other, xw);
    XSync(other, False);
    XSetInputFocus(other, xw, RevertToNone, CurrentTime);
    XSync(other, False);
    Pump(2);
    EXPECT_EQ(activated, (std::vector<int>{11, 10}));
    EXPECT_FALSE(WlCaptionActive(caption));

    // Back to the program: active again, the caption too.
    WlSetFocus(Client(child));
    Pump(3);
    EXPECT_EQ(activated, (std::vector<int>{11, 10, 11}));
    EXPECT_TRUE(WlCaptionActive(caption));
    XCloseDisplay(other);
}

using AppActivateTest = XvfbTest;

TEST_F(AppActivateTest, FocusOfOtherClientsOnly) {
    GUIApplication app;
    app.appMain = [] {
        Body();
        GUIDestroyWindowFwd(nullptr);
    };
    GUISetApplication(app);
    char name[] = "app_activate_test";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(GUIMain(1, argv), 0);
}

}  // namespace
