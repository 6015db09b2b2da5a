// yastin's machine and instruction-set descriptions for the shared RISC
// routines.
#pragma once

#include "madplugins/risc/ops.h"

namespace mips {

const risc::Machine &MachineDescription();
const risc::Isa &InstructionSet();

}  // namespace mips
