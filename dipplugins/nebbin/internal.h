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

// A mapped record: its bytes and its size (length word + 2). The bytes stay
// valid only until the next mapping: fields are read out before the reader
// maps anything else. Reads past the record's size give 0.
struct Record {
    const uint8_t *p = nullptr;
    uint32_t size = 0;
    uint16_t kind() const { return get16(p + 2); }
    bool Has(uint32_t n) const { return size >= n; }
    uint8_t U8(uint32_t at) const { return at < size ? p[at] : 0; }
    uint16_t U16(uint32_t at) const { return at + 2 <= size ? get16(p + at) : 0; }
    uint32_t U32(uint32_t at) const { return at + 4 <= size ? get32(p + at) : 0; }
};

// The host's type kinds and modifiers (TypeInfoRecord).
namespace kind {
constexpr uint8_t kData = 1, kAddress = 3, kVoid = 4, kBool = 5, kEnum = 6, kChar = 7, kInteger = 8, kReal = 9,
                  kComplex = 10, kString = 11, kPointer = 12, kStruct = 13, kArray = 14, kFunction = 15;
constexpr uint8_t kNear = 1, kFar = 2, kHuge = 3, kSigned = 1, kUnsigned = 2, kReference = 0x10;
} // namespace kind

// A numeric field, a value embedded in a record: below 0x8000 the u16 is the
// value, else a numeric leaf tells the value's kind and size.
struct Numeric {
    uint8_t kind = 0;                // kind::kInteger, kReal, kComplex or kString
    uint32_t size = 0;               // bytes of the value
    uint32_t field = 0;              // bytes of the whole field (leaf and value)
    const uint8_t *bytes = nullptr;  // the value's bytes, valid as long as the record's
    uint64_t value = 0;              // an integer, sign- or zero-extended
    bool is_signed = false;
};
// Decodes the field at `p`, of which `room` bytes belong to the record;
// false when the field is cut short or no numeric leaf.
bool ReadNumeric(const uint8_t *p, uint32_t room, Numeric *out);
// A size or offset: an integer field of 32 bits at most that is not negative.
bool ReadSize(const uint8_t *p, uint32_t room, uint32_t *value, uint32_t *field = nullptr);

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

// The type part (8 bytes): the index, the record's block offset (0 until
// resolved, and for reserved indices) and, for a multi-dimensional array,
// the number of dimensions already stripped.
struct TypePart {
    uint16_t index = 0;
    uint32_t record = 0;
    uint16_t level = 0;
};
TypePart GetType(const uint8_t *part);
void PutType(const TypePart &t, uint8_t *part);
// Whether a type record of this leaf holds the fixed fields the reader reads.
bool LeafLongEnough(uint16_t leaf, uint32_t leaf_size);
bool IsDimensionLeaf(uint16_t leaf);

// A subfield of a field list as the walk hands it out: its block offset,
// length and leaf.
struct Subfield {
    uint32_t offset = 0, length = 0;
    uint16_t leaf = 0;
};
// Where a walk stands: the type record whose list holds the subfield, the
// displacement of that record's part in the outermost object (summed over
// the direct bases passed), and the virtual-base entry it was reached
// through (0 none).
struct FieldVisit {
    uint32_t holder = 0;
    uint32_t displacement = 0;
    uint32_t vbase = 0;
};
// Field-list events: a member, entering a base class, leaving one.
constexpr uint8_t kEventMember = 0, kEventEnterBase = 1, kEventLeaveBase = 2;
// For kEventEnterBase the routine answers 0 to enter the base, 1 to step
// over it; for every event another nonzero answer ends the walk with it.
// `visit` is where the subfield stands (for a base: the enclosing list).
using FieldRoutine = int (*)(void *data, uint8_t event, const Subfield &field, const FieldVisit &visit);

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
// A record's name against the name a lookup asks for: the same, or an
// instance of the template of that name ("twice<int>" for twice) when the
// request writes no template arguments.
bool NameMatches(const uint8_t *name, size_t n, const char *want, size_t wn, bool with_case);
inline bool IsProcedureKind(uint16_t kind) {
    return kind == cv::kSLProc16 || kind == cv::kSGProc16 || kind == cv::kSLProc32 || kind == cv::kSGProc32;
}
// Where a type record's or subfield's name starts, counted from its leaf
// word, of which `room` bytes are the record's; 0 when it has none.
uint32_t TypeNamePosition(const uint8_t *leaf, uint32_t room);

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

    // --- symbols (symbols.cpp, returns.cpp) ---
    bool MakeSymbol(Image &im, uint32_t offset, uint16_t module, NbSym *out);
    // A symbol record, long enough for the fields its kind has.
    bool MapSymbol(Image &im, uint32_t offset, Record *r);
    // Registers listed most significant first, as one location.
    uint16_t RegisterList(Image &im, const uint16_t *regs, uint8_t count, const void *context, LocationList *out);
    // The procedure that holds an address (its own start: exact).
    uint8_t AddrProcedure(Image &im, Address a, NbSym *out);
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

    // --- types (types.cpp, arrays.cpp) ---
    uint32_t TypeRecordOffset(Image &im, uint16_t index);
    // The record of a type (resolved into t), long enough for its leaf.
    bool MapType(Image &im, TypePart *t, Record *r);
    // The record behind any modifiers; false when it cannot be read.
    bool SkipModifiers(Image &im, TypePart *t, Record *r);
    uint16_t TypeInfoOf(Image &im, TypePart t, const void *context, TypeInfo *out);
    uint16_t TypeBase(Image &im, TypePart t, TypePart *out);
    uint16_t ArrayInfoOf(Image &im, TypePart t, const void *context, ArrayInfo *out, TypePart *index);
    uint16_t DimensionBounds(Image &im, uint16_t dimensions, uint16_t level, const void *context, int32_t *low,
                             int32_t *high, uint16_t *rank, uint16_t *index_type);
    uint16_t VariableBound(Image &im, uint16_t refsym, uint32_t width, const void *context, int32_t *out);
    // Calling convention and parameter count of a procedure type.
    uint16_t ProcedureCallInfo(Image &im, uint16_t index, uint8_t *convention, uint16_t *count);
    // Copies `size` bytes (at most 8) of a value out of the program.
    uint16_t ReadValue(const LocationList &from, uint32_t size, uint8_t *out);
    int type_depth = 0; // arrays whose information is being worked out, one inside the other

    // --- field lists and members (members.cpp) ---
    // Walks the field list of the aggregate record at `holder`.
    int WalkFieldList(Image &im, uint32_t holder, FieldRoutine routine, void *data);
    int WalkTypeMembers(Image &im, const uint8_t *type, SymWalk walk, uint8_t *scratch, void *data);
    uint8_t LookupTypeTag(Image &im, const std::string &name, bool with_case, uint8_t kind, void *results);
    uint8_t LookupTypeMembers(Image &im, const uint8_t *type, const LookupRequest &req, void *results);
    // The aggregate record of a type (modifiers skipped); 0 when it is none.
    uint32_t AggregateOf(Image &im, TypePart t);

    // --- member symbols (members.cpp) ---
    bool MemberName(Image &im, const NbSym &s, const uint8_t **name, uint8_t *length);
    uint16_t MemberType(Image &im, const NbSym &s, uint8_t *type);
    uint16_t MemberLocation(Image &im, const NbSym &s, const void *context, LocationList *out);
    uint16_t MemberInfo(Image &im, const NbSym &s, uint8_t *info);
    bool MemberValue(Image &im, const NbSym &s, void *buf);
    // The class, `this` type and this adjustment of a member function.
    uint16_t ProcedureClass(Image &im, uint32_t procedure, uint8_t *class_type, uint16_t *this_index,
                            uint32_t *adjust);
    // The location the pointer at `pointer` (of the kind and size `type`
    // says) points to.
    uint16_t Dereference(const void *context, const LocationList &pointer, const TypeInfo &type, LocationList *out);
    // The global symbol Class::member of the member's type: its location.
    uint16_t FindStaticMember(Image &im, const NbSym &s, uint16_t type, const void *context, LocationList *out);

    // --- bases and virtual tables (bases.cpp) ---
    // The displacement of the virtual base of entry `vbase` in the object at `object`.
    uint16_t VirtualBaseDisplacement(Image &im, uint32_t vbase, const void *context, const LocationList &object,
                                     int32_t *out);
    // The function in the virtual-function table of the object part of the
    // method's class, at the table offset.
    uint16_t VirtualFunction(Image &im, const NbSym &method, uint32_t table_offset, const void *context,
                             LocationList *out);
    // Where the part of the object lies that a member's class is: the
    // object, moved through the virtual base and the direct bases passed.
    uint16_t MemberObject(Image &im, const NbSym &s, const void *context, LocationList *out);
    uint16_t ThunkAdjust(Image &im, TypePart derived, TypePart base, const void *context, Address *a);
};

} // namespace nebbin
