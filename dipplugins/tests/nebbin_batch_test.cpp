// The CodeView reader in the debugger: dravik-batch -dip=nebbin on a small
// program with its CodeView information appended stops where gdb stops and
// prints the same parameters, locals, globals, members and array elements.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "dipplugins/tests/test_host.h"
#include "tests/support/oracles.h"
#include "tests/support/temp_dir.h"

namespace {

using testhost::BuildDir;
using testhost::Lines;

struct Stop {
    int line;
    std::vector<std::string> values; // what is printed at the stop
};

// gdb's program counter at the first time the line is reached, then each
// value as gdb prints it.
std::vector<std::string> GdbAt(const std::string &program, const Stop &s) {
    std::string cmd = "gdb -nx -batch -ex 'break " + std::to_string(s.line) + "' -ex run -ex 'p/x $pc'";
    for (const std::string &v : s.values) cmd += " -ex 'p " + v + "'";
    std::vector<std::string> out;
    for (const std::string &line : Lines(ShellOutput(cmd + " " + program + " 2>/dev/null")))
        if (line.rfind("$", 0) == 0 && line.find(" = ") != std::string::npos) out.push_back(line.substr(line.find(" = ") + 3));
    return out;
}

// What dravik-batch prints at a break point at that address.
std::vector<std::string> BatchAt(const std::string &program, const std::string &pc, const Stop &s) {
    std::string script = testhost::TempFile({});
    {
        std::ofstream in(script);
        in << "break " << pc << "\ngo\n";
        for (const std::string &v : s.values) in << "print " << v << "\n";
        in << "quit\n";
    }
    std::string build = BuildDir();
    std::string text = ShellOutput("KELMOR='" + build + "' timeout 30 '" + build + "/binw/dravik-batch' -dip=nebbin '" +
                             program + "' < '" + script + "' 2>&1");
    std::remove(script.c_str());
    return testhost::PrintedAfterStop(text);
}

TEST(NebbinBatch, ValuesAtThreeStopsEqualGdbs) {
    std::string program = BuildDir() + "/m32/nebbin_scopes";
    // the loop's block, the end of the procedure, and main after the call
    const Stop stops[] = {
        {18, {"count", "sum", "i", "step", "total", "p->first", "p->last", "(int)p->name[1]", "(*p).last"}},
        {20, {"count", "sum", "total"}},
        {28, {"(int)m", "m", "total", "pr.first", "pr.last", "(int)pr.name[2]", "(&pr)->first"}},
    };
    for (const Stop &s : stops) {
        std::vector<std::string> gdb = GdbAt(program, s);
        ASSERT_EQ(gdb.size(), s.values.size() + 1) << "line " << s.line;
        std::string pc = gdb[0];
        std::vector<std::string> ours = BatchAt(program, pc, s);
        ASSERT_EQ(ours.size(), s.values.size()) << "line " << s.line;
        for (size_t i = 0; i < s.values.size(); ++i)
            EXPECT_EQ(ours[i], "LOG: " + gdb[i + 1]) << s.values[i] << " at line " << s.line;
    }
}

} // namespace

namespace {

// A C++ program's classes and data through the CodeView reader: members of
// a virtual base, long doubles at their padded stride, a two-dimensional
// array, a 64-bit enumerator, bit fields, and calls of routines with an
// 8-byte result and a plain one, each as gdb prints it; an array CodeView
// cannot tell the stride of is refused, not printed at a guess. The
// registers are those of the stop again after the calls.
TEST(NebbinBatch, ClassesAndCallsOfACppProgramEqualGdbs) {
    std::string program = BuildDir() + "/m32/nebbin_features";
    const std::vector<std::string> rows = {"diamond.v", "diamond.l", "diamond.r", "diamond.d", "square.side",
                                           "square.w",  "longs[1]",  "longs[2]",  "grid[1][2]", "grid[0][1]",
                                           "big",       "flags.a",   "flags.b",   "flags.c",   "widen(7)",
                                           "plain(4)"};
    std::vector<std::string> commands = {"break stop_here", "run"};
    for (const std::string &r : rows) commands.push_back("p " + r);
    std::vector<std::string> gdb;
    for (const std::string &line : Lines(GdbBatch(program, commands)))
        if (line.rfind("$", 0) == 0 && line.find(" = ") != std::string::npos) gdb.push_back(line.substr(line.find(" = ") + 3));
    ASSERT_EQ(gdb.size(), rows.size());

    TempDir dir("nebbin_batch");
    {
        std::ofstream in(dir / "script");
        in << "break stop_here\ngo\nprint esp\nprint ebp\n";
        for (const std::string &r : rows) in << "print " << r << "\n";
        in << "print fives[1]\nprint esp\nprint ebp\nquit\n";
    }
    std::string build = BuildDir();
    std::string text = RunCommand("KELMOR=" + ShellQuote(build) + " timeout 30 " + ShellQuote(build + "/binw/dravik-batch") +
                                  " -dip=nebbin " + ShellQuote(":" + program + ".cv") + " " + ShellQuote(program) + " < " +
                                  ShellQuote(dir / "script"))
                           .output;
    std::vector<std::string> out = testhost::PrintedAfterStop(text);
    ASSERT_EQ(out.size(), rows.size() + 5) << text;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(out[2 + i], "LOG: " + gdb[i]) << rows[i];
    EXPECT_EQ(out[2 + rows.size()].rfind("ERROR: ", 0), 0u) << "fives[1]: " << out[2 + rows.size()];
    EXPECT_EQ(out[3 + rows.size()], out[0]) << "esp after the calls";
    EXPECT_EQ(out[4 + rows.size()], out[1]) << "ebp after the calls";
}

} // namespace
