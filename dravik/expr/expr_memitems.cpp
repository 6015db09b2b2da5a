// Memory items: one typed cell of the program's memory or an I/O port.
#include <cstring>

#include "hosting/mad_manager.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/trap_requests.h"

namespace {

// Codes 21-24 are the four string-descriptor forms (near 16-bit, far
// 16:16, near 32-bit, far 16:32).
constexpr uint8_t kMemItemSizes[25] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 10, 2, 4, 8, 4, 6, 8, 8, 16, 20, 4, 6, 8, 10};

// Codes of the addresses and reals of the table.
constexpr uint16_t kItemNear16 = 12, kItemNear32 = 13, kItemFar16 = 15, kItemFar32 = 16;
constexpr uint16_t kItemReal4 = 9, kItemReal8 = 10, kItemReal10 = 11;

// Does the work of both MemItemRead and MemItemWrite. A non-null in selects a read into it,
// otherwise out is written, so a reader must pass a real buffer. True means the whole item was
// moved; a short transfer counts as failure.
bool Transfer(uint16_t code, AddressRecord *address, void *in, const void *out) {
    uint8_t size = MemItemSize(code);
    // The step back comes before the transfer and stays in effect if that fails: a 4-byte item at
    // offset 0x1000 leaves the address at 0x0FFC. The forward step below is taken on success only.
    if (code & kMemItemBackFirst) *address = AddrAdd(*address, -static_cast<int32_t>(size));
    size_t done;
    bool port = (code & kMemItemPort) != 0;
    if (in != nullptr) done = port ? TrapReadIOPort(address->offset, in, size) : LocationMemory().Read(*address, in, size);
    else done = port ? TrapWriteIOPort(address->offset, out, size) : LocationMemory().Write(*address, out, size);
    if (done != size) {
        // Without the report flag a failure is silent and the caller sees just the false result.
        if (!(code & kMemItemReport)) return false;
        LiteralId id = in != nullptr ? (port ? LiteralId::CannotReadFromPort : LiteralId::CannotReadFromLocation)
                                     : (port ? LiteralId::CannotWriteToPort : LiteralId::CannotWriteToLocation);
        ReportError(0, id, *address);
        return false;
    }
    if (code & kMemItemForwardAfter) *address = AddrAdd(*address, size);
    return true;
}

}  // namespace

// Strips the flag bits before the lookup, so a code gives the same size with or without them. An
// index past the table gives 0.
uint8_t MemItemSize(uint16_t code) {
    uint16_t index = code & static_cast<uint16_t>(~kMemItemFlagMask);
    return index < sizeof kMemItemSizes ? kMemItemSizes[index] : 0;
}

// The first match wins, so size 4 gives index 5 and not the later 4-byte entries 9, 13, 15 and 21.
// The search starts at 1 because 0 means no item.
uint16_t MemItemIndexForSize(uint8_t size) {
    for (uint16_t i = 1; i < sizeof kMemItemSizes; i++)
        if (kMemItemSizes[i] == size) return i;
    return 0;
}

bool MemItemRead(uint16_t code, AddressRecord *address, void *buffer) { return Transfer(code, address, buffer, nullptr); }

size_t ReadMemoryAcrossBoundary(const AddressRecord &address, void *buffer, size_t length) {
    size_t got = ReadProgramMemory(address, buffer, length);
    // A short first read is followed by one more attempt at the first unread byte. With 16 bytes
    // wanted and 6 read, the second call asks for 10 at address + 6. The result may still be
    // short.
    if (got == 0 || got >= length) return got;
    AddressRecord rest = AddrAdd(address, static_cast<int32_t>(got));
    return got + ReadProgramMemory(rest, static_cast<uint8_t *>(buffer) + got, length - got);
}

bool MemItemWrite(uint16_t code, AddressRecord *address, const void *buffer) {
    return Transfer(code, address, nullptr, buffer);
}

uint16_t MemItemCodeForTypeInfo(const MadTypeInfoRecord &type) {
    switch (type.kind) {
        case kMadTypeInteger:
        case kMadTypeKind8:
        case kMadTypeKind16:
            // The 0xFF limit guards the narrowing cast: 2056 bits are 257 bytes, which would
            // otherwise become size 1.
            return type.bits % 8 == 0 && type.bits / 8 <= 0xFF ? MemItemIndexForSize(static_cast<uint8_t>(type.bits / 8)) : 0;
        case kMadTypeAddress: {
            bool segment = type.address.segment_width != 0;
            if (type.bits == 16 && !segment) return kItemNear16;
            // Width alone does not settle a 32-bit address: with a segment it is 16:16, without
            // one a near 32-bit offset.
            if (type.bits == 32) return segment ? kItemFar16 : kItemNear32;
            if (type.bits == 48 && segment) return kItemFar32;
            return 0;
        }
        case kMadTypeReal:
            return type.bits == 32 ? kItemReal4 : type.bits == 64 ? kItemReal8 : type.bits == 80 ? kItemReal10 : 0;
        default: return 0;
    }
}

uint16_t MemItemCodeForMadType(MadTypeHandle type) {
    MadTypeInfoRecord info;
    MADTypeInfo(type, &info);
    return MemItemCodeForTypeInfo(info);
}

uint16_t MemItemGet(MadTypeHandle type, uint16_t flags, AddressRecord *address, void *buffer) {
    uint16_t code = MemItemCodeForMadType(type);
    if (code == 0) return 0;
    // Masking the flags keeps stray low bits from changing the index chosen for the type. The
    // combined code is also the success result, and it is nonzero because the index is.
    code = static_cast<uint16_t>(code | (flags & kMemItemFlagMask));
    return MemItemRead(code, address, buffer) ? code : 0;
}

uint16_t MemItemPut(MadTypeHandle type, uint16_t flags, AddressRecord *address, const void *buffer) {
    uint16_t code = MemItemCodeForMadType(type);
    if (code == 0) return 0;
    code = static_cast<uint16_t>(code | (flags & kMemItemFlagMask));
    return MemItemWrite(code, address, buffer) ? code : 0;
}
