// The address helpers every part of the debugger uses: comparison, moving by
// a displacement, distances and segment tests over the section forms, and
// the list of segment aliases the trap reports. The machine arithmetic is
// the active architecture plug-in's; these prepare its operands.
#pragma once

#include <cstdint>

#include "dig/address.h"

// What the helpers need of the rest of the engine: whether the program is
// flat (segments take no part), and how a section-form address becomes real.
struct AddressHooks {
    bool (*flat_program)() = nullptr;
    void (*section_to_real)(AddressRecord *addr) = nullptr;
};
void SetAddressHooks(const AddressHooks &hooks);

// +3/-3 when the sections differ, else the plug-in's comparison: +2/-2 for
// the segments, +1/-1 for the offsets, 0 equal; positive when a lies above b.
int16_t AddrComp(AddressRecord a, AddressRecord b);
// The offset wraps within the segment.
AddressRecord AddrAdd(AddressRecord a, int32_t displacement);
// A carry out of a 16-bit offset moves into the segment.
AddressRecord AddrAddHuge(AddressRecord a, int32_t displacement);
int32_t AddrDiff(AddressRecord a, AddressRecord b);
bool AddrSameSegment(AddressRecord a, AddressRecord b);

void RemapSegment(AddressRecord *addr);
// alias nonzero: adds the pair (newest first); alias 0: removes the entry
// of that segment.
void SetSegmentAlias(uint16_t segment, uint16_t alias);
void FreeSegmentAliases();
