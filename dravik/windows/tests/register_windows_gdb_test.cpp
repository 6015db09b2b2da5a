// The floating-point, MMX and XMM register windows on a live gcc -m32
// program that loaded known x87, MMX and SSE contents, against gdb stopped
// in the same routine of the same program: every row's value equal to
// gdb's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dig/ascii_case.h"
#include "hosting/mad_manager.h"
#include "dravik/batch/headless_ui.h"
#include "dravik/expr/register_modify.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/mstate.h"
#include "dravik/tests/debugger_process.h"
#include "dravik/windows/data_window_items.h"
#include "dravik/windows/tests/bare_window.h"

namespace {

constexpr int kMenuFirstToggle = 1303;
// The MMX and XMM sets' toggle bits: hexadecimal, signed, then the element
// formats byte, word, doubleword, quadword, float, double.
constexpr int kToggleHex = 0, kToggleQword = 5, kToggleFloat = 6, kToggleDouble = 7;

// gdb over a program: its commands after `run`, and what each printed.
std::string Gdb(const std::string &how, const std::vector<std::string> &commands, const std::string &program = "") {
    std::string line = "timeout 60 gdb -nx -batch -ex 'set print repeats unlimited' " + how;
    for (const std::string &c : commands) line += " -ex '" + c + "'";
    return ShellOutput(line + " " + program + " 2>/dev/null");
}
std::string GdbStoppedIn(const char *routine, std::vector<std::string> commands) {
    commands.push_back("kill");
    return Gdb("-ex 'break " + std::string(routine) + "' -ex run", commands, RunProgramPath("fpu_vectors"));
}

// The values gdb's print commands gave, in order ("$1 = ...").
std::vector<std::string> Printed(const std::string &out) {
    std::vector<std::string> values;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("$", 0) == 0 && line.find(" = ") != std::string::npos) values.push_back(line.substr(line.find(" = ") + 3));
    return values;
}

// One view of a printed vector register ("v4_float = {1.5, ...}"), element
// by element; a scalar view ("uint128 = 0x...") is one element.
std::vector<std::string> View(const std::string &value, const std::string &name) {
    size_t at = value.find(name + " = ");
    if (at == std::string::npos) return {};
    at += name.size() + 3;
    std::vector<std::string> items;
    if (value[at] != '{') {
        items.push_back(value.substr(at, value.find_first_of(",}", at) - at));
        return items;
    }
    std::istringstream list(value.substr(at + 1, value.find('}', at) - at - 1));
    for (std::string item; std::getline(list, item, ',');) items.push_back(item.substr(item[0] == ' '));
    return items;
}

// A decimal number as sign, significant digits and the power of ten of the
// first one, so that "+2.500000E+0000" and "-2.5" compare digit for digit.
std::string Digits(const std::string &text) {
    std::string digits;
    int point = -1, exponent = 0;
    char sign = '+';
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++];
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') point = static_cast<int>(digits.size());
        else if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
        else if (c == 'e' || c == 'E') {
            exponent = std::stoi(text.substr(i + 1));
            break;
        } else return "not a number: " + text;
    }
    if (point < 0) point = static_cast<int>(digits.size());
    size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos) return std::string(1, sign) + "0";
    int power = exponent + point - 1 - static_cast<int>(lead);
    digits = digits.substr(lead);
    digits.erase(digits.find_last_not_of('0') + 1);
    return std::string(1, sign) + digits + "e" + std::to_string(power);
}

// How many digits a number shows, from its first non-zero one (all of a zero).
int SignificantDigits(const std::string &text) {
    std::string digits;
    for (char c : text.substr(0, text.find_first_of("eE"))) if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    size_t lead = digits.find_first_not_of('0');
    return lead == std::string::npos ? static_cast<int>(digits.size()) : static_cast<int>(digits.size() - lead);
}

// A value rounded to `digits` significant digits, as Digits gives it.
std::string Rounded(long double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%+.*Le", std::max(digits, 1) - 1, value);
    return Digits(text);
}

// The window's pieces row by row: label (without its colon) and value.
using Cells = std::vector<std::vector<std::pair<std::string, std::string>>>;
Cells RowsOf(BareWindow &win) {
    Cells rows;
    for (int r = 0; r < win.w.info->numRows(&win.w); ++r) {
        std::vector<std::string> t = win.Row(r);
        rows.emplace_back();
        for (size_t i = 0; i + 1 < t.size(); i += 2) {
            std::string label = t[i];
            if (!label.empty() && label.back() == ':') label.pop_back();
            rows.back().push_back({label, t[i + 1]});
        }
    }
    return rows;
}

void StopIn(const char *routine) {
    if (Value("eip") == Value(("&" + std::string(routine)).c_str())) return;  // an earlier test stopped here
    RunTypedCommand(("break " + std::string(routine)).c_str());
    RunTypedCommand("go");
    ASSERT_EQ(Value("eip"), Value(("&" + std::string(routine)).c_str())) << "not stopped in " << routine;
}

// What `print` writes for an expression.
std::string Printed(const char *expression) {
    testing::internal::CaptureStdout();
    RunTypedCommand(("print " + std::string(expression)).c_str());
    std::string out = testing::internal::GetCapturedStdout();
    size_t at = out.rfind("LOG: ");
    return at == std::string::npos ? out : out.substr(at + 5, out.find('\n', at) - at - 5);
}

void Toggle(BareWindow &win, int bit) { win.w.info->menuItem(&win.w, kMenuFirstToggle + bit, AUINoRow, 0); }

// Our element text against gdb's: integers by value in the type's radix,
// reals as the same single or double.
void ExpectElement(const std::string &ours, const std::string &gdb, MadTypeHandle type, const std::string &where) {
    MadTypeInfoRecord info;
    MADTypeInfo(type, &info);
    if (info.kind == kMadTypeReal) {
        // gdb prints enough digits to give the element back exactly; ours
        // must be that element rounded to the digits it shows.
        long double exact = info.bits == 32 ? std::strtof(gdb.c_str(), nullptr) : std::strtod(gdb.c_str(), nullptr);
        long double shown = std::strtold(ours.c_str(), nullptr);
        if (std::isnan(exact) || std::isinf(exact)) {
            EXPECT_EQ(std::isnan(shown), std::isnan(exact)) << where << ": " << ours << ", gdb " << gdb;
            EXPECT_EQ(std::isinf(shown), std::isinf(exact)) << where << ": " << ours << ", gdb " << gdb;
            EXPECT_EQ(std::signbit(shown), std::signbit(exact)) << where << ": " << ours << ", gdb " << gdb;
            return;
        }
        EXPECT_EQ(Digits(ours), Rounded(exact, SignificantDigits(ours))) << where << ": " << ours << ", gdb " << gdb;
        return;
    }
    int radix = MADTypePreferredRadix(type);
    bool negative = gdb[0] == '-';
    if (negative) EXPECT_EQ(std::strtoll(ours.c_str(), nullptr, radix), std::strtoll(gdb.c_str(), nullptr, 0)) << where;
    else EXPECT_EQ(std::strtoull(ours.c_str(), nullptr, radix), std::strtoull(gdb.c_str(), nullptr, 0)) << where;
    EXPECT_EQ(ours.find_first_not_of("0123456789ABCDEFabcdef-+"), std::string::npos) << where << ": " << ours;
}

class RegisterWindowsGdb : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartDebuggerOn("fpu_vectors"); }
    static void TearDownTestSuite() { FiniAll(); }
};

// gdb's view of an element format of mm and xmm registers.
struct Format {
    std::vector<int> toggles;  // flipped from the window's first format
    const char *mmView, *xmmView, *form;
};

TEST_F(RegisterWindowsGdb, MmxAndXmmRowsEqualGdb) {
    StopIn("at_vectors");
    std::vector<std::string> commands;
    for (const char *form : {"p", "p/x"})
        for (int r = 0; r < 8; ++r)
            for (const char *set : {"$mm", "$xmm"}) commands.push_back(std::string(form) + " " + set + std::to_string(r));
    commands.push_back("p/x $mxcsr");
    std::vector<std::string> gdb = Printed(GdbStoppedIn("at_vectors", commands));
    ASSERT_EQ(gdb.size(), commands.size()) << "gdb did not stop";
    auto gdb_value = [&](const std::string &command) {
        for (size_t i = 0; i < commands.size(); ++i)
            if (commands[i] == command) return gdb[i];
        return std::string();
    };
    uint32_t mxcsr = static_cast<uint32_t>(std::stoul(gdb.back(), nullptr, 16));

    // The windows open on signed bytes; from there to hexadecimal
    // quadwords, and (XMM) to floats and doubles.
    const Format formats[] = {
        {{}, "v8_int8", "v16_int8", "p"},
        {{kToggleQword, kToggleHex}, "uint64", "v2_int64", "p/x"},
        {{kToggleFloat}, nullptr, "v4_float", "p"},
        {{kToggleDouble}, nullptr, "v2_double", "p"},
    };
    for (bool xmm : {false, true}) {
        std::unique_ptr<BareWindow> win(OpenRegisters(xmm ? kRegClassXmm : kRegClassMmx, 200));
        auto *d = static_cast<RegisterWindowData *>(win->w.extra);
        for (const Format &f : formats) {
            const char *view = xmm ? f.xmmView : f.mmView;
            if (view == nullptr) continue;
            for (int bit : f.toggles) Toggle(*win, bit);
            Cells rows = RowsOf(*win);
            ASSERT_EQ(rows.size(), 8u) << view;
            for (int r = 0; r < 8; ++r) {
                std::string reg = (xmm ? "xmm" : "mm") + std::to_string(r);
                std::vector<std::string> expected = View(gdb_value(std::string(f.form) + " $" + reg), view);
                ASSERT_FALSE(expected.empty()) << reg << " " << view;
                // The register's name labels its first element.
                std::string label = rows[r][0].first;
                for (char &c : label) c = text::AsciiLower(c);
                EXPECT_EQ(label, reg);
                // An element's full name (the edit prompt's title) names its register.
                char full[64] = "";
                MADRegFullName(d->pieceTable[r * d->columns].reg, sizeof full, full);
                EXPECT_EQ(std::string(full).rfind(reg + ".", 0), 0u) << full;
                ASSERT_EQ(rows[r].size(), expected.size() + (xmm ? 2 : 0)) << reg << " " << view;
                for (size_t k = 0; k < expected.size(); ++k) {
                    const RegisterPieceInfo &p = d->pieceTable[r * d->columns + k];
                    ExpectElement(rows[r][k].second, expected[k], p.type,
                                  reg + " " + view + " element " + std::to_string(k));
                }
            }
        }
        if (!xmm) continue;
        // The two mxcsr pieces at the end of each XMM row: the word and its
        // rounding field, then each exception's flag beside its mask.
        const char *names[] = {"ie", "im", "de", "dm", "ze", "zm", "oe", "om", "ue", "um", "pe", "pm", "daz", "fz"};
        const int bits[] = {0, 7, 1, 8, 2, 9, 3, 10, 4, 11, 5, 12, 6, 15};
        std::map<std::string, std::string> shown;
        for (const auto &row : RowsOf(*win))
            for (size_t k = row.size() - 2; k < row.size(); ++k) shown[row[k].first] = row[k].second;
        EXPECT_EQ(std::stoul(shown["mxcsr"], nullptr, 16), mxcsr);
        const char *rounding[] = {"nearest", "down", "up", "chop"};
        EXPECT_EQ(shown["rc"], rounding[(mxcsr >> 13) & 3]);
        for (size_t i = 0; i < std::size(names); ++i)
            EXPECT_EQ(shown[names[i]], std::to_string((mxcsr >> bits[i]) & 1)) << names[i];
    }
}

// gdb's "info float": per physical register its tag, raw bits and value;
// the status and control words' fields by name.
struct FloatInfo {
    struct Physical {
        std::string tag, raw, value;
    } physical[8];
    unsigned top = 0;
    std::string precision, rounding;
};

FloatInfo ParseInfoFloat(const std::string &out) {
    FloatInfo f;
    std::regex reg_line(R"(^(=>)? *R([0-7]): (\w+) +0x([0-9a-f]{20}) *(\S*))");
    std::regex field(R"(^ +(TOP|PC|RC): (.*\S) *$)");
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, reg_line)) f.physical[std::stoi(m[2])] = {m[3], m[4], m[5]};
        else if (std::regex_search(line, m, field)) {
            if (m[1] == "TOP") f.top = static_cast<unsigned>(std::stoul(m[2]));
            else if (m[1] == "PC") f.precision = m[2];
            else f.rounding = m[2];
        }
    }
    return f;
}

// gdb's names of the fields against the window's.
std::string TagName(const std::string &gdb) { return gdb == "Special" ? "Nan" : gdb; }
std::string PrecisionName(const std::string &gdb) {
    std::string first = gdb.substr(0, gdb.find(' '));
    for (char &c : first) c = text::AsciiLower(c);
    return first;
}
std::string RoundingName(const std::string &gdb) {
    const std::map<std::string, std::string> names = {
        {"Round to nearest", "nearest"}, {"Round down", "down"}, {"Round up", "up"}, {"Round toward zero", "chop"}};
    auto it = names.find(gdb);
    return it != names.end() ? it->second : gdb;
}

// Window label -> value of every FPU piece, against gdb's state.
void ExpectFpuEqualsGdb(BareWindow &win, const std::string &gdb_out) {
    FloatInfo f = ParseInfoFloat(gdb_out);
    std::vector<std::string> words = Printed(gdb_out);
    ASSERT_EQ(words.size(), 6u) << gdb_out;
    uint32_t status = std::stoul(words[0], nullptr, 16), control = std::stoul(words[1], nullptr, 16);
    ASSERT_EQ(f.top, (status >> 11) & 7);
    std::map<std::string, std::string> shown;
    for (const auto &row : RowsOf(win))
        for (const auto &[label, value] : row)
            if (!label.empty()) shown[label] = value;
    ASSERT_EQ(shown.size(), 43u);
    for (unsigned i = 0; i < 8; ++i) {
        const FloatInfo::Physical &p = f.physical[(f.top + i) & 7];
        std::string st = "ST(" + std::to_string(i) + ")", value = shown[st];
        EXPECT_EQ(shown["TAG(" + std::to_string(i) + ")"], TagName(p.tag)) << st;
        if (p.tag == "Empty") {
            EXPECT_EQ(value.find_first_not_of('?'), std::string::npos) << st << " shows " << value;
        } else if (p.value.find("NaN") != std::string::npos || p.value.find("Inf") != std::string::npos) {
            // gdb leaves out a NaN's sign; the raw bits have it.
            std::string sign = p.raw[0] >= '8' ? "-" : "+";
            EXPECT_EQ(value, p.value[0] == '+' || p.value[0] == '-' ? p.value : sign + p.value) << st;
        } else {
            EXPECT_EQ(Digits(value), Digits(p.value)) << st << " shows " << value << ", gdb " << p.value;
        }
    }
    struct Bit {
        const char *label;
        uint32_t word;
        int bit;
    } bits[] = {{"ie", status, 0}, {"de", status, 1},  {"ze", status, 2},  {"oe", status, 3}, {"ue", status, 4},
                {"pe", status, 5}, {"sf", status, 6},  {"es", status, 7},  {"c0", status, 8}, {"c1", status, 9},
                {"c2", status, 10}, {"c3", status, 14}, {"im", control, 0}, {"dm", control, 1}, {"zm", control, 2},
                {"om", control, 3}, {"um", control, 4}, {"pm", control, 5}, {"iem", control, 7}};
    for (const Bit &b : bits) EXPECT_EQ(shown[b.label], std::to_string((b.word >> b.bit) & 1)) << b.label;
    EXPECT_EQ(shown["st"], std::to_string(f.top));
    EXPECT_EQ(std::stoul(shown["status"], nullptr, 16), status);
    EXPECT_EQ(std::stoul(shown["control"], nullptr, 16), control);
    EXPECT_EQ(shown["pc"], PrecisionName(f.precision));
    EXPECT_EQ(shown["rc"], RoundingName(f.rounding));
    EXPECT_EQ(shown["ic"], (control >> 12) & 1 ? "affine" : "projective");
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%04lX:%08lX", std::stoul(words[3], nullptr, 16), std::stoul(words[2], nullptr, 16));
    EXPECT_EQ(shown["iptr"], pointer);
    std::snprintf(pointer, sizeof pointer, "%04lX:%08lX", std::stoul(words[5], nullptr, 16), std::stoul(words[4], nullptr, 16));
    EXPECT_EQ(shown["optr"], pointer);
}

const std::vector<std::string> kFpuCommands = {"info float", "p/x $fstat", "p/x $fctrl", "p/x $fioff",
                                               "p/x $fiseg", "p/x $fooff", "p/x $foseg"};

TEST_F(RegisterWindowsGdb, FpuRowsEqualGdb) {
    StopIn("at_reals");
    std::string gdb = GdbStoppedIn("at_reals", kFpuCommands);
    std::unique_ptr<BareWindow> win(OpenRegisters(kRegClassFpu, 200));
    ExpectFpuEqualsGdb(*win, gdb);
    // The fixture's stack: a NaN, zero, -2.5, pi and one, three slots empty.
    ASSERT_EQ(ParseInfoFloat(gdb).physical[4].tag, "Zero");

}

// A real the window writes goes through the assignment's text: it keeps
// every bit of the value, whatever radix is in effect.
TEST_F(RegisterWindowsGdb, AnEditedRealKeepsEveryBitInAnyRadix) {
    StopIn("at_reals");
    const MadRegInfo *st2 = nullptr, *st3 = nullptr;
    std::unique_ptr<BareWindow> win(OpenRegisters(kRegClassFpu, 200));
    auto *d = static_cast<RegisterWindowData *>(win->w.extra);
    for (int n = 0; n < d->pieces; ++n) {
        const MadRegInfo *reg = d->pieceTable[n].reg;
        if (reg != nullptr && std::strcmp(reg->name, "st2") == 0) st2 = reg;
        if (reg != nullptr && std::strcmp(reg->name, "st3") == 0) st3 = reg;
    }
    ASSERT_NE(st2, nullptr);
    ASSERT_NE(st3, nullptr);
    // pi with its last mantissa bit flipped (21 digits tell it from pi),
    // and 10^25, exact in the 10-byte real, whose shortest text has no point.
    uint8_t values[2][kMostItemBytes] = {};
    RegisterValue(CurrentRegisters(), st3, values[0]);
    values[0][0] ^= 1;
    RealToBytes(1e25L, values[1]);
    for (const uint8_t *value : values)
        for (const char *radix : {"16", "10"}) {
            RunTypedCommand((std::string("set radix ") + radix).c_str());
            HeadlessDirective("#!answer yes");
            ASSERT_TRUE(ModifyRegisterRecorded(st2, value)) << radix;
            uint8_t now[kMostItemBytes] = {};
            RegisterValue(CurrentRegisters(), st2, now);
            EXPECT_EQ(std::memcmp(now, value, 10), 0) << "radix " << radix << ", st2 " << Printed("st2");
            RunTypedCommand("undo");
        }
}

}  // namespace
