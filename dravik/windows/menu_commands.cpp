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
#include "dravik/windows/search_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/windows.h"

namespace {

void TraceAtLevel(unsigned kind) { RecordTraceStep(kind, TraceLevelSetting()); }

struct MenuCommand {
    uint16_t id;
    void (*run)();
};

const MenuCommand kMenuCommands[] = {
    {9, QuitDebugger},
    {104, SearchAllModulesFromMenu},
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
constexpr uint16_t kMenuCommandLog = 812;

// Items that bring up the window of a class, opening one when none is open.
struct MenuWindow {
    uint16_t id;
    WindowClassId cls;
};

const MenuWindow kMenuWindows[] = {
    {406, kClassBreak},    {601, kClassSource},   {602, kClassModules}, {603, kClassFunctions},
    {604, kClassCalls},    {605, kClassAssembly}, {606, kClassThread},  {607, kClassImage},
    {608, kClassReplay},   {801, kClassWatch},    {802, kClassLocals},  {803, kClassFileScope},
    {804, kClassGlobals},  {805, kClassRegister}, {806, kClassFpu},     {807, kClassMmx},
    {808, kClassXmm},      {809, kClassStack},    {810, kClassIoPorts}, {856, kClassAccelerator},
};

}  // namespace

bool DoMainMenuCommand(uint16_t id) {
    if (id == kMenuCommandPrompt) {
        FocusCommandWindow();
        return true;
    }
    if (id == kMenuCommandLog) {
        OpenLogWindow();
        return true;
    }
    for (const MenuWindow &m : kMenuWindows) {
        if (m.id != id) continue;
        SpawnCall([&] { FindOrOpenWindow(m.cls); });
        AfterWindowCommand();
        return true;
    }
    for (const MenuCommand &c : kMenuCommands) {
        if (c.id != id) continue;
        Spawn(c.run);
        AfterWindowCommand();
        return true;
    }
    return false;
}
