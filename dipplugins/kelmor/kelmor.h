// The reader of the own debug-information format: loading (trailer chain,
// versions, sections, tables in pieces), modules, the address map, global
// symbols, per-module information loaded on demand (locals, types, lines),
// cues, symbols, types and members.
//
// This is the reader's own interface; the plug-in's routine table is a thin
// layer over it. Handle parts keep the sizes the host asks for (image 24,
// type 8, cue 8, symbol 12 bytes) and hold table indexes and offsets, never
// pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dipplugins/common/location.h"

namespace kelmor {

using dip::Address;
using dip::LocationList;

constexpr uint16_t kImagePartSize = 24, kTypePartSize = 8, kCuePartSize = 8, kSymbolPartSize = 12;

// Search results.
constexpr uint8_t kNotFound = 0, kExact = 1, kBelow = 2, kSearchFailed = 3;

// What the reader needs of its host: files, address mapping, machine state.
struct Host {
    void *ctx = nullptr;
    // Seek (method 0 start, 1 current, 2 end); the new position, or -1.
    int64_t (*seek)(void *ctx, uint16_t file, int64_t offset, int method) = nullptr;
    // Reads up to n bytes; the number read.
    uint32_t (*read)(void *ctx, uint16_t file, void *buf, uint32_t n) = nullptr;
    void (*close)(void *ctx, uint16_t file) = nullptr;
    void (*status)(void *ctx, uint16_t status) = nullptr;
    // Relocates a link-time address (offset 0 and a segment) in place.
    void (*map_addr)(void *ctx, Address *a, void *client) = nullptr;
    // 0 when both addresses lie in one address space.
    int (*compare_addr_space)(void *ctx, Address a, Address b) = nullptr;
    uint16_t (*addr_section)(void *ctx, Address *a) = nullptr;
    uint16_t (*item_location)(void *ctx, const void *context, uint16_t item, LocationList *out) = nullptr;
    uint16_t (*assign_location)(void *ctx, LocationList *dst, const LocationList *src, uint32_t bytes) = nullptr;
    // A new symbol part for a lookup's result (null when none can be had).
    uint8_t *(*new_sym)(void *ctx, void *data) = nullptr;
};

// The first five fields of the host's lookup request.
struct LookupRequest {
    uint32_t module = 0; // 0: any module
    const char *name = nullptr;
    uint16_t name_length = 0;
    const char *scope = nullptr; // null: no scope text
    uint16_t scope_length = 0;
    const char *search = nullptr; // operator lookups: where the token starts in name
    uint16_t search_length = 0;
    uint16_t flags = 0; // bit 0 no block variables; bit 1 case; bits 2-5 lookup kind
    uint8_t kind() const { return static_cast<uint8_t>((flags >> 2) & 0x0F); }
};

// The host's type-information record.
struct TypeInfo {
    uint32_t size = 0;
    uint8_t kind = 0;
    uint8_t modifier = 0;
};

struct ArrayInfo {
    int32_t low = 0;
    uint32_t count = 0;
    uint32_t stride = 0;
    uint16_t dimensions = 0;
    uint16_t flags = 0; // bit 0 column-major
};

struct ScopeBlock {
    Address address;
    uint32_t size = 0;
    uint16_t record = 0;
    uint16_t base = 0xFFFF;
};

// Symbol-information record (21 bytes, as the host reads it).
struct SymInfo {
    uint8_t bytes[21] = {};
};

class Reader;

// Walk routines: a nonzero result stops the walk.
using ModWalk = int (*)(void *data, uint16_t module);
using SymWalk = int (*)(void *data, uint8_t info, const uint8_t *sym);
using TypeWalk = int (*)(void *data, const uint8_t *type);
using CueWalk = int (*)(void *data, const uint8_t *cue);

// The reader: one per plug-in task. Images are numbered from 1; an image
// part holds that number.
class Reader {
public:
    explicit Reader(const Host &host);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    const Host &host() const { return host_; }

    // --- images ---
    uint16_t LoadInfo(uint16_t file, uint8_t *image_part);
    uint16_t MapInfo(const uint8_t *image_part, void *client);
    void UnloadInfo(const uint8_t *image_part);

    // --- demand cache ---
    int MoreMem(); // 0 released something, 1 nothing to release
    void Cancel();
    void Shutdown();

    // --- modules ---
    int WalkModules(const uint8_t *image, ModWalk walk, void *data);
    uint16_t ModName(const uint8_t *image, uint16_t module, char *buf, uint16_t size);
    uint16_t ModFullName(const uint8_t *image, uint16_t module, char *buf, uint16_t size);
    const char *ModSrcLang(const uint8_t *image, uint16_t module);
    uint16_t ModInfo(const uint8_t *image, uint16_t module, uint8_t handle_kind);
    uint8_t AddrMod(const uint8_t *image, Address a, uint16_t *module);
    Address ModAddr(const uint8_t *image, uint16_t module);

    // --- lines ---
    int WalkFileList(const uint8_t *image, uint16_t module, CueWalk walk, uint8_t *cue, void *data);
    uint16_t CueMod(const uint8_t *cue);
    uint16_t CueFile(const uint8_t *image, const uint8_t *cue, char *buf, uint16_t size);
    uint32_t CueFileId(const uint8_t *image, const uint8_t *cue);
    uint16_t CueAdjust(const uint8_t *image, const uint8_t *cue, int16_t adjust, uint8_t *out);
    uint32_t CueLine(const uint8_t *image, const uint8_t *cue);
    Address CueAddr(const uint8_t *image, const uint8_t *cue);
    uint8_t LineCue(const uint8_t *image, uint16_t module, uint32_t file, uint32_t line, uint8_t *cue);
    uint8_t AddrCue(const uint8_t *image, uint16_t module, Address a, uint8_t *cue);
    int16_t CueCmp(const uint8_t *a, const uint8_t *b);

    // --- symbols ---
    uint8_t AddrSym(const uint8_t *image, uint16_t module, Address a, uint8_t *sym);
    uint16_t SymName(const uint8_t *image, const uint8_t *sym, const void *context, uint8_t name_kind, char *buf,
                     uint16_t size);
    uint8_t LookupSym(const uint8_t *image, uint8_t scope_kind, const void *scope, const LookupRequest &req,
                      void *data);
    uint16_t SymLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out);
    uint16_t SymValue(const uint8_t *image, const uint8_t *sym, const void *context, void *buf);
    uint16_t SymType(const uint8_t *image, const uint8_t *sym, uint8_t *type);
    uint16_t SymInfoOf(const uint8_t *image, const uint8_t *sym, const void *context, SymInfo *out);
    uint16_t SymParmLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out,
                             uint16_t n);
    uint16_t SymObjType(const uint8_t *image, const uint8_t *sym, uint8_t *type, TypeInfo *info);
    uint16_t SymObjLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out);
    int WalkSymList(const uint8_t *image, uint8_t scope_kind, const void *scope, SymWalk walk, uint8_t *sym,
                    void *data);
    int16_t SymCmp(const uint8_t *image, const uint8_t *a, const uint8_t *b);
    uint8_t AddrScope(const uint8_t *image, uint16_t module, Address a, ScopeBlock *out);
    uint8_t ScopeOuter(const uint8_t *image, uint16_t module, const ScopeBlock &in, ScopeBlock *out);

    // --- types ---
    int WalkTypeList(const uint8_t *image, uint16_t module, TypeWalk walk, uint8_t *type, void *data);
    uint16_t TypeMod(const uint8_t *type);
    uint16_t TypeInfoOf(const uint8_t *image, const uint8_t *type, const void *context, TypeInfo *out);
    uint16_t TypeBase(const uint8_t *image, const uint8_t *type, uint8_t *out);
    uint16_t TypeArrayInfo(const uint8_t *image, const uint8_t *type, const void *context, ArrayInfo *out,
                           uint8_t *index_type);
    uint16_t TypeProcInfo(const uint8_t *image, const uint8_t *type, uint8_t *out, uint16_t n);
    uint16_t TypePtrAddrSpace(const uint8_t *image, const uint8_t *type, const void *context, Address *a);
    uint16_t TypeThunkAdjust(const uint8_t *image, const uint8_t *derived, const uint8_t *base,
                             const void *context, Address *a);
    int16_t TypeCmp(const uint8_t *a, const uint8_t *b);
    // Name part 0 of a type: the name a type-name record gives it (the type
    // itself one, or one that names the structure, union or enumeration),
    // and in *tag the kind of its tag (4 struct, 5 class, 6 union, 7 enum;
    // 0 none). 0 and an empty text when no record names it.
    uint16_t TypeName(const uint8_t *image, const uint8_t *type, uint16_t part, uint8_t *tag, char *buf, uint16_t size);

    struct Impl;

private:
    Host host_;
    std::unique_ptr<Impl> impl_;
};

} // namespace kelmor
