// The MMX and XMM register rows against gdb: a 32-bit program loads known
// contents into mm0-mm7, xmm0-xmm7 and mxcsr and stops; gdb prints the
// registers' raw bits and its element views (p, p/x, p/u, p/f), the block is
// built from the raw bits, and every element piece of every format, formatted
// by the host's number services, must give gdb's value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hosting/mad_types.h"
#include "madplugins/x86/addr.h"
#include "madplugins/x86/regs.h"
#include "madplugins/x86/regsets.h"
#include "madplugins/x86/types.h"
#include "madplugins/x86/x86_decode.h"
#include "tests/support/shell.h"

namespace {

// One printed value of gdb: the views of a vector register by name ("v4_float"
// gives its four elements, "uint128" one), or a scalar under "".
using Views = std::map<std::string, std::vector<std::string>>;

Views Parse(const std::string &value) {
    Views views;
    size_t at = 0;
    auto skip = [&] { while (at < value.size() && (value[at] == ' ' || value[at] == ',')) ++at; };
    if (value.empty() || value[0] != '{') {
        views[""] = {value};
        return views;
    }
    ++at;
    while (at < value.size() && value[at] != '}') {
        skip();
        size_t eq = value.find(" = ", at);
        if (eq == std::string::npos) break;
        std::string name = value.substr(at, eq - at);
        at = eq + 3;
        std::vector<std::string> &items = views[name];
        if (value[at] == '{') {
            size_t end = value.find('}', at);
            std::istringstream list(value.substr(at + 1, end - at - 1));
            for (std::string item; std::getline(list, item, ',');) items.push_back(item.substr(item[0] == ' '));
            at = end + 1;
        } else {
            size_t end = value.find_first_of(",}", at);
            items.push_back(value.substr(at, end - at));
            at = end;
        }
        skip();
    }
    return views;
}

// One gdb session over the program: its commands (run first; "c" goes on to
// the next stop) and what each print command printed.
struct GdbSession {
    std::vector<std::string> commands;
    std::vector<std::string> values;  // of the commands that print, in order

    bool Run(const std::string &program) {
        std::string line = "timeout 60 gdb -batch -nx -ex 'set print repeats unlimited' "
                           "-ex 'set print elements unlimited' -ex run";
        for (const std::string &c : commands) line += " -ex '" + c + "'";
        std::istringstream lines(ShellOutput(line + " " + program + " 2>/dev/null"));
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("$", 0) == 0 && l.find(" = ") != std::string::npos) values.push_back(l.substr(l.find(" = ") + 3));
        return values.size() == static_cast<size_t>(std::count_if(commands.begin(), commands.end(), [](auto &c) {
                   return c[0] == 'p';
               }));
    }
    // What the print command `command` printed at stop `stop` (0 the first).
    std::string Raw(const std::string &command, int stop = 0) const {
        size_t printed = 0;
        int stops = 0;
        for (const std::string &c : commands) {
            if (c == "c") ++stops;
            else if (stops == stop && c == command) return values.at(printed);
            if (c[0] == 'p') ++printed;
        }
        return "";
    }
    Views Value(const std::string &command, int stop = 0) const { return Parse(Raw(command, stop)); }
};

uint8_t gConfig[8];

struct Format {
    const char *name;
    uint16_t options;  // the set's toggle word
    const char *gdbView;
    const char *gdbForm;  // "", "/x", "/u" or "/f"
};
// Toggle bits: 1 hexadecimal, 2 signed, then the formats byte, word, dword,
// qword, float, double.
const Format kFormats[] = {
    {"signed bytes", 2 | 4, "v16_int8", ""},      {"hex bytes", 1 | 4, "v16_int8", "/x"},
    {"unsigned bytes", 4, "v16_int8", "/u"},      {"signed words", 2 | 8, "v8_int16", ""},
    {"hex words", 1 | 8, "v8_int16", "/x"},       {"unsigned words", 8, "v8_int16", "/u"},
    {"signed dwords", 2 | 16, "v4_int32", ""},    {"hex dwords", 1 | 16, "v4_int32", "/x"},
    {"unsigned dwords", 16, "v4_int32", "/u"},    {"signed qwords", 2 | 32, "v2_int64", ""},
    {"hex qwords", 1 | 32, "v2_int64", "/x"},     {"unsigned qwords", 32, "v2_int64", "/u"},
    {"floats", 64, "v4_float", ""},               {"doubles", 128, "v2_double", ""},
};

// The name of gdb's view of an MMX register for an XMM view name.
std::string MmxView(const std::string &xmmView) {
    if (xmmView == "v16_int8") return "v8_int8";
    if (xmmView == "v8_int16") return "v4_int16";
    if (xmmView == "v4_int32" || xmmView == "v4_float") return "v2_int32";
    return "uint64";
}

std::string PieceText(const uint8_t *block, const MadRegInfo *reg, MadTypeHandle type) {
    MadTypeInfoRecord info;
    x86::TypeInfo(type, &info);
    char text[80];
    uint16_t length = sizeof text;
    if (HostTypeToString(x86::TypePreferredRadix(type), info, block + reg->bit_start / 8, &length, text, nullptr) != 0)
        return "(no text)";
    return text;
}

// Our text against gdb's: integers by value (gdb drops leading zeros),
// reals to the digits the host prints.
bool SameValue(const std::string &ours, const std::string &gdb, MadTypeHandle type) {
    bool real = type == 22 || type == 23;
    if (!real) {
        int radix = x86::TypePreferredRadix(type);
        if (gdb[0] == '-') return std::strtoll(ours.c_str(), nullptr, radix) == std::strtoll(gdb.c_str(), nullptr, 0);
        return std::strtoull(ours.c_str(), nullptr, radix) == std::strtoull(gdb.c_str(), nullptr, 0);
    }
    long double a = std::strtold(ours.c_str(), nullptr), b = std::strtold(gdb.c_str(), nullptr);
    if (std::isnan(b) || std::isnan(a)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    if (std::isinf(b) || b == 0) return a == b;
    return std::fabs(a - b) <= std::fabs(b) * (type == 22 ? 1e-6L : 1e-14L);
}

class KivvetVectorsGdb : public ::testing::Test {
protected:
    void SetUp() override {
        x86::HostSeam s = x86::GetHostSeam();
        gConfig[0] = 0x36;  // a 686 with MMX and XMM
        gConfig[1] = 6;
        s.SystemConfig = [](void *) -> const uint8_t * { return gConfig; };
        x86::SetHostSeam(s);
        x86::StateInit(&state);
        x86::SetCurrentState(&state);
        x86::RegSetWalk(0x18, [](const MadRegSet *set, void *d) -> MadWalkResult {
            static_cast<std::vector<const MadRegSet *> *>(d)->push_back(set);
            return 0;
        }, &sets);
        ASSERT_EQ(sets.size(), 2u);
    }
    // The pieces of a set's rows in one format: per row, the element texts.
    std::vector<std::vector<std::pair<std::string, MadTypeHandle>>> Rows(unsigned set, uint16_t options,
                                                                         const uint8_t *block) {
        state.regSet[2 + set] = options;
        unsigned columns = x86::RegSetGrouping(sets[set]);
        std::vector<std::vector<std::pair<std::string, MadTypeHandle>>> rows;
        for (uint16_t p = 0;; ++p) {
            const char *label;
            uint16_t lw, vw;
            const MadRegInfo *reg;
            MadTypeHandle type;
            if (x86::RegSetPiece(sets[set], block, p, &label, &lw, &reg, &type, &vw) != 0) break;
            if (p % columns == 0) rows.emplace_back();
            // XMM rows end with two pieces of mxcsr, bit fields of one to 32 bits.
            if (reg && reg->bit_size >= 8 && reg->bit_start < x86::kOffMxcsr * 8)
                rows.back().push_back({PieceText(block, reg, type), type});
        }
        return rows;
    }
    x86::State state;
    std::vector<const MadRegSet *> sets;
};

uint64_t Hex(const std::string &s) { return std::strtoull(s.c_str(), nullptr, 16); }

void PutHex(uint8_t *out, const std::string &hex, unsigned bytes) {
    std::string digits = hex.substr(hex.rfind('x') + 1);
    digits.insert(0, bytes * 2 - digits.size(), '0');
    for (unsigned i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(Hex(digits.substr(2 * (bytes - 1 - i), 2)));
}

// The block as the trap fills it from the processor at the first stop (top
// of stack 0, so the stack slots hold mm0-mm7).
void FirstStopBlock(const GdbSession &gdb, uint8_t *block) {
    for (int r = 0; r < 8; ++r) {
        PutHex(block + x86::kOffSt0 + 10 * r, gdb.Value("p/x $mm" + std::to_string(r))["uint64"].at(0), 8);
        PutHex(block + x86::kOffXmm0 + 16 * r, gdb.Value("p/x $xmm" + std::to_string(r))["uint128"].at(0), 16);
    }
    PutHex(block + x86::kOffMxcsr, gdb.Value("p/x $mxcsr")[""].at(0), 4);
    PutHex(block + x86::kOffFpuStatus, gdb.Value("p/x $fstat")[""].at(0), 2);
}

TEST_F(KivvetVectorsGdb, EveryElementOfEveryFormatIsGdbsValue) {
    GdbSession gdb;
    for (const char *form : {"", "/x", "/u"})
        for (int r = 0; r < 8; ++r) {
            gdb.commands.push_back("p" + std::string(form) + " $mm" + std::to_string(r));
            gdb.commands.push_back("p" + std::string(form) + " $xmm" + std::to_string(r));
        }
    for (int r = 0; r < 8; ++r) gdb.commands.push_back("p/f $mm" + std::to_string(r) + ".v2_int32");
    gdb.commands.push_back("p/x $mxcsr");
    gdb.commands.push_back("p/x $fstat");
    ASSERT_TRUE(gdb.Run(KIVVET_VECTORS_PROGRAM)) << "gdb did not stop the program";
    uint8_t block[x86::kRegisterBlockSize] = {};
    FirstStopBlock(gdb, block);
    ASSERT_EQ(x86::GetU32(block, x86::kOffMxcsr), 0xdfe0u);

    for (const Format &f : kFormats) {
        for (unsigned set = 0; set < 2; ++set) {
            if (set == 0 && f.options == 128) continue;  // MMX has no double format
            auto rows = Rows(set, f.options, block);
            ASSERT_EQ(rows.size(), 8u) << f.name;
            for (unsigned r = 0; r < 8; ++r) {
                std::string reg = (set ? "$xmm" : "$mm") + std::to_string(r);
                std::string view = set ? f.gdbView : MmxView(f.gdbView);
                // gdb has no float view of an MMX register: its doublewords as floats.
                std::vector<std::string> expected = f.options == 64 && set == 0
                                                        ? Parse("{v = " + gdb.Raw("p/f " + reg + ".v2_int32") + "}")["v"]
                                                        : gdb.Value("p" + std::string(f.gdbForm) + " " + reg)[view];
                ASSERT_EQ(rows[r].size(), expected.size()) << f.name << " " << reg;
                for (size_t k = 0; k < expected.size(); ++k)
                    EXPECT_TRUE(SameValue(rows[r][k].first, expected[k], rows[r][k].second))
                        << f.name << " " << reg << " element " << k << ": ours " << rows[r][k].first << ", gdb "
                        << expected[k];
            }
        }
    }
}

// After emms and two pushes the top of stack is 6: the block's slots hold
// st(0)-st(7), and mm n is the physical register n, st((n - 6) mod 8). Rows
// 0-5 keep the first stop's mm0-mm5; rows 6 and 7 are the mantissas of the
// pushed pi and 1. (gdb's own $mm0-$mm7 here read st((n + 6) mod 8), so they
// are compared with gdb's raw stack registers instead.)
TEST_F(KivvetVectorsGdb, MmxRowsFollowThePhysicalRegistersWhenTheTopMoves) {
    GdbSession gdb;
    for (int r = 0; r < 8; ++r) gdb.commands.push_back("p/x $mm" + std::to_string(r));
    for (const char *c : {"p/x $xmm0", "p/x $xmm1", "p/x $xmm2", "p/x $xmm3", "p/x $xmm4", "p/x $xmm5", "p/x $xmm6",
                          "p/x $xmm7", "p/x $mxcsr", "p/x $fstat", "c"})
        gdb.commands.push_back(c);
    for (int r = 0; r < 8; ++r) gdb.commands.push_back("p/x $st" + std::to_string(r));
    gdb.commands.push_back("p/x $fstat");
    ASSERT_TRUE(gdb.Run(KIVVET_VECTORS_PROGRAM)) << "gdb did not stop the program twice";
    uint8_t block[x86::kRegisterBlockSize] = {};
    FirstStopBlock(gdb, block);
    for (int r = 0; r < 8; ++r) PutHex(block + x86::kOffSt0 + 10 * r, gdb.Raw("p/x $st" + std::to_string(r), 1), 10);
    PutHex(block + x86::kOffFpuStatus, gdb.Raw("p/x $fstat", 1), 2);
    ASSERT_EQ((x86::GetU16(block, x86::kOffFpuStatus) >> 11) & 7, 6);

    auto rows = Rows(0, 1 | 32, block);  // hexadecimal quadwords
    ASSERT_EQ(rows.size(), 8u);
    for (unsigned r = 0; r < 6; ++r) {
        ASSERT_EQ(rows[r].size(), 1u);
        EXPECT_EQ(std::strtoull(rows[r][0].first.c_str(), nullptr, 16),
                  std::strtoull(gdb.Value("p/x $mm" + std::to_string(r))["uint64"].at(0).c_str(), nullptr, 16))
            << "mm" << r;
    }
    EXPECT_EQ(std::strtoull(rows[6][0].first.c_str(), nullptr, 16), 0xc90fdaa22168c235u);  // pi
    EXPECT_EQ(std::strtoull(rows[7][0].first.c_str(), nullptr, 16), 0x8000000000000000u);  // 1
}

}  // namespace
