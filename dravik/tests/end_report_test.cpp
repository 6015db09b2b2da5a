// The end of the program as dravik-batch reports it, against how the shell
// sees the same program end: its exit status, or the signal that killed it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dravik/tests/exec_batch.h"

namespace {

// The shell's status of a plain run: the exit status, or 128 + the signal.
int ShellStatus(const std::string &program) {
    return std::atoi(ShellOutput("'" + RunProgramPath(program) + "' >/dev/null 2>&1; echo $?").c_str());
}

TEST(EndReport, ExitStatusAndKillingSignal) {
    int status = ShellStatus("recurse");
    ASSERT_EQ(status, 3);
    std::string out = RunBatch("recurse", {"go", "quit"});
    EXPECT_NE(out.find("LOG: The program exited with status " + std::to_string(status) +
                       "\nLOG: The task has completed running\n"),
              std::string::npos)
        << out;

    status = ShellStatus("trelm_crash");
    ASSERT_GT(status, 128);
    std::string name = std::string("SIG") + sigabbrev_np(status - 128);
    out = RunBatch("trelm_crash", {"go", "go", "quit"});
    EXPECT_NE(out.find("NOTICE: A task exception has occurred: Signal " + name), std::string::npos) << out;
    EXPECT_NE(out.find("LOG: The program was killed by signal " + name), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "The task has completed running"), 1) << out;
}

}  // namespace

namespace {

TEST(EndReport, NothingOfTheEndedProgramIsRead) {
    std::string out = RunBatch("sample", {"print counter", "go", "print counter", "new", "print counter", "quit"});
    EXPECT_EQ(CountOf(out, "LOG: 0\n"), 2) << out;  // before the run and after the restart
    EXPECT_EQ(CountOf(out, "ERROR: Cannot read symbol value."), 1) << out;
    EXPECT_EQ(out.find("LOG: 5\n"), std::string::npos) << out;  // the ended program's count
}

}  // namespace
