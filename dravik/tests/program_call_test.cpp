// Calls of a gcc -m32 program's routines from dravik-batch, against gdb's
// answers for the same calls at the same stop: results of every kind, the
// Call command, the registers put back after a call (also after one that
// faults), and the calls that are refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dravik/tests/exec_batch.h"

namespace {

const char kProgram[] = "calls";

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The debugger's answers after the stop at stop_here: each LOG, ERROR or
// NOTICE line.
std::vector<std::string> Ours(const std::vector<std::string> &commands) {
    std::vector<std::string> all = {"break stop_here", "go"};
    all.insert(all.end(), commands.begin(), commands.end());
    all.push_back("quit");
    std::vector<std::string> out;
    bool stopped = false;
    for (const std::string &line : Lines(RunBatch(kProgram, all))) {
        if (line.rfind("LOG: Break on execute", 0) == 0 && !stopped) {
            stopped = true;
            continue;
        }
        if (!stopped) continue;
        if (line.rfind("LOG: ", 0) == 0) out.push_back(line.substr(5));
        else if (line.rfind("ERROR: ", 0) == 0 || line.rfind("NOTICE: ", 0) == 0) out.push_back(line);
    }
    return out;
}

// gdb's values after "$N = ", with the character gdb shows beside a char
// ("99 'c'") left out.
std::vector<std::string> Gdb(const std::vector<std::string> &commands) {
    std::string script;
    for (const std::string &c : commands) script += " -ex \"" + c + "\"";
    std::string out = ShellOutput("timeout 60 gdb -batch -nx -ex 'set unwindonsignal on' -ex 'break *stop_here' -ex run" +
                                  script + " " + RunProgramPath(kProgram) + " 2>&1");
    std::vector<std::string> values;
    for (const std::string &line : Lines(out)) {
        size_t eq = line.find(" = ");
        if (line.empty() || line[0] != '$' || eq == std::string::npos) continue;
        std::string v = line.substr(eq + 3);
        size_t quote = v.find(" '");
        if (quote != std::string::npos) v.erase(quote);
        values.push_back(v);
    }
    return values;
}

TEST(ProgramCall, ResultsOfEveryKindEqualGdbs) {
    const std::vector<std::string> expressions = {
        "square(7)",         "square(7)+1",           "fact(6)",        "wide(3, 7)",
        "half(5.0)",         "half(3)",               "scale(1.5, 3)",  "letter(2)",
        "low_half(0x12345678)", "sum_at(table, 4)",   "sum_at(&table[1], 2)", "mix(1, 2, 3, 4)",
        "square(square(3))", "calls_made",            "square(2) * square(3)",
    };
    std::vector<std::string> ours_commands, gdb_commands;
    for (const std::string &e : expressions) {
        ours_commands.push_back("print " + e);
        gdb_commands.push_back("print " + e);
    }
    std::vector<std::string> ours = Ours(ours_commands);
    std::vector<std::string> gdb = Gdb(gdb_commands);
    ASSERT_EQ(gdb.size(), expressions.size());
    ASSERT_EQ(ours.size(), expressions.size());
    for (size_t i = 0; i < expressions.size(); ++i) EXPECT_EQ(ours[i], gdb[i]) << expressions[i];
}

TEST(ProgramCall, CallCommandPrintsTheReturnRegisterOrWhatItIsTold) {
    std::vector<std::string> ours = Ours({"call square(7)", "call square(//4)", "call square(5) /",
                                          "call square(6) calls_made", "call/near fact(4)", "call/sideways square(1)"});
    std::vector<std::string> want = {"49", "16", "4", "24", "ERROR: Missing or invalid call type."};
    EXPECT_EQ(ours, want);
    // gdb agrees on the results and on the global the calls changed.
    EXPECT_EQ(Gdb({"call square(7)", "call square(4)", "call square(5)", "call square(6)", "print calls_made",
                   "call fact(4)"}),
              (std::vector<std::string>{"49", "16", "25", "36", "4", "24"}));
}

TEST(ProgramCall, TheCallSetOptionIsWrittenAsGivenAndTakesEffect) {
    // With the defaults given, the Call command no longer rebuilds them from
    // the architecture: the argument goes into eax (which square does not
    // read) and nothing is printed.
    std::vector<std::string> ours = Ours({"show set call", "set call /near (eax) /", "show set call", "call square(3)",
                                          "call square(//3) eax", "print calls_made"});
    ASSERT_EQ(ours.size(), 3u);
    EXPECT_EQ(ours[0], "set call /near (eax)/");
    EXPECT_EQ(ours[1], "9");  // "//": this argument on the stack all the same
    EXPECT_EQ(ours[2], "2");
}

// The general registers, the stack and frame pointers, eip and the flags.
const char kRegisters[] = "print {%x %x %x %x %x %x %x %x %x %x} eax,ebx,ecx,edx,esi,edi,ebp,esp,eip,efl";

TEST(ProgramCall, RegistersArePutBackAlsoAfterAFault) {
    std::vector<std::string> ours = Ours({kRegisters, "print square(9)", kRegisters, "print crash(0)", kRegisters,
                                          "print {%x} eip", "go"});
    ASSERT_GE(ours.size(), 7u);
    EXPECT_EQ(ours[1], "81");
    EXPECT_EQ(ours[2], ours[0]);
    // The fault is reported, and the state before the call is back.
    bool fault_reported = false;
    size_t after = 3;
    for (; after < ours.size() && ours[after].rfind("0x", 0) != 0; ++after)
        if (ours[after].find("SIGSEGV") != std::string::npos) fault_reported = true;
    EXPECT_TRUE(fault_reported);
    ASSERT_LT(after + 1, ours.size());
    EXPECT_EQ(ours[after], ours[0]);
    // gdb, told to put the frame back after a signal, stands where we do
    // (both stop at the routine's first instruction).
    std::vector<std::string> gdb = Gdb({"print crash(0)", "print/x \\$pc"});
    ASSERT_FALSE(gdb.empty());
    EXPECT_EQ(ours[after + 1], gdb.back());
    // The fault stays with the call: the program goes on to its normal end.
    bool normal_end = false;
    for (size_t i = after; i < ours.size(); ++i) normal_end = normal_end || ours[i] == "The program exited with status 0";
    EXPECT_TRUE(normal_end);
}

// gdb's "{a = 1, b = 2}" in the print command's form "{a=1, b=2}".
std::string CompactStructure(std::string gdb) {
    for (size_t at; (at = gdb.find(" = ")) != std::string::npos;) gdb.replace(at, 3, "=");
    return gdb;
}

TEST(ProgramCall, AStructureResultComesThroughTheHiddenPointer) {
    // The caller's space for the result is the routine's first argument; the
    // registers and the stack are the caller's again afterwards.
    std::vector<std::string> ours =
        Ours({"print/x esp", "print make_pair(1, 2)", "print make_pair(3, 4).second", "print/x esp"});
    std::vector<std::string> gdb = Gdb({"print make_pair(1, 2)", "print make_pair(3, 4).second"});
    ASSERT_EQ(ours.size(), 4u);
    ASSERT_EQ(gdb.size(), 2u);
    EXPECT_EQ(ours[1], CompactStructure(gdb[0]));
    EXPECT_EQ(ours[2], gdb[1]);
    EXPECT_EQ(ours[3], ours[0]);
}

TEST(ProgramCall, CallsThatCannotBeMadeAreRefused) {
    std::vector<std::string> ours = Ours({"print table(1)", "print 0x10(2)",
                                          "set call (eax,eax,eax,eax,eax,eax,eax,eax,eax,eax,eax) eax",
                                          "set call (nosuch) eax", "print calls_made"});
    ASSERT_EQ(ours.size(), 5u);
    EXPECT_EQ(ours[0], "ERROR: Illegal type for operation.");  // an array names no routine
    EXPECT_EQ(ours[1].rfind("ERROR: No function found at address", 0), 0u) << ours[1];
    EXPECT_EQ(ours[2], "ERROR: Maximum number of parameters exceeded in function call.");
    EXPECT_EQ(ours[3], "ERROR: Expecting a register name.");
    // None of the refused calls ran the program.
    EXPECT_EQ(ours[4], "0");
}

}  // namespace
