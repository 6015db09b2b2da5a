/*
 * Converts machine integers, addresses and reals between the layouts given by MadTypeInfoRecord,
 * and turns them into text, without asking a plug-in. Every conversion goes through a neutral
 * form: LoadBits undoes the byte order, the value becomes a 64-bit integer, an offset with segment
 * or an UnpackedReal, and StoreBits writes it back in the destination's order. HostTypeToString
 * loads the same way and then writes digits. A layout the code does not handle gives false or
 * status 2 before the caller's output is touched, so the caller can still turn to the plug-in.
 */
#include "hosting/mad_types.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dig/int64.h"
#include "dig/text_copy.h"

namespace {

using U128 = unsigned __int128;

constexpr unsigned kMaxValueBytes = 16;

unsigned ByteSize(const MadTypeInfoRecord &t) { return t.bits / 8; }
// LoadBits and StoreBits do not check sizes themselves, so callers test here first: 0 bits, 12
// bits or more than 128 bits are refused.
bool WholeBytes(const MadTypeInfoRecord &t) { return t.bits % 8 == 0 && t.bits != 0 && t.bits <= 8 * kMaxValueBytes; }

// The value's bytes as a number (the byte order of the type undone).
U128 LoadBits(const MadTypeInfoRecord &t, const void *value) {
    const auto *p = static_cast<const uint8_t *>(value);
    unsigned n = ByteSize(t);
    U128 v = 0;
    // Takes the most significant byte first. Little-endian bytes 34 12 are read as p[1], then
    // p[0], and give 0x1234.
    for (unsigned i = 0; i < n; ++i) {
        uint8_t b = t.big_endian ? p[i] : p[n - 1 - i];
        v = (v << 8) | b;
    }
    return v;
}

void StoreBits(const MadTypeInfoRecord &t, U128 v, void *value) {
    auto *p = static_cast<uint8_t *>(value);
    unsigned n = ByteSize(t);
    // Writes from the low byte up and drops the bits of v above the type's size, which is how
    // narrowing truncates: 0x1234 stored in one byte leaves 0x34.
    for (unsigned i = 0; i < n; ++i) {
        uint8_t b = static_cast<uint8_t>(v >> (8 * i));
        if (t.big_endian)
            p[n - 1 - i] = b;
        else
            p[i] = b;
    }
}

U128 Mask(unsigned width) { return width >= 128 ? ~U128(0) : (U128(1) << width) - 1; }

// ---------------------------------------------------------------- integers

bool LoadInteger(const MadTypeInfoRecord &t, const void *value, uint64_t *out) {
    if (!WholeBytes(t) || t.bits > 64) return false;
    uint64_t v = static_cast<uint64_t>(LoadBits(t, value));
    // Sign extension: an 8-bit 0x80 has bit 7 set, so bits 8 to 63 are filled and v is -128 in 64
    // bits. HostTypeToString relies on this when it tests bit 63. At 64 bits the shift would be
    // undefined.
    if (t.encoding == kMadTwosComplement && t.bits < 64 && (v >> (t.bits - 1)) & 1) v |= ~uint64_t(0) << t.bits;
    *out = v;
    return true;
}

// ---------------------------------------------------------------- addresses

struct AddressFields {
    unsigned offset_width;
    bool has_segment;
};

// Accepts a 16- or 32-bit offset, alone or with a 16-bit segment directly above it. At 32 bits in
// all, the segment width decides between a flat offset and 16:16.
bool AddressLayoutOf(const MadTypeInfoRecord &t, AddressFields *f) {
    if (!WholeBytes(t)) return false;
    unsigned seg = t.address.segment_width;
    if (seg != 0 && (seg != 16 || t.address.segment_pos % 8 != 0)) return false;
    // Must come before the subtraction, which would wrap round for a type no wider than its
    // segment.
    if (t.bits <= seg) return false;
    unsigned off = t.bits - seg;
    if (off != 16 && off != 32) return false;
    if (seg != 0 && t.address.segment_pos != off) return false;  // the segment lies above the offset
    f->offset_width = off;
    f->has_segment = seg != 0;
    return true;
}

bool LoadAddress(const MadTypeInfoRecord &t, const void *value, uint16_t default_segment, uint32_t *offset,
                 uint16_t *segment) {
    AddressFields f;
    if (!AddressLayoutOf(t, &f)) return false;
    // A copy of the type cut down to one field lets LoadBits read that field alone in the type's
    // byte order. The offset comes first in memory for either order.
    MadTypeInfoRecord part = t;
    part.bits = static_cast<uint16_t>(f.offset_width);
    *offset = static_cast<uint32_t>(LoadBits(part, value));
    *segment = default_segment;
    if (f.has_segment) {
        part.bits = 16;
        *segment = static_cast<uint16_t>(LoadBits(part, static_cast<const uint8_t *>(value) + f.offset_width / 8));
    }
    return true;
}

bool StoreAddress(const MadTypeInfoRecord &t, uint32_t offset, uint16_t segment, void *value) {
    AddressFields f;
    if (!AddressLayoutOf(t, &f)) return false;
    MadTypeInfoRecord part = t;
    part.bits = static_cast<uint16_t>(f.offset_width);
    StoreBits(part, offset, value);
    if (f.has_segment) {
        part.bits = 16;
        StoreBits(part, segment, static_cast<uint8_t *>(value) + f.offset_width / 8);
    }
    return true;
}

// ---------------------------------------------------------------- reals

enum class RealClass { Zero, Finite, InfNan };

// A real taken apart: the mantissa has its leading bit at bit 63, so the
// value is mantissa / 2^63 * 2^exponent.
struct UnpackedReal {
    RealClass cls;
    bool negative;
    int exponent;
    uint64_t mantissa;
};

struct RealFields {
    unsigned mantissa_width;  // the field below the exponent
    unsigned exponent_width;
    unsigned max_exponent;
    int bias;
    bool implicit;
};

// Takes one arrangement only: mantissa from bit 0, exponent directly above it, sign as the top
// bit. For the 8-byte real 52 + 11 = 63, for the 10-byte one 64 + 15 = 79.
bool RealLayoutOf(const MadTypeInfoRecord &t, RealFields *f) {
    if (!WholeBytes(t)) return false;
    unsigned ew = t.real.exponent_width;
    unsigned pos = t.real.exponent_pos;
    if (ew == 0 || ew > 15 || pos == 0 || pos > 64 || pos + ew != t.top_bit || t.top_bit + 1u != t.bits) return false;
    f->mantissa_width = pos;
    f->exponent_width = ew;
    f->max_exponent = (1u << ew) - 1;
    f->bias = t.real.exponent_bias;
    f->implicit = (t.real.flags & kMadRealImplicitLeadingBit) != 0;
    // PackReal needs at least one fraction bit for the quiet bit, so an explicit mantissa must
    // have two bits or more.
    if (!f->implicit && pos < 2) return false;
    if (f->implicit && pos > 63) return false;
    return true;
}

// Brings normal numbers and denormals to one form with bit 63 set, so PackReal needs to know
// nothing of the source format. For a zero the mantissa is not written.
bool UnpackReal(const MadTypeInfoRecord &t, const void *value, UnpackedReal *r) {
    RealFields f;
    if (!RealLayoutOf(t, &f)) return false;
    U128 bits = LoadBits(t, value);
    r->negative = (bits >> t.top_bit) & 1;
    unsigned biased = static_cast<unsigned>((bits >> f.mantissa_width) & Mask(f.exponent_width));
    uint64_t field = static_cast<uint64_t>(bits & Mask(f.mantissa_width));
    // Left-align the field; with an implicit leading bit the field sits one
    // place lower, under that bit.
    uint64_t aligned = f.implicit ? (f.mantissa_width == 64 ? 0 : field << (63 - f.mantissa_width))
                                  : field << (64 - f.mantissa_width);
    uint64_t lead = uint64_t(1) << 63;
    r->exponent = static_cast<int>(biased) - f.bias;
    if (biased == 0) {
        if (aligned == 0) {
            r->cls = RealClass::Zero;
            return true;
        }
        r->cls = RealClass::Finite;
        // Exponent field 0 has the scale of field 1, hence 1 - bias. The smallest 4-byte denormal
        // is aligned to bit 40; 23 shifts bring it to bit 63 and the exponent from -126 to -149.
        r->exponent = 1 - f.bias;
        int shifts = 0;
        while ((aligned & lead) == 0 && shifts < 64) {
            aligned <<= 1;
            --r->exponent;
            ++shifts;
        }
        if (aligned == 0) r->cls = RealClass::Zero;
        r->mantissa = aligned;
        return true;
    }
    r->cls = biased == f.max_exponent ? RealClass::InfNan : RealClass::Finite;
    r->mantissa = f.implicit ? (aligned | lead) : aligned;
    if (!f.implicit && r->cls == RealClass::Finite && (aligned & lead) == 0) {
        // An unnormal (explicit format, leading bit clear): the processor
        // takes it as an invalid operand and gives its default NaN.
        r->cls = RealClass::InfNan;
        r->negative = true;
        // The top fraction bit is set as well as the leading bit, so PackReal sees a NaN and not
        // an infinity.
        r->mantissa = uint64_t(3) << 62;
    }
    return true;
}

// Keeps the top bits of m after shifting right by s, rounded to nearest with
// ties to even.
uint64_t ShiftRounded(uint64_t m, unsigned s) {
    if (s == 0) return m;
    // Beyond 64 places any m is less than half a unit and rounds to 0. At exactly 64 it can still
    // reach half, so that case is computed, without the undefined shift.
    if (s > 64) return 0;
    uint64_t kept = s == 64 ? 0 : m >> s;
    uint64_t rest = s == 64 ? m : m & ((uint64_t(1) << s) - 1);
    uint64_t half = uint64_t(1) << (s - 1);
    // With s = 2, binary 1011 has rest 3, above half, and gives 3; 1010 ties and stays at the even
    // 2; 1110 ties at 3 and goes up to 4.
    if (rest > half || (rest == half && (kept & 1))) ++kept;
    return kept;
}

// keep_signalling: a NaN keeps its bits as they are (a copy between types of
// one layout); otherwise it is made quiet, as the processor's conversions do.
bool PackReal(const MadTypeInfoRecord &t, const UnpackedReal &r, void *value, bool keep_signalling) {
    RealFields f;
    if (!RealLayoutOf(t, &f)) return false;
    unsigned precision = f.implicit ? f.mantissa_width + 1 : f.mantissa_width;  // significant bits
    U128 sign = U128(r.negative ? 1 : 0) << t.top_bit;
    // Held in 128 bits because the 10-byte layout shifts it up by 64.
    U128 exponent_field = 0;
    uint64_t mantissa_field = 0;
    uint64_t lead_in_field = f.implicit ? 0 : uint64_t(1) << (f.mantissa_width - 1);
    auto infinity = [&] {
        exponent_field = f.max_exponent;
        mantissa_field = lead_in_field;
    };
    switch (r.cls) {
    case RealClass::Zero:
        break;
    case RealClass::InfNan: {
        infinity();
        uint64_t fraction = r.mantissa << 1;  // the bits behind the leading bit
        if (fraction != 0) {
            // A NaN: keep what fits of its payload, and make it quiet.
            unsigned fraction_width = f.implicit ? f.mantissa_width : f.mantissa_width - 1;
            uint64_t kept = fraction >> (64 - fraction_width);
            // This bit also keeps a NaN from becoming an infinity when its set payload bits were
            // all cut off. With keep_signalling the layouts agree and nothing is cut.
            if (!keep_signalling) kept |= uint64_t(1) << (fraction_width - 1);
            mantissa_field |= kept;
        }
        break;
    }
    case RealClass::Finite: {
        long biased = static_cast<long>(r.exponent) + f.bias;
        unsigned shift = 64 - precision;
        if (biased < 1) {
            // A denormal: shift on until the exponent reaches 0. Rounding may
            // carry into the lowest exponent bit, which gives the smallest
            // normal number, as it should.
            long extra = 1 - biased;
            // The cap at 65 makes anything smaller 0. For 2^-149 in a 4-byte real, biased is -22,
            // extra 23 and shift 40, so bit 63 moves down 63 places and the field is 1.
            uint64_t m = ShiftRounded(r.mantissa, static_cast<unsigned>(extra + shift > 65 ? 65 : extra + shift));
            if (f.implicit) {
                exponent_field = m >> f.mantissa_width;
                mantissa_field = m & static_cast<uint64_t>(Mask(f.mantissa_width));
            } else {
                // With an explicit leading bit the carry lands on that bit.
                mantissa_field = m;
                if ((m >> (f.mantissa_width - 1)) & 1) exponent_field = 1;
            }
            break;
        }
        uint64_t m = ShiftRounded(r.mantissa, shift);
        // In a 4-byte real, 24 set bits rounded up give 2^24, one bit too many; halving that and
        // raising the exponent keeps the value. At 64 bits of precision nothing was rounded.
        if (precision < 64 && (m >> precision) != 0) {  // rounding carried out
            m >>= 1;
            ++biased;
        }
        // Tested after the carry, because rounding up can itself push the largest finite exponent
        // over into infinity.
        if (biased >= static_cast<long>(f.max_exponent)) {
            infinity();
            break;
        }
        exponent_field = static_cast<U128>(biased);
        mantissa_field = f.implicit ? m & static_cast<uint64_t>(Mask(f.mantissa_width)) : m;
        break;
    }
    }
    StoreBits(t, sign | (exponent_field << f.mantissa_width) | mantissa_field, value);
    return true;
}

// ---------------------------------------------------------------- texts

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Digits of an unsigned value by repeated 64-bit division, padded with zeros
// in radix 2 and 16 to the width in bits. Returns the length written to out.
unsigned UnsignedDigits(uint64_t value, unsigned radix, unsigned width_bits, char *out) {
    char tmp[64];
    unsigned n = 0;
    Unsigned64 v = U64FromNative(value), r = U64FromNative(radix), rem;
    // Runs at least once, so 0 gives one digit and not an empty text.
    do {
        U64Div(v, r, &v, &rem);
        tmp[n++] = kDigits[U64Low32(rem)];
    } while (U64Test(v));
    // Radix 2 and 16 show the type's full width: 0x2A of a 16-bit type becomes 002A.
    unsigned pad = radix == 2 ? width_bits : radix == 16 ? width_bits / 4 : 0;
    unsigned len = 0;
    while (n + len < pad && len < 64) out[len++] = '0';
    while (n > 0) out[len++] = tmp[--n];
    return len;
}

unsigned Prefix(uint16_t radix, RadixPrefixFn *radix_prefix, char *out) {
    if (radix_prefix == nullptr) return 0;
    char buf[16];
    uint16_t n = radix_prefix(radix, sizeof buf, buf);
    // A reported length that exceeds the buffer is cut to 15, so the copy stays inside buf.
    if (n >= sizeof buf) n = sizeof buf - 1;
    memcpy(out, buf, n);
    return n;
}

// The sign goes before the prefix: -31 of an 8-bit type in radix 16 reads -0x1F if the callback
// supplies 0x. No terminating zero is written; callers go by the length, at most 1 + 15 + 64 = 80.
unsigned NumberText(uint64_t value, bool negative, uint16_t radix, unsigned width_bits, RadixPrefixFn *radix_prefix,
                    char *out) {
    unsigned n = 0;
    if (negative) out[n++] = '-';
    n += Prefix(radix, radix_prefix, out + n);
    n += UnsignedDigits(value, radix, width_bits, out + n);
    return n;
}

// Widens the value to the 10-byte real, lets snprintf make the digits and rebuilds the text with a
// fixed sign and exponent form: a 4-byte 1.5 becomes +1.500000E+0000. Returns 0 when the
// conversion fails.
unsigned RealDecimalText(const MadTypeInfoRecord &type, const void *value, char *out, unsigned room) {
    MadTypeInfoRecord ext;
    MADHostTypeInfo(kMadTypeReal, 10, &ext);
    uint8_t bytes[16] = {};
    if (!HostTypeConvert(type, value, ext, bytes, 0)) return 0;
    long double v;
    static_assert(sizeof(long double) >= 10, "the host's long double is the 10-byte real");
    memcpy(&v, bytes, sizeof v < 16 ? sizeof v : 16);
    RealFields f;
    RealLayoutOf(type, &f);
    unsigned mantissa_bits = f.implicit ? f.mantissa_width + 1 : f.mantissa_width;
    // 30103/100000 approximates log10(2), so the digit count follows the mantissa: 24 bits give 7,
    // 53 give 15, 64 give 19.
    int digits = static_cast<int>(mantissa_bits * 30103u / 100000u);
    if (digits < 1) digits = 1;
    char text[128];
    snprintf(text, sizeof text, "%.*Le", digits - 1, v);
    const char *p = text;
    char sign = '+';
    if (*p == '-') {
        sign = '-';
        ++p;
    }
    if (*p < '0' || *p > '9') return static_cast<unsigned>(snprintf(out, room, "%s", text));  // inf, nan
    char first = *p++;
    const char *frac = "";
    char frac_buf[64] = "";
    if (*p == '.') {
        ++p;
        unsigned k = 0;
        while (*p >= '0' && *p <= '9' && k + 1 < sizeof frac_buf) frac_buf[k++] = *p++;
        frac_buf[k] = 0;
        frac = frac_buf;
    }
    int exponent = 0;
    if (*p == 'e' || *p == 'E') exponent = atoi(p + 1);
    return static_cast<unsigned>(snprintf(out, room, "%c%c.%sE%+4.4d", sign, first, frac, exponent));
}

}  // namespace

uint16_t MADHostTypeInfo(uint8_t kind, int16_t size, MadTypeInfoRecord *out) {
    MadTypeInfoRecord t;
    t.kind = kind & 0x1f;
    int bytes = size;
    switch (t.kind) {
    case kMadTypeInteger:
        t.encoding = kMadUnsigned;
        // The minus only marks the type as signed: -4 gives 32 bits in two's complement with top
        // bit 31.
        if (bytes < 0) {
            t.encoding = kMadTwosComplement;
            bytes = -bytes;
        }
        t.bits = static_cast<uint16_t>(bytes * 8);
        t.top_bit = static_cast<uint16_t>(t.bits - 1);
        break;
    case kMadTypeAddress:
        if (bytes == 8) bytes = 6;
        t.bits = static_cast<uint16_t>(bytes * 8);
        t.address.segment_width = 16;
        // The segment takes the top two bytes: 6 bytes put it at bit 32, 4 bytes at bit 16.
        t.address.segment_pos = static_cast<uint8_t>((bytes - 2) * 8);
        break;
    case kMadTypeReal: {
        t.bits = static_cast<uint16_t>(bytes * 8);
        t.encoding = kMadIeeeReal;
        t.real.flags = static_cast<uint8_t>((t.real.flags & kMadRealImplicitLeadingBit) | kMadRealHostFlag);
        t.top_bit = static_cast<uint16_t>(t.bits - 1);
        uint16_t width = 0, bias = 0;
        bool implicit = true;
        if (bytes == 4) {
            width = 8;
            bias = 127;
        } else if (bytes == 8) {
            width = 11;
            bias = 1023;
        } else if (bytes == 10) {
            width = 15;
            bias = 16383;
            implicit = false;
        }
        if (width != 0) {
            t.real.exponent_width = width;
            t.real.exponent_width_minus1 = static_cast<uint16_t>(width - 1);
            t.real.exponent_bias = bias;
            // The exponent sits right under the sign, as RealLayoutOf demands: 31 - 8 = 23, 63 -
            // 11 = 52, 79 - 15 = 64.
            t.real.exponent_pos = static_cast<uint8_t>(t.top_bit - width);
            t.real.flags = static_cast<uint8_t>((implicit ? kMadRealImplicitLeadingBit : 0) | kMadRealHostFlag);
            t.real.zero = 0;
        }
        break;
    }
    default:
        t.bits = static_cast<uint16_t>(bytes * 8);
        break;
    }
    *out = t;
    return 2;
}

bool HostTypeConvert(const MadTypeInfoRecord &src_type, const void *src, const MadTypeInfoRecord &dst_type, void *dst,
                     uint16_t default_segment) {
    if (src_type.plugin_only || dst_type.plugin_only || src_type.kind != dst_type.kind) return false;
    switch (src_type.kind) {
    case kMadTypeInteger: {
        uint64_t v;
        if (!LoadInteger(src_type, src, &v) || !WholeBytes(dst_type) || dst_type.bits > 64) return false;
        // The source's sign decides the widening and the destination's encoding is not consulted:
        // 0xFF becomes 0xFFFFFFFF from a signed byte, 0x000000FF from an unsigned one. A value too
        // large is cut without an error.
        StoreBits(dst_type, v, dst);
        return true;
    }
    case kMadTypeAddress: {
        uint32_t offset;
        uint16_t segment;
        AddressFields f;
        if (!LoadAddress(src_type, src, default_segment, &offset, &segment) || !AddressLayoutOf(dst_type, &f))
            return false;
        return StoreAddress(dst_type, offset, segment, dst);
    }
    case kMadTypeReal: {
        UnpackedReal r{};
        RealFields f, g;
        if (!RealLayoutOf(dst_type, &f) || !RealLayoutOf(src_type, &g) || !UnpackReal(src_type, src, &r)) return false;
        // Byte order is not compared, so a NaN that only changes its byte order keeps its bits.
        bool same_layout = f.mantissa_width == g.mantissa_width && f.exponent_width == g.exponent_width &&
                           f.bias == g.bias && f.implicit == g.implicit;
        return PackReal(dst_type, r, dst, same_layout);
    }
    default:
        return false;
    }
}

uint16_t CopyPluginText(const char *text, uint16_t length, char *buf, uint16_t size) {
    return static_cast<uint16_t>(text::CopyText(text, length, buf, size));
}

MadStatus HostTypeToString(uint16_t radix, const MadTypeInfoRecord &type, const void *value, uint16_t *length,
                           char *buf, RadixPrefixFn *radix_prefix) {
    // kDigits has symbols up to radix 36, and repeated division by 1 would never reach 0.
    if (type.plugin_only || radix < 2 || radix > 36) return 2;
    char text[256];
    unsigned n = 0;
    switch (type.kind) {
    case kMadTypeInteger: {
        uint64_t v;
        if (!LoadInteger(type, value, &v)) return 2;
        bool negative = type.encoding == kMadTwosComplement && (v >> 63) != 0;
        // Unsigned negation also holds for the most negative value: 0x8000000000000000 stays as it
        // is and prints as 9223372036854775808 after the minus.
        if (negative) v = 0 - v;
        n = NumberText(v, negative, radix, type.bits, radix_prefix, text);
        break;
    }
    case kMadTypeAddress: {
        uint32_t offset;
        uint16_t segment;
        AddressFields f;
        if (!AddressLayoutOf(type, &f) || !LoadAddress(type, value, 0, &offset, &segment)) return 2;
        if (f.has_segment) {
            n = NumberText(segment, false, radix, 16, radix_prefix, text);
            text[n++] = ':';
        }
        n += NumberText(offset, false, radix, f.offset_width, radix_prefix, text + n);
        break;
    }
    case kMadTypeReal:
        if (radix == 10) {
            RealFields f;
            if (!RealLayoutOf(type, &f)) return 2;
            n = RealDecimalText(type, value, text, sizeof text);
            if (n == 0 || n >= sizeof text) return 2;
        } else if (radix == 16) {
            if (!WholeBytes(type)) return 2;
            const auto *p = static_cast<const uint8_t *>(value);
            unsigned bytes = ByteSize(type);
            for (unsigned i = 0; i < bytes; ++i) {
                // Shows the raw bits, most significant byte first and without a prefix: a
                // little-endian 4-byte 1.0 reads 3F800000.
                uint8_t b = type.big_endian ? p[i] : p[bytes - 1 - i];
                text[n++] = kDigits[b >> 4];
                text[n++] = kDigits[b & 15];
            }
        } else {
            return 2;
        }
        break;
    default:
        return 2;
    }
    *length = CopyPluginText(text, static_cast<uint16_t>(n), buf, *length);
    return 0;
}
