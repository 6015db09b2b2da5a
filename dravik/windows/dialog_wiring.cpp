// The dialogs put to work: the engine's user-interface services that ask
// the user, the main-menu items that open a dialog, and the Help command.
#include <cstddef>
#include <cstdint>

#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/mstate.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/debugger_dialogs.h"
#include "dravik/windows/display_paint_font.h"
#include "dravik/windows/windows.h"

namespace {

// The windowed services these wrap.
void (*g_init_ui)() = nullptr;
// InstallDialogServices fills these three pointers before it installs its own services; the
// wrappers call through them, so they must be set before a wrapper runs.
void (*g_fini_ui)() = nullptr;
bool (*g_request_quit)() = nullptr;

// When the prompt returns false nothing runs, so the null starting address is not used as a
// target.
void ExecuteToPrompt() {
    AddressRecord at = NullAddress;
    if (PromptForCodeAddress("Execute to address", &at)) GoToAddress(at);
}

void MemoryAtPrompt() {
    AddressRecord at = NullAddress;
    if (PromptForDataAddress("Enter Memory Address", &at)) Ui().ShowDataAddress(at);
}

struct DialogCommand {
    uint16_t id;
    void (*run)();
};

// DoDialogMenuCommand runs the first row whose id matches, so an id may appear only once. Plain
// functions and lambdas without captures both fit the run pointer.
const DialogCommand kDialogCommands[] = {
    {1, PromptForProgram},
    {2, [] { PromptViewFile(); }},
    {4, [] { OptionsDialog(); }},
    {5, [] { WindowSettingsDialog(); }},
    {6, [] { SaveOrLoadSetup(true); }},
    {7,
     [] {
         // SetRefreshLock hands back the earlier state, and that state is restored after the load
         // instead of plain false, so a lock already held outside this item stays held.
         bool held = SetRefreshLock(true);
         SaveOrLoadSetup(false);
         SetRefreshLock(held);
     }},
    {8, EditSourcePath},
    {203, ExecuteToPrompt},
    {211, [] { SaveOrLoadReplay(true); }},
    {212, [] { SaveOrLoadReplay(false); }},
    {402, [] { EditBreakPointDialog(GetCodeAddress()); }},
    {403, [] { EditBreakPointDialog(NullAddress); }},
    {404, EditImageBreakList},
    {410, [] { SaveOrLoadBreakPoints(true); }},
    {411, [] { SaveOrLoadBreakPoints(false); }},
    {701, ShowHelpContents},
    {811, MemoryAtPrompt},
};

}  // namespace

// Call this once, after the windowed services are in place. A second call would pick up the
// wrappers below as the services to wrap, and each of those three would then call itself without
// end.
void InstallDialogServices() {
    g_init_ui = Ui().InitDebuggerUI;
    g_fini_ui = Ui().FiniDebuggerUI;
    g_request_quit = Ui().RequestQuit;
    UiServices s{};
    s.InitDebuggerUI = [] {
        // The wrapped start-up runs first, because InitHelp needs the main window's GUI handle.
        g_init_ui();
        InitFileNames();
        InitHelp();
    };
    s.FiniDebuggerUI = [] {
        FreeFileNames();
        g_fini_ui();
    };
    // The wrapped quit request is made only after the user confirms; a refusal gives false without
    // reaching it.
    s.RequestQuit = [] { return ConfirmQuit() && g_request_quit(); };
    s.ConfirmDiscardRedo = ConfirmDiscardRedo;
    s.ConfirmPartialUndo = ConfirmPartialUndo;
    s.ConfirmAsyncReplay = ConfirmAsyncReplay;
    s.AskOutOfDebugRegisters = AskOutOfDebugRegisters;
    s.RewindStackBeforeRun = RewindStackBeforeRun;
    s.EditBreakPointDialog = [](const AddressRecord &address) { EditBreakPointDialog(address); };
    s.PromptForText = [](const char *title, char *buffer, size_t size) {
        // This service returns nothing, so a cancelled prompt shows up as an empty text. The
        // buffer must hold at least one character.
        if (!PromptForText(title, buffer, size)) buffer[0] = '\0';
    };
    s.RememberProgramFile = RememberProgramFileName;
    s.ApplyColourSettings = ApplyWindowColours;
    InstallUiServices(s);
}

void HelpCommand() {
    RequireEndOfCommand();
    ShowHelpContents();
}

// True means that the id belongs to this table, not that the command succeeded; false leaves the
// id for the caller to deal with.
bool DoDialogMenuCommand(uint16_t id) {
    for (const DialogCommand &c : kDialogCommands) {
        if (c.id != id) continue;
        Spawn(c.run);
        return true;
    }
    return false;
}
