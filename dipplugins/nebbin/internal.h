// The reader's image state (subsection directory, segment map, page cache)
// and the helpers every part of the reader shares.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dig/bytes.h"
#include "dipplugins/nebbin/cv_format.h"
#include "dipplugins/nebbin/nebbin.h"

namespace nebbin {

using namespace dip; // status words
using bytes::get16;
using bytes::get32;

constexpr uint32_t kPageSize = 4096, kRegionSize = 65536, kPagesPerRegion = 16, kMaxRunPages = 15;
// Bytes a request may reach past the block's end (fixed-size record reads
// near the end; the run's data is zeroed beyond what the file gives).
constexpr uint32_t kTailSlack = 512;

struct SubsectionEntry {
    uint16_t kind, module;
    uint32_t offset, size;
};

struct SegmentDescriptor {
    uint16_t flags, overlay, group, frame;
    uint32_t offset, length;
};

struct PageRun {
    uint16_t stamp = 0;
    uint32_t length = 0; // n × 4096
    uint32_t first = 0;  // page number of its first page
    std::vector<uint8_t> data;
};

struct PageSlot {
    PageRun *run = nullptr;
    uint32_t offset = 0; // of this page inside the run's data
};

using DirectoryBlock = std::array<PageSlot, kPagesPerRegion>;

struct Image {
    bool used = false;
    uint16_t file = 0;
    uint32_t block_start = 0, block_size = 0;
    std::vector<std::unique_ptr<DirectoryBlock>> pages;
    std::vector<SubsectionEntry> directory;
    std::vector<SegmentDescriptor> segments;
    uint32_t first_type = 0;
    uint32_t type_count = 0;
    uint16_t family = 0;
};

// A mapped record: its bytes and its size (length word + 2).
struct Record {
    const uint8_t *p = nullptr;
    uint32_t size = 0;
    uint16_t kind() const { return get16(p + 2); }
};

// The symbol part (22 bytes).
struct NbSym {
    uint32_t record = 0;
    uint16_t size = 0;
    uint16_t module = 0;
    uint32_t field_list = 0;
    uint32_t vbase = 0;
    uint32_t displacement = 0;
    uint16_t method = 0;
};
// A structure, union or enumeration found by its tag: field_list holds this
// mark and vbase the type index.
constexpr uint32_t kTagSymbol = 0xFFFFFFFFu;
inline bool IsMember(const NbSym &s) { return s.field_list != 0 && s.field_list != kTagSymbol; }
void PutSym(const NbSym &s, uint8_t *part);
NbSym GetSym(const uint8_t *part);

// The cue part (12 bytes).
struct NbCue {
    uint32_t file = 0, block = 0;
    uint16_t index = 0, module = 0;
};
void PutCue(const NbCue &c, uint8_t *part);
NbCue GetCue(const uint8_t *part);

// Copies a text by the buffer convention; returns the full length.
inline uint16_t CopyName(const uint8_t *text, size_t length, char *buf, uint16_t size) {
    if (buf != nullptr && size > 0) {
        size_t n = length < static_cast<size_t>(size - 1) ? length : static_cast<size_t>(size - 1);
        if (n) std::memcpy(buf, text, n);
        buf[n] = 0;
    }
    return static_cast<uint16_t>(length);
}

bool SameName(const uint8_t *a, const char *b, size_t n, bool with_case);
// A numeric field: its value and its size in bytes.
bool ReadNumeric(const uint8_t *p, uint32_t *value, uint32_t *size);
// Where a type record's or subfield's name starts, from its leaf; 0: none.
uint32_t TypeNamePosition(const uint8_t *leaf);

struct Reader::Impl {
    Host host;
    std::vector<Image> images; // image number - 1
    uint16_t use_counter = 0;

    explicit Impl(const Host &h) : host(h) {}

    void Status(uint16_t st) const {
        if (host.status) host.status(host.ctx, st);
    }
    Image *ImageOf(const uint8_t *part);

    // --- page cache (image.cpp) ---
    const uint8_t *MapRange(Image &im, uint32_t offset, uint32_t length);
    // The whole length-prefixed record, at least `least` bytes mapped.
    bool MapRecord(Image &im, uint32_t offset, Record *out, uint32_t least = 4);
    const SubsectionEntry *FindSubsection(const Image &im, uint16_t kind, uint16_t module) const;
    bool SegmentIsData(const Image &im, uint16_t segment) const;
    Address MapSegmentAddress(const Image &im, uint32_t offset, uint16_t segment) const;
    void ReleaseRun(Image &im, PageRun *run);
    void FreeImage(Image &im);

    // --- modules and lines (modules.cpp) ---
    bool CompileRecord(Image &im, uint16_t module, const uint8_t **out);
    uint8_t AddrMod(Image &im, Address a, uint16_t *module);
    bool SameSpace(Address a, Address b) const;

    // --- symbols (symbols.cpp) ---
    bool MakeSymbol(Image &im, uint32_t offset, uint16_t module, NbSym *out);
    bool SymbolName(Image &im, const NbSym &s, const uint8_t **name, uint8_t *length);
    uint16_t SymbolType(Image &im, const NbSym &s, uint8_t *type);
    uint16_t SymbolLocation(Image &im, const NbSym &s, const void *context, LocationList *out);
    uint16_t RegisterLocation(Image &im, uint16_t reg, const void *context, LocationList *out);
    // The symbol at or before an address in a table's address hash.
    uint8_t AddrSym(Image &im, Address a, NbSym *out, uint16_t table = cv::kSstGlobalPub);

    // --- scopes, walks and lookups (scopes.cpp) ---
    struct Scope {
        const SubsectionEntry *symbols = nullptr;
        Address start{};
        uint32_t length = 0, record = 0, parent = 0, end = 0, next = 0;
        uint16_t kind = 0;
    };
    uint16_t LoadScope(Image &im, Scope *s, uint32_t offset);
    uint16_t FindScope(Image &im, uint16_t module, Address a, Scope *out);
    uint8_t SearchTable(Image &im, uint16_t table, const char *name, size_t length, uint32_t hash, bool with_case,
                        int (*match)(void *data, const NbSym &sym), void *data);

    // --- types (types.cpp) ---
    uint32_t TypeRecordOffset(Image &im, uint16_t index);
    int WalkTypeMembers(Image &im, const uint8_t *type, SymWalk walk, uint8_t *scratch, void *data);
    uint8_t LookupTypeTag(Image &im, const std::string &name, bool with_case, uint8_t kind, void *results);
    uint8_t LookupTypeMembers(Image &im, const uint8_t *type, const LookupRequest &req, void *results);

    // --- member symbols (members.cpp) ---
    bool MemberName(Image &im, const NbSym &s, const uint8_t **name, uint8_t *length);
    uint16_t MemberType(Image &im, const NbSym &s, uint8_t *type);
    uint16_t MemberLocation(Image &im, const NbSym &s, const void *context, LocationList *out);
    uint16_t MemberInfo(Image &im, const NbSym &s, uint8_t *info);
    bool MemberValue(Image &im, const NbSym &s, void *buf);
    // The class, `this` type and this adjustment of a member function.
    uint16_t ProcedureClass(Image &im, uint32_t procedure, uint8_t *class_type, uint16_t *this_index,
                            uint32_t *adjust);
    // The location a near 32-bit pointer at `pointer` points to.
    uint16_t Dereference(const void *context, const LocationList &pointer, uint32_t size, LocationList *out);
    // The global symbol Class::member of the member's type: its location.
    uint16_t FindStaticMember(Image &im, const NbSym &s, uint16_t type, const void *context, LocationList *out);
};

} // namespace nebbin
