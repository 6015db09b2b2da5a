// x86 address arithmetic over real-mode, 16-bit protected-mode and 32-bit
// segments, and the plug-in's option state.
#pragma once

#include <cstdint>

#include "dig/address.h"

namespace x86 {

enum AddrMode : uint16_t { kAddrPlain = 0, kAddrFull = 1 };

void AddrAdd(AddressRecord *a, int32_t displacement, uint16_t mode);
int16_t AddrComp(const AddressRecord &a, const AddressRecord &b, uint16_t mode);
int32_t AddrDiff(const AddressRecord &a, const AddressRecord &b);
// 0 when the address was moved (real mode), else 1.
uint16_t AddrMap(AddressRecord *a, const AddressRecord &low, const AddressRecord &high);
// 0 when [address, address+size) touches the real-mode interrupt vectors.
uint16_t AddrInterrupt(const AddressRecord &a, uint16_t size);

// Option state: one word per register set (4) and the disassembly options.
inline constexpr uint16_t kStateSize = 10;
struct State {
    uint16_t regSet[4];
    uint16_t disasm;
};
static_assert(sizeof(State) == kStateSize);
void StateInit(State *s);
State *CurrentState();
void SetCurrentState(State *s);

}  // namespace x86
