// Location lists: where a value lies, piece by piece, in the program's
// memory or in the debugger's own memory, each piece with a bit offset and
// an optional bit length; and the bit-exact copy between two of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/dip_records.h"
#include "dig/mad.h"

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

// Memory items: the typed cells that the memory and I/O windows and the
// memory commands read and write. The code without its flag bits indexes
// the size table; the flags say whether a failure is reported, whether the
// address is an I/O port, and whether it moves by the item's size before
// (back) or after (forward) the access.
enum MemItemFlag : uint16_t {
    kMemItemReport = 0x100,
    kMemItemPort = 0x200,
    kMemItemBackFirst = 0x400,
    kMemItemForwardAfter = 0x800,
};
inline constexpr uint16_t kMemItemFlagMask = 0x0F00;
uint8_t MemItemSize(uint16_t code);
// The first code whose size is that one (1 gives 1, 2 gives 3, 4 gives 5,
// 8 gives 7); 0 when none.
uint16_t MemItemIndexForSize(uint8_t size);
bool MemItemRead(uint16_t code, AddressRecord *address, void *buffer);
// Reads the bytes at the address; a read that stops short (not at its first
// byte, as at the end of a segment) goes on from the address moved by the
// part read. The count read: a caller that needs the whole item compares it.
size_t ReadMemoryAcrossBoundary(const AddressRecord &address, void *buffer, size_t length);
bool MemItemWrite(uint16_t code, AddressRecord *address, const void *buffer);
// The item code of a machine type: integers by their size, addresses by
// their width and segment part, reals of 4, 8 and 10 bytes; 0 when none fits.
uint16_t MemItemCodeForTypeInfo(const MadTypeInfoRecord &type);
uint16_t MemItemCodeForMadType(MadTypeHandle type);
// One item of the machine type with the flag bits given (kMemItem...);
// the item code used, or 0 when the type has none or the access failed.
uint16_t MemItemGet(MadTypeHandle type, uint16_t flags, AddressRecord *address, void *buffer);
uint16_t MemItemPut(MadTypeHandle type, uint16_t flags, AddressRecord *address, const void *buffer);
