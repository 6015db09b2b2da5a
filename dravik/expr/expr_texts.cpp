// Number and address texts.
#include "dravik/h/expr_texts.h"

#include <cstring>

#include "dig/bytes.h"
#include "dravik/h/code_position.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/format.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/scanner.h"
#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"
#include "hosting/mad_types.h"

namespace {

uint16_t NoPrefix(uint16_t, uint16_t size, char *buf) {
    if (size > 0) buf[0] = '\0';
    return 0;
}

// Copies within [p, end) keeping room for the zero; returns the new end.
char *Append(char *p, const char *end, const char *text, size_t n) {
    while (n-- > 0 && p + 1 < end) *p++ = *text++;
    if (p < end) *p = '\0';
    return p;
}

constexpr size_t kNumberLimit = 50;
// Type class bit of the architecture's short (offset-only) form of a class.
constexpr uint8_t kMadShortForm = 0x80;

}  // namespace

char *CnvNumber(char *buffer, uint32_t value, unsigned radix, int size) {
    uint8_t previous = SetCurrentRadix(static_cast<uint8_t>(radix));
    MadTypeInfoRecord type;
    MADHostTypeInfo(kMadTypeInteger, static_cast<int16_t>(size), &type);
    uint16_t length = kNumberLimit;
    if (HostTypeToString(static_cast<uint16_t>(radix), type, &value, &length, buffer, NoPrefix) != 0) buffer[0] = '\0';
    SetCurrentRadix(previous);
    return buffer + std::strlen(buffer);
}

char *CnvULongHex(char *buffer, uint32_t value) { return CnvNumber(buffer, value, 16, 4); }
char *CnvLongDec(char *buffer, int32_t value) { return CnvNumber(buffer, static_cast<uint32_t>(value), 10, -4); }
char *CnvULongDec(char *buffer, uint32_t value) { return CnvNumber(buffer, value, 10, 4); }
char *CnvLong(char *buffer, int32_t value) { return CnvNumber(buffer, static_cast<uint32_t>(value), CurrentRadix(), -4); }
char *CnvULong(char *buffer, uint32_t value) { return CnvNumber(buffer, value, CurrentRadix(), 4); }

char *CnvAddr(const AddressRecord &address, bool segmented, char *buffer, size_t size) {
    const char *end = buffer + size;
    char *p = buffer;
    char digits[kNumberLimit + 1];
    if (segmented) {
        uint8_t previous = SetCurrentRadix(16);
        MadTypeInfoRecord word;
        MADHostTypeInfo(kMadTypeInteger, 2, &word);
        uint16_t length = kNumberLimit;
        uint16_t segment = address.segment;
        if (HostTypeToString(16, word, &segment, &length, digits, NoPrefix) != 0) digits[0] = '\0';
        SetCurrentRadix(previous);
        p = Append(p, end, digits, std::strlen(digits));
        p = Append(p, end, ":", 1);
    }
    CnvULongHex(digits, address.offset);
    return Append(p, end, digits, std::strlen(digits));
}

size_t SymbolText(DipSymHandle *symbol, char *buffer, size_t size, int form) {
    char *p = buffer;
    const char *end = buffer != nullptr ? buffer + size : nullptr;
    size_t total = 0;
    DipSymInfo info;
    if (DIPSymInfo(symbol, nullptr, &info) == 0 && !info.is_global()) {
        char module[256];
        uint16_t n = DIPModName(DIPSymMod(symbol), module, sizeof module);
        if (n >= sizeof module) n = sizeof module - 1;
        total += n + 1u;
        if (p != nullptr && n < size) {
            p = Append(p, end, module, n);
            p = Append(p, end, "@", 1);
        }
    }
    char name[512];
    auto take = [&](uint8_t kind) {
        uint16_t n = DIPSymName(symbol, nullptr, kind, name, sizeof name);
        return static_cast<size_t>(n < sizeof name ? n : sizeof name - 1);
    };
    size_t n = 0;
    bool quoted = form == 1 && take(3) > 0;
    if (quoted) n = take(2);
    else if ((n = take(4)) == 0) n = take(1);
    total += n + (quoted ? 2 : 0);
    if (p != nullptr) {
        if (quoted) p = Append(p, end, "`", 1);
        p = Append(p, end, name, n);
        if (quoted) Append(p, end, "`", 1);
    }
    return total;
}

namespace {

// The size of a symbol's type; 0 when it has none.
uint32_t TypeExtent(DipSymHandle *symbol) {
    alignas(8) uint8_t storage[256] = {};
    if (DIPHandleBytes(kHandleType) > sizeof storage) return 0;
    auto *type = reinterpret_cast<DipTypeHandle *>(storage);
    TypeInfoRecord type_info{};
    if (DIPSymType(symbol, type) != 0 || DIPTypeInfo(type, nullptr, &type_info) != 0) return 0;
    return type_info.size;
}

// The type size of the symbol of that name in the module that lies at the
// same place: an address table's entry often carries no type, while the
// module's own description of the object does.
uint32_t NamedExtent(DipSymHandle *symbol, uint32_t start) {
    char name[512];
    uint16_t n = DIPSymName(symbol, nullptr, 1, name, sizeof name);
    if (n == 0 || n >= sizeof name) return 0;
    LookupItem request;
    request.name = name;
    request.name_length = n;
    request.flags = kLookupCaseSensitive;
    DipModHandle scope = DIPSymMod(symbol);
    request.module = scope;
    SymLookupResultEntry *results = nullptr;
    uint32_t extent = 0;
    if (DIPLookupSym(kScopeModule, &scope, &request, nullptr, &results) != kSearchNone)
        for (SymLookupResultEntry *r = results; r != nullptr && extent == 0; r = r->next) {
            LocationList where;
            DipSymHandle *found = SymLookupResultHandle(r);
            if (DIPSymLocation(found, nullptr, &where) == 0 && where.count == 1 && where.piece[0].kind_offset == 0 &&
                where.piece[0].address.offset == start)
                extent = TypeExtent(found);
        }
    DIPFreeLookupResults(&results);
    return extent;
}

// How many bytes from its start the symbol covers: a routine's size, a data
// object's type size; 0 when the reader knows neither.
uint32_t SymbolExtent(DipSymHandle *symbol, uint32_t start) {
    DipSymInfo info;
    if (DIPSymInfo(symbol, nullptr, &info) != 0) return 0;
    if (info.kind() == kSymKindCode || info.kind() == kSymKindFunction) return info.u32_at(kSymInfoSize);
    if (uint32_t extent = TypeExtent(symbol)) return extent;
    return NamedExtent(symbol, start);
}

// Whether the symbol that starts at `start`, at or before the address, is the
// address's: a symbol names the bytes it covers and no others; one of unknown
// extent (a public of an address table) reaches to the next symbol, but only
// over what a module of its image holds (a module handle's high word is its
// image).
bool SymbolCovers(DipSymHandle *symbol, uint32_t start, const AddressRecord &address) {
    if (address.offset == start) return true;
    if (address.offset < start) return false;
    if (uint32_t extent = SymbolExtent(symbol, start)) return address.offset - start < extent;
    DipModHandle module = 0;
    return AddrToMod(address, &module) != kSearchNone && (module >> 16) == (DIPSymMod(symbol) >> 16);
}

}  // namespace

char *SymbolicAddressText(const AddressRecord &address, SymbolicStrictness strictness, int form, char *buffer,
                          size_t size) {
    uint8_t storage[256] = {};
    if (DIPHandleBytes(kHandleSymbol) > sizeof storage) return nullptr;
    auto *symbol = reinterpret_cast<DipSymHandle *>(storage);
    if (AddrToSym(address, symbol) == kSearchNone) return nullptr;
    LocationList location;
    uint32_t start = address.offset;
    if (DIPSymLocation(symbol, nullptr, &location) == 0 && location.count > 0) start = location.piece[0].address.offset;
    if (!SymbolCovers(symbol, start, address)) return nullptr;
    char displacement[kNumberLimit + 8] = {};
    if (start != address.offset) {
        if (strictness == kSymExact) return nullptr;
        if (strictness == kSymNearest) {
            char *d = Append(displacement, displacement + sizeof displacement, "+", 1);
            d = AppendHexPrefix(d, displacement + sizeof displacement);
            CnvULongHex(d, address.offset - start);
        }
    }
    size_t needed = SymbolText(symbol, nullptr, 0, form) + std::strlen(displacement);
    if (size == 0) size = needed + 1;
    if (needed < size) {
        char *p = buffer + SymbolText(symbol, buffer, size, form);
        return Append(p, buffer + size, displacement, std::strlen(displacement));
    }
    if (displacement[0] != '\0' || size < 2) return nullptr;
    SymbolText(symbol, buffer, size - 1, form);
    buffer[size - 2] = '>';
    buffer[size - 1] = '\0';
    return buffer + size - 1;
}

char *CnvNearestAddr(const AddressRecord &address, char *buffer, size_t size) {
    char *end = SymbolicAddressText(address, kSymNearest, 0, buffer, size);
    return end != nullptr ? end : CnvAddr(address, true, buffer, size);
}

char *CnvNearestAddrFull(const AddressRecord &address, char *buffer, size_t size) {
    char *end = SymbolicAddressText(address, kSymNearest, 1, buffer, size);
    return end != nullptr ? end : CnvAddr(address, true, buffer, size);
}

char *CnvAddrSymbol(const AddressRecord &address, char *buffer, size_t size) {
    char *end = SymbolicAddressText(address, kSymContaining, 0, buffer, size);
    return end != nullptr ? end : CnvAddr(address, true, buffer, size);
}

namespace {

// Whether an address type's offset field holds the whole offset.
bool TypeHoldsOffset(const MadTypeInfoRecord &type, uint32_t offset) {
    if (type.kind != kMadTypeAddress) return false;
    unsigned bits = type.address.segment_width != 0 ? type.address.segment_pos : type.bits;
    return bits >= 32 || (offset >> bits) == 0;
}

}  // namespace

char *CnvAddrWithType(const AddressRecord &address, MadTypeHandle type, char *buffer, size_t size) {
    if (size == 0) return buffer;
    buffer[0] = '\0';
    MadTypeInfoRecord to, host;
    MADTypeInfo(type, &to);
    MADHostTypeInfo(kMadTypeAddress, 8, &host);
    // A type narrower than the offset would show another address.
    if (!TypeHoldsOffset(to, address.offset)) return buffer;
    // The host's 16:32 address: the offset, then the segment.
    uint8_t from[6];
    bytes::put32(from, address.offset);
    bytes::put16(from + 4, address.segment);
    uint8_t value[16] = {};
    if (to.bits == 0 || to.bits > 8 * sizeof value || MADTypeConvert(&host, from, &to, value, 0) != 0) return buffer;
    // Radix 16 in effect for the moment, so that no radix prefix is written.
    uint8_t previous = SetCurrentRadix(16);
    uint16_t length = static_cast<uint16_t>(size < 0xFFFF ? size : 0xFFFF);
    MadStatus status = MADTypeToString(16, &to, value, &length, buffer);
    SetCurrentRadix(previous);
    if (status != 0) {
        buffer[0] = '\0';
        return buffer;
    }
    // A text cut at the buffer's end ends there: a caller appending after it
    // must not write past what was written.
    return buffer + std::strlen(buffer);
}

char *CnvNearAddr(const AddressRecord &address, char *buffer, size_t size) {
    // The architecture's short address type, else its unsegmented address
    // type at the address; where neither holds the offset (16-bit near
    // addresses of 32-bit flat code), or there is no architecture, the
    // plain offset form.
    const MadRegisterBlock *registers = CurrentRegisters();
    for (uint8_t type_class : {static_cast<uint8_t>(kMadShortForm | kMadTypeAddress), uint8_t{kMadTypeAddress}}) {
        MadTypeHandle type = MADTypeDefault(type_class, type_class == kMadTypeAddress ? 0 : 1, registers, &address);
        if (type == kMadNoType) continue;
        char *end = CnvAddrWithType(address, type, buffer, size);
        if (end != buffer) return end;
    }
    return CnvAddr(address, false, buffer, size);
}

namespace {

// The module's own source file (the one its lines are numbered in without
// a file named); 0 when the reader has none.
uint32_t ModuleFileId(DipModHandle module) {
    uint8_t storage[256] = {};
    if (DIPHandleBytes(kHandleCue) > sizeof storage) return 0;
    auto *cue = reinterpret_cast<DipCueHandle *>(storage);
    return DIPLineCue(module, 0, 0, 0, cue) != kSearchNone ? DIPCueFileId(cue) : 0;
}

// How many of the module's source files have that name without folders.
int FilesNamed(DipModHandle module, const char *base) {
    int n = 0;
    for (const SourceFileName &f : ModuleSourceFiles(module)) n += std::strcmp(PathBaseName(f.second.c_str(), 0), base) == 0;
    return n;
}

}  // namespace

char *CnvAddrLine(const AddressRecord &address, char *buffer, size_t size) {
    uint8_t storage[256] = {};
    if (DIPHandleBytes(kHandleCue) > sizeof storage) return nullptr;
    auto *cue = reinterpret_cast<DipCueHandle *>(storage);
    DipModHandle module = 0;
    if (AddrToMod(address, &module) == kSearchNone || AddrToCue(address, cue) == kSearchNone) return nullptr;
    uint32_t line = DIPCueLine(cue);
    if (line == 0) return nullptr;
    char name[256];
    uint16_t n = DIPModName(module, name, sizeof name);
    if (n >= sizeof name) n = sizeof name - 1;
    // A line of another file of the module (a header's inline routine)
    // names its file, so that the text reads back to the same line:
    // module@file@line, the file without folders when that is unique.
    char file[512] = {};
    if (DIPCueFileId(cue) != ModuleFileId(module)) {
        DIPCueFile(cue, file, sizeof file);
        const char *base = PathBaseName(file, 0);
        if (FilesNamed(module, base) == 1) std::memmove(file, base, std::strlen(base) + 1);
    }
    char digits[kNumberLimit + 1];
    CnvULongDec(digits, line);
    size_t file_part = file[0] != '\0' ? std::strlen(file) + 1 : 0;
    if (n + 1 + file_part + std::strlen(digits) + 1 > size) return nullptr;
    char *p = Append(buffer, buffer + size, name, n);
    p = Append(p, buffer + size, "@", 1);
    if (file[0] != '\0') {
        p = Append(p, buffer + size, file, std::strlen(file));
        p = Append(p, buffer + size, "@", 1);
    }
    return Append(p, buffer + size, digits, std::strlen(digits));
}

namespace {

constexpr uint8_t kSourceNameKind = 1;

}  // namespace

// The message formatter's address directives: %a nearest symbol, %A the
// same in the form the command language reads back, %l with the source
// position after it, %p the architecture's short form.
size_t AddressDirectiveText(char directive, const AddressRecord &address, char *out, size_t size) {
    if (size == 0) return 0;
    char *end = out;
    switch (directive) {
        case 'A': end = CnvNearestAddrFull(address, out, size); break;
        case 'p': end = CnvNearAddr(address, out, size); break;
        case 'l': {
            end = CnvNearestAddr(address, out, size);
            char line[300];
            if (CnvAddrLine(address, line, sizeof line) != nullptr) {
                end = Append(end, out + size, "(", 1);
                end = Append(end, out + size, line, std::strlen(line));
                end = Append(end, out + size, ")", 1);
            }
            break;
        }
        default: end = CnvNearestAddr(address, out, size); break;
    }
    return static_cast<size_t>(end - out);
}

size_t SymbolDirectiveText(const void *symbol, char *out, size_t size) {
    if (size == 0) return 0;
    auto *handle = static_cast<DipSymHandle *>(const_cast<void *>(symbol));
    uint16_t n = DIPSymName(handle, nullptr, kSourceNameKind, out, static_cast<uint16_t>(size));
    size_t length = n < size ? n : size - 1;
    out[length] = '\0';
    return length;
}

