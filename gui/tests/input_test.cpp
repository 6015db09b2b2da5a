// Ui events turned into gui events on a fake terminal: keys with their
// modifier byte, and scroll requests for windows that scroll themselves
// and for windows the library scrolls.
#include <string>
#include <vector>

#include "gui/tests/gui_fixture.h"
#include "gui/gui_events.h"
#include "gui/gui_frame.h"
#include "gui/gui_input.h"
#include "gui/gui_scroll.h"
#include "gui/gui_window_list.h"
#include "ui/ui_events.h"
#include "ui/ui_host.h"

namespace {

// Feeds ui events to GUIHandleUIEvent and checks which gui events reach a window's callback.
// Record turns those events into strings and appends them through this pointer, which the fixture
// aims at its own log before a window is opened. Key tests set the host's shift state before
// sending a key, since the modifiers are taken from it. Scroll tests compare both the log and the
// bar position, which shows whether the window or the library does the scrolling.
std::vector<std::string> *event_log;

// Keys are logged as event:code/modifiers, so "10:371/4" is key down, code 371, with Ctrl. Other
// events are logged by number alone. Creation, painting and changes of the current window are left
// out, so the expected lists need not mention them.
bool Record(GUIWindow *, int event, void *param) {
    switch (event) {
    case GUIEventCreated: return true;
    case GUIEventKeyDown:
    case GUIEventKeyUp: {
        const GUIKeyRecord &k = *static_cast<const GUIKeyRecord *>(param);
        event_log->push_back(std::to_string(event) + ":" + std::to_string(k.code) + "/" + std::to_string(k.modifiers));
        return true;
    }
    case GUIEventPaint:
    case GUIEventCurrent:
    case GUIEventNotCurrent: return false;
    default: event_log->push_back(std::to_string(event)); return true;
    }
}

class GuiInput : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        event_log = &log;
        GUIInstallKeyHook();
    }
    // The base class destroys the windows that are still open, and their last events go to Record.
    // The log is a member and still exists at that point, so event_log stays valid.
    void TearDown() override {
        uiGuiHooks.key_to_window = nullptr;
        GuiTest::TearDown();
    }
    GUIWindow *Open(uint16_t style, uint16_t scroll = 0) {
        return OpenFramed(Record, nullptr, GUIRect{2, 2, 40, 12}, style, scroll);
    }
    std::vector<std::string> log;
};

TEST_F(GuiInput, KeysArriveAsDownThenUpWithTheirModifiers) {
    ASSERT_NE(Open(0), nullptr);
    // The ui event, the shift state to set first, and the expected key down entry. The key up
    // entry is derived from it.
    struct Case {
        int ui;
        uint8_t host_shift;  // the live keyboard state
        const char *down;
    };
    const Case cases[] = {
        {UIEventCtrlLeft, UICtrlBit, "10:371/4"},   // Ctrl-Left keeps its code
        {UIEventShiftHome, UIShiftBoth, "10:327/2"},  // Shift-Home is Home with Shift
        {UIEventEnter, 0, "10:13/0"},               {UIEventBackspace, 0, "10:8/0"},
        {UIEventShiftTab, UIShiftBoth, "10:271/2"}, {'a', 0, "10:97/0"},
        {391, UIShiftBoth, "10:391/2"},  // Shift-F11
    };
    for (const Case &c : cases) {
        log.clear();
        UIHostSetShiftState(c.host_shift);
        EXPECT_TRUE(GUIHandleUIEvent(c.ui));
        // Fatal, because both entries are indexed next.
        ASSERT_EQ(log.size(), 2u) << c.ui;
        EXPECT_EQ(log[0], c.down) << c.ui;
        // Dropping the first two characters of "10:371/4" leaves ":371/4", so the key up entry
        // must be "11:371/4", with the same code and modifiers.
        EXPECT_EQ(log[1], "11" + std::string(c.down).substr(2)) << c.ui;
    }
    UIHostSetShiftState(0);
}

TEST_F(GuiInput, TranslateKeyTakesAltOverCtrlOverShift) {
    // The noted modifiers come from the last translation: Alt-Space notes Alt.
    ASSERT_NE(Open(0), nullptr);
    UIHostSetShiftState(UIAltBit);
    EXPECT_TRUE(GUIHandleUIEvent(UIEventAltSpace));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "10:32/1");
    // GUITranslateKey is given no modifiers, so these results rest on the Alt noted by the event
    // above. Codes 9 and 333 change under Alt, while 'x' comes back as it was.
    EXPECT_EQ(GUITranslateKey(9), 421);
    EXPECT_EQ(GUITranslateKey(333), 413);
    EXPECT_EQ(GUITranslateKey('x'), 'x');
    UIHostSetShiftState(0);
}

TEST_F(GuiInput, ScrollRequestsGoToWindowsThatScrollThemselves) {
    GUIWindow *w = Open(GUIStyleVScrollEvents | GUIStyleHScrollEvents, GUIScrollVertical | GUIScrollHorizontal);
    ASSERT_NE(w, nullptr);
    GUISetVBarTotalRows(w, 100);
    const int requests[] = {GUIScrollLineUp, GUIScrollPageUp, GUIScrollLineDown, GUIScrollPageDown,
                            GUIScrollColumnLeft, GUIScrollPageLeft, GUIScrollColumnRight, GUIScrollPageRight};
    // Each request produces exactly one event, in the order sent.
    for (int r : requests) EXPECT_TRUE(GUIHandleUIEvent(r));
    EXPECT_EQ(log, (std::vector<std::string>{"13", "14", "16", "17", "20", "21", "23", "24"}));
    // The window moves its position itself.
    EXPECT_EQ(GUIVBarPos(w), 0);
}

TEST_F(GuiInput, TheLibraryScrollsTheOthersAndSaysSo) {
    GUIWindow *w = Open(0, GUIScrollVertical);
    ASSERT_NE(w, nullptr);
    GUISetVBarTotalRows(w, 100);
    // A page is the height of the use area, read from the window so that the test does not depend
    // on the size of the frame.
    int page = w->use.height;
    EXPECT_TRUE(GUIHandleUIEvent(GUIScrollLineDown));
    EXPECT_EQ(GUIVBarPos(w), 1);
    EXPECT_TRUE(GUIHandleUIEvent(GUIScrollPageDown));
    EXPECT_EQ(GUIVBarPos(w), 1 + page);
    // Never before the top.
    EXPECT_TRUE(GUIHandleUIEvent(GUIScrollPageUp));
    // The first page up goes from 1 + page to 1; this one would pass the top and stops at 0. It is
    // still reported, which makes the fourth "42".
    EXPECT_TRUE(GUIHandleUIEvent(GUIScrollPageUp));
    EXPECT_EQ(GUIVBarPos(w), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"42", "42", "42", "42"}));
    // A horizontal request on a window without that bar still says it scrolled.
    log.clear();
    EXPECT_TRUE(GUIHandleUIEvent(GUIScrollColumnRight));
    EXPECT_EQ(log, (std::vector<std::string>{"41"}));
}

TEST_F(GuiInput, ShutdownDestroysEveryWindow) {
    ASSERT_NE(Open(0), nullptr);
    // Shutdown is the one event here for which the handler returns false. The window is gone
    // straight afterwards, and its callback heard of it once.
    EXPECT_FALSE(GUIHandleUIEvent(UIEventShutdown));
    EXPECT_EQ(GUIGetFirstWindow(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"40"}));
}

}  // namespace
