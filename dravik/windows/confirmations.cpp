// The questions the engine asks the user, and the confirmation before the
// debugger closes.
#include <cstdio>

#include "aui/aui_dialogs.h"
#include "dravik/h/format.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/startup.h"
#include "dravik/windows/debugger_dialogs.h"
#include "gui/gui_events.h"
#include "gui/gui_message_box.h"

namespace {

enum : uint16_t { kRedoYes = 100, kRedoNo = 101, kRedoCancel = 102 };
enum : uint16_t { kRegistersYes = 100, kRegistersNo = 101, kRegistersFactor = 102 };

bool YesNo(LiteralId question) { return GUIMessageBox(Literal(question), "", GUIMBYesNo) == GUIMBYes; }

struct Answer {
    uint16_t pressed;
    uint32_t factor;
};

// Closes on any button and keeps which one it was (0: closed otherwise).
bool ButtonsProc(GUIWindow *w, int event, void *extra, void *param) {
    auto &a = *static_cast<Answer *>(extra);
    if (event == GUIEventDialogInitialised) {
        if (a.factor != 0) {
            char text[128];
            FormatString(text, sizeof text, Literal(LiteralId::ProgramExecutionSpeedWillDecreaseBy), a.factor);
            GUIControlSetText(w, kRegistersFactor, text);
            GUIFocusControl(w, kRegistersNo);
        }
        return true;
    }
    if (event != GUIEventControlClicked) return false;
    a.pressed = static_cast<GUIControlEvent *>(param)->id;
    GUICloseDialog(w);
    return true;
}

bool g_quit_agreed = false;

}  // namespace

bool ConfirmDiscardRedo(bool some_not_undoable) {
    if (!some_not_undoable) return YesNo(LiteralId::ThisOperationWillDeleteAllRedo);
    Answer a{0, 0};
    AUIRunResDialog(kDlgPartialRedo, ButtonsProc, &a);
    if (a.pressed == kRedoYes) {
        RedoToNewestState();
        return true;
    }
    return a.pressed == kRedoNo;
}

bool ConfirmPartialUndo() { return YesNo(LiteralId::UndoCannotCompletelyRestoreProgramState); }

bool ConfirmAsyncReplay() { return YesNo(LiteralId::TheDebuggerHasBeenEnteredAsynchronously); }

bool AskOutOfDebugRegisters(uint32_t factor) {
    Answer a{0, factor != 0 ? factor : 1};
    AUIRunResDialog(kDlgOutOfRegisters, ButtonsProc, &a);
    return a.pressed == kRegistersYes;
}

bool RewindStackBeforeRun() {
    ResetStackPosition();
    return true;
}

// The Quit hook and the automatic configuration save are the windowed
// quit's own (RequestQuit), which runs after this.
bool ConfirmQuit() {
    if (g_quit_agreed) return true;
    g_quit_agreed = true;
    // Serving the Tessaform host (-tessaform), quitting ends the host's
    // session too: asked first while a program is loaded.
    if (Options().sister_product && ProgramLoaded() && !YesNo(LiteralId::ExitingTheDebuggerWillTerminateYour)) {
        g_quit_agreed = false;
        return false;
    }
    CompleteConfigFileName();
    FiniHelp();
    return true;
}
