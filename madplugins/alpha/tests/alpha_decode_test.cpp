// The Alpha AXP decoder: table cases of the raw and pseudo forms, and the
// differential comparison with libopcodes (which always writes its aliases
// and symbolic register names, so ours run with pseudo instructions and
// symbolic names on) over every opcode and function code, random words, the
// compiler's code and the C library.
#include <gtest/gtest.h>

#include <bfd.h>

#include <algorithm>
#include <set>

#include "madplugins/alpha/alpha_decode.h"
#include "madplugins/risc/tests/decode_cases.h"
using namespace alpha;
#include "madplugins/alpha/alpha_tables.h"

namespace {

using riscmp::Canon;
using riscmp::ExpectClean;

// The qualifier letters after "/" in one order for both sides.
void SortQualifiers(Canon &c) {
    size_t slash = c.mnemonic.find('/');
    if (slash != std::string::npos) std::sort(c.mnemonic.begin() + static_cast<long>(slash) + 1, c.mnemonic.end());
}

std::string Hex(uint32_t v) { return std::to_string(v); }

const char *Explain(uint32_t word, Canon &o, Canon &u) {
    unsigned op = word >> 26;
    if (!o.valid && u.valid && (u.mnemonic == "fetch" || u.mnemonic == "fetch_m"))
        return "fetch and fetch_m of the 21064 (oracle: later processors)";
    if (!o.valid || !u.valid) return nullptr;
    SortQualifiers(o);
    SortQualifiers(u);
    static const std::pair<const char *, const char *> kSynonyms[] = {
        {"or", "bis"}, {"andnot", "bic"}, {"xornot", "eqv"}, {"jcr", "jsr_coroutine"}};
    for (auto &[theirs, ours] : kSynonyms)
        if (o.mnemonic == theirs) o.mnemonic = ours;
    // PALcode functions by name.
    if (op == 0 && u.mnemonic == "call_pal" && o.mnemonic != "call_pal") {
        o.mnemonic = "call_pal";
        o.operands = {Hex(word & 0x3ffffff)};
        return "";
    }
    if (o.mnemonic == "unop" && o.operands.empty() && u.mnemonic == "ldq_u" && u.operands.size() == 2 &&
        u.operands[0] == "zero") {
        if (u.operands[1] == "0(sp)") {  // the encoding of unop itself
            o = u;
            return "";
        }
        return "unop: ldq_u into the zero register (the oracle leaves out its operands)";
    }
    // libopcodes' negl/v and negq/v: the /v forms from the zero register.
    if ((o.mnemonic == "negl/v" || o.mnemonic == "negq/v") && o.operands.size() == 2) {
        o.mnemonic = o.mnemonic == "negl/v" ? "subl/v" : "subq/v";
        o.operands.insert(o.operands.begin(), "zero");
        return "";
    }
    if ((o.mnemonic.rfind("negf", 0) == 0 || o.mnemonic.rfind("negg", 0) == 0) && o.operands.size() == 2) {
        o.mnemonic.replace(0, 4, o.mnemonic[3] == 'f' ? "subf" : "subg");
        o.operands.insert(o.operands.begin(), "f31");
        return "";
    }
    // lda and ldah from the zero register without "(zero)".
    if ((o.mnemonic == "lda" || o.mnemonic == "ldah") && o.operands.size() == 2 &&
        o.operands[1].find('(') == std::string::npos) {
        if (o.mnemonic == "lda") {
            o.mnemonic = "mov";
            std::swap(o.operands[0], o.operands[1]);
        } else {
            o.operands[1] += "(zero)";
        }
        return "";
    }
    // Jumps: libopcodes writes jmp with a zero ra as its target register
    // alone, and ret with its usual registers and hint as the bare name.
    if (o.mnemonic == "jmp" && o.operands.size() == 1 && u.operands.size() == 3 && u.operands[0] == "zero") {
        u.operands = {u.operands[1]};
        return o.str() == u.str() ? "jmp through a zero ra (the oracle leaves out the hint)" : nullptr;
    }
    if (o.mnemonic == "ret" && o.operands.empty()) o.operands = {"0(ra)", "1"};
    if ((o.mnemonic == "ret") && u.operands.size() == 2) u.operands.insert(u.operands.begin(), "zero");
    if ((o.mnemonic == "ret") && o.operands.size() == 2) o.operands.insert(o.operands.begin(), "zero");
    if ((o.mnemonic == "rpcc") && o.operands.size() == 2 && u.operands.size() == 1) {
        o.operands.pop_back();  // rb, which later processors read
        return "";
    }
    return "";  // the spellings above, compared again
}

bool Known(const std::string &m) {
    static const std::set<std::string> names =
        riscmp::TableNames(alpha_tables::kPool, alpha_tables::kInstructions, alpha_tables::kInstructionCount);
    std::string base = m.substr(0, m.find('/'));
    static const std::set<std::string> aliases = {"or", "andnot", "xornot", "jcr", "unop", "negf", "negg", "nop", "fnop",
                                                  "mov", "clr", "fclr", "not", "negl", "negq", "sextl", "fabs", "fmov",
                                                  "fneg", "negs", "negt"};
    return names.count(base) || aliases.count(base);
}

riscmp::Arch Arch() {
    return {"alpha", bfd_arch_alpha, 0, nullptr, false, Handle(), kFormatPseudo | kFormatSymbolic, Explain, Known};
}

std::string Text(uint32_t word, unsigned flags, uint32_t vma = 0x120000000u & 0xffffffffu) {
    return riscmp::OursText(Arch(), word, flags, vma);
}

TEST(AlphaDecode, RawAndPseudoForms) {
    ASSERT_EQ(DisasmStartup(), 0);
    const unsigned pseudo = kFormatPseudo | kFormatSymbolic;
    const riscmp::FormCase cases[] = {
        {0x47ff041f, 0, "bis r31,r31,r31"},
        {0x47ff041f, pseudo, "nop"},
        {0x47e10402, pseudo, "mov t0,t1"},
        {0x47e3341f, pseudo, "mov 0x19,zero"},
        {0x203f0005, pseudo, "mov 0x5,t0"},
        {0x23defff0, pseudo, "lda sp,-0x10(sp)"},
        {0x6bfa8001, pseudo, "ret 0x0(ra),0x1"},
        {0x6bfa8001, 0, "ret r31,0x0(r26),0x1"},
        {0xc3e00002, pseudo, "br 0x2000000c"},
        {0x5fe1041f, pseudo, "fabs f1,f31"},
        {0x5be21023, pseudo, "negs f2,f3"},
        {0x5be21c21, pseudo, "subt/d f31,f2,f1"},
        {0x5822e800, pseudo, "adds/imsu f1,f2,f0"},  // /suim: the flags' order c d i m s u v
        {0x5be20583, 0, "cvtts/c f2,f3"},
        {0x5c2104a4, 0, "????"},                    // mf_fpcr with differing registers
        {0x40221c01, 0, "addq/v r1,0x10,r1"},
        {0x00000080, 0, "call_pal 0x80"},
    };
    for (const riscmp::FormCase &c : cases) EXPECT_EQ(Text(c.word, c.flags, 0x20000000), c.text) << std::hex << c.word;
}

TEST(AlphaDiff, EveryOpcodeAndFunctionCode) {
    riscmp::Tally t;
    riscmp::Arch a = Arch();
    const uint32_t fills[] = {0x00000000, 0x03ff0000 | 0x1f, 0x00221003, 0x03e20001, 0x0021e000};
    for (uint32_t op = 0; op < 64; ++op)
        for (uint32_t fn = 0; fn < 2048; ++fn)
            for (uint32_t fill : fills) riscmp::Compare(a, op << 26 | (fill & 0x03ff001f) | fn << 5, 0x20000000, t);
    ExpectClean(t, "alpha opcodes");
}

TEST(AlphaDiff, RandomWords) {
    riscmp::Tally t;
    riscmp::Random(Arch(), 1000000, 4, t);
    ExpectClean(t, "alpha random");
}

TEST(AlphaDiff, CompilerCodeAndTheCLibrary) {
    const std::string corpus = GREDDLE_CORPUS;
    for (const std::string &file : {corpus + "/o2.o", corpus + "/o0.o", corpus + "/ev4.o",
                                    std::string("/usr/alpha-linux-gnu/lib/libc.so.6.1")}) {
        std::vector<riscmp::Code> code;
        bool big = true;
        std::string error;
        ASSERT_TRUE(riscmp::ReadElfCode(file, code, big, error)) << error;
        ASSERT_FALSE(big);
        riscmp::Tally t;
        for (auto &c : code) riscmp::Sweep(Arch(), c.words, c.vma, t);
        EXPECT_GT(t.compared, 10u) << file;
        ExpectClean(t, file.c_str());
    }
}

}  // namespace
