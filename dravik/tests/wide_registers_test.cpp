// The x87, MMX and XMM registers as expression values, through dravik-batch
// against gdb stopped in the same routine of the same gcc -m32 program with
// known register contents: every register printed whole in radix 10 and 16,
// assignments written whole (the whole register, or one element of it), and
// whatever cannot be held refused with the register left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dig/ascii_case.h"
#include "dravik/tests/exec_batch.h"

namespace {

constexpr const char *kProgram = "fpu_vectors";

// gdb's answers to its commands after stopping in routine ("$n = ..."), in order.
std::vector<std::string> GdbPrinted(const char *routine, const std::vector<std::string> &commands) {
    std::string line = "timeout 60 gdb -nx -batch -ex 'break " + std::string(routine) + "' -ex run";
    for (const std::string &c : commands) line += " -ex '" + c + "'";
    std::string out = ShellOutput(line + " -ex kill " + RunProgramPath(kProgram) + " 2>/dev/null");
    std::vector<std::string> values;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("$", 0) == 0 && l.find(" = ") != std::string::npos) values.push_back(l.substr(l.find(" = ") + 3));
    return values;
}

// Our answers, one per command: what the command logged or the error it
// reported. Each command is followed by a marker print, so a command that
// logs nothing (an assignment) answers "".
constexpr const char *kMarker = "print \"end\"";
std::vector<std::string> OursPrinted(const char *routine, const std::vector<std::string> &commands) {
    // The first marker closes the stop's own output.
    std::vector<std::string> lines = {"break " + std::string(routine), "go", kMarker};
    for (const std::string &c : commands) {
        lines.push_back(c);
        lines.push_back(kMarker);
    }
    lines.push_back("quit");
    std::string out = RunBatch(kProgram, lines);
    std::vector<std::string> answers;
    std::string answer;
    bool started = false;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        if (l == "LOG: 'end'" || l == "LOG: \"end\"") {
            if (started) answers.push_back(answer);
            started = true;
            answer.clear();
        } else if (started) {
            answer += (answer.empty() ? "" : "\n") + (l.rfind("LOG: ", 0) == 0 ? l.substr(5) : l);
        }
    }
    return answers;
}

// A number text as lower-case digits without a radix prefix or leading zeros.
std::string Plain(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return text::AsciiLower(c); });
    if (text.rfind("0x", 0) == 0) text = text.substr(2);
    size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
}

}  // namespace

TEST(WideRegisters, MmAndXmmPrintWholeAsGdbShowsThem) {
    std::vector<std::string> ours_commands = {"set radix 10"}, gdb_commands;
    for (int r = 0; r < 8; ++r) {
        ours_commands.push_back("print xmm" + std::to_string(r));
        gdb_commands.push_back("p $xmm" + std::to_string(r) + ".uint128");
        ours_commands.push_back("print mm" + std::to_string(r));
        gdb_commands.push_back("p/u $mm" + std::to_string(r) + ".uint64");
    }
    ours_commands.push_back("set radix 16");
    for (int r = 0; r < 8; ++r) {
        ours_commands.push_back("print xmm" + std::to_string(r));
        gdb_commands.push_back("p/x $xmm" + std::to_string(r) + ".uint128");
        ours_commands.push_back("print mm" + std::to_string(r));
        gdb_commands.push_back("p/x $mm" + std::to_string(r) + ".uint64");
    }
    std::vector<std::string> gdb = GdbPrinted("at_vectors", gdb_commands);
    ASSERT_EQ(gdb.size(), gdb_commands.size()) << "gdb did not stop";
    std::vector<std::string> ours = OursPrinted("at_vectors", ours_commands);
    ASSERT_EQ(ours.size(), ours_commands.size());
    for (size_t i = 0, g = 0; i < ours_commands.size(); ++i) {
        if (ours_commands[i].rfind("set", 0) == 0) continue;
        bool hex = g >= 16;
        EXPECT_EQ(Plain(ours[i]), Plain(gdb[g])) << ours_commands[i] << (hex ? " (radix 16)" : " (radix 10)");
        ++g;
    }
}

TEST(WideRegisters, StackRealsPrintAsGdbShowsThem) {
    // st0 holds a NaN; st1 to st4 zero, -2.5, pi and one.
    std::vector<std::string> ours_commands, gdb_commands;
    for (int r = 1; r <= 4; ++r) {
        ours_commands.push_back("print st" + std::to_string(r));
        gdb_commands.push_back("p $st" + std::to_string(r));
    }
    std::vector<std::string> gdb = GdbPrinted("at_reals", gdb_commands);
    ASSERT_EQ(gdb.size(), gdb_commands.size()) << "gdb did not stop";
    std::vector<std::string> ours = OursPrinted("at_reals", ours_commands);
    ASSERT_EQ(ours.size(), ours_commands.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        // Ours shows 16 significant digits of the 80-bit value gdb shows whole.
        char expected[64], shown[64];
        std::snprintf(expected, sizeof expected, "%.15Le", std::strtold(gdb[i].c_str(), nullptr));
        std::snprintf(shown, sizeof shown, "%.15Le", std::strtold(ours[i].c_str(), nullptr));
        EXPECT_STREQ(shown, expected) << ours_commands[i] << ": " << ours[i] << ", gdb " << gdb[i];
    }
}

// Assignments and their read-back, the same steps on both sides in order:
// a whole register from another, narrower values widened by their own
// signedness, one element of a register; each read back whole.
TEST(WideRegisters, AssignmentsWriteTheWholeRegisterOrOneElement) {
    struct Step {
        const char *ours, *gdb;
    };
    const std::vector<Step> steps = {
        {"assign xmm0 = xmm1", "set var $xmm0.uint128 = $xmm1.uint128"},
        {"print xmm0", "p/x $xmm0.uint128"},
        {"assign xmm2 = 5", "set var $xmm2.uint128 = 5"},
        {"print xmm2", "p/x $xmm2.uint128"},
        {"assign xmm4 = -1", "set var $xmm4.uint128 = -1"},
        {"print xmm4", "p/x $xmm4.uint128"},
        {"assign xmm5 = (unsigned char)0x80", "set var $xmm5.uint128 = (unsigned char)0x80"},
        {"print xmm5", "p/x $xmm5.uint128"},
        {"assign xmm3.b5 = 0x7f", "set var $xmm3.v16_int8[5] = 0x7f"},
        {"print xmm3", "p/x $xmm3.uint128"},
        {"assign xmm6.q1 = 0x1122334455667788", "set var $xmm6.v2_int64[1] = 0x1122334455667788"},
        {"print xmm6", "p/x $xmm6.uint128"},
        {"print xmm1.d2", "p/x $xmm1.v4_int32[2]"},
        {"print xmm7.w7", "p/x $xmm7.v8_int16[7]"},
        {"assign mm2.w1 = 0xbeef", "set var $mm2.v4_int16[1] = 0xbeef"},
        {"print mm2", "p/x $mm2.uint64"},
    };
    std::vector<std::string> ours_commands = {"set radix 16"}, gdb_commands;
    for (const Step &s : steps) {
        ours_commands.push_back(s.ours);
        gdb_commands.push_back(s.gdb);
    }
    std::vector<std::string> gdb = GdbPrinted("at_vectors", gdb_commands);
    std::vector<std::string> ours = OursPrinted("at_vectors", ours_commands);
    ASSERT_EQ(ours.size(), ours_commands.size());
    size_t g = 0;
    for (size_t i = 1; i < ours_commands.size(); ++i) {
        if (ours_commands[i].rfind("assign", 0) == 0) {
            EXPECT_EQ(ours[i], "") << ours_commands[i];
            continue;
        }
        ASSERT_LT(g, gdb.size()) << "gdb printed too little";
        EXPECT_EQ(Plain(ours[i]), Plain(gdb[g])) << ours_commands[i];
        ++g;
    }
}

// What the evaluator cannot hold or convert without cutting the value is
// refused, and the register keeps all its bits.
TEST(WideRegisters, WhatWouldCutTheValueIsRefused) {
    struct Case {
        const char *command, *error;
    };
    const std::vector<Case> cases = {
        {"assign xmm0 = 1.5", "Illegal type conversion"},
        {"assign eax = xmm1", "Illegal type conversion"},
        {"print xmm1 + 1", "Illegal type for operation"},
        {"print (int)xmm1", "Illegal type conversion"},
        {"assign xmm0 = 0x112233445566778899aabbccddeeff00", "Number too large"},
        {"print xmm0.b16", "Unknown symbol 'b16'"},
        {"print mm0.q1", "Unknown symbol 'q1'"},
        {"print eax.b0", "Unknown symbol 'b0'"},
        {"print 0x10000000000000000", "Number too large near '0x10000000000000000'"},
    };
    std::vector<std::string> ours_commands = {"set radix 16", "print xmm0", "print xmm1"};
    for (const Case &c : cases) ours_commands.push_back(c.command);
    ours_commands.push_back("print xmm0");
    ours_commands.push_back("print xmm1");
    std::vector<std::string> ours = OursPrinted("at_vectors", ours_commands);
    ASSERT_EQ(ours.size(), ours_commands.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_NE(ours[3 + i].find(cases[i].error), std::string::npos) << cases[i].command << ": " << ours[3 + i];
    EXPECT_EQ(ours[ours.size() - 2], ours[1]) << "xmm0 changed";
    EXPECT_EQ(ours.back(), ours[2]) << "xmm1 changed";
    std::vector<std::string> gdb = GdbPrinted("at_vectors", {"p/x $xmm0.uint128"});
    ASSERT_EQ(gdb.size(), 1u);
    EXPECT_EQ(Plain(ours[1]), Plain(gdb[0]));
}

// A part's name alone belongs to every register that has the part: gdb has
// no register of that name (its value is void) and ours refuses it, naming
// the form that chooses; the full names print the parts as gdb shows them.
TEST(WideRegisters, APartNameAloneIsRefusedAsAmbiguous) {
    struct Case {
        const char *part, *example;
    };
    const std::vector<Case> cases = {{"b0", "mm0.b0"}, {"w3", "mm0.w3"}, {"b15", "xmm0.b15"}, {"q1", "xmm0.q1"}};
    std::vector<std::string> ours_commands = {"set radix 16"}, gdb_commands;
    for (const Case &c : cases) {
        ours_commands.push_back(std::string("print ") + c.part);
        gdb_commands.push_back(std::string("p $") + c.part);
    }
    ours_commands.insert(ours_commands.end(), {"print mm0.b0", "print xmm0.b0", "print xmm7.b15", "print mm3.w3"});
    gdb_commands.insert(gdb_commands.end(),
                        {"p/x $mm0.v8_int8[0]", "p/x $xmm0.v16_int8[0]", "p/x $xmm7.v16_int8[15]", "p/x $mm3.v4_int16[3]"});
    std::vector<std::string> gdb = GdbPrinted("at_vectors", gdb_commands);
    ASSERT_EQ(gdb.size(), gdb_commands.size()) << "gdb did not stop";
    std::vector<std::string> ours = OursPrinted("at_vectors", ours_commands);
    ASSERT_EQ(ours.size(), ours_commands.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(gdb[i], "void") << gdb_commands[i];
        std::string expected = std::string("Ambiguous register part '") + cases[i].part +
                               "': name it with its register, as in " + cases[i].example;
        EXPECT_NE(ours[1 + i].find(expected), std::string::npos) << ours_commands[1 + i] << ": " << ours[1 + i];
    }
    for (size_t i = cases.size(); i < gdb.size(); ++i)
        EXPECT_EQ(Plain(ours[1 + i]), Plain(gdb[i])) << ours_commands[1 + i];
}
