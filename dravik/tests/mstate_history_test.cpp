// The execution history through dravik-batch: undo and redo of memory
// changes, the notice when fewer steps exist, the question before redo
// steps are dropped, and the partial undo after a free run.
#include <gtest/gtest.h>

#include <string>

#include "dravik/tests/exec_batch.h"

TEST(MstateHistory, UndoBeyondTheHistoryStopsAtItsStart) {
    std::string counter = "0x" + RunSymbol("run_loop", "counter");
    std::string out = RunBatch("run_loop", {"modify " + counter + ", 1", "modify " + counter + ", 2",
                                            "modify " + counter + ", 3", "undo 5", "print *" + counter,
                                            "register 2", "print *" + counter, "register 0", "undo 0",
                                            "print *" + counter});
    EXPECT_EQ(CountOf(out, "NOTICE: No more undos\n"), 1) << out;
    EXPECT_NE(out.find("NOTICE: No more undos\nLOG: 0\nLOG: 2\nLOG: 2\n"), std::string::npos) << out;
}

TEST(MstateHistory, ANewStepAfterAnUndoAsksFirst) {
    std::string counter = "0x" + RunSymbol("run_loop", "counter");
    for (const char *answer : {"no", "yes"}) {
        std::string out = RunBatch("run_loop", {"modify " + counter + ", 4", "modify " + counter + ", 5", "undo 1",
                                                std::string("#!answer ") + answer, "modify " + counter + ", 9",
                                                "print *" + counter, "register 1", "print *" + counter});
        EXPECT_EQ(CountOf(out, "QUESTION: "), 1) << out;
        if (answer[0] == 'n')  // refused: nothing changed, the redo step is still there
            EXPECT_NE(out.find("LOG: 4\nLOG: 5\n"), std::string::npos) << out;
        else  // the redo step is gone: nothing to redo
            EXPECT_NE(out.find("LOG: 9\nNOTICE: No more undos\nLOG: 9\n"), std::string::npos) << out;
    }
}

TEST(MstateHistory, UndoOfAFreeRunAsksForAPartialUndo) {
    std::string bump = "0x" + RunSymbol("run_loop", "bump");
    std::string counter = "0x" + RunSymbol("run_loop", "counter");
    std::string out = RunBatch("run_loop", {"break " + bump, "go", "go", "print *" + counter, "#!answer no", "undo",
                                            "print *" + counter, "#!answer yes", "undo", "print *" + counter});
    EXPECT_EQ(CountOf(out, "QUESTION: Undo cannot completely restore program state.  Proceed with partial undo?"), 2)
        << out;
    // The program's own writes are not recorded: the counter stays as it is.
    EXPECT_NE(out.find("LOG: 1\n"), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "LOG: 1\n"), 3) << out;
}
