// The disassembly operations over a decoded instruction: stepping back,
// control-flow class, successor, memory references and operand inspection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "madplugins/x86/x86_decode.h"

namespace x86 {

// Control class: high nibble the kind, low nibble the direction.
enum : uint8_t {
    kCtlNone = 0x00, kCtlJump = 0x10, kCtlCall = 0x20, kCtlSoftInt = 0x30, kCtlReturn = 0x40, kCtlIntReturn = 0x50,
    kCtlConditional = 0x80,
    kDirNotTaken = 0, kDirBackward = 1, kDirForward = 2, kDirIndirect = 3,
};

// Decodes at *address, first moving back -adjust instructions when adjust is
// negative, then adjust+1 instructions forward; data holds the last one and
// *address points after it. 1 when a step back fails.
uint16_t Disassemble(DisasmData *data, AddressRecord *address, int adjust);
// Moves *address back by one instruction; false when none ends there.
bool StepBack(AddressRecord *address);

uint8_t ControlClass(const DisasmData *data, const uint8_t *regs);
// 0 with *next set, 1 when the successor cannot be named (software interrupts).
uint16_t NextAddress(const DisasmData *data, const uint8_t *regs, AddressRecord *next);
// 1 for instructions whose effect cannot be undone by restoring registers and memory.
uint16_t InsUndoable(const DisasmData *data);

// Memory references: the callback gets the reference kind (1 read, 2 write,
// 3 both, 13 stack read), a machine type and the address; a nonzero low byte
// of its result ends the walk and is returned.
using MemRefFn = uint16_t (*)(void *context, uint16_t kind, uint16_t machineType, const AddressRecord &address);
uint16_t MemRefWalk(const DisasmData *data, const uint8_t *regs, MemRefFn fn, void *context);

// The effective address of memory operand i.
AddressRecord EffectiveAddress(const DisasmData *data, unsigned i, const uint8_t *regs);

// Rewrites an operand text into an address expression for the debugger's
// evaluator ("[bp+4]" -> "+(ss:(bp+4))"). Returns the full length.
size_t InspectText(const char *text, size_t length, char *out, size_t size);

// The disassembly option word (bit 0 upper case, bit 1 inside) and the
// toggle rule: set in both masks flips, only in `on` sets, only in `off` clears.
uint16_t ToggleOptions(uint16_t options, uint16_t on, uint16_t off);
unsigned FormatFlagsFor(uint16_t options);

}  // namespace x86
