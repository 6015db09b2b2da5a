/*
 * Builds the type rows shared by several machines, with the byte order as a parameter.
 * IntegerAndRealRows fills the caller's array by position, using Integer and Real to derive the
 * bit layout of each number type.
 */
#include "madplugins/risc/types_table.h"

namespace risc {

namespace {

// Host text ids of the type names.
constexpr MadHostTextId kChar = 6, kShort = 7, kLong = 8, kInt64 = 62;
constexpr MadHostTextId kUnsignedChar = 9, kUnsignedShort = 10, kUnsignedLong = 11, kUnsignedInt64 = 61;
constexpr MadHostTextId kPointer32 = 14, kFloat = 16, kDouble = 17;

MadTypeInfoRecord Integer(uint16_t bits, bool isSigned, bool big) {
    MadTypeInfoRecord r;
    r.kind = kMadTypeInteger;
    r.bits = bits;
    r.top_bit = static_cast<uint16_t>(bits - 1);
    r.encoding = isSigned ? kMadTwosComplement : kMadUnsigned;
    r.big_endian = big;
    return r;
}

// The fraction lies below expPos and the sign above the exponent. For a 32-bit real, 23 fraction
// bits and 8 exponent bits leave bit 31 for the sign; 1.0 stores 127, the bias, as its exponent.
MadTypeInfoRecord Real(uint16_t bits, uint16_t bias, uint8_t expPos, uint16_t expWidth, bool big) {
    MadTypeInfoRecord r;
    r.kind = kMadTypeReal;
    r.bits = bits;
    r.top_bit = static_cast<uint16_t>(bits - 1);
    r.encoding = kMadIeeeReal;
    r.big_endian = big;
    r.real.exponent_bias = bias;
    r.real.exponent_pos = expPos;
    r.real.flags = kMadRealImplicitLeadingBit;
    r.real.exponent_width = expWidth;
    r.real.exponent_width_minus1 = static_cast<uint16_t>(expWidth - 1);
    return r;
}

}  // namespace

// The array must have room for sixteen rows; later ones are left untouched.
void IntegerAndRealRows(TypeRow *rows, const HexNames &names, bool big) {
    const uint16_t bits[4] = {8, 16, 32, 64};
    const MadHostTextId hex[4] = {names.byte, names.half, names.word, names.doubleword};
    const MadHostTextId sig[4] = {kChar, kShort, kLong, kInt64};
    const MadHostTextId uns[4] = {kUnsignedChar, kUnsignedShort, kUnsignedLong, kUnsignedInt64};
    // Each pass writes one width into three groups of four: i = 2 fills rows 2, 6 and 10 with
    // 32-bit types.
    for (int i = 0; i < 4; ++i) {
        rows[i] = {hex[i], true, Integer(bits[i], false, big)};
        rows[4 + i] = {sig[i], false, Integer(bits[i], true, big)};
        rows[8 + i] = {uns[i], false, Integer(bits[i], false, big)};
    }
    MadTypeInfoRecord pointer;
    pointer.kind = kMadTypeAddress;
    pointer.bits = 32;
    pointer.big_endian = big;
    rows[12] = {kPointer32, true, pointer};
    rows[13] = {kFloat, false, Real(32, 127, 23, 8, big)};
    rows[14] = {kDouble, false, Real(64, 1023, 52, 11, big)};
    // Same layout as row 14, but with text id 0 and the flag that the hexadecimal rows also set.
    rows[15] = {0, true, Real(64, 1023, 52, 11, big)};
}

}  // namespace risc
