// Memory items: one typed cell of the program's memory or an I/O port.
#include <cstring>

#include "dravik/h/address_ops.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/trap_requests.h"

namespace {

// Codes 21-24 are the four string-descriptor forms (near 16-bit, far
// 16:16, near 32-bit, far 16:32).
constexpr uint8_t kMemItemSizes[25] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 10, 2, 4, 8, 4, 6, 8, 8, 16, 20, 4, 6, 8, 10};

bool Transfer(uint16_t code, AddressRecord *address, void *in, const void *out) {
    uint8_t size = MemItemSize(code);
    if (code & kMemItemBackFirst) *address = AddrAdd(*address, -static_cast<int32_t>(size));
    size_t done;
    bool port = (code & kMemItemPort) != 0;
    if (in != nullptr) done = port ? TrapReadIOPort(address->offset, in, size) : LocationMemory().Read(*address, in, size);
    else done = port ? TrapWriteIOPort(address->offset, out, size) : LocationMemory().Write(*address, out, size);
    if (done != size) {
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

uint8_t MemItemSize(uint16_t code) {
    uint16_t index = code & static_cast<uint16_t>(~kMemItemFlagMask);
    return index < sizeof kMemItemSizes ? kMemItemSizes[index] : 0;
}

uint16_t MemItemIndexForSize(uint8_t size) {
    for (uint16_t i = 1; i < sizeof kMemItemSizes; i++)
        if (kMemItemSizes[i] == size) return i;
    return 0;
}

bool MemItemRead(uint16_t code, AddressRecord *address, void *buffer) { return Transfer(code, address, buffer, nullptr); }

bool MemItemWrite(uint16_t code, AddressRecord *address, const void *buffer) {
    return Transfer(code, address, nullptr, buffer);
}
