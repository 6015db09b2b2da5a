// The MIPS decoder: table cases of the raw and pseudo forms, and the
// differential comparison with libopcodes (R4000, raw forms, numbered
// registers) over every primary and extended opcode, random words, the
// compiler's code and the C library, in both byte orders.
#include <gtest/gtest.h>

#include <bfd.h>

#include <set>

#include "madplugins/mips/mips_decode.h"
#include "madplugins/risc/tests/decode_cases.h"
using namespace mips;
#include "madplugins/mips/mips_tables.h"

namespace {

using riscmp::Canon;
using riscmp::ExpectClean;

// Explained differences of convention between libopcodes and our forms.
const char *Explain(uint32_t word, Canon &o, Canon &u) {
    // The R4000 oracle knows the R3000's rfe only as a coprocessor 0 code.
    if (u.valid && u.mnemonic == "rfe" && o.mnemonic == "c0") return "rfe of the R3000 (oracle: c0 0x10)";
    if (!o.valid || !u.valid) return nullptr;
    // libopcodes writes the division's implicit destination $0.
    if ((o.mnemonic == "div" || o.mnemonic == "divu" || o.mnemonic == "ddiv" || o.mnemonic == "ddivu") &&
        o.operands.size() == 3 && o.operands[0] == "0") {
        o.operands.erase(o.operands.begin());
        return "";
    }
    // libopcodes leaves out jalr's link register when it is $31.
    if (o.mnemonic == "jalr" && o.operands.size() == 1) {
        o.operands.insert(o.operands.begin(), "31");
        return "";
    }
    // Aliases libopcodes keeps even with raw forms asked for: dli for ori
    // from $0, neg and its kin for a subtraction from $0.
    if (o.mnemonic == "dli" && o.operands.size() == 2) {
        o.mnemonic = "ori";
        o.operands.insert(o.operands.begin() + 1, "0");
        return "";
    }
    static const std::pair<const char *, const char *> kNegations[] = {
        {"neg", "sub"}, {"negu", "subu"}, {"dneg", "dsub"}, {"dnegu", "dsubu"}};
    for (auto &[alias, raw] : kNegations)
        if (o.mnemonic == alias && o.operands.size() == 2) {
            o.mnemonic = raw;
            o.operands.insert(o.operands.begin() + 1, "0");
            return "";
        }
    // The floating control registers by their names.
    if ((o.mnemonic == "cfc1" || o.mnemonic == "ctc1") && o.operands.size() == 2) {
        if (o.operands[1] == "c1_fcsr") o.operands[1] = "31";
        if (o.operands[1] == "c1_fir") o.operands[1] = "0";
        return "";
    }
    (void)word;
    return nullptr;
}

bool Known(const std::string &m) {
    static const std::set<std::string> names =
        riscmp::TableNames(mips_tables::kPool, mips_tables::kInstructions, mips_tables::kInstructionCount);
    if (names.count(m)) return true;
    size_t dot = m.rfind('.');
    return dot != std::string::npos && names.count(m.substr(0, dot));
}

riscmp::Arch Arch(bool big) {
    return {"mips", bfd_arch_mips, bfd_mach_mips4000, "no-aliases,gpr-names=numeric,fpr-names=numeric,cp0-names=numeric",
            big, big ? BigEndianHandle() : Handle(), 0, Explain, Known};
}

std::string Text(uint32_t word, unsigned flags, uint32_t vma = 0x400000) {
    return riscmp::OursText(Arch(false), word, flags, vma);
}

TEST(MipsDecode, RawAndPseudoForms) {
    ASSERT_EQ(DisasmStartup(), 0);
    const riscmp::FormCase cases[] = {
        {0x00000000, 0, "sll $0,$0,0x0"},
        {0x00000000, kFormatPseudo, "nop"},
        {0x24020005, kFormatPseudo, "li $2,0x5"},
        {0x24020005, kFormatPseudo | kFormatSymbolic, "li v0,0x5"},
        {0x2402fff0, 0, "addiu $2,$0,-0x10"},
        {0x00801025, kFormatPseudo, "move $2,$4"},            // or $2,$4,$0
        {0x00041021, kFormatPseudo, "move $2,$4"},            // addu $2,$0,$4
        {0x1000fffe, kFormatPseudo, "b 0x3ffffc"},            // beq $0,$0
        {0x1040fffe, kFormatPseudo, "beq $2,$0,0x3ffffc"},    // keeps its name
        {0x0320f809, kFormatPseudo, "jalr $25"},
        {0x0320f809, 0, "jalr $31,$25"},
        {0x0c000010, 0, "jal 0x40"},
        {0x03e00008, kFormatSymbolic, "jr ra"},
        {0x8fbf001c, kFormatSymbolic, "lw ra,0x1c(sp)"},
        {0x46220032, 0, "c.eq.d f0,f2"},
        {0x46800020, 0, "cvt.s.w f0,f0"},
        {0x4443f800, kFormatSymbolic, "cfc1 v1,$31"},         // a control register keeps its number
        {0x400c6000, kFormatSymbolic, "mfc0 t4,$12"},
        {0x00430174, 0, "teq $2,$3,0x5"},
        {0x0000000d, 0, "break"},
        {0x0001000d, 0, "break 0x1"},
        {0x00000050, 0, "????"},                              // mfhi with its must-be-zero shift field set
        {0x0000004f, 0, "????"},                              // sync with a stype
        {0x00000000, kFormatUpperName | kFormatUpperRegs | kFormatPseudo, "NOP"},
        {0x8fbf001c, kFormatUpperName | kFormatUpperRegs | kFormatSymbolic, "LW RA,0x1c(SP)"},
    };
    for (const riscmp::FormCase &c : cases) EXPECT_EQ(Text(c.word, c.flags), c.text) << std::hex << c.word;
}

// The same bytes decode by the handle's byte order.
TEST(MipsDecode, ByteOrderOfTheHandle) {
    riscmp::Arch be = Arch(true);
    std::string raw;
    riscmp::Ours(be, 0x03e00008, 0x400000, &raw);
    EXPECT_EQ(raw, "jr $31");
}

TEST(MipsDiff, EveryOpcodeAndFunctionField) {
    riscmp::Tally t;
    riscmp::Arch a = Arch(false);
    // Every primary opcode with every value of the fields the R4000 extends
    // it by (function, rs and rt), over a few register and immediate fills.
    const uint32_t fills[] = {0x00000000, 0x03ffffff, 0x00a52945, 0x0129a800, 0x001f07c0};
    for (uint32_t op = 0; op < 64; ++op)
        for (uint32_t sel = 0; sel < 64; ++sel)
            for (uint32_t fill : fills) {
                riscmp::Compare(a, op << 26 | (fill & ~0x3fu) | sel, 0x400000, t);
                riscmp::Compare(a, op << 26 | (fill & ~(0x1fu << 21)) | (sel & 0x1f) << 21, 0x400000, t);
                riscmp::Compare(a, op << 26 | (fill & ~(0x1fu << 16)) | (sel & 0x1f) << 16, 0x400000, t);
                riscmp::Compare(a, op << 26 | 0x10u << 21 | (fill & 0x1fffc0) | sel, 0x400000, t);
                riscmp::Compare(a, op << 26 | 0x11u << 21 | (fill & 0x1fffc0) | sel, 0x400000, t);
                riscmp::Compare(a, op << 26 | 0x14u << 21 | (fill & 0x1fffc0) | sel, 0x400000, t);
                riscmp::Compare(a, op << 26 | 0x15u << 21 | (fill & 0x1fffc0) | sel, 0x400000, t);
            }
    ExpectClean(t, "mips opcodes");
}

TEST(MipsDiff, RandomWordsBothByteOrders) {
    for (bool big : {false, true}) {
        riscmp::Tally t;
        riscmp::Random(Arch(big), 500000, big ? 2 : 1, t);
        ExpectClean(t, big ? "mips random (big-endian)" : "mips random (little-endian)");
    }
}

TEST(MipsDiff, CompilerCodeAndTheCLibrary) {
    const std::string corpus = YASTIN_CORPUS;
    for (const std::string &file : {corpus + "/be.o", corpus + "/le.o", corpus + "/be64.o", corpus + "/fp.o",
                                    std::string("/usr/mips-linux-gnu/lib/libc.so.6"),
                                    std::string("/usr/mipsel-linux-gnu/lib/libc.so.6")}) {
        std::vector<riscmp::Code> code;
        bool big = false;
        std::string error;
        ASSERT_TRUE(riscmp::ReadElfCode(file, code, big, error)) << error;
        riscmp::Tally t;
        for (auto &c : code) riscmp::Sweep(Arch(big), c.words, c.vma, t);
        EXPECT_GT(t.compared, 10u) << file;
        ExpectClean(t, file.c_str());
    }
}

}  // namespace
