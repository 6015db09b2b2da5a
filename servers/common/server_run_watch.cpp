// While the debugger's program runs, the server watches the link: a
// debugger that went away or sent something (it wants the program
// stopped), or a signal that ends the server, stops the program at once, so
// that the run's reply goes back or the session ends. The trap asks the
// watch whenever its wait for the program is interrupted by a signal; while
// a Go or Step runs, a timer of the server's thread sends one now and then.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "servers/common/server.h"

namespace {

constexpr long kWatchPeriodNs = 100 * 1000 * 1000;

struct RunWatchState {
    ServerState *server = nullptr;
    timer_t timer{};
    bool timerMade = false;
} g_watch;

int WatchSignal() { return SIGRTMIN; }

void InterruptsTheWait(int) {}

int LinkNeedsTheServer() {
    ServerState *s = g_watch.server;
    if (s == nullptr) return 0;
    if (s->interrupted) return 1;
    return s->program->watchLink != nullptr && s->program->watchLink() ? 1 : 0;
}

void SetTimer(long periodNs) {
    if (!g_watch.timerMade) return;
    itimerspec t{};
    t.it_value.tv_nsec = t.it_interval.tv_nsec = periodNs;
    timer_settime(g_watch.timer, 0, &t, nullptr);
}

}  // namespace

void InstallRunWatch(ServerState &s) {
    if (s.trap.runWatch == nullptr) return;
    g_watch.server = &s;
    s.trap.runWatch(LinkNeedsTheServer);
    if (g_watch.timerMade) return;
    // No SA_RESTART: the signal must end the trap's wait, not resume it.
    struct sigaction a {};
    a.sa_handler = InterruptsTheWait;
    sigemptyset(&a.sa_mask);
    sigaction(WatchSignal(), &a, nullptr);
    sigevent e{};
    e.sigev_notify = SIGEV_THREAD_ID;
    e.sigev_signo = WatchSignal();
    e._sigev_un._tid = gettid();  // the thread that waits in the trap
    g_watch.timerMade = timer_create(CLOCK_MONOTONIC, &e, &g_watch.timer) == 0;
}

void StartRunWatch() { SetTimer(kWatchPeriodNs); }
void StopRunWatch() { SetTimer(0); }
