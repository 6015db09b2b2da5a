// The x86 machine types: 64 handles of integers, addresses, reals and the
// plug-in's own register formats.
#pragma once

#include <cstdint>

#include "dig/mad.h"

namespace x86 {

inline constexpr unsigned kTypeCount = 64;

MadWalkResult TypeWalk(uint16_t mask, MadTypeWalkFn *fn, void *data);
MadHostTextId TypeName(MadTypeHandle t);
uint16_t TypePreferredRadix(MadTypeHandle t);
void TypeInfo(MadTypeHandle t, MadTypeInfoRecord *out);
MadTypeHandle TypeDefault(uint8_t typeClass, uint8_t segmented, const uint8_t *regs, const AddressRecord *addr);
MadTypeHandle TypeForDipType(const TypeInfoRecord &t);
MadStatus TypeToString(uint16_t radix, const MadTypeInfoRecord *type, const void *value, uint16_t *length, char *buf);

}  // namespace x86
