// Control of one traced 32-bit x86 program: start, run, step, memory,
// registers, break and watch points, threads, libraries and the program's
// messages. All calls must come from the one thread that loaded the program
// (ptrace binds a tracee to the tracing thread).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "platform/trelm/elf_image.h"
#include "platform/trelm/program_data.h"
#include "platform/trelm/x86_regs.h"

namespace trelm {

// Stop reasons, bit for bit the condition word of the Go and Step replies.
enum StopBits : uint16_t {
    kStopConfigChanged = 0x0001,
    kStopLibraries = 0x0004,
    kStopThreadChanged = 0x0010,
    kStopThreadList = 0x0020,
    kStopTraceDone = 0x0040,
    kStopBreak = 0x0080,
    kStopWatch = 0x0100,
    kStopInterrupt = 0x0200,
    kStopTerminated = 0x0400,
    kStopException = 0x0800,
    kStopMessage = 0x1000,
};

struct StopReport {
    uint32_t esp = 0;
    uint32_t eip = 0;
    uint16_t ss = 0;
    uint16_t cs = 0;
    uint16_t condition = 0;
};

struct LaunchOptions {
    std::vector<std::string> env;  // the program's whole environment, "NAME=value"
    std::string stdin_path;        // empty: inherit
    std::string stdout_path;
};

struct Library {
    uint32_t handle = 0;
    std::string name;  // the path the process maps it from
    uint32_t base = 0;  // load displacement (l_addr)
    uint32_t dynamic = 0;  // l_ld, identifies the object in the loader's list
    bool loaded = false;
    bool reported = true;  // its last change has been handed out by NextLibraryChange
    bool seen = false;
};

struct ThreadInfo {
    pid_t tid = 0;
    bool stopped = false;
    bool frozen = false;
    bool new_thread = false;  // waiting for its first stop
    bool exiting = false;     // reached its exit stop
    bool step_off = false;    // stopped on an internal break it must step over
    int pending_signal = 0;   // delivered at the next resume
    int last_resume = 0;      // ptrace request of the last resume (to repeat after a stray stop)
    uint32_t debugreg_generation = 0;
    bool regs_valid = false;
    bool regs_dirty = false;
    KernelRegs32 regs{};
    // The floating-point state as of this stop: read once, however often
    // the registers are read or written before the thread runs again.
    bool fpu_valid = false;
    KernelFpu32 fpu{};
};

// Module handles: the program itself is 1, libraries count up from 2.
constexpr uint32_t kProgramModule = 1;

class Inferior {
public:
    Inferior() = default;
    ~Inferior();
    Inferior(const Inferior &) = delete;
    Inferior &operator=(const Inferior &) = delete;

    // Starts `path` with `args` (argv[1..]) and stops at the program's entry
    // with its initial libraries known. Returns 0 or an error code.
    uint32_t Load(const std::string &path, const std::vector<std::string> &args, const LaunchOptions &opts);
    // Kills the program and reaps every thread. Returns 0 or an error code.
    uint32_t Kill();
    bool loaded() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool ended() const { return ended_; }
    int exit_status() const { return exit_status_; }

    // Runs (step=false) or single-steps the current thread.
    StopReport Resume(bool step);
    // Asked whenever a wait for the running program is interrupted by a
    // signal: true stops the program, and the run ends with kStopInterrupt.
    // Not asked again in a run it has stopped.
    void SetRunWatch(int (*watch)()) { run_watch_ = watch; }

    // Memory through /proc/PID/mem; counts are exact (short on a hole).
    // Break bytes of inserted break points never show in a read.
    size_t ReadMemory(uint32_t addr, void *buf, size_t len);
    size_t WriteMemory(uint32_t addr, const void *buf, size_t len);

    // Registers of the current thread as the 304-byte block.
    bool ReadRegisters(uint8_t *block);
    bool WriteRegisters(const uint8_t *block);

    // A break byte at addr; `previous` gets the four bytes it covers.
    bool SetBreak(uint32_t addr, uint32_t &previous);
    void ClearBreak(uint32_t addr);
    bool HasUserBreak(uint32_t addr) const;

    // Watch of 1, 2 or 4 bytes. Returns true when debug registers hold it,
    // false when it is watched by stepping (slow).
    bool SetWatch(uint32_t addr, uint8_t size);
    void ClearWatch(uint32_t addr, uint8_t size);

    // Threads. The current thread is the one that reported the last stop
    // (or the one made current).
    std::vector<pid_t> ThreadIds() const;  // current first, then /proc order
    pid_t current_thread() const { return current_; }
    bool SetCurrentThread(pid_t tid);
    bool FreezeThread(pid_t tid, bool frozen);
    bool ThreadFrozen(pid_t tid) const;
    bool AnyThreadRunning() const;
    std::string ThreadText(pid_t tid) const;

    // Libraries: changes since the last walk, one at a time in handle order.
    // Returns the next changed library after `after` (0 when none is left);
    // `name` is empty for a library that went away.
    uint32_t NextLibraryChange(uint32_t after, std::string &name);
    const std::vector<Library> &libraries() const { return libraries_; }
    const ElfImage &program_image() const { return program_; }
    uint32_t program_bias() const { return bias_; }
    const std::string &program_path() const { return path_; }

    // Points the running program's standard output at the file (created or
    // emptied), or back at what it was with an empty path. False when the
    // program could not be made to do it.
    bool RedirectLiveOutput(const std::string &path);
    // Texts the program sent through its break marker, and exception texts.
    bool TakeMessage(std::string &text);
    bool HasMessage() const { return !messages_.empty(); }

private:
    struct Breakpoint {
        uint8_t original = 0;
        bool user = false;
        bool internal = false;
    };
    // A watched item of up to 8 bytes, in debug registers as aligned pieces
    // of 1, 2 or 4 bytes, or watched by stepping when they do not all fit.
    static constexpr int kMaxWatchPieces = 4;
    struct Watch {
        uint32_t addr = 0;
        uint8_t size = 0;
        int pieces = 0;  // 0 when watched by stepping
        int slot[kMaxWatchPieces] = {-1, -1, -1, -1};
        uint32_t piece_addr[kMaxWatchPieces] = {};
        uint8_t piece_size[kMaxWatchPieces] = {};
        uint64_t value = 0;
        bool in_hardware() const { return pieces > 0; }
    };
    struct Event {
        pid_t tid = 0;
        int status = 0;
    };

    ThreadInfo *FindThread(pid_t tid);
    const ThreadInfo *FindThread(pid_t tid) const;
    ThreadInfo &AddThread(pid_t tid);
    void RemoveThread(pid_t tid);

    bool FetchRegs(ThreadInfo &t);
    // One system call run by the current thread at its stop; false when it
    // could not run. The thread's registers and code are put back.
    bool InjectSyscall(uint32_t number, const uint32_t (&args)[3], int32_t &result);
    bool FlushRegs(ThreadInfo &t);
    bool FetchFpu(ThreadInfo &t);
    void ApplyDebugRegisters(ThreadInfo &t);
    uint32_t ReadDebugStatus(pid_t tid);

    StopReport Run(bool step);
    bool ResumeThread(ThreadInfo &t, int request);
    // Stops every running thread on the run watch's word; the first stop
    // that follows is reported as the interrupt.
    void InterruptRun();
    // The next stop of any traced thread (first those put aside).
    bool WaitEvent(Event &ev, bool take_deferred);
    void StopOthers(pid_t except);
    // Handles a stop of a thread that is not the one being reported; returns
    // a report to queue, or 0.
    uint16_t Classify(ThreadInfo &t, int status, bool stepping, bool &report);
    uint16_t NoteEnd(int status);
    uint16_t OnTrap(ThreadInfo &t, bool stepping, bool &report);
    // Single-steps t off the break byte under its eip; returns the status of
    // its stop (-1 when none came).
    int StepOverBreak(ThreadInfo &t);
    // What a classified stop means for this run: the condition to report,
    // or 0 to go on.
    uint16_t StopFor(uint16_t cond, pid_t tid, bool step, bool software_watch);
    StopReport Finish(pid_t tid, uint16_t cond);
    void PokeBreak(uint32_t addr, uint8_t byte);
    // A break byte is held by the debugger (user) and/or the trap itself
    // (the entry and the loader's hook); it leaves memory with its last holder.
    bool HoldBreak(uint32_t addr, bool user);
    void ReleaseBreak(uint32_t addr, bool user);
    // Restores the bytes of break points nobody holds any more; before the
    // program runs, so that it never meets a released break byte.
    void RemoveReleasedBreaks();
    bool ReadMessageMarker(ThreadInfo &t);
    uint16_t OnExec(ThreadInfo &t);
    uint32_t AuxvEntry() const;
    bool RunToEntry();
    void DetachChild(pid_t child, bool shares_memory);

    bool FindLoaderHook();
    bool ScanLibraries();  // true when something changed
    std::vector<Mapping> ReadMappings() const;
    MemoryReader Reader();

    bool SoftwareWatchTriggered();
    // The watched item's bytes (up to 8) as one number, for the comparison.
    uint64_t WatchedValue(uint32_t addr, uint8_t size);
    uint16_t RunWithSoftwareWatch(ThreadInfo &t);
    StopReport Report(uint16_t condition);
    void ReapAll();

    pid_t pid_ = -1;
    int mem_fd_ = -1;
    bool ended_ = false;
    int32_t saved_stdout_ = -1;  // the program's own output while it is redirected
    bool leader_reaped_ = false;  // its exit status has been collected
    int exit_status_ = 0;
    std::string path_;
    ElfImage program_;
    uint32_t bias_ = 0;
    uint32_t r_debug_ = 0;
    uint32_t loader_hook_ = 0;

    std::list<ThreadInfo> threads_;
    pid_t current_ = 0;
    pid_t reported_thread_ = 0;
    bool thread_list_changed_ = false;

    std::map<uint32_t, Breakpoint> breaks_;
    std::vector<Watch> watches_;
    uint32_t debugreg_generation_ = 1;

    std::vector<Library> libraries_;
    uint32_t next_library_handle_ = 2;
    std::deque<std::string> messages_;
    std::deque<std::pair<pid_t, uint16_t>> queued_;  // stops seen while another was reported
    std::vector<pid_t> early_children_;  // fork children seen before their parent's fork event
    std::deque<Event> deferred_;         // stops put aside while one thread stepped
    int (*run_watch_)() = nullptr;
    bool in_run_ = false;          // Resume is waiting for the program
    bool watch_fired_ = false;     // the run watch has stopped this run
    bool interrupt_pending_ = false;  // the next stop is the run watch's interrupt
};

}  // namespace trelm
