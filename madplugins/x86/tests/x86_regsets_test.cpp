// Register sets: which registers a machine shows, the CPU and FPU display
// layouts, level texts, toggles and how a change is classified.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "madplugins/x86/addr.h"
#include "madplugins/x86/regs.h"
#include "madplugins/x86/regsets.h"
#include "madplugins/x86/types.h"
#include "madplugins/x86/tests/fake_host.h"

namespace {

// The configuration bytes the fixture's SystemConfig hook hands out. The tests put the CPU level
// in the low four bits of byte 0, with 0x10 for MMX and 0x20 for XMM, and the coprocessor in byte
// 1, where 0 means none. It sits at namespace scope because the hook is a lambda without captures.
uint8_t gConfig[8];

// Each test starts from zeroed configuration and registers, which is an 8086 with no coprocessor.
// A test that needs a better machine writes gConfig itself, before the calls that depend on it.
class KivvetRegSets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x86::DisasmStartup(), 0);
        host.install();
        host.seg(0x23, x86::kClass32, 0x1000, 0x100);
        host.seg(0x1000, 0, 0, 0x100);
        std::memset(gConfig, 0, sizeof gConfig);
        // The seam is read back after host.install() and stored again with one member replaced, so
        // the fake host's other hooks stay in force. Swapping the order would let install()
        // overwrite this hook.
        x86::HostSeam s = x86::GetHostSeam();
        s.SystemConfig = [](void *) -> const uint8_t * { return gConfig; };
        x86::SetHostSeam(s);
        x86::StateInit(&state);
        x86::SetCurrentState(&state);
        std::memset(regs, 0, sizeof regs);
        // This walk runs while gConfig is still zero, so it collects just the CPU set as sets[0]
        // and the FPU set as sets[1]. Returning 0 from the callback keeps the walk going.
        x86::RegSetWalk(0x1f, [](const MadRegSet *set, void *d) -> MadWalkResult {
            static_cast<std::vector<const MadRegSet *> *>(d)->push_back(set);
            return 0;
        }, &sets);
    }
    // A null parent asks for the registers of the set itself; Parts below passes a register to get
    // its elements instead. Names land in a std::set, so a count is 0 or 1 even if a name came
    // twice.
    std::set<std::string> Walk(const MadRegSet *set) {
        std::set<std::string> names;
        x86::RegWalk(set, nullptr, [](const MadRegInfo *r, void *d) -> MadWalkResult {
            static_cast<std::set<std::string> *>(d)->insert(r->name);
            return 0;
        }, &names);
        return names;
    }
    FakeHost host;
    x86::State state;
    uint8_t regs[x86::kRegisterBlockSize];
    std::vector<const MadRegSet *> sets;
};

TEST_F(KivvetRegSets, AnEightySixShowsNoThirtyTwoBitRegisters) {
    ASSERT_EQ(sets.size(), 2u);  // no MMX, no XMM on this machine
    auto names = Walk(sets[0]);
    for (const char *absent : {"eax", "fs", "gs", "iopl", "nt"}) EXPECT_EQ(names.count(absent), 0u) << absent;
    EXPECT_EQ(names.count("ax"), 1u);
    // The set pointer was collected for level 0 and is used again here: the configuration is
    // consulted on each register walk, not fixed when the set was found.
    gConfig[0] = 3;
    names = Walk(sets[0]);
    EXPECT_EQ(names.count("eax"), 1u);
    EXPECT_EQ(names.count("fs"), 1u);
    EXPECT_TRUE(Walk(sets[1]).empty());  // no coprocessor
}

TEST_F(KivvetRegSets, CpuLayoutFollowsTheCodeSize) {
    // Counts pieces by asking for 0, 1, 2 and so on until RegSetPiece returns nonzero. Selector
    // 0x23 is a 32-bit segment and 0x1000 a 16-bit one, and that alone changes the number of
    // pieces.
    auto count = [&](uint16_t cs) {
        x86::PutU16(regs, x86::kOffCs, cs);
        // The instruction pointer has to lie inside the fake segment: 0x23 was set up from offset
        // 0x1000, the 16-bit segment from 0.
        x86::PutU32(regs, x86::kOffEip, cs == 0x23 ? 0x1000 : 0);
        unsigned n = 0;
        const char *label;
        uint16_t lw, vw;
        const MadRegInfo *reg;
        MadTypeHandle type;
        while (x86::RegSetPiece(sets[0], regs, static_cast<uint16_t>(n), &label, &lw, &reg, &type, &vw) == 0) ++n;
        return n;
    };
    EXPECT_EQ(count(0x1000), 22u);
    EXPECT_EQ(count(0x23), 24u);
    const char *label;
    uint16_t lw, vw;
    const MadRegInfo *reg;
    MadTypeHandle type;
    x86::PutU16(regs, x86::kOffCs, 0x23);
    ASSERT_EQ(x86::RegSetPiece(sets[0], regs, 0, &label, &lw, &reg, &type, &vw), 0);
    EXPECT_STREQ(label, "EAX");
    EXPECT_EQ(type, 2);  // the set starts with hexadecimal on
    // The arguments are the bits to set and the bits to clear, so 0, 1 clears bit 1, hexadecimal.
    // The type of the same piece then goes from 2 to 14.
    x86::RegSetToggle(sets[0], 0, 1);
    x86::RegSetPiece(sets[0], regs, 0, &label, &lw, &reg, &type, &vw);
    EXPECT_EQ(type, 14);
    // Flags ignore the hexadecimal option: piece 10 is still type 17 after the toggle above.
    x86::RegSetPiece(sets[0], regs, 10, &label, &lw, &reg, &type, &vw);
    EXPECT_STREQ(label, "C");
    EXPECT_EQ(type, 17);
}

TEST_F(KivvetRegSets, FpuLayoutHasFortyEightPieces) {
    gConfig[1] = 1;
    const char *label;
    uint16_t lw, vw;
    const MadRegInfo *reg;
    MadTypeHandle type;
    ASSERT_EQ(x86::RegSetPiece(sets[1], regs, 0, &label, &lw, &reg, &type, &vw), 0);
    EXPECT_STREQ(label, "ST(0)");
    EXPECT_EQ(vw, 28);
    // The layout runs row by row with six columns, so 6 + 2 is the third column of the second row,
    // and eight rows give pieces 0 to 47.
    ASSERT_EQ(x86::RegSetPiece(sets[1], regs, 6 + 2, &label, &lw, &reg, &type, &vw), 0);
    EXPECT_STREQ(reg->name, "de");
    EXPECT_EQ(x86::RegSetPiece(sets[1], regs, 47, &label, &lw, &reg, &type, &vw), 0);
    EXPECT_EQ(x86::RegSetPiece(sets[1], regs, 48, &label, &lw, &reg, &type, &vw), 1);
    // Without a coprocessor the pieces keep type 32 and column 0 has no register.
    gConfig[1] = 0;
    x86::RegSetPiece(sets[1], regs, 0, &label, &lw, &reg, &type, &vw);
    EXPECT_EQ(reg, nullptr);
    EXPECT_EQ(type, 32);
}

TEST_F(KivvetRegSets, LevelTexts) {
    char buf[32];
    gConfig[0] = 5;
    x86::RegSetLevel(sets[0], buf, sizeof buf);
    EXPECT_STREQ(buf, "Pentium");
    gConfig[0] = 4;
    x86::RegSetLevel(sets[0], buf, sizeof buf);
    EXPECT_STREQ(buf, "486");
    gConfig[0] = 0;
    // The return value is the length of the full text, not of what fitted: a buffer of 3 takes two
    // characters and the terminator, yet the result is 4.
    EXPECT_EQ(x86::RegSetLevel(sets[0], buf, 3), 4);
    EXPECT_STREQ(buf, "80");
    // The FPU set takes its level from byte 1, independently of byte 0, which is still 0 here.
    gConfig[1] = 3;
    x86::RegSetLevel(sets[1], buf, sizeof buf);
    EXPECT_STREQ(buf, "387");
}

TEST_F(KivvetRegSets, MmxKeepsOneElementFormat) {
    gConfig[0] = 0x13;  // 386 level with MMX
    // The fixture's list was made before MMX was switched on, so the sets have to be walked again;
    // the MMX set then comes third.
    std::vector<const MadRegSet *> all;
    x86::RegSetWalk(0x1f, [](const MadRegSet *set, void *d) -> MadWalkResult {
        static_cast<std::vector<const MadRegSet *> *>(d)->push_back(set);
        return 0;
    }, &all);
    ASSERT_EQ(all.size(), 3u);
    const MadRegSet *mmx = all[2];
    // Sixteen-bit elements split a 64-bit row into 64 / 16 = 4 pieces, which is the grouping
    // expected next.
    x86::RegSetToggle(mmx, 8, 0);  // words
    EXPECT_EQ(x86::RegSetGrouping(mmx), 4);
    uint16_t o = x86::RegSetToggle(mmx, 4 | 16, 0);  // bytes and doublewords at once: bytes win
    // The mask 0xfc covers the element format bits, 4 to 128. Only 4 may remain: 16 loses to it,
    // and the 8 set by the earlier toggle has to go as well.
    EXPECT_EQ(o & 0xfc, 4);
    EXPECT_EQ(x86::RegSetGrouping(mmx), 8);
}

TEST_F(KivvetRegSets, ModifiedEipIsExpectedOnlyPastTheInstruction) {
    // A three-byte mov at 0x1000, then a jmp at 0x1003 whose target is 0x1005 + 0x10 = 0x1015.
    host.put(0x23, 0x1000, {0x8b, 0x45, 0xfc, 0xeb, 0x10});
    uint8_t after[x86::kRegisterBlockSize];
    x86::PutU16(regs, x86::kOffCs, 0x23);
    x86::PutU32(regs, x86::kOffEip, 0x1000);
    std::memcpy(after, regs, sizeof after);
    x86::PutU32(after, x86::kOffEip, 0x1003);
    const MadRegInfo *eip = &x86::FindRegister("eip")->info;
    // 3 marks a change that was expected: eip moved from 0x1000 by the length of the mov, 3 bytes.
    // The jump target 0x1015 gives 4 below, because the instruction at the old eip is the mov and
    // does not lead there. An unchanged register gives 0.
    EXPECT_EQ(x86::RegModified(eip, regs, after), 3);
    x86::PutU32(after, x86::kOffEip, 0x1015);
    EXPECT_EQ(x86::RegModified(eip, regs, after), 4);
    EXPECT_EQ(x86::RegModified(eip, regs, regs), 0);
    const MadRegInfo *zf = &x86::FindRegister("z")->info;
    x86::PutU32(after, x86::kOffEflags, x86::kFlagZero);
    EXPECT_EQ(x86::RegModified(zf, regs, after), 4);
}

TEST_F(KivvetRegSets, StackRegistersFollowThePhysicalRegisterWhenTheTopMoves) {
    // A push (fld): the top moves from 0 to 7; the old st0 is now st1 and
    // nothing but the new st0 and its tag changed.
    for (unsigned i = 0; i < 8; ++i) regs[x86::kOffSt0 + 10 * i] = static_cast<uint8_t>(0x10 + i);
    // Two bits per register with st0 lowest: 00 is valid and 11 is empty, so 0xfffc marks st0
    // alone as valid.
    x86::PutU16(regs, x86::kOffFpuTag, 0xfffc);  // st0 valid, the others empty
    uint8_t after[x86::kRegisterBlockSize];
    std::memcpy(after, regs, sizeof after);
    // The top of stack is the three-bit field at bit 11 of the status word. It is 0 in regs, which
    // SetUp cleared.
    x86::PutU16(after, x86::kOffFpuStatus, 7 << 11);
    // Slots are relative to the top, so after the push each old value sits one slot higher: slot 1
    // holds 0x10, the former st0. The former st7 drops out and slot 0 gets the new value.
    for (unsigned i = 1; i < 8; ++i) after[x86::kOffSt0 + 10 * i] = static_cast<uint8_t>(0x10 + i - 1);
    after[x86::kOffSt0] = 0x99;
    x86::PutU16(after, x86::kOffFpuTag, 0xfff0);  // st0 and st1 valid
    // The new st0 is physical register 7, so it is compared with the old st7: 0x17 against 0x99 is
    // a change. The new st1 is physical register 0 and compares with the old st0, 0x10 on both
    // sides.
    EXPECT_EQ(x86::RegModified(&x86::FindRegister("st0")->info, regs, after), 4);
    EXPECT_EQ(x86::RegModified(&x86::FindRegister("st1")->info, regs, after), 0);
    EXPECT_EQ(x86::RegModified(&x86::FindRegister("st5")->info, regs, after), 0);
    // Tags follow the same mapping: physical register 7 went from empty to valid, while tag1
    // describes physical register 0, valid before and after.
    EXPECT_EQ(x86::RegModified(&x86::FindRegister("tag0")->info, regs, after), 4);
    EXPECT_EQ(x86::RegModified(&x86::FindRegister("tag1")->info, regs, after), 0);
    // Without a move the same places are compared.
    EXPECT_EQ(x86::RegModified(&x86::FindRegister("st1")->info, regs, regs), 0);
}

TEST_F(KivvetRegSets, ContextItemsNameTheReadersRegisters) {
    struct Case {
        uint16_t item;
        const char *name;
    } cases[] = {  // the numbering both readers' register maps use
        {5, "eax"}, {6, "ebx"}, {7, "ecx"}, {8, "edx"}, {9, "esi"}, {10, "edi"}, {11, "ebp"}, {12, "esp"},
        {13, "efl"}, {14, "eip"}, {15, "ds"}, {16, "es"}, {17, "ss"}, {18, "cs"}, {19, "fs"}, {20, "gs"},
        {21, "st0"}, {28, "st7"}};
    for (const Case &c : cases) {
        const MadRegInfo *r = x86::RegFromContextItem(c.item);
        ASSERT_NE(r, nullptr) << c.item;
        EXPECT_STREQ(r->name, c.name);
    }
    EXPECT_EQ(x86::RegFromContextItem(4), nullptr);   // the data base, not a register
    // Items 21 to 28 cover st0 to st7, so 29 is the first number past them.
    EXPECT_EQ(x86::RegFromContextItem(29), nullptr);
}

TEST_F(KivvetRegSets, ValueListsOfTheFields) {
    // Returns the status together with the entries as (name, type) pairs. Type 0xffff goes with
    // entries that are fixed choices; a name of 0 with a real type, such as {0, 2} for eax, stands
    // for a free value of that type.
    auto list = [](const char *name) {
        const MadModifyEntry *entries = nullptr;
        uint16_t count = 0;
        MadStatus st = x86::RegSetModify(&x86::FindRegister(name)->info, &entries, &count);
        std::vector<std::pair<unsigned, unsigned>> out;
        for (uint16_t i = 0; i < count; ++i) out.push_back({entries[i].name, entries[i].type});
        return std::make_pair(st, out);
    };
    using Pairs = std::vector<std::pair<unsigned, unsigned>>;
    EXPECT_EQ(list("tag3").second, (Pairs{{38, 0xffff}, {39, 0xffff}, {40, 0xffff}, {41, 0xffff}}));
    // The entry without a name falls on 01, the reserved encoding of the x87 precision control. It
    // keeps its place in the list so that the later names still line up with their values.
    EXPECT_EQ(list("pc").second, (Pairs{{43, 0xffff}, {0, 0xffff}, {44, 0xffff}, {45, 0xffff}}));
    EXPECT_EQ(list("rc").second.size(), 4u);
    EXPECT_EQ(list("ic").second, (Pairs{{50, 0xffff}, {51, 0xffff}}));
    EXPECT_EQ(list("st").second.size(), 8u);
    EXPECT_EQ(list("st2").second, (Pairs{{0, 24}}));
    EXPECT_EQ(list("z").second.size(), 2u);
    EXPECT_EQ(list("ax").second, (Pairs{{0, 1}}));
    EXPECT_EQ(list("eax").second, (Pairs{{0, 2}}));
    EXPECT_EQ(list("xmm1").second, (Pairs{{0, 3}}));
    // For iptr the status is 1 rather than 0, so a caller has to look at the status before using
    // the list.
    EXPECT_EQ(list("iptr").first, 1);
}

// Gathers the outputs of one RegSetPiece call. The label is copied into a string, so it does not
// depend on what the returned pointer refers to after later calls.
struct Piece {
    std::string label;
    uint16_t labelWidth;
    const MadRegInfo *reg;
    MadTypeHandle type;
    uint16_t valueWidth;
};

class KivvetVectorSets : public KivvetRegSets {
protected:
    void SetUp() override {
        // The base set-up must come first, since it zeroes gConfig and would undo the levels
        // written below. It also fills sets with the CPU and FPU sets, which is why the list is
        // cleared before the next walk.
        KivvetRegSets::SetUp();
        gConfig[0] = 0x36;  // a 686 with MMX and XMM
        gConfig[1] = 6;
        sets.clear();
        // The mask 0x18 limits the walk to the vector sets, leaving MMX as sets[0] and XMM as
        // sets[1].
        x86::RegSetWalk(0x18, [](const MadRegSet *set, void *d) -> MadWalkResult {
            static_cast<std::vector<const MadRegSet *> *>(d)->push_back(set);
            return 0;
        }, &sets);
        ASSERT_EQ(sets.size(), 2u);
    }
    std::vector<Piece> Pieces(unsigned set) {
        std::vector<Piece> out;
        for (uint16_t p = 0;; ++p) {
            const char *label;
            Piece piece;
            if (x86::RegSetPiece(sets[set], regs, p, &label, &piece.labelWidth, &piece.reg, &piece.type,
                                 &piece.valueWidth) != 0)
                return out;
            piece.label = label;
            out.push_back(piece);
        }
    }
    // Lists the elements of one register as names with their bit positions. The positions count
    // from the start of the register block, not from the start of the register.
    std::vector<std::pair<std::string, unsigned>> Parts(unsigned set, const char *name) {
        std::vector<std::pair<std::string, unsigned>> parts;
        const MadRegInfo *parent = &x86::FindRegister(name)->info;
        x86::RegWalk(sets[set], parent, [](const MadRegInfo *r, void *d) -> MadWalkResult {
            static_cast<std::vector<std::pair<std::string, unsigned>> *>(d)->push_back({r->name, r->bit_start});
            return 0;
        }, &parts);
        return parts;
    }
};

TEST_F(KivvetVectorSets, RowsHoldTheChosenElementsAndXmmRowsEndWithMxcsr) {
    // Options without an element bit fall back to 64-bit elements, as the rows with options 0
    // show. With bytes an XMM row has 16 + 2 = 18 pieces, 144 in the whole set.
    struct Case {
        unsigned set;
        uint16_t options;  // 1 hex, 2 signed, 4 bytes ... 128 doubles
        unsigned elements, bits;
        MadTypeHandle type;
    } cases[] = {
        {0, 2 | 4, 8, 8, 8},   {0, 1 | 8, 4, 16, 1}, {0, 16, 2, 32, 14}, {0, 2 | 32, 1, 64, 11}, {0, 64, 2, 32, 22},
        {0, 0, 1, 64, 15},     {1, 1 | 4, 16, 8, 0}, {1, 2 | 8, 8, 16, 9}, {1, 16, 4, 32, 14}, {1, 1 | 32, 2, 64, 3},
        {1, 64, 4, 32, 22},    {1, 128, 2, 64, 23},  {1, 0, 2, 64, 15},
    };
    for (const Case &c : cases) {
        // Writes the set's options directly, bypassing RegSetToggle and its one-format rule. MMX
        // options are in regSet[2] and XMM options in regSet[3].
        state.regSet[2 + c.set] = c.options;
        unsigned columns = c.elements + (c.set ? 2 : 0);
        EXPECT_EQ(x86::RegSetGrouping(sets[c.set]), columns) << c.set << " " << c.options;
        auto pieces = Pieces(c.set);
        ASSERT_EQ(pieces.size(), 8 * columns) << c.set << " " << c.options;
        for (unsigned row = 0; row < 8; ++row) {
            // Bit positions in the register block. MMX registers share the 80-bit stack slots, so
            // mm2 starts at 736 + 160 = 896; with the top of stack at 0, row and slot agree. XMM
            // registers are packed every 128 bits, so xmm3 starts at 1376 + 384 = 1760.
            unsigned first = (c.set ? 1376 + 128 * row : 736 + 80 * row);
            for (unsigned k = 0; k < c.elements; ++k) {
                const Piece &p = pieces[row * columns + k];
                // Only the first element of a row carries the label; the rest have an empty one of
                // width 0.
                EXPECT_EQ(p.label, k ? "" : (c.set ? "XMM" : "MM") + std::to_string(row));
                EXPECT_EQ(p.labelWidth, k ? 0 : c.set ? 4 : 3);
                ASSERT_NE(p.reg, nullptr);
                EXPECT_EQ(p.reg->bit_start, first + k * c.bits) << row << " " << k;
                EXPECT_EQ(p.reg->bit_size, c.bits);
                EXPECT_EQ(p.type, c.type);
            }
        }
    }
    // The two pieces ending each XMM row: mxcsr and its fields, each flag
    // beside its mask.
    state.regSet[3] = 16;
    auto pieces = Pieces(1);
    const char *expected[8][2] = {{"mxcsr", "rc"}, {"ie", "im"}, {"de", "dm"}, {"ze", "zm"},
                                  {"oe", "om"},    {"ue", "um"}, {"pe", "pm"}, {"daz", "fz"}};
    // mxcsr follows xmm7, at 1376 + 8 * 128 = 2400. The flags are its bits 0 to 5 and their masks
    // bits 7 to 12, so each mask lies 7 above its flag; daz is bit 6, rc starts at 13 and fz is
    // 15.
    const unsigned bits[8][2] = {{2400, 2413}, {2400, 2407}, {2401, 2408}, {2402, 2409},
                                 {2403, 2410}, {2404, 2411}, {2405, 2412}, {2406, 2415}};
    for (unsigned row = 0; row < 8; ++row)
        for (unsigned k = 0; k < 2; ++k) {
            // Doublewords give four elements and two trailing pieces, six per row, so the trailing
            // pair starts at column 4.
            const Piece &p = pieces[row * 6 + 4 + k];
            EXPECT_EQ(p.label, expected[row][k]);
            EXPECT_EQ(p.labelWidth, std::strlen(expected[row][k]));
            EXPECT_STREQ(p.reg->name, expected[row][k]);
            EXPECT_EQ(p.reg->bit_start, bits[row][k]) << expected[row][k];
            // mxcsr keeps type 2 although the hexadecimal option is off here, so the set's number
            // format does not reach it.
            EXPECT_EQ(p.type, row == 0 ? (k ? 34 : 2) : 17) << expected[row][k];
            EXPECT_EQ(p.valueWidth, row == 0 ? (k ? 7 : 0) : 1) << expected[row][k];
        }
    // mxcsr's rounding field takes the same named values as the FPU's.
    const MadModifyEntry *entries;
    uint16_t count;
    ASSERT_EQ(x86::RegSetModify(pieces[4 + 1].reg, &entries, &count), 0);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(entries[0].name, 46);
}

TEST_F(KivvetVectorSets, VectorRegistersHaveTheirElementsAsParts) {
    auto mm = Parts(0, "mm2");
    // Eight bytes, four words, two doublewords and one quadword make 15; a register of twice the
    // width has 30. Parts come in that order, so xmm[26] is d2: 16 + 8 + 2.
    ASSERT_EQ(mm.size(), 15u);
    std::vector<std::string> names;
    for (auto &[name, bit] : mm) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "w0", "w1", "w2", "w3",
                                               "d0", "d1", "q0"}));
    EXPECT_EQ(mm[7].second, 896u + 56);
    EXPECT_EQ(mm[13].second, 896u + 32);
    auto xmm = Parts(1, "xmm3");
    ASSERT_EQ(xmm.size(), 30u);
    EXPECT_EQ(xmm[15], (std::pair<std::string, unsigned>{"b15", 1760 + 120}));
    EXPECT_EQ(xmm[26], (std::pair<std::string, unsigned>{"d2", 1760 + 64}));
    EXPECT_EQ(xmm[29], (std::pair<std::string, unsigned>{"q1", 1760 + 64}));
    EXPECT_TRUE(Parts(1, "mxcsr").empty());
    EXPECT_TRUE(Parts(0, "xmm3").empty());  // not a register of the MMX set
    // The mxcsr fields are registers of the XMM set.
    auto all = Walk(sets[1]);
    for (const char *n : {"mxcsr", "daz", "fz", "rc", "pm"}) EXPECT_EQ(all.count(n), 1u) << n;
}

TEST_F(KivvetVectorSets, MmxRowsReadAndCompareThePhysicalRegisters) {
    // mm n is physical register n; the block holds st(0)-st(7) from the top.
    for (unsigned i = 0; i < 8; ++i) regs[x86::kOffSt0 + 10 * i] = static_cast<uint8_t>(0x10 + i);
    uint8_t after[x86::kRegisterBlockSize];
    std::memcpy(after, regs, sizeof after);
    // A push: the top goes from 0 to 7, st(i+1) is the old st(i), physical
    // register 7 (the new st(0)) gets a new value.
    x86::PutU16(after, x86::kOffFpuStatus, 7 << 11);
    for (unsigned i = 1; i < 8; ++i) after[x86::kOffSt0 + 10 * i] = static_cast<uint8_t>(0x10 + i - 1);
    after[x86::kOffSt0] = 0x99;
    // With a single piece per row the piece number is also the row number, which the loop relies
    // on.
    state.regSet[2] = 1 | 32;  // hexadecimal quadwords: one piece per row
    for (unsigned row = 0; row < 8; ++row) {
        const char *label;
        uint16_t lw, vw;
        const MadRegInfo *reg;
        MadTypeHandle type;
        // The piece is looked up with the block after the push, because its top of stack decides
        // which slot holds mm n.
        ASSERT_EQ(x86::RegSetPiece(sets[0], after, static_cast<uint16_t>(row), &label, &lw, &reg, &type, &vw), 0);
        // With the top at 7, physical register n is in slot n + 1, modulo 8. Row 0 reads slot 1,
        // which holds 0x10, and row 7 reads slot 0, the new value.
        EXPECT_EQ(after[reg->bit_start / 8], row == 7 ? 0x99 : 0x10 + row) << row;
        // The register found for the new top must still be matched by physical number in the old
        // block: for row 0 that is slot 1 after and slot 0 before, both 0x10.
        EXPECT_EQ(x86::RegModified(reg, regs, after), row == 7 ? 4 : 0) << row;
    }
}

}  // namespace

namespace {

// A stack register the tag calls special: an infinity or a NaN is named,
// a denormal shows as its number.
TEST_F(KivvetRegSets, SpecialStackRegistersAreNamedOrShownAsNumbers) {
    // Without a coprocessor, column 0 would have no register and none of the types expected below.
    gConfig[1] = 1;
    struct Case {
        uint16_t exponent;  // with the sign
        uint64_t mantissa;
        const char *text;  // null: shown as a number
    } cases[] = {
        {0x7fff, 0x8000000000000000u, "+Inf"},  {0xffff, 0x8000000000000000u, "-Inf"},
        {0x7fff, 0xc000000000000000u, "+QNaN"}, {0xffff, 0xc000000000000000u, "-QNaN"},
        {0x7fff, 0xa000000000000000u, "+SNaN"}, {0x0000, 0x0000000000000001u, nullptr},
    };
    for (const Case &c : cases) {
        // The mantissa takes bytes 0 to 7, lowest first, and the sign and exponent go into bytes 8
        // and 9.
        for (int i = 0; i < 8; ++i) regs[x86::kOffSt0 + i] = static_cast<uint8_t>(c.mantissa >> (8 * i));
        x86::PutU16(regs, x86::kOffSt0 + 8, c.exponent);
        // The lowest pair is 10, the special tag. It covers denormals too, so the tag alone cannot
        // choose between a name and a number.
        x86::PutU16(regs, x86::kOffFpuTag, 0xfffe);  // st0 special, the others empty
        const char *label;
        uint16_t lw, vw;
        const MadRegInfo *reg;
        MadTypeHandle type;
        ASSERT_EQ(x86::RegSetPiece(sets[1], regs, 0, &label, &lw, &reg, &type, &vw), 0);
        if (c.text == nullptr) {
            EXPECT_EQ(type, 24);  // the 10-byte real the host formats
            continue;
        }
        ASSERT_EQ(type, x86::kSpecialRealType) << c.text;
        MadTypeInfoRecord info;
        x86::TypeInfo(type, &info);
        char text[32];
        // Goes in as the size of the buffer and comes back as the length of the text, without the
        // terminator.
        uint16_t length = sizeof text;
        ASSERT_EQ(x86::TypeToString(10, &info, regs + x86::kOffSt0, &length, text), 0);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(length, std::strlen(c.text));
    }
}

}  // namespace

// The flags and small fields (type 17) are the plug-in's to format: their
// value as a number in the radix asked for.
TEST(KivvetTypes, FlagsAndSmallFieldsAreTheirValues) {
    MadTypeInfoRecord info;
    x86::TypeInfo(x86::kFieldType, &info);
    // Digits come without a prefix or padding, and hexadecimal letters are capitals: 12 gives C in
    // radix 16 and 12 in radix 10.
    struct Case {
        uint8_t value;
        uint16_t radix;
        const char *text;
    } cases[] = {{0, 16, "0"}, {1, 16, "1"}, {5, 10, "5"}, {3, 2, "11"}, {12, 16, "C"}, {12, 10, "12"}};
    for (const Case &c : cases) {
        char text[8];
        // Set afresh for each case, because the call replaces it with the text length, which would
        // be too small a buffer size for the next one.
        uint16_t length = sizeof text;
        ASSERT_EQ(x86::TypeToString(c.radix, &info, &c.value, &length, text), 0) << int(c.value);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(length, std::strlen(c.text));
    }
}
