// binw/yastin.so started as a task and used through its routine table, as
// the architecture manager uses it, over a fake host's memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hosting/mad_manager.h"
#include "hosting/plugin_start.h"
#include "madplugins/risc/tests/plugin_fixture.h"
#include "madplugins/risc/tests/test_host_table.h"

namespace {

// The bytes the fake host serves, the first of them at address kBase. It is global and SetUp does
// not clear it, so a test that reads instructions has to call PutWords first.
std::vector<uint8_t> gMemory;
const uint32_t kBase = 0x400000;
std::vector<uint8_t> gNotified;
std::string gEvaluated;

// The check against kBase comes before the subtraction, which is unsigned and would wrap. A read
// that runs past the end is cut short and returns the smaller count: with 16 bytes loaded, 8 bytes
// at kBase + 12 give 4. An address outside the buffer gives 0.
uint16_t ReadMem(AddressRecord a, uint16_t length, void *buf) {
    if (a.offset < kBase || a.offset - kBase >= gMemory.size()) return 0;
    size_t at = a.offset - kBase, n = std::min<size_t>(length, gMemory.size() - at);
    std::memcpy(buf, gMemory.data() + at, n);
    return static_cast<uint16_t>(n);
}

const uint8_t kConfig[8] = {3, 0, 0, 0, 0, 0, 0, 0};

// The lambdas capture nothing, so that they convert to the table's plain function pointers. What
// they record therefore goes into the globals above.
const MadHostTable kHost = [] {
    MadHostTable t = TestHostTable(ReadMem);
    t.notify = [](uint8_t kind, void *) -> MadStatus {
        gNotified.push_back(kind);
        return 0;
    };
    t.system_config = []() -> const uint8_t * { return kConfig; };
    // Hands the radix back as the offset, so one call shows both the text and the radix the
    // plug-in passed on.
    t.eval_expr = [](const char *text, uint16_t length, uint16_t radix, AddressRecord *out) -> MadStatus {
        gEvaluated.assign(text, length);
        *out = {radix, 0, 0};
        return 0;
    };
    return t;
}();

// Stores each word low byte first, so 0x27bdffe0 becomes e0 ff bd 27. The old contents are
// dropped, which makes the end of the list the end of readable memory.
void PutWords(std::initializer_list<uint32_t> words) {
    gMemory.clear();
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) gMemory.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

class YastinPlugin : public RiscPluginTest {
protected:
    // Clearing after the start leaves a test with just the notifications it causes itself.
    void SetUp() override {
        StartPlugin("yastin", &kHost);
        gNotified.clear();
    }
    // Formats what dd already holds, without decoding again. A test can thus flip a display toggle
    // and see the same instruction in another form.
    std::string Format(std::vector<uint8_t> &dd) {
        char text[80];
        table->disasm_format(dd.data(), 3, 16, text, sizeof text);
        return text;
    }
};

// The callback stores the set through the void pointer and returns 1, where the reg_walk callbacks
// that collect every row return 0. The result stays null if the walk offers no set.
const MadRegSet *CpuSet(const MadRoutineTable *t) {
    const MadRegSet *found = nullptr;
    t->reg_set_walk(1, [](const MadRegSet *s, void *d) -> MadWalkResult {
        *static_cast<const MadRegSet **>(d) = s;
        return 1;
    }, &found);
    return found;
}
const MadRegSet *FpuSet(const MadRoutineTable *t) {
    const MadRegSet *found = nullptr;
    t->reg_set_walk(4, [](const MadRegSet *s, void *d) -> MadWalkResult {
        *static_cast<const MadRegSet **>(d) = s;
        return 1;
    }, &found);
    return found;
}

TEST_F(YastinPlugin, TableHeaderSizesAndState) {
    EXPECT_EQ(table->size, 276);
    EXPECT_EQ(table->slot45, nullptr);
    EXPECT_EQ(table->state_size(), 6);
    EXPECT_EQ(table->registers_size(), 536);
    EXPECT_EQ(table->disasm_data_size(), 78);
    EXPECT_EQ(table->disasm_name_max(), 9);
    EXPECT_EQ(table->call_up_stack_size(), 14);
    EXPECT_EQ(table->trace_size(), 4);
    EXPECT_EQ(std::vector<uint16_t>(state, state + 3), (std::vector<uint16_t>{5, 0, 1}));
}

// The last argument of disasm picks the instruction: 0 decodes at the address and moves it on by
// 4, -1 decodes the one before. From kBase + 16, -1 reaches the lw at kBase + 12. The toggles stay
// in force, so that lw is already expected with numbered registers.
TEST_F(YastinPlugin, DisassemblesWithPseudoAndSymbolicNames) {
    PutWords({0x27bdffe0, 0x00000000, 0x0c100010, 0x8fbf001c});
    std::vector<uint8_t> dd(table->disasm_data_size());
    AddressRecord a{kBase, 0, 0};
    ASSERT_EQ(table->disasm(dd.data(), &a, 0), 0);
    EXPECT_EQ(a.offset, kBase + 4);
    EXPECT_EQ(Format(dd), "addiu sp,sp,-0x20");
    ASSERT_EQ(table->disasm(dd.data(), &a, 0), 0);
    EXPECT_EQ(Format(dd), "nop");
    table->disasm_toggle(0, 1);  // raw instructions
    EXPECT_EQ(Format(dd), "sll zero,zero,0x0");
    table->reg_set_display_toggle(CpuSet(table), 0, 4);  // numbered registers
    EXPECT_EQ(gNotified, std::vector<uint8_t>{7});
    EXPECT_EQ(Format(dd), "sll $0,$0,0x0");
    AddressRecord end{kBase + 16, 0, 0};
    ASSERT_EQ(table->disasm(dd.data(), &end, -1), 0);
    EXPECT_EQ(Format(dd), "lw $31,0x1c($29)");
    // Nothing lies before address 0, which answers 1, a different result from the 0x4001 of
    // unreadable memory below.
    AddressRecord zero{0, 0, 0};
    EXPECT_EQ(table->disasm(dd.data(), &zero, -1), 1);
    AddressRecord gone{kBase + 64, 0, 0};
    EXPECT_EQ(table->disasm(dd.data(), &gone, 0), 0x4001);
}

TEST_F(YastinPlugin, ControlClassesAndSteps) {
    // beq $2,$3 back to the start; jal; jr ra.
    PutWords({0x00000000, 0x1043fffe, 0x0c100000, 0x03e00008});
    std::vector<uint8_t> dd(table->disasm_data_size());
    AddressRecord a{kBase + 4, 0, 0};
    ASSERT_EQ(table->disasm(dd.data(), &a, 0), 0);
    // SetReg takes a bit offset: general registers are 64 bits apart and the pc is at 2048. With
    // $2 at 1 the beq fails until $3 is set to 1 as well. Its offset of -2 words counts from the
    // delay slot at kBase + 8, which gives kBase.
    SetReg(2 * 64, 1);
    EXPECT_EQ(table->disasm_control(dd.data(), Regs()), 0x90);  // not taken
    SetReg(3 * 64, 1);
    EXPECT_EQ(table->disasm_control(dd.data(), Regs()), 0x91);  // taken backwards
    SetReg(2048, kBase + 4);
    AddressRecord next;
    EXPECT_EQ(table->disasm_ins_next(dd.data(), Regs(), &next), 0);
    EXPECT_EQ(next.offset, kBase);
    // Over a jal at A: run to A + 8, past the delay slot; out then too.
    AddressRecord j{kBase + 8, 0, 0};
    ASSERT_EQ(table->disasm(dd.data(), &j, 0), 0);
    SetReg(2048, kBase + 8);
    uint32_t trace = 0;
    AddressRecord out{};
    EXPECT_EQ(table->trace_one(&trace, dd.data(), kTraceOver, Regs(), &out), 3);
    EXPECT_EQ(out.offset, kBase + 16);
    EXPECT_EQ(table->trace_one(&trace, dd.data(), kTraceOut, Regs(), &out), 4);
    EXPECT_EQ(out.offset, kBase + 16);
    // A taken transfer has a delay slot to run first: not simulated.
    std::vector<uint8_t> after(regs.size());
    EXPECT_EQ(table->trace_simulate(&trace, dd.data(), Regs(), reinterpret_cast<MadRegisterBlock *>(after.data())), 2);
    EXPECT_EQ(table->disasm_control(dd.data(), Regs()), 0x23);
}

TEST_F(YastinPlugin, BranchesAreSteppedWithTheirDelaySlot) {
    // beq $2,$3 and beql $2,$3, both not taken ($2 != $3): into asks for a
    // simulation, which declines, so the trap steps branch and delay slot.
    PutWords({0x10430004, 0x50430004});
    SetReg(2 * 64, 1);
    std::vector<uint8_t> dd(table->disasm_data_size()), after(regs.size());
    auto *out = reinterpret_cast<MadRegisterBlock *>(after.data());
    // The two branches differ in what happens to the delay slot when not taken, since beql annuls
    // it, yet the expected answers are the same.
    for (uint32_t at : {kBase, kBase + 4}) {
        AddressRecord a{at, 0, 0};
        ASSERT_EQ(table->disasm(dd.data(), &a, 0), 0);
        SetReg(2048, at);
        uint32_t trace = 0;
        AddressRecord next{};
        EXPECT_EQ(table->trace_one(&trace, dd.data(), kTraceInto, Regs(), &next), 1);
        EXPECT_EQ(table->trace_simulate(&trace, dd.data(), Regs(), out), 2);
    }
}

TEST_F(YastinPlugin, RegisterDescriptionsAndSets) {
    struct Row {
        const char *name;
        uint16_t type, bit;
        uint8_t size;
    };
    std::vector<Row> cpu;
    table->reg_walk(CpuSet(table), nullptr, [](const MadRegInfo *r, void *d) -> MadWalkResult {
        static_cast<std::vector<Row> *>(d)->push_back({r->name, r->type, r->bit_start, r->bit_size});
        return 0;
    }, &cpu);
    // The walk gives r0 to r31, then the same 32 registers by their other names, then pc and two
    // more. Row 32 + 29 is therefore sp, at the same bits as r29.
    ASSERT_EQ(cpu.size(), 32u + 32u + 1u + 2u);
    EXPECT_STREQ(cpu[0].name, "r0");
    EXPECT_STREQ(cpu[32 + 29].name, "sp");
    EXPECT_EQ(cpu[32 + 29].bit, 29 * 64);
    EXPECT_STREQ(cpu[64].name, "pc");
    EXPECT_EQ(cpu[64].bit, 2048);
    EXPECT_STREQ(cpu[66].name, "hi");
    EXPECT_EQ(cpu[66].bit, 2144);
    EXPECT_EQ(cpu[66].size, 32);
    std::vector<Row> parts;
    // Item numbers follow the order of that walk from 167: 167 + 29 is r29, 167 + 64 = 231 is the
    // pc, and 234 = 167 + 67 is the first past the 67 rows.
    const MadRegInfo *sp = table->reg_from_context_item(167 + 29);
    ASSERT_NE(sp, nullptr);
    EXPECT_STREQ(sp->name, "r29");
    table->reg_walk(CpuSet(table), sp, [](const MadRegInfo *r, void *d) -> MadWalkResult {
        static_cast<std::vector<Row> *>(d)->push_back({r->name, r->type, r->bit_start, r->bit_size});
        return 0;
    }, &parts);
    ASSERT_EQ(parts.size(), 14u);
    EXPECT_STREQ(parts[13].name, "w1");
    EXPECT_EQ(parts[13].bit, 29 * 64 + 32);
    EXPECT_EQ(table->reg_from_context_item(231)->bit_start, 2048);
    EXPECT_EQ(table->reg_from_context_item(234), nullptr);

    // Pieces: r1 or at first; without the extended toggle the 32-bit description.
    const char *label;
    uint16_t lw, vw;
    const MadRegInfo *reg;
    MadTypeHandle type;
    // r0 has no piece, so r1 to r31 take pieces 0 to 30 and the pc is piece 31. Piece 34 is past
    // the end and returns 1.
    ASSERT_EQ(table->reg_set_display_get_piece(CpuSet(table), Regs(), 0, &label, &lw, &reg, &type, &vw), 0);
    EXPECT_STREQ(label, "at");
    EXPECT_EQ(type, 2);
    EXPECT_EQ(reg->bit_size, 32);
    table->reg_set_display_toggle(CpuSet(table), 2, 1);  // extended on, hexadecimal off
    ASSERT_EQ(table->reg_set_display_get_piece(CpuSet(table), Regs(), 31, &label, &lw, &reg, &type, &vw), 0);
    EXPECT_STREQ(label, "pc");
    EXPECT_EQ(type, 11);
    EXPECT_EQ(table->reg_set_display_get_piece(CpuSet(table), Regs(), 34, &label, &lw, &reg, &type, &vw), 1);
    ASSERT_EQ(table->reg_set_display_get_piece(FpuSet(table), Regs(), 16, &label, &lw, &reg, &type, &vw), 0);
    EXPECT_STREQ(label, "fpcsr");
    const MadModifyList *list;
    uint16_t count;
    // Uses the reg that the fpcsr piece above left behind, so the two calls have to stay in this
    // order.
    EXPECT_EQ(table->reg_set_display_modify(FpuSet(table), reg, &list, &count), 0);
    EXPECT_EQ(count, 1);
    char level[8];
    EXPECT_EQ(table->reg_set_level(CpuSet(table), level, sizeof level), 5);
    EXPECT_STREQ(level, "R4000");
    EXPECT_EQ(table->reg_set_name(FpuSet(table)), 29);
    EXPECT_STREQ(table->call_return_reg(0, {})->name, "r2");
    EXPECT_STREQ(table->call_parm_reg_list(0, {})[0]->name, "r4");
}

// An operand's text is evaluated with its displacement and base register added.
TEST_F(YastinPlugin, InspectedOperandAddsTheBaseRegister) {
    AddressRecord out{};
    const char text[] = "0x1c(sp)";
    // The length leaves out the terminator. The offset of 16 expected below is the radix echoed by
    // the fake eval_expr, not a computed address.
    EXPECT_EQ(table->disasm_inspect_addr(text, sizeof text - 1, 16, Regs(), &out), 0);
    EXPECT_EQ(gEvaluated, "0x1c+(sp)");
    EXPECT_EQ(out.offset, 16u);
}

TEST_F(YastinPlugin, UnexpectedBreakWithMessage) {
    PutWords({0x0000000d, 0x10000003, 0x6174734f, 0x00006976, 0x6c6c6568, 0x0000006f});
    SetReg(2048, kBase);
    // Register 4 points at the message, the five letters of "hello" from kBase + 16. The 4-byte
    // buffer takes three of them and a terminator, while length reports the full 5.
    SetReg(4 * 64, kBase + 16);
    char text[4];
    uint16_t length = sizeof text;
    EXPECT_EQ(table->unexpected_break(Regs(), &length, text), 0);
    EXPECT_EQ(length, 5);
    EXPECT_STREQ(text, "hel");
    EXPECT_EQ(regs[256], 4);  // pc moved past the break
    SetReg(2048, kBase + 4);
    // The first call overwrote length with 5, so it is set to the buffer size again. The word now
    // at the pc is a branch, not a break, hence the answer 1.
    length = sizeof text;
    EXPECT_EQ(table->unexpected_break(Regs(), &length, text), 1);
}

}  // namespace

namespace {

// The architecture manager selects yastin by its code and loads it from binw.
TEST(YastinManager, SelectedByTheArchitectureCode) {
    // The host table is set before MADInit, and the architecture is loaded before it is selected.
    // The register size of 536 matches what the plug-in's own table reports.
    MADSetManagerHost(&kHost);
    ASSERT_EQ(MADInit(), 0);
    ASSERT_EQ(LoadMadByType(kMadArchMips), 0);
    MADSelectArch(kMadArchMips);
    EXPECT_EQ(MADActiveArch(), kMadArchMips);
    EXPECT_EQ(MADRegistersSize(), 536);
    char name[32];
    MADArchDescription(kMadArchMips, sizeof name, name);
    EXPECT_STREQ(name, "MIPS Architecture");
    MADFiniAll();
    // The plug-in runs as a task, so this shows that MADFiniAll ended it.
    EXPECT_EQ(LivePluginTasks(), 0);
}

}  // namespace
