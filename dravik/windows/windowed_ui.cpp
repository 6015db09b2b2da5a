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
#include "dravik/windows/debugger_dialogs.h"
#include "dravik/windows/windows.h"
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

void FatalError(const char *text) {
    // The text belongs on the terminal's own screen, where it stays.
    UIHostLeaveDebuggerScreen();
    if (*text != '\0') std::fprintf(stderr, "%s\n", text);
    std::exit(1);
}

}  // namespace

bool WindowedQuitRequested() { return g_quit; }

void ReturnToDebuggerScreen() {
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
        if (!GUIInit(kDoubleClickMs, 0) || !OpenMainWindow()) FatalError("");
    };
    s.FiniDebuggerUI = FreeProgramTitle;
    s.OpenBannerWindow = OpenBanner;
    s.CloseBannerWindow = CloseBanner;
    s.ShowUserInterface = []() {
        OpenLogWindow();
        OpenCommandWindow();
    };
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
    InstallUiServices(s);
    InstallDialogServices();
}
