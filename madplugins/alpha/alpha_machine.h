// greddle's machine and instruction-set descriptions for the shared RISC
// routines.
#pragma once

#include "madplugins/risc/ops.h"

namespace alpha {

const risc::Machine &MachineDescription();
const risc::Isa &InstructionSet();

// The routine record the host keeps for an address (40 bytes): begin, end
// and prologue end, the low 32 bits of the first, second and fifth field.
struct RoutineRecord {
    uint32_t begin, end, prologueEnd;
};
bool RoutineAt(uint32_t address, RoutineRecord &out);
// Whether the routine at `address` copies sp into fp in its prologue.
bool UsesFramePointer(uint32_t address);

}  // namespace alpha
