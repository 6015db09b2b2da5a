// dravik-batch on the Linux trap running small gcc -m32 programs: break
// points at the addresses nm gives, counts, conditions, watch points whose
// values must match the program's own printout, the end of the program, and
// the program's request lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dig/ascii_case.h"
#include "dravik/tests/exec_batch.h"

namespace {

std::string BreakLine(const std::string &hex) {
    // The stop is reported at the address as segment:offset, 8 digits.
    std::string digits = std::string(8 - hex.size(), '0') + hex;
    for (char &c : digits) c = text::AsciiUpper(c);
    return "LOG: Break on execute: 0023:" + digits;
}

}  // namespace

TEST(ExecRun, BreakPointStopsOnEveryPassUntilTheEnd) {
    std::string bump = RunSymbol("run_loop", "bump");
    ASSERT_FALSE(bump.empty());
    std::string out = RunBatch("run_loop", {"break 0x" + bump, "go", "go", "go", "go", "go", "go", "go"});
    EXPECT_EQ(CountOf(out, BreakLine(bump)), 5) << out;  // bump is called five times
    EXPECT_EQ(CountOf(out, "LOG: The task has completed running"), 1) << out;
    EXPECT_NE(out.find("watched=30"), std::string::npos) << out;
}

TEST(ExecRun, CountsAndConditionsDecideWhichHitsStop) {
    std::string bump = RunSymbol("run_loop", "bump");
    std::string counter = RunSymbol("run_loop", "counter");
    struct Row {
        std::string set;
        int stops;
        std::string first_counter;  // counter at the first stop: 0+1+2+... before the call
    } rows[] = {
        {"break 0x" + bump + " {} {} 3", 3, "LOG: 3"},                 // the third hit, then every hit
        {"break 0x" + bump + " {} {*0x" + counter + " == 6}", 1, "LOG: 6"},  // only when true
        {"break 0x" + bump + " {} {*0x" + counter + " > 0} 2", 3, "LOG: 3"}, // count of the true hits
    };
    for (const Row &r : rows) {
        std::string out = RunBatch("run_loop", {r.set, "go", "print *0x" + counter, "go", "go", "go", "go", "go"});
        EXPECT_EQ(CountOf(out, BreakLine(bump)), r.stops) << r.set << "\n" << out;
        size_t stop = out.find(BreakLine(bump));
        ASSERT_NE(stop, std::string::npos) << out;
        EXPECT_EQ(out.compare(out.find('\n', stop) + 1, r.first_counter.size(), r.first_counter), 0) << r.set << "\n" << out;
        EXPECT_EQ(CountOf(out, "The task has completed running"), 1) << out;
    }
}

TEST(ExecRun, AConditionThatCannotBeEvaluatedStops) {
    std::string bump = RunSymbol("run_loop", "bump");
    std::string out = RunBatch("run_loop", {"break 0x" + bump + " {} {1 +}", "go"});
    EXPECT_EQ(CountOf(out, BreakLine(bump)), 1) << out;
}

TEST(ExecRun, WatchPointStopsOnEachWriteWithTheProgramsValues) {
    std::string watched = RunSymbol("run_loop", "watched");
    std::string out = RunBatch("run_loop", {"break/modify 0x" + watched, "go", "go", "go", "go"});
    // The program prints each value it wrote; the watch reports the same.
    int previous = 0;
    for (int value : {10, 20, 30}) {
        EXPECT_NE(out.find("watched=" + std::to_string(value)), std::string::npos) << out;
        std::string report = "Old value=" + std::to_string(previous) + " New value=" + std::to_string(value);
        EXPECT_EQ(CountOf(out, report), 1) << report << "\n" << out;
        previous = value;
    }
    EXPECT_EQ(CountOf(out, "Break on write: "), 3) << out;
    EXPECT_EQ(CountOf(out, "The task has completed running"), 1) << out;
}

TEST(ExecRun, BreakPointErrorsAndTheList) {
    std::string bump = RunSymbol("run_loop", "bump");
    std::string out = RunBatch("run_loop", {"break 0x" + bump, "break 0x" + bump, "break/bogus 1", "break/clear #7",
                                            "break", "break/deactivate #1", "break", "go"});
    EXPECT_EQ(CountOf(out, "Break point with that address already exists"), 1) << out;
    EXPECT_EQ(CountOf(out, "Missing or invalid 'break' option"), 1) << out;
    EXPECT_EQ(CountOf(out, "Break point at that address does not exist"), 1) << out;
    char address[16];
    std::snprintf(address, sizeof address, "%lX", std::strtoul(bump.c_str(), nullptr, 16));
    EXPECT_EQ(CountOf(out, "LOG: break/set /index 1, 0x23:0x" + std::string(address) + " {} {}\n"), 1) << out;
    EXPECT_EQ(CountOf(out, "LOG: break/set/deactivate /index 1, 0x23:0x" + std::string(address) + " {} {}\n"), 1)
        << out;
    EXPECT_EQ(CountOf(out, BreakLine(bump)), 0) << out;  // inactive: the program runs to its end
}

TEST(ExecRun, RequestLinesOfTheProgram) {
    // In a folder of its own: the program names a command file and a file
    // of the user's, and its hook would leave a file behind.
    char pattern[] = "/tmp/requests_XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::ofstream(dir + "/evil.dbg") << "system {touch " << dir << "/shell-ran}\n";
    std::ofstream(dir + "/victim") << "precious\n";
    std::string build = SUITE_BUILD_DIR;
    std::string out = ShellOutput("cd " + dir + " && echo go | KELMOR='" + build + "' timeout 30 '" + build +
                                  "/binw/dravik-batch' -noinvoke '" + RunProgramPath("run_requests") + "' 2>&1");
    std::stringstream victim;
    victim << std::ifstream(dir + "/victim").rdbuf();
    bool ran = access((dir + "/shell-ran").c_str(), F_OK) == 0 || access((dir + "/hook-ran").c_str(), F_OK) == 0;
    std::system(("rm -rf " + dir).c_str());
    EXPECT_NE(out.find("LOG: hello from the program\n"), std::string::npos) << out;
    EXPECT_NE(out.find("flag=1\n"), std::string::npos) << out;  // !SETTRUE wrote the byte
    // !SYMLOOKUP with size 4: three characters of the text and a NUL.
    EXPECT_NE(out.find("lookup=002 len=3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LOG: a plain line\n"), std::string::npos) << out;
    // !EXECUTE ran the command, then the program went on by itself.
    EXPECT_NE(out.find("LOG: 42\n"), std::string::npos) << out;
    EXPECT_NE(out.find("done\n"), std::string::npos) << out;
    // What reaches the user's files or a shell is refused, each time in
    // the log: no shell ran, the file is as it was.
    EXPECT_FALSE(ran) << out;
    EXPECT_EQ(victim.str(), "precious\n") << out;
    const std::string refused = "LOG: Refused the program's request to run '";
    for (const char *command : {"system echo from-the-shell", "sys echo nested-shell", "invoke evil.dbg", "< evil.dbg",
                                "log victim", ">> victim", "configfile victim", "capture {print 3}",
                                "new /stdout victim", "evil", "system touch hook-ran"})
        EXPECT_EQ(CountOf(out, refused + command + "': a program may not reach files or run commands\n"), 1)
            << command << "\n" << out;
    EXPECT_EQ(CountOf(out, "from-the-shell"), 1) << out;  // only in the refusal
    // The rest of a line runs: "print 1; configfile victim; print 2".
    EXPECT_NE(out.find("LOG: 1\nLOG: Refused the program's request to run 'configfile victim'"), std::string::npos) << out;
    EXPECT_NE(out.find("victim': a program may not reach files or run commands\nLOG: 2\n"), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "The task has completed running"), 1) << out;
}

// SHow Calls at a stop seven levels deep: the routines of gdb's bt,
// outermost first, each with its source line (a static routine is named
// with its module, "recurse@leaf", where gdb says "leaf").
TEST(ExecRun, ShowCallsListsTheRoutinesOfGdbsBacktrace) {
    std::string out = RunBatch("recurse", {"break leaf", "go", "show calls"});
    std::vector<std::string> ours;
    std::istringstream lines(out.substr(out.find("SOURCE: ")));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("LOG: ", 0) == 0) {
            std::string routine = line.substr(5, line.find(':', 5) - 5);
            ours.push_back(routine.substr(routine.find('@') + 1));
        }
    std::vector<std::string> gdb;
    std::istringstream bt(ShellOutput("timeout 60 gdb -batch -nx -ex 'break leaf' -ex run -ex bt " +
                                      RunProgramPath("recurse") + " 2>/dev/null"));
    for (std::string line; std::getline(bt, line);) {
        if (line.rfind("#", 0) != 0) continue;
        size_t in = line.find(" in ");
        std::string rest = in != std::string::npos ? line.substr(in + 4) : line.substr(line.find_first_not_of(" ", line.find(' ')));
        gdb.insert(gdb.begin(), rest.substr(0, rest.find(' ')));
    }
    ASSERT_EQ(gdb.size(), 7u) << out;
    EXPECT_EQ(ours, gdb) << out;
    EXPECT_NE(out.find("LOG: walk:     return walk(level + 1) + here;\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LOG: recurse@leaf: static int leaf(int level) {\n"), std::string::npos) << out;
}

// A break point's hit names its source position (as addr2line gives the
// line) at the source and mixed levels, its address alone at the assembly
// level.
TEST(ExecRun, BreakHitsNameTheSourcePositionAtSourceAndMixedLevels) {
    std::string square = RunSymbol("sample", "square");
    std::string line = ShellOutput("addr2line -e " + RunProgramPath("sample") + " 0x" + square);
    line = line.substr(line.rfind(':') + 1);
    line = line.substr(0, line.find_first_not_of("0123456789"));
    ASSERT_FALSE(line.empty());
    std::string out = RunBatch("sample", {"break square", "go", "set level source", "go", "set level assembly", "go"});
    EXPECT_EQ(CountOf(out, "LOG: Break on execute: square(sample@" + line + ")\n"), 2) << out;
    EXPECT_EQ(CountOf(out, "LOG: Break on execute: square\n"), 1) << out;
}

// Trace's address is where the level is judged: from main (which has
// lines) a trace at a position without line information is refused at the
// source level and takes one instruction at the mixed level, to objdump's
// next instruction.
TEST(ExecRun, TraceJudgesTheLevelAtItsAddress) {
    std::string main = RunSymbol("recurse", "main");
    ASSERT_FALSE(main.empty());
    std::istringstream dump(ShellOutput("objdump -d --start-address=0x" + main + " " + RunProgramPath("recurse")));
    std::vector<unsigned long> starts;
    for (std::string line; std::getline(dump, line) && starts.size() < 2;) {
        char *end = nullptr;
        unsigned long at = std::strtoul(line.c_str(), &end, 16);
        if (end != line.c_str() && *end == ':' && line[0] == ' ') starts.push_back(at);
    }
    ASSERT_EQ(starts.size(), 2u);
    std::string out = RunBatch("recurse", {"go main", "print eip", "trace/source printf", "trace/mixed/over printf",
                                           "print eip", "trace/mixed/over", "print eip"});
    EXPECT_EQ(CountOf(out, "ERROR: Cannot trace at the source level in this module.\n"), 1) << out;
    std::vector<uint32_t> eip = LoggedNumbers(out);
    ASSERT_EQ(eip.size(), 3u) << out;
    EXPECT_EQ(eip[1] - eip[0], starts[1] - starts[0]) << out;
    // Without an address the line where the program stands counts: a whole line.
    EXPECT_GT(eip[2], eip[1] + 8) << out;
}

TEST(ExecRun, GoToAnAddressKeepAndUntil) {
    std::string bump = RunSymbol("run_loop", "bump");
    std::string counter = "0x" + RunSymbol("run_loop", "counter");
    std::string out = RunBatch("run_loop", {"go 0x" + bump, "go/keep", "print *" + counter, "go/keep 0x" + bump,
                                            "go/bogus", "go", "print 99"});
    // The go-to address is remembered: /keep runs to it again (the second call).
    EXPECT_EQ(CountOf(out, BreakLine(bump) + "\n"), 2) << out;
    EXPECT_NE(out.find("LOG: 1\n"), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "An address and /keep may not both be specified"), 1) << out;
    EXPECT_EQ(CountOf(out, "Missing or invalid 'go' option"), 1) << out;
    EXPECT_EQ(CountOf(out, "The task has completed running"), 1) << out;  // a plain go runs freely

    std::string tick = RunSymbol("run_spin", "tick");
    std::string spins = "0x" + RunSymbol("run_spin", "counter");
    out = RunBatch("run_spin", {"break 0x" + tick, "go/until 0x1", "print *" + spins});
    // The break point stops 1000 times before the address: Until gives up after 100 runs.
    EXPECT_EQ(CountOf(out, BreakLine(tick) + "\n"), 100) << out;
    EXPECT_NE(out.find("LOG: 99\n"), std::string::npos) << out;
}

TEST(ExecRun, AnExceptionIsShownWithTheTrapsText) {
    std::string out = RunBatch("run_crash", {"go", "go"});
    EXPECT_NE(out.find("before the fault\n"), std::string::npos) << out;
    EXPECT_NE(out.find("NOTICE: A task exception has occurred: Signal SIGSEGV"), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "NOTICE| "), 0) << out;
}

TEST(ExecRun, AssemblyTraceThroughTheBatchRunnerFollowsGdb) {
    // Ten steps into and ten over from main: the instruction pointer printed
    // after each is the one gdb's stepi and nexti reach (over steps past the
    // call of the position thunk).
    std::string main = RunSymbol("run_loop", "main");
    struct Row {
        const char *trace, *gdb;
    } rows[] = {{"trace/assembly/into", "stepi"}, {"trace/assembly/over", "nexti"}};
    for (const Row &r : rows) {
        std::vector<uint32_t> expected = GdbSteps(RunProgramPath("run_loop"), main, r.gdb, 10);
        ASSERT_EQ(expected.size(), 10u);
        std::vector<std::string> commands = {"go 0x" + main};
        std::string printed;
        for (uint32_t pc : expected) {
            commands.push_back(r.trace);
            commands.push_back("print {%x} eip");
            char line[32];
            std::snprintf(line, sizeof line, "LOG: 0x%x\n", pc);
            printed += line;
        }
        std::string out = RunBatch("run_loop", commands);
        EXPECT_NE(out.find(printed), std::string::npos) << r.trace << "\n" << out;
    }
}

TEST(ExecRun, TraceOptionsAndLevels) {
    std::string main = RunSymbol("run_loop", "main");
    std::string out = RunBatch("run_loop", {"go 0x" + main, "trace/source", "trace/bogus", "trace", "print {%x} eip"});
    EXPECT_EQ(CountOf(out, "Cannot trace at the source level in this module."), 1) << out;
    EXPECT_EQ(CountOf(out, "Missing or invalid 'trace' option"), 1) << out;
    // Without line information the default (Mixed) traces one instruction.
    std::vector<uint32_t> next = GdbSteps(RunProgramPath("run_loop"), main, "nexti", 1);
    ASSERT_EQ(next.size(), 1u);
    char line[32];
    std::snprintf(line, sizeof line, "LOG: 0x%x\n", next[0]);
    EXPECT_NE(out.find(line), std::string::npos) << out;
}
