// The window procedure against real windows of the X layer: each test runs
// as the application's entry routine under GUIMainWin, sends the layer's
// messages to its windows and reads the gui events they turn into.
#include "gui/windows/gui_win.h"
#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl_internal.h"

#include <string>
#include <vector>

namespace {

// One entry per event that reaches Record, in order of arrival. value stays 0 for events other
// than a menu command or a key down, so a 0 there says nothing. Tests compare window as a pointer
// and don't follow it, since the window may be closed by then.
struct Seen {
    GUIWinRecord *window;
    int event;
    int value;  // menu id, key code
};

// Kept at namespace scope because the test bodies are lambdas without captures, passed to Run as
// plain function pointers.
std::vector<Seen> seen;
bool refuse_current = false;
bool answer_close = true;

// What param points to depends on the event, so it is cast only for the two kinds whose type is
// known here.
bool Record(GUIWinRecord *w, int event, void *param) {
    int value = 0;
    if (event == GUIEventMenuCommand) value = *static_cast<uint16_t *>(param);
    if (event == GUIEventKeyDown) value = static_cast<GUIKeyRecord *>(param)->code;
    seen.push_back(Seen{w, event, value});
    // The sense is reversed for this event: true keeps the window from becoming current, so the
    // default of false lets it.
    if (event == GUIEventCurrent) return refuse_current;
    if (event == GUIEventCloseQuery) return answer_close;
    // Creation depends on this true, since a callback that answers false to GUIEventCreated gets
    // no window.
    return true;
}

int Count(int event) {
    int n = 0;
    for (const Seen &s : seen) n += s.event == event;
    return n;
}

// The braces zero every field not set here. The title is handed on as a pointer, and null is
// allowed for a window without one.
GUIWinCreate Create(const char *title, uint16_t style, GUIWinRecord *parent = nullptr) {
    (void)parent;
    GUIWinCreate c{};
    c.title = title;
    c.x = c.y = 1000;
    c.width = c.height = 4000;
    c.style = style;
    c.callback = Record;
    return c;
}

class WindowProcTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        // The tests share one process, so events and answers left by an earlier test would
        // otherwise count in this one.
        seen.clear();
        refuse_current = false;
        answer_close = true;
    }
    // Runs body as the application and answers the program's result.
    static int Run(void (*body)()) {
        char name[] = "test";
        char *argv[] = {name, nullptr};
        return GUIMainWin(1, argv, body);
    }
};

TEST_F(WindowProcTest, RepeatedMouseMoveGivesOneEvent) {
    EXPECT_EQ(Run([] {
        GUIWinRecord *w = GUICreateWindowWin(Create("Moves", GUIWinCloseable), nullptr);
        ASSERT_NE(w, nullptr);
        WlSendMessage(w->client, WM_MOUSEMOVE, 0, WlMakeLong(10, 20));
        WlSendMessage(w->client, WM_MOUSEMOVE, 0, WlMakeLong(10, 20));
        WlSendMessage(w->client, WM_MOUSEMOVE, 0, WlMakeLong(11, 20));
        // The first move and the one to x 11 count; the repeat at (10, 20) gives nothing.
        EXPECT_EQ(Count(GUIEventMouseMoved), 2);
        GUICloseWindowWin(nullptr);
    }), 0);
}

TEST_F(WindowProcTest, CloseNeedsTheFlagAndTheQuery) {
    EXPECT_EQ(Run([] {
        GUIWinRecord *plain = GUICreateWindowWin(Create("Plain", 0), nullptr);
        ASSERT_NE(plain, nullptr);
        // The handle is copied out first, so that checking after the close doesn't read through
        // the window's record.
        WlHandle plain_frame = plain->outer;
        EXPECT_EQ(WlSendMessage(plain_frame, WM_CLOSE, 0, 0), 0);
        EXPECT_TRUE(WlIsWindow(plain_frame));
        // Without GUIWinCloseable the close message is dropped before the callback is even asked.
        EXPECT_EQ(Count(GUIEventCloseQuery), 0);

        GUIWinRecord *asks = GUICreateWindowWin(Create("Asks", GUIWinCloseable), nullptr);
        ASSERT_NE(asks, nullptr);
        WlHandle asks_frame = asks->outer;
        answer_close = false;
        EXPECT_EQ(WlSendMessage(asks_frame, WM_CLOSE, 0, 0), 0);
        EXPECT_TRUE(WlIsWindow(asks_frame));
        answer_close = true;
        WlSendMessage(asks_frame, WM_CLOSE, 0, 0);
        EXPECT_FALSE(WlIsWindow(asks_frame));
        // Two queries, one refused and one agreed to, but a single destruction; the plain window
        // has added to neither count.
        EXPECT_EQ(Count(GUIEventCloseQuery), 2);
        EXPECT_EQ(Count(GUIEventDestroyed), 1);
        // The last window, closed from outside, ends the loop with 0.
        GUICloseWindowWin(nullptr);
        EXPECT_FALSE(WlIsWindow(plain_frame));
    }), 0);
    // The list outlives the program's run, so it can be read here: one event for the window that
    // asked, one for the plain one.
    EXPECT_EQ(Count(GUIEventDestroyed), 2);
}

TEST_F(WindowProcTest, MenuIdsOfTheLibraryAreNotTheApplications) {
    EXPECT_EQ(Run([] {
        GUIWinRecord *w = GUICreateWindowWin(Create("Menus", GUIWinCloseable), nullptr);
        ASSERT_NE(w, nullptr);
        // The ids straddle the limit: 9999 is the last that reaches the callback, while 10000 and
        // the ones tried above it do not.
        for (unsigned id : {42u, 9999u, 10000u, 10002u, 12345u}) WlSendMessage(w->client, WM_COMMAND, id, 0);
        std::vector<int> ids;
        for (const Seen &s : seen)
            if (s.event == GUIEventMenuCommand) ids.push_back(s.value);
        EXPECT_EQ(ids, (std::vector<int>{42, 9999}));
        GUICloseWindowWin(nullptr);
    }), 0);
}

TEST_F(WindowProcTest, RefusedCurrentKeepsKeysWithThePrevious) {
    EXPECT_EQ(Run([] {
        GUIWinRecord *first = GUICreateWindowWin(Create("First", GUIWinCloseable), nullptr);
        ASSERT_NE(first, nullptr);
        // Set only after the first window exists, so that one is current and the second is created
        // but turned down.
        refuse_current = true;
        GUIWinRecord *second = GUICreateWindowWin(Create("Second", GUIWinCloseable), nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(GUIGetCurrentWin(), first);
        seen.clear();
        // A key sent to the second window goes to the current one.
        WlSendMessage(second->client, WM_KEYDOWN, 'A', 1);
        ASSERT_EQ(Count(GUIEventKeyDown), 1);
        EXPECT_EQ(seen.back().window, first);
        // The message carries the key 'A' with no shift held, so the event's code is the small
        // letter.
        EXPECT_EQ(seen.back().value, 'a');
        GUICloseWindowWin(nullptr);
    }), 0);
}

TEST_F(WindowProcTest, NoFrameNoTitleLosesTheCaptionFlags) {
    EXPECT_EQ(Run([] {
        GUIWinCreate c = Create(nullptr, GUIWinMaximiseBox | GUIWinMinimiseBox | GUIWinSystemMenu | GUIWinCloseable);
        GUIWinRecord *w = GUICreateWindowWin(c, nullptr);
        ASSERT_NE(w, nullptr);
        // An exact match: the three caption flags are gone and nothing was added in their place.
        EXPECT_EQ(w->style, GUIWinCloseable);
        EXPECT_FALSE(w->state & GUIWinHasCaption);
        GUICloseWindowWin(nullptr);
    }), 0);
}

TEST_F(WindowProcTest, PopupsGoWithTheTopLevelFrame) {
    EXPECT_EQ(Run([] {
        GUIWinRecord *main = GUICreateWindowWin(Create("Main", GUIWinCloseable), nullptr);
        GUIWinRecord *popup = GUICreateWindowWin(Create("Popup", GUIWinPopup | GUIWinCloseable), nullptr);
        ASSERT_NE(main, nullptr);
        ASSERT_NE(popup, nullptr);
        EXPECT_FALSE(popup->state & GUIWinTopFrame);
        WlHandle popup_frame = popup->outer;
        // Only the main window is sent the close, yet the popup goes too and gets its own
        // destroyed event. That also ends the program, so no closing call follows.
        WlSendMessage(main->outer, WM_CLOSE, 0, 0);
        EXPECT_FALSE(WlIsWindow(popup_frame));
        EXPECT_EQ(Count(GUIEventDestroyed), 2);
    }), 0);
}

TEST_F(WindowProcTest, RefusedCreationMakesNoWindow) {
    EXPECT_EQ(Run([] {
        GUIWinCreate c = Create("Refused", GUIWinCloseable);
        c.callback = [](GUIWinRecord *, int event, void *) { return event != GUIEventCreated; };
        // With no window ever made, the program still ends with 0.
        EXPECT_EQ(GUICreateWindowWin(c, nullptr), nullptr);
    }), 0);
}

// The main window is the first top-level frame front to back, whatever is
// current; a hidden window is shown with its frame, and the first program
// on the display is the first instance.
TEST_F(WindowProcTest, MainWindowAndShowingHiddenWindows) {
    EXPECT_EQ(Run([] {
        EXPECT_TRUE(GUIIsFirstInstanceWin());
        EXPECT_EQ(GUIGetMainWindowWin(), nullptr);
        GUIWinRecord *main = GUICreateWindowWin(Create("Main", GUIWinCloseable | GUIWinHidden), nullptr);
        ASSERT_NE(main, nullptr);
        GUIWinRecord *popup = GUICreateWindowWin(Create("Popup", GUIWinPopup | GUIWinCloseable), nullptr);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(GUIGetCurrentWin(), popup);
        // Being hidden doesn't disqualify the main window, and the popup is passed over although
        // it is current.
        EXPECT_EQ(GUIGetMainWindowWin(), main);
        EXPECT_FALSE(WlFind(main->outer)->visible);
        GUIShowWindowNoActivateWin(main);
        EXPECT_TRUE(WlFind(main->outer)->visible);
        EXPECT_TRUE(WlFind(main->client)->visible);
        EXPECT_FALSE(main->style & GUIWinHidden);
        GUICloseWindowWin(nullptr);
    }), 0);
}

// The end of a session: the query's event answering true objects (the
// message answers 0), false agrees (1); both events carry wparam's low
// byte and whether lparam marks a log-off.
TEST_F(WindowProcTest, EndOfSessionEvents) {
    EXPECT_EQ(Run([] {
        // Static, so the callback lambda can use both without capturing them.
        static std::vector<std::string> events;
        static bool object = false;
        GUIWinCreate c = Create("Session", GUIWinCloseable);
        c.callback = [](GUIWinRecord *, int event, void *param) {
            if (event != GUIEventEndSessionQuery && event != GUIEventEndSession) return event != GUIEventCurrent;
            const uint8_t *b = static_cast<const uint8_t *>(param);
            events.push_back(std::to_string(event) + ":" + std::to_string(b[0]) + "," + std::to_string(b[1]));
            return object;
        };
        GUIWinRecord *w = GUICreateWindowWin(c, nullptr);
        ASSERT_NE(w, nullptr);
        object = true;
        // Of 0x101 only the low byte, 1, is passed on, and the top bit of lparam sets the second
        // byte, giving "49:1,1".
        EXPECT_EQ(WlSendMessage(w->outer, WM_QUERYENDSESSION, 0x101, 0x80000000), 0);
        object = false;
        EXPECT_EQ(WlSendMessage(w->outer, WM_QUERYENDSESSION, 0, 0), 1);
        EXPECT_EQ(WlSendMessage(w->outer, WM_ENDSESSION, 1, 0), 0);
        // The numbers before the colons are the event codes themselves, 49 for the query and 50
        // for the end, so renumbering those events fails here.
        EXPECT_EQ(events, (std::vector<std::string>{"49:1,1", "49:0,0", "50:1,0"}));
        GUICloseWindowWin(nullptr);
    }), 0);
}

}  // namespace
