// The command language's loops over a real program, against gdb.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "dig/ascii_case.h"
#include "dravik/tests/exec_batch.h"

namespace {

TEST(ControlRun, WhileOverAssemblyStepsEndsWhereGdbsStepsSay) {
    const std::string program = "run_loop";
    std::string main = RunSymbol(program, "main");
    ASSERT_FALSE(main.empty());
    // Twelve steps over from main pass a call and go round a loop.
    constexpr int kSteps = 12;
    std::vector<uint32_t> gdb = GdbSteps(RunProgramPath(program), main, "nexti", kSteps);
    ASSERT_EQ(gdb.size(), static_cast<size_t>(kSteps));
    char target[16];
    std::snprintf(target, sizeof target, "%x", gdb.back());
    std::string out = RunBatch(program, {"go 0x" + main,
                                         "while eip != 0x" + std::string(target) + " {trace/assembly/over; print eip}",
                                         "print 0n999"});
    std::vector<uint32_t> steps;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("LOG: ", 0) == 0 && line.find_first_not_of("0123456789", 5) == std::string::npos)
            steps.push_back(static_cast<uint32_t>(std::stoul(line.substr(5))));
    ASSERT_FALSE(steps.empty()) << out;
    // The command after the loop runs once the condition is false.
    EXPECT_EQ(steps.back(), 999u) << out;
    steps.pop_back();
    EXPECT_EQ(steps, gdb) << out;
    EXPECT_EQ(CountOf(out, "ERROR"), 0) << out;
}

TEST(ControlRun, ExamineOpensTheViewAtTheAddress) {
    std::string main = RunSymbol("run_loop", "main");
    ASSERT_FALSE(main.empty());
    std::string at = main;
    for (char &c : at) c = text::AsciiUpper(c);
    std::string out = RunBatch("run_loop", {"go 0x" + main, "examine /byte 0x" + main + "+4, *(int*)esp, 8",
                                            "examine", "examine /assembly", "examine /source 0x" + main,
                                            "examine /nosuch 1", "examine 1 2", "examine/iobyte 0x60",
                                            "examine/ioword 0x3f8 + 2"});
    // The address becomes the current data address: a bare examine opens there again.
    char plus4[16];
    std::snprintf(plus4, sizeof plus4, "%08lX", std::strtoul(main.c_str(), nullptr, 16) + 4);
    EXPECT_EQ(CountOf(out, "WINDOW: memory 002B:" + std::string(plus4) + " type 0 follow {*(int*)esp} count 8\n"), 1)
        << out;
    EXPECT_EQ(CountOf(out, "WINDOW: memory 002B:" + std::string(plus4) + " type 2 follow {} count 0\n"), 1) << out;
    EXPECT_EQ(CountOf(out, "WINDOW: assembly 0023:" + at + "\n"), 1) << out;
    // Without line information the source view names the address.
    EXPECT_EQ(CountOf(out, "WINDOW: source 0023:" + at + "\n"), 1) << out;
    EXPECT_EQ(CountOf(out, "ERROR: Missing or invalid 'examine' option.\nERROR|     Error occurred near 'nosuch'."), 1) << out;
    EXPECT_EQ(CountOf(out, "ERROR: Expecting end of command.\nERROR|     Error occurred near '2'."), 1) << out;
    // An I/O type opens the I/O port window at the port (a number, not an
    // address): the x86 byte and word types.
    EXPECT_EQ(CountOf(out, "WINDOW: io ports 00000060 type 0\n"), 1) << out;
    EXPECT_EQ(CountOf(out, "WINDOW: io ports 000003FA type 1\n"), 1) << out;
}

// The trace settings: Level is the trace command's default level; with
// Recursion off a source step over a call that recurses stops where the
// first inner call returns, as the user asked.
TEST(ControlRun, TraceReadsTheLevelAndRecursionSettings) {
    auto run = [](const char *setting, int steps, const char *trace) {
        std::vector<std::string> commands{"go walk", setting};
        for (int i = 0; i < steps; ++i) commands.push_back(trace);
        commands.push_back("print level");
        return RunBatch("recurse", commands);
    };
    const std::string kLine13 = "recurse.c:13: int walk", kLine15 = "recurse.c:15: ";
    std::string source = run("set level source", 2, "trace"), assembly = run("set level assembly", 2, "trace");
    EXPECT_EQ(CountOf(source, kLine15), 1) << source;
    EXPECT_EQ(CountOf(assembly, kLine15), 0) << assembly;
    EXPECT_EQ(CountOf(assembly, kLine13), 3) << assembly;
    // Four steps from walk's first line reach its last one, in walk(1) or in walk(4).
    std::string on = run("set recursion on", 4, "trace/source/over");
    std::string off = run("set recursion off", 4, "trace/source/over");
    EXPECT_EQ(CountOf(on, "recurse.c:18: }"), 1) << on;
    EXPECT_EQ(CountOf(on, "LOG: 1\n"), 1) << on;
    EXPECT_EQ(CountOf(off, "recurse.c:18: }"), 1) << off;
    EXPECT_EQ(CountOf(off, "LOG: 4\n"), 1) << off;
}

// CAPture of a run: what the program writes goes into the capture file,
// named by the program's task id (the low 16 bits of its process id),
// which the view shows; afterwards the file is gone.
TEST(ControlRun, CaptureOfGoTakesTheProgramsOutput) {
    char folder[] = "/tmp/capture_run_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string build = SUITE_BUILD_DIR;
    std::string out = ShellOutput("cd '" + std::string(folder) + "' && printf 'print dbg$pid\\ncapture {go}\\nprint 0n7\\n' | KELMOR='" +
                                  build + "' timeout 30 '" + build + "/binw/dravik-batch' '" +
                                  RunProgramPath("recurse") + "' 2>&1");
    std::vector<uint32_t> pid = LoggedNumbers(out);
    ASSERT_FALSE(pid.empty()) << out;
    char name[16];
    std::snprintf(name, sizeof name, "%08X.0", static_cast<unsigned>(pid[0] & 0xFFFFu));
    EXPECT_EQ(CountOf(out, "result 566, depth 5"), 1) << out;
    EXPECT_EQ(CountOf(out, "WINDOW: source @r" + std::string(name) + "\nFILE| result 566, depth 5\n"), 1) << out;
    EXPECT_EQ(CountOf(out, "LOG: 7\n"), 1) << out;
    bool left = std::remove((std::string(folder) + "/" + name).c_str()) == 0;
    EXPECT_FALSE(left) << "the capture file was left behind";
    EXPECT_EQ(rmdir(folder), 0) << "the run left another file behind";
}

TEST(ControlRun, ModifyOfAPortGetsTheTrapsAnswer) {
    std::string main = RunSymbol("run_loop", "main"), counter = RunSymbol("run_loop", "counter");
    ASSERT_FALSE(main.empty());
    ASSERT_FALSE(counter.empty());
    for (char &c : counter) c = text::AsciiUpper(c);
    // This host has no I/O ports: every write is refused at the port it
    // meant, and memory and the current data address stay as they were.
    std::string out = RunBatch("run_loop", {"go 0x" + main, "modify 0x" + counter + ", 5", "modify /iobyte 0x3f8, 65",
                                            "modify /iodword 0x60,,2", "modify /ioword 0x3f8", "modify /iobogus 1, 2",
                                            "examine", "print *0x" + counter});
    EXPECT_EQ(CountOf(out, "ERROR: Cannot write to port 03F8.\n"), 1) << out;
    // The skipped first item moves the second one on by the type's size.
    EXPECT_EQ(CountOf(out, "ERROR: Cannot write to port 0064.\n"), 1) << out;
    EXPECT_EQ(CountOf(out, "ERROR: Missing or invalid 'modify' option.\nERROR|     Error occurred near 'iobogus'."), 1)
        << out;
    EXPECT_EQ(CountOf(out, "ERROR:"), 3) << out;
    EXPECT_EQ(CountOf(out, "WINDOW: memory 002B:" + std::string(8 - counter.size(), '0') + counter), 1) << out;
    EXPECT_EQ(CountOf(out, "LOG: 5\n"), 1) << out;
}

}  // namespace
