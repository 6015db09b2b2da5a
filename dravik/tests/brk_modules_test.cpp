// Break points by module in the debugger's own process on the sample
// program: one at every routine of its source file (where nm puts them),
// found again by line, disabled and cleared together.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "dravik/h/brk_points.h"
#include "dravik/h/code_position.h"
#include "dravik/tests/debugger_process.h"

namespace {

class BreakModules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartDebuggerOn("sample"); }
    static void TearDownTestSuite() { FiniAll(); }
};

// The page offsets of the routines (the sample is position independent).
uint32_t PageOffset(uint32_t address) { return address & 0xFFF; }

TEST_F(BreakModules, EveryRoutineOfTheModuleFoundByLineAndClearedTogether) {
    uint32_t module = ModuleNamed("sample");
    ASSERT_NE(module, 0u);
    std::set<uint32_t> expected;
    for (const char *routine : {"main", "move", "square", "sum_of_squares"})
        expected.insert(PageOffset(static_cast<uint32_t>(std::strtoul(RunSymbol("sample", routine).c_str(), nullptr, 16))));
    BreakOnModuleRoutines(module);
    BreakOnModuleRoutines(module);  // each routine has its break point already
    std::set<uint32_t> set;
    unsigned count = 0;
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next, ++count)
        set.insert(PageOffset(bp->address.offset));
    EXPECT_EQ(set, expected);
    EXPECT_EQ(count, expected.size());

    // square begins on line 16 of the module's own file.
    BreakPointRecord *at16 = FindBreakPointAtLine(module, 1, 16);
    ASSERT_NE(at16, nullptr);
    EXPECT_EQ(PageOffset(at16->address.offset),
              PageOffset(static_cast<uint32_t>(std::strtoul(RunSymbol("sample", "square").c_str(), nullptr, 16))));
    EXPECT_EQ(FindBreakPointAtLine(module, 1, 17), nullptr);

    DisableAllBreakPoints();
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next) EXPECT_FALSE(bp->flags1 & kBrkActive);
    ClearModuleBreakPoints(module);
    EXPECT_EQ(BreakPointList(), nullptr);
}

}  // namespace
