// The New Program dialog and the command prompt dialog.
#include <cstring>

#include "aui/aui_dialogs.h"
#include "aui/aui_history.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/format.h"
#include "dravik/h/prog_load.h"
#include "dravik/windows/debugger_dialogs.h"
#include "gui/gui_events.h"

namespace {

// Runs two dialogs, one that names a program to load and one that takes a command to execute. Each
// procedure only moves text between its controls and a record owned by the caller; loading or
// running happens after the dialog has closed. PromptForProgram repeats its dialog until a program
// is loaded or the user cancels. PromptForCommand keeps entered commands in g_commands, which
// outlives the dialog and fills its list the next time.
constexpr size_t kTextSize = 512;

enum : uint16_t { kProgramName = 102, kProgramArgs = 103, kProgramBrowse = 104 };

struct NewProgramFields {
    char name[kTextSize];
    char args[kTextSize];
    bool cancelled;
};

bool NewProgramProc(GUIWindow *w, int event, void *extra, void *param) {
    auto &p = *static_cast<NewProgramFields *>(extra);
    if (event == GUIEventDialogInitialised) {
        // The limit leaves room for the final null in the record's arrays.
        GUILimitText(w, kProgramName, kTextSize - 1);
        GUILimitText(w, kProgramArgs, kTextSize - 1);
        GUIControlSetText(w, kProgramName, p.name);
        GUIControlSetText(w, kProgramArgs, p.args);
        GUIFocusControl(w, kProgramName);
        return true;
    }
    if (event != GUIEventControlClicked) return false;
    switch (static_cast<GUIControlEvent *>(param)->id) {
    case kIdOk:
        AUIDlgGetText(w, kProgramName, p.name, sizeof p.name);
        AUIDlgGetText(w, kProgramArgs, p.args, sizeof p.args);
        p.cancelled = false;
        GUICloseDialog(w);
        break;
    case kProgramBrowse:
        AUIDlgGetText(w, kProgramName, p.name, sizeof p.name);
        // The chosen name arrives in the shared text buffer and goes into the field only when the
        // prompt succeeds, so a cancelled browse keeps the typed name.
        if (PromptForFileName(kSlotProgram, "Enter Program Name", kFilterPrograms, false))
            GUIControlSetText(w, kProgramName, SharedTextBuffer());
        break;
    case kIdCancel: GUICloseDialog(w); break;
    default: break;
    }
    return true;
}

enum : uint16_t { kCommandEdit = 102, kCommandList = 103, kCommandSymbol = 104 };
constexpr int kCommandHistoryEntries = 64;

AUIHistoryBuffer *g_commands = nullptr;

struct CommandPrompt {
    char text[kTextSize];
    bool run;
};

// The history oldest first: walked newest to oldest, then inserted at the top.
// The walk starts past the newest entry: the ring's own recall position sits
// on the newest one after an add, and a walk from there would leave it out.
void FillHistory(GUIWindow *w) {
    if (g_commands == nullptr) return;
    // Walking a copy leaves the recall position of the real history where it was.
    AUIHistoryBuffer copy = *g_commands;
    copy.recall = copy.nextFree;
    copy.flag = 0;
    char text[kTextSize];
    // With A, B and C entered in that order, C is inserted first, B above it and A above B, so the
    // list reads A, B, C.
    for (int n = 0; n < kCommandHistoryEntries && AUIHistoryOlder(&copy, text, sizeof text); ++n)
        GUIListInsertText(w, kCommandList, 0, text);
}

bool CommandProc(GUIWindow *w, int event, void *extra, void *param) {
    auto &c = *static_cast<CommandPrompt *>(extra);
    if (event == GUIEventDialogInitialised) {
        FillHistory(w);
        GUIFocusControl(w, kCommandEdit);
        return true;
    }
    if (event != GUIEventControlClicked) return false;
    switch (static_cast<GUIControlEvent *>(param)->id) {
    case kCommandList: {
        int at = GUIListChoice(w, kCommandList);
        // The list hands out a copy of the item's text, which is freed below once the edit field
        // has been set.
        char *item = at >= 0 ? GUIListItemTextCopy(w, kCommandList, at) : nullptr;
        if (item != nullptr) GUIControlSetText(w, kCommandEdit, item);
        GUIMemFree(item);
        break;
    }
    case kCommandSymbol: CompleteSymbolInField(w, kCommandEdit); break;
    case kIdOk:
        AUIDlgGetText(w, kCommandEdit, c.text, sizeof c.text);
        // An empty field closes the dialog like a cancel: nothing is run or added to the history.
        c.run = c.text[0] != '\0';
        GUICloseDialog(w);
        break;
    case kIdCancel: GUICloseDialog(w); break;
    default: break;
    }
    return true;
}

}  // namespace

void PromptForProgram() {
    for (;;) {
        NewProgramFields p{};
        // Set beforehand so that closing the dialog by any way other than OK counts as cancelling.
        p.cancelled = true;
        GetProgramName(p.name, sizeof p.name);
        GetProgramArgs(p.args, sizeof p.args);
        AUIRunResDialog(kDlgNewProgram, NewProgramProc, &p);
        if (p.cancelled) break;
        // A load that reports an error returns here instead of leaving the loop, and the dialog is
        // offered again.
        SpawnCall([&] { NewProgram(p.name, p.args); });
        if (ProgramLoaded()) break;
    }
    RunQueuedCommands();
}

void PromptForCommand() {
    if (g_commands == nullptr) g_commands = AUIHistoryCreate();
    CommandPrompt c{};
    AUIRunResDialog(kDlgCommand, CommandProc, &c);
    if (!c.run) return;
    // Added before the command runs, so a command that fails can still be recalled.
    if (g_commands != nullptr) AUIHistoryAdd(g_commands, c.text);
    RunTypedCommand(c.text);
}
