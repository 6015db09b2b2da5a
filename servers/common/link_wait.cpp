/*
 * Turns limits in milliseconds into steady-clock time points and cuts a wait into short slices,
 * with the largest time point standing for no deadline. The interrupt flag outranks every deadline
 * until Resume clears it.
 */
#include "servers/common/link_wait.h"

#include <csignal>

namespace linkwait {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
Clock::time_point g_exchange = Clock::time_point::max();

}  // namespace

void Interrupt() { g_interrupted = 1; }
void Resume() { g_interrupted = 0; }
bool Interrupted() { return g_interrupted != 0; }

Clock::time_point DeadlineIn(int ms) {
    return ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
}

bool Over(Clock::time_point deadline) {
    return Interrupted() || (deadline != Clock::time_point::max() && Clock::now() >= deadline);
}

int SliceMs(Clock::time_point deadline) {
    if (Over(deadline)) return 0;
    if (deadline == Clock::time_point::max()) return kSliceMs;
    // The cast drops the fraction of a millisecond, so one is added: 0.4 ms left gives 1, not a 0
    // that would say the wait is over.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count() + 1;
    return left < kSliceMs ? static_cast<int>(left) : kSliceMs;
}

Clock::time_point Sooner(Clock::time_point a, Clock::time_point b) { return a < b ? a : b; }

void SetExchangeLimit(int ms) { g_exchange = DeadlineIn(ms); }
Clock::time_point ExchangeDeadline() { return g_exchange; }

}  // namespace linkwait
