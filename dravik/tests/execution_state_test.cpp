// Where the program runs from and the history around it, in the debugger's
// own process on a program that calls itself five deep: running to an
// address given as text, the texts of the steps undo and redo would take,
// a run asked for while a caller is viewed, the return to the execution
// state, Go/Noflip, and a machine state kept outside the history.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravik/h/code_position.h"
#include "dravik/h/errors.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/mstate.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/ui_services.h"
#include "dravik/tests/debugger_process.h"

namespace {

bool g_rewind_answer = true;
int g_rewind_asked = 0;
int g_flips = 0;

class ExecutionState : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartDebuggerOn("recurse");
        UiServices s{};
        s.RewindStackBeforeRun = [] {
            ++g_rewind_asked;
            return g_rewind_answer;
        };
        s.SwitchToProgramScreenIfFlipping = [] { ++g_flips; };
        InstallUiServices(s);
    }
    static void TearDownTestSuite() { FiniAll(); }
};

// gdb's pc at the first instruction of leaf.
uint32_t GdbLeaf() {
    std::vector<uint32_t> pc = GdbValues("recurse", "-ex 'break *leaf' -ex run -ex 'p/x $pc'");
    return pc.size() == 1 ? pc[0] : 0;
}

std::string Text(const char *text) { return text != nullptr ? text : "(none)"; }

// One test: each part starts where the one before it left the program.
TEST_F(ExecutionState, FromALoadedProgramToALeafAndBack) {
    EXPECT_EQ(Text(UndoStepText()), "(none)");
    EXPECT_EQ(Text(RedoStepText()), "(none)");

    // A text that is no address runs nothing; the next command reads well.
    EXPECT_NE(SpawnCall([] { GoToAddressText("no_such_routine"); }), 0);
    EXPECT_EQ(UndoStepCount(), 0);
    uint32_t leaf = GdbLeaf();
    ASSERT_NE(leaf, 0u);
    // Go/Noflip runs without the program's screen; the run to an address
    // flips to it.
    RunTypedCommand("flip on");
    RunTypedCommand("go/noflip walk");
    EXPECT_EQ(g_flips, 0);
    EXPECT_EQ(Text(UndoStepText()), "Program execution");
    EXPECT_EQ(SpawnCall([] { GoToAddressText("leaf"); }), 0);
    EXPECT_EQ(CurrentIPAddress().offset, leaf);
    EXPECT_EQ(g_flips, 1);

    RunTypedCommand("modify depth_reached, 7");
    EXPECT_EQ(Text(UndoStepText()), "Memory modification");
    RunTypedCommand("undo 1");
    EXPECT_EQ(Text(UndoStepText()), "Program execution");
    EXPECT_EQ(Text(RedoStepText()), "Memory modification");

    // Viewing a caller, then back to where the program stands: every undone
    // step made again and the innermost level viewed.
    RunTypedCommand("stackpos -2");
    EXPECT_EQ(StackPositionLevel(), -2);
    ReturnToExecutionState();
    EXPECT_EQ(StackPositionLevel(), 0);
    EXPECT_EQ(RedoStepCount(), 0);
    EXPECT_EQ(CurrentIPAddress().offset, leaf);

    // A run while a caller is viewed asks first; refused, nothing runs and
    // no step opens.
    RunTypedCommand("stackpos -2");
    int steps = UndoStepCount();
    g_rewind_answer = false;
    RunTypedCommand("trace/source/over");
    EXPECT_EQ(g_rewind_asked, 1);
    EXPECT_EQ(CurrentIPAddress().offset, leaf);
    EXPECT_EQ(StackPositionLevel(), -2);
    EXPECT_EQ(UndoStepCount(), steps);
    // Agreed: the step goes from where the program stands (in leaf, not
    // from the viewed caller), and the innermost level is viewed again.
    g_rewind_answer = true;
    RunTypedCommand("trace/source/over");
    EXPECT_EQ(g_rewind_asked, 2);
    EXPECT_EQ(StackPositionLevel(), 0);
    EXPECT_EQ(RoutineStartOf(CurrentIPAddress()).offset, leaf);
    SourceLineKey line;
    ASSERT_TRUE(SourceLineAt(CurrentIPAddress(), &line));
    EXPECT_EQ(line.line, 8u);
    // Not asked while the innermost level is viewed.
    RunTypedCommand("trace/source/over");
    EXPECT_EQ(g_rewind_asked, 2);

    // A state kept outside the history survives a run and puts the
    // registers back.
    MachineState *kept = NewStandaloneState();
    CopyMachineState(*kept, CurrentMachineState());
    uint32_t before = CurrentIPAddress().offset;
    RunTypedCommand("trace/assembly/into");
    EXPECT_NE(CurrentIPAddress().offset, before);
    CopyMachineState(CurrentMachineState(), *kept);
    EXPECT_EQ(CurrentIPAddress().offset, before);
    FreeStandaloneState(kept);
}

}  // namespace
