// The engine's user-interface services in the windowed form: log lines go to
// the Log window, errors, notices and the status to the command window's
// message row, and the screen switch flips between the debugger's screen
// (the terminal's alternate screen) and the program's (its normal screen).
#include <cstdio>
#include <cstdlib>

#include "dravik/h/host_screen.h"
#include "dravik/h/memory.h"
#include "dravik/h/set_options.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"
#include "dravik/h/errors.h"
#include "dravik/windows/memory_window.h"
#include "dravik/windows/update_dispatch.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/windows.h"
#include "aui/aui.h"
#include "aui/aui_services.h"
#include "gui/gui.h"
#include "gui/gui_paint.h"
#include "gui/gui_window_list.h"
#include "ui/ui_host.h"
#include "ui/ui_screen.h"

namespace {

bool g_quit = false;
// Set when the program ran or stepped since the last command ended.
bool g_program_ran = false;
constexpr uint16_t kDoubleClickMs = 300;

void RepaintEveryWindow() {
    UIHostForceRedraw();
    for (GUIWindow *w = GUIGetFirstWindow(); w != nullptr; w = GUIGetNextWindow(w)) GUIMarkAllDirty(w);
    GUIRepaintNow(nullptr);
    UIRefreshArea(UIArea{0, 0, uiData->height, uiData->width});
}

void ToDebuggerScreen() {
    if (UIHostDebuggerScreenShowing()) return;
    HostSwapInDebuggerScreen();
    HostFlushScreen();
}

// What the list windows' library asks of the debugger: an error frame
// around each event, the bell, the main menu's commands.
void InstallAuiServices() {
    AUIServices a{};
    a.spawn = [](void (*routine)(void *), void *data) { return SpawnP(routine, data) == 0; };
    a.bell = []() { Ui().WarningBeep(); };
    a.mainMenuCommand = [](AUIWindow *, int id) { return DoMainMenuCommand(static_cast<uint16_t>(id)); };
    AUISetServices(a);
}

void FatalError(const char *text) {
    // The text belongs on the terminal's own screen, where it stays.
    UIHostLeaveDebuggerScreen();
    if (*text != '\0') std::fprintf(stderr, "%s\n", text);
    std::exit(1);
}

}  // namespace

bool WindowedQuitRequested() { return g_quit; }

void ReturnToDebuggerScreen() {
    RefreshAllWindows();
    bool ran = g_program_ran;
    g_program_ran = false;
    // Without flipping the program wrote over the debugger's screen.
    if (UIHostDebuggerScreenShowing() && ran && !ScreenFlipping()) RepaintEveryWindow();
    ToDebuggerScreen();
    GUIRepaintNow(nullptr);
    HostFlushScreen();
}

void InstallWindowedUi() {
    UiServices s{};
    s.FatalStartupError = FatalError;
    s.RequestQuit = []() {
        g_quit = true;
        return true;
    };
    s.UpdateNotified = [](UpdateFlags flags) {
        if (flags & (kUpdProgramStopped | kUpdExecutionPoint)) g_program_ran = true;
    };
    s.PreallocateHeapForUI = []() { PreallocateHeap(); };
    s.InitDebuggerUI = []() {
        BuildProgramTitle();
        InstallAuiServices();
        AUISetDoubleClickRate(kDoubleClickMs);
        if (!OpenMainWindow()) FatalError("");
        // Windows made before the user interface first shows (the set-up
        // file's) wait hidden for it.
        HideNewWindows(true);
        InitHotSpots();
        OpenRepaintTrace();
    };
    s.FiniDebuggerUI = []() {
        FreeWindowClassSettings();
        FreeMainMenu();
        FreeProgramTitle();
    };
    s.OpenBannerWindow = OpenBanner;
    s.CloseBannerWindow = CloseBanner;
    s.ShowUserInterface = []() {
        HideNewWindows(false);
        ShowHiddenWindows();
        OpenLogWindow();
        OpenCommandWindow();
    };
    s.RefreshAllWindows = RefreshClassWindows;
    s.DirtyWindowsOfClass = [](int cls) { DirtyWindowsOfClass(static_cast<WindowClassId>(cls)); };
    s.WriteLogLine = AppendLogText;
    s.ReportMessageText = AppendLogText;
    s.ShowErrorBox = ShowCommandMessage;
    s.ShowInfoBox = ShowCommandMessage;
    s.ShowStatusText = ShowCommandMessage;
    s.RepaintAllWindows = RepaintEveryWindow;
    s.SwitchToDebuggerScreen = ToDebuggerScreen;
    s.SwitchToProgramScreen = []() { HostSwapInProgramScreen(); };
    s.SwitchToProgramScreenIfFlipping = []() {
        if (ScreenFlipping()) HostSwapInProgramScreen();
    };
    s.HostEnterDebuggerScreen = UIHostEnterDebuggerScreen;
    s.HostSwapInProgramScreen = UIHostLeaveDebuggerScreen;
    s.HostScreenFini = UIHostLeaveDebuggerScreen;
    s.HostFini = UIHostFini;
    s.HostFlushChangedScreen = UIHostPresent;
    s.LogicalScreenHeight = []() { return static_cast<int>(uiData->height); };
    s.LogicalScreenWidth = []() { return static_cast<int>(uiData->width); };
    s.IsColourScreen = []() { return !HostScreen().monoScreen; };
    s.OpenMemoryView = OpenMemoryViewFromEngine;
    InstallUiServices(s);
}
