// What the three fixed-width architecture plug-ins (PowerPC, Alpha AXP,
// MIPS) share: their disassembly data, the table source's record form, the
// reading of instruction words and the printing of operand values through
// the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"
#include "dig/mad.h"
#include "madplugins/engine/disasm.h"

namespace risc {

inline constexpr unsigned kInsSize = 4;

// Operand Type flag: the register is not an integer register (a control or
// coprocessor register printed with the integer names' numbering).
inline constexpr uint8_t kOpNotInteger = 0x10;
// Operand Type flag of a load or store that writes its base register back.
inline constexpr uint8_t kOpUpdate = 0x20;

// The decoded instruction as the disassembly data keeps it (68 bytes): the
// flags and the record index are one byte each, since no RISC table has 256
// records.
#pragma pack(push, 2)
struct StoredIns {
    uint32_t Word;
    uint8_t Flags;
    uint8_t Index;
    uint8_t Size;
    uint8_t OperandCount;
    DecodedOperand Operands[kMaxOperands];
};
#pragma pack(pop)
static_assert(sizeof(StoredIns) == 68);

void Store(const DecodedIns &in, StoredIns &out);
void Load(const StoredIns &in, DecodedIns &out);

// A record's operand codes and attributes from the table source.
struct Form {
    uint8_t Ops[5];
    uint16_t Attrs;
    uint16_t Alt;
    uint8_t OpcodeBytes;
    uint8_t HasModRM;
};

// The host table the plug-in was loaded with (tests set a fake one).
void SetHost(const MadHostTable *host);
const MadHostTable *Host();
bool HostHas(uint16_t offset);

// Reads `length` bytes at `address`; the count read.
unsigned ReadMemory(const AddressRecord &address, unsigned length, void *buffer);
// A 32-bit word of target memory in the given byte order; false when
// it cannot be read whole.
bool ReadWord(uint32_t offset, bool bigEndian, uint32_t &value);
void Notify(uint8_t kind);

// A signed 32-bit number in `radix` through the host's type services, or
// the plug-in's own text ("-0x10") when the host gives none.
size_t SignedText(int32_t value, unsigned radix, char *out, size_t room);
// A code address through the host's address-to-text service, or hexadecimal.
size_t AddressText(uint32_t offset, uint16_t segment, unsigned radix, char *out, size_t room);

// Format flags of the hooks beyond the engine's upper-case bits.
inline constexpr unsigned kFormatPseudo = 8;
inline constexpr unsigned kFormatSymbolic = 0x10;

// Field of `word` at bit `at`, `width` bits wide.
inline uint32_t Field(uint32_t word, unsigned at, unsigned width) { return (word >> at) & ((1u << width) - 1); }

}  // namespace risc

// The disassembly data of the RISC plug-ins (78 bytes, allocated by the host).
#pragma pack(push, 2)
struct DisasmData {
    AddressRecord Address;
    uint16_t Radix;
    risc::StoredIns Ins;
};
#pragma pack(pop)
static_assert(sizeof(DisasmData) == 78);

namespace risc {

// The engine's routines that every RISC plug-in supplies the same way.
uint8_t ReadInsBytes(DisasmData *data, uint32_t offset, unsigned length, uint8_t *buffer);
size_t FormatOperandValue(DisasmData *data, const DecodedIns *ins, unsigned op, char *out, size_t room);
// The instruction word in the target's byte order.
void SwapHook(const DisasmHandle *h, DisasmData *data, DecodedIns *ins);
// No instruction is filtered out, and none has a trailer.
uint8_t NoFilter(unsigned index, const DecodedIns *ins);
size_t NoTrailer(const DisasmHandle *h, DisasmData *data, DecodedIns *ins, unsigned flags, char *out, size_t room);

// The operands a decode handler appends, `n` counting them (a list that is
// full keeps its last slot for the rest).
inline DecodedOperand &Append(DecodedIns *ins, unsigned &n) {
    return ins->Operands[n < kMaxOperands ? n++ : kMaxOperands - 1];
}
inline void AddRegister(DecodedIns *ins, unsigned &n, unsigned reg, uint8_t flags = 0) {
    DecodedOperand &o = Append(ins, n);
    o.Type = static_cast<uint8_t>(kOpRegister | flags);
    o.Base = static_cast<uint8_t>(reg);
    o.Scale = 1;
}
inline void AddImmediate(DecodedIns *ins, unsigned &n, uint32_t value) {
    DecodedOperand &o = Append(ins, n);
    o.Type = kOpImmediate;
    o.Value = value;
}

// The engine's record of a RISC instruction set: its generated tables and
// its own name, suffix and operand hooks; the other hooks and the 4-byte
// granularity are what every RISC plug-in has.
template <size_t RegisterCount>
constexpr DisasmCpuRecord CpuRecord(const DisasmInsRecord *instructions, uint16_t instructionCount,
                                    const DisasmRange *ranges, const uint16_t *rangeStarts, const int16_t *selectors,
                                    const uint16_t (&registerNames)[RegisterCount], const uint8_t *pool,
                                    const DisasmHandler *handlers, NameHookFn name, NameHookFn suffix,
                                    OperandHookFn operand) {
    return {instructions, instructionCount, ranges, rangeStarts, selectors, registerNames,
            static_cast<uint16_t>(RegisterCount), pool, handlers, SwapHook, NoFilter, name, suffix, operand, NoTrailer,
            ReadInsBytes, FormatOperandValue, kInsSize, 0};
}

inline bool IsReg(const DecodedOperand &o, unsigned reg) {
    return (o.Type & kOpKindMask) == kOpRegister && o.Base == reg;
}
inline void Hide(DecodedIns *ins, unsigned i) { ins->Operands[i].Type |= kOpHidden; }

// The name hook of a machine whose pseudo instructions come from one
// routine: the pseudo name (which hides the operands it folds) when the
// pseudo forms are asked for, else the record's own.
template <uint16_t (*PseudoName)(DecodedIns *)>
size_t PseudoNameHook(const DisasmHandle *h, DisasmData *, DecodedIns *ins, unsigned flags, char *out, size_t room) {
    if (!(flags & kFormatPseudo)) return 0;
    uint16_t name = PseudoName(ins);
    if (!name || !out) return 0;
    return MnemonicText(h->CpuRecord->Pool, name, out, room, false);
}

}  // namespace risc
