// The exported symbols of an image without debug information, served as a
// reader: the defined functions and objects of a 32-bit ELF file's dynamic
// symbol table, in one module named after the file. Tried after every other
// reader, so it names library code only where nothing better is known.
#include "dravik/h/exports_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dig/bytes.h"
#include "dig/elf_headers.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/prog_load.h"
#include "hosting/dip_manager.h"
#include "hosting/mad_types.h"

namespace {

// What one table may hold before the file is taken for damaged.
constexpr uint32_t kMaxTableBytes = 64u << 20;
// ReadSegments refuses a file with more program headers than this before it reads their table.
constexpr uint16_t kMaxSegments = 64;

// The single module of each image. It is the number WalkModList reports, and AddrMod and SymMod
// answer with it.
constexpr uint16_t kModule = 1;

// When set, Lookup answers for this exact spelling alone. The text is not copied, so it must
// outlive the lookups made while it is set; null lifts the restriction.
const char *g_written = nullptr;
uint16_t g_written_length = 0;

// One name at one address. The name is an offset and not a pointer, so it does not depend on where
// the names vector keeps its storage.
struct Export {
    uint32_t value;  // link-time address
    uint32_t size;
    uint32_t name;  // offset in the image's names
    uint16_t segment;  // the loaded segment holding it, 1 = first
    uint8_t code;
    uint8_t rank;  // among names at one address the lowest is shown
};

// A loaded segment as linked. Only loadable ones with a size in memory are kept, and a segment's
// number is its place in that list plus one.
struct Segment {
    uint32_t vaddr;
    uint32_t memsz;
};

// Created by LoadInfo and destroyed by UnloadInfo; in between the host's image part holds the
// pointer. Entry stays null until MapInfo, and until then addresses cannot be translated. The
// exports must not be reordered after loading, because symbol handles are indexes into them.
struct ExportImage {
    std::vector<Export> exports;  // by address, the preferred name of an address first
    std::vector<char> names;
    std::vector<Segment> segments;
    ImageEntry *entry = nullptr;
};

// Handle parts are copied in and out: the host's buffers are not aligned.
ExportImage *LoadImage(const void *part) {
    ExportImage *image;
    std::memcpy(&image, part, sizeof image);
    return image;
}
// A symbol handle is nothing more than a 32-bit index into the image's exports, stored bytewise.
uint32_t LoadIndex(const void *part) { return bytes::get32(static_cast<const uint8_t *>(part)); }
void StoreIndex(void *part, uint32_t index) { bytes::put32(static_cast<uint8_t *>(part), index); }

// Succeeds only if the whole range was read. The size is checked before the buffer is allocated,
// so a damaged header cannot demand gigabytes. A size of 0 succeeds with an empty buffer.
bool ReadAt(FileHandle file, uint32_t offset, uint32_t size, std::vector<uint8_t> *out) {
    if (size > kMaxTableBytes) return false;
    out->assign(size, 0);
    if (FileSeek(file, offset, kSeekFromStart) != offset) return false;
    return size == 0 || FileRead(file, out->data(), size) == static_cast<long>(size);
}

const char *NameOf(const ExportImage &image, const Export &e) { return image.names.data() + e.name; }

// A name a user writes comes before its aliases: without a leading
// underscore first, then global before weak.
uint8_t Rank(const char *name, uint8_t binding) {
    // The underscore weighs 2 and a weak binding 1. Global "read" gets 0, weak "read" 1, global
    // "_read" 2 and weak "_read" 3, and the lowest is the one shown.
    return static_cast<uint8_t>((name[0] == '_' ? 2 : 0) + (binding == elf::kBindGlobal ? 0 : 1));
}

// The unsigned subtraction checks both ends at once. With vaddr 0x1000 and memsz 0x200, 0x1100
// gives 0x100 and lies inside, while 0x0FFF wraps to 0xFFFFFFFF and does not. Returns the
// segment's number from 1, or 0 for none.
uint16_t SegmentOf(const std::vector<Segment> &segments, uint32_t value) {
    for (size_t i = 0; i < segments.size(); ++i)
        if (value - segments[i].vaddr < segments[i].memsz) return static_cast<uint16_t>(i + 1);
    return 0;
}

bool ReadSegments(FileHandle file, uint32_t phoff, uint16_t phnum, ExportImage *image) {
    if (phnum > kMaxSegments) return false;
    std::vector<uint8_t> table;
    if (!ReadAt(file, phoff, static_cast<uint32_t>(phnum) * elf::kProgramHeaderSize, &table)) return false;
    bytes::ByteReader r(table.data(), table.size());
    for (uint16_t i = 0; i < phnum; ++i) {
        elf::ProgramHeader ph;
        if (!elf::ReadProgramHeader(r.at(i * elf::kProgramHeaderSize, elf::kProgramHeaderSize), ph)) return false;
        if (ph.type == elf::kSegmentLoad && ph.memsz != 0) image->segments.push_back({ph.vaddr, ph.memsz});
    }
    // Without a loaded segment no symbol could be placed, so the file is refused.
    return !image->segments.empty();
}

// Needs the segments already read, since each symbol is assigned to one. Returns false when no
// usable export remains, and the file is then left to other readers.
bool ReadSymbols(const std::vector<uint8_t> &symbols, const std::vector<uint8_t> &strings, ExportImage *image) {
    bytes::ByteReader r(symbols.data(), symbols.size());
    image->names.assign(strings.begin(), strings.end());
    image->names.push_back('\0');  // a damaged last name still ends
    // Starts at the second entry, as the first one of an ELF symbol table is reserved and empty. A
    // partial entry at the end is ignored.
    for (size_t at = elf::kSymbolSize; at + elf::kSymbolSize <= symbols.size(); at += elf::kSymbolSize) {
        elf::Symbol sym;
        bool read = elf::ReadSymbol(r.at(at, elf::kSymbolSize), sym);
        bool wanted = sym.type == elf::kSymbolObject || sym.type == elf::kSymbolFunction ||
                      sym.type == elf::kSymbolIndirectFunction;
        // Keeps defined global and weak symbols whose name lies inside the string table. Undefined
        // ones are imports, whose code lives in another image.
        if (!read || !wanted || (sym.binding != elf::kBindGlobal && sym.binding != elf::kBindWeak) ||
            sym.section == elf::kSectionUndefined || sym.name == 0 || sym.name >= strings.size())
            continue;
        uint16_t segment = SegmentOf(image->segments, sym.value);
        // A value outside the loaded segments, such as an absolute symbol's, has no address in the
        // running program.
        if (segment == 0) continue;
        const char *text = image->names.data() + sym.name;
        image->exports.push_back({sym.value, sym.size, sym.name, segment,
                                  static_cast<uint8_t>(sym.type != elf::kSymbolObject), Rank(text, sym.binding)});
    }
    // AddrSym depends on this order: it searches by address in halves and takes the first of
    // several names at one address as the preferred one.
    std::sort(image->exports.begin(), image->exports.end(), [](const Export &a, const Export &b) {
        return a.value != b.value ? a.value < b.value : a.rank < b.rank;
    });
    return !image->exports.empty();
}

// The file's exports, or false when it is no 32-bit little-endian ELF file
// with a dynamic symbol table (the file is then left to other readers).
bool ReadExports(FileHandle file, ExportImage *image) {
    std::vector<uint8_t> header;
    elf::FileHeader h;
    if (!ReadAt(file, 0, elf::kFileHeaderSize, &header) || !elf::ReadFileHeader(header.data(), header.size(), h) ||
        h.elf_class != elf::kClass32 || h.data_order != elf::kData2Lsb)
        return false;
    // The tables are stepped through with these fixed sizes, so a file that states other entry
    // sizes would be read at wrong offsets.
    if (h.phentsize != elf::kProgramHeaderSize || h.shentsize != elf::kSectionHeaderSize) return false;
    // Segments come before symbols, because ReadSymbols looks up the segment of each value.
    if (!ReadSegments(file, h.phoff, h.phnum, image)) return false;
    std::vector<uint8_t> sections;
    if (!ReadAt(file, h.shoff, static_cast<uint32_t>(h.shnum) * elf::kSectionHeaderSize, &sections)) return false;
    bytes::ByteReader table(sections.data(), sections.size());
    for (uint16_t i = 0; i < h.shnum; ++i) {
        elf::SectionHeader symbols_header, strings_header;
        // The link field gives the section holding the names. Checking it against shnum keeps the
        // string header's offset inside the table.
        if (!elf::ReadSectionHeader(table.at(i * elf::kSectionHeaderSize, elf::kSectionHeaderSize), symbols_header) ||
            symbols_header.type != elf::kSectionDynamicSymbols || symbols_header.link >= h.shnum)
            continue;
        std::vector<uint8_t> symbols, strings;
        if (!elf::ReadSectionHeader(
                table.at(symbols_header.link * elf::kSectionHeaderSize, elf::kSectionHeaderSize), strings_header) ||
            !ReadAt(file, symbols_header.offset, symbols_header.size, &symbols) ||
            !ReadAt(file, strings_header.offset, strings_header.size, &strings))
            return false;
        // The first dynamic symbol table decides the result; later sections are not tried, even if
        // it yields nothing.
        return ReadSymbols(symbols, strings, image);
    }
    return false;
}

// The displacement the image was loaded by, from where its first segment lies.
bool LoadDisplacement(const ExportImage &image, uint32_t *displacement) {
    // Needs the image entry from MapInfo. The displacement found for the first segment is used for
    // all of them. If that segment is linked at 0x1000 and lies at 0xF7001000, the result is
    // 0xF7000000. Unsigned wrapping makes it work for an image loaded below its link address too.
    if (image.entry == nullptr || image.segments.empty()) return false;
    AddressRecord first{image.segments[0].vaddr, 1, 0};
    MapImageAddress(image.entry, &first);
    *displacement = first.offset - image.segments[0].vaddr;
    return true;
}

// ---- the routines that do something

uint16_t QueryHandleSize(uint16_t kind) {
    // The image handle is a pointer and the symbol handle an index. Any other kind takes no room.
    return kind == kHandleImage ? sizeof(ExportImage *) : kind == kHandleSymbol ? sizeof(uint32_t) : 0;
}

// The file is closed only on success. When this reader declines, or has no memory, it stays open
// with its position possibly moved.
DipStatus LoadInfo(PluginFile file, DipImagePart *part) {
    auto *image = new (std::nothrow) ExportImage;
    if (image == nullptr) return DipError(kDipNoMemory);
    if (!ReadExports(static_cast<FileHandle>(file), image)) {
        delete image;
        return 1;  // not ours: the next reader is asked
    }
    // Names, symbols and segments have all been copied into the image by now, so the file is no
    // longer needed.
    FileClose(static_cast<FileHandle>(file));
    std::memcpy(part, &image, sizeof image);
    return 0;
}
DipStatus MapInfo(DipImagePart *part, void *image_data) {
    // From here on the image has a place in the program, and address queries and symbol locations
    // can be answered.
    if (ExportImage *image = LoadImage(part)) image->entry = static_cast<ImageEntry *>(image_data);
    return 0;
}
void UnloadInfo(DipImagePart *part) {
    delete LoadImage(part);
    // Leaves a null pointer behind, so a later call on this part finds no image instead of a freed
    // one, and a repeated unload deletes nothing.
    ExportImage *none = nullptr;
    std::memcpy(part, &none, sizeof none);
}

DipWalkResult WalkModList(DipImagePart *part, DipModWalkFn *fn, void *data) { return fn(part, kModule, data); }
// The image's file name without folders and extension.
uint16_t ModName(DipImagePart *part, uint16_t, char *buf, uint16_t size) {
    // Before MapInfo there is no entry to take a file name from, so the name is empty.
    const ExportImage *image = LoadImage(part);
    if (image == nullptr || image->entry == nullptr) return CopyPluginText("", 0, buf, size);
    const char *base = PathBaseName(image->entry->name, 0);
    // The length is the distance from the base name to its extension, so "/lib/libm.so" gives
    // "libm".
    return CopyPluginText(base, static_cast<uint16_t>(PathExtension(base, 0) - base), buf, size);
}
const char *ModSrcLang(DipImagePart *, uint16_t) { return ""; }
// Zero means the module has this kind of information, and symbols are all it offers.
DipStatus ModInfo(DipImagePart *, uint16_t, uint16_t kind) { return kind == kHandleSymbol ? 0 : 1; }

DipSearchResult AddrMod(DipImagePart *part, AddressRecord addr, uint16_t *module) {
    const ExportImage *image = LoadImage(part);
    uint32_t displacement;
    // The run-time address is turned back into a link-time one before the segments are searched,
    // since these hold link-time ranges.
    if (image == nullptr || !LoadDisplacement(*image, &displacement) ||
        SegmentOf(image->segments, addr.offset - displacement) == 0)
        return kSearchNone;
    *module = kModule;
    return kSearchExact;
}

// The export that holds the address: the nearest one at or below it, and
// only within its size (a symbol without a size holds its address alone).
DipSearchResult AddrSym(DipImagePart *part, uint16_t, AddressRecord addr, DipSymPart *out) {
    const ExportImage *image = LoadImage(part);
    uint32_t displacement;
    if (image == nullptr || !LoadDisplacement(*image, &displacement)) return kSearchNone;
    uint32_t link = addr.offset - displacement;
    // Finds the first export above the address, so the candidate is the one just before it. With
    // exports at 0x1000 of size 0x20 and at 0x1040, address 0x1010 belongs to the first; 0x1030 is
    // past its end and belongs to none.
    auto after = std::upper_bound(image->exports.begin(), image->exports.end(), link,
                                  [](uint32_t v, const Export &e) { return v < e.value; });
    if (after == image->exports.begin()) return kSearchNone;
    uint32_t value = std::prev(after)->value;
    // Goes back to the first export with that value. The element just before the upper bound is
    // the last of the aliases, hence the least preferred name.
    auto first = std::lower_bound(image->exports.begin(), after, value,
                                  [](const Export &e, uint32_t v) { return e.value < v; });
    // The widest of the names at that address decides whether it holds the address.
    auto widest = std::max_element(first, after, [](const Export &a, const Export &b) { return a.size < b.size; });
    // An exact hit is accepted whatever the size, which lets a symbol of size 0 hold its own
    // address.
    if (link != value && link - value >= widest->size) return kSearchNone;
    StoreIndex(out, static_cast<uint32_t>(first - image->exports.begin()));
    return link == value ? kSearchExact : kSearchClosest;
}

// Finds an export by its exact name, always with case, whatever the request's flags say. Requests
// with a scope, a particular kind of symbol or file scope are refused, because the table records
// none of these.
DipSearchResult Lookup(DipImagePart *part, uint8_t scope_kind, void *scope, LookupItem *request, void *data) {
    const ExportImage *image = LoadImage(part);
    if (image == nullptr || request->name == nullptr || request->scope != nullptr ||
        (request->flags & (kLookupKindMask | kLookupFileScope)) != 0)
        return kSearchNone;
    // Module numbers 0 and 1 pass; a higher one cannot belong to this image.
    if (scope_kind == kScopeModule && scope != nullptr && *static_cast<uint16_t *>(scope) > kModule) return kSearchNone;
    if (scope_kind != kScopeModule && scope_kind != kScopeAddress) return kSearchNone;
    uint16_t length = request->name_length;
    if (g_written != nullptr && (length != g_written_length || std::memcmp(request->name, g_written, length) != 0))
        return kSearchNone;
    // A plain search from the start, as the exports are ordered by address and not by name. If a
    // name occurs twice, the one at the lower address is found.
    for (size_t i = 0; i < image->exports.size(); ++i) {
        const char *name = NameOf(*image, image->exports[i]);
        if (std::strlen(name) != length || std::memcmp(name, request->name, length) != 0) continue;
        // The handle is requested only once a name has matched, so a miss leaves no empty handle
        // with the host. Failure to get one is reported as kSearchFailed, to tell it from a name
        // not found.
        DipSymPart *sym = DIPHostNewSymHandle(part, data);
        if (sym == nullptr) return kSearchFailed;
        StoreIndex(sym, static_cast<uint32_t>(i));
        return kSearchExact;
    }
    return kSearchNone;
}
DipSearchResult LookupEx(DipImagePart *part, uint8_t kind, void *scope, LookupItem *request, LocationContext *,
                         void *data) {
    return Lookup(part, kind, scope, request, data);
}

// Returns null for an unloaded image or an index past the end. A result other than null also
// proves that the image pointer is valid, which SymName and SymLocation rely on.
const Export *ExportOf(DipImagePart *part, DipSymPart *sym) {
    const ExportImage *image = LoadImage(part);
    uint32_t index = LoadIndex(sym);
    return image != nullptr && index < image->exports.size() ? &image->exports[index] : nullptr;
}

uint16_t SymMod(DipImagePart *, DipSymPart *) { return kModule; }
uint16_t SymName(DipImagePart *part, DipSymPart *sym, LocationContext *, uint8_t name_kind, char *buf, uint16_t size) {
    const Export *e = ExportOf(part, sym);
    if (e == nullptr || name_kind == 3) return 0;
    const char *name = NameOf(*LoadImage(part), *e);
    return CopyPluginText(name, static_cast<uint16_t>(std::strlen(name)), buf, size);
}
// A dynamic symbol table records no types, so there is nothing to describe.
DipStatus SymType(DipImagePart *, DipSymPart *, DipTypePart *) { return DipError(kDipBadParameter); }
DipStatus SymLocation(DipImagePart *part, DipSymPart *sym, LocationContext *, LocationList *out) {
    const Export *e = ExportOf(part, sym);
    const ExportImage *image = LoadImage(part);
    // The export is tested first: when it is null the image may be null as well, and the || then
    // keeps it from being dereferenced.
    if (e == nullptr || image->entry == nullptr) return DipError(kDipBadParameter);
    // Starts from the link-time value and segment number, which MapImageAddress turns in place
    // into the address in the running program.
    AddressRecord at{e->value, e->segment, 0};
    MapImageAddress(image->entry, &at);
    *out = LocationList();
    out->count = 1;
    out->piece[0].address = at;
    return 0;
}
DipStatus SymValue(DipImagePart *, DipSymPart *, LocationContext *, void *) { return DipError(kDipBadParameter); }
DipStatus SymInfo(DipImagePart *part, DipSymPart *sym, LocationContext *, DipSymInfo *out) {
    const Export *e = ExportOf(part, sym);
    if (e == nullptr) return DipError(kDipBadParameter);
    *out = DipSymInfo();
    // Both plain and indirect functions were marked as code when the symbols were read; objects
    // are data.
    out->set_kind(e->code ? kSymKindCode : kSymKindData);
    out->bytes[1] |= 1;  // global
    return 0;
}
// Compares indexes, so symbols sort by address and, at one address, by preference. Two aliases of
// one address are different symbols here.
int16_t SymCmp(DipImagePart *, DipSymPart *a, DipSymPart *b) {
    uint32_t x = LoadIndex(a), y = LoadIndex(b);
    return static_cast<int16_t>(x < y ? -1 : x > y ? 1 : 0);
}

DipRoutineTable MakeTable() {
    // Every routine this reader has no answer for is the internal table's
    // empty one.
    DipRoutineTable t = *InternalReaderTable();
    // The assignments below replace entries of the copied table; the internal reader's own table
    // stays as it was.
    t.priority = kDipExportsPriority;
    t.name = "Exported Symbols";
    t.query_handle_size = QueryHandleSize;
    t.load_info = LoadInfo;
    t.map_info = MapInfo;
    t.unload_info = UnloadInfo;
    t.walk_mod_list = WalkModList;
    t.mod_name = ModName;
    t.mod_src_lang = ModSrcLang;
    t.mod_info = ModInfo;
    t.addr_mod = AddrMod;
    t.sym_mod = SymMod;
    t.sym_name = SymName;
    t.sym_type = SymType;
    t.sym_location = SymLocation;
    t.sym_value = SymValue;
    t.sym_info = SymInfo;
    t.addr_sym = AddrSym;
    t.lookup_sym = Lookup;
    t.lookup_sym_ex = LookupEx;
    t.sym_cmp = SymCmp;
    return t;
}

}  // namespace

// The table is built at the first call and lives until the program ends, so the pointer may be
// kept.
const DipRoutineTable *ExportsReaderTable() {
    static const DipRoutineTable table = MakeTable();
    return &table;
}

// Set this before a lookup and pass null afterwards: the name stays in force for every image until
// it is changed. The length counts the characters, so the text need not be terminated.
void SetExportsLookupName(const char *name, uint16_t length) {
    g_written = name;
    g_written_length = length;
}
