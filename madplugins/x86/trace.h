// x86 trace decisions: how the debugger should carry out one step, whether a
// routine stepped over has returned, simulated instructions, and the
// program's own break instruction with its message text.
#pragma once

#include <cstdint>

#include "dig/address.h"
#include "madplugins/x86/x86_decode.h"

namespace x86 {

#pragma pack(push, 2)
struct TraceData {
    AddressRecord Target;
    uint16_t LastIndex;
    uint16_t LastFlags;
};
#pragma pack(pop)
static_assert(sizeof(TraceData) == 12);

enum TraceType : uint16_t { kTraceIntoStep = 0, kTraceOverStep = 1, kTraceOutStep = 2, kTraceNextStep = 3 };
enum TraceAnswer : uint16_t { kTraceDone = 0, kTraceSimulate = 1, kTraceStep = 2, kTraceRun = 3, kTraceFreeRun = 4 };

// The longest message text a program's break may hand over; longer texts are cut.
inline constexpr unsigned kMaxBreakText = 4096;

void TraceInit(TraceData *td);
uint16_t TraceOne(TraceData *td, const DisasmData *dd, uint16_t type, const uint8_t *regs, AddressRecord *out);
uint16_t TraceHaveRecursed(const AddressRecord &stack, const uint8_t *regs);
uint16_t TraceSimulate(const DisasmData *dd, const uint8_t *in, uint8_t *out);
uint16_t UnexpectedBreak(uint8_t *regs, uint16_t *length, char *buf);

}  // namespace x86
