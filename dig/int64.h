// 64-bit integers carried as four 16-bit words, least significant first, with
// one set of operations for both signed and unsigned values and a separate
// operation where the two differ. Every operation reads its operands fully
// before it writes the result, so a result may alias an operand.
#pragma once

#include <cstdint>

#include "dig/bytes.h"

struct Unsigned64 {
    uint16_t word[4] = {0, 0, 0, 0};

    friend bool operator==(const Unsigned64 &, const Unsigned64 &) = default;
};

// The same storage read as two's complement.
using Signed64 = Unsigned64;

inline constexpr size_t kInt64Bytes = 8;

inline uint32_t U64Low32(const Unsigned64 &v) { return v.word[0] | (static_cast<uint32_t>(v.word[1]) << 16); }
inline uint32_t U64High32(const Unsigned64 &v) { return v.word[2] | (static_cast<uint32_t>(v.word[3]) << 16); }
inline Unsigned64 U64FromHalves(uint32_t low, uint32_t high) {
    Unsigned64 v;
    v.word[0] = static_cast<uint16_t>(low);
    v.word[1] = static_cast<uint16_t>(low >> 16);
    v.word[2] = static_cast<uint16_t>(high);
    v.word[3] = static_cast<uint16_t>(high >> 16);
    return v;
}
inline Unsigned64 U64FromNative(uint64_t n) { return U64FromHalves(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32)); }
inline uint64_t U64ToNative(const Unsigned64 &v) { return U64Low32(v) | (static_cast<uint64_t>(U64High32(v)) << 32); }

inline bool EncodeInt64(bytes::ByteWriter &w, const Unsigned64 &v) {
    return w.u16(v.word[0]) && w.u16(v.word[1]) && w.u16(v.word[2]) && w.u16(v.word[3]);
}
inline Unsigned64 DecodeInt64(bytes::ByteReader &r) {
    Unsigned64 v;
    for (uint16_t &w : v.word) w = r.u16();
    return v;
}

void I64FromI32(int32_t value, Signed64 *result);
void U64FromU32(uint32_t value, Unsigned64 *result);
void I64Neg(const Signed64 &value, Signed64 *result);
void U64Add(const Unsigned64 &a, const Unsigned64 &b, Unsigned64 *result);
void U64Sub(const Unsigned64 &a, const Unsigned64 &b, Unsigned64 *result);
void U64Mul(const Unsigned64 &a, const Unsigned64 &b, Unsigned64 *result);
// The divisor must not be 0; the remainder may be null.
void U64Div(const Unsigned64 &dividend, const Unsigned64 &divisor, Unsigned64 *quotient, Unsigned64 *remainder);
// Truncates toward zero; the remainder takes the dividend's sign.
void I64Div(const Signed64 &dividend, const Signed64 &divisor, Signed64 *quotient, Signed64 *remainder);
int U64Cmp(const Unsigned64 &a, const Unsigned64 &b);
int I64Cmp(const Signed64 &a, const Signed64 &b);
int U64Test(const Unsigned64 &value);
int I64Test(const Signed64 &value);
// Only the low six bits of a count take effect.
void U64ShiftLeft(const Unsigned64 &value, uint8_t count, Unsigned64 *result);
void U64ShiftRight(const Unsigned64 &value, uint8_t count, Unsigned64 *result);
void I64ShiftRight(const Signed64 &value, uint8_t count, Signed64 *result);
// count >= 0 shifts right, count < 0 shifts left by -count.
void U64Shift(const Unsigned64 &value, int16_t count, Unsigned64 *result);
