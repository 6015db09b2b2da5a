// binw/kivvet.so started as a task through the hosting and used through its
// routine table, as the debugger uses it, over a fake host's memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hosting/plugin_start.h"

namespace {

std::vector<uint8_t> gCode;
const uint32_t kBase = 0x8048000;

// Serves gCode as if it were mapped at kBase. The lower bound is tested first because the unsigned
// difference would wrap below it. With 7 bytes loaded, a read of 4 at kBase + 5 returns 2.
uint16_t ReadMem(AddressRecord a, uint16_t length, void *buf) {
    if (a.offset < kBase || a.offset - kBase >= gCode.size()) return 0;
    size_t at = a.offset - kBase, n = std::min<size_t>(length, gCode.size() - at);
    std::memcpy(buf, gCode.data() + at, n);
    return static_cast<uint16_t>(n);
}

const MadHostTable kHost = [] {
    MadHostTable t{};
    t.major = 1;
    t.minor = 1;
    t.size = kMadHostTableSize;
    t.read_mem = ReadMem;
    t.machine_data = [](AddressRecord, uint16_t, uint16_t, const void *, uint16_t, void *out) -> uint16_t {
        *static_cast<uint8_t *>(out) = 0x01;  // 32-bit code
        return 1;
    };
    return t;
}();

class KivvetPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(StartMadTask("kivvet", &kHost, &table, &unload), 0);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->init(), 0);
    }
    // GoogleTest runs this even when an assertion in SetUp has failed, hence the null check on the
    // table. The task is finished and unloaded before the live count is taken, so a task left
    // behind fails the test that left it.
    void TearDown() override {
        if (table) table->fini();
        CallMadUnload(unload);
        EXPECT_EQ(LivePluginTasks(), 0);
    }
    const MadRoutineTable *table = nullptr;
    MadUnloadEntry *unload = nullptr;
};

TEST_F(KivvetPlugin, TableHeaderAndSizes) {
    EXPECT_EQ(table->major, 1);
    EXPECT_EQ(table->minor, 1);
    EXPECT_EQ(table->size, 276);
    EXPECT_EQ(table->slot45, nullptr);
    EXPECT_EQ(table->state_size(), 10);
    EXPECT_EQ(table->registers_size(), 304);
    EXPECT_EQ(table->disasm_data_size(), 82);
    EXPECT_EQ(table->disasm_name_max(), 11);
    EXPECT_EQ(table->call_up_stack_size(), 1);
    EXPECT_EQ(table->trace_size(), 12);
    // The nines show up in the comparison if state_init leaves a word unwritten; five words are
    // the 10 bytes of state_size.
    uint16_t state[5] = {9, 9, 9, 9, 9};
    table->state_init(state);
    EXPECT_EQ(std::vector<uint16_t>(state, state + 5), (std::vector<uint16_t>{1, 0, 6, 6, 0}));
}

TEST_F(KivvetPlugin, DisassemblesAndFormatsThroughTheTable) {
    // Four instructions of 1, 2, 3 and 1 bytes, starting at 0, 1, 3 and 6. Counted from 0, number
    // 2 starts at 3, and the address is left behind it at kBase + 6.
    gCode = {0x55, 0x89, 0xe5, 0x8b, 0x45, 0x08, 0xc3};
    uint16_t state[5];
    table->state_init(state);
    table->state_set(state);
    std::vector<uint8_t> dd(table->disasm_data_size());
    AddressRecord a{kBase, 0x23, 0};
    ASSERT_EQ(table->disasm(dd.data(), &a, 2), 0);  // the third instruction
    EXPECT_EQ(a.offset, kBase + 6);
    char text[64];
    uint16_t n = table->disasm_format(dd.data(), 3, 16, text, sizeof text);
    // Without the host's number services the plug-in writes hexadecimal itself.
    EXPECT_EQ(std::string(text), "mov eax,dword ptr 0x8[ebp]");
    EXPECT_EQ(n, std::strlen(text));
    // The toggles: upper case on.
    EXPECT_EQ(table->disasm_toggle(1, 0), 1);
    table->disasm_format(dd.data(), 1, 16, text, sizeof text);
    EXPECT_STREQ(text, "MOV");
    // Back one instruction from the end.
    AddressRecord end{kBase + 7, 0x23, 0};
    // One step back from kBase + 7 lands on the final ret at offset 6, hence the size of 1 below.
    ASSERT_EQ(table->disasm(dd.data(), &end, -1), 0);
    EXPECT_EQ(table->disasm_ins_size(dd.data()), 1);
    std::vector<uint8_t> regs(304);
    EXPECT_EQ(table->disasm_control(dd.data(), reinterpret_cast<const MadRegisterBlock *>(regs.data())), 0x43);
}

TEST_F(KivvetPlugin, RegisterBlockRoundTripsThroughHostForm) {
    std::vector<uint8_t> block(304);
    // Multiplying by 7 makes neighbouring bytes differ, and the pattern repeats only after 256
    // bytes, so a field moved to the wrong place changes the block.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    block[68] = 0x00;
    // Together with byte 68 this is the little-endian status word 0x1800; the top of stack is in
    // bits 11 to 13, and 0x1800 >> 11 is 3.
    block[69] = 0x18;  // top of stack 3
    std::vector<uint8_t> copy = block;
    auto *r = reinterpret_cast<MadRegisterBlock *>(block.data());
    // Both conversions work in place. The block must change on the way out, or a pair of calls
    // that did nothing would pass too, and every byte must return on the way back.
    EXPECT_EQ(table->registers_host(r), 3);
    EXPECT_NE(block, copy);
    EXPECT_EQ(table->registers_target(r), 3);
    EXPECT_EQ(block, copy);
}

}  // namespace
