// The server's window. The connection cycle is the terminal form's, with
// the window's queue pumped while the server waits for a debugger and
// between the requests of a connection, so the window repaints and a close
// asked for while a debugger is connected is refused at once.
#include "servers/common/server_window.h"

#include <string>

#include "icons/kServerIcon.h"
#include "platform/wl/wl.h"
#include "platform/wl/wl_icon.h"
#include "platform/wl/wl_dialog.h"
#include "servers/common/server_texts.h"

namespace {

constexpr const char *kServerClass = "ServerClass";
constexpr int kWindowWidth = 420, kWindowHeight = 160;
constexpr uint32_t kOverlapped = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// How often the window looks whether SIGINT or SIGTERM arrived.
constexpr unsigned kSignalTimer = 1, kSignalPollMs = 200;
constexpr int kExitStartFailed = 1;  // no display, or the trap did not load

// The generic Options dialog's items.
constexpr int kOptionsField = 101, kOptionsLabel = 105;
constexpr int kOptionsFieldSize = 256;  // characters kept of the field
constexpr WlParam kSelectToEnd = 0xFFFFFFFF;

// The commands the menu state greys or enables.
constexpr ServerCommand kMenuCommands[] = {kServerExit, kServerConnect, kServerOptions, kServerDisconnect};

WlHandle g_window = 0;
ServerState *g_server = nullptr;
void (*g_ownOptions)(ServerState &s) = nullptr;

void WindowBox(const char *text) {
    // An error of a connection comes while the window is minimised.
    if (g_server != nullptr && g_server->errorShown) WlShowWindow(g_window, SW_RESTORE);
    WlMessageBox(0, text, Text(ServerText::BoxCaption), MB_OK);
}

void MenuChanged(ServerState &s) {
    WlMenu menu = WlGetMenu(g_window);
    for (ServerCommand c : kMenuCommands) WlEnableMenuItem(menu, c, ServerCommandEnabled(s.menu, c));
    WlInvalidateRect(g_window, nullptr);  // the bar is drawn again
}

// Takes one message when there is one; false at the quit message. Menu
// commands are dropped while a debugger is connected: About is the only
// one offered then, and its box would hold the debugger's requests.
bool PumpOne(bool *any, bool connected) {
    WlMsg msg;
    *any = WlPeekMessage(&msg);
    if (!*any) return true;
    if (!WlGetMessage(&msg)) return false;
    if (!(connected && msg.message == WM_COMMAND)) WlDispatchMessage(msg);
    return true;
}

void BetweenRequests(ServerState &) {
    bool any = true;
    while (any) {
        if (!PumpOne(&any, true)) {
            WlPostQuitMessage(0);  // for the main loop, once the connection ends
            return;
        }
    }
}

WlMenu BuildMenu() {
    WlMenu bar = WlCreateMenu(), file = WlCreateMenu(), help = WlCreateMenu();
    WlAppendMenu(file, MF_STRING, kServerExit, "E&xit...");
    WlAppendMenu(help, MF_STRING, kServerAbout, "&About...");
    WlAppendMenu(bar, MF_POPUP, file, "&File");
    WlAppendMenu(bar, MF_STRING, kServerConnect, "&Connect!");
    WlAppendMenu(bar, MF_STRING, kServerOptions, "&Options!");
    WlAppendMenu(bar, MF_STRING, kServerDisconnect, "&Disconnect!");
    WlAppendMenu(bar, MF_POPUP, help, "&Help");
    return bar;
}

void ConnectCommand(ServerState &s) {
    const LinkInterface *link = s.program->link;
    const char *error = BeginServerConnect(s);
    if (error != nullptr) {
        ShowServerError(s, error);
    } else {
        s.linkOpen = true;
        ShowServerStatus(s, Text(ServerText::ShellWaiting));
        while (!s.stopRequested) {
            bool any;
            if (!PumpOne(&any, false) || s.interrupted) {
                s.stopRequested = s.quitRequested = true;
                break;
            }
            if (s.stopRequested) break;
            if (link->LinkAccept()) {
                // The window steps aside while the debugger has the machine.
                WlShowWindow(g_window, SW_MINIMIZE);
                ServeServerConnection(s);
                WlShowWindow(g_window, SW_RESTORE);
                break;
            }
        }
    }
    SetServerMenuState(s, false, false);
    if (!s.stopRequested && !s.errorShown) WlPostMessage(g_window, WM_COMMAND, kServerConnect, 0);
    else if (!s.quitRequested) ShowServerStatus(s, Text(ServerText::WindowIdle));
    if (s.quitRequested) WlPostQuitMessage(0);
}

bool AboutProc(WlHandle dialog, unsigned message, WlParam wparam, WlParam) {
    if (message == WM_INITDIALOG) return true;
    if (message == WM_COMMAND && wparam == IDOK) {
        WlEndDialog(dialog, 1);
        return true;
    }
    return false;
}

bool OptionsProc(WlHandle dialog, unsigned message, WlParam wparam, WlParam) {
    if (message == WM_INITDIALOG) {
        WlSetDlgItemText(dialog, kOptionsField, g_server->linkParameter.c_str());
        WlSendDlgItemMessage(dialog, kOptionsField, EM_SETSEL, 0, kSelectToEnd);
        return true;
    }
    if (message != WM_COMMAND) return false;
    if (wparam == IDOK) {
        char field[kOptionsFieldSize + 1];
        WlGetDlgItemText(dialog, kOptionsField, field, sizeof field);
        g_server->linkParameter = field;
        WlEndDialog(dialog, 1);
        return true;
    }
    if (wparam == IDCANCEL) {
        WlEndDialog(dialog, 1);
        return true;
    }
    return false;
}

void AboutCommand() {
    // The icon at the left, the texts centred beside it.
    static const WlDialogItem items[] = {
        {kWlDialogIcon, -1, "", 1, 1, 4, 0, kServerIcon, kServerIconWidth, kServerIconHeight},
        {kWlDialogCentredText, -1, Text(ServerText::AboutLine1), 6, 1, 30},
        {kWlDialogCentredText, -1, Text(ServerText::AboutLine2), 6, 2, 30},
        {kWlDialogButton, IDOK, "OK", 15, 4, 10},
    };
    WlDialogBox(g_window, WlDialogTemplate{Text(ServerText::AboutTitle), items, 4, 38, 6}, AboutProc);
}

void OptionsCommand(ServerState &s) {
    if (s.linkOpen) {
        s.program->link->LinkClose();
        s.linkOpen = false;
    }
    if (g_ownOptions) return g_ownOptions(s);
    if (s.program->optionsCaption == nullptr) return;
    const WlDialogItem items[] = {
        {kWlDialogText, kOptionsLabel, s.program->optionsLabel, 2, 1, 30},
        {kWlDialogEdit, kOptionsField, "", 2, 3, 30},
        {kWlDialogButton, IDOK, "&OK", 4, 5, 10},
        {kWlDialogButton, IDCANCEL, "&Cancel", 20, 5, 10},
    };
    WlDialogBox(g_window, WlDialogTemplate{s.program->optionsCaption, items, 4, 34, 7}, OptionsProc);
}

WlResult WindowProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    ServerState &s = *g_server;
    switch (message) {
    case WM_DESTROY: WlPostQuitMessage(0); return 0;
    case WM_CLOSE:
        if (s.connected) return 0;
        break;
    case WM_TIMER:
        if (wparam == kSignalTimer && s.interrupted) {
            s.stopRequested = s.quitRequested = true;
            WlPostQuitMessage(0);
        }
        return 0;
    case WM_COMMAND:
        switch (wparam) {
        case kServerAbout: AboutCommand(); break;
        case kServerExit:
            s.stopRequested = s.quitRequested = true;
            WlPostQuitMessage(0);
            break;
        case kServerConnect: ConnectCommand(s); break;
        case kServerDisconnect: s.stopRequested = true; break;
        case kServerOptions: OptionsCommand(s); break;
        case kServerInterrupt: ShowServerMessage(s, Text(ServerText::InterruptHint)); break;
        default: break;
        }
        return 0;
    default: break;
    }
    return WlDefWindowProc(window, message, wparam, lparam);
}

}  // namespace

void SetServerOptionsDialog(void (*dialog)(ServerState &s)) { g_ownOptions = dialog; }

int ServerWindowRun(ServerState &s) {
    if (!WlOpen()) {
        ShowServerError(s, Text(ServerText::NoDisplay));
        return kExitStartFailed;
    }
    g_server = &s;
    s.showBox = WindowBox;
    if (!StartServer(s)) {
        s.showBox = nullptr;
        WlClose();
        return kExitStartFailed;
    }
    if (!WlClassRegistered(kServerClass)) WlRegisterClass(WlClass{kServerClass, 0, WindowProc, 0});
    g_window = WlCreateWindow(kServerClass, s.program->title, kOverlapped, 0, 0, kWindowWidth, kWindowHeight, 0,
                              BuildMenu(), nullptr);
    if (g_window == 0) {
        WlClose();
        return kExitStartFailed;
    }
    WlSetWindowIcon(g_window, kServerIcon, kServerIconWidth, kServerIconHeight);
    s.menuChanged = MenuChanged;
    s.betweenRequests = BetweenRequests;
    WlSetTimer(g_window, kSignalTimer, kSignalPollMs);
    WlShowWindow(g_window, SW_SHOWNORMAL);
    MenuChanged(s);
    WarnWhenReachable(s);
    WlSendMessage(g_window, WM_COMMAND, kServerConnect, 0);
    WlMsg msg;
    while (WlGetMessage(&msg)) WlDispatchMessage(msg);
    s.showBox = nullptr;
    s.menuChanged = nullptr;
    s.betweenRequests = nullptr;
    WlClose();
    return static_cast<int>(msg.wparam);
}
