// Threads of a four-thread gcc -m32 program on the Linux trap, in the
// debugger's own process, against /proc and gdb: the thread list is the
// program's tasks, a changed thread reads that thread's registers as gdb's
// "thread N" does, freezing all but the current thread runs only it (gdb's
// scheduler-locking), a watch stop names the thread that wrote, and the
// images to break on stop where gdb's "catch load" stops.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/batch/headless_ui.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/mstate.h"
#include "dravik/h/startup.h"
#include "dravik/h/threads.h"
#include "dravik/h/trap_requests.h"
#include "dravik/tests/debugger_process.h"
#include "dravik/tests/exec_batch.h"

namespace {

std::string Program() { return RunProgramPath("run_threads"); }

std::string Hex8(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// The output of one command line.
std::string Command(const std::string &line) {
    testing::internal::CaptureStdout();
    RunTypedCommand(line.c_str());
    return testing::internal::GetCapturedStdout();
}

// The value "print" gives for the expression (decimal), or -1.
long long Value(const std::string &expression) {
    std::string out = Command("print " + expression);
    size_t at = out.find("LOG: ");
    if (at == std::string::npos) return -1;
    return std::strtoll(out.c_str() + at + 5, nullptr, 0);
}

long long Global(const char *name) { return Value("*0x" + RunSymbol("run_threads", name)); }

// The ids of the THread listing, in the order written.
std::vector<uint32_t> ListedThreads(const std::string &out) {
    std::vector<uint32_t> ids;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("LOG: ", 0) == 0) ids.push_back(static_cast<uint32_t>(std::strtoul(line.c_str() + 5, nullptr, 16)));
    return ids;
}

std::set<uint32_t> ProcTasks(uint32_t pid) {
    std::set<uint32_t> tasks;
    std::string path = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') tasks.insert(static_cast<uint32_t>(std::strtoul(e->d_name, nullptr, 10)));
        closedir(d);
    }
    return tasks;
}

// What gdb shows on the same program: the eip of its threads 2-4
// at all_started, the spinners' counts at main_done with scheduler-locking
// on, and the pc and path of its stop at the load of libm.
struct GdbFacts {
    std::vector<uint32_t> eip;
    long long counts = -1;
    uint32_t load_pc = 0;
};

GdbFacts AskGdb() {
    char dir[] = "/tmp/threads_test_XXXXXX";
    GdbFacts facts;
    if (mkdtemp(dir) == nullptr) return facts;
    std::string script = std::string(dir) + "/script.gdb";
    // The program's request line to the debugger is a break instruction
    // gdb does not know: gdb steps over it.
    std::ofstream(script) << "set pagination off\nhandle SIGTRAP nostop noprint nopass\nbreak all_started\nrun\n"
                             "thread 2\np/x $eip\nthread 3\np/x $eip\nthread 4\np/x $eip\n"
                             "thread 1\nset scheduler-locking on\nbreak main_done\ncontinue\n"
                             "p counters[1]+counters[3]\nset scheduler-locking off\ncatch load libm\ncontinue\n"
                             "p/x $pc\nkill\n";
    std::string out = ShellOutput("timeout 60 gdb -batch -nx -x " + script + " " + Program() + " 2>/dev/null");
    std::remove(script.c_str());
    rmdir(dir);
    std::vector<std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("$", 0) == 0 && line.find(" = ") != std::string::npos) values.push_back(line.substr(line.find(" = ") + 3));
    if (values.size() != 5) return facts;
    for (int i = 0; i < 3; ++i) facts.eip.push_back(static_cast<uint32_t>(std::strtoul(values[i].c_str(), nullptr, 16)));
    facts.counts = std::strtoll(values[3].c_str(), nullptr, 10);
    facts.load_pc = static_cast<uint32_t>(std::strtoul(values[4].c_str(), nullptr, 16));
    return facts;
}

class Threads : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartDebuggerOn("run_threads"); }
    static void TearDownTestSuite() { FiniAll(); }
    // A fresh program stopped at all_started, every thread created.
    static void ToAllStarted() {
        Command("new");
        Command("break/clear *");
        Command("go 0x" + RunSymbol("run_threads", "all_started"));
    }
    static uint32_t Pid() { return TrapProgram().processId; }
};

TEST_F(Threads, TheListIsTheProgramsTasksInIdOrder) {
    ToAllStarted();
    ASSERT_EQ(Value("dbg$pid"), Global("program_pid"));
    std::vector<uint32_t> listed = ListedThreads(Command("thread"));
    std::set<uint32_t> tasks = ProcTasks(Pid());
    ASSERT_EQ(tasks.size(), 4u);
    // The order of `ls /proc/PID/task | sort -n`, whichever thread is current.
    EXPECT_EQ(listed, std::vector<uint32_t>(tasks.begin(), tasks.end()));
    EXPECT_EQ(Value("dbg$ctid"), Pid());
    EXPECT_EQ(Value("dbg$etid"), Pid());
    // "~" alone shows the same; "*" too.
    EXPECT_EQ(ListedThreads(Command("~")), listed);
    EXPECT_EQ(ListedThreads(Command("thread *")), listed);
    // dbg$ntid walks the list in id order and wraps.
    std::vector<uint32_t> sorted(tasks.begin(), tasks.end());
    size_t at = std::find(sorted.begin(), sorted.end(), Pid()) - sorted.begin();
    EXPECT_EQ(Value("dbg$ntid"), sorted[(at + 1) % sorted.size()]);
    // The other variables of the program and the session.
    EXPECT_EQ(Value("dbg$loaded"), 1);
    EXPECT_EQ(Value("dbg$remote"), 0);
    Command("set level source");
    EXPECT_EQ(Value("dbg$src"), 1);
    Command("set level assembly");
    EXPECT_EQ(Value("dbg$src"), 0);
    Command("set level mixed");
}

TEST_F(Threads, ChangingTheThreadReadsItsRegistersAsGdb) {
    GdbFacts gdb = AskGdb();
    ASSERT_EQ(gdb.eip.size(), 3u) << "gdb gave no thread registers";
    ToAllStarted();
    std::set<uint32_t> tasks = ProcTasks(Pid());
    tasks.erase(Pid());
    ASSERT_EQ(tasks.size(), 3u);
    // Linux gives the workers rising ids in the order they were made, the
    // order of gdb's threads 2, 3, 4.
    int n = 0;
    for (uint32_t tid : tasks) {
        Command("thread " + Hex8(tid));
        EXPECT_EQ(Value("dbg$ctid"), tid);
        EXPECT_EQ(Value("dbg$etid"), Pid());  // the thread the program stopped in
        EXPECT_EQ(Value("eip"), gdb.eip[n]) << "thread " << n + 2;
        ++n;
    }
    // Back to the main thread: its registers again.
    Command("~" + Hex8(Pid()));
    EXPECT_EQ(Value("eip"), std::strtoll(RunSymbol("run_threads", "all_started").c_str(), nullptr, 16));
    EXPECT_NE(Command("thread 7FFFFFF0").find("ERROR: Thread 2147483632 does not exist"), std::string::npos);
    EXPECT_NE(Command("thread/change *").find("ERROR: Cannot set current thread to '*'"), std::string::npos);
    EXPECT_NE(Command("thread/melt").find("ERROR: Missing or invalid 'thread' option"), std::string::npos);
}

// Freezing the current thread holds it only once it is no longer current:
// the run that follows lets it go on (it is the thread the run is for) and
// the program runs to its end, also when the current thread changes on the
// way. Run by a debugger of its own, bounded in time.
TEST(ThreadsRun, FreezingTheCurrentThreadStillRunsIt) {
    auto start = std::chrono::steady_clock::now();
    std::string out = RunBatch("run_threads", {"break all_started", "go", "thread/freeze", "go"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << out;
    EXPECT_NE(out.find("LOG: The task has completed running"), std::string::npos) << out;
}

// What workers 1 and 3 counted (counters[1] + counters[3]).
long long Spun() {
    std::string counters = RunSymbol("run_threads", "counters");
    return Value("*(0x" + counters + "+4)") + Value("*(0x" + counters + "+12)");
}

// A thread switch is a step of the history: undone, the main thread is
// current again with its registers; redone, the worker's registers are
// its own (neither thread got the other's).
TEST_F(Threads, UndoAndRedoOfAThreadSwitch) {
    ToAllStarted();
    std::set<uint32_t> tasks = ProcTasks(Pid());
    tasks.erase(Pid());
    ASSERT_FALSE(tasks.empty());
    uint32_t worker = *tasks.begin();
    long long main_eip = Value("eip");
    Command("thread " + Hex8(worker));
    long long worker_eip = Value("eip");
    ASSERT_NE(worker_eip, main_eip);
    Command("undo");
    EXPECT_EQ(Value("dbg$ctid"), Pid());
    EXPECT_EQ(Value("eip"), main_eip);
    Command("register");
    EXPECT_EQ(Value("dbg$ctid"), worker);
    EXPECT_EQ(Value("eip"), worker_eip);
    Command("undo");
    EXPECT_EQ(ListedThreads(Command("thread"))[0], Pid());
}

TEST_F(Threads, FrozenThreadsStayStillUntilThawed) {
    GdbFacts gdb = AskGdb();
    ASSERT_EQ(gdb.counts, 0) << "gdb with scheduler-locking on let the spinners run";
    ToAllStarted();
    std::string out = Command("thread/freeze *");
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    out = Command("thread");
    EXPECT_EQ(CountOf(out, "  frozen    run_threads"), 4) << out;
    // The current thread runs all the same: main reaches main_done.
    Command("go 0x" + RunSymbol("run_threads", "main_done"));
    EXPECT_EQ(CurrentIPAddress().offset, std::strtoul(RunSymbol("run_threads", "main_done").c_str(), nullptr, 16));
    EXPECT_EQ(Spun(), gdb.counts);
    // Thawed, the workers run: worker 2 must, or main waits for it forever.
    Command("thread/thaw *");
    out = Command("thread");
    EXPECT_EQ(CountOf(out, "  runnable  run_threads"), 4) << out;
    Command("go 0x" + RunSymbol("run_threads", "library_opened"));
    EXPECT_GT(Spun(), 0);
}

// An assembly-level step over a call runs only the traced thread, while the
// spinners that run on a Go stay still (the call is main's call of main_done).
TEST_F(Threads, AStepOverACallRunsOnlyItsOwnThread) {
    std::string call = ShellOutput("objdump -d " + Program() + " | awk '/call.*<main_done>/ { print $1 }'");
    call = call.substr(0, call.find(':'));
    ASSERT_FALSE(call.empty());
    ToAllStarted();
    Command("go 0x" + call);
    ASSERT_EQ(CurrentIPAddress().offset, std::strtoul(call.c_str(), nullptr, 16));
    long long before = Spun();
    Command("trace/assembly/over");
    EXPECT_EQ(CurrentIPAddress().offset, std::strtoul(call.c_str(), nullptr, 16) + 5);
    EXPECT_EQ(Spun(), before);
    Command("go 0x" + RunSymbol("run_threads", "library_opened"));  // the others run again
    EXPECT_GT(Spun(), before);
}

// A source-level step over a call in code that worker 3 runs again and
// again: the worker reaching the step's break does not end main's step,
// which ends where gdb's "next" ends, in main's thread.
TEST_F(Threads, ASourceStepOverSharedCodeEndsInItsOwnThread) {
    std::string main = RunSymbol("run_threads", "main");
    std::string calls = ShellOutput("objdump -d " + Program() + " | awk '/call.*<shared_step>/ { print $1 }'");
    std::string call;  // main's call: the one past main's start
    std::istringstream lines(calls);
    for (std::string line; std::getline(lines, line);)
        if (std::strtoul(line.c_str(), nullptr, 16) > std::strtoul(main.c_str(), nullptr, 16)) call = line.substr(0, line.find(':'));
    ASSERT_FALSE(call.empty()) << calls;
    char dir[] = "/tmp/threads_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string script = std::string(dir) + "/next.gdb";
    std::ofstream(script) << "set pagination off\nhandle SIGTRAP nostop noprint nopass\nbreak *0x" << call
                          << "\nrun\nstep\nnext\np/x $pc\nkill\n";
    std::string out = ShellOutput("timeout 60 gdb -batch -nx -x " + script + " " + Program() + " 2>/dev/null");
    std::remove(script.c_str());
    rmdir(dir);
    size_t at = out.find("$1 = 0x");
    ASSERT_NE(at, std::string::npos) << out;
    long long gdb_pc = std::strtoll(out.c_str() + at + 5, nullptr, 16);

    Command("new");
    Command("break/clear *");
    Command("go 0x" + call);
    Command("trace/source/into");
    Command("trace/source/over");
    EXPECT_EQ(Value("dbg$ctid"), Pid());
    EXPECT_EQ(Value("eip"), gdb_pc);
}

// The writer names itself through "!THREADID" before it writes: the name
// is its text from then on, until the thread list changes.
TEST_F(Threads, AWatchStopNamesTheThreadThatWrote) {
    ToAllStarted();
    Command("break/modify 0x" + RunSymbol("run_threads", "written"));
    std::string out = Command("go");
    long long writer = Global("writer_tid");
    ASSERT_GT(writer, 0) << out;
    EXPECT_EQ(Value("dbg$ctid"), writer);
    EXPECT_NE(Value("dbg$ctid"), Pid());
    std::string line = Hex8(static_cast<uint32_t>(writer)) + "  runnable  writer";
    EXPECT_NE(out.find("LOG: The program stopped in thread " + line + "\n"), std::string::npos) << out;
    out = Command("thread");
    EXPECT_NE(out.find("LOG: " + line + "\n"), std::string::npos) << out;
    std::vector<uint32_t> listed = ListedThreads(out);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << out;  // in id order, the current one too
    EXPECT_EQ(CountOf(out, "  run_threads\n"), 3) << out;
    Command("break/clear *");
}

TEST_F(Threads, TheImageBreakStopsWhereGdbsCatchLoadStops) {
    GdbFacts gdb = AskGdb();
    ASSERT_NE(gdb.load_pc, 0u);
    ToAllStarted();
    Command("break/image libm.so.6");
    EXPECT_NE(Command("break").find("LOG: break/image LIBM.SO.6"), std::string::npos);
    std::string out = Command("go");
    size_t at = out.find("LOG: Breakpoint due to DLL load: ");
    ASSERT_NE(at, std::string::npos) << out;
    at = out.find('\'', at) + 1;
    std::string path = out.substr(at, out.find('\'', at) - at);
    EXPECT_NE(path.find("/libm.so.6"), std::string::npos) << path;
    std::string maps = ShellOutput("cat /proc/" + std::to_string(Pid()) + "/maps");
    EXPECT_NE(maps.find(" " + path + "\n"), std::string::npos) << path << "\n" << maps;
    EXPECT_EQ(CurrentIPAddress().offset, gdb.load_pc);
    // A library that brings another with it: the stop names the one asked for.
    Command("break/image/clear libm.so.6");
    Command("break/image libstdc++");
    out = Command("go");
    EXPECT_NE(out.find("/libstdc++.so.6"), std::string::npos) << out;
    EXPECT_EQ(out.find("libgcc_s"), std::string::npos) << out;
    EXPECT_NE(ShellOutput("cat /proc/" + std::to_string(Pid()) + "/maps").find("/libgcc_s.so.1"), std::string::npos);
    // Cleared, the next run goes to the end.
    Command("break/image/clear libstdc++");
    EXPECT_EQ(Command("break").find("break/image"), std::string::npos);
    EXPECT_NE(Command("break/image/set libm").find("ERROR: Missing or invalid 'break' option"), std::string::npos);
    EXPECT_NE(Command("go").find("The task has completed running"), std::string::npos);
    EXPECT_EQ(ThreadList(), nullptr);
    EXPECT_EQ(Value("dbg$ntid"), 0);
    EXPECT_EQ(ListedThreads(Command("thread")).size(), 0u);
}

}  // namespace
