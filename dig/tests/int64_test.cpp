/*
 * Checks the 64-bit routines against the compiler's own arithmetic, first over a large random
 * table and then on chosen edge cases. The small helpers turn native values into the tested type
 * and back, so each expectation is stated in native numbers. Later tests cover results stored over
 * operands, a zero divisor and the byte order.
 */
#include "dig/int64.h"

#include <gtest/gtest.h>

#include <random>

namespace {

Unsigned64 N(uint64_t v) { return U64FromNative(v); }
Unsigned64 S(int64_t v) { return U64FromNative(static_cast<uint64_t>(v)); }
int64_t Signed(const Unsigned64 &v) { return static_cast<int64_t>(U64ToNative(v)); }
int Sign(__int128 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Values that exercise carries between the halves and the sign bit, mixed
// with uniformly random ones.
uint64_t Interesting(std::mt19937_64 &rng) {
    static const uint64_t edges[] = {0, 1, 2, 0xffffffffull, 0x100000000ull, 0x7fffffffffffffffull,
                                     0x8000000000000000ull, ~0ull, 0xffff, 0x10000, 0x80000000ull};
    // The low two bits pick the kind of value, and the edge index comes from bits 8 and up so that
    // it does not depend on that choice. Half of the draws fall to the default and are plain
    // random numbers.
    uint64_t r = rng();
    switch (r % 4) {
    case 0: return edges[(r >> 8) % std::size(edges)];
    // Here r % 4 is 1, so the shift is one of 1, 5, 9 and so on up to 61.
    case 1: return r >> (r % 64);  // small and mid-sized values
    default: return rng();
    }
}

TEST(Int64, AgreesWithNativeArithmeticOnARandomTable) {
    // The fixed seed gives the same table on every run, so a failure can be repeated.
    std::mt19937_64 rng(20261227);
    for (int i = 0; i < 200000; ++i) {
        uint64_t a = Interesting(rng), b = Interesting(rng);
        Unsigned64 r, q, rem;
        U64Add(N(a), N(b), &r);
        ASSERT_EQ(U64ToNative(r), a + b);
        U64Sub(N(a), N(b), &r);
        ASSERT_EQ(U64ToNative(r), a - b);
        U64Mul(N(a), N(b), &r);
        // The 128-bit product cut to its low 64 bits is the wrapped result the routine must give.
        ASSERT_EQ(U64ToNative(r), static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b));
        ASSERT_EQ(U64Cmp(N(a), N(b)), a > b ? 1 : a < b ? -1 : 0);
        int64_t sa = static_cast<int64_t>(a), sb = static_cast<int64_t>(b);
        ASSERT_EQ(I64Cmp(N(a), N(b)), sa > sb ? 1 : sa < sb ? -1 : 0);
        ASSERT_EQ(I64Test(N(a)), Sign(sa));
        if (b != 0) {
            U64Div(N(a), N(b), &q, &rem);
            ASSERT_EQ(U64ToNative(q), a / b) << a << " / " << b;
            ASSERT_EQ(U64ToNative(rem), a % b);
            // Signed division on the magnitudes, so the most negative value
            // divides as 2^63: compute the reference in 128 bits.
            __int128 nq = static_cast<__int128>(sa) / sb, nr = static_cast<__int128>(sa) % sb;
            // The most negative value divided by -1 gives 2^63, which overflows a native int64_t
            // but fits the 128-bit reference; the cast then wraps it back to the most negative
            // value.
            I64Div(N(a), N(b), &q, &rem);
            ASSERT_EQ(U64ToNative(q), static_cast<uint64_t>(nq)) << sa << " / " << sb;
            ASSERT_EQ(U64ToNative(rem), static_cast<uint64_t>(nr));
        }
        // The count covers a whole byte, but just its low six bits matter: 200 shifts by 8.
        uint8_t count = static_cast<uint8_t>(rng());
        unsigned n = count & 63;
        U64ShiftLeft(N(a), count, &r);
        ASSERT_EQ(U64ToNative(r), a << n);
        U64ShiftRight(N(a), count, &r);
        ASSERT_EQ(U64ToNative(r), a >> n);
        I64ShiftRight(N(a), count, &r);
        ASSERT_EQ(Signed(r), sa >> n);
        I64Neg(N(a), &r);
        ASSERT_EQ(U64ToNative(r), 0 - a);
    }
}

TEST(Int64, ResultMayBeAnOperand) {
    Unsigned64 a = N(0xffffffffull), b = N(1);
    // The low half is all ones, so adding 1 must carry into the high half even though the result
    // overwrites an operand.
    U64Add(a, b, &a);
    EXPECT_EQ(U64ToNative(a), 0x100000000ull);
    Unsigned64 q = N(100), r;
    U64Div(q, N(7), &q, &r);
    EXPECT_EQ(U64ToNative(q), 14u);
    EXPECT_EQ(U64ToNative(r), 2u);
    // Both operands and the result are one object: 14 * 14 is 196.
    U64Mul(q, q, &q);
    EXPECT_EQ(U64ToNative(q), 196u);
}

TEST(Int64, EdgeCases) {
    Unsigned64 r, q, rem;
    I64Neg(N(0), &r);
    EXPECT_EQ(U64ToNative(r), 0u);
    I64Neg(N(1), &r);
    EXPECT_EQ(U64ToNative(r), ~0ull);
    // The most negative value has no positive counterpart and negates to itself.
    I64Neg(N(1ull << 63), &r);
    EXPECT_EQ(U64ToNative(r), 1ull << 63);

    U64Div(N((1ull << 40) + 5), N(1ull << 20), &q, &rem);
    EXPECT_EQ(U64ToNative(q), 1ull << 20);
    EXPECT_EQ(U64ToNative(rem), 5u);
    U64Div(N(~0ull), N(1ull << 63), &q, nullptr);  // top bit set: no shifting
    EXPECT_EQ(U64ToNative(q), 1u);

    // Quotients are cut toward zero and the remainder takes the dividend's sign: -7 is -3 * 2 - 1.
    I64Div(S(-7), S(2), &q, &rem);
    EXPECT_EQ(Signed(q), -3);
    EXPECT_EQ(Signed(rem), -1);
    I64Div(S(7), S(-2), &q, &rem);
    EXPECT_EQ(Signed(q), -3);
    EXPECT_EQ(Signed(rem), 1);

    U64ShiftLeft(N(1), 63, &r);
    EXPECT_EQ(U64ToNative(r), 1ull << 63);
    // A count of 64 masks to 0, so the value comes back unchanged instead of being shifted out.
    U64ShiftLeft(N(1), 64, &r);
    EXPECT_EQ(U64ToNative(r), 1u);
    I64ShiftRight(S(-2), 40, &r);
    EXPECT_EQ(Signed(r), -1);
    // A negative count shifts left and a positive one right: 3 becomes 48, and 48 becomes 3 again.
    U64Shift(N(3), -4, &r);
    EXPECT_EQ(U64ToNative(r), 48u);
    U64Shift(N(48), 4, &r);
    EXPECT_EQ(U64ToNative(r), 3u);

    // The same bits order differently: -1 is below 1 when signed, but the largest value when
    // unsigned.
    EXPECT_EQ(I64Cmp(S(-1), S(1)), -1);
    EXPECT_EQ(U64Cmp(S(-1), S(1)), 1);
    // The set bit lies in the high half alone, so a test of the low half would report zero.
    EXPECT_EQ(U64Test(N(1ull << 40)), 1);
    EXPECT_EQ(U64Test(N(0)), 0);

    I64FromI32(-5, &r);
    EXPECT_EQ(Signed(r), -5);
    // These are the 32 bits of -5, but the unsigned conversion must fill the high half with zeros,
    // not with the sign.
    U64FromU32(0xfffffffbu, &r);
    EXPECT_EQ(U64ToNative(r), 0xfffffffbull);
}

TEST(Int64, ZeroDivisorAnswersInsteadOfLooping) {
    Unsigned64 q = N(9), rem;
    // The quotient starts as 9, which shows that the 0 is really stored; the remainder is the
    // whole dividend.
    U64Div(N(1ull << 40), N(0), &q, &rem);
    EXPECT_EQ(U64ToNative(q), 0u);
    EXPECT_EQ(U64ToNative(rem), 1ull << 40);
}

TEST(Int64, SerialisesLeastSignificantWordFirst) {
    uint8_t buf[8];
    bytes::ByteWriter w(buf, sizeof buf);
    ASSERT_TRUE(EncodeInt64(w, N(0x0102030405060708ull)));
    const uint8_t want[] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(0, memcmp(buf, want, 8));
    bytes::ByteReader r(buf, 7);
    DecodeInt64(r);
    EXPECT_FALSE(r.ok());
}

}  // namespace
