// binw/tolmar.so through its routine table over a fake host: sizes, the
// big-endian register block, disassembly and control classes, and the
// stack walk on a snapshot of a PowerPC program stopped four calls deep
// under qemu-ppc (walk/mksnap.sh), against gdb-multiarch's backtrace.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hosting/plugin_start.h"
#include "madplugins/risc/tests/plugin_fixture.h"
#include "madplugins/risc/tests/test_host_table.h"
#include "madplugins/tests/gdb_snapshot.h"

namespace {

GdbSnapshot gSnap;

uint16_t ReadMem(AddressRecord a, uint16_t length, void *buf) {
    return static_cast<uint16_t>(ReadGdbSnapshot(gSnap, a.offset, length, buf));
}

const MadHostTable kHost = TestHostTable(ReadMem);

class TolmarPlugin : public RiscPluginTest {
protected:
    void SetUp() override {
        StartPlugin("tolmar", &kHost);
    }
    void Set32(unsigned byte, uint32_t v) {
        for (int i = 0; i < 4; ++i) regs[byte + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

TEST_F(TolmarPlugin, SizesStateAndRegisterBlockRoundTrip) {
    EXPECT_EQ(table->registers_size(), 560);
    EXPECT_EQ(table->disasm_data_size(), 78);
    EXPECT_EQ(table->call_up_stack_size(), 14);
    EXPECT_EQ(std::vector<uint16_t>(state, state + 3), (std::vector<uint16_t>{1, 0, 1}));
    for (size_t i = 0; i < regs.size(); ++i) regs[i] = static_cast<uint8_t>(i * 13);
    std::vector<uint8_t> target = regs;
    table->registers_host(Regs());
    EXPECT_EQ(regs[0], target[7]);      // r0 reversed as a 64-bit value
    EXPECT_EQ(regs[288], target[291]);  // cr as a 32-bit value
    table->registers_target(Regs());
    EXPECT_EQ(regs, target);
}

TEST_F(TolmarPlugin, BranchClassesAndTrace) {
    // bl +0x10; beq cr0 back; blr; trap
    gSnap.memory = {{0x10000, {0x48, 0x00, 0x00, 0x11, 0x41, 0x82, 0xff, 0xfc, 0x4e, 0x80, 0x00, 0x20, 0x7f, 0xe0, 0x00, 0x08}}};
    std::vector<uint8_t> dd(table->disasm_data_size());
    AddressRecord a{0x10000, 0, 0};
    ASSERT_EQ(table->disasm(dd.data(), &a, 0), 0);
    char text[64];
    table->disasm_format(dd.data(), 3, 16, text, sizeof text);
    EXPECT_STREQ(text, "bl 0x10010");
    EXPECT_EQ(table->disasm_control(dd.data(), Regs()), 0x22);
    Set32(272, 0x10000);
    uint32_t trace = 0;
    AddressRecord out{};
    EXPECT_EQ(table->trace_one(&trace, dd.data(), kTraceOver, Regs(), &out), 4);
    EXPECT_EQ(out.offset, 0x10004u);
    EXPECT_EQ(table->trace_one(&trace, dd.data(), kTraceInto, Regs(), &out), 2);
    AddressRecord b{0x10004, 0, 0};
    ASSERT_EQ(table->disasm(dd.data(), &b, 0), 0);
    EXPECT_EQ(table->disasm_control(dd.data(), Regs()), 0x90);  // cr0 eq clear: not taken
    Set32(288, 0x20000000);
    EXPECT_EQ(table->disasm_control(dd.data(), Regs()), 0x91);
    AddressRecord next;
    Set32(272, 0x10004);
    EXPECT_EQ(table->disasm_ins_next(dd.data(), Regs(), &next), 2);  // the host steps it
    EXPECT_EQ(next.offset, 0x10008u);
    AddressRecord c{0x10008, 0, 0};
    ASSERT_EQ(table->disasm(dd.data(), &c, 0), 0);
    EXPECT_EQ(table->disasm_control(dd.data(), Regs()), 0x41);  // blr to lr 0 lies below
    EXPECT_EQ(table->trace_simulate(&trace, dd.data(), Regs(), Regs()), 2);
}

TEST_F(TolmarPlugin, NarrowDisplayUsesTheThirtyTwoBitDescription) {
    const MadRegSet *cpu = nullptr;
    table->reg_set_walk(1, [](const MadRegSet *s, void *d) -> MadWalkResult {
        *static_cast<const MadRegSet **>(d) = s;
        return 1;
    }, &cpu);
    const char *label;
    uint16_t lw, vw;
    const MadRegInfo *reg;
    MadTypeHandle type;
    ASSERT_EQ(table->reg_set_display_get_piece(cpu, Regs(), 3, &label, &lw, &reg, &type, &vw), 0);
    EXPECT_STREQ(label, "r3");
    EXPECT_EQ(type, 18);
    EXPECT_EQ(reg->bit_size, 32);
    table->reg_set_display_toggle(cpu, 0, 1);  // hexadecimal off
    ASSERT_EQ(table->reg_set_display_get_piece(cpu, Regs(), 3, &label, &lw, &reg, &type, &vw), 0);
    EXPECT_EQ(type, 26);
    table->reg_set_display_toggle(cpu, 2, 0);  // extended on
    ASSERT_EQ(table->reg_set_display_get_piece(cpu, Regs(), 3, &label, &lw, &reg, &type, &vw), 0);
    EXPECT_EQ(type, 27);
    EXPECT_EQ(reg->bit_size, 64);
    EXPECT_EQ(table->reg_set_display_get_piece(cpu, Regs(), 38, &label, &lw, &reg, &type, &vw), 1);
}

// The break instruction and its marker are read in the target's byte order.
TEST_F(TolmarPlugin, UnexpectedBreakReadsBigEndianWords) {
    gSnap.memory = {{0x10000, {0x7f, 0xe0, 0x00, 0x08, 0x48, 0x00, 0x00, 0x0c, 'O', 's', 't', 'a', 'v', 'i', 0, 0,
                               'g', 'o', 0}}};
    Set32(272, 0x10000);
    Set32(3 * 8, 0x10010);
    char text[8];
    uint16_t length = sizeof text;
    EXPECT_EQ(table->unexpected_break(Regs(), &length, text), 0);
    EXPECT_STREQ(text, "go");
    EXPECT_EQ(length, 2);
    EXPECT_EQ(regs[272], 0x04);  // iar past the break
}

TEST_F(TolmarPlugin, StackWalkMatchesGdbOnAQemuSnapshot) {
    gSnap = LoadGdbSnapshot(TOLMAR_WALK_SNAPSHOT);
    ASSERT_FALSE(gSnap.returns.empty());
    // The block in host form: r1, r31, lr, iar.
    Set32(1 * 8, gSnap.regs["r1"]);
    Set32(31 * 8, gSnap.regs["r31"]);
    Set32(256, gSnap.regs["lr"]);
    Set32(272, gSnap.regs["pc"]);
    std::vector<uint8_t> walk(table->call_up_stack_size());
    ASSERT_EQ(table->call_up_stack_init(walk.data(), Regs()), 0);
    AddressRecord exec{gSnap.regs["pc"], 0, 0}, frame{}, stack{};
    std::vector<uint32_t> returns;
    for (int level = 0; level < 10; ++level) {
        uint32_t start = 0;
        for (auto &[addr, name] : gSnap.symbols)
            if (addr <= exec.offset) start = addr;
        AddressRecord routine{start, 0, 0};
        const MadRegisterBlock *out = Regs();
        if (table->call_up_stack_level(walk.data(), &routine, 0, -1, Regs(), &exec, &frame, &stack, &out) != 0) break;
        EXPECT_EQ(out, nullptr);
        returns.push_back(exec.offset);
    }
    // gdb's frames, as far as the snapshot's stack reaches (main's caller is
    // _start, whose frame the fixture does not hold).
    ASSERT_GE(returns.size(), gSnap.returns.size());
    returns.resize(gSnap.returns.size());
    EXPECT_EQ(returns, gSnap.returns);
}

}  // namespace
