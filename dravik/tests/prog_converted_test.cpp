// Programs converted from their DWARF and debugged by name: enumerations
// with their sign and 8-byte constants as gdb prints them, C++ names with
// their scopes where nm puts them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dravik/tests/exec_batch.h"

namespace {

std::string Gdb(const std::string &program, const std::string &expression) {
    std::string out = ShellOutput("timeout 30 gdb -nx -batch -ex 'p " + expression + "' " + RunProgramPath(program) +
                                  " 2>/dev/null");
    size_t eq = out.find(" = ");
    return eq == std::string::npos ? "" : out.substr(eq + 3, out.find('\n', eq) - eq - 3);
}

TEST(ProgConverted, EnumerationsKeepTheirSignAndWidth) {
    // An enumeration prints by its constant's name, which only a value of the
    // right sign and width finds.
    std::string out = RunBatch("run_enums", {"print s", "print t", "print {%x} w", "quit"});
    EXPECT_NE(out.find("LOG: " + Gdb("run_enums", "s") + "\nLOG: " + Gdb("run_enums", "t") + "\nLOG: " +
                       Gdb("run_enums", "/x w") + "\n"),
              std::string::npos)
        << out;
}

TEST(ProgConverted, CxxNamesCarryTheirScopes) {
    std::string area = ShellOutput("nm -C " + RunProgramPath("run_classes") + " | awk '/shapes::Box::area/ { print $1 }'");
    char expected[16];
    std::snprintf(expected, sizeof expected, "0x%lx", std::strtoul(area.c_str(), nullptr, 16));
    std::string out = RunBatch("run_classes", {"print `shapes::Box::made`", "print {%x} `shapes::Box::area`", "quit"});
    EXPECT_NE(out.find("LOG: " + Gdb("run_classes", "shapes::Box::made") + "\nLOG: " + expected + "\n"),
              std::string::npos)
        << out;
}

}  // namespace

namespace {

// Every instruction of a routine of the generated program built at -O2: at
// each stop gdb's value of a variable whose place moves (a location list)
// and the debugger's must agree; where gdb has none the debugger prints none
// (its name is unknown there) and never a number.
struct Hit {
    std::string pc, value;  // value "" when there is none
    bool inlined = false;
};

bool IsInteger(const std::string &s) {
    size_t digits = !s.empty() && s[0] == '-' ? 1 : 0;
    return s.size() > digits && s.find_first_not_of("0123456789", digits) == std::string::npos;
}

bool IsHex(const std::string &s) {
    return s.size() > 2 && s.compare(0, 2, "0x") == 0 && s.find_first_not_of("0123456789abcdef", 2) == std::string::npos;
}

// A fresh folder for a test's copies, removed however the test ends.
struct TempDir {
    std::string path;
    bool made = false;
    TempDir() {
        char name[] = "/tmp/prog_converted_XXXXXX";
        made = mkdtemp(name) != nullptr;
        path = name;
    }
    ~TempDir() {
        if (made) ShellOutput("rm -rf '" + path + "'");
    }
};

std::vector<std::string> Instructions(const std::string &program, const std::string &routine) {
    std::string out = ShellOutput("objdump -d --no-show-raw-insn " + program + " | awk '/<" + routine +
                                  ">:$/ { on = 1; next } on && /^$/ { exit } on { sub(\":\", \"\", $1); print $1 }'");
    std::vector<std::string> addrs;
    std::istringstream in(out);
    for (std::string a; in >> a;) addrs.push_back(a);
    return addrs;
}

// `convert` is the converter's options, given the program's copy; `reader`
// the debugger's options that choose the reader of what it wrote.
void VariablesOfLocationListsAreGdbsOrNone(const std::string &convert, const std::string &reader) {
    std::string program = RunProgramPath("dbginfo_gen_O2");
    TempDir dir;
    ASSERT_TRUE(dir.made);
    std::string copy = dir.path + "/o2";
    ShellOutput("cp '" + program + "' '" + copy + "' && " + SUITE_BUILD_DIR + "/binw/dwarf2dbg " + convert + " '" + copy +
                "' 2>/dev/null");
    // The program is position independent: gdb and the trap both run it
    // at the base gdb shows (address randomization off).
    const std::string base = "0x56555000";
    int compared = 0, valued = 0;
    const struct {
        const char *routine;
        std::vector<const char *> variables;
    // ("a" and "b" would name registers of the processor.)
    } cases[] = {{"f0_10", {"sum"}}, {"f1_7", {"sum"}}, {"f2_8", {"sum"}}, {"entry_2", {"n"}}};
    for (const auto &c : cases) {
        const char *routine = c.routine;
        std::vector<std::string> addrs = Instructions(copy, routine);
        ASSERT_GT(addrs.size(), 5u) << routine;
        for (const char *var : c.variables) {
            std::string gdb_script = dir.path + "/gdb.cmd", dravik_in;
            {
                std::ofstream g(gdb_script);
                // A name out of scope is an error that would end gdb's script.
                // Code inlined from another routine is that routine's frame
                // for gdb; its stops are not compared.
                g << "set pagination off\npython\ndef show(v):\n"
                     "    if gdb.selected_frame().type() == gdb.INLINE_FRAME:\n        print('inlined')\n        return\n"
                     "    try:\n        gdb.execute('p ' + v)\n"
                     "    except gdb.error:\n        print('none')\nend\nstarti\n";
                for (const std::string &a : addrs) {
                    g << "break *(" << base << "+0x" << a << ")\n";
                    dravik_in += "break " + base + "+0x" + a + "\n";
                }
                g << "continue\n";
                for (size_t i = 0; i < addrs.size() * 2; ++i) g << "p/x $pc\npython show('" << var << "')\ncontinue\n";
            }
            for (size_t i = 0; i < addrs.size() * 2; ++i) dravik_in += std::string("go\nprint ") + var + "\n";
            std::string gdb = ShellOutput("timeout 60 gdb -nx -batch -x " + gdb_script + " " + copy + " 2>&1");
            std::string ours = ShellOutput("KELMOR='" + std::string(SUITE_BUILD_DIR) + "' timeout 60 '" + SUITE_BUILD_DIR +
                                           "/binw/dravik-batch' " + reader + " '" + copy + "' 2>&1 <<'EOF'\n" +
                                           dravik_in + "quit\nEOF");
            std::vector<Hit> theirs, mine;
            std::istringstream g(gdb), d(ours);
            for (std::string line; std::getline(g, line);) {
                // "$N = value": the pc in hexadecimal, then the variable's value.
                size_t eq = line.find(" = ");
                if (line.empty() || line[0] != '$' || eq == std::string::npos) {
                    if (!theirs.empty() && line == "inlined") theirs.back().inlined = true;
                    continue;
                }
                std::string value = line.substr(eq + 3);
                if (IsHex(value)) theirs.push_back({value, ""});
                else if (!theirs.empty() && IsInteger(value)) theirs.back().value = value;
            }
            // A stop names its address as the routine and an offset into it.
            const std::string stop = "LOG: Break on execute: ", logged = "LOG: ";
            const unsigned long start = std::strtoul(base.c_str(), nullptr, 16) + std::strtoul(addrs[0].c_str(), nullptr, 16);
            for (std::string line; std::getline(d, line);) {
                if (line.rfind(stop, 0) == 0) {
                    // (the source position that follows at the mixed level is not needed)
                    std::string where = line.substr(stop.size());
                    where = where.substr(0, where.find('('));
                    size_t plus = where.find('+');
                    ASSERT_EQ(where.substr(0, plus), routine) << line;
                    unsigned long offset = plus == std::string::npos ? 0 : std::strtoul(where.c_str() + plus + 1, nullptr, 16);
                    char pc[16];
                    std::snprintf(pc, sizeof pc, "0x%lx", start + offset);
                    mine.push_back({pc, ""});
                } else if (!mine.empty() && line.rfind(logged, 0) == 0 && IsInteger(line.substr(logged.size()))) {
                    mine.back().value = line.substr(logged.size());
                }
            }
            ASSERT_EQ(mine.size(), theirs.size()) << routine << " " << var << "\n" << ours;
            for (size_t i = 0; i < mine.size(); ++i) {
                ASSERT_EQ(mine[i].pc, theirs[i].pc) << routine << " " << var;
                if (theirs[i].inlined) continue;
                if (!mine[i].value.empty()) {
                    EXPECT_EQ(mine[i].value, theirs[i].value) << routine << " " << var << " at " << mine[i].pc;
                    ++valued;
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 20);
    EXPECT_GT(valued, 20);
}

TEST(ProgConverted, VariablesOfLocationListsAtO2AreGdbsOrNone) {
    VariablesOfLocationListsAreGdbsOrNone("--accept-drops", "");
}

// The same in CodeView, appended to the program, for its reader: register
// variables and the blocks of location lists carry over.
TEST(ProgConverted, CodeViewVariablesOfLocationListsAtO2AreGdbsOrNone) {
    VariablesOfLocationListsAreGdbsOrNone("--codeview --accept-drops --append", "-dip=nebbin");
}

// Before -O2's main realigns its stack, argv lies at an offset from the
// register that holds the caller's stack: a register-relative record in
// CodeView, read as gdb reads the DWARF.
TEST(ProgConverted, CodeViewRegisterRelativeVariableIsGdbs) {
    std::string program = RunProgramPath("dbginfo_gen_O2");
    TempDir dir;
    ASSERT_TRUE(dir.made);
    std::string copy = dir.path + "/o2";
    ShellOutput("cp '" + program + "' '" + copy + "' && " + SUITE_BUILD_DIR +
                "/binw/dwarf2dbg --codeview --accept-drops --append '" + copy + "' 2>/dev/null");
    // The instruction behind the one that sets ECX from the stack pointer.
    std::vector<std::string> addrs = Instructions(copy, "main");
    ASSERT_GT(addrs.size(), 2u);
    std::string at = "0x56555000+0x" + addrs[1];
    // The stack lies where each debugger's environment puts it: argv is
    // compared by its distance from the stack pointer.
    std::string gdb = ShellOutput("timeout 30 gdb -nx -batch -ex starti -ex 'break *(" + at +
                                  ")' -ex continue -ex 'p (unsigned)argv - (unsigned)$esp' '" + copy + "' 2>&1");
    std::string ours = ShellOutput("KELMOR='" + std::string(SUITE_BUILD_DIR) + "' timeout 30 '" + SUITE_BUILD_DIR +
                                   "/binw/dravik-batch' -dip=nebbin '" + copy + "' 2>&1 <<'EOF'\nbreak " + at +
                                   "\ngo\nprint argv\nprint {%x} esp\nquit\nEOF");
    size_t p = gdb.find("$1 = ");
    ASSERT_NE(p, std::string::npos) << gdb;
    unsigned long theirs = std::strtoul(gdb.c_str() + p + 5, nullptr, 10);
    // The two values follow the stop: argv as a pointer, then esp.
    size_t stop = ours.find("Break on execute");
    ASSERT_NE(stop, std::string::npos) << ours;
    size_t argv = ours.find("\nLOG: 0x", stop);
    ASSERT_NE(argv, std::string::npos) << ours;
    size_t esp = ours.find("\nLOG: 0x", argv + 1);
    ASSERT_NE(esp, std::string::npos) << ours;
    EXPECT_EQ(std::strtoul(ours.c_str() + argv + 6, nullptr, 16) - std::strtoul(ours.c_str() + esp + 6, nullptr, 16),
              theirs)
        << ours << gdb;
}

// Indirection through a char ** reads the one character it points at, as
// gdb does, through either reader: the typed program's char pointer reached
// through its address.
TEST(ProgConverted, CharThroughACharPointerPointerIsGdbs) {
    const std::vector<std::string> expressions = {"*(&pc)[0]", "**&pc", "(&pc)[0][1]", "*(&greeting)[0]"};
    TempDir dir;
    ASSERT_TRUE(dir.made);
    std::string copy = dir.path + "/typed";
    ShellOutput("cp '" + RunProgramPath("typed") + "' '" + copy + "' && " + SUITE_BUILD_DIR +
                "/binw/dwarf2dbg --codeview --accept-drops --append '" + copy + "' 2>/dev/null");
    std::string want, script;
    for (const std::string &e : expressions) {
        std::string gdb = Gdb("typed", e);  // "104 'h'": the number, then the glyph
        ASSERT_FALSE(gdb.empty()) << e;
        want += "LOG: " + gdb.substr(0, gdb.find(' ')) + "\n";
        script += "print " + e + "\n";
    }
    const std::string readers[][2] = {{"", RunProgramPath("typed")}, {"-dip=nebbin", copy}};
    for (const auto &r : readers) {
        std::string out = ShellOutput("KELMOR='" + std::string(SUITE_BUILD_DIR) + "' timeout 30 '" + SUITE_BUILD_DIR +
                                      "/binw/dravik-batch' " + r[0] + " '" + r[1] + "' 2>&1 <<'EOF'\n" + script +
                                      "quit\nEOF");
        EXPECT_NE(out.find(want), std::string::npos) << r[0] << "\n" << out << "wanted\n" << want;
    }
}

}  // namespace
