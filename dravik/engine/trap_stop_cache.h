// What the debugger keeps of a stopped program between two requests that may
// change it: the last few small memory reads, and the break points taken out
// after a stop that the next run puts back.
//
// Every request passes BeforeTrapRequest first. One that may change what a
// read of memory answers (a run, a write, a load, a service call...) drops
// the kept reads and first sends the break clears still held back, so the
// trap is in the state the plain request order gives before it acts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"

// Called by the transport before it sends a request with this code.
void BeforeTrapRequest(uint8_t code);

// A read of at most kKeptReadMax bytes kept since the last change: true and
// the count the trap gave when the range lies within one kept read.
inline constexpr size_t kKeptReadMax = 256;
bool KeptRead(TargetAddress address, void *buffer, size_t length, size_t *got);
void KeepRead(TargetAddress address, const void *buffer, size_t length, size_t got);

// Break points around a run. A clear is held back until the next request
// that may change memory; a set of the same address before then cancels it
// and answers the byte the first set answered, so a break point that stays
// in place between two steps costs no request at all. The trap hides its
// break bytes from reads, so a read between the two sees the same bytes.
uint32_t SetBreakKeeping(TargetAddress address);
void ClearBreakLater(TargetAddress address, uint32_t previous);
// Sends the clears held back (the transport does this itself).
void SendHeldBreakClears();
