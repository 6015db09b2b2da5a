// Hooks through dravik-batch on a gcc -m32 program: the program-start,
// library-load, module-change and program-end hooks run their commands at
// their moments and in event order, the HOok command's forms and errors, the
// configuration form, and a hook set in the set-up file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dravik/tests/exec_batch.h"

namespace {

// The LOG lines in order, without the tag.
std::vector<std::string> LogLines(const std::string &out) {
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = out.find("LOG: ", at)) != std::string::npos) {
        size_t end = out.find('\n', at);
        lines.push_back(out.substr(at + 5, end - at - 5));
        at = end;
    }
    return lines;
}

size_t IndexOf(const std::vector<std::string> &lines, const std::string &line, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    return std::string::npos;
}

}  // namespace

TEST(Hooks, EventsRunTheirCommandsAtTheirMoments) {
    std::string out = RunBatch("run_threads", {"hook progstart {print 101}", "hook dllstart {print 102}",
                                               "hook modulechange {print 103}", "hook progend {print 104}",
                                               "hook execstart {print 105}", "hook dllend {print 108}", "new",
                                               "break/image libm.so.6", "go",
                                               "hook execstart", "break/image/clear libm.so.6", "go"});
    std::vector<std::string> log = LogLines(out);
    // The load: program start, the libraries of the start, the module, in
    // event order, after the load's own report.
    // (The first report is the load of the start-up, before any hook was set.)
    size_t loaded = IndexOf(log, "A new task has been loaded", IndexOf(log, "A new task has been loaded") + 1);
    ASSERT_NE(loaded, std::string::npos) << out;
    ASSERT_GE(log.size(), loaded + 4) << out;
    EXPECT_EQ(log[loaded + 1], "101") << out;
    EXPECT_EQ(log[loaded + 2], "102") << out;
    EXPECT_EQ(log[loaded + 3], "103") << out;
    // The run that stops at the load of libm: execution start (queued at
    // the start of the run), then the library's hook after the stop.
    size_t dll = std::string::npos;
    for (size_t i = loaded; i < log.size() && dll == std::string::npos; ++i)
        if (log[i].rfind("Breakpoint due to DLL load: ", 0) == 0) dll = i;
    ASSERT_NE(dll, std::string::npos) << out;
    EXPECT_NE(log[dll].find("/libm.so.6'"), std::string::npos) << out;
    ASSERT_GE(log.size(), dll + 3) << out;
    EXPECT_EQ(log[dll + 1], "102") << out;
    EXPECT_EQ(log[dll + 2], "105") << out;
    // The end: the program-end hook, once; the cleared execstart hook runs no more.
    size_t end = IndexOf(log, "The task has completed running", dll);
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "LOG: 104\n"), 1) << out;
    EXPECT_EQ(CountOf(out, "LOG: 105\n"), 1) << out;
    EXPECT_NE(IndexOf(log, "104", end), std::string::npos) << out;
    // The program closed libm before it ended.
    EXPECT_EQ(CountOf(out, "LOG: 108\n"), 1) << out;
    EXPECT_NE(IndexOf(log, "108", end), std::string::npos) << out;
}

TEST(Hooks, TheCommandsFormsErrorsAndConfiguration) {
    std::string out = RunBatch("run_threads", {"hook progstart {print 1; print 2}", "hook progstart", "hook quit print 3",
                                               "hook nonsense {print 4}", "hook dllend {print 5}", "show hook", "new",
                                               "quit"});
    EXPECT_NE(out.find("ERROR: Missing or invalid hook name"), std::string::npos) << out;
    EXPECT_EQ(out.find("LOG: 1\n"), std::string::npos) << out;  // cleared before the load
    EXPECT_EQ(out.find("LOG: 4\n"), std::string::npos) << out;
    // The configuration form: every event, with its commands indented.
    EXPECT_NE(out.find("LOG: hook progstart {\nLOG: }\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LOG: hook dllend {\nLOG:     print 5\nLOG: }\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LOG: hook quit {\nLOG:     print 3\nLOG: }\n"), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "LOG: hook "), 10) << out;
    // The quit hook runs once, on quitting.
    EXPECT_EQ(CountOf(out, "LOG: 3\n"), 1) << out;
    EXPECT_GT(out.rfind("LOG: 3\n"), out.find("A new task has been loaded")) << out;
}

TEST(Hooks, AHookOfTheSetUpFileRunsAtOnceForALoadThere) {
    char dir[] = "/tmp/hooks_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string setup = std::string(dir) + "/setup.dbg";
    std::ofstream(setup) << "hook progstart {print 77}\nnew\nprint 78\n";
    std::string build = SUITE_BUILD_DIR;
    std::string out = ShellOutput("KELMOR='" + build + "' timeout 30 '" + build + "/binw/dravik-batch' -invoke=" + setup +
                                  " '" + RunProgramPath("run_threads") + "' </dev/null 2>&1");
    std::remove(setup.c_str());
    rmdir(dir);
    size_t hook = out.find("LOG: 77\n");
    ASSERT_NE(hook, std::string::npos) << out;
    EXPECT_LT(hook, out.find("LOG: 78\n")) << out;  // at once, before the next line of the file
}

// Moving into a module with source lines raises Sourceinfo after
// Modulechange; moving on into code without any (the call stub of printf)
// raises Assemblyinfo, once.
TEST(Hooks, SourceAndAssemblyInfoFollowTheModulesKindOfView) {
    std::string main = RunSymbol("sample", "main");
    std::string stub = ShellOutput("objdump -d " + RunProgramPath("sample") + " | awk '/<printf@plt>:/ { print $1 }'");
    stub = stub.substr(0, stub.find('\n'));
    ASSERT_FALSE(main.empty());
    ASSERT_FALSE(stub.empty());
    // The program is position-independent: the stub lies as far from main
    // as in the file.
    std::string out = RunBatch("sample", {"hook modulechange {print 103}", "hook sourceinfo {print 106}",
                                          "hook assemblyinfo {print 107}", "go main", "print 1",
                                          "go main-0x" + main + "+0x" + stub, "print 2", "go", "print 3"});
    std::vector<std::string> log = LogLines(out);
    // (at the mixed level a stop names its source position too)
    size_t at_main = IndexOf(log, "Break on execute: main(sample@35)");
    ASSERT_NE(at_main, std::string::npos) << out;
    ASSERT_GE(log.size(), at_main + 8) << out;
    EXPECT_EQ(std::vector<std::string>(log.begin() + at_main + 1, log.begin() + at_main + 4),
              (std::vector<std::string>{"103", "106", "1"}))
        << out;
    EXPECT_EQ(std::vector<std::string>(log.begin() + at_main + 5, log.begin() + at_main + 8),
              (std::vector<std::string>{"103", "107", "2"}))
        << out;
    EXPECT_EQ(CountOf(out, "LOG: 107\n"), 1) << out;
    EXPECT_EQ(CountOf(out, "LOG: 106\n"), 1) << out;
}
