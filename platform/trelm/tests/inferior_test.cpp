// The ptrace core against real 32-bit programs, checked with nm, objdump,
// gdb and /proc.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>
#include <sstream>

#include "dig/bytes.h"
#include "platform/trelm/errors.h"
#include "platform/trelm/inferior.h"
#include "platform/trelm/tests/oracle.h"

using namespace trelm;
using namespace trelm_test;

namespace {

class InferiorTest : public ::testing::Test {
protected:
    void TearDown() override {
        inf.Kill();
        EXPECT_TRUE(StrayProcesses().empty()) << "traced or child processes left behind";
    }
    uint32_t Load(const std::string &name, std::vector<std::string> args = {}) {
        LaunchOptions o;
        o.env = TestEnvironment();
        return inf.Load(M32(name), args, o);
    }
    // Break at `addr`, run, take the break out again.
    StopReport RunTo(uint32_t addr) {
        uint32_t prev = 0;
        EXPECT_TRUE(inf.SetBreak(addr, prev));
        StopReport r = inf.Resume(false);
        inf.ClearBreak(addr);
        return r;
    }
    uint32_t Reg(size_t off) {
        uint8_t blk[kRegisterBlockSize];
        EXPECT_TRUE(inf.ReadRegisters(blk));
        return bytes::get32(blk + off);
    }
    Inferior inf;
};

TEST_F(InferiorTest, BreakAtMainStopsThereAndMemoryMatchesObjdump) {
    std::string prog = M32("trelm_loop");
    uint32_t main_addr = NmValue(prog, "main");
    ASSERT_NE(main_addr, 0u);
    ASSERT_EQ(Load("trelm_loop"), 0u);
    StopReport r = RunTo(main_addr);
    EXPECT_TRUE(r.condition & kStopBreak) << std::hex << r.condition;
    EXPECT_EQ(r.eip, main_addr);
    EXPECT_EQ(Reg(block::kEip), main_addr);

    std::vector<uint8_t> expect;
    for (const Insn &i : ObjdumpFunction(prog, "main")) expect.insert(expect.end(), i.bytes.begin(), i.bytes.end());
    ASSERT_FALSE(expect.empty());
    std::vector<uint8_t> got(expect.size());
    // A break point inserted in the range never shows in a read.
    uint32_t prev = 0;
    ASSERT_TRUE(inf.SetBreak(main_addr + 3, prev));
    EXPECT_EQ(inf.ReadMemory(main_addr, got.data(), got.size()), got.size());
    EXPECT_EQ(got, expect);
    EXPECT_EQ(prev & 0xFF, expect[3]);
}

TEST_F(InferiorTest, SingleStepsFollowObjdumpInstructions) {
    std::string prog = M32("trelm_loop");
    std::vector<Insn> insns = ObjdumpFunction(prog, "straight");
    ASSERT_GT(insns.size(), 21u);
    ASSERT_EQ(Load("trelm_loop"), 0u);
    StopReport r = RunTo(insns[0].addr);
    ASSERT_EQ(r.eip, insns[0].addr);
    for (size_t i = 1; i <= 20; ++i) {
        r = inf.Resume(true);
        EXPECT_EQ(r.condition & kStopTraceDone, kStopTraceDone);
        ASSERT_EQ(r.eip, insns[i].addr) << "step " << i;
    }
}

TEST_F(InferiorTest, StepOffABreakPointAtTheCurrentInstruction) {
    std::string prog = M32("trelm_loop");
    std::vector<Insn> insns = ObjdumpFunction(prog, "straight");
    ASSERT_EQ(Load("trelm_loop"), 0u);
    uint32_t prev = 0;
    ASSERT_TRUE(inf.SetBreak(insns[0].addr, prev));
    ASSERT_TRUE(inf.SetBreak(insns[2].addr, prev));
    EXPECT_EQ(inf.Resume(false).eip, insns[0].addr);
    StopReport r = inf.Resume(true);  // the break byte under eip is stepped over, not executed
    EXPECT_EQ(r.eip, insns[1].addr);
    EXPECT_EQ(r.condition & (kStopTraceDone | kStopBreak), kStopTraceDone);
    r = inf.Resume(false);
    EXPECT_EQ(r.eip, insns[2].addr);
    EXPECT_TRUE(r.condition & kStopBreak);
}

// A debugger clears its break points at every stop and sets them again
// before the next step; reads in between show the program's own bytes, and
// a break point cleared for good is gone before the program runs on.
TEST_F(InferiorTest, BreakPointsClearedAndSetBetweenStepsKeepWorking) {
    std::string prog = M32("trelm_loop");
    std::vector<Insn> insns = ObjdumpFunction(prog, "straight");
    ASSERT_GT(insns.size(), 16u);
    std::vector<uint8_t> expect;
    for (size_t i = 0; i <= 16; ++i) expect.insert(expect.end(), insns[i].bytes.begin(), insns[i].bytes.end());
    ASSERT_EQ(Load("trelm_loop"), 0u);
    ASSERT_EQ(RunTo(insns[0].addr).eip, insns[0].addr);
    const uint32_t held[] = {insns[4].addr, insns[10].addr};
    uint32_t prev = 0;
    std::vector<uint8_t> got(expect.size());
    for (size_t i = 1; i <= 6; ++i) {
        for (uint32_t a : held) ASSERT_TRUE(inf.SetBreak(a, prev));
        StopReport r = inf.Resume(true);
        ASSERT_EQ(r.eip, insns[i].addr) << "step " << i;
        for (uint32_t a : held) inf.ClearBreak(a);
        ASSERT_EQ(inf.ReadMemory(insns[0].addr, got.data(), got.size()), got.size());
        EXPECT_EQ(got, expect) << "after step " << i;
    }
    // insns[10] stays cleared: the program runs through it to insns[15],
    // and its memory itself (read past the trap) holds its own byte there.
    ASSERT_TRUE(inf.SetBreak(insns[15].addr, prev));
    StopReport r = inf.Resume(false);
    EXPECT_EQ(r.eip, insns[15].addr);
    EXPECT_TRUE(r.condition & kStopBreak) << std::hex << r.condition;
    ASSERT_EQ(inf.ReadMemory(insns[0].addr, got.data(), got.size()), got.size());
    EXPECT_EQ(got, expect);
    int fd = ::open(("/proc/" + std::to_string(inf.pid()) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    uint8_t raw[2] = {};
    EXPECT_EQ(::pread(fd, &raw[0], 1, insns[10].addr), 1);
    EXPECT_EQ(::pread(fd, &raw[1], 1, insns[4].addr), 1);
    ::close(fd);
    EXPECT_EQ(raw[0], insns[10].bytes[0]);
    EXPECT_EQ(raw[1], insns[4].bytes[0]);
}

TEST_F(InferiorTest, RegistersAtABreakEqualGdb) {
    std::string prog = M32("trelm_loop");
    uint32_t add = NmValue(prog, "add");
    std::map<std::string, uint32_t> gdb = GdbRegistersAt(prog, add);
    ASSERT_EQ(gdb.count("eip"), 1u) << "gdb gave no registers";
    LaunchOptions same_as_gdb;
    same_as_gdb.env = GdbEnvironment();
    ASSERT_EQ(inf.Load(prog, {}, same_as_gdb), 0u);
    ASSERT_EQ(RunTo(add).eip, add);
    uint8_t blk[kRegisterBlockSize];
    ASSERT_TRUE(inf.ReadRegisters(blk));
    const std::pair<const char *, size_t> r32[] = {
        {"eax", block::kEax}, {"ebx", block::kEbx}, {"ecx", block::kEcx}, {"edx", block::kEdx},
        {"esi", block::kEsi}, {"edi", block::kEdi}, {"ebp", block::kEbp}, {"esp", block::kEsp},
        {"eip", block::kEip}, {"eflags", block::kEflags}};
    for (auto [name, off] : r32) EXPECT_EQ(bytes::get32(blk + off), gdb[name]) << name;
    const std::pair<const char *, size_t> r16[] = {{"ds", block::kDs}, {"es", block::kEs}, {"ss", block::kSs},
                                                   {"cs", block::kCs}, {"fs", block::kFs}, {"gs", block::kGs}};
    for (auto [name, off] : r16) EXPECT_EQ(bytes::get16(blk + off), gdb[name]) << name;
    // The FPU as the kernel leaves it at start: control word 0x37f, all empty.
    EXPECT_EQ(bytes::get32(blk + block::kFpuControl), 0x37Fu);
    EXPECT_EQ(bytes::get32(blk + block::kFpuTag), 0xFFFFu);
    EXPECT_EQ(bytes::get32(blk + block::kMxcsr), 0x1F80u);
}

TEST_F(InferiorTest, FpuAndSseStateEqualGdb) {
    std::string prog = M32("trelm_fpu");
    uint32_t at = NmValue(prog, "fpu_loaded");
    std::map<std::string, uint32_t> gdb =
        GdbRegistersAt(prog, at, "fctrl fstat ftag fiseg fioff foseg fooff mxcsr");
    ASSERT_EQ(gdb.count("ftag"), 1u) << "gdb gave no FPU registers";
    ASSERT_EQ(Load("trelm_fpu"), 0u);
    uint8_t blk[kRegisterBlockSize];
    // Read at the entry too: what a stop read is not kept past the run.
    ASSERT_TRUE(inf.ReadRegisters(blk));
    ASSERT_EQ(RunTo(at).eip, at);
    ASSERT_TRUE(inf.ReadRegisters(blk));
    EXPECT_EQ(bytes::get32(blk + block::kFpuControl), gdb["fctrl"]);
    EXPECT_EQ(bytes::get32(blk + block::kFpuStatus), gdb["fstat"]);
    // The tag word in the processor's form: by physical register, two bits
    // each. Three pushes from an empty stack: top 5, registers 7 (1.0
    // valid), 6 (0.0 zero), 5 (pi valid).
    EXPECT_EQ(bytes::get32(blk + block::kFpuTag), gdb["ftag"]);
    EXPECT_EQ(bytes::get32(blk + block::kFpuTag), 0x13FFu);
    EXPECT_EQ((bytes::get32(blk + block::kFpuStatus) >> 11) & 7, 5u);
    EXPECT_EQ(bytes::get32(blk + block::kFpuInstr), gdb["fioff"]);
    EXPECT_EQ(bytes::get32(blk + block::kFpuInstr + 4), gdb["fiseg"]);
    EXPECT_EQ(bytes::get32(blk + block::kFpuOperand), gdb["fooff"]);
    EXPECT_EQ(bytes::get32(blk + block::kFpuOperand + 4), gdb["foseg"]);
    EXPECT_EQ(bytes::get32(blk + block::kMxcsr), gdb["mxcsr"]);
    // st0 is pi, st1 0.0, st2 1.0, each 80 bits in stack order.
    const uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    const uint8_t zero[10] = {};
    EXPECT_EQ(0, std::memcmp(blk + block::kSt0 + 10, zero, 10));
    EXPECT_EQ(0, std::memcmp(blk + block::kSt0 + 20, one, 10));
    EXPECT_EQ(bytes::get16(blk + block::kSt0 + 8), 0x4000);  // pi's exponent
    float lanes[4];
    std::memcpy(lanes, blk + block::kXmm0 + 16, 16);
    EXPECT_EQ(lanes[0], 1.5f);
    EXPECT_EQ(lanes[3], 8.0f);
}

TEST_F(InferiorTest, RegisterWritesReachTheProgram) {
    std::string prog = M32("trelm_loop");
    uint32_t add = NmValue(prog, "add");
    ASSERT_EQ(Load("trelm_loop"), 0u);
    ASSERT_EQ(RunTo(add).eip, add);
    uint8_t blk[kRegisterBlockSize];
    ASSERT_TRUE(inf.ReadRegisters(blk));
    bytes::put32(blk + block::kEax, 0x12345678);
    bytes::put32(blk + block::kXmm0 + 16, 0xCAFEF00D);  // xmm1
    bytes::put32(blk + block::kFpuControl, 0x27F);
    ASSERT_TRUE(inf.WriteRegisters(blk));
    uint8_t back[kRegisterBlockSize];
    ASSERT_TRUE(inf.ReadRegisters(back));
    EXPECT_EQ(0, std::memcmp(blk, back, kRegisterBlockSize));
}

TEST_F(InferiorTest, MemoryCountsAreExactAndTextIsWritable) {
    std::string prog = M32("trelm_loop");
    uint32_t main_addr = NmValue(prog, "main");
    ASSERT_EQ(Load("trelm_loop"), 0u);
    // Find the end of the mapping that holds main: a read across it is short.
    std::ifstream maps("/proc/" + std::to_string(inf.pid()) + "/maps");
    std::string line;
    uint32_t end = 0;
    while (std::getline(maps, line)) {
        unsigned long lo, hi;
        if (std::sscanf(line.c_str(), "%lx-%lx", &lo, &hi) == 2 && main_addr >= lo && main_addr < hi) end = static_cast<uint32_t>(hi);
    }
    ASSERT_NE(end, 0u);
    // The next page may be mapped too; find the first hole after `end`.
    uint8_t buf[64];
    uint32_t hole = end;
    while (inf.ReadMemory(hole, buf, 1) == 1) hole += 4096;
    EXPECT_EQ(inf.ReadMemory(hole - 10, buf, 64), 10u);
    EXPECT_EQ(inf.ReadMemory(hole, buf, 64), 0u);
    EXPECT_EQ(inf.ReadMemory(0xFFFFFFF0u, buf, 64), 0u);

    uint8_t nops[2] = {0x90, 0x90}, orig[2], back[2];
    ASSERT_EQ(inf.ReadMemory(main_addr, orig, 2), 2u);
    EXPECT_EQ(inf.WriteMemory(main_addr, nops, 2), 2u);
    ASSERT_EQ(inf.ReadMemory(main_addr, back, 2), 2u);
    EXPECT_EQ(0, std::memcmp(back, nops, 2));
    EXPECT_EQ(inf.WriteMemory(main_addr, orig, 2), 2u);
}

TEST_F(InferiorTest, PositionIndependentProgramIsMapped) {
    std::string prog = M32("trelm_loop_pie");
    uint32_t main_rel = NmValue(prog, "main");
    ASSERT_EQ(Load("trelm_loop_pie"), 0u);
    EXPECT_NE(inf.program_bias(), 0u);
    StopReport r = RunTo(main_rel + inf.program_bias());
    EXPECT_TRUE(r.condition & kStopBreak);
    EXPECT_EQ(r.eip, main_rel + inf.program_bias());
    // The initial libraries are known at the entry.
    std::string name;
    uint32_t h = inf.NextLibraryChange(0, name);
    EXPECT_NE(h, 0u);
    bool libc = false;
    for (; h != 0; h = inf.NextLibraryChange(h, name)) libc = libc || name.find("libc.so") != std::string::npos;
    EXPECT_TRUE(libc);
}

std::vector<int> ProcTasks(int pid) {
    std::vector<int> ids;
    DIR *d = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    while (dirent *e = d ? ::readdir(d) : nullptr)
        if (std::atoi(e->d_name) > 0) ids.push_back(std::atoi(e->d_name));
    if (d) ::closedir(d);
    return ids;
}

TEST_F(InferiorTest, ThreadsWatchAndLibraryLoad) {
    std::string prog = M32("trelm_threads");
    ASSERT_EQ(Load("trelm_threads"), 0u);
    std::string name;
    for (uint32_t h = inf.NextLibraryChange(0, name); h != 0; h = inf.NextLibraryChange(h, name)) {
    }
    StopReport r = RunTo(NmValue(prog, "threads_running"));
    ASSERT_TRUE(r.condition & kStopBreak) << std::hex << r.condition;
    EXPECT_TRUE(r.condition & kStopThreadList);
    EXPECT_FALSE(r.condition & kStopThreadChanged);

    std::vector<pid_t> ids = inf.ThreadIds();
    std::vector<int> tasks = ProcTasks(inf.pid());
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], inf.current_thread());
    EXPECT_EQ(ids[0], inf.pid());
    std::vector<int> sorted_ids(ids.begin(), ids.end());
    std::sort(sorted_ids.begin(), sorted_ids.end());
    std::sort(tasks.begin(), tasks.end());
    EXPECT_EQ(sorted_ids, tasks);

    uint32_t shared = NmValue(prog, "shared_value");
    EXPECT_TRUE(inf.SetWatch(shared, 4));
    r = inf.Resume(false);
    ASSERT_TRUE(r.condition & kStopWatch) << std::hex << r.condition;
    EXPECT_TRUE(r.condition & kStopThreadChanged);
    EXPECT_NE(inf.current_thread(), inf.pid());
    uint8_t v[4];
    ASSERT_EQ(inf.ReadMemory(shared, v, 4), 4u);
    EXPECT_EQ(bytes::get32(v), 42u);
    inf.ClearWatch(shared, 4);

    // Run on to the dlopen of libm.
    std::string libm;
    for (int i = 0; i < 20 && libm.empty(); ++i) {
        r = inf.Resume(false);
        ASSERT_FALSE(r.condition & kStopTerminated);
        if (r.condition & kStopLibraries) {
            for (uint32_t h = inf.NextLibraryChange(0, name); h != 0; h = inf.NextLibraryChange(h, name))
                if (name.find("libm.so") != std::string::npos) libm = name;
        }
    }
    ASSERT_FALSE(libm.empty());
    std::string maps, line;
    std::ifstream in("/proc/" + std::to_string(inf.pid()) + "/maps");
    bool in_maps = false;
    while (std::getline(in, line))
        if (line.size() >= libm.size() && line.compare(line.size() - libm.size(), libm.size(), libm) == 0) in_maps = true;
    EXPECT_TRUE(in_maps) << libm;

    for (int i = 0; i < 20; ++i) {
        r = inf.Resume(false);
        if (r.condition & kStopTerminated) break;
    }
    ASSERT_TRUE(r.condition & kStopTerminated);
    EXPECT_EQ(inf.exit_status(), 0);
    EXPECT_NE(Reg(block::kEip), 0u);  // registers still readable at the end
}

// The worker is the one thread let run and it ends: the run is handed to
// another thread instead of waiting for a stop that cannot come.
TEST_F(InferiorTest, TheOnlyThreadLetRunEndingHandsTheRunOn) {
    std::string prog = M32("trelm_threads");
    ASSERT_EQ(Load("trelm_threads"), 0u);
    StopReport r = RunTo(NmValue(prog, "threads_running"));
    ASSERT_TRUE(r.condition & kStopBreak) << std::hex << r.condition;
    std::vector<pid_t> ids = inf.ThreadIds();
    ASSERT_EQ(ids.size(), 3u);
    pid_t worker = ids[1];
    ASSERT_TRUE(inf.SetCurrentThread(worker));
    for (pid_t id : ids) {
        if (id != worker) {
            ASSERT_TRUE(inf.FreezeThread(id, true));
        }
    }
    uint32_t one = 1;
    ASSERT_EQ(inf.WriteMemory(NmValue(prog, "ready"), &one, 4), 4u);
    r = inf.Resume(false);
    EXPECT_FALSE(r.condition & kStopTerminated) << std::hex << r.condition;
    EXPECT_TRUE(r.condition & kStopThreadChanged) << std::hex << r.condition;
    EXPECT_NE(inf.current_thread(), worker);
    EXPECT_EQ(inf.ThreadIds().size(), 2u);
}

TEST_F(InferiorTest, WatchSetBeforeThreadsStartCatchesTheWorker) {
    std::string prog = M32("trelm_threads");
    ASSERT_EQ(Load("trelm_threads"), 0u);
    uint32_t shared = NmValue(prog, "shared_value");
    ASSERT_TRUE(inf.SetWatch(shared, 4));
    StopReport r = inf.Resume(false);
    ASSERT_TRUE(r.condition & kStopWatch) << std::hex << r.condition;
    EXPECT_NE(inf.current_thread(), inf.pid());  // the debug registers reached the new thread
    EXPECT_EQ(r.condition & (kStopThreadChanged | kStopThreadList), kStopThreadChanged | kStopThreadList);
}

TEST_F(InferiorTest, SoftwareWatchBeyondFourDebugRegisters) {
    std::string prog = M32("trelm_loop");
    uint32_t counter = NmValue(prog, "counter");
    ASSERT_EQ(Load("trelm_loop"), 0u);
    uint32_t spare = NmValue(prog, "main") & ~3u;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(inf.SetWatch(spare + 4 * i + 0x1000, 4));
    EXPECT_FALSE(inf.SetWatch(counter, 4));
    StopReport r = inf.Resume(false);
    EXPECT_EQ(r.condition & kStopWatch, kStopWatch) << std::hex << r.condition;
    uint8_t v[4];
    inf.ReadMemory(counter, v, 4);
    EXPECT_EQ(bytes::get32(v), 1u);  // the first store leaves 0 unchanged; the second writes 1
}

TEST_F(InferiorTest, BreakPointsStillStopWhileWatchingByStepping) {
    std::string prog = M32("trelm_loop");
    uint32_t straight = NmValue(prog, "straight");
    ASSERT_EQ(Load("trelm_loop"), 0u);
    uint32_t still = (NmValue(prog, "main") & ~3u) + 0x40;  // code: never written
    // An unaligned item takes two registers; with the other two taken by an
    // 8-byte item, a fifth piece has none and is watched by stepping.
    EXPECT_TRUE(inf.SetWatch(still + 1, 2));
    EXPECT_TRUE(inf.SetWatch(still + 8, 8));
    EXPECT_FALSE(inf.SetWatch(still + 16, 1));
    StopReport r = RunTo(straight);
    EXPECT_EQ(r.condition & (kStopBreak | kStopWatch | kStopTraceDone), kStopBreak) << std::hex << r.condition;
    EXPECT_EQ(r.eip, straight);
}

TEST_F(InferiorTest, MessageMarkerAndTheProgramsOwnBreak) {
    std::string prog = M32("trelm_message");
    ASSERT_EQ(Load("trelm_message"), 0u);
    StopReport r = inf.Resume(false);
    ASSERT_EQ(r.condition & (kStopMessage | kStopBreak), kStopMessage) << std::hex << r.condition;
    std::string text;
    ASSERT_TRUE(inf.TakeMessage(text));
    EXPECT_EQ(text, "!MESSAGE hello from the program");
    EXPECT_FALSE(inf.TakeMessage(text));
    r = inf.Resume(false);
    ASSERT_TRUE(r.condition & kStopBreak);
    uint8_t b = 0;
    inf.ReadMemory(r.eip, &b, 1);
    EXPECT_EQ(b, 0xCC);  // on the program's own break byte
}

TEST_F(InferiorTest, InterruptSignalStopsARunningProgram) {
    ASSERT_EQ(Load("trelm_spin"), 0u);
    pid_t pid = inf.pid();
    std::thread poke([pid] {
        ::usleep(100 * 1000);
        ::kill(pid, SIGINT);  // what Ctrl+C in the terminal sends
    });
    StopReport r = inf.Resume(false);
    poke.join();
    EXPECT_EQ(r.condition & kStopInterrupt, kStopInterrupt) << std::hex << r.condition;
    // The signal is the debugger's, not the program's: it runs on.
    uint32_t tick = NmValue(M32("trelm_spin"), "tick");
    EXPECT_EQ(RunTo(tick).eip, tick);
}

TEST_F(InferiorTest, FatalSignalIsAnExceptionThenTheEnd) {
    ASSERT_EQ(Load("trelm_crash"), 0u);
    StopReport r = inf.Resume(false);
    ASSERT_TRUE(r.condition & kStopException) << std::hex << r.condition;
    std::string text;
    ASSERT_TRUE(inf.TakeMessage(text));
    EXPECT_NE(text.find("Segmentation fault"), std::string::npos) << text;
    r = inf.Resume(false);
    EXPECT_TRUE(r.condition & kStopTerminated);
}

TEST_F(InferiorTest, ForkedChildRunsFreeOfBreakPoints) {
    std::string prog = M32("trelm_fork");
    ASSERT_EQ(Load("trelm_fork"), 0u);
    uint32_t prev = 0;
    ASSERT_TRUE(inf.SetBreak(NmValue(prog, "child_work"), prev));
    StopReport r = inf.Resume(false);
    ASSERT_TRUE(r.condition & kStopBreak) << std::hex << r.condition;
    EXPECT_EQ(inf.current_thread(), inf.pid());  // the parent, after the child ended cleanly
    inf.ClearBreak(NmValue(prog, "child_work"));
    r = inf.Resume(false);
    EXPECT_TRUE(r.condition & kStopTerminated);
    EXPECT_EQ(inf.exit_status(), 0);
}

namespace {

// The run watch of the test below: counts how often it was asked, and asks
// for the stop from its third question on.
int g_watch_questions = 0;
int WatchThatStopsTheThirdTime() { return ++g_watch_questions >= 3; }

// Interrupts the waits of `thread` with a signal that does nothing, every
// `period` until told to stop: what a server's timer does while a program runs.
struct Interrupter {
    pthread_t thread = pthread_self();
    std::atomic<bool> done{false};
    std::thread ticker;
    explicit Interrupter(std::chrono::milliseconds period) {
        struct sigaction a {};
        a.sa_handler = [](int) {};
        sigaction(SIGUSR2, &a, nullptr);  // no SA_RESTART: the wait returns
        ticker = std::thread([this, period] {
            while (!done) {
                std::this_thread::sleep_for(period);
                pthread_kill(thread, SIGUSR2);
            }
        });
    }
    ~Interrupter() {
        done = true;
        ticker.join();
        signal(SIGUSR2, SIG_DFL);
    }
};

}  // namespace

// A program that runs on is stopped when the run watch asks for it (and only
// then): the run ends as an interrupt, in the program's own code, and the
// program goes on from there when it runs again.
TEST_F(InferiorTest, RunWatchStopsARunningProgram) {
    std::string prog = M32("stubborn");
    ASSERT_EQ(Load("stubborn"), 0u);
    inf.SetRunWatch(WatchThatStopsTheThirdTime);
    uint32_t main_addr = NmValue(prog, "main"), spin = NmValue(prog, "spin");
    ASSERT_NE(main_addr, 0u);
    StopReport r = RunTo(main_addr);
    ASSERT_TRUE(r.condition & kStopBreak) << std::hex << r.condition;
    {
        Interrupter ticks(std::chrono::milliseconds(20));
        g_watch_questions = 0;
        r = inf.Resume(false);
    }
    EXPECT_EQ(r.condition & ~(kStopThreadChanged | kStopThreadList), kStopInterrupt) << std::hex << r.condition;
    EXPECT_EQ(g_watch_questions, 3);
    EXPECT_TRUE(inf.loaded());
    EXPECT_FALSE(inf.ended());
    // The program stopped in its own code: in spin (and the routine it
    // calls for its data's address) or in main's loop.
    auto within = [&](const char *routine) {
        std::vector<Insn> code = ObjdumpFunction(prog, routine);
        return !code.empty() && r.eip >= code.front().addr && r.eip <= code.back().addr;
    };
    EXPECT_TRUE(within("spin") || within("__x86.get_pc_thunk.ax") || within("main")) << std::hex << r.eip;
    // Without a watch's word the program runs on to the next event.
    inf.SetRunWatch(nullptr);
    r = RunTo(spin);
    EXPECT_TRUE(r.condition & kStopBreak) << std::hex << r.condition;
    EXPECT_EQ(r.eip, spin);
}

TEST_F(InferiorTest, ExecIsFollowedOrEndsTheProgram) {
    std::string loop = M32("trelm_loop");
    ASSERT_EQ(Load("trelm_exec", {loop}), 0u);
    StopReport r = inf.Resume(false);
    ASSERT_EQ(r.condition & (kStopLibraries | kStopMessage), kStopLibraries | kStopMessage) << std::hex << r.condition;
    std::string text;
    ASSERT_TRUE(inf.TakeMessage(text));
    EXPECT_NE(text.find("trelm_loop"), std::string::npos) << text;
    uint32_t add = NmValue(loop, "add");
    EXPECT_EQ(RunTo(add).eip, add);
    inf.Kill();

    // A 64-bit program cannot be followed: the run ends, with the reason.
    ASSERT_EQ(Load("trelm_exec", {"/bin/true"}), 0u);
    pid_t pid = inf.pid();
    r = inf.Resume(false);
    EXPECT_EQ(r.condition & (kStopTerminated | kStopMessage), kStopTerminated | kStopMessage) << std::hex << r.condition;
    ASSERT_TRUE(inf.TakeMessage(text));
    EXPECT_NE(text.find("/bin/true, which this trap cannot debug: The file is a 64-bit program"), std::string::npos)
        << text;
    EXPECT_NE(::kill(pid, 0), 0) << "the program that could not be followed still runs";
}

TEST_F(InferiorTest, BadProgramsAreRefusedWithClearErrors) {
    std::string src = std::string(TRELM_TEST_PROGRAMS) + "/trelm_loop.c";
    char folder[] = "/tmp/trelm_fifo_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string fifo = std::string(folder) + "/program";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0700), 0);
    const struct {
        std::string path;
        uint32_t error;
    } cases[] = {
        {src, kErrNotElf},
        {"/bin/true", kErr64Bit},
        {"/nonexistent/program", 2},
        {M32("trelm_noloader"), kErrNoLoader},
        {"/dev/zero", kErrNotRegularFile},  // a device or a FIFO is refused without blocking
        {fifo, kErrNotRegularFile},
    };
    for (const auto &c : cases) {
        LaunchOptions o;
        EXPECT_EQ(inf.Load(c.path, {}, o), c.error) << c.path;
        EXPECT_FALSE(inf.loaded());
        char text[256];
        EXPECT_GT(ErrorText(c.error, text, sizeof text), 0u);
    }
    ::unlink(fifo.c_str());
    ::rmdir(folder);
}

TEST_F(InferiorTest, ProgramsEndingBeforeTheirEntryAreReapedAndReported) {
    // A missing library, a crash and an _exit in a library constructor: the
    // dynamic loader ends the program before its entry point.
    for (const char *name : {"early_gone", "early_segv", "early_exit"}) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Load(name), kErrExitedAtStart) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
        EXPECT_FALSE(inf.loaded()) << name;
        EXPECT_TRUE(StrayProcesses().empty()) << name << ": a traced child was left";
    }
    EXPECT_EQ(Load("trelm_loop"), 0u);  // the next program starts as usual
}

TEST_F(InferiorTest, ArgumentsRedirectionAndExitStatusPassThrough) {
    std::string out = "/tmp/trelm_out_" + std::to_string(::getpid());
    int leak = ::open("/dev/null", O_RDONLY);  // not close-on-exec: the trap must still keep it
    ASSERT_GE(leak, 3);
    LaunchOptions o;
    o.env = TestEnvironment();
    o.stdout_path = out;
    ASSERT_EQ(inf.Load(M32("trelm_loop"), {"a b", "c"}, o), 0u);
    StopReport r = inf.Resume(false);
    EXPECT_TRUE(r.condition & kStopTerminated);
    EXPECT_EQ(inf.exit_status(), 3);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("a b ", 0), 0u) << line;  // argv[1] arrives as one word
    EXPECT_EQ(line.substr(line.size() - 2), " 0") << "descriptors were inherited: " << line;
    ::unlink(out.c_str());
    ::close(leak);
}

}  // namespace
