// The arithmetic works on the two 32-bit halves, the widest integer the
// targets' own hosts had, so that results match those hosts bit for bit.
#include "dig/int64.h"

// Arithmetic, comparison and shifts on 64-bit values, done on their two 32-bit halves. Subtraction
// runs through I64Neg and U64Add, multiplication and long division through the shifts, U64Test and
// U64Cmp, and I64Div strips the signs before it hands the magnitudes to U64Div. Results that do
// not fit wrap modulo 2^64. Widening a negative value fills the high half with ones: -2 becomes
// low 0xfffffffe, high 0xffffffff.
void I64FromI32(int32_t value, Signed64 *result) {
    *result = U64FromHalves(static_cast<uint32_t>(value), value < 0 ? 0xffffffffu : 0);
}

void U64FromU32(uint32_t value, Unsigned64 *result) { *result = U64FromHalves(value, 0); }

void I64Neg(const Signed64 &value, Signed64 *result) {
    uint32_t low = ~U64Low32(value) + 1;
    uint32_t high = ~U64High32(value);
    // The +1 reaches the high half when the inverted low half wraps to 0, that is when the low
    // half was 0. The most negative value comes back unchanged.
    if (low == 0) ++high;
    *result = U64FromHalves(low, high);
}

void U64Add(const Unsigned64 &a, const Unsigned64 &b, Unsigned64 *result) {
    uint32_t a_low = U64Low32(a);
    uint32_t low = a_low + U64Low32(b);
    uint32_t high = U64High32(a) + U64High32(b);
    // An unsigned sum that wrapped is smaller than either operand: 0xffffffff + 2 leaves 1, so one
    // is carried.
    if (low < a_low) ++high;
    *result = U64FromHalves(low, high);
}

void U64Sub(const Unsigned64 &a, const Unsigned64 &b, Unsigned64 *result) {
    Unsigned64 negated;
    I64Neg(b, &negated);
    U64Add(a, negated, result);
}

void U64Mul(const Unsigned64 &a, const Unsigned64 &b, Unsigned64 *result) {
    Unsigned64 product;
    Unsigned64 multiplicand = a;
    Unsigned64 multiplier = b;
    // Shift and add, one round per multiplier bit up to its highest set one: 5 * 6 skips 5, then
    // adds 10 and 20.
    while (U64Test(multiplier)) {
        if (multiplier.word[0] & 1) U64Add(product, multiplicand, &product);
        U64ShiftLeft(multiplicand, 1, &multiplicand);
        U64ShiftRight(multiplier, 1, &multiplier);
    }
    *result = product;
}

void U64Div(const Unsigned64 &dividend, const Unsigned64 &divisor, Unsigned64 *quotient, Unsigned64 *remainder) {
    // The caller is to prevent a zero divisor; should one come anyway, answer
    // 0 remainder the dividend instead of shifting a zero divisor for ever.
    if (!U64Test(divisor)) {
        // Copied first, since quotient may be the dividend's own object and the next store would
        // clear it.
        Unsigned64 r = dividend;
        *quotient = Unsigned64{};
        if (remainder) *remainder = r;
        return;
    }
    if (U64High32(dividend) == 0 && U64High32(divisor) == 0) {
        uint32_t n = U64Low32(dividend);
        uint32_t d = U64Low32(divisor);
        Unsigned64 q = U64FromHalves(n / d, 0);
        Unsigned64 r = U64FromHalves(n % d, 0);
        *quotient = q;
        if (remainder) *remainder = r;
        return;
    }
    Unsigned64 rest = dividend;
    Unsigned64 d = divisor;
    Unsigned64 q;
    unsigned count = 0;
    // Lines the divisor up with the dividend. Stopping once bit 63 is set keeps the shift from
    // losing it.
    while (U64Cmp(rest, d) > 0 && (d.word[3] & 0x8000) == 0) {
        U64ShiftLeft(d, 1, &d);
        ++count;
    }
    // One more round than there were shifts, so the unshifted divisor is tried too. For
    // 0x100000000 / 0x60000000, count is 2 and the rounds give bits 0, 1, 0: quotient 2, remainder
    // 0x40000000.
    for (unsigned round = 0; round <= count; ++round) {
        U64ShiftLeft(q, 1, &q);
        if (U64Cmp(rest, d) >= 0) {
            q.word[0] |= 1;
            U64Sub(rest, d, &rest);
        }
        U64ShiftRight(d, 1, &d);
    }
    *quotient = q;
    if (remainder) *remainder = rest;
}

void I64Div(const Signed64 &dividend, const Signed64 &divisor, Signed64 *quotient, Signed64 *remainder) {
    Unsigned64 n = dividend;
    Unsigned64 d = divisor;
    bool negate_quotient = false;
    bool negate_remainder = false;
    // A negative dividend flips both results, a negative divisor just the quotient: 7 / -2 gives
    // -3 remainder 1, -7 / 2 gives -3 remainder -1.
    if (I64Test(n) < 0) {
        I64Neg(n, &n);
        negate_quotient = negate_remainder = true;
    }
    if (I64Test(d) < 0) {
        I64Neg(d, &d);
        negate_quotient = !negate_quotient;
    }
    Unsigned64 q, r;
    U64Div(n, d, &q, &r);
    if (negate_quotient) I64Neg(q, &q);
    if (negate_remainder) I64Neg(r, &r);
    *quotient = q;
    if (remainder) *remainder = r;
}

int U64Cmp(const Unsigned64 &a, const Unsigned64 &b) {
    uint32_t ah = U64High32(a), bh = U64High32(b);
    if (ah != bh) return ah > bh ? 1 : -1;
    uint32_t al = U64Low32(a), bl = U64Low32(b);
    if (al != bl) return al > bl ? 1 : -1;
    return 0;
}

int I64Cmp(const Signed64 &a, const Signed64 &b) {
    // The sign sits in the top word, so that one is compared signed and the lower three unsigned.
    int16_t at = static_cast<int16_t>(a.word[3]), bt = static_cast<int16_t>(b.word[3]);
    if (at != bt) return at > bt ? 1 : -1;
    for (int i = 2; i >= 0; --i)
        if (a.word[i] != b.word[i]) return a.word[i] > b.word[i] ? 1 : -1;
    return 0;
}

int U64Test(const Unsigned64 &value) { return (U64Low32(value) | U64High32(value)) != 0 ? 1 : 0; }

int I64Test(const Signed64 &value) {
    if (value.word[3] & 0x8000) return -1;
    return U64Test(value);
}

// Counts 32-63 move one half into the other; 1-31 shift both halves and carry
// the bits that cross; 0 leaves the value as it is.
void U64ShiftLeft(const Unsigned64 &value, uint8_t count, Unsigned64 *result) {
    unsigned n = count & 63;
    uint32_t low = U64Low32(value), high = U64High32(value);
    if (n >= 32) {
        high = low << (n - 32);
        low = 0;
    } else if (n > 0) {
        high = (high << n) | (low >> (32 - n));
        low <<= n;
    }
    *result = U64FromHalves(low, high);
}

static void ShiftRight(const Unsigned64 &value, uint8_t count, uint32_t fill, Unsigned64 *result) {
    unsigned n = count & 63;
    uint32_t low = U64Low32(value), high = U64High32(value);
    if (n >= 32) {
        // A count of 32 is taken apart because fill << 32 would be undefined on a 32-bit value.
        low = n == 32 ? high : (high >> (n - 32)) | (fill << (64 - n));
        high = fill;
    } else if (n > 0) {
        low = (low >> n) | (high << (32 - n));
        high = (high >> n) | (fill << (32 - n));
    }
    *result = U64FromHalves(low, high);
}

void U64ShiftRight(const Unsigned64 &value, uint8_t count, Unsigned64 *result) { ShiftRight(value, count, 0, result); }

void I64ShiftRight(const Signed64 &value, uint8_t count, Signed64 *result) {
    ShiftRight(value, count, (value.word[3] & 0x8000) ? 0xffffffffu : 0, result);
}

void U64Shift(const Unsigned64 &value, int16_t count, Unsigned64 *result) {
    // The shifts mask the count to six bits, so 64 or -64 changes nothing.
    if (count >= 0)
        U64ShiftRight(value, static_cast<uint8_t>(count), result);
    else
        U64ShiftLeft(value, static_cast<uint8_t>(-count), result);
}
