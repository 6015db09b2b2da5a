// The default user-interface services (quiet, or plain text on stdout and
// stderr) and the update-flag dispatcher.
#include "dravik/h/ui_services.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dravik/h/literals.h"
#include "dravik/h/memory.h"

namespace {

// Shared by the default GetDoubleClickRate and SetDoubleClickRate slots. An interface that
// installs one of the pair should install the other, or the value set and the value read come from
// different places.
unsigned g_double_click_ms = 300;

// What the Log window receives also goes to the log file: the interface's
// own routines sit behind these, whichever interface is installed.
void (*g_window_log_line)(const char *text) = [](const char *text) { std::printf("%s\n", text); };
// Stays null until InstallUiServices receives a ReportMessageText routine. LoggedMessage goes into
// the slot in that same step, so it finds a target here when it is called.
void (*g_window_message)(const char *text) = nullptr;
void (*g_log_file_writer)(const char *text) = nullptr;

// This remains in the WriteLogLine slot whatever interface is installed, because InstallUiServices
// swaps g_window_log_line and leaves the slot alone. The window gets the line first, then the log
// file if a writer is set.
void LoggedLine(const char *text) {
    g_window_log_line(text);
    if (g_log_file_writer != nullptr) g_log_file_writer(text);
}

// Calls g_window_message without a null test, so it may enter the service table only after that
// pointer has been set.
void LoggedMessage(const char *text) {
    g_window_message(text);
    if (g_log_file_writer != nullptr) g_log_file_writer(text);
}

// Builds a table that lets the engine run with no interface at all: actions do nothing, questions
// get a fixed answer and texts go to the standard streams. The value-initialisation makes a slot
// without an assignment here null, so a new service needs a default if callers are to call it
// untested.
UiServices DefaultServices() {
    UiServices t{};
    t.InitDebuggerUI = []() {};
    t.FiniDebuggerUI = []() {};
    t.PreallocateHeapForUI = []() {};
    t.OpenBannerWindow = []() {};
    t.CloseBannerWindow = []() {};
    t.ShowUserInterface = []() {};
    t.RequestQuit = []() { return true; };
    // Does not return: std::exit ends the process with status 1. An installed replacement should
    // keep to that, since callers may count on it.
    t.FatalStartupError = [](const char *text) {
        std::fprintf(stderr, "%s\n", text);
        std::exit(1);
    };
    t.UpdateNotified = [](UpdateFlags) {};
    t.RefreshAllWindows = []() {};
    t.RepaintAllWindows = []() {};
    t.DirtyWindowsOfClass = [](int) {};
    // There is no indicator to change, so the caller gets its own token back and can hand it in
    // again later.
    t.SetBusyIndicator = [](void *token) { return token; };
    t.SetProgramRunningFlag = [](uint16_t) {};
    t.ReleaseWindowMemory = []() { return false; };
    t.SetRegisterMenuStates = []() {};
    t.ApplyColourSettings = []() {};
    t.SwitchToDebuggerScreen = []() {};
    t.SwitchToProgramScreen = []() {};
    t.SwitchToProgramScreenIfFlipping = []() {};
    t.BeginOutsideCommand = []() {};
    t.EndOutsideCommand = [](bool) {};
    t.LoadStringResource = [](uint16_t id) { return LiteralResourceText(id); };
    t.ShowStatusText = [](const char *) {};
    t.ResetStatusLine = []() {};
    t.ShowInfoBox = [](const char *text) { std::printf("%s\n", text); };
    t.ShowErrorBox = [](const char *text) { std::fprintf(stderr, "ERROR: %s\n", text); };
    t.WriteLogLine = LoggedLine;
    // Goes through the service table, so the text follows whichever WriteLogLine back end is
    // installed and reaches the log file once, through LoggedLine.
    t.ReportMessageText = [](const char *text) { Ui().WriteLogLine(text); };
    t.OpenLogWindow = []() {};
    t.WarningBeep = []() {};
    t.FlushKeyboard = []() {};
    t.PromptForCommand = []() {};
    // Answers with an empty string. The size test keeps the terminator from being written into a
    // buffer of no bytes.
    t.PromptForText = [](const char *, char *buffer, size_t size) {
        if (size > 0) buffer[0] = '\0';
    };
    // With nobody to ask, this and the next three questions are answered with no, so what they ask
    // about is not agreed to.
    t.ConfirmAsyncReplay = []() { return false; };
    t.ConfirmDiscardRedo = [](bool) { return false; };
    t.ConfirmPartialUndo = []() { return false; };
    t.AskOutOfDebugRegisters = [](uint32_t) { return false; };
    t.EditBreakPointDialog = [](const AddressRecord &) {};
    t.RewindStackBeforeRun = []() { return true; };
    // No choice made. -1 cannot be mistaken for the index of a record, whereas 0 could be.
    t.ChooseSymbolDialog = [](LookupResultRecord *, int) { return -1; };
    t.OpenMemoryView = [](const AddressRecord &, uint32_t, const char *, unsigned) {};
    t.OpenIoPortView = [](const AddressRecord &, uint32_t) {};
    t.OpenAssemblyView = [](const AddressRecord &) {};
    t.OpenSourceView = [](const AddressRecord &) {};
    t.ShowCodeAddress = [](const AddressRecord &) {};
    t.ShowDataAddress = [](const AddressRecord &) {};
    t.ShowFileInSource = [](const char *) {};
    t.AddWatchExpression = [](const char *) {};
    t.PrintToVariableWindow = []() {};
    t.ResetVariableWindows = []() {};
    t.ImageLoadNotify = [](ImageEntry *, bool, bool, uint8_t *) {};
    t.ImageAdded = [](ImageEntry *) {};
    t.RememberProgramFile = [](const char *) {};
    t.ApplyWindowOptions = [](int) {};
    t.IsColourScreen = []() { return true; };
    // A text screen of 25 lines by 80 columns. The debugger variables dbg$bottom and dbg$right
    // report these two figures through the service table.
    t.LogicalScreenHeight = []() { return 25; };
    t.LogicalScreenWidth = []() { return 80; };
    t.IsDBCSEnabled = []() { return false; };
    t.GetDoubleClickRate = []() { return g_double_click_ms; };
    t.SetDoubleClickRate = [](unsigned ms) { g_double_click_ms = ms; };
    t.GetActiveWindow = []() -> UiWindow { return nullptr; };
    t.FindWindowByClass = [](UiWindow, int) -> UiWindow { return nullptr; };
    t.ActivateWindow = [](UiWindow) {};
    t.ActiveWindowClass = []() { return -1; };
    t.HostEnterDebuggerScreen = []() {};
    t.HostSwapInProgramScreen = []() {};
    t.HostScreenFini = []() {};
    t.HostFini = []() {};
    t.HostSetFastSwap = [](bool) {};
    t.HostSetVideoMode = [](uint16_t) {};
    t.HostInit = []() {};
    t.HostSetScreenLines = [](unsigned) {};
    t.HostSetScreenSize = [](unsigned, unsigned) { return true; };
    t.HostShowMouse = []() {};
    t.HostHideMouse = []() {};
    t.HostRepaintDesktop = []() {};
    t.HostFlushChangedScreen = []() {};
    // No event layer: input reaches the debugger only between runs.
    t.InputEventHook = []() {};
    return t;
}

// The live table, filled with the defaults during static initialisation, so the engine can call
// services before any interface is installed.
UiServices g_ui = DefaultServices();
// Flags gathered by NotifyUpdate since the last completed refresh or explicit clear.
UpdateFlags g_pending = 0;
bool g_refresh_lock = false;
// Starts with null routines. The parts of the engine fill in theirs through UpdateReactions(), and
// Call skips those still missing.
EngineUpdateReactions g_reactions{};

void Call(void (*routine)()) {
    if (routine != nullptr) routine();
}

}  // namespace

// Overlays the given table on the current one: a null slot keeps the routine already there, be it
// a default or one from an earlier call. An interface can therefore supply just the services it
// has, but cannot remove one by passing null.
void InstallUiServices(const UiServices &s) {
// Copies one slot if it is set. A service added to UiServices needs its own TAKE line below, or an
// interface's routine for it is silently ignored.
#define TAKE(slot) \
    if (s.slot != nullptr) g_ui.slot = s.slot
    TAKE(InitDebuggerUI);
    TAKE(FiniDebuggerUI);
    TAKE(PreallocateHeapForUI);
    TAKE(OpenBannerWindow);
    TAKE(CloseBannerWindow);
    TAKE(ShowUserInterface);
    TAKE(RequestQuit);
    TAKE(FatalStartupError);
    TAKE(UpdateNotified);
    TAKE(RefreshAllWindows);
    TAKE(RepaintAllWindows);
    TAKE(DirtyWindowsOfClass);
    TAKE(SetBusyIndicator);
    TAKE(SetProgramRunningFlag);
    TAKE(ReleaseWindowMemory);
    TAKE(SetRegisterMenuStates);
    TAKE(ApplyColourSettings);
    TAKE(SwitchToDebuggerScreen);
    TAKE(SwitchToProgramScreen);
    TAKE(SwitchToProgramScreenIfFlipping);
    TAKE(BeginOutsideCommand);
    TAKE(EndOutsideCommand);
    TAKE(LoadStringResource);
    TAKE(ShowStatusText);
    TAKE(ResetStatusLine);
    TAKE(ShowInfoBox);
    TAKE(ShowErrorBox);
    // Replaces the window's half of logging and not the slot itself. With TAKE the slot would lose
    // LoggedLine, and lines would stop reaching the log file.
    if (s.WriteLogLine != nullptr) g_window_log_line = s.WriteLogLine;
    // The target is set before LoggedMessage enters the slot, since LoggedMessage calls it
    // unchecked. An installed routine that passes its text on to Ui().WriteLogLine would put it in
    // the log file twice, because LoggedMessage writes there as well.
    if (s.ReportMessageText != nullptr) {
        g_window_message = s.ReportMessageText;
        g_ui.ReportMessageText = LoggedMessage;
    }
    TAKE(OpenLogWindow);
    TAKE(WarningBeep);
    TAKE(FlushKeyboard);
    TAKE(PromptForCommand);
    TAKE(PromptForText);
    TAKE(ConfirmAsyncReplay);
    TAKE(ConfirmDiscardRedo);
    TAKE(ConfirmPartialUndo);
    TAKE(AskOutOfDebugRegisters);
    TAKE(EditBreakPointDialog);
    TAKE(RewindStackBeforeRun);
    TAKE(ChooseSymbolDialog);
    TAKE(OpenMemoryView);
    TAKE(OpenIoPortView);
    TAKE(OpenAssemblyView);
    TAKE(OpenSourceView);
    TAKE(ShowCodeAddress);
    TAKE(ShowDataAddress);
    TAKE(ShowFileInSource);
    TAKE(AddWatchExpression);
    TAKE(PrintToVariableWindow);
    TAKE(ResetVariableWindows);
    TAKE(ImageLoadNotify);
    TAKE(ImageAdded);
    TAKE(RememberProgramFile);
    TAKE(ApplyWindowOptions);
    TAKE(IsColourScreen);
    TAKE(LogicalScreenHeight);
    TAKE(LogicalScreenWidth);
    TAKE(IsDBCSEnabled);
    TAKE(GetDoubleClickRate);
    TAKE(SetDoubleClickRate);
    TAKE(GetActiveWindow);
    TAKE(FindWindowByClass);
    TAKE(ActivateWindow);
    TAKE(ActiveWindowClass);
    TAKE(HostEnterDebuggerScreen);
    TAKE(HostSwapInProgramScreen);
    TAKE(HostScreenFini);
    TAKE(HostFini);
    TAKE(HostSetFastSwap);
    TAKE(HostSetVideoMode);
    TAKE(HostInit);
    TAKE(HostSetScreenLines);
    TAKE(HostSetScreenSize);
    TAKE(HostShowMouse);
    TAKE(HostHideMouse);
    TAKE(HostRepaintDesktop);
    TAKE(HostFlushChangedScreen);
    TAKE(InputEventHook);
#undef TAKE
}

// A reference to the live table, not a snapshot: routines installed later show through references
// taken earlier.
const UiServices &Ui() { return g_ui; }

// Passing null stops the copying to the log file; the window still gets its text.
void SetLogFileWriter(void (*writer)(const char *text)) { g_log_file_writer = writer; }

EngineUpdateReactions &UpdateReactions() { return g_reactions; }

// The flags are recorded first, so a reaction that reads the pending flags sees them. The engine's
// reactions run before the interface is told, so windows work from state already brought up to
// date. For example, 0x0100 lies in 0x0900 and in 0x8922 but not in 0x0022: it refreshes the
// breakpoints, frees the completion lists and recomputes the module, without rebuilding the
// location context.
void NotifyUpdate(UpdateFlags flags) {
    g_pending |= flags;
    if (flags & 0x0900) Call(g_reactions.RefreshBreakPoints);
    if (flags & 0x0022) Call(g_reactions.RebuildLocationContext);
    if (flags & 0x2000) Call(g_reactions.ResetStackPosition);
    if (flags & (0x8922 | 0x20000)) {
        Call(g_reactions.FreeCompletionLists);
        Call(g_reactions.RecomputeCurrentModule);
    }
    g_ui.UpdateNotified(flags);
}

UpdateFlags PendingUpdateFlags() { return g_pending; }
void ClearPendingUpdateFlags() { g_pending = 0; }

// While the lock is held the request is dropped but the pending flags stay, so the next refresh
// after the release still knows what changed. The flags are cleared after the interface's routine
// has run, so that routine can read them; flags raised while it runs are cleared too.
void RefreshAllWindows() {
    if (g_refresh_lock) return;
    g_ui.RefreshAllWindows();
    g_pending = 0;
}

// Returns the former state so that nested holders can put back what they found instead of
// releasing an outer hold. Releasing does not refresh by itself: the caller asks for that.
bool SetRefreshLock(bool hold) {
    bool old = g_refresh_lock;
    g_refresh_lock = hold;
    return old;
}

// Makes a separate copy of a resource text. An id without a text gives an empty string instead of
// null, and a longer text is cut to kMaxLiteralLength characters.
char *LoadLiteral(uint16_t id) {
    const char *text = g_ui.LoadStringResource(id);
    if (text == nullptr) text = "";
    size_t length = std::strlen(text);
    if (length > kMaxLiteralLength) length = kMaxLiteralLength;
    return DupStringN(text, length);
}
