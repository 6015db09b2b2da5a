// Types of the own format, and the names the types information carries as
// symbols: members of structures (through base classes), type names and
// enumeration constants. Chains read from the file (named types, element
// types, base classes) are followed to a fixed depth, so a crafted file that
// loops gets a status instead of a hang.
#include <algorithm>
#include <cstring>

#include "dipplugins/kelmor/internal.h"
#include "dipplugins/kelmor/type_records.h"

namespace kelmor {
namespace {

constexpr int kMaxChain = 64;      // named types, element types
constexpr int kMaxBaseDepth = 32;  // nested base classes
constexpr int kMaxMembersVisited = 65536;
// Types one query may look at in all. Depth alone does not bound a walk: a
// structure whose members are of its own type branches at every level.
constexpr int kMaxTypeSteps = 20000;

// Both counters are shared by TypeInfoOf and ArrayInfoOf, which call each other for every element,
// member and subrange base. Because the counts live outside the calls, a walk through nested
// structures draws on one budget and not on a new one at each level. Being thread_local, they keep
// walks on different threads from counting against each other.
thread_local int g_walk_depth = 0;  // type operations now running, one inside another
thread_local int g_walk_steps = 0;  // types looked at since the outermost one began

// Entered by every step of a type walk; the outermost one starts the budget.
struct WalkStep {
    // False once a limit is passed. The caller has to test it right after building the step and
    // give up with kInvalidInfo. Such a step has still raised g_walk_depth, and the destructor
    // takes that back, so the depth returns to 0 after a refused walk too.
    bool ok;
    WalkStep() {
        if (g_walk_depth++ == 0) g_walk_steps = 0;
        ok = ++g_walk_steps <= kMaxTypeSteps && g_walk_depth <= kMaxChain;
    }
    ~WalkStep() { --g_walk_depth; }
    WalkStep(const WalkStep &) = delete;
    WalkStep &operator=(const WalkStep &) = delete;
};

// The low four bits hold how many dimensions a FORTRAN view still has, so 0x13 is a view of three.
// With kFlagGlobal or kFlagScalar set the part names no record: `record` then carries flag bits or
// a scalar code, and these flags must be tested before anything is loaded.
constexpr uint16_t kFlagDims = 0x0F, kFlagFortran = 0x10, kFlagGlobal = 0x20, kFlagScalar = 0x40, kFlagChar = 0x80;

// The decoded form of the eight-byte type part that callers hold: four 16-bit words in this order.
// `record` is the byte offset of the record within its item, not a running number, so a part leads
// to its record without the type index.
struct TPart {
    uint16_t module = 0, item = 0, record = 0, flags = 0;
};
TPart ReadT(const uint8_t *p) { return TPart{get16(p), get16(p + 2), get16(p + 4), get16(p + 6)}; }
void WriteT(uint8_t *p, const TPart &t) {
    put16(p, t.module);
    put16(p + 2, t.item);
    put16(p + 4, t.record);
    put16(p + 6, t.flags);
}

// A view of one record inside a loaded item. It owns nothing, so the Item it came from must be
// held for as long as the view is read. `len` counts the length and kind bytes too, which is why
// record contents start at position 2. The fixed-size getters give 0 for a field that does not fit
// in the record, so a short record reads as zeros and not as its neighbour's bytes.
struct TRec {
    const uint8_t *b = nullptr;
    uint8_t len = 0, kind = 0;
    bool ok() const { return b != nullptr; }
    // Positions reported by the reader count from the start of the record and not from `from`.
    // BaseIndexPosition and NamePosition rely on this when they return pos() as a record offset.
    bytes::ByteReader reader(size_t from = 0) const {
        bytes::ByteReader r(b, len);
        r.skip(from);
        return r;
    }
    uint8_t u8(size_t at) const { return at < len ? b[at] : 0; }
    uint16_t u16(size_t at) const { return at + 2 <= len ? get16(b + at) : 0; }
    uint32_t u32(size_t at) const { return at + 4 <= len ? get32(b + at) : 0; }
};

// Checks the header before handing out a view: two bytes must be there, the length must be at
// least 2, and the whole record must lie inside the item. The minimum of 2 is also what makes
// every `at += r.len` loop here move forward; a length of 0 would hold such a loop in place.
TRec RecAt(const Item &it, uint32_t off) {
    TRec r;
    if (!it || off + 2 > it.size()) return r;
    uint8_t len = it.data()[off];
    if (len < 2 || off + len > it.size()) return r;
    r.b = it.data() + off;
    r.len = len;
    r.kind = it.data()[off + 1];
    return r;
}

// Decides which records use up a type index. Enumeration constants and members belong to the
// record before them and are reached from it, so they get none. Tag keywords do get one, since
// named types refer to them by index. A change here shifts the number of every later type in the
// module.
bool TakesNumber(uint8_t kind) {
    return kind != kRecFileTable && !IsEnumConst(kind) && !IsMemberRecord(kind);
}

// Gives the position just past the location expression at `at`, or 0 when there is no room or its
// length cannot be told. 0 can stand for failure because position 0 is the record's length byte,
// where no index or name ever starts.
size_t SkipExpr(const TRec &r, size_t at) {
    if (at >= r.len) return 0;
    size_t n = ExprLength(r.b + at, r.len - at);
    return n == 0 ? 0 : at + n;
}

// Position of the index a record is built on; 0 when none.
size_t BaseIndexPosition(const TRec &r) {
    switch (r.kind) {
    case kRecNamedType:  // after the tag's index
    case kRecArrayOverIndex:  // after the index type
    {
        // An index has no fixed length, so the first one has to be read to learn where the second
        // one starts.
        bytes::ByteReader b = r.reader(2);
        uint16_t index;
        if (!ReadIndex(b, &index)) return 0;
        return b.pos();
    }
    case kRecArray8: return 3;
    case kRecArray16: return 4;
    case kRecArray32: return 6;
    case kRecArrayBounds16: return 8;
    case kRecArrayBounds32: return 10;
    case kRecSubrange8: return 4;
    case kRecSubrange16: return 6;
    case kRecSubrange32: return 10;
    case kRecMember8: return 3;
    case kRecMember16: return 4;
    case kRecMember32: return 6;
    case kRecBitField8: return 5;
    case kRecBitField16: return 6;
    case kRecBitField32: return 8;
    case kRecMemberAt: return SkipExpr(r, 3);
    case kRecBitFieldAt: {
        size_t e = SkipExpr(r, 3);
        return e ? e + 2 : 0;
    }
    case kRecBaseClass: return SkipExpr(r, 2);
    default: break;
    }
    // In these two classes the index directly follows the header whatever the variant. For a
    // pointer it is the type pointed to, for a procedure the return type.
    if ((r.kind & kClassMask) == kClassPointer || (r.kind & kClassMask) == kClassProc) return 2;
    return 0;
}

// Takes the 0 of BaseIndexPosition as "no index" and fails, so callers can pass that result
// straight in.
bool IndexAt(const TRec &r, size_t at, uint16_t *index) {
    if (at == 0 || at >= r.len) return false;
    bytes::ByteReader b = r.reader(at);
    return ReadIndex(b, index);
}

// Position of the name within a type or member record (the end: no name).
size_t NamePosition(const TRec &r) {
    switch (r.kind) {
    case kRecScalar: return 3;
    case kRecTagKeyword: return 2;
    case kRecEnumConst8: return 3;
    case kRecEnumConst16: return 4;
    case kRecEnumConst32: return 6;
    case kRecEnumConst64: return 10;
    case kRecBaseClass: return r.len;
    default: break;
    }
    // In these records the name is whatever follows the type index, up to the end of the record.
    // If the index cannot be read the end is returned, which callers see as an empty name.
    if (r.kind == kRecNamedType || (r.kind >= kRecMember8 && r.kind <= kRecBitFieldAt)) {
        size_t at = BaseIndexPosition(r);
        if (at == 0) return r.len;
        bytes::ByteReader b = r.reader(at);
        uint16_t index;
        if (!ReadIndex(b, &index)) return r.len;
        return b.pos();
    }
    return r.len;
}

// Accepts "char" itself and names whose last word is "char". In "unsigned char" the length is 13
// and name[8] is the space, so it matches; "wchar" has a 'w' where the space should be and does
// not.
bool CharName(const char *name, size_t n) {
    if (n == 4) return std::memcmp(name, "char", 4) == 0;
    return n > 4 && name[n - 5] == ' ' && std::memcmp(name + n - 4, "char", 4) == 0;
}

// Code 0x13, for example, gives size 4 from its low digit and group 1 from the next three bits, so
// kind 8 with modifier 2, the unsigned integer. Groups 5 to 7 keep the kind and modifier of an
// empty TypeInfo but still get a size.
void ScalarInfo(uint8_t code, TypeInfo *out) {
    *out = TypeInfo{};
    out->size = (code & 0x0F) + 1u;
    switch ((code >> 4) & 7) {
    case 0: out->kind = 8; out->modifier = 1; break;
    case 1: out->kind = 8; out->modifier = 2; break;
    case 2: out->kind = 9; break;
    case 3: out->kind = 4; break;
    case 4: out->kind = 10; break;
    default: break;
    }
}

struct PointerVariant {
    uint8_t size, modifier;
};
// Indexed by the low four bits of a pointer record's kind. TypeInfoOf clamps the variant to 9, so
// a kind of 0x4C is described by the last entry, size 6 and modifier 0x12. Adding an entry means
// raising that clamp as well.
constexpr PointerVariant kPointers[10] = {{2, 1}, {4, 2}, {4, 3}, {2, 0x11}, {4, 0x12},
                                          {4, 0x13}, {4, 1}, {6, 2}, {4, 0x11}, {6, 0x12}};

} // namespace

// --- resolving indexes ------------------------------------------------------

namespace {

// The type operations for one image. It holds references only and is made on the stack for each
// query; what lasts, such as the index tables, is kept in the Image.
struct Types {
    Reader::Impl &impl;
    Image &im;

    Item Load(uint16_t module, uint16_t item) { return impl.DemandLoad(im.number, im, module, kTypes, item); }

    // Fills the module's table from type index to (item, record offset) by scanning its types
    // items in order until one cannot be loaded, a record is damaged or the end record comes. The
    // tables are subscripted by the module number itself, which starts at 1, hence one entry more
    // than there are modules.
    void BuildIndex(uint16_t module) {
        if (im.type_index.size() < im.modules.size() + 1) {
            im.type_index.resize(im.modules.size() + 1);
            im.type_index_built.resize(im.modules.size() + 1, false);
        }
        if (im.type_index_built[module]) return;
        im.type_index_built[module] = true;
        auto &index = im.type_index[module];
        index.clear();
        // The placeholder makes a type index its own subscript: the first numbered record lands at
        // 1.
        index.push_back({0, 0}); // index 0: no type
        for (uint16_t i = 0;; ++i) {
            Item it = Load(module, i);
            if (!it) return;
            for (uint32_t at = 0; at < it.size();) {
                TRec r = RecAt(it, at);
                if (!r.ok() || r.kind == kRecEnd) return;
                if (TakesNumber(r.kind)) {
                    // 0x7FFF is the highest index given out. With 0x7FFF entries the push below
                    // still creates that one; with 0x8000 the scan ends.
                    if (index.size() > 0x7FFF) return;
                    index.push_back({i, static_cast<uint16_t>(at)});
                }
                at += r.len;
            }
        }
    }

    // The only way from an index to a part that checks it. The module is tested before BuildIndex,
    // which subscripts by it without a check. An index past the table fails here, so a bad
    // reference in the file ends as a status. The part it gives has no flags, and it may still
    // name a kRecNamedType: Resolve has to be called for the type behind the name.
    bool FromIndex(uint16_t module, uint16_t index, TPart *out) {
        if (index == 0 || module == 0 || module > im.modules.size()) return false;
        BuildIndex(module);
        const auto &idx = im.type_index[module];
        if (index >= idx.size()) return false;
        *out = TPart{module, idx[index].first, idx[index].second, 0};
        return true;
    }

    // The record a part names, with its item kept loaded in `hold`.
    TRec Record(const TPart &p, Item *hold) {
        *hold = Load(p.module, p.item);
        return RecAt(*hold, p.record);
    }

    // The record a part names when it is of class `cls`, with `b` reading
    // past the type index it starts with (read into `index`); no record when
    // it is of another class or too short for the index.
    TRec OfClass(const TPart &p, Item *hold, uint8_t cls, bytes::ByteReader *b, uint16_t *index) {
        TRec r = Record(p, hold);
        if (!r.ok() || (r.kind & kClassMask) != cls) return TRec{};
        *b = r.reader(2);
        return ReadIndex(*b, index) ? r : TRec{};
    }

    // Follows named types; the kind reached, 0 on failure.
    // A part that was resolved before keeps its character flag: only a named
    // type met here decides it again.
    uint8_t Resolve(TPart *p) {
        // Works on *p in place, moving it one named type at a time and carrying its flags along.
        // On failure *p may therefore already have moved on from where the caller set it.
        bool named = false, char_name = false;
        for (int depth = 0; depth < kMaxChain; ++depth) {
            Item hold;
            TRec r = Record(*p, &hold);
            if (!r.ok()) return 0;
            if (r.kind != kRecNamedType) {
                // A scalar's own name counts only when no named type led to it. The length of 7 is
                // two header bytes, the scalar code and the four letters of "char".
                if (!named && r.kind == kRecScalar && r.len >= 7) {
                    size_t at = NamePosition(r);
                    if (CharName(reinterpret_cast<const char *>(r.b + at), r.len - at)) p->flags |= kFlagChar;
                }
                if (named && char_name) p->flags |= kFlagChar;
                return r.kind;
            }
            if (!named) {
                // The first named type met, the outermost, decides alone. A type "byte" that names
                // a scalar "char" clears the flag here, and because `named` is set the scalar's
                // own name is not looked at afterwards, so the result is no character.
                named = true;
                p->flags = static_cast<uint16_t>(p->flags & ~kFlagChar);
                size_t at = NamePosition(r);
                size_t n = r.len - at;
                char_name = n >= 4 && CharName(reinterpret_cast<const char *>(r.b + at), n);
            }
            uint16_t index;
            TPart next;
            if (!IndexAt(r, BaseIndexPosition(r), &index) || !FromIndex(p->module, index, &next)) return 0;
            next.flags = p->flags;
            *p = next;
        }
        return 0;
    }

    // The module record begins with the offset of its language name in the image's language table.
    // That offset comes from the file, so it is checked and the name is measured with a bound: it
    // need not have a closing zero inside the table. The match is exact and in lower case.
    bool Fortran(uint16_t module) {
        const uint8_t *rec = impl.ModRecord(im, module);
        if (!rec) return false;
        uint16_t off = get16(rec);
        if (off >= im.languages.size()) return false;
        const char *lang = reinterpret_cast<const char *>(im.languages.data() + off);
        size_t max = im.languages.size() - off;
        return strnlen(lang, max) == 7 && std::memcmp(lang, "fortran", 7) == 0;
    }

    // Index -> resolved part with the FORTRAN view; 1 when none.
    uint16_t Fresh(uint16_t module, uint16_t index, TPart *out) {
        if (!FromIndex(module, index, out)) return 1;
        uint8_t kind = Resolve(out);
        if (kind < kRecScalar) return 1;
        if ((kind & kClassMask) == kClassArray && Fortran(module)) {
            // Counts how many arrays are nested directly in one another, looking through named
            // types between them. `out` stays on the outermost array while `p` goes down. Three
            // nested arrays give flags 0x13. The count is cut to 15 because it has only four bits
            // in the flags.
            int dims = 0;
            TPart p = *out;
            for (int depth = 0; depth < kMaxChain; ++depth) {
                Item hold;
                TRec r = Record(p, &hold);
                if (!r.ok() || (r.kind & kClassMask) != kClassArray) break;
                ++dims;
                uint16_t elem;
                if (!IndexAt(r, BaseIndexPosition(r), &elem) || !FromIndex(module, elem, &p)) break;
                if (Resolve(&p) == 0) break;
            }
            out->flags = static_cast<uint16_t>((out->flags & ~0x1F) | kFlagFortran | std::min(dims, 15));
        }
        return 0;
    }
};

// Reads a value from the program's memory through the host and widens it to 32 bits, so a signed
// byte 0xFE comes back as 0xFFFFFFFE. It also returns 0 when the read fails or the code is not one
// of the six handled, so callers cannot tell that from a stored 0.
uint32_t ReadScalar(Reader::Impl &impl, Address a, uint8_t code) {
    if (!impl.host.assign_location) return 0;
    uint8_t raw[8] = {};
    uint32_t n = (code & 0x0F) + 1u;
    if (n > 8) return 0;
    LocationList src, dst;
    dip::LocationMake(&src, false, a);
    dip::LocationMake(&dst, true, Address{}, raw);
    if (impl.host.assign_location(impl.host.ctx, &dst, &src, n) != kOk) return 0;
    switch (code) {
    case kScalarSigned8: return static_cast<uint32_t>(static_cast<int8_t>(raw[0]));
    case kScalarSigned16: return static_cast<uint32_t>(static_cast<int16_t>(get16(raw)));
    case kScalarSigned32:
    case kScalarUnsigned32: return get32(raw);
    case kScalarUnsigned8: return raw[0];
    case kScalarUnsigned16: return get16(raw);
    default: return 0;
    }
}

// Turns an address stored in a type record into one the host can read from. The order matters: the
// segment and offset are translated first, then the module's section is filled in, and only then
// does the host see the address and get the chance to settle the section itself.
Address StaticAddress(Reader::Impl &impl, Image &im, uint16_t module, uint32_t offset, uint16_t segment) {
    Address a{offset, segment, 0};
    impl.Translate(im, &a);
    const ModuleRef *m = impl.Mod(im, module);
    a.section = static_cast<uint16_t>((m ? m->section : 0) | 0x8000);
    if (impl.host.addr_section) impl.host.addr_section(impl.host.ctx, &a);
    return a;
}

} // namespace

// `type` is written on success only; on failure the caller's part stays as it was.
uint16_t Reader::Impl::TypeFromIndexFresh(Image &im, uint16_t module, uint16_t index, uint8_t *type) {
    Types t{*this, im};
    TPart p;
    uint16_t st = t.Fresh(module, index, &p);
    if (st == kOk) WriteT(type, p);
    return st;
}

// Besides filling *out it writes the resolved part back to `type`, so callers whose part must not
// change pass a copy. `dims` may be null; an array adds its number of dimensions to the value
// already there, which is how ArrayInfoOf collects the dimensions of nested arrays.
uint16_t Reader::Impl::TypeInfoOf(Image &im, uint8_t *type, const void *context, TypeInfo *out, uint16_t *dims) {
    *out = TypeInfo{};
    WalkStep step;
    if (!step.ok) return kInvalidInfo;
    Types t{*this, im};
    TPart p = ReadT(type);
    // These two forms have no record behind them and must be answered before Resolve tries to load
    // one. For a global part the bits sit in the low byte of `record`, and bit 2 wins over bit 1.
    if (p.flags & kFlagGlobal) {
        uint8_t f = static_cast<uint8_t>(p.record);
        out->kind = (f & 4) ? 2 : (f & 2) ? 1 : 0;
        return kOk;
    }
    if (p.flags & kFlagScalar) {
        ScalarInfo(static_cast<uint8_t>(p.record), out);
        return kOk;
    }
    uint8_t kind = t.Resolve(&p);
    WriteT(type, p);
    if (kind == 0) return 1;
    Item hold;
    TRec r = t.Record(p, &hold);
    if (!r.ok()) return 1;
    switch (r.kind & kClassMask) {
    case kClassScalar:
        if (r.kind == kRecScalar) {
            ScalarInfo(r.u8(2), out);
            // Only one-byte integers can turn into characters. A wider scalar reached through a
            // name ending in "char" keeps kind 8.
            if ((p.flags & kFlagChar) && out->kind == 8 && out->size == 1) out->kind = 7;
        }
        break;
    // The FORTRAN flag is taken off so that the outermost array is described with everything
    // inside it as its element. For three arrays of four 4-byte integers the inner array has size
    // 16, the outer one count 3 and stride 16, so the size is 48.
    case kClassArray: {
        TPart plain = p;
        plain.flags = static_cast<uint16_t>(plain.flags & ~kFlagFortran);
        uint8_t part[kTypePartSize], elem[kTypePartSize];
        WriteT(part, plain);
        // The array's description already holds its element's size and
        // dimensions: the element is not walked a second time.
        ArrayInfo ai;
        uint16_t st = ArrayInfoOf(im, part, context, &ai, nullptr);
        if (st != kOk) return st;
        // ArrayInfoOf reports success even when there is no element type, leaving the stride
        // untouched. This call turns that case into a failure.
        if (TypeBase(im, part, elem) != kOk) return 1;
        if (dims) *dims = static_cast<uint16_t>(*dims + ai.dimensions);
        out->size = ai.count * ai.stride;
        out->kind = 14;
        break;
    }
    case kClassSubrange: {
        uint8_t base[kTypePartSize];
        if (TypeBase(im, type, base) != kOk) return 1;
        return TypeInfoOf(im, base, context, out, nullptr);
    }
    case kClassPointer: {
        const PointerVariant &v = kPointers[std::min<int>(r.kind & kVariantMask, 9)];
        out->size = v.size;
        out->modifier = v.modifier;
        out->kind = 12;
        break;
    }
    case kClassEnum:
        if (r.kind == kRecEnum) {
            // Byte 4 holds the scalar code of the enumeration's values. ScalarInfo resets *out, so
            // the kind has to be set after it.
            ScalarInfo(r.u8(4), out);
            out->kind = 6;
        }
        break;
    case kClassStruct: {
        out->kind = 13;
        // A record of eight bytes or more carries the size after its member count. A shorter one
        // does not, and the size is then taken as the furthest end of its members: a 4-byte member
        // at 0 and a 2-byte one at 8 give 10, with no padding added.
        if (r.len >= 8) {
            out->size = r.u32(4);
            break;
        }
        uint16_t count = r.u16(2);
        uint32_t at = p.record + r.len, largest = 0;
        for (uint16_t i = 0; i < count; ++i) {
            TRec m = RecAt(hold, at);
            if (!m.ok()) break;
            at += m.len;
            // `at` has already moved on, so skipping a record here still leads to the next one.
            // Base classes and members placed by an expression have no fixed offset to compare and
            // take no part in the size.
            if (m.kind < kRecMember8 || m.kind > kRecBitField32) continue;
            uint32_t offset = m.kind == kRecMember8 || m.kind == kRecBitField8 ? m.u8(2)
                              : m.kind == kRecMember16 || m.kind == kRecBitField16 ? m.u16(2)
                                                                 : m.u32(2);
            uint16_t index;
            uint8_t mt[kTypePartSize];
            if (!IndexAt(m, BaseIndexPosition(m), &index) || TypeFromIndexFresh(im, p.module, index, mt) != kOk)
                continue;
            TypeInfo mi;
            uint16_t st = TypeInfoOf(im, mt, context, &mi, nullptr);
            // A walk cut short leaves the size unknown: refused, not guessed.
            if (st == kInvalidInfo) return st;
            if (st == kOk) largest = std::max(largest, offset + mi.size);
        }
        out->size = largest;
        break;
    }
    case kClassProc:
        out->kind = 15;
        out->modifier = (r.kind & 1) ? 2 : 1;
        break;
    case kClassString: {
        out->kind = 11;
        uint8_t v = r.kind & kVariantMask;
        // Variants 0 to 2 hold the length in the record, in 1, 2 or 4 bytes. Variants 3 and 4 hold
        // the address of a length in program memory, with a 16-bit or a 32-bit offset, so the
        // segment lies at 5 or at 7. Variant 5 works the address out with an expression. In the
        // last three, byte 2 is the scalar code of the stored length. If the length cannot be read
        // the size is 0 and the status is still kOk.
        if (v == 0) out->size = r.u8(2);
        else if (v == 1) out->size = r.u16(2);
        else if (v == 2) out->size = r.u32(2);
        else if (v == 3 || v == 4) {
            Address a = StaticAddress(*this, im, p.module, v == 3 ? r.u16(3) : r.u32(3), r.u16(v == 3 ? 5 : 7));
            out->size = ReadScalar(*this, a, r.u8(2));
        } else if (v == 5) {
            LocationList loc;
            if (r.len > 3 && Eval(im, context, r.b + 3, r.len - 3u, nullptr, &loc) == kOk && loc.count > 0)
                out->size = ReadScalar(*this, loc.piece[0].address, r.u8(2));
        }
        break;
    }
    default:
        break;
    }
    return kOk;
}

// One step inward: the element of an array, the target of a pointer, the base of a subrange, the
// return type of a procedure, the type behind a name. For an enumeration the result is a scalar
// part, with the code in `record` and no record behind it.
uint16_t Reader::Impl::TypeBase(Image &im, const uint8_t *type, uint8_t *out) {
    Types t{*this, im};
    TPart p = ReadT(type);
    if (p.flags & (kFlagGlobal | kFlagScalar)) return 1;
    if (p.flags & kFlagFortran) {
        uint16_t dims = p.flags & kFlagDims;
        // In a FORTRAN view the nested arrays count as one array with several dimensions. Going
        // one step inward only lowers the count, from 0x13 to 0x12, and stays on the same record.
        // When a single dimension is left, the loop below goes through all the nested arrays at
        // once to the first type that is not an array.
        if (dims >= 2) {
            p.flags = static_cast<uint16_t>((p.flags & ~kFlagDims) | (dims - 1));
            WriteT(out, p);
            return kOk;
        }
        p.flags = static_cast<uint16_t>(p.flags & ~(kFlagFortran | kFlagDims));
        for (int depth = 0; depth < kMaxChain; ++depth) {
            Item hold;
            TRec r = t.Record(p, &hold);
            if (!r.ok() || (r.kind & kClassMask) != kClassArray) break;
            uint16_t elem;
            TPart next;
            if (!IndexAt(r, BaseIndexPosition(r), &elem) || !t.FromIndex(p.module, elem, &next)) return 1;
            // Resolved before the next turn tests the class: an array reached through a named type
            // would otherwise look like the final element and end the loop too early.
            if (t.Resolve(&next) == 0) return 1;
            p = next;
        }
        WriteT(out, p);
        return kOk;
    }
    Item hold;
    TRec r = t.Record(p, &hold);
    if (!r.ok()) return 1;
    if (r.kind == kRecEnum) {
        WriteT(out, TPart{p.module, 0, r.u8(4), kFlagScalar});
        return kOk;
    }
    uint16_t index;
    if (!IndexAt(r, BaseIndexPosition(r), &index)) return 1;
    TPart next;
    uint16_t st = t.Fresh(p.module, index, &next);
    if (st == kOk) WriteT(out, next);
    return st;
}

uint16_t Reader::Impl::ArrayInfoOf(Image &im, const uint8_t *type, const void *context, ArrayInfo *out,
                                   uint8_t *index_type) {
    *out = ArrayInfo{};
    WalkStep step;
    if (!step.ok) return kInvalidInfo;
    Types t{*this, im};
    TPart p = ReadT(type);
    if (p.flags & kFlagFortran) {
        uint16_t view = p.flags & kFlagDims;
        uint8_t cur[kTypePartSize];
        TPart plain = p;
        plain.flags = static_cast<uint16_t>(plain.flags & ~(kFlagFortran | kFlagDims));
        WriteT(cur, plain);
        for (uint16_t i = 1; i < view; ++i) {
            uint8_t next[kTypePartSize];
            if (TypeBase(im, cur, next) != kOk) return 1;
            std::memcpy(cur, next, sizeof cur);
        }
        uint16_t st = ArrayInfoOf(im, cur, context, out, index_type);
        if (st != kOk) return st;
        // Set after the inner call, because that call resets *out when it starts and a plain array
        // clears this bit before returning.
        out->flags |= 1;
        out->dimensions = static_cast<uint16_t>(view - out->dimensions + 1);
        return kOk;
    }
    Item hold;
    TRec r = t.Record(p, &hold);
    if (!r.ok()) return 1;
    // Used as the index type when the record names none. For bounds in program memory it is
    // replaced by the code of the stored low bound.
    uint8_t index_code = kScalarUnsigned32;
    TPart index_part;
    bool have_index_part = false;
    switch (r.kind) {
    case kRecArray8: out->count = static_cast<uint8_t>(r.u8(2) + 1); break;
    case kRecArray16: out->count = static_cast<uint16_t>(r.u16(2) + 1); break;
    case kRecArray32: out->count = r.u32(2) + 1; break;
    case kRecArrayOverIndex: {
        uint16_t index;
        if (!IndexAt(r, 2, &index) || t.Fresh(p.module, index, &index_part) != kOk) return 1;
        have_index_part = true;
        Item ih;
        TRec s = t.Record(index_part, &ih);
        if (!s.ok()) return 1;
        // The bounds are signed and both belong to the range: a low of -5 and a high of 5 give 11
        // elements. An index type that is not a subrange leaves low and count as the reset of *out
        // made them.
        if (s.kind == kRecSubrange8) {
            out->low = static_cast<int8_t>(s.u8(2));
            out->count = static_cast<uint32_t>(static_cast<int8_t>(s.u8(3)) - out->low + 1);
        } else if (s.kind == kRecSubrange16) {
            out->low = static_cast<int16_t>(s.u16(2));
            out->count = static_cast<uint32_t>(static_cast<int16_t>(s.u16(4)) - out->low + 1);
        } else if (s.kind == kRecSubrange32) {
            out->low = static_cast<int32_t>(s.u32(2));
            out->count = static_cast<uint32_t>(static_cast<int32_t>(s.u32(6)) - out->low) + 1;
        }
        break;
    }
    case kRecArrayBounds16:
    case kRecArrayBounds32: {
        // Two values lie next to each other in program memory, the low bound and then the number
        // of elements, each with its own scalar code in bytes 2 and 3. The address is moved by the
        // size of the first to reach the second: a low bound of code 0x03 puts the count four
        // bytes further on.
        Address a = r.kind == kRecArrayBounds16 ? StaticAddress(*this, im, p.module, r.u16(4), r.u16(6))
                                   : StaticAddress(*this, im, p.module, r.u32(4), r.u16(8));
        out->low = static_cast<int32_t>(ReadScalar(*this, a, r.u8(2)));
        a.offset += (r.u8(2) & 0x0F) + 1u;
        out->count = ReadScalar(*this, a, r.u8(3));
        index_code = r.u8(2);
        break;
    }
    default:
        break;
    }
    uint8_t part[kTypePartSize], elem[kTypePartSize];
    WriteT(part, p);
    if (TypeBase(im, part, elem) == kOk) {
        // Starts at 1 for this array, and TypeInfoOf adds the dimensions of an element that is an
        // array itself. An array of arrays of integers thus ends with 2.
        uint16_t dims = 1;
        TypeInfo ei;
        uint16_t st = TypeInfoOf(im, elem, context, &ei, &dims);
        if (st != kOk) return st;
        out->stride = ei.size;
        out->dimensions = dims;
    }
    out->flags = static_cast<uint16_t>(out->flags & ~1);
    if (index_type) {
        if (have_index_part) WriteT(index_type, index_part);
        else WriteT(index_type, TPart{p.module, 0, index_code, kFlagScalar});
    }
    return kOk;
}

// --- the routine-table type operations ---------------------------------------

uint16_t Reader::TypeMod(const uint8_t *type) { return get16(type); }

// Orders parts by module, then item, then record offset. The flags are left out, so a part with a
// FORTRAN view or the character flag equals the plain part of the same record.
int16_t Reader::TypeCmp(const uint8_t *a, const uint8_t *b) {
    TPart x = ReadT(a), y = ReadT(b);
    if (x.module != y.module) return static_cast<int16_t>(x.module - y.module);
    if (x.item != y.item) return static_cast<int16_t>(x.item - y.item);
    return static_cast<int16_t>(x.record - y.record);
}

uint16_t Reader::TypeInfoOf(const uint8_t *image, const uint8_t *type, const void *context, TypeInfo *out) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kBadParameter;
    // Impl::TypeInfoOf writes the resolved part back, and the caller's part is const, so it works
    // on a copy.
    uint8_t copy[kTypePartSize];
    std::memcpy(copy, type, sizeof copy);
    return impl_->TypeInfoOf(*im, copy, context, out, nullptr);
}

uint16_t Reader::TypeBase(const uint8_t *image, const uint8_t *type, uint8_t *out) {
    Image *im = impl_->ImageOf(image);
    return im ? impl_->TypeBase(*im, type, out) : kBadParameter;
}

uint16_t Reader::TypeArrayInfo(const uint8_t *image, const uint8_t *type, const void *context, ArrayInfo *out,
                               uint8_t *index_type) {
    Image *im = impl_->ImageOf(image);
    return im ? impl_->ArrayInfoOf(*im, type, context, out, index_type) : kBadParameter;
}

// n = 0 asks for the return type, whose index OfClass has already read into `index`. For n from 1
// the parameter count and the parameter indexes follow it in the record.
uint16_t Reader::TypeProcInfo(const uint8_t *image, const uint8_t *type, uint8_t *out, uint16_t n) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kBadParameter;
    Types t{*impl_, *im};
    TPart p = ReadT(type);
    Item hold;
    bytes::ByteReader b;
    uint16_t index;
    TRec r = t.OfClass(p, &hold, kClassProc, &b, &index);
    if (!r.ok()) return 1;
    if (n > 0) {
        uint8_t count = b.u8();
        if (!b.ok() || count < n) return kNoParameter;
        // Parameters run on into a following kRecParamsMore record, two bytes into it.
        uint32_t rec_at = p.record;
        TRec cur = r;
        // Indexes differ in length, so the earlier ones must be read to reach the nth. The end of
        // the record is tested before each read: with two parameters in the procedure record and n
        // = 3, the third turn moves to the record behind it. A record there of any other kind
        // means the list is damaged.
        for (uint16_t k = 1; k <= n; ++k) {
            if (b.at_end()) {
                rec_at += cur.len;
                cur = RecAt(hold, rec_at);
                if (!cur.ok() || cur.kind != kRecParamsMore) return 1;
                b = cur.reader(2);
            }
            if (!ReadIndex(b, &index)) return 1;
        }
    }
    TPart next;
    uint16_t st = t.Fresh(p.module, index, &next);
    if (st == kOk) WriteT(out, next);
    return st;
}

// What follows the target's index in a pointer record is a location expression. It is evaluated
// with the pointer's own address as its start, and the result replaces *a. Without an expression
// the answer is 1 and *a is untouched. A result of several pieces, or one in the debugger's own
// memory, is not an address the pointer could refer to.
uint16_t Reader::TypePtrAddrSpace(const uint8_t *image, const uint8_t *type, const void *context, Address *a) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kBadParameter;
    Types t{*impl_, *im};
    TPart p = ReadT(type);
    Item hold;
    bytes::ByteReader b;
    uint16_t index;
    if (!t.OfClass(p, &hold, kClassPointer, &b, &index).ok() || b.at_end()) return 1;
    LocationList start, out;
    dip::LocationMake(&start, false, *a);
    uint16_t st = impl_->Eval(*im, context, b.here(), b.left(), &start, &out);
    if (st != kOk) return st;
    if (out.count != 1 || dip::InDebugger(out.piece[0])) return impl_->Fail(kBadLocation);
    *a = out.piece[0].address;
    return kOk;
}

int Reader::WalkTypeList(const uint8_t *image, uint16_t module, TypeWalk walk, uint8_t *type, void *data) {
    Image *im = impl_->ImageOf(image);
    if (!im) return 0;
    Types t{*impl_, *im};
    for (uint16_t i = 0;; ++i) {
        Item it = t.Load(module, i);
        if (!it) return 0;
        for (uint32_t at = 0; at < it.size();) {
            TRec r = RecAt(it, at);
            if (!r.ok() || r.kind == kRecEnd) return 0;
            // Left out are records that describe no type of their own: keywords, the file table,
            // and those that continue or belong to the record before them.
            bool skip = r.kind == kRecTagKeyword || r.kind == kRecFileTable || IsEnumConst(r.kind) ||
                        IsMemberRecord(r.kind) || r.kind == kRecParamsMore;
            if (!skip) {
                WriteT(type, TPart{module, i, static_cast<uint16_t>(at), 0});
                // Only the low byte of the callback's result counts; a value other than 0 ends the
                // walk and is passed on. The same `type` buffer is written anew for each record,
                // so the callback must copy a part it wants to keep.
                if (int res = walk(data, type) & 0xFF) return res;
            }
            at += r.len;
        }
    }
}

// --- members, type names, enumeration constants ------------------------------

namespace {

// The twelve-byte symbol form shared by members, enumeration constants and type names. The outer
// pair is the structure the search started from for a member, the enumeration for a constant, and
// 0 for a type name. A single module number serves both pairs, as type indexes stay within one
// module. `name_at` is kept so that MemberName can find the name without knowing the record's
// layout.
struct MemberPart {
    uint16_t module, item, record, outer_item, outer_record;
    uint8_t name_at, kind;
};
void WriteMember(uint8_t *p, const MemberPart &m) {
    put16(p, m.module);
    put16(p + 2, m.item);
    put16(p + 4, m.record);
    put16(p + 6, m.outer_item);
    put16(p + 8, m.outer_record);
    p[10] = m.name_at;
    p[11] = m.kind;
}
MemberPart ReadMember(const uint8_t *p) {
    return MemberPart{get16(p), get16(p + 2), get16(p + 4), get16(p + 6), get16(p + 8), p[10], p[11]};
}

// The lengths are compared first, so a request that is only the beginning of a name does not
// match. A member without a name has length 0 and matches only an empty request.
bool NameEquals(const TRec &r, size_t at, const LookupRequest &req) {
    size_t n = at <= r.len ? r.len - at : 0;
    return n == req.name_length &&
           text::SameChars(reinterpret_cast<const char *>(r.b + at), req.name, n, (req.flags & 2) != 0);
}

// Depth-first visit of a structure's members through its base classes (and,
// for lookups, through its unnamed structure and union members). The visitor
// gets (member part, record, path) and returns true to stop.
struct BaseStep {
    TPart base_record; // the kRecBaseClass record, or the unnamed member's
};

// An unnamed data member whose type is a structure or union: C finds its
// members as members of the structure that holds it.
bool UnnamedAggregate(Types &t, uint16_t module, const TRec &m, TPart *inner) {
    // Bit fields are left out: an unnamed one is never a structure whose members could be reached.
    if (m.kind != kRecMember8 && m.kind != kRecMember16 && m.kind != kRecMember32) return false;
    if (NamePosition(m) < m.len) return false;
    uint16_t index;
    if (!IndexAt(m, BaseIndexPosition(m), &index) || t.Fresh(module, index, inner) != kOk) return false;
    return t.Resolve(inner) == kRecStruct;
}

template <typename Visit>
int VisitMembers(Types &t, const TPart &structure, std::vector<BaseStep> &path, int depth, int *visited,
                 Visit &visit, bool into_unnamed = false) {
    if (depth > kMaxBaseDepth) return -1;
    Item hold;
    TRec s = t.Record(structure, &hold);
    if (!s.ok() || s.kind != kRecStruct) return -1;
    uint16_t count = s.u16(2);
    uint32_t at = structure.record + s.len;
    for (uint16_t i = 0; i < count; ++i) {
        // One counter serves the whole walk, bases and unnamed members included. A depth limit
        // alone would let a few structures that branch at each level multiply into a very long
        // walk.
        if (++*visited > kMaxMembersVisited) return -1;
        TRec m = RecAt(hold, at);
        if (!m.ok() || m.kind < kRecMember8 || m.kind > kRecBaseClass) break;
        TPart here{structure.module, structure.item, static_cast<uint16_t>(at), 0};
        at += m.len;
        if (m.kind == kRecBaseClass) {
            // A base record is shown twice. This first call, with true, comes before its members
            // and gets the record's own part. The one after the members, with false, gets the part
            // of the base's structure instead, so a visitor must not take the two for the same
            // thing.
            int v = visit(here, m, path, true);
            if (v != 0) {
                if (v == 2) continue; // skip this base
                return v;
            }
            uint16_t index;
            TPart base;
            if (!IndexAt(m, BaseIndexPosition(m), &index) || t.Fresh(structure.module, index, &base) != kOk)
                return 3;
            // `path` must hold exactly the steps from the outermost structure to the one being
            // visited, since PathTo copies it as the way to a member. The pop therefore comes
            // before any return.
            path.push_back({here});
            int r = VisitMembers(t, base, path, depth + 1, visited, visit, into_unnamed);
            path.pop_back();
            if (r != 0 && r != -1) return r;
            // A base that fails inside ends the whole walk with 3, whereas an unnamed member that
            // fails below is passed over and the walk goes on to the next member.
            if (r == -1) return 3;
            int after = visit(base, m, path, false);
            if (after != 0 && after != 2) return after;
            continue;
        }
        int v = visit(here, m, path, false);
        if (v != 0 && v != 2) return v;
        TPart inner;
        if (into_unnamed && UnnamedAggregate(t, structure.module, m, &inner)) {
            path.push_back({here});
            int r = VisitMembers(t, inner, path, depth + 1, visited, visit, true);
            path.pop_back();
            if (r != 0 && r != -1) return r;
        }
    }
    return 0;
}

// A base placed by an expression that reads the object (a virtual base,
// whose place the most derived class decides) is one part of the object
// however many paths lead to it: only the first path enters it.
struct VirtualBases {
    std::vector<std::pair<uint16_t, uint16_t>> seen;  // item, record of the base's structure
    // True when the base record leads to a virtual base met before.
    bool Again(Types &t, uint16_t module, const TRec &base_record) {
        if ((ExprProperties(base_record.b + 2, base_record.len - 2u) & 0x06) == 0) return false;
        uint16_t index;
        TPart base;
        if (!IndexAt(base_record, BaseIndexPosition(base_record), &index) || t.Fresh(module, index, &base) != kOk)
            return false;
        // Keyed by the resolved structure, so two bases that name it through different type names
        // are still seen as one. The module is not needed, as one walk stays in one module. The
        // list belongs to a single walk: a new object is made for each lookup.
        std::pair<uint16_t, uint16_t> key{base.item, base.record};
        for (const auto &k : seen)
            if (k == key) return true;
        seen.push_back(key);
        return false;
    }
};

} // namespace

// Does not stop at the first hit. A name found in several bases is reported once for each, through
// a new symbol from the host, and telling them apart is left to the caller.
bool Reader::Impl::LookupMembers(Image &im, const uint8_t *type, const LookupRequest &req, void *data) {
    Types t{*this, im};
    TPart p = ReadT(type);
    p.flags = 0;
    if (t.Resolve(&p) != kRecStruct) return false;
    bool found = false;
    std::vector<BaseStep> path;
    int visited = 0;
    VirtualBases virtuals;
    auto visit = [&](const TPart &here, const TRec &m, std::vector<BaseStep> &, bool is_base_entry) -> int {
        if (m.kind == kRecBaseClass && is_base_entry && virtuals.Again(t, p.module, m)) return 2;
        if (m.kind == kRecBaseClass || is_base_entry) return 0;
        size_t at = NamePosition(m);
        if (!NameEquals(m, at, req)) return 0;
        uint8_t *sym = host.new_sym ? host.new_sym(host.ctx, data) : nullptr;
        if (!sym) return 0;
        // The outer pair is the structure the search began with and not the base that holds the
        // member. MemberLocation starts from it to find the bases on the way, so storing the inner
        // structure would lose their displacements.
        WriteMember(sym, MemberPart{p.module, here.item, here.record, p.item, p.record, static_cast<uint8_t>(at),
                                    kSymMember});
        found = true;
        return 0;
    };
    VisitMembers(t, p, path, 0, &visited, visit, true);
    return found;
}

// Calls `walk` with 0 for a member or constant, 1 before a base and 2 after it. A result other
// than 0 for code 1 skips that base; for the other codes it ends the walk and is returned. `sym`
// is one buffer written again for each entry.
int Reader::Impl::WalkMembers(Image &im, const uint8_t *type, SymWalk walk, uint8_t *sym, void *data) {
    Types t{*this, im};
    TPart p = ReadT(type);
    p.flags = 0;
    uint8_t kind = t.Resolve(&p);
    Item hold;
    TRec s = t.Record(p, &hold);
    if (!s.ok()) return 1;
    if (kind == kRecEnum) {
        uint16_t count = s.u16(2);
        uint32_t at = p.record + s.len;
        for (uint16_t i = 0; i < count; ++i) {
            TRec c = RecAt(hold, at);
            if (!c.ok() || c.kind < kRecEnumConst8 || c.kind > kRecEnumConst64) break;
            WriteMember(sym, MemberPart{p.module, p.item, static_cast<uint16_t>(at), p.item, p.record,
                                        static_cast<uint8_t>(NamePosition(c)), kSymEnumConst});
            at += c.len;
            if (int r = walk(data, 0, sym)) return r;
        }
        return 0;
    }
    if (kind != kRecStruct) return 1;
    std::vector<BaseStep> path;
    int visited = 0;
    // Holds the callback's own value apart from VisitMembers' codes. If a callback's 2 went back
    // directly, it would be taken for "skip" and the walk would go on.
    int result = 0;
    VirtualBases virtuals;
    auto visit = [&](const TPart &here, const TRec &m, std::vector<BaseStep> &, bool entering) -> int {
        if (m.kind == kRecBaseClass) {
            if (entering && virtuals.Again(t, p.module, m)) return 2;
            if (entering) {
                // The base's type name goes with the entry where the record
                // names the base through one, so that the entry can be named.
                uint16_t index;
                TPart base;
                Item nh;
                // FromIndex and not Fresh: resolving would lead past the named type to the
                // structure, which has no name in its record.
                bool named = IndexAt(m, BaseIndexPosition(m), &index) && t.FromIndex(p.module, index, &base);
                TRec nr = named ? t.Record(base, &nh) : TRec{};
                named = nr.ok() && nr.kind == kRecNamedType;
                if (named)
                    WriteMember(sym, MemberPart{p.module, base.item, base.record, 0, 0,
                                                static_cast<uint8_t>(NamePosition(nr)), kSymTypeName});
                int r = walk(data, 1, named ? sym : nullptr);
                return r == 0 ? 0 : 2;
            }
            if (int r = walk(data, 2, nullptr)) {
                result = r;
                return 4;
            }
            return 0;
        }
        WriteMember(sym, MemberPart{p.module, here.item, here.record, p.item, p.record,
                                    static_cast<uint8_t>(NamePosition(m)), kSymMember});
        if (int r = walk(data, 0, sym)) {
            result = r;
            return 4;
        }
        return 0;
    };
    int r = VisitMembers(t, p, path, 0, &visited, visit);
    if (r == 4) return result;
    return 0;
}

uint16_t Reader::Impl::MemberName(Image &im, const uint8_t *sym, char *buf, uint16_t size) {
    MemberPart m = ReadMember(sym);
    Item it = DemandLoad(im.number, im, m.module, kTypes, m.item);
    TRec r = RecAt(it, m.record);
    if (!r.ok() || m.name_at > r.len) return CopyText("", 0, buf, size);
    return CopyText(reinterpret_cast<const char *>(r.b + m.name_at), r.len - m.name_at, buf, size);
}

// A type name stands for itself and a constant for its enumeration, so both are answered from the
// part alone. Only a member needs its record, which holds the index of its type.
uint16_t Reader::Impl::MemberType(Image &im, const uint8_t *sym, uint8_t *type) {
    MemberPart m = ReadMember(sym);
    if (m.kind == kSymTypeName) {
        WriteT(type, TPart{m.module, m.item, m.record, 0});
        return kOk;
    }
    if (m.kind == kSymEnumConst) {
        WriteT(type, TPart{m.module, m.outer_item, m.outer_record, 0});
        return kOk;
    }
    uint16_t index;
    {
        Item it = DemandLoad(im.number, im, m.module, kTypes, m.item);
        TRec r = RecAt(it, m.record);
        if (!r.ok() || !IndexAt(r, BaseIndexPosition(r), &index)) return 1;
    }
    return TypeFromIndexFresh(im, m.module, index, type);
}

namespace {

// The base-class records on the way from a structure to one of its members.
bool PathTo(Types &t, const TPart &outer, const TPart &target, bool target_is_base_type,
            std::vector<TPart> *bases) {
    std::vector<BaseStep> path;
    int visited = 0;
    bool found = false;
    auto visit = [&](const TPart &here, const TRec &m, std::vector<BaseStep> &p, bool entering) -> int {
        if (target_is_base_type) {
            if (m.kind != kRecBaseClass || !entering) return 0;
            uint16_t index;
            TPart base;
            if (!IndexAt(m, BaseIndexPosition(m), &index) || t.Fresh(outer.module, index, &base) != kOk) return 0;
            if (base.item == target.item && base.record == target.record) {
                for (const BaseStep &s : p) bases->push_back(s.base_record);
                bases->push_back(here);
                found = true;
                return 4;
            }
            return 0;
        }
        if (m.kind == kRecBaseClass) return 0;
        if (here.item == target.item && here.record == target.record) {
            for (const BaseStep &s : p) bases->push_back(s.base_record);
            found = true;
            return 4;
        }
        return 0;
    };
    VisitMembers(t, outer, path, 0, &visited, visit, !target_is_base_type);
    return found;
}

} // namespace

// Starts from the object the host supplies, adds the displacement of each base on the way, then
// the member's own place. With a base at 8, a base in it at 4 and a member at 2, the member lies
// at 14.
uint16_t Reader::Impl::MemberLocation(Image &im, const uint8_t *sym, const void *context, LocationList *out) {
    MemberPart m = ReadMember(sym);
    Types t{*this, im};
    Item it = DemandLoad(im.number, im, m.module, kTypes, m.item);
    TRec r = RecAt(it, m.record);
    if (!r.ok()) return 1;
    bool uses_object = true;
    if (r.kind == kRecMemberAt || r.kind == kRecBitFieldAt)
        uses_object = (ExprProperties(r.b + 3, r.len - 3u) & 0x06) != 0;
    // A member whose expression does not depend on the object is located here, before the host is
    // asked for one. Static data can thus be shown when there is no object at hand.
    if (!uses_object) return Eval(im, context, r.b + 3, r.len - 3u, nullptr, out);
    std::vector<TPart> bases;
    if (!PathTo(t, TPart{m.module, m.outer_item, m.outer_record, 0}, TPart{m.module, m.item, m.record, 0}, false,
                &bases))
        return 1;
    if (!host.item_location) return Fail(kBadLocation);
    *out = LocationList{};
    uint16_t st = host.item_location(host.ctx, context, 3, out);
    if (st != kOk) return Fail(st);
    for (const TPart &b : bases) {
        Item bh;
        TRec br = t.Record(b, &bh);
        if (!br.ok()) return 1;
        // An unnamed member on the way lies at its offset.
        if (br.kind == kRecMember8 || br.kind == kRecMember16 || br.kind == kRecMember32) {
            dip::LocationAddBytes(out, br.kind == kRecMember8 ? br.u8(2) : br.kind == kRecMember16 ? br.u16(2) : br.u32(2));
            continue;
        }
        LocationList disp;
        // `out` has already been moved by the earlier bases, so the expression is given the
        // address of the part of the object that holds this base. A virtual base needs that,
        // because its displacement is read from there.
        st = Eval(im, context, br.b + 2, br.len - 2u, out, &disp);
        if (st != kOk) return st;
        if (disp.count != 1 || dip::InDebugger(disp.piece[0])) return Fail(kBadLocation);
        dip::LocationAddBytes(out, disp.piece[0].address.offset);
    }
    uint32_t offset = 0;
    uint8_t first_bit = 0, bits = 0;
    switch (r.kind) {
    case kRecMember8: offset = r.u8(2); break;
    case kRecMember16: offset = r.u16(2); break;
    case kRecMember32: offset = r.u32(2); break;
    case kRecBitField8: offset = r.u8(2); first_bit = r.u8(3); bits = r.u8(4); break;
    case kRecBitField16: offset = r.u16(2); first_bit = r.u8(4); bits = r.u8(5); break;
    case kRecBitField32: offset = r.u32(2); first_bit = r.u8(6); bits = r.u8(7); break;
    case kRecMemberAt:
    case kRecBitFieldAt: {
        // Eval writes its result to *out, so the object's place is copied first to serve as its
        // start.
        LocationList obj = *out;
        st = Eval(im, context, r.b + 3, r.len - 3u, &obj, out);
        if (st != kOk) return st;
        if (r.kind == kRecBitFieldAt) {
            size_t e = SkipExpr(r, 3);
            first_bit = r.u8(e);
            bits = r.u8(e + 1);
        }
        break;
    }
    default:
        return 1;
    }
    // For a member placed by an expression `offset` is still 0, since *out is already its place.
    // Plain members pass 0 for both bit values. A kRecBitField8 with offset 4, first bit 3 and
    // width 5 moves four bytes and three bits and is then cut to five bits.
    dip::LocationAddBytes(out, offset);
    dip::LocationAddBits(out, first_bit);
    dip::LocationTruncate(out, bits);
    return kOk;
}

uint16_t Reader::Impl::MemberInfo(Image &im, const uint8_t *sym, const void *context, SymInfo *out) {
    MemberPart m = ReadMember(sym);
    uint8_t attributes = 0;
    // Stays 0 when no index can be read, and FromIndex refuses 0, so that case ends with status 1
    // below. The bytes of *out are filled in even then.
    uint16_t index = 0;
    {
        Item it = DemandLoad(im.number, im, m.module, kTypes, m.item);
        TRec r = RecAt(it, m.record);
        if (!r.ok()) return 1;
        if (r.kind == kRecMemberAt || r.kind == kRecBitFieldAt) attributes = r.u8(2);
        IndexAt(r, BaseIndexPosition(r), &index);
    }
    Types t{*this, im};
    TPart type;
    uint16_t st = kOk;
    uint8_t kind = 0;
    if (t.FromIndex(m.module, index, &type)) kind = t.Resolve(&type);
    else st = 1;
    // A member of procedure type is described by the routine itself. Its location gives the code
    // address, LocalAtAddress looks for a symbol that starts exactly there, and LocalInfo fills
    // *out from it. Byte 1 is written afterwards from the member's attributes and replaces what
    // LocalInfo put there.
    if ((kind & kClassMask) == kClassProc) {
        out->bytes[0] = 5;
        LocationList loc;
        st = MemberLocation(im, sym, context, &loc);
        if (st == kOk && loc.count == 1) {
            uint8_t local[kSymbolPartSize] = {};
            put16(local, m.module);
            if (LocalAtAddress(im, local, loc.piece[0].address) == kExact) st = LocalInfo(im, local, context, out);
        }
    } else {
        out->bytes[0] = 2;
    }
    uint8_t b1 = 0x02;
    // Maps the attribute byte of the record to the result's bits, which are in a different order:
    // attributes 5 give 0x02, 0x04 and 0x10, so 0x16.
    if (attributes & 1) b1 |= 0x04;
    if (attributes & 2) b1 |= 0x20;
    if (attributes & 4) b1 |= 0x10;
    if (attributes & 8) b1 |= 0x08;
    out->bytes[1] = b1;
    return st;
}

// Widens the constant to eight bytes with its sign, then copies as many as the enumeration's
// scalar code asks for. A one-byte 0xFF in a two-byte enumeration thus writes FF FF. `buf` must
// have room for that size, at most 8 bytes. If the enumeration's record cannot be read, four bytes
// are written.
uint16_t Reader::Impl::EnumConstValue(Image &im, const uint8_t *sym, void *buf) {
    MemberPart m = ReadMember(sym);
    uint8_t value[8] = {};
    uint8_t code = kScalarSigned32;
    {
        Item it = DemandLoad(im.number, im, m.module, kTypes, m.item);
        TRec r = RecAt(it, m.record);
        if (!r.ok()) return 1;
        switch (r.kind) {
        case kRecEnumConst8: put32(value, static_cast<uint32_t>(static_cast<int8_t>(r.u8(2)))); break;
        case kRecEnumConst16: put32(value, static_cast<uint32_t>(static_cast<int16_t>(r.u16(2)))); break;
        case kRecEnumConst32: put32(value, r.u32(2)); break;
        case kRecEnumConst64:
            if (r.len >= 10) std::memcpy(value, r.b + 2, 8);
            break;
        default: return 1;
        }
        if (static_cast<int32_t>(get32(value)) < 0 && r.kind != kRecEnumConst64) std::memset(value + 4, 0xFF, 4);
    }
    Item oh = DemandLoad(im.number, im, m.module, kTypes, m.outer_item);
    TRec e = RecAt(oh, m.outer_record);
    if (e.ok() && e.kind == kRecEnum) code = e.u8(4);
    std::memcpy(buf, value, std::min<size_t>((code & 0x0F) + 1u, 8));
    return kOk;
}

namespace {

// The walk over a module's types items that the name search answers from,
// done once: every record a search can hit, up to a damaged record or the
// end record. Null for a module that does not exist.
Image::TypeNameDir *TypeNamesOf(Types &t, uint16_t module) {
    Image &im = t.im;
    const ModuleRef *m = t.impl.Mod(im, module);
    if (!m) return nullptr;
    if (im.type_names.size() < im.modules.size()) im.type_names.resize(im.modules.size());
    Image::TypeNameDir &d = im.type_names[module - 1];
    if (d.built) return &d;
    // A pass that ended at an unreadable item leaves its entries behind with `built` false, so
    // they must be dropped before a new pass adds them again.
    d = Image::TypeNameDir{};
    static const char *const kTags[4] = {"struct", "class", "union", "enum"};
    uint16_t tags[4] = {0, 0, 0, 0};
    uint32_t running = 0;
    uint16_t enum_item = 0, enum_record = 0;
    bool complete = true;
    for (uint16_t i = 0;; ++i) {
        Item it = t.Load(module, i);
        if (!it) {
            // An item missing at or past the module's count is the normal end. One missing before
            // that keeps the directory from being marked as built: this search uses what was
            // gathered, and the next one scans again.
            complete = i >= m->info[kTypes].count; // (an item that could not be read is tried again)
            break;
        }
        bool ended = false;
        for (uint32_t at = 0; at < it.size();) {
            TRec r = RecAt(it, at);
            if (!r.ok() || r.kind == kRecEnd) {
                ended = true;
                break;
            }
            ++running;
            if (IsEnumConst(r.kind) || IsMemberRecord(r.kind)) --running;
            // Constants follow their enumeration directly, so the last one met is the owner of
            // each constant entered below. It is stored with the constant, because the sorted list
            // no longer shows which record came before.
            if (r.kind == kRecEnum) {
                enum_item = i;
                enum_record = static_cast<uint16_t>(at);
            }
            int match_kind = -1;
            if ((r.kind & kClassMask) == kClassScalar) {
                if (r.kind == kRecTagKeyword) {
                    size_t n = r.len - 2u;
                    for (int k = 0; k < 4; ++k)
                        if (n == std::strlen(kTags[k]) && std::memcmp(r.b + 2, kTags[k], n) == 0)
                            tags[k] = static_cast<uint16_t>(running);
                } else if (r.kind == kRecNamedType) {
                    uint16_t tag;
                    bytes::ByteReader b = r.reader(2);
                    if (ReadIndex(b, &tag)) {
                        // The match kinds are 3 for a name without a tag, 4 to 7 for the tags in
                        // the order of kTags, and 8 for a tag that is none of these.
                        // SearchTypeNames compares them with the kind the request asks for.
                        match_kind = tag == 0 ? 3 : 8;
                        for (int k = 0; k < 4; ++k)
                            if (tag != 0 && tag == tags[k]) match_kind = 4 + k;
                    }
                } else if (r.kind == kRecScalar) {
                    match_kind = 3;
                }
            }
            bool constant = IsEnumConst(r.kind);
            if (match_kind >= 0 || constant) {
                size_t name = NamePosition(r);
                size_t n = name <= r.len ? r.len - name : 0;
                // Entries keep offsets into `names` and not pointers, because the string may move
                // as it grows. For the same reason the pointer used for sorting is taken only
                // after the last append.
                d.by_name.push_back({static_cast<uint32_t>(d.names.size()), static_cast<uint8_t>(n),
                                     static_cast<uint8_t>(name), static_cast<int8_t>(match_kind), constant, i,
                                     static_cast<uint16_t>(at), enum_item, enum_record});
                d.names.append(reinterpret_cast<const char *>(r.b + name), n);
            }
            at += r.len;
        }
        if (ended) break;
    }
    const char *names = d.names.data();
    // The sort has to be stable: names that are equal without regard to case stay in file order,
    // and the search relies on that to return the first hit in the file.
    std::stable_sort(d.by_name.begin(), d.by_name.end(), [&](const auto &x, const auto &y) {
        return CompareWithoutCase(names + x.text, x.length, names + y.text, y.length) < 0;
    });
    d.built = complete;
    return &d;
}

// The name search over a module's types: mode 1 enumeration constants, mode 2
// type and tag names. Calls `match` with (item, record offset, name position,
// is constant, last enumeration item, last enumeration offset) for the first
// hit in file order.
template <typename Match>
bool SearchTypeNames(Types &t, uint16_t module, const LookupRequest &req, int mode, Match match) {
    Image::TypeNameDir *d = TypeNamesOf(t, module);
    if (!d) return false;
    const char *names = d->names.data();
    // Must order names by the same comparison as the sort. It finds the group that is equal
    // without regard to case; the loop then applies the request's own way of comparing to each
    // member of the group, so with "Foo" and "foo" present either can be found.
    auto it = std::lower_bound(d->by_name.begin(), d->by_name.end(), req, [&](const auto &e, const LookupRequest &k) {
        return CompareWithoutCase(names + e.text, e.length, k.name, k.name_length) < 0;
    });
    for (; it != d->by_name.end() && CompareWithoutCase(names + it->text, it->length, req.name, req.name_length) == 0;
         ++it) {
        int want = req.kind();
        // A request of kind 0 accepts names without a tag as well as its own kind, but not tag
        // names: those must be asked for by their kind.
        bool candidate = mode == 2 ? it->match_kind >= 0 && (want == it->match_kind || (it->match_kind == 3 && want == 0))
                                   : mode == 1 && it->constant;
        if (!candidate || !text::SameChars(names + it->text, req.name, it->length, (req.flags & 2) != 0)) continue;
        match(it->item, it->record, it->position, it->constant, it->enum_item, it->enum_record);
        return true;
    }
    return false;
}

} // namespace

bool Reader::Impl::FindTypeName(Image &im, uint16_t module, const LookupRequest &req, uint8_t *type) {
    Types t{*this, im};
    return SearchTypeNames(t, module, req, 2, [&](uint16_t item, uint16_t rec, uint8_t, bool, uint16_t, uint16_t) {
        WriteT(type, TPart{module, item, rec, 0});
    });
}

bool Reader::Impl::LookupModuleTypes(Image &im, uint16_t module, const LookupRequest &req, void *data, int mode) {
    Types t{*this, im};
    bool reported = false;
    // The result of the search itself is not returned: a name may be found while the host gives no
    // symbol to write it to, and then nothing was reported.
    SearchTypeNames(t, module, req, mode,
                    [&](uint16_t item, uint16_t rec, uint8_t name, bool constant, uint16_t ei, uint16_t er) {
                        uint8_t *sym = host.new_sym ? host.new_sym(host.ctx, data) : nullptr;
                        if (!sym) return;
                        if (constant)
                            WriteMember(sym, MemberPart{module, item, rec, ei, er, name, kSymEnumConst});
                        else
                            WriteMember(sym, MemberPart{module, item, rec, 0, 0, name, kSymTypeName});
                        reported = true;
                    });
    return reported;
}

// Moves *a from an object of the derived structure to its `base` part by adding the displacement
// of each base on the way; displacements of 8 and 4 move it by 12. Two parts of the same structure
// give 1, as does a base that is not found. *a changes step by step, so it is meaningful only when
// the status is kOk.
uint16_t Reader::TypeThunkAdjust(const uint8_t *image, const uint8_t *derived, const uint8_t *base,
                                 const void *context, Address *a) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kBadParameter;
    TPart d = ReadT(derived), b = ReadT(base);
    // Items and record offsets are compared below without their module, which is right only when
    // both parts come from the same one.
    if (d.module != b.module) return 1;
    Types t{*impl_, *im};
    d.flags = 0;
    b.flags = 0;
    // Either may be named through a type name: the structures themselves count.
    if (t.Resolve(&d) != kRecStruct || t.Resolve(&b) != kRecStruct) return 1;
    if (d.item == b.item && d.record == b.record) return 1;
    std::vector<TPart> bases;
    if (!PathTo(t, d, b, true, &bases)) return 1;
    for (const TPart &step : bases) {
        Item h;
        TRec r = t.Record(step, &h);
        if (!r.ok()) return 1;
        // The object part reached so far, for a base whose place the object
        // keeps (a virtual base's displacement in its table).
        LocationList object;
        dip::LocationMake(&object, false, *a);
        LocationList disp;
        uint16_t st = impl_->Eval(*im, context, r.b + 2, r.len - 2u, &object, &disp);
        if (st != kOk) return st;
        if (disp.count != 1 || dip::InDebugger(disp.piece[0])) return impl_->Fail(kBadLocation);
        a->offset += disp.piece[0].address.offset;
    }
    return kOk;
}

namespace {

// The tag kind a tag keyword's record stands for (the lookup kinds of the
// tag names); 0 for any other.
uint8_t TagKind(const TRec &keyword) {
    static constexpr const char *kTags[] = {"struct", "class", "union", "enum"};
    static constexpr uint8_t kKinds[] = {4, 5, 6, 7};
    size_t at = NamePosition(keyword);
    size_t n = at <= keyword.len ? keyword.len - at : 0;
    for (size_t i = 0; i < 4; ++i)
        if (std::strlen(kTags[i]) == n && std::memcmp(keyword.b + at, kTags[i], n) == 0) return kKinds[i];
    return 0;
}

} // namespace

// Type records do not point to their names, so the module's whole index is searched for named
// types that lead to this one. The first tagged name ends the search; failing that, the first
// untagged one is used. With no name at all the result is empty and the tag 0.
uint16_t Reader::TypeName(const uint8_t *image, const uint8_t *type, uint16_t part, uint8_t *tag, char *buf,
                          uint16_t size) {
    *tag = 0;
    Image *im = impl_->ImageOf(image);
    if (!im || part != 0) return CopyText("", 0, buf, size);
    Types t{*impl_, *im};
    TPart p = ReadT(type);
    if (p.flags & (kFlagGlobal | kFlagScalar)) return CopyText("", 0, buf, size);
    p.flags = 0;
    // The named types of the module that name this one; a tagged name first
    // (a C++ class has both, the tag tells the kind of aggregate).
    TPart body = p;
    t.Resolve(&body);
    t.BuildIndex(p.module);
    const auto &index = im->type_index[p.module];
    std::string best;
    uint8_t best_tag = 0;
    bool found = false;
    for (size_t i = 1; i < index.size() && !(found && best_tag != 0); ++i) {
        TPart named{p.module, index[i].first, index[i].second, 0};
        Item h;
        TRec r = t.Record(named, &h);
        if (!r.ok() || r.kind != kRecNamedType) continue;
        bytes::ByteReader b = r.reader(2);
        uint16_t tag_index = 0, target = 0;
        TPart to;
        if (!ReadIndex(b, &tag_index) || !ReadIndex(b, &target) || !t.FromIndex(p.module, target, &to)) continue;
        // A part that is itself a named type is matched by its own record. Other named types match
        // when they resolve to the same record, so two names for one structure both count.
        bool names_it = (named.item == p.item && named.record == p.record);
        if (!names_it) {
            t.Resolve(&to);
            names_it = to.item == body.item && to.record == body.record;
        }
        if (!names_it) continue;
        uint8_t kind = 0;
        TPart keyword;
        if (tag_index != 0 && t.FromIndex(p.module, tag_index, &keyword)) {
            Item kh;
            TRec k = t.Record(keyword, &kh);
            if (k.ok() && k.kind == kRecTagKeyword) kind = TagKind(k);
        }
        // Once a name is held, only a tagged one may replace it. Without this a later plain name
        // would push out the first.
        if (found && kind == 0) continue;
        size_t at = NamePosition(r);
        best.assign(reinterpret_cast<const char *>(r.b + at), at <= r.len ? r.len - at : 0);
        best_tag = kind;
        found = true;
    }
    *tag = best_tag;
    return CopyText(best.data(), static_cast<uint16_t>(best.size()), buf, size);
}

} // namespace kelmor
