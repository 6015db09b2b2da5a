// Single-step decisions against gdb-multiarch on a PowerPC program stepped
// under qemu-ppc from the entry of top (step/mksnap.sh): over a call the
// plug-in runs to the next instruction, as nexti stops there.
#include <gtest/gtest.h>

#include "madplugins/risc/tests/step_check.h"

namespace {

void Put32(uint8_t *block, unsigned at, uint32_t v) {
    for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The values after the pc: lr, ctr, cr, then r0-r31 (the block in host form).
void Fill(uint8_t *block, const RecordedStep &s) {
    Put32(block, 272, s.pc);
    if (s.values.size() < 3 + 32) return;
    Put32(block, 256, s.values[0]);
    Put32(block, 264, s.values[1]);
    Put32(block, 288, s.values[2]);
    for (unsigned r = 0; r < 32; ++r) Put32(block, 8 * r, s.values[3 + r]);
}

TEST(TolmarSteps, DecisionsMatchGdbStepiAndNexti) {
    RecordedRun run = LoadRecordedRun(TOLMAR_STEP_SNAPSHOT);
    ASSERT_GT(run.stepi.size(), 20u);
    StepTally t = CheckRecordedRun("tolmar", run, false, Fill);
    EXPECT_GE(t.named, 1u);  // the call stepped over
    EXPECT_GT(t.stepped, 50u);
}

}  // namespace
