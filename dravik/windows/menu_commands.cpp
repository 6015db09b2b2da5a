// The main menu's commands: each id runs its engine operation under an
// error frame, as a typed command would, then the debugger's screen comes
// back. Ids of dialogs and windows not built yet answer false.
#include <cstdint>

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
#include "dravik/windows/windows.h"

namespace {

void TraceAtLevel(unsigned kind) { RecordTraceStep(kind, TraceLevelSetting()); }

struct MenuCommand {
    uint16_t id;
    void (*run)();
};

const MenuCommand kMenuCommands[] = {
    {9, QuitDebugger},
    {201, [] { RecordAndGo(true); }},
    {204, [] { TraceAtLevel(kKindOver); }},
    {205, [] { TraceAtLevel(kKindInto); }},
    {206, [] { TraceAtLevel(kKindNext); }},
    {207, GoToReturnAddress},
    {209, RestartProgram},
    {407, RemoveAllBreakPoints},
    {408, DisableAllBreakPoints},
    {409, [] { EnableAllBreakPoints(true); }},
    {2701, [] { MoveUndoPosition(-1); }},
    {2702, [] { MoveUndoPosition(1); }},
    {2703, [] { MoveStackPosition(-1); }},
    {2704, [] { MoveStackPosition(1); }},
    {2705, ReturnToExecutionState},
};

constexpr uint16_t kMenuCommandPrompt = 3;

}  // namespace

bool DoMainMenuCommand(uint16_t id) {
    if (id == kMenuCommandPrompt) {
        FocusCommandWindow();
        return true;
    }
    for (const MenuCommand &c : kMenuCommands) {
        if (c.id != id) continue;
        Spawn(c.run);
        AfterWindowCommand();
        return true;
    }
    return DoDialogMenuCommand(id);
}
