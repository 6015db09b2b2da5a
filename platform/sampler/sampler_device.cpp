#include "platform/sampler/sampler_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dig/bytes.h"

namespace sampler_device {

namespace {

constexpr uint16_t kSelector32 = 0x23;  // the code selector of 32-bit programs
constexpr size_t kMarkNameMax = 256;
constexpr uint32_t kPage = 4096;
constexpr size_t kAwaitAtOnce = 64;  // threads whose stops one tick waits for directly

struct CodeRange {
    uint32_t start;
    uint32_t end;
    std::string path;  // empty for anonymous code and for pages of no mapping
};

constexpr uint8_t kBreakByte = 0xcc;
constexpr uint8_t kReturnByte = 0xc3;
// The dynamic loader calls this empty function after each change of the
// library list: a break instruction on it tells us of every dlopen and dlclose.
constexpr char kLoaderHookSymbol[] = "_dl_debug_state";

// A thread of the program: each earns samples by its own processor time.
struct TracedThread {
    pid_t tid = 0;
    int schedstat_fd = -1;
    uint64_t taken = 0;    // samples taken against its processor time
    bool pending = false;  // interrupted, its stop not seen yet
    uint16_t number = 0;   // the thread's number in the sample file
};

constexpr uint16_t kMainThreadNumber = 1;

}  // namespace

struct SamplerDevice {
    uint8_t *buffer = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
    uint32_t tick = 0;
    uint32_t block_tick = 0;  // tick of the buffer's first entry
    std::vector<uint16_t> entry_threads;  // the thread number of each buffer entry
    uint16_t last_thread_number = kMainThreadNumber;
    uint32_t period_us = 0;
    uint32_t drain_ms = 0;
    DeviceHooks hooks;
    DeviceStats stats;

    pid_t pid = 0;
    std::vector<TracedThread> threads;  // the program's threads that are traced
    bool started = false;     // the program's first exec was seen
    bool ended = false;
    uint16_t selector = kSelector32;
    timespec start_time {};
    std::vector<CodeRange> known;  // executable mappings already reported, sorted
    uint32_t loader_hook = 0;  // address of our break instruction in the loader, or 0
    uint32_t entry_break = 0;  // our break instruction on the program's entry point, or 0
    uint8_t entry_original = 0;
    int mem_fd = -1;           // the program's memory, for the break instruction
    std::string error;
    int tick_fd = -1;
    int drain_fd = -1;
};

namespace {

uint64_t Microseconds(const timespec &t) {
    return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

bool IsKnown(const SamplerDevice *dev, uint32_t addr) {
    auto it = std::upper_bound(dev->known.begin(), dev->known.end(), addr,
                               [](uint32_t a, const CodeRange &r) { return a < r.start; });
    return it != dev->known.begin() && addr < std::prev(it)->end;
}

void AddKnown(SamplerDevice *dev, uint32_t start, uint32_t end, const std::string &path) {
    auto it = std::lower_bound(dev->known.begin(), dev->known.end(), start,
                               [](const CodeRange &r, uint32_t a) { return r.start < a; });
    dev->known.insert(it, CodeRange{start, end, path});
}

TracedThread *FindThread(SamplerDevice *dev, pid_t tid) {
    for (TracedThread &t : dev->threads)
        if (t.tid == tid) return &t;
    return nullptr;
}

void AddThread(SamplerDevice *dev, pid_t tid) {
    if (FindThread(dev, tid)) return;
    TracedThread t;
    t.tid = tid;
    // The program's first thread is thread 1; the others count on from there
    // in the order they appear, never reused.
    t.number = tid == dev->pid ? kMainThreadNumber : ++dev->last_thread_number;
    std::string stat = "/proc/" + std::to_string(dev->pid) + "/task/" + std::to_string(tid) + "/schedstat";
    t.schedstat_fd = open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    dev->threads.push_back(t);
}

void DropThread(SamplerDevice *dev, pid_t tid) {
    for (size_t i = 0; i < dev->threads.size(); ++i) {
        if (dev->threads[i].tid != tid) continue;
        if (dev->threads[i].schedstat_fd >= 0) close(dev->threads[i].schedstat_fd);
        dev->threads.erase(dev->threads.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

std::string ReadText(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the program's mappings and reports every executable one not seen yet
// (a library loaded where an unloaded one was counts as new). At the
// program's start the program's own module is reported last, as the one that
// the sampler records as the program. Returns the modules reported.
std::vector<ModuleInfo> ReportNewModules(SamplerDevice *dev, bool at_start) {
    std::string proc = "/proc/" + std::to_string(dev->pid);
    std::vector<CodeMapping> fresh;
    std::vector<CodeRange> now;
    for (CodeMapping &m : ParseCodeMappings(ReadText(proc + "/maps"))) {
        bool seen = std::any_of(dev->known.begin(), dev->known.end(), [&](const CodeRange &r) {
            return r.start == m.start && r.end == m.end && r.path == m.path;
        });
        now.push_back(CodeRange{m.start, m.end, m.path});
        if (!seen) fresh.push_back(std::move(m));
    }
    std::sort(now.begin(), now.end(), [](const CodeRange &a, const CodeRange &b) { return a.start < b.start; });
    dev->known = std::move(now);
    std::string program;
    if (at_start) {
        char link[4096];
        ssize_t n = readlink((proc + "/exe").c_str(), link, sizeof link - 1);
        if (n > 0) program.assign(link, static_cast<size_t>(n));
    }
    std::vector<ModuleInfo> modules = ModulesOfMappings(fresh, dev->selector);
    for (const ModuleInfo &mod : modules)
        if (mod.path != program && dev->hooks.module_loaded) dev->hooks.module_loaded(dev->hooks.context, mod, false);
    for (const ModuleInfo &mod : modules)
        if (mod.path == program && dev->hooks.module_loaded) dev->hooks.module_loaded(dev->hooks.context, mod, true);
    return modules;
}

bool ReadProgramBytes(SamplerDevice *dev, uint32_t addr, void *out, size_t n) {
    return dev->mem_fd >= 0 && pread(dev->mem_fd, out, n, static_cast<off_t>(addr)) == static_cast<ssize_t>(n);
}

// Puts a break instruction on the loader's hook function when it is the
// plain return it is expected to be; otherwise libraries are still found by
// the first sample that falls in them.
void InstallLoaderHook(SamplerDevice *dev, const std::vector<ModuleInfo> &modules) {
    dev->loader_hook = 0;
    for (const ModuleInfo &mod : modules) {
        uint32_t link = 0, real = 0;
        uint8_t byte = 0;
        if (mod.is_vdso || !FindDynamicSymbol(mod.path, kLoaderHookSymbol, link)) continue;
        if (!RealAddressInModule(mod, link, real) || !ReadProgramBytes(dev, real, &byte, 1) || byte != kReturnByte)
            continue;
        if (pwrite(dev->mem_fd, &kBreakByte, 1, static_cast<off_t>(real)) == 1) dev->loader_hook = real;
        return;
    }
}

// The loader's hook was reached: record what changed, then do what its
// return instruction would have done.
void HandleLoaderHook(SamplerDevice *dev, pid_t tid, user_regs_struct &regs) {
    ReportNewModules(dev, false);
    uint32_t esp = static_cast<uint32_t>(regs.rsp), back = 0;
    if (ReadProgramBytes(dev, esp, &back, sizeof back)) {
        regs.rip = back;
        regs.rsp = esp + 4;
    } else {
        // Give the loader its own return back and go on without the hook.
        if (pwrite(dev->mem_fd, &kReturnByte, 1, static_cast<off_t>(dev->loader_hook)) == 1) regs.rip = dev->loader_hook;
        dev->loader_hook = 0;
    }
    ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
}

// Makes sure the module holding `addr` has been reported. An address in no
// mapping at all gets its page marked, so that it does not rescan every tick.
void EnsureKnown(SamplerDevice *dev, uint32_t addr) {
    if (IsKnown(dev, addr)) return;
    ReportNewModules(dev, false);
    if (!IsKnown(dev, addr)) {
        uint32_t page = addr & ~(kPage - 1);
        AddKnown(dev, page, page + kPage - 1 > page ? page + kPage : 0xffffffffu, std::string());
    }
}

void AppendSample(SamplerDevice *dev, uint32_t eip, uint16_t cs, uint16_t thread) {
    EnsureKnown(dev, eip);
    if (dev->count >= dev->capacity) {
        ++dev->stats.lost;
        ++dev->tick;
        return;
    }
    if (dev->count == 0) dev->block_tick = dev->tick;
    uint8_t *entry = dev->buffer + static_cast<size_t>(dev->count) * kSampleEntryBytes;
    bytes::put32(entry, eip);
    bytes::put16(entry + 4, cs);
    dev->entry_threads[dev->count] = thread;
    ++dev->count;
    ++dev->tick;
    ++dev->stats.samples;
    if (dev->count == dev->capacity && dev->hooks.buffer_full) dev->hooks.buffer_full(dev->hooks.context);
}

// The mark's name: a NUL-terminated text of at most 256 bytes at `addr`,
// read page by page so that a name ending just before an unmapped page works.
std::string ReadMarkName(pid_t pid, uint32_t addr) {
    char buf[kMarkNameMax];
    size_t got = 0;
    while (got < kMarkNameMax) {
        uint64_t at = static_cast<uint64_t>(addr) + got;
        size_t chunk = std::min<size_t>(kMarkNameMax - got, kPage - (at & (kPage - 1)));
        iovec local{buf + got, chunk};
        iovec remote{reinterpret_cast<void *>(static_cast<uintptr_t>(at)), chunk};
        ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (n <= 0) break;
        const void *nul = std::memchr(buf + got, 0, static_cast<size_t>(n));
        if (nul) return std::string(buf, static_cast<size_t>(static_cast<const char *>(nul) - buf));
        got += static_cast<size_t>(n);
    }
    return std::string(buf, got);
}

void HandleBreak(SamplerDevice *dev, pid_t tid) {
    user_regs_struct regs {};
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) return;
    uint32_t eip = static_cast<uint32_t>(regs.rip) - 1;
    if (dev->entry_break != 0 && eip == dev->entry_break) {
        // The loader is done: the program itself starts here.
        if (pwrite(dev->mem_fd, &dev->entry_original, 1, static_cast<off_t>(eip)) == 1) regs.rip = eip;
        ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
        dev->entry_break = 0;
        dev->stats.reached_entry = true;
        return;
    }
    if (dev->loader_hook != 0 && eip == dev->loader_hook) {
        HandleLoaderHook(dev, tid, regs);
        return;
    }
    uint32_t edx = static_cast<uint32_t>(regs.rdx);
    // EDX = 0 registers a call-graph block, which this sampler does not collect.
    if (edx == 0) return;
    EnsureKnown(dev, eip);
    std::string name = ReadMarkName(tid, static_cast<uint32_t>(regs.rax));
    TracedThread *t = FindThread(dev, tid);
    uint16_t thread = t ? t->number : kMainThreadNumber;
    if (dev->hooks.mark)
        dev->hooks.mark(dev->hooks.context, TargetAddress{eip, static_cast<uint16_t>(regs.cs)}, thread, name.c_str());
}

// The program's entry point, from the auxiliary vector the kernel gave it
// (32-bit pairs of type and value); 0 when it cannot be read.
uint32_t ProgramEntry(pid_t pid) {
    constexpr uint32_t kAuxEnd = 0, kAuxEntry = 9;
    int fd = open(("/proc/" + std::to_string(pid) + "/auxv").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    uint8_t pair[8];
    uint32_t entry = 0;
    while (read(fd, pair, sizeof pair) == static_cast<ssize_t>(sizeof pair)) {
        uint32_t type = bytes::get32(pair);
        if (type == kAuxEnd) break;
        if (type == kAuxEntry) entry = bytes::get32(pair + 4);
    }
    close(fd);
    return entry;
}

// A program that ends inside its dynamic loader (a missing library, a crash
// there) never started: a break on the entry point tells the two apart. A
// program without a loader starts at its entry, where the exec stopped it.
void WatchForEntry(SamplerDevice *dev, uint32_t eip) {
    uint32_t entry = ProgramEntry(dev->pid);
    if (entry == 0 || entry == eip) {
        dev->stats.reached_entry = true;
        return;
    }
    if (pread(dev->mem_fd, &dev->entry_original, 1, static_cast<off_t>(entry)) == 1 &&
        pwrite(dev->mem_fd, &kBreakByte, 1, static_cast<off_t>(entry)) == 1)
        dev->entry_break = entry;
    else
        dev->stats.reached_entry = true;  // not watched: nothing to tell
}

// The memory file belongs to one image of the program: open it anew at each exec.
void OpenProgramMemory(SamplerDevice *dev) {
    if (dev->mem_fd >= 0) close(dev->mem_fd);
    dev->mem_fd = open(("/proc/" + std::to_string(dev->pid) + "/mem").c_str(), O_RDWR | O_CLOEXEC);
}

// How long a program may take to end when the sampler is asked to end.
constexpr int kEndGraceSeconds = 3;

// Milliseconds from now until `when` on the monotonic clock, 0 once passed.
int MillisecondsUntil(const timespec &when) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ms = (static_cast<long long>(when.tv_sec) - now.tv_sec) * 1000 + (when.tv_nsec - now.tv_nsec) / 1000000;
    return ms > 0 ? static_cast<int>(ms) : 0;
}

// A timer that first fires after one period and then once every period.
itimerspec EveryPeriod(uint64_t microseconds) {
    itimerspec t{};
    t.it_interval.tv_sec = static_cast<time_t>(microseconds / 1000000);
    t.it_interval.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    t.it_value = t.it_interval;
    return t;
}

void HandleExec(SamplerDevice *dev, pid_t tid) {
    // After an exec only the thread group leader is left, under the program's pid.
    while (!dev->threads.empty()) DropThread(dev, dev->threads.back().tid);
    AddThread(dev, dev->pid);
    user_regs_struct regs {};
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) return;
    if (!dev->started) {
        dev->started = true;
        dev->selector = static_cast<uint16_t>(regs.cs);
        if (dev->selector != kSelector32) {
            dev->error = "not a 32-bit program";
            kill(dev->pid, SIGKILL);
            return;
        }
        clock_gettime(CLOCK_MONOTONIC, &dev->start_time);
        OpenProgramMemory(dev);
        WatchForEntry(dev, static_cast<uint32_t>(regs.rip));
        InstallLoaderHook(dev, ReportNewModules(dev, true));
        DeviceEmptyBuffer(dev);
        itimerspec tick = EveryPeriod(dev->period_us);
        timerfd_settime(dev->tick_fd, 0, &tick, nullptr);
        itimerspec drain = EveryPeriod(uint64_t{dev->drain_ms} * 1000);
        if (dev->drain_ms) timerfd_settime(dev->drain_fd, 0, &drain, nullptr);
        return;
    }
    // The program replaced itself: what it runs now is another module.
    dev->stats.reached_entry = true;
    dev->entry_break = 0;
    dev->known.clear();
    OpenProgramMemory(dev);
    InstallLoaderHook(dev, ReportNewModules(dev, false));
}

void HandleEnd(SamplerDevice *dev, pid_t tid, int status, const rusage &usage) {
    DropThread(dev, tid);
    if (tid != dev->pid) return;
    dev->ended = true;
    dev->stats.exit_status = status;
    dev->stats.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    dev->stats.end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (dev->stats.end_signal != 0) dev->stats.end_signal_name = strsignal(dev->stats.end_signal);
    dev->stats.cpu_microseconds = Microseconds({usage.ru_utime.tv_sec, usage.ru_utime.tv_usec * 1000}) +
                                  Microseconds({usage.ru_stime.tv_sec, usage.ru_stime.tv_usec * 1000});
    if (dev->started) {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        dev->stats.run_milliseconds = (Microseconds(now) - Microseconds(dev->start_time)) / 1000;
    }
}

// An interrupted thread is stopped: the sample it owes is taken where it stands.
void TakeOwedSample(SamplerDevice *dev, pid_t tid) {
    TracedThread *t = FindThread(dev, tid);
    if (t == nullptr || !t->pending) return;
    t->pending = false;
    user_regs_struct regs {};
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0)
        AppendSample(dev, static_cast<uint32_t>(regs.rip), static_cast<uint16_t>(regs.cs), t->number);
}

void HandleStop(SamplerDevice *dev, pid_t tid, int status) {
    int sig = WSTOPSIG(status);
    int event = status >> 16;
    int pass = 0;
    // A new thread may report its first stop before its creator reports it.
    if (!dev->ended) AddThread(dev, tid);
    if (event == PTRACE_EVENT_EXEC) {
        HandleExec(dev, tid);
    } else if (event == PTRACE_EVENT_CLONE) {
        unsigned long child = 0;
        if (ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &child) == 0) AddThread(dev, static_cast<pid_t>(child));
    } else if (event == PTRACE_EVENT_STOP && sig != SIGTRAP) {
        // A group stop (SIGSTOP, SIGTSTP, ...): let it stand until SIGCONT.
        TakeOwedSample(dev, tid);
        ptrace(PTRACE_LISTEN, tid, nullptr, nullptr);
        return;
    } else if (event == 0) {
        siginfo_t info {};
        if (sig == SIGTRAP && ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) == 0 && info.si_code == SI_KERNEL)
            HandleBreak(dev, tid);
        else
            pass = sig;  // the program's own signals go on to it
    }
    // Any stop takes the place of an interrupt still on its way: the kernel
    // drops the interrupt when the thread stops for another reason first (a
    // clone, a break instruction, a signal), so no stop of its own follows.
    TakeOwedSample(dev, tid);
    ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void *>(static_cast<uintptr_t>(pass)));
}

void ReapAll(SamplerDevice *dev) {
    for (;;) {
        int status = 0;
        rusage usage {};
        pid_t tid = wait4(-1, &status, WNOHANG | __WALL, &usage);
        if (tid <= 0) return;
        if (WIFSTOPPED(status))
            HandleStop(dev, tid, status);
        else
            HandleEnd(dev, tid, status, usage);
    }
}

// A thread's processor time so far, from the scheduler statistics.
bool ReadRunTime(const TracedThread &t, uint64_t &microseconds) {
    char text[96];
    ssize_t n = pread(t.schedstat_fd, text, sizeof text - 1, 0);
    if (n <= 0) return false;
    text[n] = 0;
    char *end = nullptr;
    unsigned long long ns = std::strtoull(text, &end, 10);
    if (end == text) return false;
    microseconds = ns / 1000;
    return true;
}

// Waits for an interrupted thread's stop and handles what it reports on the
// way. Waiting here rather than in the event loop lets the program go on as
// soon as its sample is taken. An interrupted thread always stops or ends.
// The wait takes every thread's events, not only this thread's: a group
// leader that ends is reported only after its other threads are reaped, so
// waiting for the leader alone would wait for ever when the program ends.
void AwaitStop(SamplerDevice *dev, pid_t tid) {
    for (;;) {
        const TracedThread *t = FindThread(dev, tid);
        if (t == nullptr || !t->pending || dev->ended) return;
        int status = 0;
        rusage usage {};
        pid_t from = wait4(-1, &status, __WALL, &usage);
        if (from <= 0) return;
        if (WIFSTOPPED(status))
            HandleStop(dev, from, status);
        else
            HandleEnd(dev, from, status, usage);
    }
}

void OnTick(SamplerDevice *dev) {
    uint64_t expirations = 0;
    if (read(dev->tick_fd, &expirations, sizeof expirations) != sizeof expirations) return;
    if (!dev->started || dev->ended) return;
    ++dev->stats.timer_ticks;
    // Only processor time earns a sample: a thread that waits is not sampled.
    // One sample per thread and tick at most; samples still owed are taken
    // on the next ticks, since the statistics may lag by a few ticks.
    pid_t interrupted[kAwaitAtOnce];
    size_t count = 0;
    for (TracedThread &t : dev->threads) {
        uint64_t cpu_us = 0;
        if (t.pending || !ReadRunTime(t, cpu_us)) continue;
        uint64_t earned = (cpu_us + dev->period_us / 2) / dev->period_us;
        if (earned <= t.taken) continue;
        ++t.taken;
        if (ptrace(PTRACE_INTERRUPT, t.tid, nullptr, nullptr) != 0) continue;
        t.pending = true;
        if (count < kAwaitAtOnce) interrupted[count++] = t.tid;
    }
    for (size_t i = 0; i < count; ++i) AwaitStop(dev, interrupted[i]);
}

void OnDrainTimer(SamplerDevice *dev) {
    uint64_t expirations = 0;
    if (read(dev->drain_fd, &expirations, sizeof expirations) != sizeof expirations) return;
    if (dev->started && !dev->ended && dev->hooks.drain_timer) dev->hooks.drain_timer(dev->hooks.context);
}

// The child side of the start: wait until the tracer holds us, then run the
// program with the signal set-up the sampler's own caller gave us.
[[noreturn]] void RunChild(int go_fd, int error_fd, const std::string &path, const std::vector<std::string> &argv,
                           const sigset_t &mask) {
    // The program takes the keyboard's interrupt from its first moment: the
    // sampler ignores it only for itself.
    signal(SIGINT, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    char go = 0;
    while (read(go_fd, &go, 1) < 0 && errno == EINTR) {
    }
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    if (go == 1) execv(path.c_str(), args.data());
    int err = errno;
    ssize_t ignored = write(error_fd, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

}  // namespace

SamplerDevice *DeviceOpen(uint8_t *buffer, uint32_t capacity, uint32_t period_us, uint32_t drain_ms,
                          const DeviceHooks &hooks) {
    auto *dev = new SamplerDevice;
    dev->buffer = buffer;
    dev->capacity = capacity;
    dev->entry_threads.assign(capacity, kMainThreadNumber);
    dev->period_us = period_us ? period_us : 1;
    dev->drain_ms = drain_ms;
    dev->hooks = hooks;
    return dev;
}

void DeviceClose(SamplerDevice *dev) { delete dev; }

bool DeviceRun(SamplerDevice *dev, const std::string &path, const std::vector<std::string> &argv,
               std::string &error) {
    // SIGCHLD reports the program's stops; a request to end the sampler ends
    // the program instead, so that the file is still finished.
    sigset_t watched, old_mask;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGHUP);
    sigprocmask(SIG_BLOCK, &watched, &old_mask);
    int sig_fd = signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
    dev->tick_fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    dev->drain_fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    int go[2] = {-1, -1}, failed[2] = {-1, -1};
    auto close_all = [&] {
        for (int fd : {sig_fd, dev->tick_fd, dev->drain_fd, dev->mem_fd, go[0], go[1], failed[0], failed[1]})
            if (fd >= 0) close(fd);
        dev->tick_fd = dev->drain_fd = dev->mem_fd = -1;
        while (!dev->threads.empty()) DropThread(dev, dev->threads.back().tid);
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    };
    if (sig_fd < 0 || dev->tick_fd < 0 || dev->drain_fd < 0 || pipe2(go, O_CLOEXEC) != 0 ||
        pipe2(failed, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close_all();
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        error = std::strerror(errno);
        close_all();
        return false;
    }
    if (pid == 0) RunChild(go[0], failed[1], path, argv, old_mask);
    dev->pid = pid;
    close(go[0]), close(failed[1]);
    go[0] = failed[1] = -1;
    long options = PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC | PTRACE_O_TRACECLONE;
    bool seized = ptrace(PTRACE_SEIZE, pid, nullptr, reinterpret_cast<void *>(options)) == 0;
    int seize_errno = errno;
    char go_byte = seized ? 1 : 0;
    ssize_t written = write(go[1], &go_byte, 1);
    (void)written;
    int exec_errno = 0;
    ssize_t n = read(failed[0], &exec_errno, sizeof exec_errno);
    if (!seized || n == static_cast<ssize_t>(sizeof exec_errno)) {
        error = std::strerror(seized ? exec_errno : seize_errno);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, __WALL);
        close_all();
        return false;
    }
    AddThread(dev, pid);

    pollfd fds[3] = {{sig_fd, POLLIN, 0}, {dev->tick_fd, POLLIN, 0}, {dev->drain_fd, POLLIN, 0}};
    // Once the sampler is asked to end, the program has this long to end on
    // the same request; one that ignores it is killed.
    bool asked_to_end = false;
    timespec kill_at{};
    while (!dev->ended) {
        int wait_ms = asked_to_end ? MillisecondsUntil(kill_at) : -1;
        if (asked_to_end && wait_ms == 0) {
            kill(pid, SIGKILL);
            asked_to_end = false;
        }
        if (poll(fds, 3, wait_ms) < 0 && errno != EINTR) break;
        if (fds[0].revents) {
            signalfd_siginfo info;
            while (read(sig_fd, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo == SIGCHLD) continue;
                kill(pid, static_cast<int>(info.ssi_signo));
                if (!asked_to_end) {
                    asked_to_end = true;
                    clock_gettime(CLOCK_MONOTONIC, &kill_at);
                    kill_at.tv_sec += kEndGraceSeconds;
                }
            }
            ReapAll(dev);
        }
        if (fds[1].revents) OnTick(dev);
        if (fds[2].revents) OnDrainTimer(dev);
    }
    close_all();
    if (!dev->error.empty()) {
        error = dev->error;
        return false;
    }
    return true;
}

uint32_t DeviceSampleCount(const SamplerDevice *dev) { return dev->count; }
uint16_t DeviceEntryThread(const SamplerDevice *dev, uint32_t entry) {
    return entry < dev->count ? dev->entry_threads[entry] : kMainThreadNumber;
}
uint32_t DeviceCurrentTick(const SamplerDevice *dev) { return dev->tick; }
uint32_t DeviceBlockTick(const SamplerDevice *dev) { return dev->count ? dev->block_tick : dev->tick; }
void DeviceEmptyBuffer(SamplerDevice *dev) { dev->count = 0; }
const DeviceStats &DeviceStatistics(const SamplerDevice *dev) { return dev->stats; }

}  // namespace sampler_device
