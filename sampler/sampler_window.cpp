#include "sampler/sampler_window.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wl/wl.h"
#include "sampler/about_box.h"
#include "sampler/appl_icon.h"
#include "sampler/menu_texts.h"
#include "sampler/messages.h"

namespace {

constexpr const char *kMainClass = "SetrowinClass";
constexpr const char *kListClass = "SetrowinList";
constexpr const char *kMainTitle = "Open Kelmor Sampler for Windows";
constexpr const char *kListTitle = "Messages";
constexpr uint32_t kOverlapped = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int kListX = 15, kListY = 20;
constexpr int kExitNoDisplay = 1;

// The menu's commands.
constexpr unsigned kCommandAbout = 5, kCommandOptions = 9;

// The drain timer moves the run's messages into the list; it runs often, as
// the lines come from the run while it goes.
constexpr unsigned kDrainTimer = 666, kDrainPeriodMs = 100;

constexpr WlColour kGrey = WlRGB(192, 192, 192), kWhite = WlRGB(255, 255, 255), kBlack = WlRGB(0, 0, 0);
constexpr WlColour kCaptionBack = WlRGB(0, 0, 128);

WlHandle g_main = 0, g_list = 0;
std::vector<std::string> g_lines;  // the list's lines (the window's thread only)
// The list's first line shown; it follows the last line until the user
// scrolls back, and again once scrolled to the end.
int g_top = 0;
bool g_followEnd = true;

// Lines shown by the run's thread wait here for the drain timer.
std::mutex g_pendingLock;
std::vector<std::string> g_pending;

std::atomic<bool> g_runDone{false};
int g_runCode = 0;
bool g_fileFinished = false;
bool g_shutdown = false;   // the run has ended: a close is obeyed
bool g_closeNext = false;  // the run succeeded: close once its last lines are painted

void QueueLine(const std::string &line) {
    std::lock_guard<std::mutex> hold(g_pendingLock);
    g_pending.push_back(line);
}

void DrainPendingLines() {
    std::vector<std::string> taken;
    {
        std::lock_guard<std::mutex> hold(g_pendingLock);
        taken.swap(g_pending);
    }
    if (taken.empty()) return;
    g_lines.insert(g_lines.end(), taken.begin(), taken.end());
    WlInvalidateRect(g_list, nullptr);
}

int ListRows(WlHandle window) {
    WlRect client;
    WlGetClientRect(window, &client);
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    return ch > 0 ? std::max(0, (client.bottom - ch) / ch) : 0;
}

int LastTop(WlHandle window) { return std::max(0, static_cast<int>(g_lines.size()) - ListRows(window)); }

// The caption row, then as many lines as fit from the first one shown.
void PaintList(WlHandle window) {
    WlRect dirty, client;
    WlDC dc = WlBeginPaint(window, &dirty);
    WlGetClientRect(window, &client);
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    WlFillRect(dc, client, kWhite);
    WlFillRect(dc, WlRect{0, 0, client.right, ch}, kCaptionBack);
    WlSetTextColor(dc, kWhite);
    WlSetBkColor(dc, kCaptionBack);
    WlTextOut(dc, cw, 0, kListTitle, static_cast<int>(std::string(kListTitle).size()));
    int last = LastTop(window);
    g_top = g_followEnd ? last : std::min(g_top, last);
    WlSetScrollRange(window, SB_VERT, 0, last);
    WlSetScrollPos(window, SB_VERT, g_top);
    size_t end = std::min(g_lines.size(), static_cast<size_t>(g_top + ListRows(window)));
    WlSetTextColor(dc, kBlack);
    WlSetBkColor(dc, kWhite);
    int y = ch;
    for (size_t i = static_cast<size_t>(g_top); i < end; ++i, y += ch)
        WlTextOut(dc, 2, y, g_lines[i].c_str(), static_cast<int>(g_lines[i].size()));
    WlEndPaint(window, dc);
}

void ScrollList(WlHandle window, WlParam wparam) {
    int page = std::max(1, ListRows(window)), last = LastTop(window);
    int top = g_top;
    switch (wparam & 0xFFFF) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= page; break;
    case SB_PAGEDOWN: top += page; break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = last; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: top = WlHighWord(wparam) & 0xFFFF; break;
    default: return;
    }
    top = std::clamp(top, 0, last);
    g_followEnd = top == last;
    if (top == g_top) return;
    g_top = top;
    WlInvalidateRect(window, nullptr);
}

WlResult ListProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    if (message == WM_PAINT) {
        PaintList(window);
        return 0;
    }
    if (message == WM_VSCROLL) {
        ScrollList(window, wparam);
        return 0;
    }
    return WlDefWindowProc(window, message, wparam, lparam);
}

// The requests to end the sampler wait, blocked, for the run's thread; once
// the run is over the window takes them.
bool EndRequested() {
    sigset_t pending;
    sigpending(&pending);
    if (!sigismember(&pending, SIGTERM) && !sigismember(&pending, SIGHUP)) return false;
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGHUP);
    timespec now{0, 0};
    sigtimedwait(&ends, nullptr, &now);
    return true;
}

// The run has ended: its last lines go to the list, and on success the
// window closes on the next tick, once they are painted.
void OnDrainTimer() {
    if (g_closeNext || (g_shutdown && EndRequested())) {
        WlKillTimer(g_main, kDrainTimer);
        WlPostMessage(g_main, WM_CLOSE, 0, 0);
        return;
    }
    bool done = g_runDone.load();
    DrainPendingLines();
    if (!done) return;
    g_shutdown = true;
    g_closeNext = g_fileFinished;
}

void PaintMain(WlHandle window) {
    WlRect dirty, client;
    WlDC dc = WlBeginPaint(window, &dirty);
    WlGetClientRect(window, &client);
    WlFillRect(dc, client, kGrey);
    WlEndPaint(window, dc);
}

WlResult MainProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    switch (message) {
    case WM_PAINT: PaintMain(window); return 0;
    case WM_DESTROY: WlPostQuitMessage(0); return 0;
    case WM_CLOSE:
        if (g_shutdown) break;
        ShowMessageId(kMsgCannotClose);
        DrainPendingLines();
        return 0;
    case WM_TIMER:
        if (wparam == kDrainTimer) OnDrainTimer();
        return 0;
    case WM_COMMAND:
        if (wparam == kCommandAbout) ShowAboutBox(g_main, true);
        if (wparam == kCommandOptions) {
            ShowUsage();
            DrainPendingLines();
        }
        return 0;
    default: break;
    }
    return WlDefWindowProc(window, message, wparam, lparam);
}

WlMenu BuildMenu() {
    WlMenu bar = WlCreateMenu(), help = WlCreateMenu();
    WlAppendMenu(help, MF_STRING, kCommandOptions, MenuText(SamplerMenuText::Options));
    WlAppendMenu(help, MF_STRING, kCommandAbout, MenuText(SamplerMenuText::AboutSampler));
    WlAppendMenu(bar, MF_POPUP, help, MenuText(SamplerMenuText::Help));
    return bar;
}

bool CreateMainWindow() {
    if (!WlClassRegistered(kMainClass)) WlRegisterClass(WlClass{kMainClass, 0, MainProc, 0});
    if (!WlClassRegistered(kListClass)) WlRegisterClass(WlClass{kListClass, 0, ListProc, 0});
    int width = WlScreenWidth(), height = WlScreenHeight();
    g_main = WlCreateWindow(kMainClass, kMainTitle, kOverlapped, 0, 0, width, height, 0, BuildMenu(), nullptr);
    if (g_main == 0) return false;
    SetApplIcon(g_main);
    WlShowWindow(g_main, SW_SHOWNORMAL);
    g_list = WlCreateWindow(kListClass, kListTitle, WS_CHILD | WS_BORDER | WS_VISIBLE | WS_VSCROLL, kListX, kListY, width * 3 / 4,
                            height * 3 / 4, g_main, 0, nullptr);
    if (g_list == 0) return false;
    WlShowWindow(g_list, SW_SHOWNORMAL);
    return true;
}

// The program's stops and the requests to end the sampler are taken by the
// run's thread alone: the window's thread must never receive them.
void BlockRunSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGCHLD, SIGTERM, SIGHUP}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

int SamplerWindowRun(SamplerRun run, void *context) {
    if (!WlOpen() || !CreateMainWindow()) {
        WlClose();
        ShowMessageBox(MessageText(kMsgNoDisplay));
        return kExitNoDisplay;
    }
    SetMessageLineSink(QueueLine);
    BlockRunSignals();
    std::thread runner([run, context] {
        g_runCode = run(context, &g_fileFinished);
        g_runDone = true;
    });
    WlSetTimer(g_main, kDrainTimer, kDrainPeriodMs);
    WlMsg msg;
    while (WlGetMessage(&msg)) WlDispatchMessage(msg);
    runner.join();
    SetMessageLineSink(nullptr);
    WlClose();
    return g_runCode;
}
