#include <string>
#include <vector>

#include "ui/tests/ui_fixture.h"

namespace {

class Events : public UITest {};

TEST_F(Events, RingHoldsFourAndKeepsTheEndRequest) {
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(UIPushEvent(600 + i));
    EXPECT_FALSE(UIPushEvent(700));
    EXPECT_TRUE(UIPushEvent(UIEventShutdown));  // kept although the ring is full
    EXPECT_EQ(UIGetRawEvent(false), 600);
    UIResetRing();
    EXPECT_EQ(UIGetRawEvent(false), UIEventShutdown);  // survives the reset alone
    EXPECT_EQ(UIGetRawEvent(false), UIEventAfterInput);
}

TEST_F(Events, EventListsAndBarriers) {
    static const uint16_t list[] = {10, 20, 0, 30, 0};
    UIPushEventList(list);
    for (int code : {10, 15, 20, 30}) EXPECT_TRUE(UIEventAccepted(code)) << code;
    for (int code : {9, 21, 29, 31}) EXPECT_FALSE(UIEventAccepted(code)) << code;
    UIPushEventList(nullptr);
    EXPECT_FALSE(UIEventAccepted(15));
    EXPECT_TRUE(UIEventAccepted(UIEventShutdown));
    // Deeper than the old fixed stack: every pop still gets its own list.
    for (int i = 0; i < 40; ++i) UIPushEventList(list);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(UIPopEventList(), list);
    EXPECT_EQ(UIPopEventList(), nullptr);
    EXPECT_EQ(UIPopEventList(), list);
}

TEST_F(Events, AfterInputComesBeforeIdle) {
    Type("x");
    EXPECT_EQ(UIGetRawEvent(false), 'x');
    EXPECT_EQ(UIGetRawEvent(false), UIEventAfterInput);
    EXPECT_EQ(UIGetRawEvent(false), UIEventIdle);
}

// Mouse reports at column 11, row 6 (1-based) with the given button state.
std::string Report(const char* b, bool release = false) {
    return std::string("\x1b[<") + b + ";11;6" + (release ? "m" : "M");
}

TEST_F(Events, DoubleClickTiming) {
    UIHostMouseOn(1);
    Type(Report("35"));
    EXPECT_EQ(NextInput(), UIEventMouseMove);
    struct Case { uint32_t gap; const char* second; int want; };
    // A second press of the same button less than 5 ticks after the
    // release is a double click; at 5 ticks or with the other button, a press.
    const Case cases[] = {{4, "0", UIEventLeftDouble}, {5, "0", UIEventLeftPress}, {1, "2", UIEventRightPress}};
    for (const Case& c : cases) {
        Type(Report("0"));
        EXPECT_EQ(NextInput(), UIEventLeftPress);
        Type(Report("0", true));
        EXPECT_EQ(NextInput(), UIEventLeftRelease);
        FakeTerminal::ticks += c.gap;
        Type(Report(c.second));
        EXPECT_EQ(UIGetRawEvent(false), c.want) << c.gap;
        Type(Report(c.second, true));
        NextInput();
        FakeTerminal::ticks += 20;  // forget this click
        Type(Report("35"));
        UIGetRawEvent(false);
    }
}

TEST_F(Events, HeldButtonRepeats) {
    UIHostMouseOn(1);
    Type(Report("35") + Report("0"));
    EXPECT_EQ(NextInput(), UIEventMouseMove);
    EXPECT_EQ(NextInput(), UIEventLeftPress);
    uint32_t pressed = FakeTerminal::ticks;
    EXPECT_EQ(NextInput(), UIEventLeftRepeat);
    EXPECT_GT(FakeTerminal::ticks - pressed, 5u);  // after more than the delay
    uint32_t first = FakeTerminal::ticks;
    EXPECT_EQ(NextInput(), UIEventLeftRepeat);
    EXPECT_GT(FakeTerminal::ticks - first, 1u);  // then more than the rate
}

TEST_F(Events, ReleaseDropsKeysTypedAhead) {
    UIHostMouseOn(1);
    Type(Report("35") + Report("0"));
    NextInput();
    NextInput();
    Type(Report("0", true) + "abc");
    UIHostPump();
    // The release comes first (the mouse is polled before the keys) and
    // throws the waiting keys away.
    EXPECT_EQ(NextInput(), UIEventLeftRelease);
    EXPECT_EQ(UIGetRawEvent(false), UIEventAfterInput);
}

TEST_F(Events, KeysTypedAheadAreAllKept) {
    Type("abcdefghij\x1b[A\x1b[B");
    std::string got;
    for (int i = 0; i < 10; ++i) got += char(NextInput());
    EXPECT_EQ(got, "abcdefghij");
    EXPECT_EQ(NextInput(), UIEventUp);
    EXPECT_EQ(NextInput(), UIEventDown);
}

// The hook's key rules: {virtual key, scan code, shift byte} -> ui event.
TEST_F(Events, HostKeyRules) {
    struct Case { uint8_t vk, shift; int want; const char* what; };
    const Case cases[] = {
        {0x09, UIShiftBoth, 271, "Shift+Tab"},
        {0x09, 0, 265, "Tab"},
        {0x0D, UICtrlBit, 10, "Ctrl+Return is the character 10"},
        {0x0D, 0, 269, "Return"},
        {0x24, UIShiftBoth, 448, "Shift+Home"},
        {0x21, UIShiftBoth, 329, "Shift+PgUp is plain PgUp"},
        {0x25, UICtrlBit, 371, "Ctrl+Left"},
        {0x70, 0, 315, "F1"},
        {0x71, UIShiftBoth, 341, "Shift+F2"},
        {0x7A, UIAltBit, 395, "Alt+F11"},
        {'X', UIAltBit, 301, "Alt+X"},
        {'C', UICtrlBit, 3, "Ctrl+C"},
        {'7', UIShiftBoth, '&', "Shift+7"},
        {'7', UIAltBit, 0x100 + 0x7E, "Alt+7 gets the BIOS code, not Backspace"},
        {'8', UIAltBit, 0x100 + 0x7F, "Alt+8 gets the BIOS code, not Tab"},
        {0xBB, UIAltBit, 0x100 + 0x83, "Alt+= gets the BIOS code, not Enter"},
        {0xBF, UIShiftBoth, '?', "Shift+/"},
        {0x20, UIAltBit, 310, "Alt+Space"},
        {0x1B, 0, 283, "Escape"},
        {0x2E, UICtrlBit, 339, "Ctrl+Del stays Del"},
    };
    for (const Case& c : cases) {
        UIHostSetShiftState(c.shift);
        uiData->last_shift = c.shift;
        UIHostHandleEvent(c.shift & UIAltBit ? 0x104 : 0x100, unsigned(UIHostScanCode(c.vk)) << 8 | c.vk);
        EXPECT_EQ(UIHostGetKeyEvent(), c.want) << c.what;
    }
    // Caps Lock with Shift gives lower case; Insert toggles its mode bit,
    // reported on a later poll.
    UIHostSetShiftState(0);
    uiData->last_shift = 0;
    UIHostHandleEvent(0x100, 0x14);
    EXPECT_EQ(UIHostGetKeyEvent(), UIEventCapsOn);
    UIHostSetShiftState(UIHostShiftState() | UIShiftBoth);
    uiData->last_shift |= UIShiftBoth;
    UIHostHandleEvent(0x100, 0x1E00 | 'A');
    EXPECT_EQ(UIHostGetKeyEvent(), 'a');
    UIHostHandleEvent(0x100, 0x522D);
    EXPECT_EQ(UIHostGetKeyEvent(), UIEventIns);
    EXPECT_EQ(UIHostGetKeyEvent(), UIEventInsertOn);
    EXPECT_EQ(UIHostGetKeyEvent(), 0);
}

TEST_F(Events, MillisecondsToTicksDoesNotWrap) {
    EXPECT_EQ(UIHostMsToTicks(300), 5);
    EXPECT_EQ(UIHostMsToTicks(250), 4);
    EXPECT_EQ(UIHostMsToTicks(30000), 540);
}

TEST_F(Events, KeyHandOverSplitsTheShift) {
    static int base, split, live;
    uiGuiHooks.key_to_window = [](int b, int s, int l) {
        base = b;
        split = s;
        live = l;
        return true;
    };
    Type("\x1b[1;5D");
    int e = NextInput();
    EXPECT_EQ(e, UIEventCtrlLeft);
    EXPECT_EQ(UIKeyToGui(e), 0);
    EXPECT_EQ(base, 331);
    EXPECT_EQ(split, 0x04);
    EXPECT_EQ(live, 0x04);  // the live shift state is the key's own
    EXPECT_EQ(UIKeyToGui(UIEventMouseMove), UIEventMouseMove);
}

}  // namespace
