// The kinds of the own format's type records. The high four bits of a kind
// are its class, the low four its variant; enumeration constants and member
// records follow their enumeration or structure record directly.
#pragma once

#include <cstdint>

namespace kelmor {

constexpr uint8_t kClassMask = 0xF0, kVariantMask = 0x0F;
constexpr uint8_t kClassScalar = 0x10, kClassArray = 0x20, kClassSubrange = 0x30, kClassPointer = 0x40,
                  kClassEnum = 0x50, kClassStruct = 0x60, kClassProc = 0x70, kClassString = 0x80;

constexpr uint8_t kRecScalar = 0x10;        // scalar code, then the name
constexpr uint8_t kRecTagKeyword = 0x11;    // "struct", "class", "union" or "enum"
constexpr uint8_t kRecNamedType = 0x12;     // tag index, the type named, then the name
constexpr uint8_t kRecFileTable = 0x13;     // where the source-file table lies
constexpr uint8_t kRecEnd = 0x14;           // no record after it is looked at
constexpr uint8_t kRecArray8 = 0x20, kRecArray16 = 0x21, kRecArray32 = 0x22;  // by the upper bound's size
constexpr uint8_t kRecArrayOverIndex = 0x23;                                  // bounds from an index type
constexpr uint8_t kRecArrayBounds16 = 0x24, kRecArrayBounds32 = 0x25;         // bounds in program memory
constexpr uint8_t kRecSubrange8 = 0x30, kRecSubrange16 = 0x31, kRecSubrange32 = 0x32;
constexpr uint8_t kRecEnum = 0x50;
constexpr uint8_t kRecEnumConst8 = 0x51, kRecEnumConst16 = 0x52, kRecEnumConst32 = 0x53, kRecEnumConst64 = 0x54,
                  kRecEnumConstLast = 0x5F;
constexpr uint8_t kRecStruct = 0x60;
constexpr uint8_t kRecMember8 = 0x61, kRecMember16 = 0x62, kRecMember32 = 0x63;  // by the offset's size
constexpr uint8_t kRecBitField8 = 0x64, kRecBitField16 = 0x65, kRecBitField32 = 0x66;
constexpr uint8_t kRecMemberAt = 0x67, kRecBitFieldAt = 0x68;  // placed by a location expression
constexpr uint8_t kRecBaseClass = 0x69;
constexpr uint8_t kRecMemberLast = 0x6F;
constexpr uint8_t kRecParamsMore = 0x74;  // parameters that did not fit in their procedure record

constexpr bool IsEnumConst(uint8_t kind) { return kind >= kRecEnumConst8 && kind <= kRecEnumConstLast; }
constexpr bool IsMemberRecord(uint8_t kind) { return kind >= kRecMember8 && kind <= kRecMemberLast; }

// Scalar codes: the size is (code & 0x0F) + 1 bytes, bits 4 to 6 the kind.
constexpr uint8_t kScalarSigned8 = 0x00, kScalarSigned16 = 0x01, kScalarSigned32 = 0x03;
constexpr uint8_t kScalarUnsigned8 = 0x10, kScalarUnsigned16 = 0x11, kScalarUnsigned32 = 0x13;

}  // namespace kelmor
