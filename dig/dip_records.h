// Records that the debug-information readers and the host exchange by pointer:
// type descriptions, location lists and contexts, lookup requests, symbol and
// array information, scope blocks. Both sides share one address space: the
// structs are the records themselves, and their pointer fields point
// straight at what they name.
#pragma once

#include <cstdint>
#include <cstring>

#include "dig/address.h"

// Type kinds of TypeInfoRecord::kind.
enum TypeKind : uint8_t {
    kTypeNone = 0,
    kTypeData = 1,
    kTypeLabel = 2,
    kTypeAddress = 3,
    kTypeVoid = 4,
    kTypeBoolean = 5,
    kTypeEnum = 6,
    kTypeChar = 7,
    kTypeInteger = 8,
    kTypeReal = 9,
    kTypeComplex = 10,
    kTypeString = 11,
    kTypePointer = 12,
    kTypeStruct = 13,
    kTypeArray = 14,
    kTypeFunction = 15,
};

// Modifier low bits: for addresses and pointers 1 near, 2 far, 3 huge (0x10
// marks a reference); for booleans, enumerations, characters and integers
// 1 signed, 2 unsigned.
inline constexpr uint8_t kModNear = 1;
inline constexpr uint8_t kModFar = 2;
inline constexpr uint8_t kModHuge = 3;
inline constexpr uint8_t kModSigned = 1;
inline constexpr uint8_t kModUnsigned = 2;
inline constexpr uint8_t kModReference = 0x10;

struct TypeInfoRecord {
    uint32_t size = 0;
    uint8_t kind = 0;
    uint8_t modifier = 0;
};

// One piece of a location: bit 0 of kind_offset set for debugger memory (the
// piece's pointer is used), clear for target memory (its address); bits 1-15
// the bit offset into the first byte. A bit length of 0 is unbounded.
struct LocationEntry {
    uint16_t kind_offset = 0;
    uint16_t bit_length = 0;
    union {
        AddressRecord address;
        void *memory;
    };
    LocationEntry() : address() {}
};

inline constexpr int kLocationMaxPieces = 16;
inline constexpr uint16_t kLocationDebuggerMemory = 1;

struct LocationList {
    uint8_t count = 0;
    uint8_t flags = 0;  // bit 0 the readers'; bits 1-7 set when registers are involved
    LocationEntry piece[kLocationMaxPieces];
};

// Flag bits of LocationContext::flags.
inline constexpr uint8_t kContextFrameValid = 0x01;
inline constexpr uint8_t kContextStackValid = 0x02;
inline constexpr uint8_t kContextObjectValid = 0x04;
inline constexpr uint8_t kContextFramePending = 0x08;
inline constexpr uint8_t kContextObjectPending = 0x10;

struct MadRegisterBlock;  // the architecture's register block, a byte layout of its own

// The scope names and locations are interpreted in.
struct LocationContext {
    AddressRecord frame;
    AddressRecord stack;
    AddressRecord execution;
    LocationList object;
    MadRegisterBlock *registers = nullptr;
    void *scope_symbol[2] = {nullptr, nullptr};  // symbol handles that qualify lookups
    uint8_t flags = 0;
    uint16_t references = 0;
};

// A name to look up, built by the expression grammar.
struct LookupItem {
    uint32_t module = 0;  // DipModHandle to search; 0 = every module of the current image first
    const char *name = nullptr;
    uint16_t name_length = 0;
    const char *scope = nullptr;
    uint16_t scope_length = 0;
    const char *search_name = nullptr;
    uint16_t search_name_length = 0;
    uint16_t flags = 0;
    uint8_t qualifiers = 0;
    uint8_t item_kind = 0;
    uint32_t image = 0;  // DipModHandle of the one image an image qualifier named; 0 = any image
};

// LookupItem::flags: bit 0 file scope only, bit 1 compare with case, bits 2-5
// the lookup kind.
inline constexpr uint16_t kLookupFileScope = 0x0001;
inline constexpr uint16_t kLookupCaseSensitive = 0x0002;
inline constexpr uint16_t kLookupKindMask = 0x003c;
inline constexpr int kLookupKindShift = 2;
enum LookupKind : uint8_t {
    kLookupAny = 0,
    kLookupOperator = 1,
    kLookupDestructor = 2,
    kLookupType = 3,
    kLookupStructTag = 4,
    kLookupClassTag = 5,
    kLookupUnionTag = 6,
    kLookupEnumTag = 7,
    kLookupNothing = 8,
};

// The 21-byte symbol-information record. Its fields share bytes (bit fields
// across byte 1 and 2), so it is kept as bytes with named offsets.
struct DipSymInfo {
    uint8_t bytes[21] = {};

    uint8_t kind() const { return bytes[0]; }
    void set_kind(uint8_t k) { bytes[0] = k; }
    bool is_global() const { return (bytes[1] & 1) != 0; }
    uint16_t u16_at(int offset) const { return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)); }
    uint32_t u32_at(int offset) const {
        uint32_t v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    }
    void set_u16_at(int offset, uint16_t v) { std::memcpy(bytes + offset, &v, 2); }
    void set_u32_at(int offset, uint32_t v) { std::memcpy(bytes + offset, &v, 4); }
};

// DipSymInfo byte 0.
enum DipSymKind : uint8_t {
    kSymKindNone = 0,
    kSymKindCode = 1,
    kSymKindData = 2,
    kSymKindConstant = 3,
    kSymKindType = 4,
    kSymKindFunction = 5,
};
inline constexpr int kSymInfoParmCount = 3;  // u16
inline constexpr int kSymInfoSize = 5;       // u32
inline constexpr int kSymInfoPrologue = 9;   // u32
inline constexpr int kSymInfoEpilogue = 13;  // u32
inline constexpr int kSymInfoRetOffset = 17; // u32

struct DipArrayInfo {
    int32_t low_bound = 0;
    uint32_t count = 0;
    uint32_t stride = 0;
    uint16_t dimensions = 0;
    uint16_t flags = 0;  // bit 0 column-major
};
inline constexpr uint16_t kArrayColumnMajor = 1;

// The scope record of the scope searches: the scope's start and length, and
// one word that is each reader's own.
struct DipScopeBlock {
    AddressRecord start;
    uint32_t length = 0;
    uint32_t reader_word = 0;
};
