// The host layer's screen choice against simulated adapters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dravik/engine/host_screen.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"

namespace {

// A machine whose video services answer from these fields.
struct FakeAdapters {
    // The answer of the combination service. While it is false, active and alternate below count
    // for nothing, and the adapters have to be worked out from the EGA answer, the two port
    // answers and the mode.
    bool combination = false;
    uint8_t active = 0, alternate = 0;
    // 3 is a colour text mode and 7 the monochrome one. With two displays fitted, the mode tells
    // which of them is in use.
    uint8_t mode = 3;
    bool ega = false;
    // Read only beside a true ega: 0 makes the EGA a colour one, 1 a monochrome one.
    uint8_t bh = 0;
    // Presence of a 6845 by port: 0x3B4 answers with mono6845, every other port with colour6845.
    bool mono6845 = false, colour6845 = false;
} g_fake;

// The lambdas capture nothing and read g_fake at the time of the call. A test therefore changes
// machine by assigning g_fake, with no need to install the probe again.
const VideoProbe kFakeProbe = {
    [](uint8_t *a, uint8_t *b) {
        *a = g_fake.active, *b = g_fake.alternate;
        return g_fake.combination;
    },
    []() { return g_fake.mode; },
    [](uint8_t *bh, uint8_t *bl, uint8_t *cl) {
        *bh = g_fake.bh, *bl = 3, *cl = 9;
        return g_fake.ega;
    },
    [](uint16_t port) { return port == 0x3B4 ? g_fake.mono6845 : g_fake.colour6845; },
};

// Only the first three fields are given, so the mode stays 3 and the EGA and 6845 answers stay
// false. The combination service alone identifies this machine.
FakeAdapters Vga() { return FakeAdapters{true, kAdapterVgaColour, 0}; }
FakeAdapters VgaWithMono() { return FakeAdapters{true, kAdapterVgaColour, kAdapterMono}; }
// The combination service stays absent and bh stays 0, so this machine is recognised through its
// EGA answer as a colour EGA.
FakeAdapters EgaColour() {
    FakeAdapters f;
    f.ega = true;
    return f;
}
// Neither the combination service nor the EGA call answers here, which leaves the colour 6845 port
// as the sole evidence of an adapter.
FakeAdapters Cga() {
    FakeAdapters f;
    f.colour6845 = true;
    return f;
}

// Every test starts with the host screen reset and the fake probe installed. g_fake itself is not
// reset, so a test whose result depends on the adapters must assign it before the screen is
// chosen.
struct HostScreenTest : ::testing::Test {
    void SetUp() override {
        ResetHostScreen();
        SetVideoProbe(&kFakeProbe);
    }
    // A null probe means a terminal, so later tests do not find the simulated machine still
    // installed.
    void TearDown() override { SetVideoProbe(nullptr); }
    static bool Option(const char *word, bool hasValue = false, unsigned value = 0) {
        return ScreenOption(word, std::strlen(word), hasValue, value);
    }
};

}  // namespace

// Each row applies one option and then lets ChooseScreen reconcile it with the machine. For
// example, vga50 asks for 50 lines, but the EGA row ends at 43, and 60 lines survive on a CGA but
// come down to 50 on a VGA.
TEST_F(HostScreenTest, OptionsAgainstAdapters) {
    struct Row {
        const char *name;
        FakeAdapters machine;
        const char *option;  // null: none
        bool hasValue;
        unsigned value;
        uint8_t mode;
        unsigned lines;
        bool mono;
    } rows[] = {
        {"Vga50 on an EGA stays at 43", EgaColour(), "vga50", false, 0, kDisplayShared, 43, false},
        {"mono second display is taken", VgaWithMono(), nullptr, false, 0, kDisplayTwo, 25, true},
        {"Swap shares the main display", VgaWithMono(), "swap", false, 0, kDisplayShared, 25, false},
        {"Two without a mono display shares", Vga(), "two", false, 0, kDisplayShared, 25, false},
        {"Color 60 on a CGA keeps 60", Cga(), "color", true, 60, kDisplayShared, 60, false},
        {"Color 60 on a VGA becomes 50", Vga(), "COLOUR", true, 60, kDisplayShared, 50, false},
        {"Ega43 on a VGA becomes 50", Vga(), "ega43", false, 0, kDisplayShared, 50, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Options last until the next reset. Without this, the swap of one row could still force
        // sharing in the rows after it.
        ResetHostScreen();
        g_fake = r.machine;
        // A row without an option shows the default choice: a monochrome second display is taken
        // for the debugger. Where there is an option, it has to be accepted before its effect is
        // worth checking.
        if (r.option) {
            EXPECT_TRUE(Option(r.option, r.hasValue, r.value));
        }
        ChooseScreen();
        EXPECT_EQ(HostScreen().displayMode, r.mode);
        EXPECT_EQ(HostScreenLines(), r.lines);
        EXPECT_EQ(HostScreen().monoScreen, r.mono);
    }
}

// The first loop looks at the state right after the count is set, with no call to ChooseScreen.
// Counts fall to the nearest text mode below: 42 gives 25, 43 to 49 give 43, and 50 or more give
// 50. A count that ends at 25 also leaves the display mode at kDisplayTwo, while the larger ones
// switch it to shared.
TEST_F(HostScreenTest, LinesOption) {
    struct Row {
        unsigned count, lines;
        uint8_t mode;
    } rows[] = {{42, 25, kDisplayTwo}, {43, 43, kDisplayShared}, {49, 43, kDisplayShared},
                {50, 50, kDisplayShared}, {60, 50, kDisplayShared}};
    for (const Row &r : rows) {
        ResetHostScreen();
        SetScreenLinesFromCount(r.count);
        EXPECT_EQ(HostScreenLines(), r.lines) << r.count;
        EXPECT_EQ(HostScreen().displayMode, r.mode) << r.count;
    }
    // A terminal has no text modes: the screen it settles on has the lines
    // asked for, where a VGA's would have 50.
    for (unsigned count : {20u, 43u, 45u, 60u}) {
        ResetHostScreen();
        SetVideoProbe(nullptr);
        SetScreenLinesFromCount(count);
        // The requested count is checked only after the choice, because the probe has a say in the
        // final lines. Here 45 stays 45, where the first loop brought 49 down to 43.
        ChooseScreen();
        EXPECT_EQ(HostScreenLines(), count);
        EXPECT_EQ(HostScreen().displayMode, kDisplayShared);
    }
}

// The command line hands its screen words and LInes to the host layer.
TEST_F(HostScreenTest, CommandLineReachesTheHostLayer) {
    // The command line ends with the choice of the screen: on a colour
    // adapter the lines stay as the options left them; beside a monochrome
    // second display the debugger keeps that one unless an option shares.
    struct Row {
        const char *option;
        FakeAdapters machine;
        // The two options treat the same number differently on a CGA: -li=60 comes down to the
        // 50-line mode, while -color=60 keeps 60.
        unsigned lines;
        uint8_t mode;
        bool popups;
    } rows[] = {{"-lines=45", Cga(), 43, kDisplayShared, false},     {"-li=60", Cga(), 50, kDisplayShared, false},
                {"-lines=30", VgaWithMono(), 25, kDisplayTwo, false}, {"-swap", VgaWithMono(), 25, kDisplayShared, false},
                {"-vga50", Cga(), 50, kDisplayShared, false},         {"-popups", VgaWithMono(), 25, kDisplayTwo, true},
                {"-color=60", Cga(), 60, kDisplayShared, false},      {"-colour#60", Vga(), 50, kDisplayShared, false}};
    // The loop has no reset of its own. The row after -popups expects popups to be false again, so
    // ProcessCommandLine has to start from fresh options each time.
    for (const Row &r : rows) {
        // This must come before ProcessCommandLine, which already consults the adapters when it
        // chooses the screen at its end.
        g_fake = r.machine;
        char name[] = "dravik", option[32];
        // argv holds pointers to writable characters, so the literal is copied into a local
        // buffer. The longest option here fits well within the 32 bytes.
        std::snprintf(option, sizeof option, "%s", r.option);
        char *argv[] = {name, option, nullptr};
        ProcessCommandLine(2, argv);
        EXPECT_EQ(HostScreenLines(), r.lines) << r.option;
        EXPECT_EQ(HostScreen().displayMode, r.mode) << r.option;
        EXPECT_EQ(HostScreen().popups, r.popups) << r.option;
    }
}

// Each refused word is one letter short of an accepted one: f against fa, nos against nosn. The
// state is checked as well as the result, because a word may be accepted and still mean a
// different option.
TEST_F(HostScreenTest, WordsAndAbbreviations) {
    EXPECT_TRUE(Option("fa"));
    EXPECT_TRUE(HostScreen().fastSwap);
    EXPECT_FALSE(Option("f"));
    EXPECT_TRUE(Option("nosn"));
    EXPECT_FALSE(Option("nos"));
    EXPECT_TRUE(Option("p"));  // Page comes before Popups
    EXPECT_FALSE(HostScreen().popups);
    EXPECT_TRUE(Option("popups"));
    EXPECT_TRUE(HostScreen().popups);
    // The bare word lines is refused at this level. These tests set a line count through
    // SetScreenLinesFromCount or the command line instead.
    EXPECT_FALSE(Option("lines"));
    EXPECT_TRUE(IsOptionIntroducer('-'));
    EXPECT_FALSE(IsOptionIntroducer('/'));
}

// With two adapters present, the mode decides which is active. An EGA in colour beside a mono card
// is active in mode 3, but in mode 7 the mono card becomes active and the EGA the alternate. An
// EGA set up as mono is the active one in mode 7, with the CGA as alternate.
TEST_F(HostScreenTest, AdapterProbeWithoutTheCombinationService) {
    struct Row {
        const char *name;
        FakeAdapters machine;
        uint8_t active, alternate;
    } rows[] = {
        {"EGA colour alone", EgaColour(), kAdapterEgaColour, kAdapterNone},
        {"EGA colour beside a mono card", [] { auto f = EgaColour(); f.mono6845 = true; return f; }(),
         kAdapterEgaColour, kAdapterMono},
        {"EGA colour in a mono mode swaps", [] { auto f = EgaColour(); f.mono6845 = true; f.mode = 7; return f; }(),
         kAdapterMono, kAdapterEgaColour},
        {"EGA mono beside a colour card", [] { auto f = EgaColour(); f.bh = 1; f.colour6845 = true; f.mode = 7; return f; }(),
         kAdapterEgaMono, kAdapterCga},
        {"CGA alone", Cga(), kAdapterCga, kAdapterNone},
        {"mono and colour, mode 7", [] { auto f = Cga(); f.mono6845 = true; f.mode = 7; return f; }(), kAdapterMono,
         kAdapterCga},
        {"mono and colour, mode 3", [] { auto f = Cga(); f.mono6845 = true; return f; }(), kAdapterCga, kAdapterMono},
        {"mono alone", [] { FakeAdapters f; f.mono6845 = true; return f; }(), kAdapterMono, kAdapterNone},
    };
    for (const Row &r : rows) {
        g_fake = r.machine;
        // Both start uninitialised, so ProbeAdapters has to write the alternate even when there is
        // no second adapter, as kAdapterNone.
        uint8_t active, alternate;
        ProbeAdapters(kFakeProbe, &active, &alternate);
        EXPECT_EQ(active, r.active) << r.name;
        EXPECT_EQ(alternate, r.alternate) << r.name;
    }
}

// With no probe the choice still fills in a complete adapter description. The video kind of 3 is
// the same number that the start-up test sees in its video-3 call.
TEST_F(HostScreenTest, TerminalAnswersAsColourVga) {
    SetVideoProbe(nullptr);
    ChooseScreen();
    EXPECT_EQ(HostScreen().active, kAdapterVgaColour);
    EXPECT_EQ(HostScreen().displayMode, kDisplayShared);
    EXPECT_EQ(HostScreen().videoKind, 3);
    BuildProgramTitle();
    EXPECT_STREQ(ProgramTitle(), "Open Kelmor Debugger Version 1.6.");
    FreeProgramTitle();
    // After the title is freed it reads as an empty string and not as null, so it can still be
    // printed.
    EXPECT_STREQ(ProgramTitle(), "");
}

namespace {

// What the host layer asked of the screen, in order.
std::string g_calls;

// Each service appends one word and a space to g_calls, with its argument where it has one, so a
// single string comparison checks the calls, their order and their values. Services not set here
// stay null, so a test that reaches another one needs it added.
void InstallRecordingScreen() {
    UiServices s{};
    s.HostSetFastSwap = [](bool on) { g_calls += on ? "fastswap-on " : "fastswap-off "; };
    s.HostEnterDebuggerScreen = [] { g_calls += "enter "; };
    s.HostSwapInProgramScreen = [] { g_calls += "program "; };
    s.RepaintAllWindows = [] { g_calls += "repaint "; };
    s.HostInit = [] { g_calls += "init "; };
    s.HostSetScreenLines = [](unsigned lines) { g_calls += "lines-" + std::to_string(lines) + " "; };
    s.HostShowMouse = [] { g_calls += "mouse-show "; };
    s.HostHideMouse = [] { g_calls += "mouse-hide "; };
    s.HostFini = [] { g_calls += "fini "; };
    s.HostScreenFini = [] { g_calls += "screen-fini "; };
    s.HostRepaintDesktop = [] { g_calls += "desktop "; };
    s.HostFlushChangedScreen = [] { g_calls += "flush "; };
    s.HostSetVideoMode = [](uint16_t kind) { g_calls += "video-" + std::to_string(kind) + " "; };
    InstallUiServices(s);
}

}  // namespace

// The rows differ by what they leave out. -nomouse drops mouse-show at the start and mouse-hide at
// the end. A monitor of its own drops the mode switch, fast swap and enter calls, and with them
// screen-fini and desktop at the end.
TEST_F(HostScreenTest, StartUpAndShutdownOfTheScreen) {
    InstallRecordingScreen();
    struct Row {
        const char *option;  // null: none
        FakeAdapters machine;
        const char *start, *end;
    } rows[] = {
        // One display: the switch first, the mouse last; given back at the end.
        {"-fastswap", Vga(), "video-3 fastswap-on enter init lines-25 mouse-show ",
         "mouse-hide fini screen-fini desktop "},
        {"-nomouse", Vga(), "video-3 fastswap-off enter init lines-25 ", "fini screen-fini desktop "},
        // Its own monitor: nothing is switched.
        {nullptr, VgaWithMono(), "init lines-25 mouse-show ", "mouse-hide fini "},
    };
    for (const Row &r : rows) {
        g_fake = r.machine;
        char name[] = "dravik", option[32] = "";
        if (r.option != nullptr) std::snprintf(option, sizeof option, "%s", r.option);
        char *argv[] = {name, option, nullptr};
        // Clearing before the command line runs means that a screen call made during option
        // handling would also land in the start string and fail the row.
        g_calls.clear();
        // Without an option the count is 1, so the empty string in argv[1] is not taken as an
        // argument.
        ProcessCommandLine(r.option != nullptr ? 2 : 1, argv);
        InitHostScreen();
        EXPECT_EQ(g_calls, r.start) << (r.option ? r.option : "none");
        // Start and end are compared separately, so the shutdown has to begin with an empty
        // record.
        g_calls.clear();
        FiniHostScreen();
        EXPECT_EQ(g_calls, r.end) << (r.option ? r.option : "none");
    }
}

TEST_F(HostScreenTest, FlushOnlyWhileTheDebuggerScreenShows) {
    InstallRecordingScreen();
    g_fake = Vga();
    ChooseScreen();
    // The record is global and may still hold the calls of an earlier test or of the screen
    // choice.
    g_calls.clear();
    HostFlushScreen();
    EXPECT_EQ(g_calls, "flush ");
    EXPECT_FALSE(HostSwapInProgramScreen());
    // This flush must leave no word behind, since the program's screen is showing. The final
    // string has program followed directly by enter, with flush only before the swap and after the
    // return.
    HostFlushScreen();
    EXPECT_FALSE(HostSwapInDebuggerScreen());
    HostFlushScreen();
    EXPECT_EQ(g_calls, "flush program enter repaint flush ");
}

// The block is 8000 bytes and is written from end to end, so a short allocation can show up under
// a memory checker. Freeing null has to be harmless.
TEST_F(HostScreenTest, CharacterLibraryAllocator) {
    void *block = HostUIAlloc(80 * 50 * 2);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x20, 80 * 50 * 2);
    HostUIFree(block);
    HostUIFree(nullptr);
}
