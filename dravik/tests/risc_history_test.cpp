// The execution history of a PowerPC program: a single step over a store
// saves the bytes the store will write, where it writes them, and undo puts
// them back. The step is one recorded under qemu-ppc (the plug-in's step
// fixture); the memory is the scripted trap's.
#include <cstdio>
#include <string>

#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/tests/engine_fixture.h"
#include "dravik/tests/trap_fixture.h"
#include "hosting/mad_manager.h"
#include "madplugins/risc/tests/step_check.h"

namespace {

// stw r0,d(r1): the prologue's store of the return address (the fixture
// steps over stw r0,0x54(r1)).
constexpr uint32_t kStwR0ToR1 = 0x90010000, kFormMask = 0xffff0000;

std::string Hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x %02x %02x %02x", v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >> 24);
    return text;
}

uint32_t TextWord(const RecordedRun &run, uint32_t at) {
    uint32_t i = at - run.textBase;
    return uint32_t(run.text[i]) << 24 | uint32_t(run.text[i + 1]) << 16 | uint32_t(run.text[i + 2]) << 8 |
           run.text[i + 3];
}

void Put32(MadRegisterBlock *block, unsigned at, uint32_t v) {
    auto *b = reinterpret_cast<uint8_t *>(block);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

class RiscHistory : public TrapTest {
protected:
    void SetUp() override {
        TrapTest::SetUp();
        ASSERT_TRUE(binw.Set());
    }
    void TearDown() override {
        FiniMachineStates();
        FiniMADs();
        TrapTest::TearDown();
    }
    BinwOnPath binw;
};

TEST_F(RiscHistory, AStepOverAStoreIsUndoneWithTheBytesItOverwrote) {
    RecordedRun run = LoadRecordedRun(SUITE_SOURCE_DIR "/madplugins/ppc/tests/step/steps.snap");
    const RecordedStep *store = nullptr;
    for (const RecordedStep &s : run.stepi)
        if ((TextWord(run, s.pc) & kFormMask) == kStwR0ToR1 && s.values.size() >= 3 + 32 && !store) store = &s;
    ASSERT_NE(store, nullptr) << "the fixture steps over a stw r0,d(r1)";
    uint32_t word = TextWord(run, store->pc);
    uint32_t r1 = store->values[3 + 1], slot = r1 + (word & 0xffff);
    const uint32_t kOld = 0x11223344, kNew = store->values[3 + 0];

    // The trap holds the instruction, and at the slot the old word until the
    // step and the new one after it (both in the target's byte order).
    auto be = [](uint32_t v) { return Hex32(__builtin_bswap32(v)); };
    StartScripted("reply 0a d:" + std::to_string(store->pc) + " => " + be(word) + "\n" +
                  "once 0a d:" + std::to_string(slot) + " => " + be(kOld) + "\n" +
                  "reply 0a d:" + std::to_string(slot) + " => " + be(kNew) + "\n" + "reply 0b => w:4\n");
    ASSERT_TRUE(InitMADs());
    TrapSystemConfig().arch = kMadArchPpc;
    SyncActiveMAD();
    ASSERT_EQ(MADActiveArch(), kMadArchPpc);
    InitMachineStates();
    Put32(CurrentRegisters(), 272, store->pc);  // iar (the block in host form)
    Put32(CurrentRegisters(), 1 * 8, r1);
    Put32(CurrentRegisters(), 0, kNew);

    ASSERT_TRUE(BeginStateChange(kStepExecution));
    ClearTranscript();
    PrepareStepRecording(true);
    // Before the step the history reads the four bytes at r1+d (and nothing
    // at r0+d or elsewhere).
    std::string before = Requests();
    EXPECT_NE(before.find("0a " + Hex32(slot) + " 00 00 04 00\n"), std::string::npos) << before;
    FinishStepRecording(true);
    ASSERT_EQ(UndoStepCount(), 1);

    ClearTranscript();
    MoveUndoPosition(-1);
    std::string undo = Requests();
    EXPECT_NE(undo.find("0b " + Hex32(slot) + " 00 00 " + be(kOld) + "\n"), std::string::npos) << undo;
}

}  // namespace
