// The debugger with the CodeView reader on real programs, each with its
// information converted to CodeView: the suite's own test programs and C
// programs nobody here wrote (zlib's examples). At a stop in each, values
// and calls print as gdb prints them; then the program runs to its end and
// a global is asked for again. Under the sanitizers nothing is reported;
// everywhere the debugger ends by itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "dipplugins/tests/test_host.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace {

using testhost::BuildDir;
using testhost::Lines;

struct Program {
    const char *name;                  // m32/<name> and its m32/<name>.cv
    std::vector<std::string> args;     // the program's arguments
    const char *stop;                  // where gdb and the debugger stop first
    std::vector<std::string> rows;     // printed there, in order
    const char *after;                 // printed once the program has ended
};

std::string Quoted(const std::vector<std::string> &args) {
    std::string out;
    for (const std::string &a : args) out += " " + ShellQuote(a);
    return out;
}

// gdb's program counter at the stop and each row as gdb prints it.
std::vector<std::string> Gdb(const std::string &program, const Program &p) {
    std::string cmd = "timeout 60 gdb -nx -batch -ex " + ShellQuote("break " + std::string(p.stop)) + " -ex run -ex 'p/x $pc'";
    for (const std::string &r : p.rows) cmd += " -ex " + ShellQuote("p " + r);
    std::vector<std::string> out;
    for (const std::string &line : Lines(ShellOutput(cmd + " --args " + ShellQuote(program) + Quoted(p.args) + " 2>/dev/null")))
        if (line.rfind("$", 0) == 0 && line.find(" = ") != std::string::npos) out.push_back(line.substr(line.find(" = ") + 3));
    return out;
}

bool Reported(const std::string &text) {
    for (const char *report : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:",
                               "Segmentation fault", "internal error"})
        if (text.find(report) != std::string::npos) return true;
    return false;
}

TEST(NebbinPrograms, EachStopsPrintsAndEndsCleanly) {
    TempDir temp("nebbin_programs");
    ASSERT_FALSE(temp.path().empty());
    const std::string &dir = temp.path();
    const Program programs[] = {
        // (counter is no symbol of it: every image is asked without a scope)
        {"kelmor_scopes", {}, "inner", {"count", "p->first", "p->last", "total"}, "counter"},
        {"calls", {}, "stop_here", {"calls_made", "table[2]", "fact(5)", "wide(2, 3)", "sum_at(table, 4)", "square(7)",
                                    "calls_made"}, "calls_made"},
        {"typed", {}, "probe", {"n", "longs[1]", "m[2][1]", "bigval", "hue", "ld", "counted", "p->id"}, "counted"},
        {"recurse", {}, "leaf", {"level", "depth_reached"}, "depth_reached"},
        {"vars", {}, "sum_list", {"items[1].count", "ring[1].value", "total"}, "total"},
        {"nebbin_features", {}, "stop_here", {"diamond.v", "longs[1]", "grid[1][2]", "big", "widen(2)"}, "big"},
        {"zlib_enough", {"30", "6", "10"}, "examine", {"syms", "left", "len", "mem", "rem"}, "syms"},
        {"zlib_example", {dir + "/foo.gz"}, "test_deflate", {"comprLen", "dictId"}, "dictId"},
    };
    std::string build = BuildDir();
    for (const Program &p : programs) {
        std::string program = build + "/m32/" + p.name;
        struct stat st;
        ASSERT_EQ(stat((program + ".cv").c_str(), &st), 0) << program << ".cv";
        std::vector<std::string> gdb = Gdb(program, p);
        ASSERT_EQ(gdb.size(), p.rows.size() + 1) << p.name;
        std::string script = dir + "/script";
        {
            std::ofstream in(script);
            in << "break " << gdb[0] << "\ngo\n";
            for (const std::string &r : p.rows) in << "print " << r << "\n";
            in << "go\nprint " << p.after << "\nquit\n";
        }
        CommandResult run = RunCommand("cd " + ShellQuote(dir) + " && KELMOR=" + ShellQuote(build) + " timeout 60 " +
                                       ShellQuote(build + "/binw/dravik-batch") + " -dip=nebbin " +
                                       ShellQuote(":" + program + ".cv") + " " + ShellQuote(program) + Quoted(p.args) +
                                       " < script");
        const std::string &text = run.output;
        EXPECT_FALSE(Reported(text)) << p.name << "\n" << text;
        // Its own end: not killed by a signal or by the time limit.
        EXPECT_TRUE(run.status >= 0 && run.status < 124) << p.name << " ended with " << run.status;
        std::vector<std::string> out = testhost::PrintedAfterStop(text);
        ASSERT_GE(out.size(), p.rows.size()) << p.name << "\n" << text;
        for (size_t i = 0; i < p.rows.size(); ++i) EXPECT_EQ(out[i], "LOG: " + gdb[i + 1]) << p.name << ": " << p.rows[i];
    }
}

} // namespace
