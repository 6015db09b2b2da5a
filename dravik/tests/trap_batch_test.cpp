// dravik-batch started on the test trap libraries: how the start-up ends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/shell.h"

namespace {

// Standard output and error together.
CommandResult RunBatch(const std::string &arguments) {
    std::string kelmor = std::getenv("KELMOR");
    // The echo gives the debugger one empty line and then end of input, so it cannot wait for
    // more. The test traps come first on PATH. The arguments enter the shell command unquoted, so
    // a caller must quote special characters.
    std::string command = "echo | PATH='" + kelmor + "/tests/traps':\"$PATH\" '" + kelmor + "/binw/dravik-batch' " +
                          arguments + " 2>&1";
    return RunCommand(command, false);
}

}  // namespace

TEST(TrapBatch, ALinkAnswering0xFFFFEndsTheSession) {
    CommandResult run = RunBatch("-trap=broken");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("The remote debugging link has been broken.  Your debugging session will now end"),
              std::string::npos)
        << run.output;
}

TEST(TrapBatch, StartUpFailuresOfTheTrapAreFatal) {
    // Each row fails with status 1, so only the text tells the causes apart. The last row has its
    // own quotes because a bare semicolon would end the shell command.
    struct Row {
        const char *arguments, *text;
    } rows[] = {
        {"-trap=nothere", "Cannot load trap file (nothere.so)"},
        {"-trap=major16", "Incorrect trap file version"},
        {"-trap=no8", "Incorrect trap file version"},
        {"-trap=initerror", "cannot reach the program"},
        {"-trap=connecterror", "no server answers"},
        {"'-trap=net;parm=1'", "parameter:parm=1"},
    };
    for (const Row &r : rows) {
        CommandResult run = RunBatch(r.arguments);
        EXPECT_EQ(run.status, 1) << r.arguments;
        EXPECT_NE(run.output.find(r.text), std::string::npos) << r.arguments << ": " << run.output;
    }
}

TEST(TrapBatch, TheBuiltinTrapStartsTheDebugger) {
    // Both spellings must start, so the case of the name does not matter.
    for (const char *name : {"-trap=dumb", "-trap=DUMB"}) {
        CommandResult run = RunBatch(name);
        EXPECT_EQ(run.status, 0) << name << ": " << run.output;
    }
    // Unlike no8, which is refused above for its version, these two must start and end with status
    // 0.
    EXPECT_EQ(RunBatch("-trap=no6").status, 0);
    EXPECT_EQ(RunBatch("-trap=no7").status, 0);
}
