// The real terminal on /dev/tty and the machinery that gives it back in a
// usable state on every way out of the program.
#include "platform/terminal/term_port.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Written whole by one write() each, so they are safe in a signal handler.
// Entering: alternate screen, cursor hidden, mouse reports for presses,
// drags and plain motion in the SGR form, bracketed paste, screen cleared.
constexpr char kEnter[] =
    "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h"
    "\x1b[?2004h\x1b[0m\x1b[2J";
// Leaving undoes each of these in reverse, and resets the cursor shape.
constexpr char kLeave[] =
    "\x1b[?2004l\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[0m"
    "\x1b[0 q\x1b[?25h\x1b[?1049l";

int g_fd = -1;
int g_wake[2] = {-1, -1};
termios g_saved;
volatile sig_atomic_t g_have_saved = 0;
volatile sig_atomic_t g_in_debugger = 0;
volatile sig_atomic_t g_notices = 0;

void WriteAll(const char* p, size_t n) {
    while (n > 0 && g_fd >= 0) {
        ssize_t w = ::write(g_fd, p, n);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;
        }
        p += w;
        n -= size_t(w);
    }
}

void Wake() {
    if (g_wake[1] >= 0) {
        char c = 0;
        ssize_t r = ::write(g_wake[1], &c, 1);
        (void)r;
    }
}

void SetRaw() {
    termios t = g_saved;
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(g_fd, TCSAFLUSH, &t);
}

void EnterDebuggerScreen() {
    if (g_in_debugger || g_fd < 0) return;
    if (!g_have_saved) {
        if (tcgetattr(g_fd, &g_saved) != 0) return;
        g_have_saved = 1;
    }
    SetRaw();
    WriteAll(kEnter, sizeof kEnter - 1);
    g_in_debugger = 1;
}

void LeaveDebuggerScreen() {
    if (!g_in_debugger || g_fd < 0) return;
    WriteAll(kLeave, sizeof kLeave - 1);
    if (g_have_saved) tcsetattr(g_fd, TCSADRAIN, &g_saved);
    g_in_debugger = 0;
}

// Ending and crash signals: give the terminal back, then die of the signal
// as the default action would: SA_RESETHAND has put the default back, and the
// raised signal is delivered as soon as the handler returns.
void OnFatalSignal(int sig) {
    TermRestore();
    raise(sig);
}

void OnSuspend(int) {
    bool was_up = g_in_debugger;
    TermRestore();
    g_in_debugger = was_up ? 2 : 0;  // 2: restore on resume
    signal(SIGTSTP, SIG_DFL);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    raise(SIGTSTP);
}

void OnSuspendInstall();

void OnResume(int) {
    OnSuspendInstall();
    if (g_in_debugger == 2) {
        // The screen is taken again on the ui thread when it reads the
        // notice: writing from here could cut into a frame being written.
        g_in_debugger = 0;
        g_notices = g_notices | TermNoticeResumed;
        Wake();
    }
}

void OnResize(int) {
    g_notices = g_notices | TermNoticeResized;
    Wake();
}

void Install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void OnSuspendInstall() { Install(SIGTSTP, OnSuspend, SA_RESTART); }

void InstallRestoreMachinery() {
    std::atexit(TermRestore);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        Install(sig, OnFatalSignal, SA_RESETHAND);
    OnSuspendInstall();
    Install(SIGCONT, OnResume, SA_RESTART);
    Install(SIGWINCH, OnResize, SA_RESTART);
}

int TtyRead(void*, uint8_t* buf, int n, int timeout_ms) {
    pollfd p[2] = {{g_fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    int r = poll(p, 2, timeout_ms);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    if (p[1].revents & POLLIN) {
        char drain[64];
        while (::read(g_wake[0], drain, sizeof drain) > 0) {}
        return 0;
    }
    if (p[0].revents & POLLIN) {
        ssize_t got = ::read(g_fd, buf, size_t(n));
        if (got < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
        return got == 0 ? -1 : int(got);
    }
    return (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) ? -1 : 0;
}

bool TtyWrite(void*, const uint8_t* buf, size_t n) {
    const uint8_t* p = buf;
    while (n > 0) {
        ssize_t w = ::write(g_fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd o = {g_fd, POLLOUT, 0};
                poll(&o, 1, 100);
                continue;
            }
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool TtySize(void*, int* rows, int* cols) {
    winsize ws;
    if (ioctl(g_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return true;
}

void TtyScreen(void*, bool debugger_screen) {
    if (debugger_screen) EnterDebuggerScreen();
    else LeaveDebuggerScreen();
}

TermPort g_tty = {nullptr, TtyRead, TtyWrite, TtySize, TtyScreen};

}  // namespace

TermPort* TermTtyPort() {
    if (g_fd >= 0) return &g_tty;
    g_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (g_fd < 0) return nullptr;
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(g_fd);
        g_fd = -1;
        return nullptr;
    }
    InstallRestoreMachinery();
    return &g_tty;
}

unsigned TermTakeNotices() {
    unsigned n = unsigned(g_notices);
    g_notices = 0;
    return n;
}

void TermRestore() {
    if (g_in_debugger == 1) {
        WriteAll(kLeave, sizeof kLeave - 1);
        if (g_have_saved) tcsetattr(g_fd, TCSADRAIN, &g_saved);
        g_in_debugger = 0;
    }
}
