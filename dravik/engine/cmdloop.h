// The command loop and its marks.
#pragma once

// Runs commands from the input stack until it is down to a barrier. Errors
// unwind out of it to the caller's frame.
void ProcessInput();
// ProcessInput; then the typed-by-the-user mark on, the replaying mark off.
void RunInput();
// RunInput under an error frame; true when an error ended the run.
bool RunInputUnderFrame();
// Runs the input stack and the pending hooks; true when an error ended it.
// Does nothing while the command loop is already running.
bool RunQueuedCommands();
// A command line typed by the user (the "Enter a Command" path): pushed as
// the interactive prompt source and run with RunQueuedCommands.
bool RunTypedCommand(const char *line);
// A command line from a prompt that stays in view (the command window):
// run as typed, but an error in it does not reopen the prompt dialog.
bool RunCommandLine(const char *line);

void SetRecording(bool on);
bool TypedByUser();
bool Replaying();
bool CommandLoopRunning();

// Set by the hooks part: runs the lowest pending hook event; true when it
// queued commands.
struct CommandLoopHooks {
    bool (*RunPendingHook)();
    // Flag 0x0008: select the current module's language before the next command.
    void (*SelectModuleLanguage)();
};
CommandLoopHooks &CommandLoopHookTable();
