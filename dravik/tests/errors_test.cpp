/*
 * Runs ReportError inside real SpawnCall frames and compares the texts that reach the capturing
 * error box. A body that finishes makes SpawnCall return 0; an error unwinds to the innermost
 * running frame, whose SpawnCall returns 1. The switches in ErrorState() change that path, and
 * each test that sets one puts it back to false before it ends.
 */
#include <string>

#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/startup.h"
#include "engine_fixture.h"

namespace {

class ErrorsTest : public EngineTest {};

TEST_F(ErrorsTest, FramesNestAndAFinishedFrameIsNotReused) {
    EXPECT_EQ(InnermostFrame(), nullptr);
    // Starts at -1, a value distinct from the 0 and 1 expected of SpawnCall, so an assignment that
    // never ran would show.
    int inner = -1;
    int outer = SpawnCall([&] {
        SpawnFrame *mine = InnermostFrame();
        inner = SpawnCall([] { ReportError(0, LiteralId::OutOfMemory30102); });
        EXPECT_EQ(InnermostFrame(), mine);
        ReportError(0, LiteralId::DivideByZero);  // unwinds to this frame, not the finished one
        ADD_FAILURE() << "ReportError returned";
    });
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(InnermostFrame(), nullptr);
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "Out of memory.");
    EXPECT_EQ(Errors()[1], "Divide by zero.");
    EXPECT_EQ(SpawnCall([] {}), 0);
}

TEST_F(ErrorsTest, FlagsAndSwitches) {
    SetScanPos("print 1 2");
    ScanToken();
    ScanToken();
    SpawnCall([] { ReportError(kErrLocation | kErrInternal, LiteralId::ExpectingEndOfCommand); });
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "*** INTERNAL *** error:Expecting end of command.\n    Error occurred near '2'.");

    SpawnCall([] { ReportError(kErrSilent, LiteralId::DivideByZero); });
    EXPECT_EQ(Errors().size(), 1u);  // silent: nothing shown

    // With capture on, the message goes to the shared work buffer instead of the box, so the error
    // count stays at 1, yet the frame still unwinds with 1.
    ErrorState().capture = true;
    EXPECT_EQ(SpawnCall([] { ReportError(0, LiteralId::CannotOpenFile, "x.dbg"); }), 1);
    ErrorState().capture = false;
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_STREQ(SharedWorkBuffer(), "Cannot open file 'x.dbg'.");

    // Here ReportError comes back to its caller, so the line after it runs.
    ErrorState().continue_after = true;
    bool returned = false;
    SpawnCall([&] {
        ReportError(0, LiteralId::DivideByZero);
        returned = true;
    });
    ErrorState().continue_after = false;
    EXPECT_TRUE(returned);

    // The empty literal shows only the full stop.
    SpawnCall([] { ReportError(0, LiteralId::Id30001); });
    EXPECT_EQ(Errors().back(), ".");
}

TEST_F(ErrorsTest, ErrorResetsTheRadixInEffect) {
    SetCurrentRadix(16);
    SpawnCall([] { ReportError(0, LiteralId::DivideByZero); });
    EXPECT_EQ(CurrentRadix(), 10);
    ErrorState().keep_radix = true;
    SetCurrentRadix(16);
    SpawnCall([] { ReportError(0, LiteralId::DivideByZero); });
    EXPECT_EQ(CurrentRadix(), 16);
    ErrorState().keep_radix = false;
}

// The 3000 characters overfill the buffer even before the location is added; the text is cut to
// leave one byte for the terminating null.
TEST_F(ErrorsTest, TooLongMessagesStayInTheBuffer) {
    std::string big(3000, 'y');
    SpawnCall([&] { ReportError(kErrLocation, LiteralId::CannotOpenFile, big.c_str()); });
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].size(), kErrorTextSize - 1);
}

TEST_F(ErrorsTest, AnErrorAtThePromptOpensItOnceMore) {
    // Static so that the prompt lambda can count without a capture; the assignment below restarts
    // the count if the test is repeated in one process.
    static int prompts = 0;
    prompts = 0;
    UiServices ui{};
    ui.ShowErrorBox = [](const char *text) { TestShown().errors.push_back(text); };
    // The user types another bad command at the reopened prompt.
    ui.PromptForCommand = [] {
        prompts++;
        PushOwnedCountedText(NewCountedText("again", 5));
        SetInputFlags(kInputPrompt);
    };
    InstallUiServices(ui);
    EXPECT_TRUE(Run("nosuch"));
    EXPECT_EQ(prompts, 1);  // the error at the reopened prompt does not reopen it again
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[1], "'again' is not a valid command.");
    // The text pushed by the prompt is gone, leaving a single input entry.
    EXPECT_EQ(InputTop()->next, nullptr);

    RaiseUserInterrupt();
    EXPECT_TRUE(Run("nosuch"));
    EXPECT_EQ(prompts, 1);  // an interrupt does not reopen the prompt
    EXPECT_EQ(Errors().back(), "Debugger interrupted by user.");
}

TEST(SystemErrorText, DosCodes) {
    InitLiterals();
    char buffer[64];
    // 0x10005 is not taken for code 5 ("access denied"), but its fallback text prints only the low
    // 16 bits, "error #5".
    struct Case {
        uint32_t code;
        const char *text;
    } cases[] = {{0, ""},           {2, "file not found"}, {5, "access denied"}, {14, ""},
                 {17, "not same device"}, {18, "error #18"}, {0x10005, "error #5"}};
    for (const Case &c : cases) {
        SystemErrorText(c.code, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.text) << c.code;
    }
    EXPECT_EQ(DosErrorFromErrno(ENOENT), 2u);
    EXPECT_EQ(DosErrorFromErrno(EACCES), 5u);
}

}  // namespace
