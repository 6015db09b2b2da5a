// The help-file format, described once for its reader and its writer: the
// text conventions of topics and markup, and the layout of the optional
// search index at the start of the file (little-endian throughout).
#pragma once
#include <cstddef>
#include <cstdint>

#include "dig/ascii_case.h"

namespace helpfmt {

// Text.
inline constexpr char kTopicMark[] = "::::";
inline constexpr size_t kTopicMarkLength = 4;
inline constexpr char kHeaderStart[] = ":h";
inline constexpr char kHeaderEnd[] = ":eh";
inline constexpr char kFooterStart[] = ":t";
inline constexpr char kFooterEnd[] = ":et";
inline constexpr int kHeaderNumbers = 5;  // rows, width, row, column, body lines
inline constexpr size_t kLineRead = 399;   // bytes one line read takes at most
inline constexpr size_t kLineBuffer = 400;
inline constexpr char kExtension[] = ".ihp";
inline constexpr char kDefaultContents[] = "TABLE OF CONTENTS";

// Markup bytes.
inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kEmph2On = 'b', kEmph2Off = 'p', kEmph1On = 'u', kEmph1Off = 'w';
inline constexpr uint8_t kPlainLink = 0xE0;    // E0h label E0h: a link shown without brackets
inline constexpr uint8_t kLinkSplit = 0xE8;    // label E8h topic E8h file
inline constexpr uint8_t kShowsEsc = 0xAE;     // shown as 1Bh
inline constexpr uint8_t kShowsEof = 0xAF;     // shown as 1Ah
inline constexpr uint8_t kShowsBlank = 0xFF;

// Search index.
inline constexpr uint8_t kSignature[8] = {0xCC, 0xDD, 0x59, 0x13, 0x61, 0x35, 0x84, 0x95};
inline constexpr size_t kHeaderSizeV1 = 32;
inline constexpr size_t kHeaderSizeV2 = 34;
inline constexpr size_t kOffVersion = 8, kOffZero = 10, kOffFirstLeaf = 12, kOffLeafCount = 14, kOffTopics = 16,
                        kOffTextBlock = 20;
inline constexpr size_t kPageSize = 1024;
inline constexpr size_t kPageHeader = 6;       // kind, entry count, own number
inline constexpr uint16_t kLeafPage = 0;
inline constexpr uint16_t kInnerPage = 1;
inline constexpr size_t kInnerEntry = 22;      // child page, 20-byte name field
inline constexpr size_t kInnerName = 20;
inline constexpr size_t kInnerCompare = 19;    // characters an inner entry compares
inline constexpr size_t kLeafEntry = 6;        // name offset, topic offset

// The order of topic names: ASCII case folding, every other byte by value,
// over at most n characters (a shorter name ends first).
inline int CompareNames(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int ca = uint8_t(text::AsciiLower(a[i])), cb = uint8_t(text::AsciiLower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}
inline int CompareNames(const char* a, const char* b) { return CompareNames(a, b, SIZE_MAX); }

}  // namespace helpfmt
