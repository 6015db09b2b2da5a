// The hook table and its events, the HOok command, and the images to break
// on when the program loads them.
#include "dravik/engine/hooks.h"

#include <cctype>
#include <cstring>
#include <string>

#include "dravik/engine/cmdloop.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/commands.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/input.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "hosting/dip_manager.h"

namespace {

constexpr KeywordList kHookNames =
    "PROGStart\0PROGEnd\0DLLStart\0DLLEnd\0EXECStart\0EXECEnd\0Sourceinfo\0Assemblyinfo\0Modulechange\0Quit\0";

// The last source state of the current module.
enum SourceState { kNoSource = 0, kHasSource = 1, kSourceUnknown = 2 };

CountedText *g_hooks[kHookEvents] = {};
unsigned g_pending = 0;
int g_source_state = kSourceUnknown;
// Raised while the execution hooks run: a hook's own commands that run the
// program do not run them again.
unsigned g_hook_guard = 0;
// The module of the execution point when the update flags last asked.
DipModHandle g_current_module = 0;

void SetHook(HookEvent event, CountedText *list) {
    if (g_hooks[event] != nullptr) ReleaseCountedText(g_hooks[event]);
    g_hooks[event] = list;
}

}  // namespace

// The flags 0x8922 and 0x20000 ask for the module of the execution point;
// a change runs the Modulechange hook.
void RecomputeCurrentModule() {
    DipModHandle module = 0;
    if (ProgramLoaded()) {
        DipSearchResult found = AddrToMod(CurrentIPAddress(), &module);
        if (found != kSearchExact && found != kSearchClosest) module = 0;
    }
    if (module == g_current_module) return;
    g_current_module = module;
    RunHook(false, kHookModuleChange);
}

namespace {

// After Modulechange: Sourceinfo or Assemblyinfo when the module's kind of
// view changed.
void NoteSourceState() {
    if (!ProgramLoaded() && !TrapProgram().notStartedByDebugger) return;
    int state = g_current_module != 0 && DIPModInfo(g_current_module, kHandleCue) == 0 ? kHasSource : kNoSource;
    if (state == g_source_state) return;
    g_source_state = state;
    g_pending |= 1u << (state == kHasSource ? kHookSourceInfo : kHookAssemblyInfo);
}

}  // namespace

void InitHooks() {
    g_pending = 0;
    g_source_state = kSourceUnknown;
}

void FreeHooks() {
    for (unsigned e = 0; e < kHookEvents; ++e) SetHook(static_cast<HookEvent>(e), nullptr);
}

unsigned PendingHooks() { return g_pending; }

void HookCommand() {
    unsigned word = ScanKeyword(kHookNames);
    if (word == 0) ReportError(kErrLocation, LiteralId::MissingOrInvalidHookName);
    const char *start = nullptr;
    size_t length = 0;
    ScanItem(false, &start, &length);
    RequireEndOfCommand();
    HookEvent event = static_cast<HookEvent>(word - 1);
    SetHook(event, start != nullptr && length != 0 ? NewCountedText(start, length) : nullptr);
}

void WriteHookConfig() {
    for (unsigned e = 0; e < kHookEvents; ++e) {
        char word[32];
        GetKeywordName(kHookNames, e + 1, word);
        std::string line = std::string(GetCommandName(kCmdHook)) + " " + word + " {";
        Ui().WriteLogLine(line.c_str());
        if (g_hooks[e] != nullptr) WriteConfigBlock(CountedTextChars(g_hooks[e]), 0);
        Ui().WriteLogLine("}");
    }
}

void RunHook(bool run_now, HookEvent event) {
    if (event >= kHookEvents) return;
    if (!run_now && !SetupFileRunning()) {
        g_pending |= 1u << event;
        return;
    }
    if (g_hooks[event] == nullptr) return;
    // The entry below stands as a barrier while the hook's commands run.
    InputStackEntry *below = InputTop();
    uint16_t old = SwapInputFlags(kInputBarrier);
    PushCountedText(g_hooks[event]);
    SetInputFlags(kInputNotFromUser);
    RunInputUnderFrame();
    // An error unwinds the hook's commands down to the barrier.
    while (InputTop() != nullptr && InputTop() != below) PopInput();
    if (below != nullptr && InputTop() == below) SwapInputFlags(old);
}

void RunExecutionHook(HookEvent event) {
    if (g_hook_guard != 0) return;
    ++g_hook_guard;
    RunHook(false, event);
    --g_hook_guard;
}

bool RunPendingHook() {
    if (g_pending == 0) return false;
    unsigned event = 0;
    while (!(g_pending & (1u << event))) ++event;
    g_pending &= ~(1u << event);
    if (g_hooks[event] != nullptr) {
        PushCountedText(g_hooks[event]);
        SetInputFlags(kInputNotFromUser);
    }
    if (event == kHookModuleChange) NoteSourceState();
    return true;
}

