// yastin's machine and instruction-set descriptions for the shared RISC
// routines.
#pragma once

#include "madplugins/risc/ops.h"

namespace mips {

const risc::Machine &MachineDescription();
const risc::Isa &InstructionSet();
// Makes them the ones the shared routines work from.
void Select();

}  // namespace mips
