// binary128 texts against the C run time's own quad formatting (libquadmath's
// "%.36QG"), over the boundaries and over random bit patterns of every
// exponent.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <cstring>
#include <random>
#include <string>

#include "dravik/h/quad_real.h"

namespace {

std::string Ours(const uint8_t *bytes, int digits = kQuadRealDigits) {
    char text[128];
    QuadRealToText(bytes, digits, text, sizeof text);
    return text;
}

// The Q in the format tells quadmath_snprintf that the argument is a __float128, and the star
// takes the digit count from the argument before it.
std::string Theirs(__float128 v, int digits = kQuadRealDigits) {
    char text[128];
    quadmath_snprintf(text, sizeof text, "%.*QG", digits, v);
    return text;
}

// Copies the value's object bytes, so the converter under test sees exactly the bits the run time
// formats, in the host's byte order.
void ExpectSame(__float128 v, int digits = kQuadRealDigits) {
    uint8_t bytes[16];
    std::memcpy(bytes, &v, sizeof bytes);
    EXPECT_EQ(Ours(bytes, digits), Theirs(v, digits));
}

TEST(QuadReal, BoundariesAndRoundingAreTheRunTimes) {
    for (const char *text : {"1.5", "-0.375", "1.18973149535723176508575932662800702e4932",
                             "-1.18973149535723176508575932662800702e4932", "3.36210314311209350626267781732175260e-4932",
                             "6.47517511943802511092443895822764655e-4966", "1.92592994438723585305597794258492732e-34",
                             "1.00000000000000000000000000000000019", "0.0001", "0.00001", "1e35", "1e36", "123456789",
                             "0.333333333333333333333333333333333333", "-0.666666666666666666666666666666666667",
                             "9.9999999999999999999999999999999999999e35", "0.5", "1024"})
        ExpectSame(strtoflt128(text, nullptr));
    // fewer digits round half to even
    ExpectSame(strtoflt128("2.5", nullptr), 1);
    // A tie again: 3.5 goes up to 4 while 2.5 above goes down to 2, so plain rounding up would
    // fail on 2.5 and truncation on 3.5.
    ExpectSame(strtoflt128("3.5", nullptr), 1);
    // Rounding 9.96 to two digits carries into a new leading digit and gives 10, so the exponent
    // must be taken after rounding.
    ExpectSame(strtoflt128("9.96", nullptr), 2);
}

TEST(QuadReal, RandomValuesOfEveryExponentAreTheRunTimes) {
    std::mt19937_64 random(128);
    int differences = 0;
    for (int i = 0; i < 1000; ++i) {
        uint8_t bytes[16];
        uint64_t low = random(), high = random();
        std::memcpy(bytes, &low, 8);
        std::memcpy(bytes + 8, &high, 8);
        if ((bytes[15] & 0x7F) == 0x7F && bytes[14] == 0xFF) continue;  // infinities and NaNs below
        __float128 v;
        std::memcpy(&v, bytes, sizeof v);
        // The counter moves only on a mismatch, because the && skips it otherwise. The first ten
        // are printed and the rest are only counted for the check below.
        if (Ours(bytes) != Theirs(v) && ++differences <= 10) ADD_FAILURE() << Ours(bytes) << " vs " << Theirs(v);
    }
    EXPECT_EQ(differences, 0);
}

TEST(QuadReal, ZeroAndTheSpecialValuesReadAsTheDebuggersReals) {
    uint8_t bytes[16] = {};
    EXPECT_EQ(Ours(bytes), "0.");
    // Byte 15 holds the sign bit and the top seven exponent bits, so 0x80 alone is negative zero.
    bytes[15] = 0x80;
    EXPECT_EQ(Ours(bytes), "-0");
    bytes[15] = 0x7F;
    // With 0x7F above it, this sets all fifteen exponent bits over a zero fraction, which is an
    // infinity.
    bytes[14] = 0xFF;
    EXPECT_EQ(Ours(bytes), "INF");
    bytes[15] = 0xFF;
    EXPECT_EQ(Ours(bytes), "-INF");
    // One nonzero fraction bit turns the infinity into a NaN, and the sign set before still shows.
    bytes[0] = 1;
    EXPECT_EQ(Ours(bytes), "-NAN");
    char small[6];
    // The result is the text's length without the terminator: "-NAN" is 4 and fits the six bytes.
    EXPECT_EQ(QuadRealToText(bytes, kQuadRealDigits, small, sizeof small), 4u);
}

}  // namespace
