/*
 * Runs one 32-bit x86 program under Linux ptrace and carries out a debugger's requests on its
 * registers, memory, break points, watch points, threads and libraries. Load forks, seizes the
 * child and brings it to its entry; Resume then runs it, and wait statuses pass through WaitEvent
 * and Classify until StopFor finds one worth showing. Finish halts the other threads before the
 * report goes out. Register copies and debug register settings are kept here and written to a
 * thread by the time it resumes. Memory goes through one /proc mem descriptor, with inserted break
 * bytes hidden from readers.
 */
#include "platform/trelm/inferior.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <linux/close_range.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "dig/bytes.h"
#include "platform/trelm/errors.h"

namespace trelm {

namespace {

// The int 3 instruction. It is a single byte, so it can replace the start of an instruction of any
// length without spilling into the next one.
constexpr uint8_t kBreakByte = 0xCC;
// With these options clone, fork, vfork, exec and thread exit arrive as event stops for Classify,
// and new threads and children are traced from their start. PTRACE_O_EXITKILL makes the kernel
// kill the program if the debugger itself ends.
constexpr int kTraceOptions = PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_TRACEEXIT |
                              PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_EXITKILL;
// The auxiliary vector type (AT_ENTRY) whose value is the program's entry address.
constexpr uint32_t kAuxEntry = 9;
// The low four bits of DR6 tell which of the four debug address registers hit; bit 14 below tells
// of a single step.
constexpr uint32_t kDr6Hits = 0xF;
constexpr uint32_t kDr6Step = 0x4000;

// An event stop carries its number above the stop signal in the wait status; a plain signal stop
// gives 0. An exec event (4) with SIGTRAP (5) arrives as 0x4057f, and the shift leaves 4.
int EventOf(int status) { return status >> 16; }

// Signals that Classify reports to the debugger before the program receives them. They stay in
// pending_signal meanwhile and are delivered when the thread is resumed.
bool IsFatalSignal(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGABRT ||
           sig == SIGSYS;
}

// A fault raised by the instruction at the stop: it comes again whenever
// that instruction runs again, so it belongs to that place alone.
bool IsInstructionFault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE; }

// Where debug register i lies in struct user, the form PTRACE_PEEKUSER and PTRACE_POKEUSER expect.
// The spacing is that of the debugger's own long, not of the program's 32-bit words.
size_t DebugRegOffset(int i) { return offsetof(struct user, u_debugreg) + static_cast<size_t>(i) * sizeof(long); }

}  // namespace

Inferior::~Inferior() { Kill(); }

// Returns null for a thread that is not tracked. Classify may erase entries, so a pointer from
// before such a call must be looked up again afterwards.
ThreadInfo *Inferior::FindThread(pid_t tid) {
    for (ThreadInfo &t : threads_)
        if (t.tid == tid) return &t;
    return nullptr;
}

const ThreadInfo *Inferior::FindThread(pid_t tid) const {
    for (const ThreadInfo &t : threads_)
        if (t.tid == tid) return &t;
    return nullptr;
}

// Gives back the existing entry unchanged when the thread is already known. The parent's clone
// event and the new thread's own first stop may arrive in either order, and whichever comes first
// creates the entry.
ThreadInfo &Inferior::AddThread(pid_t tid) {
    if (ThreadInfo *t = FindThread(tid)) return *t;
    ThreadInfo t;
    t.tid = tid;
    threads_.push_back(t);
    thread_list_changed_ = true;
    return threads_.back();
}

void Inferior::RemoveThread(pid_t tid) {
    for (auto it = threads_.begin(); it != threads_.end(); ++it) {
        if (it->tid == tid) {
            threads_.erase(it);
            thread_list_changed_ = true;
            return;
        }
    }
}

// ---- start and end -------------------------------------------------------

uint32_t Inferior::Load(const std::string &path, const std::vector<std::string> &args,
                        const LaunchOptions &opts) {
    // Works in fixed steps: check the file, fork, seize the child while it waits on a pipe, let it
    // exec, and run it to its entry. On success the program is held there with one thread; on
    // failure a child that was started is killed and collected.
    if (loaded()) return kErrAlreadyLoaded;
    ElfImage image;
    if (uint32_t err = ReadElfImage(path, image)) return err;
    if (::access(path.c_str(), X_OK) != 0) return ErrorFromErrno(errno);

    // Everything the child needs is built before the fork: after it, the
    // child may only make system calls.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &e : opts.env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    int sync_pipe[2], err_pipe[2];
    // sync_pipe holds the child back until the parent has tried to seize it; err_pipe brings back
    // the errno of a step that failed in the child. Both are close-on-exec, so a successful exec
    // shuts the child's ends and the program does not inherit them.
    if (::pipe2(sync_pipe, O_CLOEXEC) != 0) return ErrorFromErrno(errno);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(sync_pipe[0]);
        ::close(sync_pipe[1]);
        return ErrorFromErrno(e);
    }
    pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child < 0) {
        int e = errno;
        for (int fd : {sync_pipe[0], sync_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
        return ErrorFromErrno(e);
    }
    if (child == 0) {
        ::close(sync_pipe[1]);
        ::close(err_pipe[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the debugger died before prctl took effect, no death signal would follow. A parent
        // pid other than the one noted before the fork reveals that case.
        if (::getppid() != parent) ::_exit(127);
        ::personality(ADDR_NO_RANDOMIZE);
        // Turning off address randomisation above outlasts the exec, so the program is laid out
        // without random offsets. The read then blocks until the parent writes its byte; end of
        // file means the parent is gone or gave up, and the child leaves.
        char go = 0;
        if (::read(sync_pipe[0], &go, 1) != 1) ::_exit(127);
        int e = 0;
        if (!opts.stdin_path.empty()) {
            // The descriptor opened here remains beside its copy on 0 until close_range below
            // marks it to be closed at the exec. The output file is handled the same way.
            int fd = ::open(opts.stdin_path.c_str(), O_RDONLY);
            if (fd < 0 || ::dup2(fd, 0) < 0) e = errno;
        }
        if (e == 0 && !opts.stdout_path.empty()) {
            int fd = ::open(opts.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd < 0 || ::dup2(fd, 1) < 0) e = errno;
        }
        if (e == 0) {
            // The program inherits its three standard descriptors and no
            // other of the debugger's.
            ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
            // Blocked and ignored signals survive execve, so the debugger's own settings would
            // otherwise reach the program. SIGKILL and SIGSTOP are skipped because their handling
            // cannot be changed.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int sig = 1; sig < 32; ++sig)
                if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
            ::execve(path.c_str(), argv.data(), envp.data());
            // Reached only when execve has failed, since a successful call does not return. The
            // errno then travels to the parent through err_pipe.
            e = errno;
        }
        if (::write(err_pipe[1], &e, sizeof e) < 0) ::_exit(126);
        ::_exit(127);
    }
    ::close(sync_pipe[0]);
    ::close(err_pipe[1]);

    uint32_t result = kErrNone;
    // PTRACE_SEIZE does not stop the child, which is why the pipe has to hold it. Threads traced
    // this way accept PTRACE_INTERRUPT, on which StopOthers and InterruptRun depend.
    if (::ptrace(PTRACE_SEIZE, child, nullptr, reinterpret_cast<void *>(static_cast<long>(kTraceOptions))) != 0) {
        ::kill(child, SIGKILL);
        result = kErrTraceFailed;
    }
    char go = 1;
    if (::write(sync_pipe[1], &go, 1) != 1 && result == kErrNone) result = kErrTraceFailed;
    ::close(sync_pipe[1]);

    // Wait for the exec (or the child's failure).
    bool exec_seen = false;
    while (!exec_seen) {
        int status = 0;
        pid_t w = ::waitpid(child, &status, __WALL);
        if (w < 0) {
            if (errno == EINTR) continue;
            result = kErrTraceFailed;
            break;
        }
        // The child ended before its exec. The parent has closed its own copy of the write end, so
        // this read returns 0 instead of blocking when the child left without sending an errno.
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            int e = 0;
            if (::read(err_pipe[0], &e, sizeof e) == static_cast<ssize_t>(sizeof e) && e != 0)
                // The file is there (it was read above): a missing file now
                // is the interpreter it names.
                result = e == ENOENT && image.has_interpreter ? kErrNoLoader : ErrorFromErrno(e);
            else if (result == kErrNone)
                result = kErrTraceFailed;
            // The child has already been waited for, so its pid may be given to another process;
            // -1 keeps the cleanup below from killing that one.
            child = -1;
            leader_reaped_ = true;
            break;
        }
        if (EventOf(status) == PTRACE_EVENT_EXEC) {
            exec_seen = true;
            break;
        }
        // A signal that arrives before the exec is passed on to the child. At an event stop there
        // is no signal to deliver, so 0 is passed.
        int sig = EventOf(status) == 0 ? WSTOPSIG(status) : 0;
        ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void *>(static_cast<long>(sig)));
    }
    ::close(err_pipe[0]);
    if (!exec_seen || result != kErrNone) {
        // ReapAll works on pid_, so the child is entered there before it is killed and collected.
        if (child > 0) {
            pid_ = child;
            leader_reaped_ = false;
            ::kill(child, SIGKILL);
            ReapAll();
        }
        return result != kErrNone ? result : kErrTraceFailed;
    }

    pid_ = child;
    leader_reaped_ = false;
    path_ = path;
    program_ = image;
    ended_ = false;
    saved_stdout_ = -1;  // a redirection belonged to the program before
    exit_status_ = 0;
    threads_.clear();
    ThreadInfo &main = AddThread(child);
    main.stopped = true;
    // Setting both ids and clearing the list flag that AddThread has just raised keeps the first
    // report from announcing the initial thread as a change.
    current_ = reported_thread_ = child;
    thread_list_changed_ = false;

    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/mem", child);
    // Opened after the exec because a /proc mem descriptor stays bound to the address space it was
    // opened on. OnExec has to reopen it for the same reason.
    mem_fd_ = ::open(name, O_RDWR | O_CLOEXEC);
    if (mem_fd_ < 0 || !RunToEntry()) {
        Kill();
        return kErrExitedAtStart;
    }
    return kErrNone;
}

// Reads the entry address as the kernel handed it to the program, already moved to where the image
// was loaded. The vector is a row of 8-byte pairs, a 32-bit type and a 32-bit value, ended by type
// 0. Returns 0 when the file cannot be read or holds no entry.
uint32_t Inferior::AuxvEntry() const {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/auxv", pid_);
    uint32_t entry = 0;
    if (FILE *f = std::fopen(name, "rbe")) {
        uint8_t pair[8];
        while (std::fread(pair, 1, 8, f) == 8) {
            if (bytes::get32(pair) == kAuxEntry) entry = bytes::get32(pair + 4);
            if (bytes::get32(pair) == 0) break;
        }
        std::fclose(f);
    }
    return entry;
}

// Takes a program that has just been through exec to its own entry and works out bias_ on the way.
// Load and OnExec both use it; they need pid_, program_ and mem_fd_ set beforehand, and the leader
// tracked.
bool Inferior::RunToEntry() {
    uint32_t entry = AuxvEntry();
    if (entry == 0) return false;
    // The distance between file addresses and run-time addresses. A file entry of 0x1060 found at
    // 0x56556060 gives 0x56555000; a program loaded at its linked address gives 0.
    bias_ = entry - program_.entry;
    if (!program_.has_interpreter) return true;  // the exec stop is at the entry
    // Let the dynamic loader map the initial libraries, then stop at the
    // program's own entry. No other thread exists yet.
    ThreadInfo *t = FindThread(pid_);
    if (t == nullptr) return false;
    if (!HoldBreak(entry, false)) return false;
    bool reached = false;
    while (!reached) {
        if (!ResumeThread(*t, PTRACE_CONT)) break;
        int status = 0;
        pid_t w = ::waitpid(pid_, &status, __WALL);
        if (w < 0 && errno == EINTR) continue;
        if (w >= 0 && (WIFEXITED(status) || WIFSIGNALED(status))) leader_reaped_ = true;
        if (w < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
        // The program is held at this stop: the kill that follows a failed
        // start must let it go, or its end is never reported.
        t->stopped = true;
        if (EventOf(status) == PTRACE_EVENT_EXIT) break;
        // After int 3 the processor leaves eip one past the break byte, so an entry at 0x56556060
        // traps with 0x56556061. The corrected copy is marked dirty and FlushRegs below writes it.
        if (EventOf(status) == 0 && WSTOPSIG(status) == SIGTRAP && FetchRegs(*t) && t->regs.eip == entry + 1) {
            t->regs.eip = entry;
            t->regs_dirty = true;
            reached = true;
        } else if (EventOf(status) == 0 && WSTOPSIG(status) != SIGTRAP) {
            // A signal on the way to the entry is kept for the next turn of the loop, where
            // ResumeThread delivers it.
            t->pending_signal = WSTOPSIG(status);
        }
    }
    if (!reached) return false;
    // This gives up the hold but leaves the byte in place. Run takes it out before the program
    // moves, unless the debugger has set its own break at the entry by then, which reuses the same
    // record.
    ReleaseBreak(entry, false);
    FlushRegs(*t);
    // The loader has to have run before its list of libraries can be read, which is why this waits
    // until the entry is reached.
    if (FindLoaderHook()) ScanLibraries();
    return true;
}

void Inferior::ReapAll() {
    if (pid_ <= 0) return;
    // SIGKILL is on its way; collect every thread, letting any that still
    // report a stop go on to its end.
    while (!leader_reaped_) {
        int status = 0;
        pid_t w = ::waitpid(-1, &status, __WALL);
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bool ours = FindThread(w) != nullptr || w == pid_;
        if (WIFSTOPPED(status)) {
            ::ptrace(PTRACE_CONT, w, nullptr, nullptr);
            continue;
        }
        if (ours) RemoveThread(w);
        if (w == pid_) leader_reaped_ = true;
    }
    // Threads other than the leader are gone with it; reap stragglers.
    for (;;) {
        int status = 0;
        pid_t w = ::waitpid(-1, &status, __WALL | WNOHANG);
        if (w <= 0) break;
        if (WIFSTOPPED(status)) ::ptrace(PTRACE_CONT, w, nullptr, nullptr);
    }
}

// Ends the program, collects it, and forgets its threads, breaks, watches, libraries and queued
// stops. It does nothing when no program is present, so the destructor can call it in any state.
uint32_t Inferior::Kill() {
    if (pid_ <= 0) return kErrNone;
    ::kill(pid_, SIGKILL);
    // A thread held at its exit stop does not wake for SIGKILL; let it go.
    for (const ThreadInfo &t : threads_)
        if (t.stopped) ::ptrace(PTRACE_CONT, t.tid, nullptr, nullptr);
    ReapAll();
    if (mem_fd_ >= 0) ::close(mem_fd_);
    mem_fd_ = -1;
    pid_ = -1;
    threads_.clear();
    breaks_.clear();
    watches_.clear();
    libraries_.clear();
    next_library_handle_ = 2;
    messages_.clear();
    queued_.clear();
    deferred_.clear();
    early_children_.clear();
    r_debug_ = loader_hook_ = 0;
    current_ = reported_thread_ = 0;
    ended_ = false;
    return kErrNone;
}

// ---- output redirection of the running program ------------------------------

namespace {
// The i386 system calls and open flags the redirection makes the program run.
constexpr uint32_t kSysOpen = 5, kSysClose = 6, kSysDup = 41, kSysDup2 = 63;
// The i386 values of O_WRONLY, O_CREAT and O_TRUNC, in octal.
constexpr uint32_t kOpenWriteCreateTruncate = 01 | 0100 | 01000;
constexpr uint32_t kStdoutFd = 1;
// The two bytes of int 0x80, the i386 system call instruction. It takes the call number in eax and
// the arguments in ebx, ecx and edx, and leaves its result in eax.
constexpr uint8_t kInt80[2] = {0xCD, 0x80};
// Below the stack pointer, clear of what the program may still use there.
constexpr uint32_t kScratchBelowStack = 1024;
}  // namespace

// Makes the held current thread perform one system call as itself: the two bytes at eip become int
// 0x80, the thread takes a single step, and then its registers and code are put back. False means
// the call could not be run or undone. A call that ran but failed returns true with a negative
// errno in `result`, so callers test both.
bool Inferior::InjectSyscall(uint32_t number, const uint32_t (&args)[3], int32_t &result) {
    ThreadInfo *t = FindThread(current_);
    if (t == nullptr || !t->stopped || !FetchRegs(*t)) return false;
    KernelRegs32 saved = t->regs;
    // The bytes as they are in the process, a break byte at eip included.
    uint8_t code[sizeof kInt80];
    off_t eip = static_cast<off_t>(saved.eip);
    if (::pread(mem_fd_, code, sizeof code, eip) != sizeof code) return false;
    // Written directly and not through WriteMemory, which would keep a break byte at eip in place
    // and store the new byte as its original.
    if (::pwrite(mem_fd_, kInt80, sizeof kInt80, eip) != sizeof kInt80) return false;
    t->regs.eax = number;
    t->regs.ebx = args[0];
    t->regs.ecx = args[1];
    t->regs.edx = args[2];
    t->regs.orig_eax = static_cast<uint32_t>(-1);  // no system call to restart
    t->regs_dirty = true;
    bool ran = FlushRegs(*t) && ::ptrace(PTRACE_SINGLESTEP, t->tid, nullptr, nullptr) == 0;
    int status = 0;
    while (ran && ::waitpid(t->tid, &status, __WALL) < 0) ran = errno == EINTR;
    ran = ran && WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP;
    // The step changed the registers behind the cached copy, so they are read again for eax. The
    // saved set then goes back marked valid and dirty, because FlushRegs writes nothing otherwise.
    t->regs_valid = false;
    t->fpu_valid = false;
    if (ran && FetchRegs(*t)) result = static_cast<int32_t>(t->regs.eax);
    else ran = false;
    t->regs = saved;
    t->regs_valid = t->regs_dirty = true;
    FlushRegs(*t);
    if (::pwrite(mem_fd_, code, sizeof code, eip) != sizeof code) ran = false;
    return ran;
}

// Makes the program itself open the file and put it on descriptor 1, since its descriptors cannot
// be changed from outside. An empty path puts back the output saved by an earlier redirection, and
// succeeds at once when there is none.
bool Inferior::RedirectLiveOutput(const std::string &path) {
    if (!loaded() || ended_) return false;
    int32_t r = 0;
    if (path.empty()) {
        if (saved_stdout_ < 0) return true;
        uint32_t saved = static_cast<uint32_t>(saved_stdout_);
        saved_stdout_ = -1;
        bool ok = InjectSyscall(kSysDup2, {saved, kStdoutFd, 0}, r) && r >= 0;
        return InjectSyscall(kSysClose, {saved, 0, 0}, r) && ok;
    }
    ThreadInfo *t = FindThread(current_);
    if (t == nullptr || !FetchRegs(*t)) return false;
    // The name goes on the program's stack for the open; what it covers is put back.
    uint32_t at = t->regs.esp - kScratchBelowStack - static_cast<uint32_t>(path.size()) - 1;
    // The extra byte is for the NUL. With esp at 0xffffd000 and a path of 8 characters, the name
    // starts at 0xffffcbf7 and its NUL lies at 0xffffcbff, just below the 1024 bytes that are left
    // alone.
    std::vector<uint8_t> covered(path.size() + 1);
    if (ReadMemory(at, covered.data(), covered.size()) != covered.size()) return false;
    if (WriteMemory(at, path.c_str(), path.size() + 1) != path.size() + 1) return false;
    int32_t fd = -1;
    bool ok = InjectSyscall(kSysOpen, {at, kOpenWriteCreateTruncate, 0666}, fd) && fd >= 0;
    WriteMemory(at, covered.data(), covered.size());
    if (!ok) return false;
    // The original output is duplicated on the first redirection only. Doing it again while one is
    // active would save the redirected file as if it were the original.
    if (saved_stdout_ < 0 && InjectSyscall(kSysDup, {kStdoutFd, 0, 0}, r) && r >= 0) saved_stdout_ = r;
    ok = saved_stdout_ >= 0 && InjectSyscall(kSysDup2, {static_cast<uint32_t>(fd), kStdoutFd, 0}, r) && r >= 0;
    InjectSyscall(kSysClose, {static_cast<uint32_t>(fd), 0, 0}, r);
    return ok;
}

// ---- registers -------------------------------------------------------------

bool Inferior::FetchRegs(ThreadInfo &t) {
    // Reads the general registers unless the copy is still good; ResumeThread voids the copy. The
    // kernel stores in iov_len how much it filled in, and a length other than the full structure
    // counts as failure.
    if (t.regs_valid) return true;
    iovec iov{&t.regs, sizeof t.regs};
    if (::ptrace(PTRACE_GETREGSET, t.tid, reinterpret_cast<void *>(NT_PRSTATUS), &iov) != 0 ||
        iov.iov_len != sizeof t.regs)
        return false;
    t.regs_valid = true;
    t.regs_dirty = false;
    return true;
}

// Writes the copy back if it was changed. The flag is cleared before the attempt, so a failed
// write is not repeated by a later call.
bool Inferior::FlushRegs(ThreadInfo &t) {
    if (!t.regs_dirty) return true;
    iovec iov{&t.regs, sizeof t.regs};
    t.regs_dirty = false;
    return ::ptrace(PTRACE_SETREGSET, t.tid, reinterpret_cast<void *>(NT_PRSTATUS), &iov) == 0;
}

bool Inferior::FetchFpu(ThreadInfo &t) {
    if (t.fpu_valid) return true;
    iovec a{t.fpu.fsave, sizeof t.fpu.fsave};
    iovec b{t.fpu.fxsave, sizeof t.fpu.fxsave};
    // Both images must be read for the copy to count, because WriteRegisters compares each of them
    // with its new contents.
    t.fpu_valid = ::ptrace(PTRACE_GETREGSET, t.tid, reinterpret_cast<void *>(NT_PRFPREG), &a) == 0 &&
                  ::ptrace(PTRACE_GETREGSET, t.tid, reinterpret_cast<void *>(NT_PRXFPREG), &b) == 0;
    return t.fpu_valid;
}

bool Inferior::ReadRegisters(uint8_t *block) {
    ThreadInfo *t = FindThread(current_);
    if (t == nullptr || !FetchRegs(*t) || !FetchFpu(*t)) {
        // A caller that passes the block on regardless of the result then sends zeros and not
        // leftover bytes.
        std::memset(block, 0, kRegisterBlockSize);
        return false;
    }
    BuildRegisterBlock(t->regs, t->fpu, block);
    return true;
}

bool Inferior::WriteRegisters(const uint8_t *block) {
    ThreadInfo *t = FindThread(current_);
    if (t == nullptr || !FetchRegs(*t) || !FetchFpu(*t)) return false;
    // The state before the change is kept, so that only those parts the block really altered are
    // written to the thread.
    const KernelFpu32 fpu = t->fpu;
    KernelRegs32 gp = t->regs;
    KernelFpu32 newfpu = fpu;
    ApplyRegisterBlock(block, gp, newfpu);
    // The program moved away from the instruction that faulted (the state
    // before a call of one of its routines put back, an undo): the fault is
    // not delivered at the new place, where it would kill the program.
    if (gp.eip != t->regs.eip && IsInstructionFault(t->pending_signal)) t->pending_signal = 0;
    if (std::memcmp(&gp, &t->regs, sizeof gp) != 0) {
        t->regs = gp;
        t->regs_dirty = true;
        if (!FlushRegs(*t)) return false;
    }
    bool ok = true;
    // The kernel converts what is written (tags, the two images into each
    // other): the state is read again rather than taken from the block.
    if (std::memcmp(&newfpu, &fpu, sizeof fpu) != 0) t->fpu_valid = false;
    // The FXSAVE image goes first: the FSAVE write then converts the x87
    // part into it and keeps the SSE registers.
    if (std::memcmp(newfpu.fxsave, fpu.fxsave, sizeof fpu.fxsave) != 0) {
        iovec b{newfpu.fxsave, sizeof newfpu.fxsave};
        ok = ::ptrace(PTRACE_SETREGSET, t->tid, reinterpret_cast<void *>(NT_PRXFPREG), &b) == 0 && ok;
    }
    if (std::memcmp(newfpu.fsave, fpu.fsave, sizeof fpu.fsave) != 0) {
        iovec a{newfpu.fsave, sizeof newfpu.fsave};
        ok = ::ptrace(PTRACE_SETREGSET, t->tid, reinterpret_cast<void *>(NT_PRFPREG), &a) == 0 && ok;
    }
    return ok;
}

// ---- memory ----------------------------------------------------------------

size_t Inferior::ReadMemory(uint32_t addr, void *buf, size_t len) {
    if (mem_fd_ < 0) return 0;
    // The bytes from addr to the top of the 32-bit space. For addr 0xfffffff0 that is 16, and a
    // longer request is cut there; a read also ends short at the first unreadable byte.
    uint64_t room = 0x100000000ull - addr;
    if (len > room) len = static_cast<size_t>(room);
    uint8_t *out = static_cast<uint8_t *>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pread(mem_fd_, out + done, len - done, static_cast<off_t>(addr) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Puts the program's own bytes over the inserted break bytes, released but not yet removed
    // ones included. A break at 0x1003 in a read of 8 bytes from 0x1000 patches out[3].
    // lower_bound yields addresses at or above addr, so the subtraction cannot wrap.
    for (auto it = breaks_.lower_bound(addr); it != breaks_.end() && it->first - addr < done; ++it)
        out[it->first - addr] = it->second.original;
    return done;
}

size_t Inferior::WriteMemory(uint32_t addr, const void *buf, size_t len) {
    if (mem_fd_ < 0) return 0;
    uint64_t room = 0x100000000ull - addr;
    if (len > room) len = static_cast<size_t>(room);
    // A copy is needed because bytes that fall on inserted breaks are swapped for the break byte
    // before the write, and the caller's buffer must stay as it is.
    std::vector<uint8_t> data(static_cast<const uint8_t *>(buf), static_cast<const uint8_t *>(buf) + len);
    // A write over an inserted break point changes what the break restores.
    for (auto it = breaks_.lower_bound(addr); it != breaks_.end() && it->first - addr < len; ++it) {
        it->second.original = data[it->first - addr];
        data[it->first - addr] = kBreakByte;
    }
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pwrite(mem_fd_, data.data() + done, len - done, static_cast<off_t>(addr) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Writes one raw byte and leaves breaks_ alone, which lets StepOverBreak lift a break for a moment
// and put it back.
void Inferior::PokeBreak(uint32_t addr, uint8_t byte) {
    if (mem_fd_ >= 0 && ::pwrite(mem_fd_, &byte, 1, static_cast<off_t>(addr)) != 1) {
        // An unwritable byte leaves the break point out; ReadMemory still
        // shows the original byte.
    }
}

// ---- break points ----------------------------------------------------------

bool Inferior::HoldBreak(uint32_t addr, bool user) {
    // One address may be held by the debugger, by the trap itself, or by both, with a single byte
    // inserted. The first holder saves the original; a later one only sets its flag, since reading
    // memory again would save the break byte as the original.
    auto it = breaks_.find(addr);
    if (it == breaks_.end()) {
        uint8_t original = 0, cc = kBreakByte;
        if (mem_fd_ < 0 || ::pread(mem_fd_, &original, 1, static_cast<off_t>(addr)) != 1 ||
            ::pwrite(mem_fd_, &cc, 1, static_cast<off_t>(addr)) != 1)
            return false;
        Breakpoint b;
        b.original = original;
        it = breaks_.emplace(addr, b).first;
    }
    (user ? it->second.user : it->second.internal) = true;
    return true;
}

void Inferior::ReleaseBreak(uint32_t addr, bool user) {
    auto it = breaks_.find(addr);
    if (it == breaks_.end()) return;
    (user ? it->second.user : it->second.internal) = false;
    // The byte stays until the program next runs: a debugger that clears
    // its break points at every stop and sets them again before the next
    // step costs no writes then. Reads show the original all the while.
}

// Takes out the breaks that neither side holds any more. Run calls it before anything moves, so a
// released break cannot stop the program.
void Inferior::RemoveReleasedBreaks() {
    for (auto it = breaks_.begin(); it != breaks_.end();) {
        if (it->second.user || it->second.internal) {
            ++it;
            continue;
        }
        PokeBreak(it->first, it->second.original);
        it = breaks_.erase(it);
    }
}

// `previous` receives the four bytes at addr as the program knows them, because ReadMemory hides
// break bytes. Bytes that cannot be read are given as 0, and the break is refused when none can.
bool Inferior::SetBreak(uint32_t addr, uint32_t &previous) {
    uint8_t four[4] = {0, 0, 0, 0};
    size_t n = ReadMemory(addr, four, 4);
    previous = bytes::get32(four);
    return n != 0 && HoldBreak(addr, true);
}

void Inferior::ClearBreak(uint32_t addr) { ReleaseBreak(addr, true); }

// Breaks held only by the trap do not count, so watching by stepping does not stop at the loader's
// hook on their account.
bool Inferior::HasUserBreak(uint32_t addr) const {
    auto it = breaks_.find(addr);
    return it != breaks_.end() && it->second.user;
}

// ---- watch points ----------------------------------------------------------

namespace {

// The aligned pieces of 1, 2 or 4 bytes that cover [addr, addr + size): each
// debug register watches one.
int AlignedPieces(uint32_t addr, uint8_t size, uint32_t *piece_addr, uint8_t *piece_size, int most) {
    int n = 0;
    uint32_t end = addr + size;
    while (addr < end) {
        // Takes the largest length that is aligned and does not pass the end. Four bytes from
        // 0x1001 become one at 0x1001, two at 0x1002 and one at 0x1004. When more than `most`
        // pieces would be needed the answer is -1.
        uint8_t len = 4;
        while (len > 1 && (addr % len != 0 || addr + len > end)) len = static_cast<uint8_t>(len / 2);
        if (n == most) return -1;
        piece_addr[n] = addr;
        piece_size[n] = len;
        ++n;
        addr += len;
    }
    return n;
}

}  // namespace

// Packs up to eight bytes into one number, the first four in the low half. Bytes that are not
// asked for or cannot be read stay 0, so comparisons remain defined when memory goes away.
uint64_t Inferior::WatchedValue(uint32_t addr, uint8_t size) {
    uint8_t eight[8] = {};
    ReadMemory(addr, eight, size <= 8 ? size : 8);
    return uint64_t{bytes::get32(eight)} | uint64_t{bytes::get32(eight + 4)} << 32;
}

// Places the watch in free debug registers, or leaves it to be checked by comparing its value
// after single steps. False therefore means the slower way, not that the watch was refused.
bool Inferior::SetWatch(uint32_t addr, uint8_t size) {
    Watch w;
    w.addr = addr;
    w.size = size;
    w.value = WatchedValue(addr, size);
    bool used[4] = {false, false, false, false};
    for (const Watch &o : watches_)
        for (int k = 0; k < o.pieces; ++k) used[o.slot[k]] = true;
    int n = AlignedPieces(addr, size, w.piece_addr, w.piece_size, kMaxWatchPieces);
    int taken = 0;
    for (int i = 0; i < 4 && n > 0 && taken < n; ++i)
        if (!used[i]) w.slot[taken++] = i;
    // It is all or nothing. With three registers in use, an aligned 8-byte watch needs two, finds
    // one, and keeps none.
    if (n > 0 && taken == n) w.pieces = n;
    watches_.push_back(w);
    // Raising the generation is what makes ApplyDebugRegisters load the new set into a thread at
    // its next resume.
    if (w.in_hardware()) ++debugreg_generation_;
    return w.in_hardware();
}

// Removes one matching entry, so a range that was watched twice stays watched until it is cleared
// twice.
void Inferior::ClearWatch(uint32_t addr, uint8_t size) {
    for (size_t i = 0; i < watches_.size(); ++i) {
        if (watches_[i].addr == addr && watches_[i].size == size) {
            if (watches_[i].in_hardware()) ++debugreg_generation_;
            watches_.erase(watches_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Brings a thread's debug registers in line with the watch list, and does nothing when its
// generation is current. The thread has to be stopped, as it is when ResumeThread calls this.
void Inferior::ApplyDebugRegisters(ThreadInfo &t) {
    if (t.debugreg_generation == debugreg_generation_) return;
    uint32_t addrs[4] = {0, 0, 0, 0};
    uint32_t dr7 = 0;
    for (const Watch &w : watches_) {
        for (int k = 0; k < w.pieces; ++k) {
            int slot = w.slot[k];
            addrs[slot] = w.piece_addr[k];
            // DR7 codes lengths of 1, 2 and 4 bytes as 0, 1 and 3. A 4-byte watch in slot 1 sets
            // bits 2, 20, 22 and 23, which makes 0xd00004.
            uint32_t len = w.piece_size[k] == 1 ? 0 : w.piece_size[k] == 2 ? 1 : 3;
            dr7 |= 1u << (2 * slot);       // local enable
            dr7 |= 1u << (16 + 4 * slot);  // break on writes
            dr7 |= len << (18 + 4 * slot);
        }
    }
    // Disable first so that no half-set combination is ever live.
    ::ptrace(PTRACE_POKEUSER, t.tid, reinterpret_cast<void *>(DebugRegOffset(7)), nullptr);
    for (int i = 0; i < 4; ++i)
        ::ptrace(PTRACE_POKEUSER, t.tid, reinterpret_cast<void *>(DebugRegOffset(i)),
                 reinterpret_cast<void *>(static_cast<unsigned long>(addrs[i])));
    ::ptrace(PTRACE_POKEUSER, t.tid, reinterpret_cast<void *>(DebugRegOffset(7)),
             reinterpret_cast<void *>(static_cast<unsigned long>(dr7)));
    t.debugreg_generation = debugreg_generation_;
}

uint32_t Inferior::ReadDebugStatus(pid_t tid) {
    // The register's value is itself the return value, so errno is the way to tell a failure. DR6
    // is then cleared because the processor leaves hit bits set, and an old hit would show up
    // again at the next trap.
    errno = 0;
    long v = ::ptrace(PTRACE_PEEKUSER, tid, reinterpret_cast<void *>(DebugRegOffset(6)), nullptr);
    if (errno != 0) return 0;
    ::ptrace(PTRACE_POKEUSER, tid, reinterpret_cast<void *>(DebugRegOffset(6)), nullptr);
    return static_cast<uint32_t>(v);
}

bool Inferior::SoftwareWatchTriggered() {
    bool hit = false;
    // The loop goes through the whole list even after a hit, so that all stored values are
    // renewed. Stopping at the first would report a second change again on a later step.
    for (Watch &w : watches_) {
        if (w.in_hardware()) continue;
        uint64_t v = WatchedValue(w.addr, w.size);
        if (v != w.value) {
            w.value = v;
            hit = true;
        }
    }
    return hit;
}

// ---- running ---------------------------------------------------------------

bool Inferior::ResumeThread(ThreadInfo &t, int request) {
    // Registers can be written only while the thread is held, so both writes come before the
    // request, and the cached copies are void after it. The pending signal is handed over once.
    // The request is remembered so that Run can continue the thread in the same manner after a
    // stop it does not report.
    FlushRegs(t);
    ApplyDebugRegisters(t);
    int sig = t.pending_signal;
    t.pending_signal = 0;
    t.last_resume = request;
    t.regs_valid = false;
    t.fpu_valid = false;
    t.stopped = false;
    return ::ptrace(static_cast<__ptrace_request>(request), t.tid, nullptr,
                    reinterpret_cast<void *>(static_cast<long>(sig))) == 0;
}

// Asks the running threads to stop. The stops come back as PTRACE_EVENT_STOP, and Classify turns
// the first into kStopInterrupt while the flag is set.
void Inferior::InterruptRun() {
    interrupt_pending_ = true;
    for (ThreadInfo &t : threads_)
        if (!t.stopped) ::ptrace(PTRACE_INTERRUPT, t.tid, nullptr, nullptr);
}

bool Inferior::WaitEvent(Event &ev, bool take_deferred) {
    // Events that StepOverBreak set aside come before new ones. That method passes false, because
    // it would otherwise keep receiving the entries it has just put there.
    if (take_deferred && !deferred_.empty()) {
        ev = deferred_.front();
        deferred_.pop_front();
        return true;
    }
    for (;;) {
        int status = 0;
        pid_t w = ::waitpid(-1, &status, __WALL);
        if (w < 0) {
            if (errno != EINTR) return false;
            // A signal to the debugger ends the wait early, and that is the moment when the run
            // watch is asked. Once it has fired it is not asked again in the same run.
            if (in_run_ && run_watch_ != nullptr && !watch_fired_ && run_watch_() != 0) {
                watch_fired_ = true;
                InterruptRun();
            }
            continue;
        }
        if (FindThread(w) == nullptr) {
            if (WIFEXITED(status) || WIFSIGNALED(status)) continue;  // not one of ours
            // A thread whose clone event has not arrived yet, or a child of a
            // fork that is detached when its parent reports the fork.
            char path[64];
            std::snprintf(path, sizeof path, "/proc/%d/status", w);
            std::ifstream in(path);
            std::string line;
            pid_t tgid = 0;
            while (std::getline(in, line))
                if (line.rfind("Tgid:", 0) == 0) tgid = static_cast<pid_t>(std::atoi(line.c_str() + 5));
            // Threads of the program carry its pid as their Tgid. A process with another one is a
            // forked child, noted here so that DetachChild does not wait for a stop already
            // collected.
            if (tgid != pid_) {
                early_children_.push_back(w);
                continue;
            }
            ThreadInfo &t = AddThread(w);
            t.new_thread = true;
        }
        ev.tid = w;
        ev.status = status;
        return true;
    }
}

// Lets a forked child run on untraced. It can be detached only while stopped, so its first stop is
// either found among early_children_ or waited for here.
void Inferior::DetachChild(pid_t child, bool shares_memory) {
    bool seen = false;
    for (size_t i = 0; i < early_children_.size(); ++i) {
        if (early_children_[i] == child) {
            early_children_.erase(early_children_.begin() + static_cast<std::ptrdiff_t>(i));
            seen = true;
            break;
        }
    }
    if (!seen) {
        int status = 0;
        while (::waitpid(child, &status, __WALL) < 0 && errno == EINTR) {
        }
    }
    // A vfork child runs in its parent's memory, and restoring bytes there would take the breaks
    // out of the program being debugged.
    if (!shares_memory) {
        // The child got a copy of our break bytes; give it the originals.
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/mem", child);
        int fd = ::open(path, O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            for (const auto &[addr, b] : breaks_)
                if (::pwrite(fd, &b.original, 1, static_cast<off_t>(addr)) != 1) break;
            ::close(fd);
        }
    }
    ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
}

bool Inferior::ReadMessageMarker(ThreadInfo &t) {
    // eip is just past the int 3.
    std::string text;
    // Needs the registers fetched already. A marker's text is queued for TakeMessage; false tells
    // OnTrap that the int 3 is not a message.
    if (!ReadMarkerText(Reader(), t.regs.eip, t.regs.esp, text)) return false;
    messages_.push_back(text);
    return true;
}

uint16_t Inferior::OnTrap(ThreadInfo &t, bool stepping, bool &report) {
    // Sorts a SIGTRAP by cause. SI_KERNEL marks an int 3: one of the inserted breaks, a message
    // marker, or an int 3 of the program's own, tested in that order. What remains is a watch hit,
    // a finished step, or a signal that some process sent.
    siginfo_t si{};
    ::ptrace(PTRACE_GETSIGINFO, t.tid, nullptr, &si);
    if (!FetchRegs(t)) {
        report = true;
        return kStopException;
    }
    if (si.si_code == SI_KERNEL) {
        // int 3: put the instruction pointer back on the break byte.
        uint32_t addr = t.regs.eip - 1;
        auto it = breaks_.find(addr);
        if (it != breaks_.end()) {
            t.regs.eip = addr;
            t.regs_dirty = true;
            uint16_t cond = 0;
            // The hook's break is where library changes are noticed. An address that is also a
            // user break can report both conditions, while a hook without news reports nothing and
            // is stepped off by Run.
            if (addr == loader_hook_ && it->second.internal && ScanLibraries()) cond |= kStopLibraries;
            if (it->second.user) cond |= kStopBreak;
            report = cond != 0;
            t.step_off = !report;  // an internal break alone: the run goes on past it
            return cond;
        }
        if (ReadMessageMarker(t)) {
            report = true;
            return kStopMessage;
        }
        t.regs.eip = addr;
        t.regs_dirty = true;
        report = true;
        return kStopBreak;
    }
    uint16_t cond = 0;
    bool have_hw_watch = false;
    for (const Watch &w : watches_)
        if (w.in_hardware()) have_hw_watch = true;
    // DR6 is consulted whenever hardware watches exist, since a single step and a watch hit can
    // arrive together as one trap.
    if (have_hw_watch || si.si_code == TRAP_HWBKPT) {
        uint32_t dr6 = ReadDebugStatus(t.tid);
        if (dr6 & kDr6Hits) cond |= kStopWatch;
        if (dr6 & kDr6Step) stepping = stepping || false;
    }
    if (stepping && si.si_code != SI_USER && si.si_code != SI_TKILL) cond |= kStopTraceDone;
    // A SIGTRAP sent with kill or tkill belongs to the program and is delivered to it when it
    // resumes.
    if (cond == 0 && (si.si_code == SI_USER || si.si_code == SI_TKILL)) t.pending_signal = SIGTRAP;
    report = cond != 0;
    return cond;
}

// The end of the program, with a message that says how it ended (the
// debugger logs it beside its own end report).
uint16_t Inferior::NoteEnd(int status) {
    // Follows the shell's convention: an exit with 3 gives 3, and death by SIGSEGV (11) gives 139.
    // The status may come from waitpid or from the leader's exit event, as both have the same
    // layout.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    char text[160];
    if (WIFEXITED(status)) {
        std::snprintf(text, sizeof text, "The program exited with status %d", WEXITSTATUS(status));
    } else {
        const char *abbrev = sigabbrev_np(WTERMSIG(status));
        std::snprintf(text, sizeof text, "The program was killed by signal SIG%s (%s)", abbrev ? abbrev : "?",
                      sigdescr_np(WTERMSIG(status)));
    }
    messages_.push_back(text);
    return kStopTerminated | kStopMessage;
}

// Updates the thread's state from one wait status and returns the stop conditions it found.
// `report` says whether the stop is a candidate for the debugger; if not, the thread may go on.
// The entry behind `t` can be erased here, so callers must find the thread again before using it.
uint16_t Inferior::Classify(ThreadInfo &t, int status, bool stepping, bool &report) {
    report = false;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
        if (t.tid == pid_) {
            ended_ = true;
            leader_reaped_ = true;
            threads_.clear();
            report = true;
            return NoteEnd(status);
        }
        RemoveThread(t.tid);
        return 0;
    }
    t.stopped = true;
    int event = EventOf(status);
    int sig = WSTOPSIG(status);
    unsigned long msg = 0;
    switch (event) {
    case PTRACE_EVENT_CLONE: {
        ::ptrace(PTRACE_GETEVENTMSG, t.tid, nullptr, &msg);
        pid_t tid = static_cast<pid_t>(msg);
        // An existing entry means the new thread's first stop was seen already. Marking it new
        // again would make a later stop pass for the first one.
        if (FindThread(tid) == nullptr) AddThread(tid).new_thread = true;
        thread_list_changed_ = true;
        return 0;
    }
    case PTRACE_EVENT_FORK:
    case PTRACE_EVENT_VFORK:
        ::ptrace(PTRACE_GETEVENTMSG, t.tid, nullptr, &msg);
        DetachChild(static_cast<pid_t>(msg), event == PTRACE_EVENT_VFORK);
        return 0;
    case PTRACE_EVENT_EXEC:
        report = true;
        return OnExec(t);
    case PTRACE_EVENT_EXIT:
        t.exiting = true;
        // The leader is still held at this point, and the event message is the status it is about
        // to end with. Kill later lets it go on from here.
        if (t.tid == pid_) {
            ::ptrace(PTRACE_GETEVENTMSG, t.tid, nullptr, &msg);
            int st = static_cast<int>(msg);
            ended_ = true;
            report = true;
            return NoteEnd(st);
        }
        return 0;
    case PTRACE_EVENT_STOP:
        if (interrupt_pending_ && !t.new_thread) {
            // The run watch's interrupt: the first thread it stops reports it.
            interrupt_pending_ = false;
            report = true;
            return kStopInterrupt;
        }
        // This is a new thread's first stop, or one that StopOthers asked for; neither is news for
        // the debugger.
        t.new_thread = false;
        return 0;
    default:
        break;
    }
    if (sig == SIGTRAP) return OnTrap(t, stepping, report);
    if (sig == SIGINT) {
        report = true;
        return kStopInterrupt;
    }
    if (IsFatalSignal(sig)) {
        siginfo_t si{};
        ::ptrace(PTRACE_GETSIGINFO, t.tid, nullptr, &si);
        FetchRegs(t);
        char text[160];
        const char *abbrev = sigabbrev_np(sig);
        std::snprintf(text, sizeof text, "Signal SIG%s (%s) at eip 0x%08x, address 0x%08lx", abbrev ? abbrev : "?", sigdescr_np(sig),
                      t.regs.eip, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(si.si_addr)));
        messages_.push_back(text);
        // Kept for the next resume, so the debugger can look at the fault first. WriteRegisters
        // drops a fault signal if eip is moved away in the meantime.
        t.pending_signal = sig;
        report = true;
        return kStopException;
    }
    t.pending_signal = sig;  // not ours: the program gets it
    return 0;
}

// Interrupts the running threads and waits until all are held. Real stops that come in meanwhile
// are not lost: they go to queued_, which Run hands out before it lets anything move.
void Inferior::StopOthers(pid_t except) {
    for (auto it = threads_.begin(); it != threads_.end();) {
        // The iterator moves on before the entry is used, because RemoveThread below may erase
        // that entry.
        ThreadInfo &t = *it++;
        if (t.tid == except || t.stopped) continue;
        if (::ptrace(PTRACE_INTERRUPT, t.tid, nullptr, nullptr) != 0 && errno == ESRCH) {
            // Gone without a word (a thread that another one's exec
            // replaced): nothing will ever report it.
            char path[64];
            std::snprintf(path, sizeof path, "/proc/%d/task/%d", pid_, t.tid);
            if (::access(path, F_OK) != 0) RemoveThread(t.tid);
        }
    }
    for (;;) {
        bool all = true;
        for (const ThreadInfo &t : threads_)
            if (!t.stopped) all = false;
        if (all) return;
        Event ev;
        if (!WaitEvent(ev, true)) return;
        ThreadInfo *t = FindThread(ev.tid);
        if (t == nullptr) continue;
        bool was_new = t->new_thread;
        bool report = false;
        uint16_t cond = Classify(*t, ev.status, false, report);
        if (was_new && FindThread(ev.tid) && !t->new_thread) continue;  // first stop of a new thread
        if (!report) continue;
        if (cond & kStopTerminated) {
            queued_.push_back({pid_, cond});
            continue;
        }
        // A library change has to be queued all the same: ScanLibraries has recorded it already
        // and would find nothing new at a second hit.
        if (cond == kStopBreak || cond == kStopLibraries || cond == (kStopBreak | kStopLibraries)) {
            // It will hit the break again when it runs; nothing is lost.
            if (cond & kStopLibraries) queued_.push_back({t->tid, kStopLibraries});
            continue;
        }
        queued_.push_back({t->tid, cond});
    }
}

// Lifts the break under the thread, steps it by one instruction and inserts the break again. The
// caller must have fetched the registers, since the address comes from the copy. The result is the
// raw wait status for Classify, or -1 when there was nothing left to wait for.
int Inferior::StepOverBreak(ThreadInfo &t) {
    uint32_t addr = t.regs.eip;
    auto it = breaks_.find(addr);
    if (it != breaks_.end()) PokeBreak(addr, it->second.original);
    ResumeThread(t, PTRACE_SINGLESTEP);
    int status = -1;
    Event ev;
    while (WaitEvent(ev, false)) {
        if (ev.tid == t.tid) {
            status = ev.status;
            break;
        }
        deferred_.push_back(ev);  // other threads' stops wait for the run loop
    }
    if (breaks_.count(addr)) PokeBreak(addr, kBreakByte);
    return status;
}

// Decides whether a classified stop is one the debugger asked for. A finished step counts only
// when a step was requested: a break together with a finished step during a plain run is reported
// as the break alone. When stepping merely serves software watches, values and user breaks are
// checked, and 0 means take the next step.
uint16_t Inferior::StopFor(uint16_t cond, pid_t tid, bool step, bool software_watch) {
    uint16_t events = cond & static_cast<uint16_t>(~kStopTraceDone);
    if (events != 0) return step ? cond : events;
    if (!(cond & kStopTraceDone)) return 0;
    if (step) return kStopTraceDone;
    if (software_watch) {
        // Watching by stepping: after each instruction compare the values,
        // and stop where a break point would have caught the program.
        if (SoftwareWatchTriggered()) return kStopWatch;
        ThreadInfo *t = FindThread(tid);
        if (t != nullptr && FetchRegs(*t) && HasUserBreak(t->regs.eip)) return kStopBreak;
    }
    return 0;
}

StopReport Inferior::Finish(pid_t tid, uint16_t cond) {
    // An interrupt that another stop overtook is not reported as well.
    interrupt_pending_ = false;
    // The flag has to be down before this call, because the interrupts sent there arrive as the
    // same kind of event and would be taken for the run watch's.
    StopOthers(tid);
    if (FindThread(tid) != nullptr) current_ = tid;
    return Report(cond);
}

StopReport Inferior::Report(uint16_t condition) {
    StopReport r;
    // The two thread conditions are announced once and then reset. After the end of the program
    // they are left out when its current thread is gone, and the register fields keep their
    // defaults.
    if (!ended_ || FindThread(current_) != nullptr) {
        if (current_ != reported_thread_) condition |= kStopThreadChanged;
        if (thread_list_changed_) condition |= kStopThreadList;
    }
    thread_list_changed_ = false;
    reported_thread_ = current_;
    if (ThreadInfo *t = FindThread(current_); t != nullptr && FetchRegs(*t)) {
        r.esp = t->regs.esp;
        r.eip = t->regs.eip;
        r.ss = static_cast<uint16_t>(t->regs.ss);
        r.cs = static_cast<uint16_t>(t->regs.cs);
    }
    r.condition = condition;
    return r;
}

StopReport Inferior::Resume(bool step) {
    // in_run_ limits the run watch to the time of a run. The flags are reset on both sides so that
    // an interrupt cannot carry over into the next one.
    in_run_ = true;
    watch_fired_ = interrupt_pending_ = false;
    StopReport report = Run(step);
    in_run_ = interrupt_pending_ = false;
    return report;
}

StopReport Inferior::Run(bool step) {
    if (!loaded() || ended_) return Report(kStopTerminated);
    RemoveReleasedBreaks();
    // A stop that another thread made during an earlier run is handed out first. The program does
    // not move for it, so one call to Resume may return without running anything.
    if (!queued_.empty()) {
        auto [tid, cond] = queued_.front();
        queued_.pop_front();
        if (FindThread(tid)) current_ = tid;
        return Report(cond);
    }
    if (FindThread(current_) == nullptr) {
        if (threads_.empty()) return Report(kStopTerminated);
        current_ = threads_.front().tid;
    }
    // A single watch without debug registers turns the whole run into single steps of the current
    // thread, while the other held threads stay where they are.
    bool software_watch = false;
    for (const Watch &w : watches_)
        if (!w.in_hardware()) software_watch = true;
    bool step_only = step || software_watch;
    const pid_t cur_tid = current_;

    for (;;) {  // one pass per instruction while watching by stepping
        ThreadInfo *cur = FindThread(cur_tid);
        if (cur == nullptr) return Report(kStopTerminated);
        // Resumed as it stands, the thread would trap at the same address again without getting
        // anywhere.
        if (FetchRegs(*cur) && breaks_.count(cur->regs.eip)) {
            // Step the current thread off the break byte under it first.
            bool on_hook = cur->regs.eip == loader_hook_;
            int status = StepOverBreak(*cur);
            if (status == -1) return Report(kStopTerminated);
            bool report = false;
            // Stepping off the loader's hook bypasses the trap at which OnTrap would scan the
            // libraries, so the scan is made here after the step.
            uint16_t cond = Classify(*cur, status, true, report);
            if (on_hook && FindThread(cur_tid) != nullptr && ScanLibraries()) cond |= kStopLibraries;
            if (uint16_t stop = StopFor(cond, cur_tid, step, software_watch)) return Finish(cur_tid, stop);
            if (ended_) return Report(kStopTerminated);
            // The instruction just stepped was this pass's share, so the next pass starts from the
            // new eip.
            if (step_only) continue;
        } else if (step_only) {
            ResumeThread(*cur, PTRACE_SINGLESTEP);
        }
        if (!step_only) {
            // Lets the held threads run except frozen ones; the current thread runs even when
            // frozen. Threads still waiting for their first stop are left to the loop below.
            for (ThreadInfo &t : threads_)
                if (t.stopped && !t.new_thread && (!t.frozen || t.tid == cur_tid)) ResumeThread(t, PTRACE_CONT);
        }
        // Wait for something worth reporting.
        bool step_again = false;
        while (!step_again) {
            Event ev;
            if (!WaitEvent(ev, true)) {
                ended_ = true;
                leader_reaped_ = true;  // no child is left to wait for
                threads_.clear();
                return Report(kStopTerminated);
            }
            ThreadInfo *t = FindThread(ev.tid);
            if (t == nullptr) continue;
            bool was_new = t->new_thread;
            bool stepping = step_only && ev.tid == cur_tid;
            bool report = false;
            uint16_t cond = Classify(*t, ev.status, stepping, report);
            if (report) {
                if (uint16_t stop = StopFor(cond, ev.tid, step, software_watch)) return Finish(ev.tid, stop);
                // The stop was a finished step in which no watched value changed and no user break
                // was met, so the outer loop goes on to the next instruction.
                step_again = stepping;
                continue;
            }
            t = FindThread(ev.tid);
            if (t == nullptr && !step_only && !ended_ && !AnyThreadRunning() && !threads_.empty()) {
                // The one thread let run has ended and every other is frozen:
                // nothing would ever report again. The run goes on in another.
                return Finish(threads_.front().tid, 0);
            }
            if (t == nullptr || !t->stopped) continue;
            if (was_new) {
                // A new thread's first stop: it runs when the others run.
                if (!step_only) ResumeThread(*t, PTRACE_CONT);
                continue;
            }
            // While one thread is being stepped, the others remain held at whatever stop they have
            // made.
            if (step_only && ev.tid != cur_tid) continue;
            if (t->step_off) {
                // The loader's hook with nothing new: step off it and go on.
                t->step_off = false;
                int status = StepOverBreak(*t);
                if (status == -1) return Report(kStopTerminated);
                bool r2 = false;
                uint16_t c2 = Classify(*t, status, true, r2);
                if (uint16_t stop = StopFor(c2, ev.tid, false, false)) return Finish(ev.tid, stop);
                t = FindThread(ev.tid);
                if (t != nullptr && t->stopped) ResumeThread(*t, PTRACE_CONT);
                continue;
            }
            // Something was handled without a report, such as a passed-on signal, a clone or a
            // fork. Repeating the last request keeps a stepped thread stepping; a plain continue
            // would let it run away from the watches.
            ResumeThread(*t, t->last_resume != 0 ? t->last_resume : PTRACE_CONT);
        }
    }
}

uint16_t Inferior::OnExec(ThreadInfo &t) {
    // The program replaced itself: its memory, break points, libraries and
    // other threads are gone. Follow the new image when it is one we can
    // debug; otherwise report the program as ended.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/exe", pid_);
    char exe[4096];
    ssize_t n = ::readlink(path, exe, sizeof exe - 1);
    std::string image_path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "";
    ElfImage image;
    breaks_.clear();
    watches_.clear();
    ++debugreg_generation_;
    r_debug_ = loader_hook_ = 0;
    // Entries are kept and marked unloaded, so NextLibraryChange can tell the debugger that they
    // are gone. Those unloaded before keep their reported state and are not announced twice.
    for (Library &l : libraries_) {
        if (l.loaded) l.reported = false;
        l.loaded = false;
    }
    pid_t leader = t.tid;
    for (auto it = threads_.begin(); it != threads_.end();)
        it = it->tid == leader ? std::next(it) : threads_.erase(it);
    thread_list_changed_ = true;
    if (mem_fd_ >= 0) ::close(mem_fd_);
    std::snprintf(path, sizeof path, "/proc/%d/mem", pid_);
    mem_fd_ = ::open(path, O_RDWR | O_CLOEXEC);
    current_ = leader;
    uint32_t unusable = image_path.empty() || mem_fd_ < 0 ? kErrTraceFailed : ReadElfImage(image_path, image);
    if (unusable != 0) {
        // It cannot be followed, and must not run on traced by nobody: it
        // ends here, and the debugger is told why.
        char why[160];
        ErrorText(unusable, why, sizeof why);
        messages_.push_back("The program started " + image_path + ", which this trap cannot debug: " + why);
        ::kill(pid_, SIGKILL);
        ::ptrace(PTRACE_CONT, t.tid, nullptr, nullptr);
        ReapAll();
        threads_.clear();
        // The same form as in NoteEnd: 128 plus SIGKILL (9) gives 137.
        exit_status_ = 128 + SIGKILL;
        ended_ = true;
        return kStopTerminated | kStopMessage;
    }
    program_ = image;
    path_ = image_path;
    if (!RunToEntry()) {
        ended_ = true;
        return kStopTerminated;
    }
    messages_.push_back("The program started " + image_path);
    // Libraries are reported in any case, because those of the old image are gone and RunToEntry
    // may have listed new ones.
    return kStopLibraries | kStopMessage;
}

// ---- threads ---------------------------------------------------------------

std::vector<pid_t> Inferior::ThreadIds() const {
    std::vector<pid_t> ids;
    // The current thread comes first, then the others in the order of the kernel's directory, then
    // tracked threads not listed there. The entries "." and ".." convert to 0 and drop out.
    if (FindThread(current_) != nullptr) ids.push_back(current_);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", pid_);
    if (DIR *d = ::opendir(path)) {
        while (dirent *e = ::readdir(d)) {
            pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
            if (tid > 0 && tid != current_ && FindThread(tid) != nullptr) ids.push_back(tid);
        }
        ::closedir(d);
    }
    for (const ThreadInfo &t : threads_) {
        bool listed = false;
        for (pid_t id : ids) listed = listed || id == t.tid;
        if (!listed) ids.push_back(t.tid);
    }
    return ids;
}

bool Inferior::SetCurrentThread(pid_t tid) {
    ThreadInfo *t = FindThread(tid);
    if (t == nullptr || !t->stopped) return false;
    // The debugger chose this thread itself, so the reported id changes too and the next report
    // does not announce a switch.
    current_ = reported_thread_ = tid;
    return true;
}

bool Inferior::FreezeThread(pid_t tid, bool frozen) {
    ThreadInfo *t = FindThread(tid);
    if (t == nullptr) return false;
    // Only a mark, which takes effect when Run next lets threads go; a thread that is already
    // running is not stopped by it.
    t->frozen = frozen;
    return true;
}

bool Inferior::AnyThreadRunning() const {
    for (const ThreadInfo &t : threads_)
        if (!t.stopped) return true;
    return false;
}

bool Inferior::ThreadFrozen(pid_t tid) const {
    const ThreadInfo *t = FindThread(tid);
    return t != nullptr && t->frozen;
}

// The name the kernel keeps for the thread, or an empty string when it cannot be read.
std::string Inferior::ThreadText(pid_t tid) const {
    char path[96];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/comm", pid_, tid);
    std::ifstream in(path);
    std::string name;
    std::getline(in, name);
    return name;
}

// ---- libraries -------------------------------------------------------------

bool Inferior::FindLoaderHook() {
    // A program without a dynamic section has no loader list to follow. The address in the file is
    // relative to the image, so bias_ must be set before this is called.
    if (program_.dynamic_vaddr == 0) return false;
    if (!FindRendezvous(Reader(), program_.dynamic_vaddr + bias_, r_debug_, loader_hook_)) return false;
    HoldBreak(loader_hook_, false);
    return true;
}

// Wraps ReadMemory for the routines that read the program's structures, so they see original bytes
// where breaks are inserted. It holds a pointer to this object and must not outlive it.
MemoryReader Inferior::Reader() {
    return [this](uint32_t addr, void *buf, size_t len) { return ReadMemory(addr, buf, len); };
}

std::vector<Mapping> Inferior::ReadMappings() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/maps", pid_);
    std::ifstream in(path);
    return ParseMappings(in);
}

// Compares the loader's list with libraries_ and returns whether anything changed. Objects in the
// list are marked as seen, and loaded entries left unmarked at the end count as unloaded. If the
// list cannot be read, nothing is altered.
bool Inferior::ScanLibraries() {
    std::vector<LoadedObject> objects;
    if (!ReadLoaderList(Reader(), r_debug_, ReadMappings(), objects)) return false;
    for (Library &l : libraries_) l.seen = false;
    bool changed = false;
    for (const LoadedObject &o : objects) {
        Library *found = nullptr;
        for (Library &l : libraries_)
            if (l.loaded && l.dynamic == o.dynamic && l.name == o.path) found = &l;
        // An unloaded entry of the same name is taken up again, so a library that is closed and
        // reopened keeps its handle even at another address. A new entry and a new handle are made
        // only when there is none.
        if (found == nullptr) {
            for (Library &l : libraries_)
                if (!l.loaded && l.name == o.path) found = &l;
            if (found == nullptr) {
                libraries_.push_back(Library{});
                found = &libraries_.back();
                found->handle = next_library_handle_++;
                found->name = o.path;
            }
            found->loaded = true;
            found->base = o.base;
            found->dynamic = o.dynamic;
            found->reported = false;
            changed = true;
        }
        found->seen = true;
    }
    for (Library &l : libraries_) {
        if (l.loaded && !l.seen) {
            l.loaded = false;
            l.reported = false;
            changed = true;
        }
    }
    return changed;
}

uint32_t Inferior::NextLibraryChange(uint32_t after, std::string &name) {
    name.clear();
    // Handles grow along the list, so a caller walks the changes by passing the last handle it got
    // until 0 comes back. An entry is marked as it is handed out. An empty name means unloaded;
    // one unloaded and loaded again in between shows just its latest state.
    for (Library &l : libraries_) {
        if (l.handle > after && !l.reported) {
            l.reported = true;
            if (l.loaded) name = l.name;
            return l.handle;
        }
    }
    return 0;
}

// Hands out queued messages oldest first; on an empty queue `text` is left as it was.
bool Inferior::TakeMessage(std::string &text) {
    if (messages_.empty()) return false;
    text = messages_.front();
    messages_.pop_front();
    return true;
}

}  // namespace trelm
