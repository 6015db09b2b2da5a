// Single-step decisions against gdb-multiarch on a MIPS program stepped
// under qemu-mips from the entry of top (step/mksnap.sh). Where the plug-in
// names the next address (answers 3 and 4) it must be gdb's; a transfer goes
// to the trap, which steps it with its delay slot.
#include <gtest/gtest.h>

#include "madplugins/risc/tests/step_check.h"

namespace {

// r0-r31, sign-extended as a 64-bit processor holds a 32-bit program's
// registers, and the pc.
void Fill(uint8_t *block, const RecordedStep &s) {
    for (unsigned r = 0; r < 32 && r < s.values.size(); ++r) {
        uint64_t v = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(s.values[r])));
        for (int i = 0; i < 8; ++i) block[8 * r + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    for (int i = 0; i < 4; ++i) block[256 + i] = static_cast<uint8_t>(s.pc >> (8 * i));
}

TEST(YastinSteps, DecisionsMatchGdbStepiAndNexti) {
    RecordedRun run = LoadRecordedRun(YASTIN_STEP_SNAPSHOT);
    ASSERT_GT(run.stepi.size(), 20u);
    ASSERT_GT(run.nexti.size(), 20u);
    StepTally t = CheckRecordedRun("yastin", run, true, Fill);  // big-endian code, a little-endian plug-in
    EXPECT_GT(t.named, 50u);
    EXPECT_GT(t.stepped, 5u);
}

}  // namespace
