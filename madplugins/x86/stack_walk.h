// x86 call frames: one level up the call stack, and building a frame for a
// call the debugger makes in the program.
#pragma once

#include <cstdint>

#include "dig/address.h"

namespace x86 {

// One level up from *execution/*frame/*stack. `routineStart` is the start of
// the routine holding the execution address (null when the debugger has
// none), `farReturn` whether it returns far, `returnDisp` the distance from
// the frame address to the return address from the debug information, or -1.
// 0 with the caller's addresses written over the given ones; 1 when the walk ends.
uint16_t UpStackLevel(const AddressRecord *routineStart, bool farReturn, int32_t returnDisp,
                      AddressRecord *execution, AddressRecord *frame, AddressRecord *stack);

// Pushes the return address (and flags for an interrupt call) below ss:esp
// and points cs:eip at the routine. kind: 0 default, 1 near, 2 far, 3 interrupt.
uint16_t BuildCallFrame(unsigned kind, const AddressRecord &ret, const AddressRecord &routine, const uint8_t *in,
                        uint8_t *out);

}  // namespace x86
