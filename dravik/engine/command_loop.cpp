// The command loop: runs the commands of the input stack with their marks.
#include "dravik/engine/cmdloop.h"

#include <cstring>

#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/input.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"

namespace {

bool g_typed_by_user = true;
bool g_replaying = false;
bool g_loop_running = false;
CommandLoopHooks g_hooks{};

}  // namespace

CommandLoopHooks &CommandLoopHookTable() { return g_hooks; }

// Lasts only until ProcessInput reaches its next command, which sets the mark again from the top
// entry's flags.
void SetRecording(bool on) { g_typed_by_user = on; }
bool TypedByUser() { return g_typed_by_user; }
bool Replaying() { return g_replaying; }
bool CommandLoopRunning() { return g_loop_running; }

// Looks up the top entry anew on each pass, because popping changes it; ends on an empty stack or
// at a barrier.
void ProcessInput() {
    while (InputStackEntry *top = InputTop()) {
        if (top->flags & kInputLanguageFromModule) {
            // Cleared before the hook is called, so one setting of the flag selects the language
            // once.
            top->flags &= static_cast<uint16_t>(~kInputLanguageFromModule);
            if (g_hooks.SelectModuleLanguage != nullptr) g_hooks.SelectModuleLanguage();
        }
        // Nothing is popped here, so the barrier and what lies below it stay on the stack.
        if (top->flags & kInputBarrier) return;
        if ((top->flags & kInputNoCommand) || CurrentToken() == kTokEndOfLine) {
            // False from the routine drops the entry, and the next pass goes on with the one
            // below.
            if (!top->routine(top->handle, kInputNext)) PopInput();
            continue;
        }
        g_typed_by_user = (top->flags & (kInputBreakCommands | kInputNotFromUser)) == 0;
        g_replaying = (top->flags & kInputReplayed) != 0;
        DoCommand();
    }
}

void RunInput() {
    ProcessInput();
    g_typed_by_user = true;
    g_replaying = false;
}

bool RunInputUnderFrame() {
    // Saved and put back rather than cleared, so a nested run leaves the outer one marked as
    // running.
    bool was_running = g_loop_running;
    g_loop_running = true;
    int failed = Spawn(RunInput);
    Ui().ApplyColourSettings();
    g_loop_running = was_running;
    return failed != 0;
}

bool RunQueuedCommands() {
    // Inside a running loop nothing is run here: pushed text waits on the stack for that loop, so
    // false does not prove the commands have run.
    if (g_loop_running) return false;
    for (;;) {
        if (RunInputUnderFrame()) return true;
        // True from the hook asks for another pass; a failed run returns before the hook is tried.
        if (g_hooks.RunPendingHook == nullptr || !g_hooks.RunPendingHook()) return false;
    }
}

bool RunTypedCommand(const char *line) {
    PushOwnedCountedText(NewCountedText(line, std::strlen(line)));
    SetInputFlags(kInputPrompt);
    return RunQueuedCommands();
}

bool RunCommandLine(const char *line) {
    PushOwnedCountedText(NewCountedText(line, std::strlen(line)));
    return RunQueuedCommands();
}
