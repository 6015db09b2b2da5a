// IEEE binary128 reals (_Float128, 16 bytes): the host's long double cannot
// hold them, so they are kept as their bytes and written from them exactly.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kQuadRealSize = 16;
// Significant digits that tell every binary128 value from its neighbours.
inline constexpr int kQuadRealDigits = 36;

// The value of the 16 little-endian bytes as "%.*G" writes a real: `digits`
// significant digits, correctly rounded, trailing zeros dropped; "0." for
// zero, "INF", "-INF" and "NAN" for the special values. Returns the length
// written (cut to the buffer, which is always terminated).
size_t QuadRealToText(const uint8_t bytes[kQuadRealSize], int digits, char *buffer, size_t size);
