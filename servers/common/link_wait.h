// Every wait of a link on its peer: how long it may last and what ends it
// early. One state per process, shared by the link modules: a server ends
// its waits when it is told to end; the debugger's client trap gives each
// exchange with the server a deadline and ends it on an interrupt (Ctrl+C).
#pragma once

#include <chrono>

namespace linkwait {

using Clock = std::chrono::steady_clock;

// A wait without a deadline (it still ends on an interrupt).
inline constexpr int kNoLimit = -1;
// How long one blocking call may sleep before its wait looks at the
// interrupt and the deadline again.
inline constexpr int kSliceMs = 50;

// Ends every wait on the peer at once, and every wait until Resume. Safe in
// a signal handler.
void Interrupt();
void Resume();
bool Interrupted();

// The time point ms milliseconds from now; the largest one for kNoLimit.
Clock::time_point DeadlineIn(int ms);
// True when a wait with this deadline must end: interrupted, or passed.
bool Over(Clock::time_point deadline);
// How long a blocking call of that wait may sleep: at most kSliceMs, 0 when
// the wait is over.
int SliceMs(Clock::time_point deadline);
Clock::time_point Sooner(Clock::time_point a, Clock::time_point b);

// The deadline of the current exchange of the debugger's end with its
// server, which the client trap sets around each request (none by default;
// a server leaves it so).
void SetExchangeLimit(int ms);
Clock::time_point ExchangeDeadline();

}  // namespace linkwait
