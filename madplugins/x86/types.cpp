/*
 * Keeps the 64 x86 machine types in one table, built on first use, and answers from it which types
 * suit a processor, what a type is called and how its bits are laid out. A handle is a row index,
 * so the fixed numbers that the default and debug-type functions return depend on the row order.
 * Turning a value into text works from the plug-in code inside a type record instead of from the
 * handle, and status 2 leaves the formatting to the host.
 */
#include "madplugins/x86/types.h"

#include <cstdio>
#include <cstring>

#include "madplugins/x86/regs.h"
#include "madplugins/x86/regsets.h"
#include "madplugins/x86/x86_decode.h"

namespace x86 {

namespace {

MadTypeInfoRecord Integer(uint16_t bits, bool isSigned) {
    MadTypeInfoRecord r;
    r.kind = kMadTypeInteger;
    r.bits = bits;
    r.top_bit = static_cast<uint16_t>(bits - 1);
    r.encoding = isSigned ? kMadTwosComplement : kMadUnsigned;
    return r;
}
// The segment takes the top bits and the offset the rest: 48 bits with a 16-bit segment put the
// segment at bit 32. A width of zero means an offset alone.
MadTypeInfoRecord Address(uint16_t bits, uint8_t segWidth) {
    MadTypeInfoRecord r;
    r.kind = kMadTypeAddress;
    r.bits = bits;
    r.address.segment_pos = segWidth ? static_cast<uint8_t>(bits - segWidth) : 0;
    r.address.segment_width = segWidth;
    return r;
}
// expPos is the exponent's lowest bit. The 32-bit real has it at 23 with width 8, so the exponent
// fills bits 23 to 30 and the sign is bit 31. The 80-bit real stores its leading mantissa bit, so
// it passes false for implicit.
MadTypeInfoRecord Real(uint16_t bits, uint16_t bias, uint8_t expPos, uint16_t expWidth, bool implicit) {
    MadTypeInfoRecord r;
    r.kind = kMadTypeReal;
    r.bits = bits;
    r.top_bit = static_cast<uint16_t>(bits - 1);
    r.encoding = kMadIeeeReal;
    r.real.exponent_bias = bias;
    r.real.exponent_pos = expPos;
    r.real.flags = implicit ? kMadRealImplicitLeadingBit : 0;
    r.real.exponent_width = expWidth;
    r.real.exponent_width_minus1 = static_cast<uint16_t>(expWidth - 1);
    return r;
}
// For a format the host cannot describe by layout alone. The code equals the row's own handle, and
// TypeToString picks the conversion by it, so a row that moves needs its code changed too.
MadTypeInfoRecord Special(uint8_t kind, uint16_t bits, uint8_t code) {
    MadTypeInfoRecord r;
    r.kind = kind;
    r.plugin_only = code;
    r.bits = bits;
    return r;
}

struct Row {
    MadHostTextId name;
    // For example 0x17 is hexadecimal, CPU level 3, FPU level 1. Rows with 0x6c or 0x6d have level
    // 6 on both sides, above the highest limit TypeWalk uses, so the walk passes them over.
    uint16_t flags;  // bit 0 hexadecimal; bits 1-3 CPU level, 4-6 FPU level
    MadTypeInfoRecord info;
};

const Row *Rows() {
    static Row rows[kTypeCount];
    static bool built = false;
    if (built) return rows;
    built = true;
    const uint16_t bitsOf[4] = {8, 16, 32, 64};
    const uint16_t hexFlags[4] = {0x13, 0x13, 0x17, 0x1d};
    const uint16_t decFlags[4] = {0x12, 0x12, 0x16, 0x1c};
    const MadHostTextId hexNames[4] = {1, 2, 3, 5}, signedNames[4] = {6, 7, 8, 62}, unsignedNames[4] = {9, 10, 11, 61};
    // Rows 0 to 15 are four groups of 8, 16, 32 and 64 bits: hexadecimal, unnamed signed, signed,
    // unsigned. TypeForDipType relies on this when it adds a size index to 8 or 12.
    for (int i = 0; i < 4; ++i) {
        rows[i] = {hexNames[i], hexFlags[i], Integer(bitsOf[i], false)};
        rows[4 + i] = {0, 0x6c, Integer(bitsOf[i], true)};
        rows[8 + i] = {signedNames[i], decFlags[i], Integer(bitsOf[i], true)};
        rows[12 + i] = {unsignedNames[i], decFlags[i], Integer(bitsOf[i], false)};
    }
    rows[16] = {0, 0x6d, Integer(64, false)};
    rows[17] = {0, 0x6d, Special(kMadTypeInteger, 8, 17)};
    rows[18] = {12, 0x1d, Address(16, 0)};
    rows[19] = {13, 0x1d, Address(32, 16)};
    rows[20] = {14, 0x3d, Address(32, 0)};
    rows[21] = {15, 0x3d, Address(48, 16)};
    rows[22] = {16, 0x1c, Real(32, 127, 23, 8, true)};
    rows[23] = {17, 0x1c, Real(64, 1023, 52, 11, true)};
    rows[24] = {18, 0x1c, Real(80, 16383, 64, 15, false)};
    rows[25] = {0, 0x6d, Real(80, 16383, 64, 15, false)};
    rows[26] = {0, 0x6c, Special(kMadTypeReal, 80, 26)};
    rows[27] = {0, 0x6c, Special(kMadTypeReal, 80, 27)};
    // The first four widths belong to rows 28 to 31, the last four to rows 36 to 39.
    const uint16_t kind8Bits[8] = {48, 96, 128, 256, 16, 64, 64, 64};
    for (int i = 0; i < 4; ++i) rows[28 + i] = {0, 0x6c, Special(kMadTypeKind8, kind8Bits[i], static_cast<uint8_t>(28 + i))};
    for (int i = 0; i < 4; ++i) rows[32 + i] = {0, 0x6c, Special(kMadTypeInteger, 8, static_cast<uint8_t>(32 + i))};
    for (int i = 0; i < 4; ++i) rows[36 + i] = {0, 0x6c, Special(kMadTypeKind8, kind8Bits[4 + i], static_cast<uint8_t>(36 + i))};
    for (int i = 40; i < 48; ++i) rows[i] = {0, 0x6c, Special(kMadTypeKind8, 8, static_cast<uint8_t>(i))};
    for (int i = 48; i < 64; ++i) rows[i] = {0, 0x6c, Special(kMadTypeKind16, 8, static_cast<uint8_t>(i))};
    return rows;
}

}  // namespace

// Mask bits 0x80 and 0x40 switch on the CPU and FPU side, and the same mask selects the kinds. A
// row is listed when either side reaches its level. As no row has level 0, a mask with neither bit
// lists nothing.
MadWalkResult TypeWalk(uint16_t mask, MadTypeWalkFn *fn, void *data) {
    unsigned cpu = SystemConfigByte(0) & 15;
    unsigned limit = cpu >= 3 ? 3 : 1;
    unsigned cpuLimit = (mask & 0x80) ? limit : 0, fpuLimit = (mask & 0x40) ? limit : 0;
    const Row *rows = Rows();
    for (unsigned t = 0; t < kTypeCount; ++t) {
        unsigned cpuLevel = (rows[t].flags >> 1) & 7, fpuLevel = (rows[t].flags >> 4) & 7;
        if (cpuLevel > cpuLimit && fpuLevel > fpuLimit) continue;
        if (!(rows[t].info.kind & mask)) continue;
        MadWalkResult r = fn(static_cast<MadTypeHandle>(t), data);
        // A nonzero answer from the callback ends the walk and becomes its result.
        if (r) return r;
    }
    return 0;
}

MadHostTextId TypeName(MadTypeHandle t) { return t < kTypeCount ? Rows()[t].name : 0; }
uint16_t TypePreferredRadix(MadTypeHandle t) { return t < kTypeCount && (Rows()[t].flags & 1) ? 16 : 10; }

// A handle out of range gets the record of row 0, so the output is filled in either case.
void TypeInfo(MadTypeHandle t, MadTypeInfoRecord *out) {
    *out = Rows()[t < kTypeCount ? t : 0].info;
}

MadTypeHandle TypeDefault(uint8_t typeClass, uint8_t segmented, const uint8_t *regs, const AddressRecord *addr) {
    // With the high bit set the code size is ignored: class 2 gives the 16-bit offset (18),
    // classes 0 and 1 the hexadecimal byte.
    if (typeClass & 0x80) {
        uint8_t c = typeClass & 0x7f;
        return c == 2 ? 18 : (c == 0 || c == 1) ? 0 : kMadNoType;
    }
    bool code32;
    // The given address decides the code size first, then the place of execution, and the
    // configured processor only when neither is there.
    if (addr) code32 = AddrClassOf(*addr) & kClass32;
    else if (regs) code32 = AddrClassOf(ExecutionAddress(regs)) & kClass32;
    else code32 = (SystemConfigByte(0) & 15) > 2;
    switch (typeClass) {
    case 0: return 0;
    case 1: return code32 ? 2 : 1;
    case 2: return code32 ? (segmented ? 21 : 20) : (segmented ? 19 : 18);
    case 4: return 23;
    default: return kMadNoType;
    }
}

MadTypeHandle TypeForDipType(const TypeInfoRecord &t) {
    int sizeIndex = t.size == 1 ? 0 : t.size == 2 ? 1 : t.size == 4 ? 2 : t.size == 8 ? 3 : -1;
    switch (t.kind) {
    case 1: case 5: case 6: case 7: case 8:
        if (sizeIndex < 0) return kMadNoType;
        // A signed type of 4 bytes has size index 2 and becomes 8 + 2 = 10; any other modifier
        // gives the unsigned 14.
        return static_cast<MadTypeHandle>((t.modifier == 1 ? 8 : 12) + sizeIndex);
    case 2: case 3: case 12: case 15:
        // Modifiers 0 and 1 give an offset without a segment, the others a pointer with one. Four
        // bytes with a segment are 16:16 (19), otherwise 16:32 (21).
        if (t.modifier == 0 || t.modifier == 1) return t.size == 2 ? 18 : 20;
        return t.size == 4 ? 19 : 21;
    case 9:
        return t.size == 4 ? 22 : t.size == 8 ? 23 : t.size == 10 ? 24 : kMadNoType;
    default:
        return kMadNoType;
    }
}

namespace {

// On entry *length is the room including the NUL, on return the characters kept. With room 4,
// "+QNaN" becomes "+QN" and the length 3. Room 0 leaves the buffer untouched.
MadStatus Put(const char *text, uint16_t *length, char *buf) {
    size_t n = std::strlen(text);
    if (*length == 0) return 0;
    size_t kept = n < *length ? n : *length - 1u;
    std::memcpy(buf, text, kept);
    buf[kept] = 0;
    *length = static_cast<uint16_t>(kept);
    return 0;
}

// A stack register the tag calls special whose exponent is all ones: an
// infinity or a NaN (quiet when the bit below the integer bit is set).
const char *SpecialRealText(const uint8_t *v) {
    // The sign is the top bit of the last two of the ten bytes; the eight below them are the
    // mantissa, lowest byte first.
    bool negative = (GetU16(v, 8) & 0x8000) != 0;
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = mantissa << 8 | v[i];
    constexpr uint64_t kInteger = uint64_t(1) << 63, kQuiet = uint64_t(1) << 62;
    // Bit 63 is the stored integer bit and says nothing here, so it is masked out: a mantissa of
    // 0x8000000000000000 is an infinity.
    if ((mantissa & ~kInteger) == 0) return negative ? "-Inf" : "+Inf";
    if (mantissa & kQuiet) return negative ? "-QNaN" : "+QNaN";
    return negative ? "-SNaN" : "+SNaN";
}

// A flag or a field of a few bits (the FPU's top of stack, iopl): its value
// as a number in the radix, without a prefix (it has one digit or two).
struct Digits {
    char text[4];
};
Digits FieldText(uint8_t value, uint16_t radix) {
    static const char kDigits[] = "0123456789ABCDEF";
    if (radix < 2 || radix > 16) radix = 10;
    Digits d{};
    char reversed[8];
    unsigned n = 0;
    // Digits come out lowest first and are turned round below. The loop runs at least once, so
    // zero gives "0".
    do {
        reversed[n++] = kDigits[value % radix];
        value = static_cast<uint8_t>(value / radix);
    } while (value && n < sizeof reversed);
    for (unsigned i = 0; i < n && i + 1 < sizeof d.text; ++i) d.text[i] = reversed[n - 1 - i];
    return d;
}

}  // namespace

// Codes with a format of their own are converted here. Status 0 means the text was written, 2 that
// the host has to do it.
MadStatus TypeToString(uint16_t radix, const MadTypeInfoRecord *type, const void *value, uint16_t *length,
                       char *buf) {
    uint8_t code = type->plugin_only;
    const auto *v = static_cast<const uint8_t *>(value);
    if (code == kSpecialRealType) return Put(SpecialRealText(v), length, buf);
    if (code == kFieldType) return Put(FieldText(v[0], radix).text, length, buf);
    if (code >= kPrecisionType && code <= kTagType) {
        MadHostTextId id = NamedValueText(code, v[0]);
        const HostSeam &s = GetHostSeam();
        char name[32];
        // A value without a name, or a host that offers no names, also falls back to the host's
        // formatting.
        if (id == 0 || s.HostText == nullptr || s.HostText(s.Context, id, name, sizeof name) == 0) return 2;
        return Put(name, length, buf);
    }
    if (code >= kRealModePointerType && code <= kPointer32Type) {
        // The offset, then the selector (or segment), as the FPU stores them.
        char text[16];
        // The selector lies at byte 4 in both layouts; only the offset below it differs, four
        // bytes or two.
        if (code == kPointer32Type) std::snprintf(text, sizeof text, "%04X:%08X", GetU16(v, 4), GetU32(v, 0));
        else std::snprintf(text, sizeof text, "%04X:%04X", GetU16(v, 4), GetU16(v, 0));
        return Put(text, length, buf);
    }
    if (code == 26 || code == 32) {
        // Values no one can show: as many question marks as fit.
        if (*length == 0) return 0;
        // Room 5 gives four question marks and a length of 4, the last byte being kept for the
        // NUL.
        for (uint16_t i = 0; i + 1 < *length; ++i) buf[i] = '?';
        buf[*length - 1] = 0;
        *length = static_cast<uint16_t>(*length - 1);
        return 0;
    }
    return 2;  // the host formats it
}

}  // namespace x86
