// A device-independent bitmap as a bitmap resource keeps it: the 40-byte
// info header, the palette (four bytes a colour: blue, green, red, unused)
// and the rows of pixels, bottom row first, each padded to four bytes.
// Only uncompressed pictures of 1, 4, 8 or 24 bits a pixel are taken. The
// check is strict, so whoever reads the pixels afterwards can trust every
// offset: the resource compiler checks its input with it and the window
// layer checks what it loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dig/bytes.h"

namespace dib {

constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kFileHeaderSize = 14;  // "BM", size, two reserved words, offset of the rows
constexpr uint16_t kFileMagic = 0x4D42;
constexpr uint32_t kUncompressed = 0;
constexpr size_t kPaletteEntrySize = 4;
// No picture of the suite is anywhere near this; a larger size is damage.
constexpr int32_t kMaxSide = 4096;

struct Layout {
    int width = 0, height = 0;
    int bitsPerPixel = 0;
    size_t paletteOffset = 0;
    uint32_t paletteCount = 0;
    size_t bitsOffset = 0;
    size_t stride = 0;
    size_t end = 0;  // where the last row ends
};

inline size_t StrideOf(int width, int bits) { return (static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32 * 4; }

// Checks the info header at data[0] and that the palette and the rows
// follow it inside size bytes; the rows start at bits_offset when it is
// given (a file says where), else right after the palette.
inline bool Check(const uint8_t *data, size_t size, Layout *out, std::string *why, size_t bits_offset = 0) {
    auto fail = [why](const char *text) {
        if (why != nullptr) *why = text;
        return false;
    };
    if (data == nullptr || size < kInfoHeaderSize) return fail("shorter than a bitmap header");
    if (bytes::get32(data) != kInfoHeaderSize) return fail("not a 40-byte bitmap info header");
    int32_t width = static_cast<int32_t>(bytes::get32(data + 4));
    int32_t height = static_cast<int32_t>(bytes::get32(data + 8));
    uint16_t planes = bytes::get16(data + 12), bits = bytes::get16(data + 14);
    uint32_t compression = bytes::get32(data + 16), used = bytes::get32(data + 32);
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return fail("width or height outside 1 to 4096 (top-down rows are not taken)");
    if (planes != 1) return fail("not one plane");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return fail("not 1, 4, 8 or 24 bits a pixel");
    if (compression != kUncompressed) return fail("compressed");
    uint32_t full = bits == 24 ? 0 : 1u << bits;
    if (used > full) return fail("more palette colours than the pixels can name");
    Layout l;
    l.width = width;
    l.height = height;
    l.bitsPerPixel = bits;
    l.paletteOffset = kInfoHeaderSize;
    l.paletteCount = used != 0 ? used : full;
    size_t palette_end = l.paletteOffset + l.paletteCount * kPaletteEntrySize;
    if (palette_end > size) return fail("the palette runs past the end");
    l.bitsOffset = bits_offset != 0 ? bits_offset : palette_end;
    if (l.bitsOffset < palette_end) return fail("the rows start inside the header or the palette");
    l.stride = StrideOf(width, bits);
    // Both factors are at most 4096 * 3 and 4096: no overflow.
    if (l.bitsOffset > size || l.stride * static_cast<size_t>(height) > size - l.bitsOffset)
        return fail("the rows run past the end");
    l.end = l.bitsOffset + l.stride * static_cast<size_t>(height);
    *out = l;
    return true;
}

// The colour (0x00BBGGRR) of pixel (x, y), y counted from the top. A
// palette index beyond the palette reads as black.
inline uint32_t Pixel(const uint8_t *data, const Layout &l, int x, int y) {
    const uint8_t *row = data + l.bitsOffset + static_cast<size_t>(l.height - 1 - y) * l.stride;
    uint32_t index = 0;
    switch (l.bitsPerPixel) {
    case 24: {
        const uint8_t *p = row + static_cast<size_t>(x) * 3;
        return p[2] | (p[1] << 8) | (static_cast<uint32_t>(p[0]) << 16);
    }
    case 8: index = row[x]; break;
    case 4: index = (row[x / 2] >> ((x % 2) != 0 ? 0 : 4)) & 0x0F; break;
    default: index = (row[x / 8] >> (7 - x % 8)) & 0x01; break;
    }
    if (index >= l.paletteCount) return 0;
    const uint8_t *q = data + l.paletteOffset + index * kPaletteEntrySize;
    return q[2] | (q[1] << 8) | (static_cast<uint32_t>(q[0]) << 16);
}

}  // namespace dib
