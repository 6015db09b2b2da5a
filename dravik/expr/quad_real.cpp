// binary128 reals written exactly (see quad_real.h). The value is
// mantissa × 2^exponent; it is turned into an exact decimal integer (times
// a power of ten) in base 10^9 limbs and then rounded to the digits asked.
#include "dravik/h/quad_real.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLimbBase = 1000000000;
constexpr int kExponentBias = 16383, kFractionBits = 112, kExponentAllOnes = 0x7FFF;
// Powers that keep a limb times the factor within 64 bits.
constexpr uint32_t kTwoToThe29 = 1u << 29, kFiveToThe13 = 1220703125;

// A natural number in base 10^9, least significant limb first.
using Decimal = std::vector<uint32_t>;

void MultiplyAdd(Decimal &n, uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (uint32_t &limb : n) {
        uint64_t v = uint64_t{limb} * factor + carry;
        limb = static_cast<uint32_t>(v % kLimbBase);
        carry = v / kLimbBase;
    }
    while (carry != 0) {
        n.push_back(static_cast<uint32_t>(carry % kLimbBase));
        carry /= kLimbBase;
    }
}

// n × base^count, in steps of `step` = base^per_step.
void MultiplyByPower(Decimal &n, unsigned count, uint32_t step, unsigned per_step, uint32_t base) {
    for (; count >= per_step; count -= per_step) MultiplyAdd(n, step, 0);
    while (count-- > 0) MultiplyAdd(n, base, 0);
}

std::string DigitsOf(const Decimal &n) {
    size_t top = n.size();
    while (top > 1 && n[top - 1] == 0) --top;
    std::string text = std::to_string(n[top - 1]);
    for (size_t i = top - 1; i-- > 0;) {
        char limb[16];
        std::snprintf(limb, sizeof limb, "%09u", n[i]);
        text += limb;
    }
    return text;
}

// Rounds the digit string to `keep` digits, half to even; true when the
// rounding carried into a new leading digit.
bool RoundDigits(std::string &digits, size_t keep) {
    if (digits.size() <= keep) return false;
    char next = digits[keep];
    bool rest_nonzero = digits.find_first_not_of('0', keep + 1) != std::string::npos;
    bool odd = ((digits[keep - 1] - '0') & 1) != 0;
    digits.resize(keep);
    if (next < '5' || (next == '5' && !rest_nonzero && !odd)) return false;
    for (size_t i = keep; i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    digits.pop_back();
    return true;
}

// The text into the buffer, cut to fit; the length written.
size_t Written(const std::string &text, char *buffer, size_t size) {
    if (size == 0) return 0;
    size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

}  // namespace

size_t QuadRealToText(const uint8_t bytes[kQuadRealSize], int digits, char *buffer, size_t size) {
    if (digits < 1) digits = 1;
    bool negative = (bytes[15] & 0x80) != 0;
    int biased = ((bytes[15] & 0x7F) << 8) | bytes[14];
    // The 112 fraction bits as 16-bit pieces, most significant first.
    uint16_t pieces[7];
    for (int i = 0; i < 7; ++i) pieces[i] = static_cast<uint16_t>(bytes[13 - 2 * i] << 8 | bytes[12 - 2 * i]);
    bool fraction_zero = true;
    for (uint16_t p : pieces) fraction_zero = fraction_zero && p == 0;
    std::string sign = negative ? "-" : "";
    if (biased == kExponentAllOnes) {
        return Written(sign + (fraction_zero ? "INF" : "NAN"), buffer, size);
    }
    if (biased == 0 && fraction_zero) {
        return Written(negative ? "-0" : "0.", buffer, size);
    }
    // mantissa × 2^exponent, the mantissa with its hidden bit unless subnormal
    Decimal n{biased != 0 ? 1u : 0u};
    for (uint16_t p : pieces) MultiplyAdd(n, 1u << 16, p);
    int exponent = (biased != 0 ? biased : 1) - kExponentBias - kFractionBits;
    int decimal_shift = 0;  // the value is n × 10^-decimal_shift
    if (exponent >= 0) {
        MultiplyByPower(n, static_cast<unsigned>(exponent), kTwoToThe29, 29, 2);
    } else {
        // m / 2^k = m × 5^k / 10^k
        MultiplyByPower(n, static_cast<unsigned>(-exponent), kFiveToThe13, 13, 5);
        decimal_shift = -exponent;
    }
    std::string d = DigitsOf(n);
    int point = static_cast<int>(d.size()) - 1 - decimal_shift;  // the power of ten of the first digit
    if (RoundDigits(d, static_cast<size_t>(digits))) ++point;
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    std::string text = sign;
    if (point < -4 || point >= digits) {
        text += d.substr(0, 1);
        if (d.size() > 1) text += "." + d.substr(1);
        char power[16];
        std::snprintf(power, sizeof power, "E%c%02d", point < 0 ? '-' : '+', point < 0 ? -point : point);
        text += power;
    } else if (point < 0) {
        text += "0." + std::string(static_cast<size_t>(-point - 1), '0') + d;
    } else {
        size_t whole = static_cast<size_t>(point) + 1;
        if (d.size() <= whole) {
            text += d + std::string(whole - d.size(), '0');
        } else {
            text += d.substr(0, whole) + "." + d.substr(whole);
        }
    }
    return Written(text, buffer, size);
}
