// NEW through dravik-batch: a restart keeps the break points, a different
// program deactivates them, bad options and a missing program are reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dravik/tests/exec_batch.h"

TEST(ProgNew, RestartKeepsBreakPointsAndANewProgramDeactivatesThem) {
    std::string bump = "0x" + RunSymbol("run_loop", "bump");
    std::string out = RunBatch("run_loop", {"break " + bump, "go", "new", "go", "new/program " + RunProgramPath("run_spin"),
                                            "break", "go", "new/bogus", "new/program /no/such/program", "go"});
    EXPECT_EQ(CountOf(out, "LOG: A new task has been loaded\n"), 3) << out;  // start, restart, the other program
    EXPECT_EQ(CountOf(out, "LOG: Break on execute: "), 2) << out;  // once before and once after the restart
    EXPECT_EQ(CountOf(out, "(inactive)"), 1) << out;
    EXPECT_EQ(CountOf(out, "The task has completed running"), 1) << out;  // run_spin ran to its end
    EXPECT_EQ(CountOf(out, "Missing or invalid 'new' option"), 1) << out;
    EXPECT_EQ(CountOf(out, "NOTICE: The task was not loaded: "), 1) << out;
    EXPECT_EQ(CountOf(out, "ERROR: No task was loaded"), 1) << out;  // nothing to run
}

namespace {
// The address as a stop report writes it: 8 upper-case hexadecimal digits.
std::string Shown(unsigned long address) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", address);
    return text;
}
}  // namespace

TEST(ProgNew, ToggleCyclesAndIndicesCountFromTheHighest) {
    std::string bump = "0x" + RunSymbol("run_loop", "bump");
    unsigned long at = std::strtoul(bump.c_str(), nullptr, 16);
    std::string here = "Break on execute: 0023:" + Shown(at), later = "Break on execute: 0023:" + Shown(at + 3);
    std::string main = "0x" + RunSymbol("run_loop", "main");
    std::string out = RunBatch("run_loop", {"break/toggle " + bump, "break", "break/toggle " + bump, "break",
                                            "break/toggle " + bump, "break", "break " + main, "break " + bump,
                                            "break/clear #1", "break " + bump + "+3", "break"});
    // none -> active -> inactive -> none
    EXPECT_NE(out.find("LOG: #1 " + here + " hits=0\nLOG: #1 " + here + " (inactive) hits=0\n"),
              std::string::npos)
        << out;
    // main gets 1 (the list was empty), bump 2; after clearing #1 the next is 3.
    EXPECT_NE(out.find("LOG: #2 " + here + " hits=0\nLOG: #3 " + later + " hits=0\n"),
              std::string::npos)
        << out;
}

// Needs the readers in the start-up (see prog_symbols.cpp).
TEST(ProgNew, ThePresentFlagIsSetWhenTheDebugInformationNamesIt) {
    // The same program with and without its debug information appended.
    EXPECT_NE(RunBatch("run_present", {"go"}).find("present=1\n"), std::string::npos);
    EXPECT_NE(RunBatch("run_present_bare", {"go"}).find("present=0\n"), std::string::npos);
    // A restart loads the information again.
    std::string out = RunBatch("run_present", {"go", "new", "go"});
    EXPECT_EQ(CountOf(out, "present=1\n"), 2) << out;
}

// Appended debug information that its reader rejects is named in a notice
// with the reader's reason; the program still loads and runs without it.
TEST(ProgNew, RejectedDebugInformationIsReported) {
    char folder[] = "/tmp/prog_rejected_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const struct {
        long from_end;     // where in the 14-byte trailer the bad bytes go
        const char *bytes;
        const char *reason;
    } cases[] = {
        {4, "\xf0\xff\xff\xff", "Invalid debugging information"},          // larger than the file
        {12, "\x09", "Incorrect debugging information version"},            // no such version
    };
    for (const auto &c : cases) {
        std::string copy = std::string(folder) + "/present";
        ASSERT_EQ(std::system(("cp " + RunProgramPath("run_present") + " " + copy).c_str()), 0);
        {
            std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(-c.from_end, std::ios::end);
            f.write(c.bytes, static_cast<std::streamsize>(std::strlen(c.bytes)));
        }
        std::string out = ShellOutput("echo go | KELMOR='" + std::string(SUITE_BUILD_DIR) + "' timeout 30 '" +
                                      SUITE_BUILD_DIR + "/binw/dravik-batch' " + copy + " 2>&1");
        EXPECT_NE(out.find("NOTICE: " + copy + ": " + c.reason + "\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("present=0\n"), std::string::npos) << out;  // it ran, without the information
    }
    std::system(("rm -rf " + std::string(folder)).c_str());
}
