/*
 * Recognises an executable's format from its leading bytes and turns segmented addresses into
 * positions in that file, so that code bytes can be read from it. Opening a file fills
 * g_executable with its kind and the bases, tables and shifts that later lookups interpret by
 * kind. A read maps a real address to an image address, seeks to it and takes bytes through a
 * buffer, with failure kept as a flag. The maps and overlays come from g_current_image, which must
 * be the image the open file belongs to. Everything works on this shared state, so one executable
 * is open at a time.
 */
#include "pellor/executable.h"

#include <cstdlib>
#include <cstring>

#include "dig/bytes.h"
#include "dig/elf_headers.h"
#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"
#include "hosting/mad_types.h"
#include "pellor/prof_error.h"

// The meaning of `shift` depends on the kind: a shift count for NE and LX, the page size in bytes
// for LE, and the size of one program header for ELF.
CurrentExecutable g_executable;
ProfImage *g_current_image = nullptr;
// Entries end in '/', because FindFileInDirectories joins them to a name without adding one.
std::vector<std::string> g_path_list;
std::vector<std::string> g_help_list;

namespace {

constexpr size_t kRecognitionBytes = 28;
constexpr uint32_t kDefaultNeShift = 9;
constexpr uint16_t kQnxMinimumVersion = 400;

// Bytes of the current file at a position; missing bytes read as zero and
// make `ok` false.
struct FileBytes {
    // 64 bytes is also the most one ReadAt can deliver; a larger request fails without reading.
    uint8_t data[64] = {};
    bool ok = false;
};

// After a short read the bytes that did arrive stay in place, so DetectExecutableKind can still
// test the first letters of a file under 28 bytes.
FileBytes ReadAt(std::FILE *f, uint32_t position, size_t n) {
    FileBytes b;
    if (n > sizeof b.data || std::fseek(f, static_cast<long>(position), SEEK_SET) != 0) return b;
    b.ok = std::fread(b.data, 1, n, f) == n;
    return b;
}

// These drop `ok`: a field past the end of the file comes back as 0, indistinguishable from a
// stored zero.
uint16_t U16At(std::FILE *f, uint32_t position) { return bytes::get16(ReadAt(f, position, 2).data); }
uint32_t U32At(std::FILE *f, uint32_t position) { return bytes::get32(ReadAt(f, position, 4).data); }

bool Letters(std::FILE *f, uint32_t position, const char *text) {
    size_t n = std::strlen(text);
    FileBytes b = ReadAt(f, position, n);
    return b.ok && std::memcmp(b.data, text, n) == 0;
}

// The end of the DOS image of an "MZ" file: pages x 512, less the unused
// part of the last page.
uint32_t DosImageEnd(const uint8_t *head) {
    uint32_t pages = bytes::get16(head + 4), last = bytes::get16(head + 2);
    // With 3 pages and 100 bytes used in the last, the end is 1536 - 512 + 100 = 1124. A zero in
    // `last` means the last page is full.
    uint32_t end = pages * 512;
    if (last != 0) end = end - 512 + last;
    return end;
}

ExecutableKind KindOfMz(std::FILE *f, const uint8_t *head) {
    if (Letters(f, U32At(f, 56), "MQ")) return kExeMzMq;
    uint16_t relocations = bytes::get16(head + 24);
    // A relocation table starting below 64 overlaps the place of the new-header pointer at 60, so
    // that pointer is not consulted. Such a file is plain DOS unless the bound marks are all
    // found.
    if (relocations < 64) {
        uint32_t header = static_cast<uint32_t>(bytes::get16(head + 8)) * 16;
        uint32_t end = DosImageEnd(head);
        // The last two tests look for the same "P3" and 1 that DetectExecutableKind accepts at the
        // start of a file, here right after the DOS image.
        if (Letters(f, header, "Copyright") && Letters(f, header + 50, "C5") && Letters(f, header + 56, "P6") &&
            Letters(f, end, "P3") && U16At(f, end + 2) == 1)
            return kExeBoundP3;
        return kExeDos;
    }
    uint32_t header = U32At(f, 60);
    if (Letters(f, header, "NE")) return kExeWindowsNe;
    if (Letters(f, header, "PE")) return kExePe;
    if (Letters(f, header, "PL")) return kExePl;
    if (Letters(f, header, "LE")) return kExeLe;
    if (Letters(f, header, "LX")) return kExeLx;
    return kExeDos;
}

}  // namespace

// A kind added to the enumeration counts as 32-bit unless it is listed here.
bool ExecutableKindIs32Bit(ExecutableKind k) {
    switch (k) {
    case kExeDos: case kExeWindowsNe: case kExeQnx16: case kExeOverlayFile: case kExeUnknown: return false;
    default: return true;
    }
}

namespace {

// The ELF program header of type load that covers a link-time offset.
uint32_t ElfPosition(uint32_t offset) {
    CurrentExecutable &x = g_executable;
    for (uint32_t i = 0; i < x.count; ++i) {
        FileBytes b = ReadAt(x.file, x.table + i * x.shift, elf::kProgramHeaderSize);
        elf::ProgramHeader ph;
        if (!b.ok || !elf::ReadProgramHeader(bytes::ByteReader(b.data, elf::kProgramHeaderSize), ph)) break;
        // The test against vaddr comes first so that the subtraction cannot wrap. The size in the
        // file is the limit, since memory beyond it has no bytes to read. With vaddr 0x8049000 at
        // file offset 0x1000, address 0x8049010 gives 0x1010.
        if (ph.type != elf::kSegmentLoad || offset < ph.vaddr || offset - ph.vaddr >= ph.filesz) continue;
        return ph.offset + (offset - ph.vaddr);
    }
    return kNoFilePosition;
}

// Finds where a segment starts in the file, remembering the last answer because successive reads
// tend to stay in one segment. Segments count from 1, so 0 has no position.
uint32_t SegmentBase(uint16_t s) {
    CurrentExecutable &x = g_executable;
    if (x.cache_valid && x.cached_segment == s) return x.cached_position;
    uint32_t base = kNoFilePosition;
    switch (x.kind) {
    case kExeWindowsNe:
        if (s != 0) base = static_cast<uint32_t>(U16At(x.file, x.table + (s - 1u) * 8u)) << x.shift;
        break;
    case kExePe:
    case kExePl:
        if (s != 0) base = U32At(x.file, x.table + (s - 1u) * 40u + 20u);
        break;
    case kExeLe:
    case kExeLx: {
        if (s == 0) break;
        // Only the object's first page is looked up. The caller adds the whole offset to it, which
        // relies on the object's pages following one another in the file.
        uint32_t page = U32At(x.file, x.table + (s - 1u) * 24u + 12u);
        if (page == 0) break;
        if (x.kind == kExeLe) {
            FileBytes e = ReadAt(x.file, x.pages + (page - 1) * 4, 3);
            // The page number is stored high byte first and counts from 1: bytes 0, 0, 3 with a
            // page size of 4096 give 8192 past data_pages.
            uint32_t number = (static_cast<uint32_t>(e.data[0]) << 16) | (e.data[1] << 8) | e.data[2];
            base = (number - 1) * x.shift + x.data_pages;
        } else {
            base = (U32At(x.file, x.pages + (page - 1) * 8) << x.shift) + x.data_pages;
        }
        break;
    }
    default: break;
    }
    // A failed lookup is remembered too; CloseExecutable resets the record, so no answer carries
    // over to another file.
    x.cached_segment = s;
    x.cached_position = base;
    x.cache_valid = true;
    return base;
}

void SetUpBase() {
    CurrentExecutable &x = g_executable;
    std::FILE *f = x.file;
    switch (x.kind) {
    // This base stays in 16-byte paragraphs, because FilePositionOfAddress adds the segment before
    // multiplying; the other bases are in bytes.
    case kExeDos: x.base = U16At(f, 8); break;
    case kExePharLapMp: x.base = static_cast<uint32_t>(U16At(f, 8)) * 16; break;
    case kExePharLapP3:
    case kExeBoundP3: {
        uint8_t head[kRecognitionBytes];
        std::memcpy(head, ReadAt(f, 0, sizeof head).data, sizeof head);
        uint32_t start = x.kind == kExePharLapP3 ? 0 : DosImageEnd(head);
        // The address stored at 94 lies at the file position stored at 38. The difference may
        // wrap, and adding the offset wraps it back: 0x200 - 0x1000 + 0x1010 is 0x210.
        x.base = start + U32At(f, start + 38) - U32At(f, start + 94);
        break;
    }
    case kExeNe32: x.base = U32At(f, 42); break;
    case kExeMzMq: {
        uint32_t start = U32At(f, 56);
        x.base = start + static_cast<uint32_t>(U16At(f, start + 8)) * 16;
        break;
    }
    case kExeWindowsNe: {
        uint32_t header = U32At(f, 60);
        x.table = header + U16At(f, header + 34);
        x.shift = U16At(f, header + 50);
        if (x.shift == 0) x.shift = kDefaultNeShift;
        break;
    }
    case kExeLe:
    case kExeLx: {
        uint32_t header = U32At(f, 60);
        x.table = header + U32At(f, header + 64);
        x.pages = header + U32At(f, header + 72);
        // LE has a page size at 40, which SegmentBase multiplies by; LX has a shift count at 44.
        x.shift = U32At(f, header + (x.kind == kExeLe ? 40 : 44));
        x.data_pages = U32At(f, header + 128);
        break;
    }
    case kExePe:
    case kExePl: {
        uint32_t header = U32At(f, 60);
        // The section table follows the optional header, whose size is the word at 20.
        x.table = header + 24 + U16At(f, header + 20);
        break;
    }
    case kExeElf: {
        // A header cut short, or program headers smaller than their
        // layout, leave no program headers to map addresses through.
        FileBytes b = ReadAt(f, 0, elf::kFileHeaderSize);
        elf::FileHeader h;
        if (!b.ok || !elf::ReadFileHeader(b.data, elf::kFileHeaderSize, h) || h.phentsize < elf::kProgramHeaderSize)
            break;
        x.table = h.phoff;
        x.shift = h.phentsize;
        x.count = h.phnum;
        break;
    }
    default: x.base = 0; break;
    }
}

}  // namespace

ExecutableKind DetectExecutableKind(std::FILE *f) {
    FileBytes b = ReadAt(f, 0, kRecognitionBytes);
    const uint8_t *h = b.data;
    if (h[0] == 0x7F) {
        elf::FileHeader elf_header;
        // Only is_elf is taken from this shortened header; SetUpBase reads the full one.
        elf::ReadFileHeader(h, kRecognitionBytes, elf_header);
        return elf_header.is_elf ? kExeElf : kExeUnknown;
    }
    if (h[0] == 'P') return h[1] == '3' && bytes::get16(h + 2) == 1 ? kExePharLapP3 : kExeUnknown;
    if (h[0] == 'N' && h[1] == 'e') return kExeNe32;
    if (h[0] == 'M' && (h[1] == 'P' || h[1] == 'Q')) return kExePharLapMp;
    if (h[0] == 'M' && h[1] == 'Z') return KindOfMz(f, h);
    // Two zero bytes say little, so a complete read and a version of at least 400 are required as
    // well.
    if (b.ok && h[0] == 0 && h[1] == 0 && bytes::get16(h + 6) >= kQnxMinimumVersion) {
        uint16_t flags = bytes::get16(h + 8);
        if ((flags & 2) == 0) return kExeQnx16;
        // Flags 0x02 give kExeQnx32 and 0x12 give kExeQnxFlat.
        return (flags & 0x10) == 0 ? kExeQnx32 : kExeQnxFlat;
    }
    return kExeUnknown;
}

ExecutableKind ExecutableKindOfFile(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return kExeUnknown;
    ExecutableKind kind = DetectExecutableKind(f);
    std::fclose(f);
    return kind;
}

// Fails only when the file cannot be opened, and by then the previous one is closed. An
// unrecognised file opens as kExeUnknown, for which ordinary addresses have no position.
bool OpenExecutable(const std::string &path, bool as_overlay_file) {
    CloseExecutable();
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    CurrentExecutable &x = g_executable;
    x.file = f;
    x.kind = DetectExecutableKind(f);
    // This must precede the flags and SetUpBase, which both go by the kind. A DOS file keeps its
    // own kind.
    if (as_overlay_file && x.kind != kExeDos) x.kind = kExeOverlayFile;
    x.flags = ExecutableKindIs32Bit(x.kind) ? kExe32Bit : 0;
    if (x.kind == kExeQnx16 || x.kind == kExeQnx32 || x.kind == kExeQnxFlat) x.flags |= kExeQnxModule;
    SetUpBase();
    return true;
}

void CloseExecutable() {
    CurrentExecutable &x = g_executable;
    if (x.file != nullptr) std::fclose(x.file);
    x = CurrentExecutable{};
}

uint32_t FilePositionOfAddress(uint16_t segment, uint16_t section, uint32_t offset) {
    CurrentExecutable &x = g_executable;
    if (x.file == nullptr) return kNoFilePosition;
    uint16_t number = section & kSectionNumberMask;
    if (number != 0) {
        if (g_current_image == nullptr || number > g_current_image->overlays.size()) return kNoFilePosition;
        const OverlayEntry &e = g_current_image->overlays[number - 1u];
        // Segment 0x120 in an overlay with file segment 0x100 and disk address 0x800 puts offset 4
        // at 0x200 + 4 + 0x800 = 0xA04.
        return static_cast<uint32_t>((segment - e.file_segment) * 16) + offset + e.disk_address;
    }
    switch (x.kind) {
    // With a header of 32 paragraphs, segment 2 offset 5 lies at (2 + 32) * 16 + 5 = 549.
    case kExeDos: return (segment + x.base) * 16 + offset;
    case kExePharLapMp: case kExePharLapP3: case kExeBoundP3: case kExeNe32: case kExeMzMq: return x.base + offset;
    case kExeWindowsNe: case kExePe: case kExePl: case kExeLe: case kExeLx: {
        uint32_t base = SegmentBase(segment);
        return base == kNoFilePosition ? kNoFilePosition : base + offset;
    }
    case kExeElf: return ElfPosition(offset);
    default: return kNoFilePosition;  // load modules without positions here, overlay files, unknown files
    }
}

// Only sets the buffer state; the file itself is first touched by ReadCodeByte. A seek that finds
// a position is also what clears an earlier read failure.
void SeekToAddress(const AddressRecord &address) {
    CurrentExecutable &x = g_executable;
    x.address = address;
    uint32_t position = FilePositionOfAddress(address.segment, address.section, address.offset);
    if (position == kNoFilePosition) {
        x.flags |= kExeReadFailed;
        x.buffer_count = x.buffer_index = 0;
        x.buffer_position = kNoFilePosition;
        return;
    }
    x.flags &= static_cast<uint8_t>(~kExeReadFailed);
    if (x.buffer_position != kNoFilePosition && position >= x.buffer_position &&
        position < x.buffer_position + x.buffer_count) {
        x.buffer_index = position - x.buffer_position;
        return;
    }
    // An empty buffer placed at the position makes the next ReadCodeByte load from exactly there.
    x.buffer_position = position;
    x.buffer_count = x.buffer_index = 0;
}

// Returns 0 on failure, which is also a valid code byte, so callers must test kExeReadFailed. The
// flag stays set until a later seek succeeds.
uint8_t ReadCodeByte() {
    CurrentExecutable &x = g_executable;
    if (x.file == nullptr || (x.flags & kExeReadFailed)) {
        x.flags |= kExeReadFailed;
        return 0;
    }
    if (x.buffer_index >= x.buffer_count) {
        uint32_t next = x.buffer_position + x.buffer_count;
        size_t got = 0;
        if (std::fseek(x.file, static_cast<long>(next), SEEK_SET) == 0)
            got = std::fread(x.buffer, 1, sizeof x.buffer, x.file);
        x.buffer_position = next;
        x.buffer_count = static_cast<uint32_t>(got);
        x.buffer_index = 0;
        if (got == 0) {
            x.flags |= kExeReadFailed;
            return 0;
        }
    }
    uint8_t byte = x.buffer[x.buffer_index++];
    // Keeps the recorded address on the byte to be read next.
    MADAddrAdd(&x.address, 1, 0);
    return byte;
}

// Takes a real address and returns how many bytes were stored, fewer than `length` when the file
// ends or the address has no position. The caller's address is left unchanged.
uint16_t ReadCodeBytes(const AddressRecord &address, uint16_t length, void *buf) {
    AddressRecord at = address;
    MapToImageAddress(at);
    SeekToAddress(at);
    auto *out = static_cast<uint8_t *>(buf);
    uint16_t n = 0;
    while (n < length) {
        uint8_t byte = ReadCodeByte();
        if (g_executable.flags & kExeReadFailed) break;
        out[n++] = byte;
    }
    return n;
}

void MapToImageAddress(AddressRecord &address) {
    if (g_current_image == nullptr || g_current_image->maps.empty()) return;
    const std::vector<AddressMapEntry> &maps = g_current_image->maps;
    const AddressMapEntry *best = nullptr;
    for (const AddressMapEntry &e : maps) {
        if (e.real.segment != address.segment) continue;
        if (best == nullptr) best = &e;
        // Picks the entry with the highest start not above the address, or the segment's first
        // entry when all start above it. With starts 0x1000 and 0x5000, address 0x5010 takes the
        // second.
        if (e.real.offset <= address.offset && (best->real.offset > address.offset || e.real.offset > best->real.offset))
            best = &e;
    }
    if (best == nullptr) {
        address.segment = static_cast<uint16_t>(address.segment - maps[0].real.segment);
        return;
    }
    address.segment = best->mapped.segment;
    address.offset -= best->real.offset - best->mapped.offset;
}

// Without maps the address becomes zero, whereas MapToImageAddress leaves it alone. The first
// entry for the segment is used without comparing offsets, so a segment's entries need to share
// one displacement.
void MapToRealAddress(const ProfImage *image, AddressRecord &address) {
    if (image == nullptr || image->maps.empty()) {
        address.offset = 0;
        address.segment = 0;
        return;
    }
    uint16_t segment = address.segment;
    if (segment == 0xFFFF || segment == 0xFFFE) segment = 1;  // the readers' "first segment" forms
    for (const AddressMapEntry &e : image->maps) {
        if (e.mapped.segment != segment) continue;
        address.segment = e.real.segment;
        address.offset += e.real.offset - e.mapped.offset;
        return;
    }
    address.segment = static_cast<uint16_t>(segment + image->maps[0].real.segment);
}

// Keeps the form bit and replaces the number. Overlays count from 1, as FilePositionOfAddress
// expects, and 0 means the segment belongs to none.
void SectionOfAddress(AddressRecord &address) {
    address.section &= kSectionFormBit;
    if (g_current_image == nullptr) return;
    const std::vector<OverlayEntry> &o = g_current_image->overlays;
    for (size_t n = 0; n < o.size(); ++n)
        if (o[n].running_segment == address.segment) {
            address.section = static_cast<uint16_t>(address.section | (n + 1));
            return;
        }
}

std::string ChangeExtension(const std::string &path, const std::string &extension) {
    size_t slash = path.find_last_of('/');
    // A dot counts only after the last slash: "/a.b/prog" with ".sym" becomes "/a.b/prog.sym". The
    // extension must bring its own dot.
    size_t dot = path.find_last_of('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return stem + extension;
}

// The name as given is tried before the directories, whose order decides between duplicates; an
// empty result means not found.
std::string FindFileInDirectories(const std::string &name, const std::vector<std::string> &list) {
    if (std::FILE *f = std::fopen(name.c_str(), "rb")) {
        std::fclose(f);
        return name;
    }
    for (const std::string &dir : list) {
        std::string path = dir + name;
        if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
            std::fclose(f);
            return path;
        }
    }
    return {};
}

namespace {

void AddDirectories(std::vector<std::string> &list, const char *variable) {
    const char *value = std::getenv(variable);
    if (value == nullptr) return;
    std::string text(value);
    size_t from = 0;
    while (from <= text.size()) {
        size_t to = text.find(':', from);
        if (to == std::string::npos) to = text.size();
        std::string dir = text.substr(from, to - from);
        // Empty pieces are skipped: "/bin::/usr/" adds "/bin/" and "/usr/".
        if (!dir.empty()) list.push_back(dir.back() == '/' ? dir : dir + '/');
        from = to + 1;
    }
}

}  // namespace

// Clearing first lets this be repeated without duplicates. Help files are sought along PATH before
// QWINHELP.
void BuildDirectoryLists() {
    g_path_list.clear();
    g_help_list.clear();
    AddDirectories(g_path_list, "PATH");
    AddDirectories(g_help_list, "PATH");
    AddDirectories(g_help_list, "QWINHELP");
}
