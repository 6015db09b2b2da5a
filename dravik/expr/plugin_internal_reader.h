// The debugger's own symbol table served as a reader (see plugin_hosting.h
// for the table itself).
#pragma once

#include <cstdint>

#include "dig/dip.h"
#include "dig/mad.h"

// The debugger variables the internal table answers for, given by the
// expression side: the built-in list (null-terminated records of the
// debugger-variable layout), the variables the user created, and how a
// computed variable's value is read.
struct InternalVariables {
    const uint8_t *const *builtin = nullptr;
    const uint8_t *const *(*created)() = nullptr;
    bool (*value)(const uint8_t *record, void *out) = nullptr;
};
void SetInternalVariables(const InternalVariables &variables);

// A machine type as a TypeInfoRecord; returns the size in bytes.
uint16_t MadTypeToTypeInfo(MadTypeHandle type, TypeInfoRecord *out);
// A register of a register block as a one-piece location in the debugger's memory.
DipStatus MachineRegisterLocation(MadRegisterBlock *registers, const MadRegInfo *reg, LocationList *out);
