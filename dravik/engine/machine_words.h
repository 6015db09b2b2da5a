// Machine type names and architecture words read at the scanner: the type
// option of Break and Examine ("break/dword", "examine/iobyte") and the call
// types of the Call command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/mad.h"

// kinds: the class mask of the architecture's type walk, with 0x40 asking for
// memory types and 0x80 for I/O types (written "io" + the type name). A full
// match wins at once; else the longest partial match, the first of equally
// long ones. On success the scanner moves past the text and *kind (when
// given) is 0x40 or 0x80; otherwise kMadNoType and the scanner is unchanged.
MadTypeHandle ScanMachineTypeName(uint8_t kinds, uint8_t *kind);
// The kinds of the I/O types alone (of every class), and the kind found.
inline constexpr uint8_t kIoTypeKinds = 0x9F;
inline constexpr uint8_t kIoTypeKind = 0x80;
// Matches the word at the scanner against a list of architecture text ids
// ended by 0; returns the entry that matched (and moves past the word) or null.
const MadHostTextId *ScanMachineWord(const MadHostTextId *list);
// The text of an architecture text id (as ScanMachineWord matches it).
void MachineWordText(MadHostTextId id, char *buffer, size_t size);

// What these need of the architecture manager (by default the active
// plug-in's type walk and names; texts of the plug-in text ids from the
// message table).
struct MachineWordServices {
    MadWalkResult (*TypeWalk)(uint16_t type_class, MadTypeWalkFn *fn, void *data);
    // The type's name into buffer (at most size - 1 characters).
    void (*TypeName)(MadTypeHandle type, char *buffer, size_t size);
    // The text of an architecture text id into buffer.
    void (*HostString)(MadHostTextId id, char *buffer, size_t size);
};
MachineWordServices &MachineWordServiceTable();
