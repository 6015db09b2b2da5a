// Location lists: where a value lies, piece by piece, in the program's
// memory or in the debugger's own memory, each piece with a bit offset and
// an optional bit length; and the bit-exact copy between two of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/dip_records.h"

inline constexpr uint16_t kLocationReadFailed = 0x4016;
inline constexpr uint16_t kLocationWriteFailed = 0x4017;

void LocationCreate(LocationList *list, const AddressRecord &address);
void LocationCreateDebugger(LocationList *list, void *memory);
void LocationAppend(LocationList *list, const LocationList &other);
void LocationSetField(LocationList *list, uint16_t bit_offset, uint16_t bit_length);
void LocationAdd(LocationList *list, int32_t bits);
// Copies count bytes' worth of bits; 0, or one of the two failure codes.
uint16_t LocationCopy(const LocationList &destination, const LocationList &source, size_t count, bool sign_extend);
uint16_t LocationAssign(const LocationList &destination, const LocationList &source, size_t count, bool sign_extend);
inline bool LocationInDebugger(const LocationEntry &piece) { return (piece.kind_offset & kLocationDebuggerMemory) != 0; }
inline unsigned LocationBitOffset(const LocationEntry &piece) { return piece.kind_offset >> 1; }

// The program-memory side of the copier (tests replace it with a fake).
struct LocationMemoryHooks {
    size_t (*Read)(const AddressRecord &address, void *buffer, size_t length);
    size_t (*Write)(const AddressRecord &address, const void *buffer, size_t length);
};
LocationMemoryHooks &LocationMemory();
