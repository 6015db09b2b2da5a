// The executable files of a sample's images: recognising their format,
// turning a program address into a position in the file, reading code bytes
// through a small buffer, converting between the samples' real addresses and
// the files' own numbering, overlay tables and section remaps, and the
// address texts the plug-ins ask for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pellor/sample_data.h"

enum ExecutableKind : uint8_t {
    kExeDos = 1,
    kExePharLapMp = 2,
    kExePharLapP3 = 4,
    kExeNe32 = 5,
    kExeWindowsNe = 6,
    kExeOverlayFile = 7,
    kExeBoundP3 = 8,
    kExeMzMq = 9,
    kExeLe = 10,
    kExeQnx16 = 11,
    kExeQnx32 = 12,
    kExeLx = 13,
    kExePe = 14,
    kExePl = 15,
    kExeQnxFlat = 16,
    kExeElf = 17,
    kExeUnknown = 18,
};

// Flag bits of the current executable.
inline constexpr uint8_t kExeReadFailed = 0x01;
inline constexpr uint8_t kExeOutsideRecords = 0x02;
inline constexpr uint8_t kExe32Bit = 0x04;
inline constexpr uint8_t kExeQnxModule = 0x08;

inline constexpr uint32_t kNoFilePosition = 0xFFFFFFFFu;
inline constexpr size_t kCodeBufferBytes = 512;

struct CurrentExecutable {
    std::FILE *file = nullptr;
    ExecutableKind kind = kExeUnknown;
    uint8_t flags = 0;
    uint32_t base = 0;
    uint32_t table = 0;   // segment, object or section table; ELF program headers
    uint32_t shift = 0;   // NE alignment shift; LE/LX page size or shift; ELF entry size
    uint32_t count = 0;   // ELF program-header count
    uint32_t pages = 0;   // LE/LX: page table and data pages
    uint32_t data_pages = 0;
    uint16_t cached_segment = 0;
    uint32_t cached_position = kNoFilePosition;
    bool cache_valid = false;
    uint8_t buffer[kCodeBufferBytes] = {};
    uint32_t buffer_position = 0;
    uint32_t buffer_count = 0;
    uint32_t buffer_index = 0;
    AddressRecord address;  // the address the next ReadCodeByte reads
};

extern CurrentExecutable g_executable;
extern ProfImage *g_current_image;  // the image whose numbering the conversions use

ExecutableKind DetectExecutableKind(std::FILE *file);
// The kind of the file at `path`; kExeUnknown when it cannot be opened.
ExecutableKind ExecutableKindOfFile(const std::string &path);
bool ExecutableKindIs32Bit(ExecutableKind kind);
// Opens `path` as the current executable (closing the one before); false
// when it cannot be opened.
bool OpenExecutable(const std::string &path, bool as_overlay_file);
void CloseExecutable();
uint32_t FilePositionOfAddress(uint16_t segment, uint16_t section, uint32_t offset);
void SeekToAddress(const AddressRecord &address);
uint8_t ReadCodeByte();
// Reads up to `length` bytes at `address` of the current image's file.
uint16_t ReadCodeBytes(const AddressRecord &address, uint16_t length, void *buf);

void MapToImageAddress(AddressRecord &address);
void MapToRealAddress(const ProfImage *image, AddressRecord &address);
void SectionOfAddress(AddressRecord &address);

bool ReadOverlayTables(SampleFile &file);
void ApplyRemaps(SampleFile &file, ProfImage &image);

// The symbol at exactly that address, by its name; false when there is none.
bool SymbolicAddressText(const AddressRecord &address, char *buf, size_t size);
// The address in the architecture's default address form, in hexadecimal.
void HexAddressText(const AddressRecord &address, char *buf, size_t size);

// One instruction's text in at most `width` characters (buf holds width + 1):
// the address, two blanks, the first g_instruction_bytes_shown of its bytes
// (none when 0) and two blanks, then the instruction. Returns its length.
extern uint16_t g_instruction_bytes_shown;
size_t InstructionText(const AddressRecord &address, char *buf, size_t width);

std::string ChangeExtension(const std::string &path, const std::string &extension);
std::string FindFileInDirectories(const std::string &name, const std::vector<std::string> &list);
void BuildDirectoryLists();
extern std::vector<std::string> g_path_list;
extern std::vector<std::string> g_help_list;
