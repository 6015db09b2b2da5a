// The layout of the resource block that the build appends to a program behind
// its image: the trailer every appended piece ends with, the block header and
// the directory records. The reader (gui_resource.cpp) and the compiler
// (tools/rescomp) both work from these numbers, so the two cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace resfmt {

// Every appended piece ends with a trailer: signature, eight bytes nobody
// reads, and the size of the whole piece with its trailer.
constexpr size_t kTrailerSize = 14;
constexpr size_t kTrailerSizeOffset = 10;
constexpr uint16_t kSigResourceBlock = 0x8302;
constexpr uint16_t kSigDebugInfoA = 0x8300;
constexpr uint16_t kSigDebugInfoB = 0x8301;
constexpr uint16_t kSigDebugInfoC = 0x8386;

// A patch-level record may follow the last trailer; only its first 24
// characters are compared.
constexpr size_t kPatchLevelSize = 29;
constexpr char kPatchLevelText[] = "Open Kelmor patch level ";
constexpr size_t kPatchLevelCompared = 24;

// Block header: magic, directory offset, resource count, type count, version.
constexpr size_t kHeaderSize = 18;
constexpr char kMagicLetters[] = "KELMORRC";
constexpr size_t kMagicSize = 8;
constexpr uint8_t kMagicBit = 0x80;
constexpr uint16_t kNewestVersion = 3;
// Versions 1 and above: the extended header (flavour, then eight unused bytes).
constexpr size_t kExtHeaderSize = 10;
constexpr size_t kFirstDataOffset = kHeaderSize + kExtHeaderSize;

// Resource flavours: which Windows template layouts the resources use.
constexpr uint16_t kFlavour16 = 1;
constexpr uint16_t kFlavour32 = 2;

// Directory records.
constexpr size_t kResInfoSize = 10;      // flags u16, offset u32, length u32
constexpr size_t kTypeRecordV3 = 6;      // count u16, isName u8, number/len u16, first char
constexpr size_t kTypeRecordOld = 5;     // count u16, isName u8, number u16 or len u8 + first char
constexpr size_t kNameRecordV3 = 6;
constexpr size_t kNameRecordOld = 5;
constexpr size_t kOldResourceRecord = 13;  // ResInfo + 3-byte name-or-number
constexpr size_t kLanguageRecord = 13;     // primary u16, sub u8, ResInfo

// Standard resource type numbers.
constexpr uint16_t kTypeBitmap = 2;
constexpr uint16_t kTypeMenu = 4;
constexpr uint16_t kTypeDialog = 5;
constexpr uint16_t kTypeStringBlock = 6;
constexpr uint16_t kTypeNameTable = 15;

// A string-table block holds sixteen strings, each a length byte and text.
constexpr unsigned kStringsPerBlock = 16;
constexpr unsigned kMaxStringLength = 255;

// Memory flags the compiler writes (moveable, pure, discardable).
constexpr uint16_t kDefaultMemoryFlags = 0x1030;

// Resources this long or longer are not loaded.
constexpr uint32_t kMaxDataLength = 0x7FFF;

// The string-table block that holds string id, and its place in it.
constexpr uint16_t StringBlockOf(unsigned id) { return static_cast<uint16_t>(id / kStringsPerBlock + 1); }
constexpr unsigned StringIndexOf(unsigned id) { return id % kStringsPerBlock; }

}  // namespace resfmt
