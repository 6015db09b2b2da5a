// Instructions through the active architecture plug-in: the text of one
// instruction, the addresses around it, and the memory its operands read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"
#include "dig/mad.h"

// The instruction at the address, formatted in the radix in effect (trailing
// blanks removed).
void FormatInstruction(const AddressRecord &address, char *buffer, size_t size);
// The lengths of the instruction at the address and of the one that ends
// just before it; false when the plug-in cannot decode there.
bool InstructionLengthAt(const AddressRecord &address, uint32_t *length);
bool PreviousInstructionLength(const AddressRecord &address, uint32_t *length);
// The memory an instruction decoded by MADDisasm refers to, as
// "address=value" pairs in the shared text buffer (the stack references of
// the x86 plug-in left out). True when the text is not empty.
bool MemoryReferencesText(MadDisasmData *decoded);

// What the memory references need of the machine state and the memory
// items (null: no registers; values unread).
struct InstructionServices {
    const MadRegisterBlock *(*CurrentRegisters)();
    // Reads a value of a machine type at the address into buffer (size
    // bytes); false when the memory cannot be read.
    bool (*ReadValue)(const AddressRecord &address, MadTypeHandle type, void *buffer, size_t size);
};
InstructionServices &InstructionServiceTable();
