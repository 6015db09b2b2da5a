/*
 * Runs command files through the real reader and dispatcher. Each fixture test writes small files
 * into a fresh temporary directory, types a line with Run, and compares the items a recording
 * print handler collected with the error texts. Run is expected to return true where a command
 * failed. Several tests also look at the input stack afterwards, since a failed file must leave
 * nothing on it but the barrier. The counted text test at the end needs no engine.
 */
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dravik/h/commands.h"
#include "engine_fixture.h"

namespace {

std::vector<std::string> &Printed() {
    static std::vector<std::string> printed;
    return printed;
}

// Stands in for Print: records its raw argument.
void RecordItem() {
    const char *start;
    size_t length;
    ScanItem(false, &start, &length);
    // A missing item is recorded as an empty string, because std::string cannot be built from a
    // null pointer; each print still leaves one entry.
    Printed().push_back(start != nullptr ? std::string(start, length) : "");
    RequireEndOfCommand();
}

class CommandFileTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Must follow the base SetUp, so that the engine is in place before its print handler is
        // replaced.
        SetCommandHandler(kCmdPrint, RecordItem);
        Printed().clear();
        char pattern[] = "/tmp/cmdfileXXXXXX";
        dir_ = mkdtemp(pattern);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        char resolved[4096];
        // The expected error texts contain the full path, so dir_ must be the resolved one even
        // where /tmp is a symbolic link.
        dir_ = realpath(dir_.c_str(), resolved);
    }
    void TearDown() override {
        EngineTest::TearDown();
        std::system(("rm -rf " + dir_).c_str());
    }
    void Write(const std::string &name, const std::string &text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // Run opens the file.
        std::ofstream(dir_ + "/" + name) << text;
    }
    std::string dir_;
};

// Only <N> with a matching parameter slot is replaced: <x>, <12> and a lone < stay as typed, while
// <2> without a second argument becomes empty, giving "5||" and the number. The prefix "two
// words|7|" is 12 characters long, and what follows it is the second number.
TEST_F(CommandFileTest, ParametersAreSubstituted) {
    Write("f.dbg", "print <1>|<2>|<0>\nprint <x> <12> <\nprint a<1\n");
    EXPECT_FALSE(Run("invoke f.dbg 5"));
    EXPECT_FALSE(Run("< f {two words} 7"));
    ASSERT_EQ(Printed().size(), 6u);
    EXPECT_EQ(Printed()[1], "<x> <12> <");
    EXPECT_EQ(Printed()[2], "a<1");
    EXPECT_EQ(Printed()[3].substr(0, 12), "two words|7|");
    // <0> is the invocation number: two invocations, two numbers.
    std::string first = Printed()[0].substr(3), second = Printed()[3].substr(12);
    EXPECT_EQ(Printed()[0].substr(0, 3), "5||");
    EXPECT_NE(first, second);
    EXPECT_TRUE(Errors().empty());
}

// Inside braces the line feed becomes a carriage return and the next line's indentation is
// dropped.
TEST_F(CommandFileTest, BracesJoinLinesAndTheLastLineCountsWithoutLineFeed) {
    Write("b.dbg", "print {a\n    b}\nprint c; print d\nprint last");
    EXPECT_FALSE(Run("invoke b"));
    EXPECT_EQ(Printed(), (std::vector<std::string>{"a\rb", "c", "d", "last"}));
}

TEST_F(CommandFileTest, ErrorsNameEveryFileAndStopThemAll) {
    Write("outer.dbg", "print o1\ninvoke inner.dbg\nprint o3\n");
    Write("inner.dbg", "print i1\n* comment\nnosuch thing\nprint i4\n");
    EXPECT_TRUE(Run("invoke outer.dbg"));
    EXPECT_EQ(Printed(), (std::vector<std::string>{"o1", "i1"}));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "'nosuch' is not a valid command.\n    Executing at line 3 in file '" + dir_ +
                               "/inner.dbg'.\n    Called from line 2 in file '" + dir_ + "/outer.dbg'.");
    // Both files are gone: the next command runs at the prompt.
    EXPECT_FALSE(Run("print next"));
    EXPECT_EQ(Printed().back(), "next");
}

TEST_F(CommandFileTest, BadFiles) {
    EXPECT_TRUE(Run("invoke nofile"));
    EXPECT_EQ(Errors().back(), "Cannot open file 'nofile.dbg'.");
    EXPECT_TRUE(Run("invoke"));
    EXPECT_EQ(Errors().back(), "Expecting a file name.");

    Write("brace.dbg", "print {a\nprint b\n");
    EXPECT_TRUE(Run("invoke brace"));
    EXPECT_EQ(Errors().back().substr(0, 14), "Expecting '}'.");

    Write("self.dbg", "print again\ninvoke self\n");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(Run("invoke self"));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 2.0);
    EXPECT_EQ(Errors().back().substr(0, 34), "Too many nested subroutine calls.\n");
    // Each level prints once before it invokes itself, so the count equals the depth reached. It
    // also requires that brace.dbg printed nothing, as the list was not cleared in between.
    EXPECT_EQ(Printed().size(), kMaxCommandFileDepth);
    EXPECT_EQ(InputTop()->flags & kInputBarrier, kInputBarrier);
    EXPECT_EQ(InputTop()->next, nullptr);
}

// The 16 characters double at each level: 32, 64, and 16 MiB after twenty. The memory error must
// come before the nesting limit does.
TEST_F(CommandFileTest, ParametersThatDoubleAtEveryLevelAreRefused) {
    Write("grow.dbg", "invoke grow <1><1>\n");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(Run("invoke grow xxxxxxxxxxxxxxxx"));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
    EXPECT_EQ(Errors().back().substr(0, 15), "Out of memory.\n");
    EXPECT_EQ(InputTop()->next, nullptr);
}

TEST_F(CommandFileTest, LongLinesReadInLinearTime) {
    std::string line = "print " + std::string(1 << 20, 'x') + "\n";
    Write("long.dbg", line + line);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(Run("invoke long"));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 2.0);
    ASSERT_EQ(Printed().size(), 2u);
    EXPECT_EQ(Printed()[1].size(), 1u << 20);
}

TEST_F(CommandFileTest, ImplicitInvokeRunsAnUnknownWordAsAFile) {
    Write("hello.dbg", "print from file\n");
    SetImplicitInvoke(true);
    EXPECT_FALSE(Run("hello"));
    SetImplicitInvoke(false);
    // With the setting off again, the same word is an error although hello.dbg still exists.
    EXPECT_TRUE(Run("hello"));
    EXPECT_EQ(Printed(), (std::vector<std::string>{"from file"}));
    EXPECT_EQ(Errors().back(), "'hello' is not a valid command.");
}

TEST_F(CommandFileTest, CaptureRedirectsAndShowsTheFileUnlessAnErrorOccurred) {
    static std::vector<std::string> redirects, shown;
    redirects.clear();
    shown.clear();
    CaptureAccess saved = CaptureAccessTable();
    CaptureAccessTable() = {[](const char *name) {
                                redirects.push_back(name);
                                return true;
                            },
                            []() -> uint32_t { return 0x1234; }, []() { return '.'; }, nullptr};
    UiServices ui{};
    ui.ShowFileInSource = [](const char *name) { shown.push_back(name); };
    InstallUiServices(ui);
    EXPECT_FALSE(Run("capture {print 1; print 2}"));
    EXPECT_TRUE(Run("capture {print 3; nosuch}"));
    EXPECT_TRUE(Run("capture"));
    CaptureAccessTable() = saved;
    EXPECT_EQ(Printed(), (std::vector<std::string>{"1", "2", "3"}));
    // Each capture redirects to a numbered name and then to "" to end it. The number rises even
    // after a failure, but only the successful capture is shown, and a bare capture redirects
    // nothing.
    EXPECT_EQ(redirects, (std::vector<std::string>{"00001234.0", "", "00001234.1", ""}));
    EXPECT_EQ(shown, (std::vector<std::string>{"@r00001234.0"}));
    EXPECT_EQ(Errors().back(), "Expecting a command list.");
}

// An 8-bit count would hold 301 as 45, and the 45th release would free the text too early.
TEST(CountedText, ManyUsersDoNotWrapTheCount) {
    CountedText *t = NewCountedText("go", 2);
    for (int i = 0; i < 300; i++) RetainCountedText(t);
    for (int i = 0; i < 300; i++) ReleaseCountedText(t);
    EXPECT_EQ(CountedTextUsers(t), 1u);
    EXPECT_STREQ(CountedTextChars(t), "go");
    ReleaseCountedText(t);
    ReleaseCountedText(nullptr);
}

}  // namespace
