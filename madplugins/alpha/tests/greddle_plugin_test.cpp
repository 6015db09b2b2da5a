// binw/greddle.so through its routine table over a fake host: sizes,
// register descriptions and parts, the zero registers, control classes
// and simulation, and the stack walk over the host's routine records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hosting/mad_types.h"
#include "hosting/plugin_start.h"
#include "madplugins/risc/tests/plugin_fixture.h"
#include "madplugins/risc/tests/test_host_table.h"

namespace {

// Index i stands for target address kBase + i; in the stack walk test both the code and the saved
// registers live here. It is global, like gRoutines, because the lambdas of kHost are plain
// function pointers and cannot capture state.
std::vector<uint8_t> gMemory;
const uint32_t kBase = 0x20000000;
// Target addresses with an exclusive end: begin at kBase and end at kBase + 24 cover six
// instructions.
struct Routine {
    uint32_t begin, end, prologueEnd;
};
std::vector<Routine> gRoutines;

// Returns as many bytes as gMemory holds from the address on, and 0 outside it. With 12 bytes
// stored, a 4-byte read at kBase + 10 yields 2. The comparison with kBase has to come first, since
// the unsigned subtraction would wrap for a lower address.
uint16_t ReadMem(AddressRecord a, uint16_t length, void *buf) {
    if (a.offset < kBase || a.offset - kBase >= gMemory.size()) return 0;
    size_t at = a.offset - kBase, n = std::min<size_t>(length, gMemory.size() - at);
    std::memcpy(buf, gMemory.data() + at, n);
    return static_cast<uint16_t>(n);
}

// Stores the low byte first, so 0xe4200002 becomes 02 00 20 e4. The vector grows as needed and any
// gap is filled with zeros, which lets a test write at 0x1000 right after a few instructions.
void Put32(std::vector<uint8_t> &m, size_t at, uint32_t v) {
    if (m.size() < at + 4) m.resize(at + 4);
    for (int i = 0; i < 4; ++i) m[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Takes the shared test table and replaces three entries. The two type entries forward to the
// host's own functions, with a true result of HostTypeConvert turned into status 0 and a false one
// into 2.
const MadHostTable kHost = [] {
    MadHostTable t = TestHostTable(ReadMem);
    t.type_to_string = [](uint16_t radix, const MadTypeInfoRecord *type, const void *value, uint16_t *length,
                          char *buf) -> MadStatus { return HostTypeToString(radix, *type, value, length, buf, nullptr); };
    t.type_convert = [](const MadTypeInfoRecord *st, const void *s, const MadTypeInfoRecord *dt, void *d,
                        uint16_t seg) -> MadStatus { return HostTypeConvert(*st, s, *dt, d, seg) ? 0 : 2; };
    // Finds the routine that contains the address and fills a 40-byte record: begin at byte 0, end
    // at 8, prologueEnd at 32, zeros elsewhere. An address in no routine, or room for fewer than
    // 40 bytes, gives 0.
    t.machine_data = [](AddressRecord a, uint16_t, uint16_t, const void *, uint16_t size, void *out) -> uint16_t {
        for (const Routine &r : gRoutines)
            if (a.offset >= r.begin && a.offset < r.end && size >= 40) {
                std::vector<uint8_t> rec(40, 0);
                Put32(rec, 0, r.begin);
                Put32(rec, 8, r.end);
                Put32(rec, 32, r.prologueEnd);
                std::memcpy(out, rec.data(), 40);
                return 40;
            }
        return 0;
    };
    return t;
}();

class GreddlePlugin : public RiscPluginTest {
protected:
    // The two globals outlive a single test, so they are emptied here to keep one test's code and
    // routines out of the next.
    void SetUp() override {
        StartPlugin("greddle", &kHost);
        gMemory.clear();
        gRoutines.clear();
    }
    // The bit offset must be a multiple of 8, as only bit / 8 is used. Going from the highest byte
    // down leaves the first byte in the low bits; bit 4160 starts at byte 520.
    uint64_t GetReg(const std::vector<uint8_t> &b, unsigned bit) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | b[bit / 8 + i];
        return v;
    }
};

// The callback hands the set back through its void pointer, because a lambda passed as a function
// pointer has no captures. The result stays null if the walk never calls it.
const MadRegSet *Set(const MadRoutineTable *t, uint16_t kind) {
    const MadRegSet *found = nullptr;
    t->reg_set_walk(kind, [](const MadRegSet *s, void *d) -> MadWalkResult {
        *static_cast<const MadRegSet **>(d) = s;
        return 1;
    }, &found);
    return found;
}

TEST_F(GreddlePlugin, SizesDescriptionsAndParts) {
    EXPECT_EQ(table->registers_size(), 541);
    EXPECT_EQ(table->call_up_stack_size(), 12);
    EXPECT_EQ(table->disasm_name_max(), 13);
    EXPECT_EQ(std::vector<uint16_t>(state, state + 3), (std::vector<uint16_t>{5, 0, 1}));
    std::vector<std::string> names;
    table->reg_walk(Set(table, 1), nullptr, [](const MadRegInfo *r, void *d) -> MadWalkResult {
        static_cast<std::vector<std::string> *>(d)->push_back(r->name);
        return 0;
    }, &names);
    // In mode 0 the mode-1 registers fir, softfpcr and psr are left out.
    EXPECT_EQ(names.size(), 32u + 31u);
    // Byte 540 is the last of the 541-byte block and holds the mode. The changed block goes
    // through registers_host before the second walk, which then lists three more names.
    regs[540] = 1;
    table->registers_host(Regs());
    names.clear();
    table->reg_walk(Set(table, 1), nullptr, [](const MadRegInfo *r, void *d) -> MadWalkResult {
        static_cast<std::vector<std::string> *>(d)->push_back(r->name);
        return 0;
    }, &names);
    ASSERT_EQ(names.size(), 32u + 31u + 3u);
    EXPECT_EQ(names.back(), "psr");
    const MadRegInfo *r3 = table->reg_from_context_item(31 + 3);
    ASSERT_NE(r3, nullptr);
    // Integer registers start at bit 2048, behind 32 floating registers of 64 bits each, so r3
    // lies at 2048 + 192 = 2240.
    EXPECT_EQ(r3->bit_start, 2048 + 3 * 64);
    std::vector<std::string> parts;
    // With a register in place of null, the walk lists the parts of that register instead of the
    // whole set.
    table->reg_walk(Set(table, 1), r3, [](const MadRegInfo *r, void *d) -> MadWalkResult {
        static_cast<std::vector<std::string> *>(d)->push_back(r->name);
        return 0;
    }, &parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "w0", "w1", "w2", "w3", "l0", "l1"}));
    const MadRegInfo *f2 = table->reg_from_context_item(63 + 2);
    parts.clear();
    table->reg_walk(Set(table, 4), f2, [](const MadRegInfo *r, void *d) -> MadWalkResult {
        static_cast<std::vector<std::string> *>(d)->push_back(r->name);
        return 0;
    }, &parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"t", "g"}));
    // r31 and f31 take no new value, and are zero again after a write.
    const MadModifyList *list;
    uint16_t count;
    EXPECT_EQ(table->reg_set_display_modify(Set(table, 1), table->reg_from_context_item(31 + 31), &list, &count), 1);
    EXPECT_EQ(table->reg_set_display_modify(Set(table, 1), r3, &list, &count), 0);
    // Both zero registers get a nonzero value, but the update below reports only the 64 bits of
    // r31. The checks expect f31 to be cleared as well.
    SetReg(2048 + 31 * 64, 0x1234);
    SetReg(31 * 64, 0x5678);
    table->reg_update_end(Regs(), 1, 2048 + 31 * 64, 64);
    EXPECT_EQ(GetReg(regs, 2048 + 31 * 64), 0u);
    EXPECT_EQ(GetReg(regs, 31 * 64), 0u);
}

TEST_F(GreddlePlugin, BranchesAndSimulation) {
    // beq t0 forward; bsr ra; ret
    gMemory.clear();
    Put32(gMemory, 0, 0xe4200002);
    Put32(gMemory, 4, 0xd3400003);
    Put32(gMemory, 8, 0x6bfa8001);
    std::vector<uint8_t> dd(table->disasm_data_size());
    AddressRecord a{kBase, 0, 0};
    ASSERT_EQ(table->disasm(dd.data(), &a, 0), 0);
    // The pc in the register block is kept equal to the address of the decoded instruction before
    // control and simulation are asked for.
    SetReg(4160, kBase);
    SetReg(2048 + 64, 0);  // t0 = 0: taken
    // The decoded data stays the same for both cases; only t0 changes the answer, 0x92 when the
    // branch is taken and 0x90 when t0 is 5.
    EXPECT_EQ(table->disasm_control(dd.data(), Regs()), 0x92);
    std::vector<uint8_t> out(regs.size());
    auto *o = reinterpret_cast<MadRegisterBlock *>(out.data());
    EXPECT_EQ(table->trace_simulate(nullptr, dd.data(), Regs(), o), 0);
    // The displacement 2 counts instructions from the next address: kBase + 4 + 2 * 4 = kBase +
    // 12.
    EXPECT_EQ(GetReg(out, 4160), kBase + 12u);
    SetReg(2048 + 64, 5);
    EXPECT_EQ(table->disasm_control(dd.data(), Regs()), 0x90);
    EXPECT_EQ(table->trace_simulate(nullptr, dd.data(), Regs(), o), 0);
    EXPECT_EQ(GetReg(out, 4160), kBase + 4u);
    // bsr: ra gets the next address, the pc the target.
    AddressRecord b{kBase + 4, 0, 0};
    ASSERT_EQ(table->disasm(dd.data(), &b, 0), 0);
    SetReg(4160, kBase + 4);
    EXPECT_EQ(table->disasm_control(dd.data(), Regs()), 0x23);
    EXPECT_EQ(table->trace_simulate(nullptr, dd.data(), Regs(), o), 0);
    EXPECT_EQ(GetReg(out, 2048 + 26 * 64), kBase + 8u);
    // Displacement 3 from the next address kBase + 8 gives kBase + 8 + 12 = kBase + 20.
    EXPECT_EQ(GetReg(out, 4160), kBase + 20u);
    uint32_t trace = 0;
    AddressRecord next{};
    // Stepping over the call yields the return address in next. Stepping into it gives a different
    // result code, and next is not looked at then.
    EXPECT_EQ(table->trace_one(&trace, dd.data(), kTraceOver, Regs(), &next), 4);
    EXPECT_EQ(next.offset, kBase + 8u);
    EXPECT_EQ(table->trace_one(&trace, dd.data(), kTraceInto, Regs(), &next), 1);
}

TEST_F(GreddlePlugin, StackWalkReadsThePrologue) {
    // lda sp,-32(sp); stq ra,0(sp); stq fp,8(sp); bis zero,sp,fp; body...
    const uint32_t code[] = {0x23deffe0, 0xb75e0000, 0xb5fe0008, 0x47fe040f, 0x47ff041f, 0x6bfa8001};
    for (unsigned i = 0; i < 6; ++i) Put32(gMemory, 4 * i, code[i]);
    gRoutines = {{kBase, kBase + 24, kBase + 16}};
    const uint32_t sp = kBase + 0x1000, caller = 0x20008000;
    Put32(gMemory, 0x1000, caller);            // saved ra at sp+0
    Put32(gMemory, 0x1008, kBase + 0x2000);    // saved fp at sp+8
    // These are the values after the prologue has run: sp is already lowered by 32 and fp is a
    // copy of it.
    SetReg(2048 + 30 * 64, sp);
    SetReg(2048 + 15 * 64, sp);
    // The live ra differs from the saved one on purpose, so the result shows whether the return
    // address came from the stack or from the register.
    SetReg(2048 + 26 * 64, 0x1111);
    std::vector<uint8_t> walk(table->call_up_stack_size());
    ASSERT_EQ(table->call_up_stack_init(walk.data(), Regs()), 0);
    // exec goes in as the stopping address and comes back as the caller's. kBase + 16 is just past
    // the four prologue instructions, so all of them count as executed.
    AddressRecord exec{kBase + 16, 0, 0}, frame{}, stack{}, start{kBase, 0, 0};
    const MadRegisterBlock *out = Regs();
    ASSERT_EQ(table->call_up_stack_level(walk.data(), &start, 0, -1, Regs(), &exec, &frame, &stack, &out), 0);
    EXPECT_EQ(exec.offset, caller);
    // Undoing the lda of -32 gives the caller's stack pointer, sp + 32.
    EXPECT_EQ(stack.offset, sp + 32);
    EXPECT_EQ(out, nullptr);
    // Stopped at the first instruction: nothing decoded, ra is the return.
    ASSERT_EQ(table->call_up_stack_init(walk.data(), Regs()), 0);
    // At the routine's first address the lda has not run, so the stack pointer is expected back
    // without the 32 added.
    AddressRecord entry{kBase, 0, 0};
    ASSERT_EQ(table->call_up_stack_level(walk.data(), &start, 0, -1, Regs(), &entry, &frame, &stack, &out), 0);
    EXPECT_EQ(entry.offset, 0x1111u);
    EXPECT_EQ(stack.offset, sp);
    // The routine copies sp into fp: the frame pointer is fp there.
    SetReg(4160, kBase + 16);
    char name[8];
    EXPECT_EQ(table->reg_special_name(kMadRegFP, Regs(), 0, name, sizeof name), 2);
    EXPECT_STREQ(name, "fp");
    // The copy into fp is the instruction at kBase + 12. Ending the prologue there leaves it
    // outside, and the frame pointer's name falls back to sp.
    gRoutines[0].prologueEnd = kBase + 12;
    table->reg_special_name(kMadRegFP, Regs(), 0, name, sizeof name);
    EXPECT_STREQ(name, "sp");
    // A routine that does not begin with lda, stopped after its first instruction.
    Put32(gMemory, 0, 0x47ff041f);
    ASSERT_EQ(table->call_up_stack_init(walk.data(), Regs()), 0);
    // With the lda replaced, the walk has no known frame size at this point and is expected to
    // answer 1, where the earlier levels gave 0.
    AddressRecord after{kBase + 8, 0, 0};
    EXPECT_EQ(table->call_up_stack_level(walk.data(), &start, 0, -1, Regs(), &after, &frame, &stack, &out), 1);
}

TEST_F(GreddlePlugin, VaxRealsThroughTheHostsConversions) {
    MadTypeInfoRecord f, g, ieee;
    table->type_info(16, &f);
    table->type_info(17, &g);
    MADHostTypeInfo(kMadTypeReal, 8, &ieee);
    EXPECT_EQ(f.plugin_only, 16);
    // 1.0 in F floating: exponent 129, fraction 0, the sign and exponent word first.
    const uint8_t one[4] = {0x80, 0x40, 0x00, 0x00};
    double d = 0;
    // The first two bytes form the word 0x4080, whose exponent field is 0x81 = 129. With the bias
    // of 128 and the hidden leading bit worth 0.5, this is 0.5 * 2 = 1.0.
    ASSERT_EQ(table->type_convert(&f, one, &ieee, &d, 0), 0);
    EXPECT_EQ(d, 1.0);
    char text[32];
    uint16_t length = sizeof text;
    ASSERT_EQ(table->type_to_string(10, &f, one, &length, text), 0);
    MadTypeInfoRecord single;
    MADHostTypeInfo(kMadTypeReal, 4, &single);
    float oneSingle = 1.0f;
    char expected[32];
    uint16_t expectedLength = sizeof expected;
    // The expected text comes from the host's formatter, not from a literal, so the check does not
    // depend on how the host writes reals.
    ASSERT_EQ(HostTypeToString(10, single, &oneSingle, &expectedLength, expected, nullptr), 0);
    EXPECT_STREQ(text, expected);  // the same text as the IEEE single 1.0
    // -0.75 into G floating and back.
    double in = -0.75, back = 0;
    uint8_t vax[8];
    ASSERT_EQ(table->type_convert(&ieee, &in, &g, vax, 0), 0);
    // -0.75 has exponent 1024 and, after the hidden bit, a fraction starting with 1000. Sign,
    // exponent and these four bits make the word 0xc008, stored low byte first.
    EXPECT_EQ(vax[1], 0xc0);  // sign and the top of the exponent (1024) in the first word
    EXPECT_EQ(vax[0], 0x08);
    ASSERT_EQ(table->type_convert(&g, vax, &ieee, &back, 0), 0);
    EXPECT_EQ(back, -0.75);
    // Other types are the host's.
    EXPECT_EQ(table->type_convert(&ieee, &in, &ieee, &back, 0), 2);
}

}  // namespace
