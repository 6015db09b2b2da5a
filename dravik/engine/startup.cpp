// Start-up, the initialisation order and shutdown.
#include "dravik/h/startup.h"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dravik/engine/cmdloop.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/input.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"

namespace {

// Value-initialised, so an entry is null until filled in through EnginePartTable; a null entry is
// skipped, by Call or by a test at the place of use.
EngineParts g_parts{};
int g_argc = 0;
char **g_argv = nullptr;
// volatile sig_atomic_t, so a signal handler may set it. It is a flag and not a count: two
// interrupts before the next look are one.
volatile std::sig_atomic_t g_interrupt = 0;
bool g_fini_done = false;

void Call(void (*routine)()) {
    if (routine != nullptr) routine();
}

// The trap is disconnected before the message is put up.
void Fatal(LiteralId id) {
    Call(g_parts.DisconnectTrap);
    Ui().FatalStartupError(Literal(id));
}

void InitDefaults() {
    SetDefaultRadix(10);
    SetBellEnabled(true);
}

void RunSetupFileStep() { RunSetupFile(); }
void InitAllStep() { InitAll(); }

// Whether dir is one entry of a ':'-separated list.
bool ListHasEntry(const char *list, const char *dir) {
    size_t n = std::strlen(dir);
    // A null list has no entries. Looking for /b in "/a:/bc", the lengths are 2 and 3 at the
    // second entry, so the prefix does not count as a match.
    for (const char *p = list; p != nullptr;) {
        const char *colon = std::strchr(p, ':');
        size_t len = colon != nullptr ? static_cast<size_t>(colon - p) : std::strlen(p);
        if (len == n && std::strncmp(p, dir, n) == 0) return true;
        p = colon != nullptr ? colon + 1 : nullptr;
    }
    return false;
}

}  // namespace

EngineParts &EnginePartTable() { return g_parts; }

// Returns 0 when the directory is on the list afterwards, also when it was there already, and -2
// when memory or setenv fails. An unset variable gets the directory alone, without a colon that
// would add an empty entry.
int PrependToPath(const char *variable, const char *directory) {
    const char *old = std::getenv(variable);
    if (old == nullptr) return setenv(variable, directory, 1) == 0 ? 0 : -2;
    // Compared entry by entry: /opt/x/binw2 on the list does not stand for
    // /opt/x/binw.
    if (ListHasEntry(old, directory)) return 0;
    // More than is needed: for /opt/x/binw (11) before /usr/bin (8) this gives 46 bytes, and the
    // text takes 11 + 1 + 8 + 1 = 21.
    size_t size = 2 * std::strlen(directory) + std::strlen(old) + 16;
    char *value = static_cast<char *>(MemAlloc(size));
    if (value == nullptr) return -2;
    std::snprintf(value, size, "%s:%s", directory, old);
    int result = setenv(variable, value, 1) == 0 ? 0 : -2;
    // setenv has made its own copy, so the buffer can go.
    MemFree(value);
    return result;
}

// A KELMOR set by the user wins; otherwise it is derived from the program's own path. Returns 0,
// -1 when no directory can be derived, -2 when it is too long or PATH cannot be set.
int SetupInstallPath() {
    const char *install = std::getenv("KELMOR");
    if (install == nullptr) {
        char exe[PATH_MAX];
        // readlink writes no terminator; the byte held back leaves room for it.
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return -1;
        exe[n] = '\0';
        char *last = std::strrchr(exe, '/');
        if (last == nullptr) return -1;
        *last = '\0';
        char *second = std::strrchr(exe, '/');
        if (second == nullptr) return -1;
        // /opt/s/binw/dravik: the install directory is /opt/s. A program in a
        // directory of the root (/binw/dravik) has none.
        if (second == exe) return -1;
        *second = '\0';
        if (setenv("KELMOR", exe, 0) != 0) return -1;
        // Read back from the environment because exe ends with this block, while install is used
        // after it.
        install = std::getenv("KELMOR");
        if (install == nullptr) return -1;
    }
    if (2 * std::strlen(install) + 16 > PATH_MAX) return -2;
    std::string binw = std::string(install) + "/binw";
    return PrependToPath("PATH", binw.c_str());
}

void StartupErrorBox(const char *text) {
    std::fprintf(stderr, "%s: %s\n", Literal(LiteralId::DebuggerStartupError), text);
}

// The mask keeps the low eight bits, which is what a parent process gets to see: -1 becomes 255.
void HostExit(int code) {
    std::fflush(stdout);
    std::exit(code & 0xFF);
}

// Reading takes the interrupt: a second call answers false until RaiseUserInterrupt is called
// again.
bool PendingInterrupt() {
    bool pending = g_interrupt != 0;
    g_interrupt = 0;
    return pending;
}

void RaiseUserInterrupt() { g_interrupt = 1; }

// The flag is cleared before the error is reported, so one interrupt raises one error.
void CheckUserInterrupt() {
    if (PendingInterrupt()) ReportError(0, LiteralId::DebuggerInterruptedByUser);
}

// The arguments go through globals because DebuggerMain takes none. The result of the path set-up
// is not looked at: start-up goes on without it.
void DebuggerAppMain(int argc, char **argv) {
    SetupInstallPath();
    g_argc = argc;
    g_argv = argv;
    DebuggerMain();
    Call(g_parts.TrapSetInputHook);
}

// The order matters: the literals come before the steps that may show a message, and the command
// line fills the options that InitAll, RunSetupFile and QueueStartupCommands read.
void DebuggerMain() {
    Call(g_parts.TrapDropInputWindow);
    Ui().PreallocateHeapForUI();
    InitLiterals();
    ProcessCommandLine(g_argc, g_argv);
    // An error that ends initialisation early leaves start-up to go on with
    // what was initialised.
    Spawn(InitAllStep);
    // InitAll clears this itself, but an error that unwinds out of it can skip that line.
    ErrorState().startup = false;
    Ui().OpenBannerWindow();
    RefreshAllWindows();
    Call(g_parts.LoadProgram);
    bool lock = SetRefreshLock(true);
    PushInputBarrier();
    SetupFileRunning() = true;
    Spawn(RunSetupFileStep);
    // Cleared here and not inside the step, so that it is also reset when an error cuts the set-up
    // file short.
    SetupFileRunning() = false;
    // Queued after the step above, whose RunInput would otherwise run the command along with the
    // set-up file.
    QueueStartupCommands();
    SetRefreshLock(lock);
    Ui().CloseBannerWindow();
    Ui().ShowUserInterface();
}

void InitAll() {
    ErrorState().startup = true;
    InitDefaults();
    Call(g_parts.InitReplayAndLog);
    Call(g_parts.InitLog);
    // Reported without Fatal: the trap is loaded further down, so there is none to disconnect yet.
    if (g_parts.InitArchitecture != nullptr && !g_parts.InitArchitecture())
        Ui().FatalStartupError(Literal(LiteralId::MachineArchitectureInitializationFailed));
    Call(g_parts.InitMachineState);
    Call(g_parts.InitPathList);
    Call(g_parts.InitReaders);
    if (g_parts.LoadTrap != nullptr) g_parts.LoadTrap(Options().trap_text != nullptr ? Options().trap_text : "");
    if (g_parts.LoadDefaultSyntaxFile != nullptr && !g_parts.LoadDefaultSyntaxFile())
        Fatal(LiteralId::CannotLoadExpressionSyntaxFileCpp);
    if (g_parts.SplitProgramCommand != nullptr && !g_parts.SplitProgramCommand()) Fatal(LiteralId::OutOfMemory30102);
    InitScanner();
    Call(g_parts.InitLateParts);
    Call(g_parts.InitScreen);
    Ui().InitDebuggerUI();
    // The user interface is set up: from now on errors unwind instead of
    // ending the program.
    ErrorState().startup = false;
    Call(g_parts.InitHooks);
    Call(g_parts.InitTypeDisplay);
}

void RunSetupFile() {
    StartupOptions &o = Options();
    if (o.setup_file != nullptr) {
        char *name = o.setup_file;
        // The option is cleared first, so the name has one owner and a second call finds no file
        // to run.
        o.setup_file = nullptr;
        // Freed even when the file fails to open.
        struct Free {
            char *p;
            ~Free() { MemFree(p); }
        } owner{name};
        RunCommandFileByName(name);
    }
    RunInput();
}

void QueueStartupCommands() {
    StartupOptions &o = Options();
    if (o.startup_command == nullptr) return;
    // The text is built while the option's string still exists; the string is then freed and its
    // pointer cleared, which makes a second call do nothing.
    CountedText *text = NewCountedText(o.startup_command, std::strlen(o.startup_command));
    MemFree(o.startup_command);
    o.startup_command = nullptr;
    PushOwnedCountedText(text);
}

void FiniAll() {
    if (g_fini_done) return;
    // Set before the work, so that a call made during the shutdown returns at once.
    g_fini_done = true;
    Call(g_parts.FreeBreakPoints);
    Call(g_parts.KillProgram);
    Call(g_parts.FreeTypeDisplayAndHooks);
    Call(g_parts.CloseLog);
    PopAllInput();
    Call(g_parts.FreeSetOptions);
    Call(g_parts.UnloadTrap);
    Call(g_parts.FiniStateAndReaders);
    FiniScanner();
    Ui().FiniDebuggerUI();
    Call(g_parts.FiniScreen);
    Call(g_parts.UnloadArchitectures);
    StartupOptions &o = Options();
    MemFree(o.trap_text);
    o.trap_text = nullptr;
    // Last, since the steps before it may still need a message text.
    FiniLiterals();
}

bool ShutdownDone() { return g_fini_done; }

void QuitDebugger() {
    if (Ui().RequestQuit()) UnwindToSpawn();
}
