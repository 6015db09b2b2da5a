// Start-up, initialisation order and shutdown of the debugger.
#pragma once

#include <cstdint>

// The application entry: install path, command line, DebuggerMain.
void DebuggerAppMain(int argc, char **argv);
// 0 done, -1 no install directory, -2 a text too long or the environment
// could not be changed.
int SetupInstallPath();
// Puts directory first on the ':'-separated list in the variable, unless it
// is one of its entries already. 0 done, -2 failure.
int PrependToPath(const char *variable, const char *directory);
void DebuggerMain();
void InitAll();
void RunSetupFile();
void QueueStartupCommands();
// The end routine: runs once.
void FiniAll();
void QuitDebugger();
void StartupErrorBox(const char *text);
[[noreturn]] void HostExit(int code);
bool PendingInterrupt();
void CheckUserInterrupt();
// Sets the pending user-interrupt flag (a signal handler may call it).
void RaiseUserInterrupt();
// True once FiniAll has run.
bool ShutdownDone();

// Start-up and shutdown steps that belong to other parts of the debugger.
// The program's wiring table says which part takes each slot; a null slot
// is skipped. They run in the fixed orders of InitAll and FiniAll.
struct EngineParts {
    // InitAll, in order (after the defaults).
    void (*InitReplayAndLog)();
    void (*InitLog)();
    bool (*InitArchitecture)();        // false: fatal "Machine architecture initialization failed"
    void (*InitMachineState)();
    void (*InitPathList)();
    void (*InitReaders)();             // the debug-information readers
    void (*LoadTrap)(const char *trap_text);  // load and connect the trap library
    bool (*LoadDefaultSyntaxFile)();   // false: fatal "Cannot load expression syntax file 'cpp.prs'"
    bool (*SplitProgramCommand)();     // false: fatal "Out of memory"
    void (*DisconnectTrap)();          // before those two fatal errors, and at shutdown
    void (*InitLateParts)();           // break points, source path, images to break on
    void (*InitScreen)();              // the host screen
    void (*InitHooks)();               // after the user interface
    void (*InitTypeDisplay)();
    // After InitAll: load the program named on the command line.
    void (*LoadProgram)();
    // FiniAll, in order.
    void (*FreeBreakPoints)();
    void (*KillProgram)();
    void (*FreeTypeDisplayAndHooks)();
    void (*CloseLog)();
    void (*FreeSetOptions)();
    void (*UnloadTrap)();
    void (*FiniStateAndReaders)();     // replay list, machine state, readers, ...
    void (*FiniScreen)();
    void (*UnloadArchitectures)();
    // Hands the trap the input hook (trap ordinal 5) at the end of the entry.
    void (*TrapSetInputHook)();
    // Tells the trap no window holds the input (trap ordinal 6 with 0).
    void (*TrapDropInputWindow)();
};
EngineParts &EnginePartTable();

// The options the command line and the QZ variable set.
struct StartupOptions {
    char *trap_text = nullptr;       // "trelm" unless -TRap names another
    char *setup_file = nullptr;      // empty: the default set-up file; null: none
    char *startup_command = nullptr; // -INItcmd
    char *reader_names[11] = {};     // -DIp, null-terminated
    uint32_t dynamic_memory = 512000;
    bool symbols = true;
    bool mouse = true;
    bool remote_files = false;
    bool no_exports = false;
    bool download = false;
    bool defer_symbols = false;
    bool source_check = true;
    bool continue_unexpected_break = false;
    bool sister_product = false;
    unsigned screen_lines = 0;
    char *local_info = nullptr;
    // What follows the options: the program and its arguments, as given.
    int program_argc = 0;
    char **program_argv = nullptr;
    char *symbol_file = nullptr;     // ":file" before the program name
};
StartupOptions &Options();

// The start-up options whose effect lies in another part of the debugger:
// that part sets its flag when it takes the option. An option no part takes
// is refused at start-up, so that it never looks accepted while it does
// nothing.
struct StartupOptionTakers {
    bool no_exports = false;  // the load code leaves exported names out
    bool download = false;    // the load code sends the program file first
};
StartupOptionTakers &StartupOptionTakerTable();
// Reads the QZ variable, then the arguments after argv[0]; every error is
// fatal (FatalStartupError).
void ProcessCommandLine(int argc, char **argv);
