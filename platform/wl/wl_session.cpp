// The end of a session: the signals that end a program while its user
// logs out or the machine stops become the question to every top-level
// window and the answer to all of them.
#include "platform/wl/wl_internal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// The handler writes a byte here; the queue waits on the read end beside
// the X connection, so a signal that lands just before the wait still
// wakes it.
int g_pipe[2] = {-1, -1};

void OnEndSignal(int) {
    char byte = 1;
    ssize_t ignored = write(g_pipe[1], &byte, 1);
    (void)ignored;
}

// Every live top-level window, by handle.
std::vector<WlHandle> TopWindows() {
    std::vector<WlHandle> tops;
    auto &windows = WlGlobal().windows;
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].live && windows[i].parent == 0) tops.push_back(static_cast<WlHandle>(i + 1));
    return tops;
}

}  // namespace

bool WlEndSessionOnSignals() {
    if (g_pipe[0] >= 0) return true;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGHUP, &action, nullptr) == 0;
}

int WlSessionFd() { return g_pipe[0]; }

void WlCheckEndSession() {
    if (g_pipe[0] < 0) return;
    char bytes[16];
    bool asked = false;
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) asked = true;
    if (!asked) return;
    std::vector<WlHandle> tops = TopWindows();
    bool agreed = true;
    for (WlHandle h : tops)
        if (WlIsWindow(h) && WlSendMessage(h, WM_QUERYENDSESSION, 0, 0) == 0) agreed = false;
    for (WlHandle h : tops)
        if (WlIsWindow(h)) WlSendMessage(h, WM_ENDSESSION, agreed ? 1 : 0, 0);
    if (agreed) WlPostQuitMessage(0);
}
