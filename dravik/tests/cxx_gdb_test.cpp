// C++ programs (g++ -m32 -g -O0) debugged side by side with gdb: qualified
// names, overloads and a template; inheritance with casts, a virtual base
// and virtual functions; a method's implicit members; calls with reference
// parameters and results, a structure result and a register-pair result.
// Every value, stop and call equals gdb's, and the registers after each
// call equal those before it, through either reader: the own format
// appended to the program, and the CodeView reader on the same program's
// information converted to CodeView.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cstdlib>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "dig/ascii_case.h"
#include "dravik/tests/exec_batch.h"

namespace {

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// gdb's value text in the print command's form: base parts flattened into
// their class ("{<A> = {a = 1}, c = 3}" is "{a=1, c=3}"), the symbol gdb
// names beside a pointer, the pointer's type and the place a reference
// refers to left out, hexadecimal digits
// in capitals, " = " as "=".
std::string AsPrinted(const std::string &gdb) {
    std::string s = gdb;
    if (!s.empty() && s[0] == '(') s.erase(0, s.find(") ") + 2);  // "(Shape * const) 0x..."
    if (s.rfind("@0x", 0) == 0) s.erase(0, s.find(": ") + 2);     // a reference: "@0x804c014: 8"
    std::string out;
    std::vector<bool> dropped;  // per open brace: whether it opened a base part
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<') {
            size_t end = s.find('>', i);
            bool base = end != std::string::npos && s.compare(end, 5, "> = {") == 0;
            if (base) {
                i = end + 4;
                dropped.push_back(true);
                continue;
            }
            if (end != std::string::npos) {  // " <vtable for D+12>"
                while (!out.empty() && out.back() == ' ') out.pop_back();
                i = end;
                continue;
            }
        }
        if (s[i] == '{') dropped.push_back(false);
        if (s[i] == '}' && !dropped.empty()) {
            bool base = dropped.back();
            dropped.pop_back();
            if (base) continue;
        }
        out += s[i];
    }
    for (size_t at; (at = out.find(" = ")) != std::string::npos;) out.replace(at, 3, "=");
    for (size_t at = out.find("0x"); at != std::string::npos; at = out.find("0x", at + 2))
        for (size_t k = at + 2; k < out.size() && std::isxdigit(static_cast<unsigned char>(out[k])); ++k)
            out[k] = text::AsciiUpper(out[k]);
    return out;
}

// The stop lines and answers of dravik-batch after `commands`: each stop as
// "stop ROUTINE LINE", each printed value or error as it came.
std::vector<std::string> Ours(const std::string &program, const std::vector<std::string> &commands,
                              const std::string &options) {
    std::vector<std::string> all = commands;
    all.push_back("quit");
    std::vector<std::string> out;
    for (const std::string &line : Lines(RunBatch(program, all, options))) {
        if (line.rfind("SOURCE: ", 0) == 0) {
            // "SOURCE: routine file:line: text"
            std::string rest = line.substr(8);
            std::string routine = rest.substr(0, rest.find(' '));
            size_t colon = rest.find(':', routine.size() + 1);
            size_t next = rest.find(':', colon + 1);
            out.push_back("stop " + routine + " " + rest.substr(colon + 1, next - colon - 1));
        } else if (line.rfind("LOG: ", 0) == 0 && line.rfind("LOG: Break on", 0) != 0 &&
                   line.rfind("LOG: A new task", 0) != 0 && line.rfind("LOG: break/", 0) != 0 &&
                   line.rfind("LOG: The ", 0) != 0) {
            out.push_back(line.substr(5));
        } else if (line.rfind("ERROR: ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

// The same from gdb: "stop ROUTINE LINE" for each break point reached
// (the routine without its arguments), each "$N = value" in the print
// command's form.
std::vector<std::string> Gdb(const std::string &program, const std::vector<std::string> &commands) {
    std::string script;
    for (const std::string &c : commands) script += " -ex '" + c + "'";
    std::string text = ShellOutput("timeout 60 gdb -batch -nx -ex 'set unwindonsignal on'" + script + " " +
                                   RunProgramPath(program) + " 2>&1");
    std::vector<std::string> out;
    for (const std::string &line : Lines(text)) {
        // "Breakpoint 1, f (v=3) at file.cpp:6" and "Breakpoint 1.2, ..."
        size_t comma = line.find(", ");
        bool stop = line.rfind("Breakpoint ", 0) == 0 && comma != std::string::npos &&
                    line.find_first_not_of("0123456789.", 11) == comma;
        if (stop && line.find(" at ") != std::string::npos) {
            std::string rest = line.substr(line.find(", ") + 2);
            std::string routine = rest.substr(0, rest.find(" ("));
            std::string where = rest.substr(rest.rfind(':') + 1);
            out.push_back("stop " + routine + " " + where);
        } else if (!line.empty() && line[0] == '$' && line.find(" = ") != std::string::npos) {
            out.push_back(AsPrinted(line.substr(line.find(" = ") + 3)));
        }
    }
    return out;
}

struct Row {
    const char *ours;
    const char *gdb;  // null: the same text
};

// The table through one reader: "kelmor" (the own format appended to the
// program) or "nebbin" (the CodeView reader on m32/<program>.cv).
class CxxGdb : public ::testing::TestWithParam<std::string> {
protected:
    std::string Options(const std::string &program) const {
        if (GetParam() != "nebbin") return "";
        return "-dip=nebbin " + ShellQuote(":" + RunProgramPath(program) + ".cv");
    }
    std::vector<std::string> Ours(const std::string &program, const std::vector<std::string> &commands) const {
        return ::Ours(program, commands, Options(program));
    }
    void ExpectSameAsGdb(const std::string &program, const std::vector<Row> &rows) const {
        std::vector<std::string> ours_commands, gdb_commands;
        for (const Row &r : rows) {
            ours_commands.push_back(r.ours);
            gdb_commands.push_back(r.gdb != nullptr ? r.gdb : r.ours);
        }
        std::vector<std::string> ours = Ours(program, ours_commands), gdb = Gdb(program, gdb_commands);
        ASSERT_EQ(ours.size(), gdb.size()) << ::testing::PrintToString(ours) << "\n" << ::testing::PrintToString(gdb);
        for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], gdb[i]) << i;
    }
};

INSTANTIATE_TEST_SUITE_P(Readers, CxxGdb, ::testing::Values("kelmor", "nebbin"),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

TEST_P(CxxGdb, QualifiedNamesOverloadsAndTheTemplate) {
    ExpectSameAsGdb("cxx_names", {{"break cxx_names@23", "break cxx_names.cpp:23"},
                                  {"go", "run"},
                                  {"print geo::origin", nullptr},
                     {"print geo::deep::level", nullptr},
                     {"print geo::scale(3)", nullptr},
                     {"print geo::scale(2, 5)", nullptr},
                     {"print geo::deep::depth(1)", nullptr},
                     {"print `twice<int>`(4)", "print twice<int>(4)"},
                     {"print `twice<double>`(1.25)", "print twice<double>(1.25)"}});
}

TEST_P(CxxGdb, ANameOrLineOfSeveralInstancesStopsInEach) {
    // gdb plants a location in each overload and each instance; the debugger
    // a break point at each.
    ExpectSameAsGdb("cxx_names", {{"break geo::scale", nullptr},
                                  {"break cxx_names@16", "break cxx_names.cpp:16"},
                                  {"go", "run"},
                                  {"go", "continue"},
                                  {"go", "continue"},
                                  {"print v", nullptr},
                                  {"go", "continue"},
                                  {"print v", nullptr}});
}

TEST_P(CxxGdb, BasesCastsVirtualBasesAndVirtualFunctions) {
    ExpectSameAsGdb("cxx_classes", {{"break stop_here", nullptr},
                                    {"go", "run"},
                                    {"print obj", nullptr},
                     {"print ((B *)&obj)->b", nullptr},
                     {"print ((struct B *)&obj)->b", nullptr},
                     {"print ((A *)&obj)->a", nullptr},
                     {"print diamond.v", nullptr},
                     {"print ((V *)&diamond)->v", nullptr},
                     {"print diamond", nullptr},
                     {"print square", nullptr},
                     {"print *shape", nullptr},
                     {"print square.area()", nullptr},
                     {"print shape->sides()", nullptr},
                     {"print square.grow(1)", nullptr},
                     {"print square.w", nullptr}});
}

TEST_P(CxxGdb, AMethodUsesItsMembersWithoutNamingTheObject) {
    ExpectSameAsGdb("cxx_classes", {{"break cxx_classes@33", "break cxx_classes.cpp:33"},
                                    {"go", "run"},
                                    {"print w", nullptr},
                     {"print h", nullptr},
                     {"print by", nullptr},
                     {"print area()", nullptr},
                     {"print this->h", nullptr},
                     {"print *this", nullptr}});
}

TEST_P(CxxGdb, AReferenceParameterIsWhatItRefersTo) {
    ExpectSameAsGdb("cxx_calls", {{"break cxx_calls@24", "break cxx_calls.cpp:24"},
                                  {"go", "run"},
                                  {"print x", nullptr},
                                  {"print x + 1", nullptr},
                                  {"print *&x", nullptr},
                                  {"print bump(x)", nullptr},
                                  {"print x", nullptr}});
}

// The general registers, the stack and frame pointers, eip and the flags.
const char kRegisters[] = "print {%x %x %x %x %x %x %x %x %x %x} eax,ebx,ecx,edx,esi,edi,ebp,esp,eip,efl";

TEST_P(CxxGdb, CallsOfEveryKindAndTheRegistersAfterThem) {
    ExpectSameAsGdb("cxx_calls", {{"break stop_here", nullptr},
                                  {"go", "run"},
                                  {"print make_pair(1, 2)", nullptr},
                     {"print make_pair(3, 4).b", nullptr},
                     {"print bump(counter)", nullptr},
                     {"print counter", nullptr},
                     {"print pick(values, 1)", nullptr},
                     {"print widen(2)", nullptr},
                     {"print widen(0x100000000)", nullptr},
                     {"print tally.add(1)", nullptr},
                     {"print tally", nullptr}});
    std::vector<std::string> ours =
        Ours("cxx_calls", {"break stop_here", "go", kRegisters, "print make_pair(1, 2)", kRegisters, "print bump(counter)",
                           kRegisters, "print widen(2)", kRegisters, "print tally.add(1)", kRegisters, "print crash(0)",
                           kRegisters});
    std::vector<std::string> registers;
    for (const std::string &line : ours)
        if (line.rfind("0x", 0) == 0 && std::count(line.begin(), line.end(), ' ') == 9) registers.push_back(line);
    ASSERT_EQ(registers.size(), 6u) << ::testing::PrintToString(ours);
    for (size_t i = 1; i < registers.size(); ++i) EXPECT_EQ(registers[i], registers[0]) << i;
}

}  // namespace

namespace {

// A C++ program with what the own format has no record for (a pointer to
// member): the converter lists it and fails (exit 3) unless drops are
// accepted; the classes, bases and members it can carry are written
// without a word, so the C++ test programs convert with nothing listed (to
// CodeView with one thing listed).
TEST(CxxConverter, WhatTheFormatCannotCarryIsListedAndFails) {
    char dir[] = "/tmp/cxx_converter_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir;
    {
        std::ofstream src(d + "/members.cpp");
        src << "struct A { int a, b; };\n"
               "int A::*which = &A::b;\n"
               "A object = {1, 2};\n"
               "int main() { return object.*which == 2 ? 0 : 1; }\n";
    }
    std::string build = "cd " + d + " && g++ -m32 -g -O0 -c members.cpp && gcc -m32 -o members members.o";
    std::string converter = std::string(SUITE_BUILD_DIR) + "/binw/dwarf2dbg";
    std::string out = ShellOutput(build + " && " + converter + " members 2>&1; echo rc=$?");
    std::string accepted = ShellOutput("cd " + d + " && " + converter + " --accept-drops members 2>&1; echo rc=$?");
    std::string cv_out = ShellOutput("cd " + d + " && " + converter + " --codeview -o members.cv members 2>&1; echo rc=$?");
    std::string clean, codeview;
    for (const char *p : {"cxx_names", "cxx_classes", "cxx_calls"}) {
        clean += ShellOutput(converter + " -o " + d + "/" + p + ".sym " + RunProgramPath(p) + " 2>&1; echo rc=$?");
        codeview += ShellOutput(converter + " --codeview -o " + d + "/" + p + ".cv " + RunProgramPath(p) +
                                " 2>&1; echo rc=$?");
    }
    ShellOutput("rm -rf '" + d + "'");
    EXPECT_NE(out.find("left out a pointer to member"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=3"), std::string::npos) << out;
    EXPECT_NE(accepted.find("rc=0"), std::string::npos) << accepted;
    EXPECT_NE(cv_out.find("left out type tag 0x1f: types CodeView cannot carry"), std::string::npos) << cv_out;
    EXPECT_NE(cv_out.find("rc=3"), std::string::npos) << cv_out;
    EXPECT_EQ(clean, "rc=0\nrc=0\nrc=0\n");
    // CodeView carries all of it but g++'s named return value, which lives
    // behind the pointer its caller passes: that one is listed.
    EXPECT_EQ(codeview, "rc=0\nrc=0\ndwarf2dbg: 1 x a location CodeView cannot express\n"
                        "dwarf2dbg: left out make_pair.p: a location CodeView cannot express\nrc=3\n");
}

}  // namespace
