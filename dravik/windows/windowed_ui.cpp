// The engine's user-interface services in the windowed form: log lines go to
// the Log window, errors and notices to message boxes, the status text to
// the main window's status line (and the command window's message row), and
// the screen switch flips between the debugger's screen (the terminal's
// alternate screen) and the program's (its normal screen).
#include <cstdio>
#include <cstdlib>

#include "dravik/engine/host_screen.h"
#include "dravik/engine/log_file.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/format.h"
#include "dravik/h/prog_load.h"
#include "aui/aui.h"
#include "aui/aui_services.h"
#include "aui/aui_status.h"
#include "aui/aui_tool_bar.h"
#include "dravik/engine/hooks.h"
#include "dravik/h/errors.h"
#include "dravik/h/memory.h"
#include "dravik/h/set_options.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/debugger_dialogs.h"
#include "dravik/windows/display_paint_font.h"
#include "dravik/windows/io_ports_window.h"
#include "dravik/windows/key_handling.h"
#include "dravik/windows/main_menu.h"
#include "dravik/windows/memory_window.h"
#include "dravik/windows/menu_references.h"
#include "dravik/windows/screen_flip.h"
#include "dravik/windows/source_window.h"
#include "dravik/windows/update_dispatch.h"
#include "dravik/windows/variable_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/windows.h"
#include "gui/gui.h"
#include "gui/gui_message_box.h"
#include "gui/gui_paint.h"
#include "gui/gui_services.h"
#include "gui/gui_terminal.h"
#include "gui/gui_window_list.h"

namespace {

bool g_quit = false;
bool g_quit_hook_ran = false;
constexpr uint16_t kDoubleClickMs = 300;
// A memory window's display type when none is asked for.
constexpr int kDefaultDataType = -1;

// What the list windows' library asks of the debugger: the engine's heap
// (which reports running out), an error frame around each event, the bell,
// regular-expression errors, the main menu's commands.
void InstallAuiServices() {
    AUIServices a{};
    a.alloc = MemAlloc;
    a.realloc = MemRealloc;
    a.free = MemFree;
    a.noMemory = []() { ReportError(0, LiteralId::NotEnoughMemoryToOpenWindow); };
    a.regexpError = [](const char *message) { ReportError(0, "%s", message); };
    a.spawn = [](void (*routine)(void *), void *data) { return SpawnP(routine, data) == 0; };
    a.bell = []() { Ui().WarningBeep(); };
    a.mainMenuCommand = [](AUIWindow *, int id) { return DoMainMenuCommand(static_cast<uint16_t>(id)); };
    a.acceleratorKey = HandleAcceleratorKey;
    // A window's class remembers where the window went at once: a set-up
    // file written later, and the next window of the class, use the place.
    a.windowPlaced = SaveWindowClassRect;
    a.holdScreen = GUIHoldPresent;
    AUISetServices(a);
}

// Errors and notices are boxes with an information icon, system modal (this
// build draws no icon: the first bit gives the box its OK button).
constexpr uint16_t kBoxInformationIcon = GUIMBOkB;
constexpr uint16_t kBoxSystemModal = GUIMBNoButtons;
constexpr uint16_t kNoticeBoxKind = kBoxInformationIcon | kBoxSystemModal;

// A box stands over the debugger's screen: the banner goes first, and the
// windows are brought up to date so that the box covers what they show now.
// Before the main window exists (or after it is gone) there is no screen to
// show a box on: the text waits on the command window's message row.
void ShowMessageBox(const char *text, const char *caption) {
    CloseBanner();
    if (AUIMainWindow() == nullptr) {
        ShowCommandMessage(text);
        return;
    }
    SwitchToDebuggerScreen();
    GUIRepaintNow(nullptr);
    AUIDisplayMessage(text, caption, kNoticeBoxKind);
}

void ShowInfoBox(const char *text) { ShowMessageBox(text, ""); }
void ShowErrorBox(const char *text) { ShowMessageBox(text, Literal(LiteralId::ERROR)); }

void ShowStatusText(const char *text) {
    AUISetStatusText(text);
    ShowCommandMessage(text);
}

// A message goes to the Log window when one is open, else to the status
// line when the main window shows one, else into a box; the log keeps it
// in every case.
void ReportMessageText(const char *text) {
    AppendLogText(text);
    if (AUIFindWindowByClass(nullptr, kClassLog) != nullptr) return;
    if (AUIHasStatusWindow()) ShowStatusText(text);
    else ShowInfoBox(text);
}

// Every library the program loads or drops is noted in the log; the
// program goes on (no stop is asked for).
void ReportDLLLoad(ImageEntry *image, bool loaded, bool, uint8_t *) {
    LiteralId what = loaded ? LiteralId::ADLLHasBeenLoaded : LiteralId::ADLLHasBeenUnloaded;
    FormatString(SharedTextBuffer(), kSharedTextSize, "%s '%s'", Literal(what), image->name);
    Ui().WriteLogLine(SharedTextBuffer());
}

void FatalError(const char *text) {
    // The text belongs on the terminal's own screen, where it stays.
    GUILeaveDebuggerScreen();
    if (*text != '\0') std::fprintf(stderr, "%s\n", text);
    std::exit(1);
}

}  // namespace

bool WindowedQuitRequested() { return g_quit; }

void RepaintEveryWindow() {
    GUIForceRedraw();
    for (GUIWindow *w = GUIGetFirstWindow(); w != nullptr; w = GUIGetNextWindow(w)) GUIMarkAllDirty(w);
    GUIRepaintNow(nullptr);
    GUIRefreshWholeScreen();
}

void ReturnToDebuggerScreen() {
    RefreshAllWindows();
    SwitchToDebuggerScreen();
    GUIRepaintNow(nullptr);
    HostFlushScreen();
}

void InstallWindowedUi() {
    UiServices s{};
    s.FatalStartupError = FatalError;
    s.RequestQuit = []() {
        // The Quit hook runs once, however often Quit is asked for.
        if (!g_quit_hook_ran) {
            g_quit_hook_ran = true;
            RunHook(true, kHookQuit);
        }
        if (AutosaveEnabled() && *ConfigFileName() != '\0') SaveConfigFile(ConfigFileName());
        g_quit = true;
        return true;
    };
    s.UpdateNotified = [](UpdateFlags flags) {
        if (flags & (kUpdProgramStopped | kUpdExecutionPoint)) NoteProgramRan();
        UpdateMenuItemStates(flags);
        // Another architecture has other register sets and I/O types.
        if (flags & kUpdArchitecture) {
            SetRegisterMenuStates();
            UpdateIoMenuItem();
        }
    };
    s.SetRegisterMenuStates = SetRegisterMenuStates;
    // After an error in a command typed into the "Enter a Command" dialog
    // the dialog comes back (the command window's commands stay there).
    s.PromptForCommand = PromptForCommand;
    s.PreallocateHeapForUI = []() { PreallocateHeap(); };
    s.InitDebuggerUI = []() {
        BuildProgramTitle();
        InstallAuiServices();
        AUISetDoubleClickRate(kDoubleClickMs);
        if (!OpenMainWindow()) FatalError("");
        UpdateMenuItemStates(kUpdNewProgram);
        InitScreenFlipState();
        // Windows made before the user interface first shows (the set-up
        // file's) wait hidden for it.
        HideNewWindows(true);
        InitHotSpots();
        OpenRepaintTrace();
    };
    s.FiniDebuggerUI = []() {
        int count = 0;
        GUIMenuItem *menu = MainMenuItems(&count);
        FreeMenuLabels(menu, count);
        ForgetBoundKeys();
        FreeWindowClassSettings();
        FreeProgramTitle();
    };
    s.OpenBannerWindow = OpenBanner;
    s.CloseBannerWindow = CloseBanner;
    s.ShowUserInterface = []() {
        OpenLogWindow();
        OpenCommandWindow();
        HideNewWindows(false);
        ShowHiddenWindows();
        FocusCommandWindow();
        // Without a program (nor one to attach to) the user is asked for one.
        if (!TrapProgram().programLoaded) PromptForProgram();
    };
    s.RefreshAllWindows = RefreshClassWindows;
    s.DirtyWindowsOfClass = [](int cls) { DirtyWindowsOfClass(static_cast<WindowClassId>(cls)); };
    // What a save writes through the log is the file's alone.
    s.WriteLogLine = [](const char *text) {
        if (!LogSavesFile()) AppendLogText(text);
    };
    s.ImageLoadNotify = ReportDLLLoad;
    s.ReportMessageText = ReportMessageText;
    s.ShowErrorBox = ShowErrorBox;
    s.ShowInfoBox = ShowInfoBox;
    s.ShowStatusText = ShowStatusText;
    s.ResetStatusLine = AUIRestoreStatus;
    s.RepaintAllWindows = RepaintEveryWindow;
    s.SwitchToDebuggerScreen = SwitchToDebuggerScreen;
    s.SwitchToProgramScreen = SwitchToProgramScreen;
    // A remote program's screen is on the other machine.
    s.SwitchToProgramScreenIfFlipping = []() {
        if (ScreenFlipping() && !TrapLink().remote) SwitchToProgramScreen();
    };
    s.HostEnterDebuggerScreen = GUIEnterDebuggerScreen;
    s.HostSwapInProgramScreen = GUILeaveDebuggerScreen;
    s.HostScreenFini = GUILeaveDebuggerScreen;
    s.HostFini = GUITerminalFini;
    s.HostFlushChangedScreen = GUIPresentScreen;
    s.LogicalScreenHeight = []() { return GUIScreenRows(); };
    s.LogicalScreenWidth = []() { return GUIScreenColumns(); };
    s.IsColourScreen = []() { return !HostScreen().monoScreen; };
    FillVariableWindowServices(s);
    // The screen and the list windows' library.
    s.FlushKeyboard = GUIDropPendingInput;
    s.SetProgramRunningFlag = [](uint16_t running) { AUISetProgramRunning(running != 0); };
    s.GetDoubleClickRate = []() { return static_cast<unsigned>(AUIGetDoubleClickRate()); };
    s.SetDoubleClickRate = [](unsigned ms) { AUISetDoubleClickRate(static_cast<int>(ms)); };
    s.GetActiveWindow = []() { return static_cast<UiWindow>(ActiveListWindow()); };
    s.FindWindowByClass = [](UiWindow after, int cls) {
        return static_cast<UiWindow>(AUIFindWindowByClass(static_cast<AUIWindow *>(after), static_cast<uint8_t>(cls)));
    };
    s.ActivateWindow = [](UiWindow w) {
        if (w != nullptr && AUIWindowValid(static_cast<AUIWindow *>(w))) AUIWndActivate(static_cast<AUIWindow *>(w));
    };
    s.ActiveWindowClass = []() {
        AUIWindow *w = ActiveListWindow();
        return w == nullptr || w->windowClass >= kWindowClassCount ? -1 : static_cast<int>(w->windowClass);
    };
    // A terminal swaps its two screens at no cost: the choice is kept only.
    s.HostSetFastSwap = GUITerminalSetPlaneSwap;
    s.HostSetScreenSize = [](unsigned rows, unsigned columns) {
        return GUITerminalFixScreenSize(static_cast<int>(rows), static_cast<int>(columns));
    };
    s.HostShowMouse = GUIShowMouse;
    s.BeginOutsideCommand = SuspendScreenForShell;
    s.EndOutsideCommand = [](bool) { ResumeScreenAfterShell(); };
    s.HostHideMouse = GUIHideMouse;
    // Addresses and expressions shown in the windows that fit them.
    s.ShowCodeAddress = [](const AddressRecord &a) { ShowCodeAddress(a); };
    s.ShowDataAddress = [](const AddressRecord &a) { ShowDataAddress(a, kDefaultDataType); };
    s.OpenAssemblyView = [](const AddressRecord &a) { ShowAddressInAssembly(a); };
    s.OpenSourceView = [](const AddressRecord &a) { ShowAddressInSourceOrNotify(a); };
    s.AddWatchExpression = AddWatchExpression;
    // A captured output file: shown, and removed when its window closes.
    s.ShowFileInSource = [](const char *name) { ShowFileInSource(name); };
    s.OpenMemoryView = OpenMemoryViewFromEngine;
    s.OpenIoPortView = [](const AddressRecord &port, uint32_t type) { OpenIoWindowAt(port, static_cast<MadTypeHandle>(type)); };
    InstallUiServices(s);
}
