// The address texts the architecture plug-ins and the report ask for: the
// symbol's name at an exact hit, else the address in hexadecimal in the
// architecture's default address form.
#include <cstring>
#include <vector>

#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"
#include "hosting/mad_types.h"
#include "pellor/executable.h"

namespace {

constexpr size_t kAddressTextLimit = 40;
constexpr uint8_t kNameKindDemangled = 3;
constexpr uint8_t kNameKindPlain = 1;

}  // namespace

// Only an exact hit counts: an address inside a routine gives false, so the caller can fall back
// to the hexadecimal form. The buffer is not written before such a hit.
bool SymbolicAddressText(const AddressRecord &address, char *buf, size_t size) {
    DipModHandle mod = 0;
    if (DIPAddrMod(address, &mod) == kSearchNone) return false;
    // The size of a symbol handle is known only at run time, hence the byte buffer.
    std::vector<uint8_t> handle(DIPHandleBytes(kHandleSymbol));
    auto *sym = reinterpret_cast<DipSymHandle *>(handle.data());
    if (DIPAddrSym(mod, address, sym) != kSearchExact) return false;
    uint16_t room = static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size);
    if (DIPSymName(sym, nullptr, kNameKindDemangled, buf, room) == 0) DIPSymName(sym, nullptr, kNameKindPlain, buf, room);
    return buf[0] != '\0';
}

void HexAddressText(const AddressRecord &address, char *buf, size_t size) {
    MadTypeInfoRecord from, to;
    MADHostTypeInfo(kMadTypeAddress, 6, &from);
    uint8_t value[6], converted[16] = {};
    // The host's 48-bit address has the offset in bytes 0 to 3 and the segment in bytes 4 and 5.
    bytes::put32(value, address.offset);
    bytes::put16(value + 4, address.segment);
    MADTypeInfo(MADTypeDefault(kMadTypeAddress, 0, nullptr, &address), &to);
    char text[kAddressTextLimit + 1];
    uint16_t length = sizeof text;
    // If either step fails, the caller gets an empty string.
    if (MADTypeConvert(&from, value, &to, converted, address.segment) != 0 ||
        MADTypeToString(16, &to, converted, &length, text) != 0)
        text[0] = '\0';
    // The plug-in was offered the whole array, so the last byte is set to NUL before strlen looks
    // for an end.
    text[kAddressTextLimit] = '\0';
    CopyPluginText(text, static_cast<uint16_t>(std::strlen(text)), buf, static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size));
}
