/*
 * Checks the host's own type descriptions, its conversions between integers, addresses and reals,
 * and its rendering of values as text. Records come from Info, and tests alter single fields of a
 * copy to reach cases such as big-endian data or types reserved for the plug-in. Real conversions
 * are compared with what the processor's own casts give for random bit patterns, so these tests
 * expect a little-endian machine whose long double is the 80-bit extended format. The text tests
 * go through Text, which also checks the returned length against the string written.
 */
#include "hosting/mad_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

// A negative size asks for a signed integer: size -1 reads 0xff as -1, size 1 reads it as 255. The
// record starts uninitialised, so its contents rest on the call filling it.
MadTypeInfoRecord Info(uint8_t kind, int16_t size) {
    MadTypeInfoRecord t;
    EXPECT_EQ(MADHostTypeInfo(kind, size, &t), 2);
    return t;
}

// The record's bytes at their stated offsets.
TEST(HostTypeInfo, DescribesTheStandardTypes) {
    struct Case {
        uint8_t kind;
        int16_t size;
        uint8_t want[20];
    } cases[] = {
        {1, -2, {1, 0, 16, 0, 15, 0, 1, 0}},
        {1, 4, {1, 0, 32, 0, 31, 0, 0, 0}},
        {2, 4, {2, 0, 32, 0, 0, 0, 0, 0, 16, 16}},
        {2, 8, {2, 0, 48, 0, 0, 0, 0, 0, 32, 16}},  // 8 bytes are taken as 16:32
        {4, 4, {4, 0, 32, 0, 31, 0, 3, 0, 127, 0, 23, 0x82, 0, 0, 8, 0, 7, 0, 0, 0}},
        {4, 8, {4, 0, 64, 0, 63, 0, 3, 0, 0xff, 3, 52, 0x82, 0, 0, 11, 0, 10, 0, 0, 0}},
        {4, 10, {4, 0, 80, 0, 79, 0, 3, 0, 0xff, 0x3f, 64, 0x02, 0, 0, 15, 0, 14, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        MadTypeInfoRecord t = Info(c.kind, c.size);
        uint8_t got[20];
        memcpy(got, &t, 20);
        // The kind is cast to int because a uint8_t would be streamed as a character.
        for (int i = 0; i < 20; ++i) EXPECT_EQ(got[i], c.want[i]) << int(c.kind) << "/" << c.size << " byte " << i;
    }
}

template <typename T>
void Bytes(const T &v, uint8_t *out, size_t n) {
    // Clears 16 bytes whatever n is, so out must have room for 16. Passing 10 for a long double
    // leaves its padding out of the comparison.
    memset(out, 0, 16);
    memcpy(out, &v, n);
}

// Random bit patterns of every class: zeros, denormals, normals, infinities
// and NaNs of both signs.
uint64_t RandomBits(std::mt19937_64 &rng, unsigned mantissa_bits, unsigned exponent_bits) {
    uint64_t sign = rng() & 1;
    // Shifting a 64-bit value by 64 is undefined, so that width starts from 0, and 0 - 1 wraps to
    // a mask of all ones.
    uint64_t mantissa = rng() & ((mantissa_bits == 64 ? 0 : uint64_t(1) << mantissa_bits) - 1);
    uint64_t max_exp = (uint64_t(1) << exponent_bits) - 1;
    uint64_t exponent;
    // The special classes get four of six draws, since uniformly random bits would seldom produce
    // a zero or an infinity.
    switch (rng() % 6) {
    case 0: exponent = 0; break;                                         // zero or denormal
    case 1: exponent = max_exp; break;                                   // infinity or NaN
    case 2: exponent = 0; mantissa = 0; break;                           // signed zero
    case 3: exponent = max_exp; mantissa = 0; break;                     // infinity
    // Keeps clear of both reserved exponents: with 8 exponent bits max_exp is 255 and the result
    // lies in 1 to 254.
    default: exponent = 1 + rng() % (max_exp - 1); break;                // normal
    }
    if (mantissa_bits == 64) return mantissa;  // the 10-byte case builds its own
    return (sign << (mantissa_bits + exponent_bits)) | (exponent << mantissa_bits) | mantissa;
}

// The extended format stores its leading mantissa bit explicitly as bit 63, so each case except
// zero and denormal must set it to form a valid number.
long double RandomExtended(std::mt19937_64 &rng) {
    uint64_t mantissa = rng();
    uint16_t exponent;
    switch (rng() % 6) {
    // Shifting by 1 to 62 clears bit 63 and varies the number of leading zeros that a conversion
    // has to normalise.
    case 0: exponent = 0; mantissa >>= 1 + rng() % 62; break;                         // denormal
    case 1: exponent = 0x7fff; mantissa |= uint64_t(1) << 63; break;                  // NaN
    case 2: exponent = 0; mantissa = 0; break;                                        // zero
    case 3: exponent = 0x7fff; mantissa = uint64_t(1) << 63; break;                   // infinity
    // Gives biased exponents 15283 to 17482, about 1100 either side of 1.0. That straddles the
    // limits of double, so narrowing meets overflow, denormal results and underflow as well as
    // plain rounding.
    case 4: exponent = static_cast<uint16_t>(16383 - 1100 + rng() % 2200);           // near double's range
            mantissa |= uint64_t(1) << 63; break;
    default: exponent = static_cast<uint16_t>(1 + rng() % 0x7ffe); mantissa |= uint64_t(1) << 63; break;
    }
    // The sign is the top bit of the 16-bit word that holds the exponent.
    if (rng() & 1) exponent |= 0x8000;
    uint8_t bytes[16] = {};
    memcpy(bytes, &mantissa, 8);
    memcpy(bytes + 8, &exponent, 2);
    long double v;
    memcpy(&v, bytes, sizeof v);
    return v;
}

void ExpectConverts(const MadTypeInfoRecord &from, const uint8_t *src, const MadTypeInfoRecord &to,
                    const uint8_t *want, size_t n, int i) {
    uint8_t got[16] = {};
    // A fatal assertion in a helper returns from the helper alone; the caller carries on and
    // notices the failure through HasFailure.
    ASSERT_TRUE(HostTypeConvert(from, src, to, got, 0));
    if (memcmp(got, want, n) != 0) {
        std::string g, w;
        char hex[4];
        // Runs from the last byte down so the hex reads most significant digit first. The
        // decrement inside the test keeps the unsigned index from wrapping below zero.
        for (size_t k = n; k-- > 0;) {
            snprintf(hex, sizeof hex, "%02x", got[k]);
            g += hex;
            snprintf(hex, sizeof hex, "%02x", want[k]);
            w += hex;
        }
        ADD_FAILURE() << "case " << i << " " << from.bits << "->" << to.bits << " got " << g << " want " << w;
    }
}

TEST(HostTypeConvert, RealsAgreeWithTheProcessorByteForByte) {
    const MadTypeInfoRecord f4 = Info(4, 4), f8 = Info(4, 8), f10 = Info(4, 10);
    // The fixed seed repeats the same sequence, so a reported case number can be reached again.
    std::mt19937_64 rng(1227);
    int failures = 0;
    for (int i = 0; i < 100000 && failures == 0; ++i) {
        uint8_t src[16], want[16];
        uint32_t fb = static_cast<uint32_t>(RandomBits(rng, 23, 8));
        float f;
        memcpy(&f, &fb, 4);
        // Reading through a volatile keeps the casts below as real run-time conversions. The
        // source bytes are taken from fb rather than f, so a NaN's bits reach the host exactly as
        // drawn.
        volatile float vf = f;
        Bytes(fb, src, 4);
        Bytes(static_cast<long double>(vf), want, 10);
        ExpectConverts(f4, src, f10, want, 10, i);
        Bytes(static_cast<double>(vf), want, 8);
        ExpectConverts(f4, src, f8, want, 8, i);

        uint64_t db = RandomBits(rng, 52, 11);
        double d;
        memcpy(&d, &db, 8);
        volatile double vd = d;
        Bytes(db, src, 8);
        Bytes(static_cast<long double>(vd), want, 10);
        ExpectConverts(f8, src, f10, want, 10, i);
        Bytes(static_cast<float>(vd), want, 4);
        ExpectConverts(f8, src, f4, want, 4, i);

        volatile long double ve = RandomExtended(rng);
        long double e = ve;
        Bytes(e, src, 10);
        Bytes(static_cast<double>(ve), want, 8);
        ExpectConverts(f10, src, f8, want, 8, i);
        Bytes(static_cast<float>(ve), want, 4);
        ExpectConverts(f10, src, f4, want, 4, i);
        // Converting to the same type must return all ten bytes unchanged.
        ExpectConverts(f10, src, f10, src, 10, i);
        // Ends the loop after the first failing round, which would otherwise be followed by
        // thousands of similar reports.
        failures = ::testing::Test::HasFailure() ? 1 : 0;
    }
}

TEST(HostTypeConvert, ZerosKeepTheirSignAndByteOrderIsHonoured) {
    const MadTypeInfoRecord f4 = Info(4, 4), f10 = Info(4, 10);
    uint8_t zero[4] = {0, 0, 0, 0}, negative_zero[4] = {0, 0, 0, 0x80}, out[10];
    ASSERT_TRUE(HostTypeConvert(f4, zero, f10, out, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 10), std::string(10, '\0'));
    ASSERT_TRUE(HostTypeConvert(f4, negative_zero, f10, out, 0));
    // The last byte of the little-endian ten holds the sign bit.
    EXPECT_EQ(out[9], 0x80);

    MadTypeInfoRecord big = f4;
    big.big_endian = 1;
    const uint8_t one_be[4] = {0x3f, 0x80, 0, 0};  // 1.0f, big-endian
    uint8_t one_le[4];
    ASSERT_TRUE(HostTypeConvert(big, one_be, f4, one_le, 0));
    float f;
    memcpy(&f, one_le, 4);
    EXPECT_EQ(f, 1.0f);

    MadTypeInfoRecord s1 = Info(1, -1), u2 = Info(1, 2), s4 = Info(1, -4), u2be = u2;
    u2be.big_endian = 1;
    uint8_t ff = 0xff, word[4];
    ASSERT_TRUE(HostTypeConvert(s1, &ff, s4, word, 0));
    EXPECT_EQ(bytes::get32(word), 0xffffffffu);
    // The source's sign decides the widening, even into an unsigned type. 0xffff looks the same in
    // either byte order, so the 0x1234 case below is the one that tests swapping.
    ASSERT_TRUE(HostTypeConvert(s1, &ff, u2be, word, 0));
    EXPECT_EQ(bytes::get16(word), 0xffff);
    uint8_t be[2] = {0x12, 0x34};
    ASSERT_TRUE(HostTypeConvert(u2be, be, u2, word, 0));
    EXPECT_EQ(bytes::get16(word), 0x1234);

    // Kinds differ, or the plug-in alone may convert: the host gives up.
    EXPECT_FALSE(HostTypeConvert(s1, &ff, f4, word, 0));
    MadTypeInfoRecord own = s4;
    own.plugin_only = 1;
    EXPECT_FALSE(HostTypeConvert(s1, &ff, own, word, 0));
}

TEST(HostTypeConvert, AddressesTakeTheDefaultSegmentWhenTheyHaveNone) {
    MadTypeInfoRecord near32 = Info(2, 4), far32 = Info(2, 6), far16 = Info(2, 4);
    near32.address.segment_width = 0;
    uint8_t src[4] = {0x78, 0x56, 0x34, 0x12}, dst[6];
    // With a segment width of 0 the source is a bare offset, and the last argument, 0x1b, fills
    // the segment.
    ASSERT_TRUE(HostTypeConvert(near32, src, far32, dst, 0x1b));
    const uint8_t want[6] = {0x78, 0x56, 0x34, 0x12, 0x1b, 0};
    EXPECT_EQ(0, memcmp(dst, want, 6));
    // The source has its own segment here, so 0x1b is kept and the default of 0 is ignored; the
    // offset 0x12345678 becomes 0x5678.
    ASSERT_TRUE(HostTypeConvert(far32, want, far16, dst, 0));  // offset cut to 16 bits
    const uint8_t want16[4] = {0x78, 0x56, 0x1b, 0};
    EXPECT_EQ(0, memcmp(dst, want16, 4));
    MadTypeInfoRecord odd = far32;
    // Bit 20 is not a byte boundary, and the host declines such a layout.
    odd.address.segment_pos = 20;
    EXPECT_FALSE(HostTypeConvert(odd, want, far16, dst, 0));
}

// Radixes other than 2, 10 and 16 get a visible "0?", which shows that the prefix was asked for
// with the radix in use.
uint16_t TestPrefix(uint16_t radix, uint16_t size, char *buf) {
    if (radix == 10) return 0;  // the default radix
    const char *p = radix == 16 ? "0x" : radix == 2 ? "0y" : "0?";
    return CopyPluginText(p, 2, buf, size);
}

std::string Text(uint16_t radix, const MadTypeInfoRecord &t, const void *value, uint16_t size = 64) {
    // The initial text would show through if the conversion succeeded without writing anything.
    char buf[64] = "untouched";
    // Goes in as the buffer size and comes back as the full text length, which may exceed what was
    // stored.
    uint16_t length = size;
    EXPECT_EQ(HostTypeToString(radix, t, value, &length, buf, TestPrefix), 0);
    EXPECT_EQ(strlen(buf), std::min<size_t>(length, size ? size - 1 : 0));
    return buf;
}

TEST(HostTypeToString, NumbersAddressesAndReals) {
    uint16_t u = 0x1f;
    // Two bytes are padded to four hex digits, so the width of the type shows in the text.
    EXPECT_EQ(Text(16, Info(1, 2), &u), "0x001F");
    uint8_t m1 = 0xff;
    EXPECT_EQ(Text(10, Info(1, -1), &m1), "-1");
    EXPECT_EQ(Text(10, Info(1, 1), &m1), "255");
    // Reads just the first byte of u, 0x1f, and pads it to eight binary digits.
    EXPECT_EQ(Text(2, Info(1, 1), &u), "0y00011111");
    // Its magnitude, 9223372036854775808, does not fit in a signed 64-bit integer, so negating it
    // as one would overflow.
    int64_t most_negative = INT64_MIN;
    EXPECT_EQ(Text(10, Info(1, -8), &most_negative), "-9223372036854775808");
    uint64_t all = ~0ull;
    EXPECT_EQ(Text(36, Info(1, 8), &all), "0?3W5E11264SGSF");

    const uint8_t far[6] = {0x10, 0x32, 0x54, 0x76, 0x1b, 0x00};
    // Segment and offset are each padded to their own width, 4 and 8 digits, and each takes a
    // prefix.
    EXPECT_EQ(Text(16, Info(2, 6), far), "0x001B:0x76543210");

    float one = 1.0f;
    EXPECT_EQ(Text(10, Info(4, 4), &one), "+1.000000E+0000");
    double third = -1.0 / 3e300;
    // An 8-byte real shows 14 digits after the point where a 4-byte one shows 6; both use a
    // four-digit exponent.
    EXPECT_EQ(Text(10, Info(4, 8), &third), "-3.33333333333333E-0301");
    double d = 1.5;
    EXPECT_EQ(Text(16, Info(4, 8), &d), "3FF8000000000000");  // bytes, no prefix
    float inf = INFINITY;
    EXPECT_EQ(Text(10, Info(4, 4), &inf), "inf");

    // The text is cut to the buffer but the full length is returned.
    char small[3];
    uint16_t length = sizeof small;
    ASSERT_EQ(HostTypeToString(16, Info(1, 2), &u, &length, small, TestPrefix), 0);
    EXPECT_EQ(length, 6);
    EXPECT_STREQ(small, "0x");
    length = 0;
    // A null buffer with length 0 is a way to measure: the result is still 6, two for the prefix
    // and four digits.
    ASSERT_EQ(HostTypeToString(16, Info(1, 2), &u, &length, nullptr, TestPrefix), 0);
    EXPECT_EQ(length, 6);

    // What the host leaves to the plug-in.
    length = 10;
    EXPECT_EQ(HostTypeToString(8, Info(4, 8), &d, &length, small, TestPrefix), 2);
    EXPECT_EQ(HostTypeToString(1, Info(1, 2), &u, &length, small, TestPrefix), 2);
    MadTypeInfoRecord own = Info(1, 2);
    own.plugin_only = 1;
    EXPECT_EQ(HostTypeToString(16, own, &u, &length, small, TestPrefix), 2);
}

}  // namespace
