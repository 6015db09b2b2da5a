// Pending keys dropped under a private Xvfb: keys typed by xdotool while
// the program is busy reach the current window unless they are dropped,
// keys of another top-level window stay, and a floating popup does not
// take keys typed before it opened.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "gui/gui.h"
#include "gui/gui_menu_ops.h"
#include "gui/gui_services.h"
#include "gui/windows/gui_win_window.h"
#include "tests/support/xvfb_fixture.h"

namespace {

int keys = 0;

bool Events(GUIWindow *, int event, void *) {
    if (event == GUIEventKeyDown) ++keys;
    return event != GUIEventKeyDown && event != GUIEventKeyUp && event != GUIEventCurrent;
}

GUIWindow *Window(const char *title, int x) {
    GUICreateInfo info;
    info.title = title;
    info.rect = GUIRect{static_cast<int16_t>(x), 0, 4000, 4000};
    info.style = GUIStyleCloseable;
    info.callback = Events;
    return GUICreateWindow(info);
}

// Handles what arrives for a while (or until a key came, when asked).
void Pump(int ms, bool until_key = false) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    WlMsg msg;
    while (std::chrono::steady_clock::now() < end && !(until_key && keys > 0))
        if (WlPeekMessage(&msg) && WlGetMessage(&msg)) WlDispatchMessage(msg);
}

void Type(const char *keys_to_type) {
    std::string command = std::string("xdotool key ") + keys_to_type;
    ASSERT_EQ(std::system(command.c_str()), 0);
}

void (*body)() = nullptr;

class DropKeysTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) return;
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
        keys = 0;
    }
    static int Run(void (*test)()) {
        body = test;
        GUIApplication app;
        app.appMain = [] {
            body();
            GUIDestroyWindowFwd(nullptr);
        };
        GUISetApplication(app);
        char name[] = "drop_keys_test";
        char *argv[] = {name, nullptr};
        return GUIMain(1, argv);
    }
};

TEST_F(DropKeysTest, KeysTypedWhileBusyAreDropped) {
    EXPECT_EQ(Run([] {
        // Nothing is current yet: nothing to drop, nothing breaks.
        GUIDropPendingInput();
        GUIWindow *w = Window("Busy", 0);
        ASSERT_NE(w, nullptr);
        WlSetFocus(GUIWinRecordOfWindow(w)->client);
        Pump(200);
        // Typed keys arrive when nothing drops them...
        Type("a");
        Pump(3000, true);
        ASSERT_GT(keys, 0);
        // ... and none of them once they are dropped; a key posted for
        // another top-level window stays.
        GUIWindow *other = Window("Other", 5000);
        ASSERT_NE(other, nullptr);
        GUIMakeCurrentWin(GUIWinRecordOfWindow(w));
        WlSetFocus(GUIWinRecordOfWindow(w)->client);
        Pump(200);
        keys = 0;
        Type("b c d");
        WlPostMessage(GUIWinRecordOfWindow(other)->client, WM_KEYDOWN, 'E', 0);
        GUIDropPendingInput();
        Pump(300);
        EXPECT_EQ(keys, 1);
    }), 0);
}

TEST_F(DropKeysTest, PopupIgnoresKeysTypedBeforeIt) {
    EXPECT_EQ(Run([] {
        GUIWindow *w = Window("Popup", 0);
        ASSERT_NE(w, nullptr);
        WlSetFocus(GUIWinRecordOfWindow(w)->client);
        Pump(200);
        GUIMenuItem items[] = {{"&First", 41, 0, nullptr, 0, nullptr}, {"&Second", 42, 0, nullptr, 0, nullptr}};
        // Down and Return typed before the popup would choose its second
        // item; the popup is closed by an Escape typed once it is open.
        Type("Down Return");
        pid_t later = fork();
        if (later == 0) {
            execlp("sh", "sh", "-c", "sleep 0.5; xdotool key Escape", static_cast<char *>(nullptr));
            _exit(127);
        }
        int current = 0;
        EXPECT_EQ(GUIMenuPopupAt(w, GUIPoint{10, 10}, 2, items, 0, &current), -1);
        waitpid(later, nullptr, 0);
    }), 0);
}

}  // namespace
