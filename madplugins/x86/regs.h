// The x86 register block: 304 little-endian bytes exchanged with the trap
// and kept in the debugger's machine-state history. Offsets are the format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"

namespace x86 {

inline constexpr size_t kRegisterBlockSize = 304;

enum RegOffset : uint16_t {
    kOffEax = 0, kOffEbx = 4, kOffEcx = 8, kOffEdx = 12, kOffEsi = 16, kOffEdi = 20, kOffEbp = 24, kOffEsp = 28,
    kOffEip = 32, kOffEflags = 36,
    kOffDs = 52, kOffEs = 54, kOffSs = 56, kOffCs = 58, kOffFs = 60, kOffGs = 62,
    kOffFpuControl = 64, kOffFpuStatus = 68, kOffFpuTag = 72, kOffFpuIp = 76, kOffFpuOp = 84,
    kOffSt0 = 92,     // 8 x 10 bytes
    kOffXmm0 = 172,   // 8 x 16 bytes
    kOffMxcsr = 300,
};
static_assert(kOffSt0 + 8 * 10 == kOffXmm0 && kOffXmm0 + 8 * 16 == kOffMxcsr && kOffMxcsr + 4 == kRegisterBlockSize);

enum EflagsBit : uint32_t {
    kFlagCarry = 0x0001, kFlagParity = 0x0004, kFlagAux = 0x0010, kFlagZero = 0x0040, kFlagSign = 0x0080,
    kFlagTrap = 0x0100, kFlagInterrupt = 0x0200, kFlagDirection = 0x0400, kFlagOverflow = 0x0800,
};

inline uint32_t GetU32(const uint8_t *block, unsigned off) {
    return static_cast<uint32_t>(block[off]) | static_cast<uint32_t>(block[off + 1]) << 8 |
           static_cast<uint32_t>(block[off + 2]) << 16 | static_cast<uint32_t>(block[off + 3]) << 24;
}
inline uint16_t GetU16(const uint8_t *block, unsigned off) {
    return static_cast<uint16_t>(block[off] | block[off + 1] << 8);
}
inline void PutU32(uint8_t *block, unsigned off, uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) block[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU16(uint8_t *block, unsigned off, uint16_t v) {
    block[off] = static_cast<uint8_t>(v);
    block[off + 1] = static_cast<uint8_t>(v >> 8);
}

// The value of a decoded register number (x86::Reg) in a block: general
// registers by their width, segment registers zero-extended; 0 for others.
uint32_t RegisterValue(const uint8_t *block, unsigned reg);
// Offset of a register number's 32-bit cell (the decoder's numbering, eax
// ecx edx ebx ..., to the block's eax ebx ecx edx ... order); -1 when none.
int RegisterCellOffset(unsigned reg);

inline AddressRecord ExecutionAddress(const uint8_t *block) { return {GetU32(block, kOffEip), GetU16(block, kOffCs), 0}; }
inline AddressRecord StackAddress(const uint8_t *block) { return {GetU32(block, kOffEsp), GetU16(block, kOffSs), 0}; }
inline AddressRecord FrameAddress(const uint8_t *block) { return {GetU32(block, kOffEbp), GetU16(block, kOffSs), 0}; }

// The tag word between the processor's form (tags by physical register) and
// the host's (tag i belongs to st(i)): rotate by 2 x top of stack.
void TagsToHost(uint8_t *block);
void TagsToTarget(uint8_t *block);

}  // namespace x86
