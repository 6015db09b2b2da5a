// Break points that fail: a condition that cannot be evaluated and a
// command list that fails stop the program and open the break point dialog
// once, with what failed; a break point that cannot be written into the
// program is reported and deactivated (gdb cannot insert it either).
#include <gtest/gtest.h>

#include <string>

#include "dravik/tests/exec_batch.h"

namespace {

TEST(BreakErrors, AFailedConditionOrCommandListOpensTheDialogOnce) {
    std::string out = RunBatch("recurse", {"break leaf {} {depth_reached +}", "go", "print 1", "break", "quit"});
    EXPECT_NE(out.find("LOG: Break on execute: recurse@leaf(recurse@"), std::string::npos) << out;  // it stopped
    EXPECT_EQ(CountOf(out, "WINDOW: break point 1 recurse@leaf\n"), 1) << out;
    EXPECT_NE(out.find("WINDOW: break point 1 recurse@leaf\nDIALOG: Expecting an operand.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("{} {depth_reached +}"), std::string::npos) << out;  // the condition is kept

    out = RunBatch("recurse", {"break leaf {print no_such_name}", "go", "print 1", "quit"});
    EXPECT_NE(out.find("ERROR: Unknown symbol 'no_such_name'."), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "WINDOW: break point 1 recurse@leaf\n"), 1) << out;
    EXPECT_NE(out.find("DIALOG: the command list {print no_such_name} failed\n"), std::string::npos) << out;

    // A condition that holds or not is no failure.
    out = RunBatch("recurse", {"break leaf {} {depth_reached == 0}", "go", "quit"});
    EXPECT_EQ(CountOf(out, "WINDOW: break point"), 0) << out;
    EXPECT_NE(out.find("LOG: Break on execute: recurse@leaf(recurse@"), std::string::npos) << out;
}

TEST(BreakErrors, ABreakThatCannotBeInsertedIsReportedAndDeactivated) {
    std::string gdb = ShellOutput("timeout 60 gdb -batch -nx -ex 'break *0x17' -ex run " + RunProgramPath("recurse") +
                                  " 2>&1");
    ASSERT_NE(gdb.find("Cannot insert breakpoint 1."), std::string::npos) << gdb;
    // Accepted while no program is loaded, then the program is loaded anew.
    std::string out = RunBatch("recurse", {"go", "break 23", "new", "go", "break", "go", "quit"});
    EXPECT_EQ(CountOf(out, "LOG: Break point 1 cannot be inserted: no code is mapped at 0023:00000017; it is "
                           "deactivated\n"),
              1)
        << out;
    EXPECT_NE(out.find("LOG: break/set/deactivate /index 1, 0x23:0x17 {} {}"), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "LOG: The program exited with status 3"), 2) << out;
}

}  // namespace
