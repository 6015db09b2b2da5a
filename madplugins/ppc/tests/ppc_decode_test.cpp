// The PowerPC decoder: table cases of the raw and pseudo forms, and the
// differential comparison with libopcodes (the 601 with its POWER forms
// and the 64-bit operations, raw mnemonics) over every primary and
// extended opcode, random words, the compiler's code and the C library.
#include <gtest/gtest.h>

#include <bfd.h>

#include <set>

#include "madplugins/ppc/ppc_decode.h"
#include "madplugins/risc/tests/decode_cases.h"
using namespace ppc;
#include "madplugins/ppc/ppc_tables.h"

namespace {

using riscmp::Canon;
using riscmp::ExpectClean;

// "4*cr1+eq", "cr1+eq" or "eq" as the condition bit's number.
bool ConditionBit(const std::string &s, std::string &out) {
    // The position in this array is the bit's offset within its field, so "4*cr1+eq" becomes 1 * 4
    // + 2 = 6.
    static const char *const kBits[4] = {"lt", "gt", "eq", "so"};
    unsigned field = 0;
    std::string rest = s;
    // The length check ensures that a name follows the plus sign. The field is read as a single
    // digit, which is enough for cr0 to cr7.
    if (rest.rfind("4*cr", 0) == 0 && rest.size() > 6 && rest[5] == '+') {
        field = static_cast<unsigned>(rest[4] - '0');
        rest = rest.substr(6);
    }
    for (unsigned i = 0; i < 4; ++i)
        if (rest == kBits[i]) {
            out = std::to_string(field * 4 + i);
            return true;
        }
    // The output string is left as it was, so the caller can keep the operand's own text.
    return false;
}

bool DropTrailingZero(Canon &o, size_t count) {
    // Both the count and the "0" must match, so a nonzero extra operand stays and still shows up
    // as a difference.
    if (o.operands.size() == count + 1 && o.operands.back() == "0") {
        o.operands.pop_back();
        return true;
    }
    return false;
}

// Explained differences of convention between libopcodes and our forms.
const char *Explain(uint32_t word, Canon &o, Canon &u) {
    // Fields that later processors added to these forms.
    if (o.valid && !u.valid) {
        // In this branch libopcodes accepts a word that our decoder rejects. The masks pick out
        // the bits of the field named in each answer, so the same mnemonic with those bits clear
        // is not excused.
        if (o.mnemonic == "sync" && o.operands.size() == 1) return "sync with an L field (later processors)";
        if ((o.mnemonic.rfind("bclr", 0) == 0 || o.mnemonic.rfind("bcctr", 0) == 0) && (word & 0x1800))
            return "branch to register with a BH hint (later processors)";
        if ((o.mnemonic == "tlbie") && (word & 0x00200000)) return "tlbie with an L field (later processors)";
        if ((o.mnemonic == "dcbt" || o.mnemonic == "dcbtst" || o.mnemonic == "dcbf") && (word & 0x03e00000))
            return "cache hint field (later processors)";
        if (o.mnemonic == "mtmsr" && (word & 0x00010000)) return "mtmsr with an L field (later processors)";
        if (o.mnemonic.rfind("mtfsf", 0) == 0 && (word & 0x02010000)) return "mtfsf with L and W fields (later processors)";
        // Unlike its neighbours this case looks at no bits, so any sc that libopcodes alone
        // accepts is explained.
        if (o.mnemonic == "sc") return "sc with a LEV field or reserved bits set (later processors)";
        if (o.mnemonic == "mtfsfi" && (word & 0x00010000)) return "mtfsfi with a W field (later processors)";
        if ((o.mnemonic == "lwarx" || o.mnemonic == "ldarx") && (word & 1)) return "lwarx with an EH hint (later processors)";
        // A null result leaves the difference unexplained.
        return nullptr;
    }
    // The oracle's 64-bit dialect leaves out the 32-bit segment registers.
    if (!o.valid && u.valid &&
        (u.mnemonic == "mfsr" || u.mnemonic == "mfsrin" || u.mnemonic == "mtsr" || u.mnemonic == "mtsrin"))
        return "segment-register moves of 32-bit processors (64-bit oracle)";
    // From here on both sides have decoded the word, and the two results are brought to a common
    // spelling in place.
    if (!o.valid || !u.valid) return nullptr;
    // The 601 dialect's POWER names for the PowerPC instructions.
    static const std::pair<const char *, const char *> kPowerNames[] = {
        {"lm", "lmw"}, {"stm", "stmw"}, {"lsi", "lswi"}, {"lsx", "lswx"}, {"stsi", "stswi"}, {"stsx", "stswx"},
        {"lu", "lwzu"}, {"lux", "lwzux"}, {"stu", "stwu"}, {"stux", "stwux"}};
    // The renaming has to come before the mnemonics are compared, or lm and lmw would count as
    // different instructions.
    for (auto &[power, name] : kPowerNames)
        if (o.mnemonic == power) o.mnemonic = name;
    if (o.mnemonic != u.mnemonic) return nullptr;
    // The mask is compared as decimal text, 4294967295, the form to_string gives it.
    if (o.mnemonic == "mfcr" && o.operands.size() == 2 && o.operands[1] == std::to_string(0xffffffffu))
        o.operands.pop_back();  // libopcodes' field mask of the one-field form
    // libopcodes gives the field as a bare number, so 1 becomes cr1 to match our operand.
    if ((o.mnemonic == "mtfsfi" || o.mnemonic == "mtfsfi.") && !o.operands.empty()) o.operands[0] = "cr" + o.operands[0];
    // The condition bits by name; our condition-bit registers by number.
    bool branch = o.mnemonic.rfind("bc", 0) == 0;
    // Names on the libopcodes side turn into numbers and the loop after this one strips crb from
    // ours, so eq and crb2 both end as 2.
    for (size_t i = 0; i < o.operands.size(); ++i) {
        std::string n;
        if (ConditionBit(o.operands[i], n)) o.operands[i] = n;
    }
    for (auto &op : u.operands)
        if (op.rfind("crb", 0) == 0) op = op.substr(3);
    // The count is fixed at BO and BI here; the next group takes it from our own operand list
    // instead.
    if (branch && (o.mnemonic == "bclr" || o.mnemonic == "bcctr" || o.mnemonic == "bclrl" || o.mnemonic == "bcctrl"))
        DropTrailingZero(o, 2);  // the BH field, 0
    if (o.mnemonic == "sync" || o.mnemonic == "tlbie" || o.mnemonic == "dcbt" || o.mnemonic == "dcbtst" ||
        o.mnemonic == "dcbf" || o.mnemonic == "mtmsr" || o.mnemonic == "mtfsfi" || o.mnemonic == "mtfsfi." ||
        o.mnemonic == "sc" || o.mnemonic == "lwarx" || o.mnemonic == "ldarx")
        DropTrailingZero(o, u.operands.size());
    // Two trailing fields can be zero at once, so this loops where the other forms drop a single
    // operand. It keeps the first two, the mask and the source register.
    if (o.mnemonic == "mtfsf" || o.mnemonic == "mtfsf.")
        while (o.operands.size() > 2 && o.operands.back() == "0") o.operands.pop_back();
    // A zero rA written as the value 0.
    for (size_t i = 0; i < o.operands.size() && i < u.operands.size(); ++i) {
        // The text is changed only where our side shows r0 at the same position, so a zero that
        // stands for a plain number there is still compared as it is.
        if (o.operands[i] == "0" && u.operands[i] == "r0") o.operands[i] = "r0";
        // "8(0)" becomes "8(r0)": the three characters from the parenthesis on are replaced and
        // the displacement is kept.
        size_t p = o.operands[i].find("(0)");
        if (p != std::string::npos && u.operands[i].find("(r0)") != std::string::npos)
            o.operands[i].replace(p, 3, "(r0)");
    }
    // An empty but non-null answer means that the mnemonics agree and the operands have been
    // rewritten; whatever still differs between them is not excused here.
    return "";
}

bool Known(const std::string &m) {
    // Built on the first call and kept, since the comparisons run over hundreds of thousands of
    // words.
    static const std::set<std::string> names =
        riscmp::TableNames(ppc_tables::kPool, ppc_tables::kInstructions, ppc_tables::kInstructionCount);
    // The name is looked up before each letter is removed, so one that itself ends in o, l or a is
    // found whole. "addo." loses the period and then the o to reach add; three removals are the
    // limit.
    std::string s = m;
    // The suffixes o . l a that flags add.
    for (int k = 0; k < 3 && !names.count(s) && !s.empty() && std::string("o.la").find(s.back()) != std::string::npos; ++k)
        s.pop_back();
    return names.count(s) != 0;
}

riscmp::Arch Arch() {
    // The fields are positional. The raw option keeps libopcodes from printing simplified
    // mnemonics, which would not match our raw names.
    return {"ppc", bfd_arch_powerpc, bfd_mach_ppc, "raw,601,64", true, Handle(), 0, Explain, Known};
}

std::string Text(uint32_t word, unsigned flags, uint32_t vma = 0x10000) {
    // The address matters for relative branches: 0x4182fff8 at the default 0x10000 prints 0xfff8
    // as its target.
    return riscmp::OursText(Arch(), word, flags, vma);
}

TEST(PpcDecode, RawAndPseudoForms) {
    // A failed startup ends the test here instead of failing each case below.
    ASSERT_EQ(DisasmStartup(), 0);
    const riscmp::FormCase cases[] = {
        {0x38610010, 0, "addi r3,r1,0x10"},
        {0x38600010, kFormatPseudo, "li r3,0x10"},
        {0x3863fff0, kFormatPseudo, "subi r3,r3,0x10"},
        {0x3c60ffff, kFormatPseudo, "lis r3,-0x1"},
        {0x7c631e15, 0, "addo. r3,r3,r3"},           // OE and Rc: o before the period
        {0x7c832378, kFormatPseudo, "mr r3,r4"},
        {0x60000000, kFormatPseudo, "nop"},
        {0x60000000, 0, "ori r0,r0,0x0"},
        {0x7c0802a6, kFormatPseudo, "mflr r0"},
        {0x7c8903a6, kFormatPseudo, "mtctr r4"},
        {0x7c7f42a6, kFormatPseudo, "mfpvr r3"},       // pvr is read-only: mfspr has a name, mtspr not
        {0x7c7f43a6, kFormatPseudo, "mtspr 0x11f,r3"},
        {0x7c7142a6, kFormatPseudo, "mfsprg r3,0x1"},
        {0x7c0004ac, 0, "sync"},
        {0x2c030000, 0, "cmpi cr0,0,r3,0x0"},
        {0x2c830005, kFormatPseudo, "cmpwi cr1,r3,0x5"},
        {0x7fe00008, kFormatPseudo, "trap"},
        {0x0c830000, kFormatPseudo, "tweqi r3,0x0"},
        {0x4182fff8, 0, "bc 0x0c,0x02,0xfff8"},
        {0x4182fff8, kFormatPseudo, "beq 0xfff8"},
        {0x4186fff8, kFormatPseudo, "beq cr1,0xfff8"},
        {0x4200fff8, kFormatPseudo, "bdnz 0xfff8"},
        {0x4106fff8, kFormatPseudo, "bdnzt cr1+eq,0xfff8"},
        {0x4e800020, kFormatPseudo, "blr"},
        {0x4e800021, kFormatPseudo, "blrl"},
        {0x4e800420, kFormatPseudo, "bctr"},
        {0x4c820020, kFormatPseudo, "bnelr"},
        {0x48000011, 0, "bl 0x10010"},
        {0x4800000e, 0, "ba 0xc"},
        {0x7c000024, 0, "????"},
    };
    // The word is printed in hexadecimal on failure, so it can be found in the table above.
    for (const riscmp::FormCase &c : cases) EXPECT_EQ(Text(c.word, c.flags), c.text) << std::hex << c.word;
}

// The same bytes read little-endian decode as another instruction.
TEST(PpcDecode, WordsAreByteSwapped) {
    riscmp::Arch a = Arch();
    std::string raw;
    riscmp::Ours(a, 0x4e800020, 0x10000, &raw);
    EXPECT_EQ(raw, "bclr 0x14,0x00");
    a.bigEndian = false;  // the bytes 20 00 80 4e: subfic
    riscmp::Ours(a, 0x4e800020, 0x10000, &raw);
    EXPECT_EQ(raw, "subfic r0,r0,-0x7fb2");
}

TEST(PpcDiff, EveryPrimaryAndExtendedOpcode) {
    riscmp::Tally t;
    riscmp::Arch a = Arch();
    // The mask 0x03fff800 keeps the fill to bits 11 to 25, clear of the primary opcode, the
    // extended opcode and bit 0. In forms with an immediate, the extended opcode loop varies the
    // immediate instead. Five fills and two low bits over 65536 opcode pairs make 655360 words.
    const uint32_t fills[] = {0x00000000, 0x03ffffff, 0x0062a000, 0x01094a00, 0x00a50000};
    for (uint32_t op = 0; op < 64; ++op)
        for (uint32_t xo = 0; xo < 1024; ++xo)
            for (uint32_t fill : fills)
                for (uint32_t low : {0u, 1u}) riscmp::Compare(a, op << 26 | (fill & 0x03fff800) | xo << 1 | low, 0x10000, t);
    ExpectClean(t, "ppc opcodes");
}

TEST(PpcDiff, RandomWords) {
    riscmp::Tally t;
    riscmp::Random(Arch(), 1000000, 3, t);
    ExpectClean(t, "ppc random");
}

TEST(PpcDiff, CompilerCodeAndTheCLibrary) {
    const std::string corpus = TOLMAR_CORPUS;
    for (const std::string &file : {corpus + "/o2.o", corpus + "/o0.o", corpus + "/fp.o",
                                    std::string("/usr/powerpc-linux-gnu/lib/libc.so.6")}) {
        std::vector<riscmp::Code> code;
        bool big = false;
        std::string error;
        // A file that is missing or cannot be read fails the test and is not skipped.
        ASSERT_TRUE(riscmp::ReadElfCode(file, code, big, error)) << error;
        // Arch describes big-endian words, so a little-endian file would be decoded as other
        // instructions.
        ASSERT_TRUE(big);
        // A fresh tally for each file makes the minimum below apply to each one separately; a file
        // that yields almost no code cannot hide behind the others.
        riscmp::Tally t;
        for (auto &c : code) riscmp::Sweep(Arch(), c.words, c.vma, t);
        EXPECT_GT(t.compared, 10u) << file;
        ExpectClean(t, file.c_str());
    }
}

}  // namespace
