/*
 * Appends one section to a copy of a PE32 image and points the debug data directory at it. The
 * headers are first checked and scanned for the highest used address and the lowest raw data
 * offset. From these come the new section's address and file position, which the section header,
 * the directory and the debug entry must all agree on. Header fields are patched in place, so
 * existing bytes never move; the new data goes at the end.
 */
#include "tools/dbginfo/pe_attach.h"

#include <algorithm>
#include <cstring>

namespace pe {

namespace {

constexpr uint32_t kNewHeaderAt = 0x3C, kFileHeader = 4, kOptionalHeader = 24, kSectionHeaderSize = 40;
constexpr uint32_t kSectionCount = kFileHeader + 2, kOptionalSize = kFileHeader + 16;
// Offsets count from the "PE\0\0" signature. 0x90 is the 96 bytes before the directories plus 6
// entries of 8 bytes.
constexpr uint32_t kMagic = kOptionalHeader, kSectionAlignment = kOptionalHeader + 32,
                   kFileAlignment = kOptionalHeader + 36, kSizeOfImage = kOptionalHeader + 56,
                   kSizeOfHeaders = kOptionalHeader + 60, kDirectoryCount = kOptionalHeader + 92,
                   kDebugDirectory = kOptionalHeader + 0x90;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint32_t kDebugIndex = 6;
constexpr uint32_t kDebugEntrySize = 28, kDebugTypeCodeView = 2;
constexpr uint32_t kDiscardableData = 0x42000040; // initialized data, discardable, readable

// Little-endian and without a bounds check: the caller must know that at + 3 lies inside b.
uint32_t Get32(const std::vector<uint8_t> &b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Get16(const std::vector<uint8_t> &b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
void Set32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void Set16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// AlignUp(0x1234, 0x200) gives 0x1400; an alignment of 0 leaves the value as it is.
uint32_t AlignUp(uint32_t v, uint32_t a) { return a ? (v + a - 1) / a * a : v; }

} // namespace

// Every check comes before the first write to *out, so a failure leaves it untouched.
bool AttachCodeView(const std::vector<uint8_t> &exe, const std::vector<uint8_t> &block, std::vector<uint8_t> *out,
                    std::string *error) {
    if (exe.size() < 0x40 || exe[0] != 'M' || exe[1] != 'Z') return *error = "no MZ header", false;
    uint32_t pe = Get32(exe, kNewHeaderAt);
    // The order matters: pe is compared with the size first, so that the subtraction cannot wrap,
    // and the reads come last.
    if (pe > exe.size() || exe.size() - pe < kOptionalHeader + 0xE0 || std::memcmp(&exe[pe], "PE\0\0", 4) != 0 ||
        Get16(exe, pe + kMagic) != kPe32Magic || Get32(exe, pe + kDirectoryCount) <= kDebugIndex)
        return *error = "no PE32 header", false;
    uint16_t sections = Get16(exe, pe + kSectionCount);
    uint32_t table = pe + kOptionalHeader + Get16(exe, pe + kOptionalSize);
    uint32_t headers = Get32(exe, pe + kSizeOfHeaders);
    uint32_t end_of_table = table + kSectionHeaderSize * (sections + 1u);
    uint32_t first_raw = headers, next_va = 0;
    for (uint16_t i = 0; i < sections; ++i) {
        size_t s = table + kSectionHeaderSize * i;
        if (s + kSectionHeaderSize > exe.size()) return *error = "section table beyond the file", false;
        uint32_t raw = Get32(exe, s + 20), raw_size = Get32(exe, s + 16);
        // A raw offset of 0 means no data in the file, so it must not count as the lowest.
        if (raw && raw < first_raw) first_raw = raw;
        uint32_t va = Get32(exe, s + 12), vsize = Get32(exe, s + 8);
        // Either size may be the larger, so the greater one keeps the new section clear of both.
        next_va = std::max(next_va, va + std::max(vsize, raw_size));
    }
    if (end_of_table > headers || end_of_table > first_raw) return *error = "no room for another section header", false;
    uint32_t section_align = Get32(exe, pe + kSectionAlignment), file_align = Get32(exe, pe + kFileAlignment);
    *out = exe;
    uint32_t va = AlignUp(next_va, section_align);
    // Counted from the file's end, not the last section's, so data appended behind the sections
    // survives.
    uint32_t raw = AlignUp(static_cast<uint32_t>(out->size()), file_align);
    uint32_t vsize = kDebugEntrySize + static_cast<uint32_t>(block.size());
    uint32_t raw_size = AlignUp(vsize, file_align);
    // the section header
    size_t s = table + kSectionHeaderSize * sections;
    std::memset(&(*out)[s], 0, kSectionHeaderSize);
    std::memcpy(&(*out)[s], ".cvinfo", 7);
    Set32(*out, s + 8, vsize);
    Set32(*out, s + 12, va);
    Set32(*out, s + 16, raw_size);
    Set32(*out, s + 20, raw);
    Set32(*out, s + 36, kDiscardableData);
    Set16(*out, pe + kSectionCount, static_cast<uint16_t>(sections + 1));
    Set32(*out, pe + kSizeOfImage, AlignUp(va + vsize, section_align));
    Set32(*out, pe + kDebugDirectory, va);
    Set32(*out, pe + kDebugDirectory + 4, kDebugEntrySize);
    // the debug directory entry, then the block
    out->resize(raw, 0);
    std::vector<uint8_t> entry(kDebugEntrySize, 0);
    Set32(entry, 12, kDebugTypeCodeView);
    Set32(entry, 16, static_cast<uint32_t>(block.size()));
    // The block directly follows the 28-byte entry, in memory and in the file alike.
    Set32(entry, 20, va + kDebugEntrySize);
    Set32(entry, 24, raw + kDebugEntrySize);
    out->insert(out->end(), entry.begin(), entry.end());
    out->insert(out->end(), block.begin(), block.end());
    out->resize(raw + raw_size, 0);
    return true;
}

} // namespace pe
