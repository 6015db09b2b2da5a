// The reader's in-memory image: what the loader keeps of each section, the
// demand cache of per-module items, and the small helpers every part of the
// reader shares. Every access to file bytes goes through a bounded view.
#pragma once

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "dig/ascii_case.h"
#include "dig/bytes.h"
#include "dig/text_copy.h"
#include "dipplugins/kelmor/kelmor.h"

namespace kelmor {

using namespace dip; // status words

// Fixed offsets inside records whose size the view has checked are read with
// the base layer's little-endian helpers.
using bytes::get16;
using bytes::get32;
using bytes::put16;
using bytes::put32;

// Texts reach the caller's buffer by the one buffer rule; the full length,
// which the reader's interface returns, always fits its 16 bits here.
using text::CopyText;


// Compact type index; false when it runs past the end.
inline bool ReadIndex(bytes::ByteReader &r, uint16_t *index) {
    uint8_t b0 = r.u8();
    if (!r.ok()) return false;
    if (b0 < 0x80) {
        *index = b0;
        return true;
    }
    uint8_t b1 = r.u8();
    *index = static_cast<uint16_t>(((b0 & 0x7F) << 8) | b1);
    return r.ok();
}

// Orders names as their ASCII lower-case forms order: the order of the
// reader's name indexes, in which every candidate of a lookup lies together.
inline int CompareWithoutCase(const char *a, size_t an, const char *b, size_t bn) {
    for (size_t i = 0; i < an && i < bn; ++i) {
        auto x = static_cast<unsigned char>(text::AsciiLower(a[i]));
        auto y = static_cast<unsigned char>(text::AsciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return an == bn ? 0 : an < bn ? -1 : 1;
}

constexpr uint32_t kMaxPiece = 0xFF80;
constexpr uint32_t kMaxItemSize = 65511;
constexpr uint16_t kNoOwner = 0xFFFF;

struct GlobalEntry {
    uint16_t record = 0; // offset of the record in the piece
    uint16_t next = 0xFFFF;
    uint8_t base_offset = 0;
    uint8_t base_length = 0;
    bool type_name = false; // classified as a destructor name
};

struct GlobalPiece {
    std::vector<uint8_t> data;
    std::vector<uint8_t> raw; // as read, for mapping again
    std::vector<uint16_t> records; // table order
    std::vector<GlobalEntry> entries; // sorted by address after mapping
    uint16_t heads[256] = {};
};

struct ModulePiece {
    std::vector<uint8_t> data;
    std::vector<uint16_t> records;
};

struct AddrEntry {
    uint32_t start, length;
    uint16_t owner;
    uint32_t position; // from the start of the section's address table
};
struct AddrRecord {
    uint32_t start;
    uint16_t segment;
    bool shared;
    uint32_t position;
    uint32_t first_entry, entry_count; // into Section::entries
};
struct AddrPiece {
    std::vector<uint8_t> data;
    uint32_t position = 0; // of its first byte in the table
    uint32_t first_record = 0, record_count = 0;
};

struct DemandInfo {
    uint32_t first = 0; // index of the first link-table entry
    uint16_t count = 0;
};

struct ModuleRef {
    uint16_t section; // index into Image::sections
    uint16_t piece;
    uint16_t offset;
    DemandInfo info[3];
};

struct Block;

struct Section {
    bool present = false;
    uint16_t id = 0;
    uint16_t first_module = 1;
    uint16_t module_count = 0;
    std::vector<ModulePiece> modules;
    std::vector<GlobalPiece> globals;
    std::vector<AddrPiece> addresses;
    std::vector<AddrRecord> records; // all pieces, in table order
    std::vector<AddrEntry> entries;
    std::vector<uint64_t> link;     // absolute file positions
    std::vector<Block *> loaded;    // per link entry, null while unloaded
    uint32_t file_position = 0;
    // Lazily built index over the address entries for module lookups
    struct Range {
        uint16_t segment;
        uint32_t start, end;
        uint16_t owner;
    };
    bool range_index_built = false, range_index_usable = false;
    std::vector<Range> range_index;
};

// In version 2 files an owner is the offset of its module's record across
// the module pieces. These are those offsets in order, and the index (from
// 0) of the module an owner offset names.
std::vector<uint32_t> ModuleRecordOffsets(const Section &s);
uint16_t ModuleOfOwner(const std::vector<uint32_t> &offsets, uint32_t owner);

struct Image {
    bool in_use = false;
    uint32_t number = 0;
    uint16_t file = 0xFFFF;
    bool v2 = false;
    std::vector<uint8_t> languages;
    std::vector<uint16_t> segments;
    std::vector<Address> mapped;
    std::vector<Section> sections; // by section id
    std::vector<ModuleRef> modules; // module number - 1
    // Built on first use after each mapping; they change no answer, they
    // only find it without walking the tables.
    std::vector<Address> first_address; // module number - 1
    bool first_address_built = false;
    struct LocalsDir {
        bool built = false;
        std::vector<uint16_t> offset;   // every record, in order
        std::vector<Address> base;      // the base in force before it
        std::vector<uint16_t> base_pos;
        struct Addressable {
            Address addr;
            uint32_t order; // index into offset
        };
        std::vector<Addressable> by_address; // sorted by segment, offset, order
        // The scope records by start offset (any segment), with the largest
        // end of every prefix, so the scopes holding an address are found
        // without walking the records.
        struct ScopeSpan {
            Address addr;
            uint64_t end;     // addr.offset + size
            uint64_t max_end; // over this and every span before it
            uint32_t order;
        };
        std::vector<ScopeSpan> scopes;
        // The addressable records by name without regard to case, then in
        // file order: a lookup by name reads only the records of that name.
        struct Named {
            uint16_t at;    // the name's offset in the item
            uint8_t length;
            uint32_t order;
        };
        std::vector<Named> by_name;
    };
    std::vector<LocalsDir> locals_dir; // module number - 1
    struct CueBlock {
        Address start;
        uint32_t length;
        uint16_t item, block;
    };
    // One line record decoded: where its cue points, its address and the
    // file and line it stands for (file 0: the file table cannot map it).
    struct LineRow {
        Address addr;
        uint32_t file, line;
        uint16_t item, block, record;
    };
    struct CueDir {
        bool built = false, disjoint = false;
        std::vector<CueBlock> blocks; // sorted by segment, start
        std::vector<LineRow> rows;    // every record in file order (so by item, record)
        std::vector<uint32_t> by_line; // rows with a file, by file, line, order
        // What line 0 asks for: the first nonzero line that starts a block,
        // and the row it starts (rows before it are not looked at).
        uint16_t first_line = 0;
        uint32_t first_line_row = 0;
        bool has_table = false;       // the module has a source-file table
    };
    std::vector<CueDir> cue_dir; // module number - 1
    // Where each module's source-file table lies (types item, offset in it).
    struct FileTableAt {
        bool known = false, present = false;
        uint16_t item = 0;
        uint32_t position = 0;
    };
    std::vector<FileTableAt> file_tables; // module number - 1
    // Frees what was decoded from a module's items of one kind: it is built
    // again from the items when next needed.
    void ForgetDecoded(uint16_t module, int kind);
    void ForgetIndexes() {
        first_address_built = false;
        locals_dir.clear();
        cue_dir.clear();
    }
    // The records a name lookup among a module's types can hit, in file
    // order, by name without regard to case: what the walk over the types
    // items found for each (how a type name matches, whether it is an
    // enumeration constant), with the names copied.
    struct TypeNameDir {
        bool built = false;
        struct Name {
            uint32_t text; // into names
            uint8_t length, position;
            int8_t match_kind; // type and tag names: the lookup kind it answers; -1 none
            bool constant;     // an enumeration constant
            uint16_t item, record, enum_item, enum_record;
        };
        std::vector<Name> by_name;
        std::string names;
    };
    std::vector<TypeNameDir> type_names; // module number - 1
    // Per module, built on first use: type index -> (item, record offset).
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> type_index;
    std::vector<bool> type_index_built;
};

struct Block {
    std::vector<uint8_t> data;
    uint16_t locks = 0;
    uint16_t stamp = 0;
    uint32_t image = 0;
    uint16_t section = 0;
    uint32_t entry = 0;
    uint16_t module = 0; // whose item it is, and of which kind
    uint8_t kind = 0;
};

// A locked per-module item; released when it goes out of scope.
class Item {
public:
    Item() = default;
    Item(Block *b) : block_(b) {}
    Item(Item &&o) noexcept : block_(o.block_) { o.block_ = nullptr; }
    Item &operator=(Item &&o) noexcept {
        if (this != &o) {
            Release();
            block_ = o.block_;
            o.block_ = nullptr;
        }
        return *this;
    }
    ~Item() { Release(); }
    explicit operator bool() const { return block_ != nullptr; }
    const uint8_t *data() const { return block_->data.data(); }
    uint32_t size() const { return static_cast<uint32_t>(block_->data.size()); }
    bytes::ByteReader reader() const { return bytes::ByteReader(data(), size()); }
    void Release() {
        if (block_ && block_->locks) --block_->locks;
        block_ = nullptr;
    }

private:
    Block *block_ = nullptr;
};

enum DemandKind { kLocals = 0, kTypes = 1, kLines = 2 };

struct Reader::Impl {
    Reader *self;
    Host host;
    std::vector<Image> images; // image number - 1
    std::list<Block> blocks;   // most recently loaded first
    uint16_t clock = 0;

    // the module-of-address cache
    struct {
        uint32_t image = 0;
        Address addr;
        uint32_t length = 0;
        uint16_t module = 0;
    } addr_cache;
    struct {
        uint32_t image = 0;
        uint16_t module = 0;
        uint32_t position = 0;
        Address addr;
        uint32_t length = 0;
        bool valid = false;
    } range_cache;
    uint16_t shared_low = 0xFFFF, shared_high = 0;

    // --- helpers shared by the parts ---
    void Status(uint16_t st) const {
        if (st != kOk && host.status) host.status(host.ctx, st);
    }
    uint16_t Fail(uint16_t st) const {
        Status(st);
        return st;
    }
    Image *ImageOf(const uint8_t *part);
    uint32_t ImageNumber(const uint8_t *part) const { return get32(part); }
    const ModuleRef *Mod(const Image &im, uint16_t module) const {
        if (module == 0 || module > im.modules.size()) return nullptr;
        return &im.modules[module - 1];
    }
    const uint8_t *ModRecord(const Image &im, uint16_t module) const {
        const ModuleRef *m = Mod(im, module);
        if (!m) return nullptr;
        return im.sections[m->section].modules[m->piece].data.data() + m->offset;
    }
    void Translate(const Image &im, Address *a) const;
    bool SameSpace(Address a, Address b) const {
        return host.compare_addr_space ? host.compare_addr_space(host.ctx, a, b) == 0 : a.segment == b.segment;
    }
    uint16_t Eval(const Image &im, const void *context, const uint8_t *expr, size_t available,
                  const LocationList *pushed, LocationList *out) const;

    // image.cpp
    uint16_t Load(uint16_t file, Image *im);
    uint16_t ReadAt(uint16_t file, uint64_t pos, void *buf, uint32_t n);
    void Unload(uint32_t number);
    void MapAddressTable(Image &im, Section &s);
    uint8_t AddrMod(uint32_t number, Image &im, Address a, uint16_t *module);
    Address ModAddr(Image &im, uint16_t module);
    bool AddressRangeAt(uint32_t number, Image &im, uint16_t module, uint32_t position, Address *a, uint32_t *len);
    void BuildRangeIndex(Section &s);

    // demand.cpp
    Item DemandLoad(uint32_t number, Image &im, uint16_t module, int kind, uint16_t item);
    uint32_t DemandItemSize(Image &im, uint16_t module, int kind, uint16_t item);
    void DropBlock(std::list<Block>::iterator it);
    void DropImage(uint32_t number);

    // globals.cpp
    void BuildGlobalIndex(Image &im, Section &s);
    void MapGlobals(Image &im, Section &s);
    bool LookupGlobals(uint32_t number, Image &im, uint16_t scope_module, uint16_t restriction,
                       const LookupRequest &req, void *data);
    // any_module: a data address, which lies in no module's code, is named
    // by the nearest global of any module.
    uint8_t GlobalAtAddress(Image &im, Address a, uint8_t *sym, bool any_module = false);
    int WalkGlobals(uint32_t number, Image &im, uint16_t module, SymWalk walk, uint8_t *sym, void *data);
    // locals.cpp
    uint8_t LocalAtAddress(Image &im, uint8_t *sym, Address a);
    bool LookupLocalsAtAddress(Image &im, uint16_t module, Address a, const LookupRequest &req, void *data);
    bool LookupModuleLocals(Image &im, uint16_t module, const LookupRequest &req, void *data);
    int WalkLocalsAtAddress(Image &im, Address a, SymWalk walk, uint8_t *sym, void *data);
    int WalkScopeBlockLocals(Image &im, uint16_t module, const ScopeBlock &b, SymWalk walk, uint8_t *sym,
                             void *data);
    int WalkModuleLocals(Image &im, uint16_t module, SymWalk walk, uint8_t *sym, void *data);
    uint16_t LocalName(Image &im, const uint8_t *sym, char *buf, uint16_t size);
    uint16_t LocalLocation(Image &im, const uint8_t *sym, const void *context, LocationList *out);
    uint16_t LocalType(Image &im, const uint8_t *sym, uint8_t *type);
    uint16_t LocalInfo(Image &im, const uint8_t *sym, const void *context, SymInfo *out);
    uint16_t LocalParmLocation(Image &im, const uint8_t *sym, const void *context, LocationList *out, uint16_t n);
    uint16_t ObjType(Image &im, const uint8_t *sym, uint8_t *type, TypeInfo *info);
    uint16_t ObjLocation(Image &im, const uint8_t *sym, const void *context, LocationList *out);
    uint8_t AddrScope(Image &im, uint16_t module, Address a, ScopeBlock *out);
    uint8_t ScopeOuter(Image &im, uint16_t module, const ScopeBlock &in, ScopeBlock *out);

    // types.cpp
    uint16_t TypeFromIndexFresh(Image &im, uint16_t module, uint16_t index, uint8_t *type);
    uint16_t TypeInfoOf(Image &im, uint8_t *type, const void *context, TypeInfo *out, uint16_t *dims);
    uint16_t TypeBase(Image &im, const uint8_t *type, uint8_t *out);
    uint16_t ArrayInfoOf(Image &im, const uint8_t *type, const void *context, ArrayInfo *out, uint8_t *index_type);
    bool FindTypeName(Image &im, uint16_t module, const LookupRequest &req, uint8_t *type);
    bool LookupModuleTypes(Image &im, uint16_t module, const LookupRequest &req, void *data, int mode);
    bool LookupMembers(Image &im, const uint8_t *type, const LookupRequest &req, void *data);
    int WalkMembers(Image &im, const uint8_t *type, SymWalk walk, uint8_t *sym, void *data);
    uint16_t MemberName(Image &im, const uint8_t *sym, char *buf, uint16_t size);
    uint16_t MemberLocation(Image &im, const uint8_t *sym, const void *context, LocationList *out);
    uint16_t MemberType(Image &im, const uint8_t *sym, uint8_t *type);
    uint16_t MemberInfo(Image &im, const uint8_t *sym, const void *context, SymInfo *out);
    uint16_t EnumConstValue(Image &im, const uint8_t *sym, void *buf);

    const uint8_t *GlobalRecord(const Image &im, uint32_t ref, uint32_t *available) const;
    void MakeGlobalSymbol(const Image &im, uint16_t section, uint16_t piece, uint16_t record, uint8_t *sym) const;
    uint16_t GlobalNameOf(const Image &im, const uint8_t *sym, char *buf, uint16_t size, bool base) const;
    uint16_t GlobalLocation(const Image &im, const uint8_t *sym, LocationList *out) const;
    void GlobalInfo(const Image &im, const uint8_t *sym, SymInfo *out) const;
};

// Symbol-part kinds.
constexpr uint8_t kSymGlobal = 1, kSymLocal = 2, kSymMember = 3, kSymTypeName = 4, kSymEnumConst = 5;

} // namespace kelmor
