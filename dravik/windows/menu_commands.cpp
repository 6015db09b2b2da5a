// The main menu's and the tool bar's commands: each id runs its engine
// operation under an error frame, as a typed command would, then the
// debugger's screen comes back. Ids that open dialogs go to the dialogs'
// dispatch; ids nobody knows answer false.
#include <cstdint>

#include "aui/aui_search.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/errors.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/mstate.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/replay.h"
#include "dravik/h/set_options.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/startup.h"
#include "dravik/windows/debugger_dialogs.h"
#include "dravik/windows/search_window.h"
#include "dravik/windows/symbol_windows.h"
#include "dravik/windows/variable_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_dump.h"
#include "dravik/windows/windows.h"
#include "gui/gui_message_box.h"
#include "gui/gui_states.h"

namespace {

void DebugStartup() {
    // The restart stops before any start-up code; the setting comes back.
    bool was = SetGoOnLoad(false);
    RestartProgram();
    SetGoOnLoad(was);
}

void OnActiveWindow(void (*action)(AUIWindow *)) {
    if (AUIWindow *w = ActiveListWindow()) action(w);
}

void ZoomActiveWindow() {
    OnActiveWindow([](AUIWindow *w) {
        if (GUIIsMaximised(w->gui)) GUIUnminimise(w->gui);
        else GUIMaximise(w->gui);
    });
}

// Type-ahead matching on the window's matching piece.
void MatchMode() {
    AUIWindow *w = ActiveListWindow();
    if (w == nullptr || w->typeAheadPiece == AUINoPiece) ReportError(0, LiteralId::TheCurrentWindowDoesNotSupport);
    AUITypeAheadStart(w, w->typeAheadPiece);
}

// Finds or opens the window of the class and gives it every image or
// module (0).
void ShowAllOf(WindowClassId cls, void (*show)(AUIWindow *, uint32_t)) {
    if (AUIWindow *w = FindOrOpenWindow(cls)) show(w, 0);
}

constexpr uint16_t kWaitForKey = 0xFFFF;

struct MenuCommand {
    uint16_t id;
    void (*run)();
};

const MenuCommand kMenuCommands[] = {
    {9, QuitDebugger},
    {101, [] { OnActiveWindow(SearchWindowWithDialog); }},
    {102, [] { OnActiveWindow([](AUIWindow *w) { AUIWndSearch(w, 1, false); }); }},
    {103, [] { OnActiveWindow([](AUIWindow *w) { AUIWndSearch(w, -1, false); }); }},
    {104, SearchAllModulesFromMenu},
    {105, MatchMode},
    {201, [] { RecordAndGo(true); }},
    {2201, [] { RecordAndGo(true); }},
    {202, [] { GoToAddress(GetCodeAddress()); }},
    {204, [] { StartTrace(kKindOver); }},
    {2202, [] { StartTrace(kKindOver); }},
    {205, [] { StartTrace(kKindInto); }},
    {2203, [] { StartTrace(kKindInto); }},
    {206, [] { StartTrace(kKindNext); }},
    {207, GoToReturnAddress},
    {2204, GoToReturnAddress},
    {208, [] { SkipToAddress(GetCodeAddress()); }},
    {209, RestartProgram},
    {210, DebugStartup},
    {401, [] { ToggleBreakPointAt(GetCodeAddress()); }},
    {405, ToggleStopOnDebugMessage},
    {406, [] { FindOrOpenWindow(kClassBreak); }},
    {407, RemoveAllBreakPoints},
    {408, DisableAllBreakPoints},
    {409, [] { EnableAllBreakPoints(true); }},
    {601, [] { FindOrOpenWindow(kClassSource); }},
    // A list window found open may show one image or module: the menu's
    // shows them all again.
    {602, [] { ShowAllOf(kClassModules, SetModulesImage); }},
    {603, [] { ShowAllOf(kClassGlobalFunctions, SetFunctionsModule); }},
    {604, [] { FindOrOpenWindow(kClassCalls); }},
    {605, [] { ShowAddressInAssembly(AddressRecord{}); }},
    {606, [] { FindOrOpenWindow(kClassThread); }},
    {607, [] { FindOrOpenWindow(kClassImage); }},
    {608, [] { FindOrOpenWindow(kClassReplay); }},
    {702,
     [] {
         ShowAboutBox();
         ReleaseVariableWindowMemory();
     }},
    {801, [] { FindOrOpenWindow(kClassWatch); }},
    {802, [] { FindOrOpenWindow(kClassLocals); }},
    {803, [] { FindOrOpenWindow(kClassFileScope); }},
    {804, [] { ShowAllOf(kClassGlobals, SetGlobalsModule); }},
    {805, [] { FindOrOpenWindow(kClassRegister); }},
    {806, [] { FindOrOpenWindow(kClassFpu); }},
    {807, [] { FindOrOpenWindow(kClassMmx); }},
    {808, [] { FindOrOpenWindow(kClassXmm); }},
    {809, [] { FindOrOpenWindow(kClassStack); }},
    {810, [] { FindOrOpenWindow(kClassIoPorts); }},
    {812, [] { FindOrOpenWindow(kClassLog); }},
    {851, [] { ViewProgramScreen(kWaitForKey); }},
    {852, [] { OnActiveWindow(DumpWindowToLog); }},
    {853, [] { OnActiveWindow(PromptDumpWindowToFile); }},
    {854, ZoomActiveWindow},
    {855, [] { ActivateNextWindow(ActiveListWindow()); }},
    {856, [] { FindOrOpenWindow(kClassAccelerator); }},
    {2701, [] { MoveUndoPosition(-1); }},
    {2205, [] { MoveUndoPosition(-1); }},
    {2702, [] { MoveUndoPosition(1); }},
    {2206, [] { MoveUndoPosition(1); }},
    {2703, [] { MoveStackPosition(-1); }},
    {2207, [] { MoveStackPosition(-1); }},
    {2704, [] { MoveStackPosition(1); }},
    {2208, [] { MoveStackPosition(1); }},
    {2705, ReturnToExecutionState},
    {2209, ReturnToExecutionState},
};

constexpr uint16_t kMenuCommandPrompt = 3;

}  // namespace

bool DoMainMenuCommand(uint16_t id) {
    // The command window is the prompt while it is open; without it the
    // "Enter a Command" dialog asks for the command.
    if (id == kMenuCommandPrompt) {
        if (!FocusCommandWindow()) {
            PromptForCommand();
            AfterWindowCommand();
        }
        return true;
    }
    bool known = false;
    for (const MenuCommand &c : kMenuCommands) {
        if (c.id != id) continue;
        Spawn(c.run);
        known = true;
        break;
    }
    if (!known && !DoDialogMenuCommand(id)) return false;
    // What the command queued (a replay, a set-up file's commands) runs now,
    // as a typed command's would.
    RunQueuedCommands();
    AfterWindowCommand();
    return true;
}
