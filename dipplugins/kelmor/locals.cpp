// Local symbols, blocks and scopes: the records of a module's locals item.
// Scope records of nested blocks come before the scopes that enclose them,
// and the variables of a scope follow its record.
#include <algorithm>
#include <tuple>

#include "dipplugins/kelmor/internal.h"

namespace kelmor {
namespace {

// Kind 0x26, the object scope, is left out because it has no start or size of its own. Tests
// written as (kind & 0xF0) == 0x20 let it in, so the two checks are not interchangeable.
bool IsScope(uint8_t kind) { return kind >= 0x20 && kind <= 0x25; }
// These are the kinds that RecordAddress can place and that go into the address and name
// directories. Plain blocks (0x20, 0x23) are scopes but do not count here, and neither do
// variables placed by an expression (0x11, 0x13).
bool IsAddressable(uint8_t kind) {
    return kind == 0x10 || kind == 0x12 || kind == 0x21 || kind == 0x22 || kind == 0x24 || kind == 0x25;
}

// One record, its fields found within its own length.
struct Rec {
    uint16_t offset = 0; // from the item's start
    uint8_t length = 0, kind = 0;
    uint8_t name_at = 0; // within the record
    uint16_t type = 0;
    uint8_t expr_at = 0;  // location expression (0x11, 0x13), return value (procedures), object (0x26)
    uint8_t static_at = 0; // address of static data (0x10, 0x12)
    // Offset of the enclosing scope's record within the same item; 0 means there is none.
    uint16_t parent = 0;
    // start is relative to the base address in force at the record, so it means nothing without
    // the cursor's base.
    uint32_t start = 0, size = 0, ret_offset = 0;
    // parms_at is the place of the first parameter expression; the others follow it back to back,
    // and LocalParmLocation steps through them.
    uint8_t prologue = 0, epilogue = 0, parm_count = 0, parms_at = 0;
    bool has_object = false;
    // Set once the fields of the kind have fitted into the record's length. While it is false the
    // other fields may be half filled and must not be used.
    bool ok = false;
    // Points into the item's data, not at a copy, so a Rec must not outlive the data it was parsed
    // from.
    const uint8_t *bytes = nullptr;
};

// Decodes the record at a given offset without moving any cursor. The length byte counts itself
// and the kind byte, so the next record starts at at + length.
Rec Parse(const uint8_t *item, uint32_t size, uint32_t at) {
    Rec r;
    if (at + 2 > size) return r;
    r.offset = static_cast<uint16_t>(at);
    r.length = item[at];
    r.kind = item[at + 1];
    // A length below 2 could not cover its own header, and a length of 0 would keep a walk on the
    // same record forever.
    if (r.length < 2 || at + r.length > size) return r;
    r.bytes = item + at;
    bytes::ByteReader b(item + at, r.length);
    b.skip(2);
    // Steps over one location expression. A length of 0 from ExprLength is taken as failure, which
    // makes the whole record fail.
    auto expr = [&]() {
        size_t n = ExprLength(b.here(), b.left());
        if (n == 0) return false;
        b.skip(n);
        return true;
    };
    switch (r.kind) {
    case 0x10:
    case 0x12:
        r.static_at = 2;
        // Skips a 16-bit or 32-bit offset and a 16-bit segment, which StaticAddress later reads
        // straight from the bytes. With the two header bytes, the type index starts at 6 for kind
        // 0x10 and at 8 for 0x12.
        b.skip(r.kind == 0x10 ? 4 : 6);
        if (!ReadIndex(b, &r.type)) return r;
        break;
    case 0x11:
    case 0x13:
        r.expr_at = 2;
        if (!expr() || !ReadIndex(b, &r.type)) return r;
        break;
    case 0x20:
    case 0x23: {
        // The wide form has a 32-bit start and size. Its name therefore begins at 2 + 4 + 4 + 2 =
        // 12, against 2 + 2 + 2 + 2 = 8 in the narrow form.
        bool wide = r.kind == 0x23;
        r.start = wide ? b.u32() : b.u16();
        r.size = wide ? b.u32() : b.u16();
        r.parent = b.u16();
        break;
    }
    case 0x21:
    case 0x22:
    case 0x24:
    case 0x25: {
        bool wide = r.kind >= 0x24;
        r.start = wide ? b.u32() : b.u16();
        r.size = wide ? b.u32() : b.u16();
        r.parent = b.u16();
        r.prologue = b.u8();
        r.epilogue = b.u8();
        r.ret_offset = wide ? b.u32() : b.u16();
        if (!ReadIndex(b, &r.type)) return r;
        r.expr_at = static_cast<uint8_t>(b.pos());
        if (!expr()) return r;
        r.parm_count = b.u8();
        r.parms_at = static_cast<uint8_t>(b.pos());
        // The parameter expressions have to be stepped over one by one, since the name begins
        // where the last one ends.
        for (int i = 0; i < r.parm_count && b.ok(); ++i)
            if (!expr()) return r;
        break;
    }
    case 0x26:
        r.parent = b.u16();
        if (!ReadIndex(b, &r.type)) return r;
        if (!b.at_end()) {
            r.has_object = true;
            // One byte stands before the object's expression. expr_at points past it, and ObjType
            // relies on finding that byte at expr_at - 1.
            r.expr_at = static_cast<uint8_t>(b.pos() + 1);
            b.skip(1);
            if (!expr()) return r;
        }
        // An object record has no name, so name_at is put at the end and the name length comes out
        // as 0. It returns here because the common ending would set name_at from the reader's
        // position.
        r.name_at = r.length;
        r.ok = b.ok();
        return r;
    case 0x30:
        // For the base records 0x30 to 0x32 this only checks that the fields fit; ApplyBase reads
        // their values afterwards without a check of its own.
        b.skip(2);
        break;
    case 0x31:
        b.skip(4);
        break;
    case 0x32:
        b.skip(6);
        break;
    // Unknown kinds count as good records with a name at 2, so a walk passes over them by their
    // length instead of stopping.
    default:
        break;
    }
    if (!b.ok()) return r;
    r.name_at = static_cast<uint8_t>(b.pos());
    r.ok = true;
    return r;
}

// Walks the records of an item keeping the base address in force.
struct Cursor {
    Reader::Impl &impl;
    Image &im;
    uint16_t module;
    Item item;
    Address base;
    // Offset of the base record that last set the base; 0xFFFF while the module's own address is
    // still in force.
    uint16_t base_pos = 0xFFFF;
    uint32_t at = 0;

    Cursor(Reader::Impl &i, Image &m, uint16_t mod) : impl(i), im(m), module(mod) {
        item = impl.DemandLoad(im.number, im, module, kLocals, 0);
        Reset();
    }
    bool ok() const { return static_cast<bool>(item); }
    // Goes back to the first record and the module's own address. Without it a new walk would
    // start with the base left by the last one.
    void Reset() {
        at = 0;
        base_pos = 0xFFFF;
        base = impl.ModAddr(im, module);
        const ModuleRef *m = impl.Mod(im, module);
        // The section gets its top bit set here, in ApplyBase and in StaticAddress; a change to
        // that form has to be made in all three.
        if (m) base.section = static_cast<uint16_t>(m->section | 0x8000);
    }
    // The next record (ok false at the end or on a damaged record).
    Rec Next() {
        Rec r = Parse(item.data(), item.size(), at);
        if (!r.ok) {
            // Moving to the end makes loops of the form at < item.size() stop after a damaged
            // record, because the start of the next one can't be known.
            at = item.size();
            return r;
        }
        at += r.length;
        // The base is updated before the record is returned, so after a base record the cursor
        // already holds the new base.
        ApplyBase(r);
        return r;
    }
    void ApplyBase(const Rec &r) {
        const ModuleRef *m = impl.Mod(im, module);
        uint16_t section = static_cast<uint16_t>((m ? m->section : 0) | 0x8000);
        if (r.kind == 0x30) {
            base.offset = 0;
            // Kind 0x30 moves the segment on from the current base rather than replacing it: a
            // base segment of 0x2000 and a value of 0x0100 give 0x2100 with offset 0. Base records
            // must therefore be applied in file order, each one once.
            base.segment = static_cast<uint16_t>(base.segment + get16(r.bytes + 2));
            base_pos = r.offset;
        } else if (r.kind == 0x31 || r.kind == 0x32) {
            // Kinds 0x31 and 0x32 give a whole new address, 16-bit or 32-bit in the offset, and
            // drop whatever base came before.
            Address a;
            a.offset = r.kind == 0x31 ? get16(r.bytes + 2) : get32(r.bytes + 2);
            a.segment = get16(r.bytes + (r.kind == 0x31 ? 4 : 6));
            impl.Translate(im, &a);
            a.section = section;
            base = a;
            base_pos = r.offset;
        }
    }
    // The directory of the item's records, built on first use.
    Image::LocalsDir &Dir() {
        if (im.locals_dir.size() < im.modules.size()) im.locals_dir.resize(im.modules.size());
        // Module numbers start at 1, so a caller must not come here with module 0.
        Image::LocalsDir &d = im.locals_dir[module - 1];
        if (d.built) return d;
        // Marked before the walk, so an item with a damaged record is not walked again; its
        // directory then holds the records up to the damage.
        d.built = true;
        Reset();
        while (at < item.size()) {
            uint32_t here = at;
            // The base is kept as it was before the record. At restores this state, and a Next
            // from there applies the record itself, so a base record is not counted twice.
            Address b = base;
            uint16_t bp = base_pos;
            Rec r = Next();
            if (!r.ok) break;
            uint32_t order = static_cast<uint32_t>(d.offset.size());
            // Offsets are added in rising order, which the binary search in At needs.
            d.offset.push_back(static_cast<uint16_t>(here));
            d.base.push_back(b);
            d.base_pos.push_back(bp);
            if (IsAddressable(r.kind)) {
                d.by_address.push_back({RecordAddress(r), order});
                d.by_name.push_back({static_cast<uint16_t>(r.offset + r.name_at),
                                     static_cast<uint8_t>(r.length - r.name_at), order});
            }
            if (IsScope(r.kind)) {
                Address sa = ScopeAddress(r);
                // The end is kept in 64 bits so that it can't wrap: a start of 0xFFFFFFF0 with
                // size 0x20 ends at 0x100000010.
                d.scopes.push_back({sa, static_cast<uint64_t>(sa.offset) + r.size, 0, order});
            }
        }
        // Segments play no part in this order, so FindScope has to check each candidate with
        // SameSpace.
        std::sort(d.scopes.begin(), d.scopes.end(), [](const auto &x, const auto &y) {
            return x.addr.offset != y.addr.offset ? x.addr.offset < y.addr.offset : x.order < y.order;
        });
        const char *names = reinterpret_cast<const char *>(item.data());
        // Names are ordered without regard to case, with equal ones in file order.
        // LookupModuleLocals must search with the same comparison.
        std::sort(d.by_name.begin(), d.by_name.end(), [&](const auto &x, const auto &y) {
            int c = CompareWithoutCase(names + x.at, x.length, names + y.at, y.length);
            return c != 0 ? c < 0 : x.order < y.order;
        });
        uint64_t reach = 0;
        // Each span gets the furthest end among itself and the spans before it, so this must
        // follow the sort by start. Spans 0x10-0x100 and 0x20-0x30 both get 0x100.
        for (auto &span : d.scopes) span.max_end = reach = std::max(reach, span.end);
        // The order is segment, offset, then file order; the key in LocalAtAddress must match it
        // field by field.
        std::sort(d.by_address.begin(), d.by_address.end(), [](const auto &x, const auto &y) {
            if (x.addr.segment != y.addr.segment) return x.addr.segment < y.addr.segment;
            if (x.addr.offset != y.addr.offset) return x.addr.offset < y.addr.offset;
            return x.order < y.order;
        });
        Reset();
        return d;
    }
    // The record at an offset, with the base in force there.
    Rec At(uint16_t offset) {
        Image::LocalsDir &d = Dir();
        auto it = std::lower_bound(d.offset.begin(), d.offset.end(), offset);
        // An offset that is not the start of a listed record gives an empty Rec, and the cursor
        // stays where it was.
        if (it == d.offset.end() || *it != offset) return Rec{};
        size_t i = static_cast<size_t>(it - d.offset.begin());
        // The cursor is left on the record, not past it, so the next call of Next returns the same
        // record again. Callers that want what follows call Next once to step over it.
        at = offset;
        base = d.base[i];
        base_pos = d.base_pos[i];
        return Parse(item.data(), item.size(), at);
    }
    // Uses the cursor's current base, so it has to be called while the cursor still stands at this
    // record, right after At or Next.
    Address ScopeAddress(const Rec &r) const {
        Address a = base;
        a.offset += r.start;
        return a;
    }
    // The address is complete in the record, so the base in force has no effect. Only kinds 0x10
    // and 0x12 have this layout.
    Address StaticAddress(const Rec &r) const {
        Address a;
        a.offset = r.kind == 0x10 ? get16(r.bytes + 2) : get32(r.bytes + 2);
        a.segment = get16(r.bytes + (r.kind == 0x10 ? 4 : 6));
        impl.Translate(im, &a);
        const ModuleRef *m = impl.Mod(im, module);
        a.section = static_cast<uint16_t>((m ? m->section : 0) | 0x8000);
        // The host's hook is optional; when present it gets the address last and may change it.
        if (impl.host.addr_section) impl.host.addr_section(impl.host.ctx, &a);
        return a;
    }
    // Whatever is not a scope is read as static data, so callers check IsAddressable first.
    Address RecordAddress(const Rec &r) const { return IsScope(r.kind) ? ScopeAddress(r) : StaticAddress(r); }
};

// Writes a symbol part: module at 0, base record at 2, record offset at 4, name position at 10,
// symbol kind at 11. OpenLocal finds the record again from the module and the record offset.
void FillLocal(uint8_t *sym, const Cursor &c, const Rec &r) {
    std::memset(sym, 0, kSymbolPartSize);
    put16(sym, c.module);
    put16(sym + 2, c.base_pos);
    put16(sym + 4, r.offset);
    // Zero here means that no global is tied to the symbol; LocalInfo takes another value as a
    // ready reference to one.
    put32(sym + 6, 0);
    sym[10] = r.name_at;
    sym[11] = kSymLocal;
}

// Finds the innermost scope holding an address: the first scope record in
// file order that holds it (nested scopes come before the ones enclosing
// them). Only spans starting at or below the address and reaching past it
// are looked at.
bool FindScope(Cursor &c, Address a, Rec *scope, Address *scope_base, uint16_t *base_pos) {
    Image::LocalsDir &d = c.Dir();
    // Finds the first span that starts above the address; the candidates are the ones before it,
    // taken backwards.
    auto it = std::upper_bound(d.scopes.begin(), d.scopes.end(), a.offset,
                               [](uint32_t off, const Image::LocalsDir::ScopeSpan &s) { return off < s.addr.offset; });
    uint32_t best = UINT32_MAX;
    while (it != d.scopes.begin()) {
        --it;
        // No span from here back reaches past the address, so the search can end. With 0x10-0x100,
        // 0x20-0x30 and 0x40-0x50, address 0x60 passes the last two, whose max_end is 0x100, and
        // finds the first.
        if (it->max_end <= a.offset) break;
        // The end is exclusive. The lowest file order wins, not the nearest start, because nested
        // scopes are written first.
        if (it->end > a.offset && it->order < best && c.impl.SameSpace(it->addr, a)) best = it->order;
    }
    if (best == UINT32_MAX) return false;
    // At restores the base, then Next reads the record again and leaves the cursor on its first
    // variable.
    c.At(d.offset[best]);
    Rec r = c.Next();
    if (!r.ok) return false;
    *scope = r;
    *scope_base = c.base;
    *base_pos = c.base_pos;
    return true;
}

// Lengths are compared first, so a prefix does not match.
bool NameMatches(const Rec &r, const LookupRequest &req) {
    size_t n = r.length - r.name_at;
    return n == req.name_length && text::SameChars(reinterpret_cast<const char *>(r.bytes + r.name_at), req.name, n,
                                             (req.flags & 2) != 0);
}

struct EvalCtx {
    const Reader::Impl *impl;
    const Image *im;
};

} // namespace

uint16_t Reader::Impl::Eval(const Image &im, const void *context, const uint8_t *expr, size_t available,
                            const LocationList *pushed, LocationList *out) const {
    // Lives on the stack and is reached through h.ctx, so the callbacks can be used only while
    // this call runs.
    EvalCtx e{this, &im};
    dip::LocationHost h;
    h.ctx = &e;
    h.item_location = [](void *ctx, const void *cx, uint16_t item, LocationList *o) -> uint16_t {
        auto *ec = static_cast<EvalCtx *>(ctx);
        // A host without this callback makes the lookup fail with kBadLocation, whereas a missing
        // addr_section below counts as success.
        if (!ec->impl->host.item_location) return kBadLocation;
        return ec->impl->host.item_location(ec->impl->host.ctx, cx, item, o);
    };
    h.assign_location = [](void *ctx, LocationList *dst, const LocationList *src, uint32_t n) -> uint16_t {
        auto *ec = static_cast<EvalCtx *>(ctx);
        if (!ec->impl->host.assign_location) return kBadLocation;
        return ec->impl->host.assign_location(ec->impl->host.ctx, dst, src, n);
    };
    h.addr_section = [](void *ctx, Address *a) -> uint16_t {
        auto *ec = static_cast<EvalCtx *>(ctx);
        return ec->impl->host.addr_section ? ec->impl->host.addr_section(ec->impl->host.ctx, a) : kOk;
    };
    h.status = [](void *ctx, uint16_t st) { static_cast<EvalCtx *>(ctx)->impl->Status(st); };
    h.translate = [](void *ctx, Address *a) {
        auto *ec = static_cast<EvalCtx *>(ctx);
        ec->impl->Translate(*ec->im, a);
    };
    return dip::EvalLocationExpr(h, context, expr, available, pushed, out);
}

// The caller puts the module number into sym beforehand. On a hit the part is overwritten with the
// symbol found.
uint8_t Reader::Impl::LocalAtAddress(Image &im, uint8_t *sym, Address a) {
    uint16_t module = get16(sym);
    Cursor c(*this, im, module);
    if (!c.ok()) return kNotFound;
    // The sorted directory finds the candidate; the walk below stays for a
    // host whose address spaces the directory's segments do not describe.
    Image::LocalsDir &d = c.Dir();
    auto key = [](uint16_t seg, uint32_t off, uint32_t order) {
        return std::make_tuple(seg, off, order);
    };
    // With the highest possible order in the key, the entries at exactly this address fall before
    // the result, so the one before it is the nearest at or below. Records at 0x100 and 0x140 with
    // address 0x120 give 0x100 and kBelow.
    auto it = std::upper_bound(d.by_address.begin(), d.by_address.end(), key(a.segment, a.offset, UINT32_MAX),
                               [&](const auto &k, const auto &e) { return k < key(e.addr.segment, e.addr.offset, e.order); });
    if (it == d.by_address.begin() || std::prev(it)->addr.segment != a.segment) return kNotFound;
    uint32_t best = std::prev(it)->addr.offset;
    // Several records may share an address; this goes back to the first of them in file order.
    auto first = std::lower_bound(d.by_address.begin(), it, key(a.segment, best, 0),
                                  [&](const auto &e, const auto &k) { return key(e.addr.segment, e.addr.offset, e.order) < k; });
    if (SameSpace(first->addr, a)) {
        Rec r = c.At(d.offset[first->order]);
        if (r.ok) {
            FillLocal(sym, c, r);
            return best == a.offset ? kExact : kBelow;
        }
    }
    bool have = false;
    best = 0;
    // At has moved the cursor and its base, so the walk has to begin from a fresh start.
    c.Reset();
    while (c.at < c.item.size()) {
        Rec r = c.Next();
        if (!r.ok) break;
        if (!IsAddressable(r.kind)) continue;
        Address ra = c.RecordAddress(r);
        if (!SameSpace(ra, a) || ra.offset > a.offset) continue;
        // Only a strictly higher address replaces the best so far, so the first of several equal
        // ones is kept, as in the directory search.
        if (have && ra.offset <= best) continue;
        have = true;
        best = ra.offset;
        FillLocal(sym, c, r);
        if (ra.offset == a.offset) return kExact;
    }
    return have ? kBelow : kNotFound;
}

uint8_t Reader::Impl::AddrScope(Image &im, uint16_t module, Address a, ScopeBlock *out) {
    Cursor c(*this, im, module);
    if (!c.ok()) return kNotFound;
    Rec scope;
    Address base;
    uint16_t base_pos;
    if (!FindScope(c, a, &scope, &base, &base_pos)) return kNotFound;
    out->address = base;
    out->address.offset += scope.start;
    out->size = scope.size;
    out->record = scope.offset;
    out->base = base_pos;
    // A hit is reported as kBelow even when the address is the very start of the scope.
    return kBelow;
}

uint8_t Reader::Impl::ScopeOuter(Image &im, uint16_t module, const ScopeBlock &in, ScopeBlock *out) {
    Cursor c(*this, im, module);
    if (!c.ok()) return kNotFound;
    Rec r = c.At(in.record);
    if (!r.ok || !IsScope(r.kind) || r.parent == 0) return kNotFound;
    Rec p = c.At(r.parent);
    // An object scope is accepted as the outer one. Its start and size are 0, so the result is
    // then the bare base with no extent.
    if (!p.ok || (p.kind & 0xF0) != 0x20) return kNotFound;
    // The last At was for the parent, so the base used here is the one in force at the parent's
    // record.
    out->address = c.ScopeAddress(p);
    out->size = p.size;
    out->record = p.offset;
    out->base = c.base_pos;
    return kBelow;
}

bool Reader::Impl::LookupLocalsAtAddress(Image &im, uint16_t module, Address a, const LookupRequest &req,
                                         void *data) {
    if (req.scope != nullptr) {
        LookupRequest cls = req;
        cls.name = req.scope;
        cls.name_length = req.scope_length;
        cls.scope = nullptr;
        // Keeps the two low flag bits and replaces the rest for the type search: 0x12 becomes 0x02
        // | 0x0C = 0x0E.
        cls.flags = static_cast<uint16_t>((req.flags & 3) | (3 << 2));
        uint8_t type[kTypePartSize];
        if (!FindTypeName(im, module, cls, type)) return false;
        LookupRequest member = req;
        member.scope = nullptr;
        return LookupMembers(im, type, member, data);
    }
    Cursor c(*this, im, module);
    if (!c.ok()) return false;
    Rec scope;
    Address base;
    uint16_t base_pos;
    if (!FindScope(c, a, &scope, &base, &base_pos)) return false;
    // Outward through parents; a bound on the steps guards against loops.
    for (int steps = 0; steps < 256; ++steps) {
        bool found = false;
        // An object scope lists no variables of its own; the members of its type are searched in
        // their place.
        if (scope.kind == 0x26) {
            uint8_t type[kTypePartSize];
            if (TypeFromIndexFresh(im, module, scope.type, type) == kOk) found = LookupMembers(im, type, req, data);
        } else {
            Rec owner = c.At(scope.offset);
            c.Next();
            while (c.at < c.item.size()) {
                Rec v = c.Next();
                // The variables stand right after their scope's record, so the next record of the
                // 0x20 group ends the list.
                if (!v.ok || (v.kind & 0xF0) == 0x20) break;
                if (v.kind != 0x11 || !NameMatches(v, req)) continue;
                uint8_t *sym = host.new_sym ? host.new_sym(host.ctx, data) : nullptr;
                // When the host gives no symbol the match is passed over and does not count as
                // found, so the search may still go outward.
                if (!sym) continue;
                FillLocal(sym, c, v);
                found = true;
            }
            (void)owner;
        }
        // A hit in an inner scope hides the same name further out, but matches within one scope
        // are all reported.
        if (found) return true;
        if (scope.parent == 0) return false;
        scope = c.At(scope.parent);
        if (!scope.ok || (scope.kind & 0xF0) != 0x20) return false;
    }
    return false;
}

bool Reader::Impl::LookupModuleLocals(Image &im, uint16_t module, const LookupRequest &req, void *data) {
    if (req.scope != nullptr) return false;
    Cursor c(*this, im, module);
    if (!c.ok()) return false;
    Image::LocalsDir &d = c.Dir();
    const char *names = reinterpret_cast<const char *>(c.item.data());
    // Goes to the first name that is equal without case. The loop takes the equal run, and
    // NameMatches then applies the request's own case rule.
    auto it = std::lower_bound(d.by_name.begin(), d.by_name.end(), req, [&](const auto &e, const LookupRequest &k) {
        return CompareWithoutCase(names + e.at, e.length, k.name, k.name_length) < 0;
    });
    bool found = false;
    for (; it != d.by_name.end() && CompareWithoutCase(names + it->at, it->length, req.name, req.name_length) == 0; ++it) {
        Rec r = c.At(d.offset[it->order]);
        if (!r.ok || !NameMatches(r, req)) continue;
        uint8_t *sym = host.new_sym ? host.new_sym(host.ctx, data) : nullptr;
        if (!sym) continue;
        FillLocal(sym, c, r);
        found = true;
    }
    return found;
}

namespace {

// Reports the variables of one scope record (or the members of an object scope).
int WalkScope(Reader::Impl &impl, Cursor &c, const Rec &scope, SymWalk walk, uint8_t *sym, void *data) {
    if (scope.kind == 0x26) {
        uint8_t type[kTypePartSize];
        if (impl.TypeFromIndexFresh(c.im, c.module, scope.type, type) != kOk) return 0;
        int r = impl.WalkMembers(c.im, type, walk, sym, data);
        // A result of 1 from WalkMembers is turned into 0 so that the walk goes on to outer
        // scopes; other nonzero results end it.
        return r == 1 ? 0 : r;
    }
    c.At(scope.offset);
    c.Next();
    while (c.at < c.item.size()) {
        Rec v = c.Next();
        if (!v.ok || (v.kind & 0xF0) == 0x20) break;
        if (v.kind != 0x11) continue;
        FillLocal(sym, c, v);
        // A nonzero answer from the callback stops the walk and is handed up unchanged. The same
        // sym buffer is refilled for the next variable.
        if (int r = walk(data, 0, sym)) return r;
    }
    return 0;
}

} // namespace

int Reader::Impl::WalkLocalsAtAddress(Image &im, Address a, SymWalk walk, uint8_t *sym, void *data) {
    uint16_t module = 0;
    if (!AddrMod(im.number, im, a, &module)) return 0;
    Cursor c(*this, im, module);
    if (!c.ok()) return 0;
    Rec scope;
    Address base;
    uint16_t base_pos;
    if (!FindScope(c, a, &scope, &base, &base_pos)) return 0;
    // Goes from the innermost scope outward and does not stop at a scope with variables, so hidden
    // names are reported too. The bound ends the walk if parents form a loop.
    for (int steps = 0; steps < 256; ++steps) {
        if (int r = WalkScope(*this, c, scope, walk, sym, data)) return r;
        if (scope.parent == 0) return 0;
        scope = c.At(scope.parent);
        if (!scope.ok || (scope.kind & 0xF0) != 0x20) return 0;
    }
    return 0;
}

int Reader::Impl::WalkScopeBlockLocals(Image &im, uint16_t module, const ScopeBlock &b, SymWalk walk, uint8_t *sym,
                                       void *data) {
    Cursor c(*this, im, module);
    if (!c.ok()) return 0;
    Rec scope = c.At(b.record);
    // Takes object scopes as well, and reports this one scope without going on to its parents.
    if (!scope.ok || (scope.kind & 0xF0) != 0x20) return 0;
    return WalkScope(*this, c, scope, walk, sym, data);
}

int Reader::Impl::WalkModuleLocals(Image &im, uint16_t module, SymWalk walk, uint8_t *sym, void *data) {
    Cursor c(*this, im, module);
    if (!c.ok()) return 0;
    while (c.at < c.item.size()) {
        Rec r = c.Next();
        if (!r.ok) break;
        // Variables placed by an expression belong to their scopes and are not reported here.
        if (!IsAddressable(r.kind)) continue;
        FillLocal(sym, c, r);
        uint32_t resume = c.at;
        Address base = c.base;
        uint16_t base_pos = c.base_pos;
        if (int res = walk(data, 0, sym)) return res;
        c.at = resume;
        c.base = base;
        c.base_pos = base_pos;
    }
    return 0;
}

namespace {

// Opens the record a local part names; ok false when it is gone.
Rec OpenLocal(Cursor &c, const uint8_t *sym) {
    if (!c.ok()) return Rec{};
    // Goes through At so that the base in force at the record is restored too; ScopeAddress gives
    // wrong results without it.
    return c.At(get16(sym + 4));
}

} // namespace

uint16_t Reader::Impl::LocalName(Image &im, const uint8_t *sym, char *buf, uint16_t size) {
    Cursor c(*this, im, get16(sym));
    Rec r = OpenLocal(c, sym);
    // A symbol whose record can't be opened gets an empty name, not an error.
    if (!r.ok) return CopyText("", 0, buf, size);
    return CopyText(reinterpret_cast<const char *>(r.bytes + r.name_at), r.length - r.name_at, buf, size);
}

uint16_t Reader::Impl::LocalLocation(Image &im, const uint8_t *sym, const void *context, LocationList *out) {
    Cursor c(*this, im, get16(sym));
    Rec r = OpenLocal(c, sym);
    if (!r.ok) return 1;
    if (r.kind == 0x10 || r.kind == 0x12) {
        dip::LocationMake(out, false, c.StaticAddress(r));
        return kOk;
    }
    if (r.kind == 0x11 || r.kind == 0x13)
        return Eval(im, context, r.bytes + r.expr_at, r.length - r.expr_at, nullptr, out);
    if (IsScope(r.kind)) {
        dip::LocationMake(out, false, c.ScopeAddress(r));
        return kOk;
    }
    // Other kinds, such as object scopes and base records, have no location.
    return kBadParameter;
}

uint16_t Reader::Impl::LocalType(Image &im, const uint8_t *sym, uint8_t *type) {
    uint16_t module = get16(sym);
    uint16_t index;
    {
        Cursor c(*this, im, module);
        Rec r = OpenLocal(c, sym);
        if (!r.ok) return 1;
        // Only the index is carried out of the block, so nothing points into the item while the
        // type is resolved.
        index = r.type;
    }
    return TypeFromIndexFresh(im, module, index, type);
}

// First looks for a global that matches the symbol and takes its information, then writes over the
// parts that the local record knows better.
uint16_t Reader::Impl::LocalInfo(Image &im, const uint8_t *sym, const void *context, SymInfo *out) {
    uint16_t module = get16(sym);
    Cursor c(*this, im, module);
    Rec r = OpenLocal(c, sym);
    if (!r.ok) return 1;
    uint8_t g[kSymbolPartSize] = {};
    bool global = false;
    if (get32(sym + 6) != 0) {
        put16(g, module);
        put32(g + 2, get32(sym + 6));
        global = true;
    } else if (IsAddressable(r.kind)) {
        put16(g, module);
        // Only an exact hit will do, since the nearest global below would be a different symbol.
        global = GlobalAtAddress(im, c.RecordAddress(r), g) == kExact;
    } else if (r.kind == 0x11 || r.kind == 0x13) {
        LocationList loc;
        // An expression can match a global only when it comes out as one single piece that is a
        // real address and not a value held by the debugger.
        if (Eval(im, context, r.bytes + r.expr_at, r.length - r.expr_at, nullptr, &loc) == kOk &&
            loc.count == 1 && !dip::InDebugger(loc.piece[0])) {
            put16(g, module);
            global = GlobalAtAddress(im, loc.piece[0].address, g) == kExact;
        }
    }
    // Must come before the changes below, which would otherwise be overwritten.
    if (global) GlobalInfo(im, g, out);
    if (r.kind >= 0x10 && r.kind <= 0x1F) out->bytes[0] = 2;
    if (IsScope(r.kind)) {
        uint8_t *b = out->bytes;
        b[0] = 5;
        b[1] = static_cast<uint8_t>((b[1] & ~0x40) | ((r.kind == 0x22 || r.kind == 0x25) ? 0x40 : 0));
        // Bytes 1 and 2 are handled as one 16-bit word because a field crosses the border between
        // them. The mask 0x7F80 clears bits 7 to 14: two fields of four bits, at 7 and at 11.
        uint16_t w = static_cast<uint16_t>(b[1] | (b[2] << 8));
        w &= static_cast<uint16_t>(~0x7F80);
        uint8_t first = r.expr_at < r.length ? r.bytes[r.expr_at] : 0;
        uint8_t second = r.expr_at + 1 < r.length ? r.bytes[r.expr_at + 1] : 0;
        // 3 << 7 is 0x180, so byte 1 gets its top bit and byte 2 gets 1 in its low three bits. For
        // 0x51, 5 << 7 is 0x280, which leaves 2 there.
        if (first == 0x50) w = static_cast<uint16_t>((w & ~0x0780) | (3 << 7));
        if (first == 0x51) w = static_cast<uint16_t>((w & ~0x0780) | (5 << 7));
        b[1] = static_cast<uint8_t>(w);
        b[2] = static_cast<uint8_t>(w >> 8);
        if (first == 0x52) b[2] = static_cast<uint8_t>((b[2] & ~7) | 1);
        if (first == 0x53) b[2] = static_cast<uint8_t>((b[2] & ~7) | 2);
        // The low three bits of byte 2 are now 1 for 0x50 and 0x52, and 2 for 0x51 and 0x53; the
        // steps below depend on this.
        uint8_t conv = b[2] & 7;
        if (conv == 2) b[2] = static_cast<uint8_t>((b[2] & ~0x78) | (2 << 3));
        if (conv == 1 || conv == 2) {
            w = static_cast<uint16_t>(b[1] | (b[2] << 8));
            // Adds the size class to the field at bit 11, which starts at 2 when conv is 2 and at
            // 0 otherwise. With conv 2 and class 1 it becomes 3, stored as 0x1800. The mask keeps
            // it within four bits.
            uint16_t v = static_cast<uint16_t>(((w >> 11) & 0x0F) + dip::RegisterSizeClass(second)) & 0x0F;
            w = static_cast<uint16_t>((w & ~0x7800) | (v << 11));
            b[1] = static_cast<uint8_t>(w);
            b[2] = static_cast<uint8_t>(w >> 8);
        }
        put16(b + 3, r.parm_count);
        put32(b + 5, r.size);
        put32(b + 9, r.prologue);
        put32(b + 13, r.epilogue);
        put32(b + 17, r.ret_offset);
    }
    return kOk;
}

uint16_t Reader::Impl::LocalParmLocation(Image &im, const uint8_t *sym, const void *context, LocationList *out,
                                         uint16_t n) {
    Cursor c(*this, im, get16(sym));
    Rec r = OpenLocal(c, sym);
    if (!r.ok) return 1;
    // Only procedures have parameters; the plain blocks 0x20 and 0x23 are turned away.
    if (r.kind < 0x21 || r.kind > 0x25 || r.kind == 0x23) return kNoParameter;
    // Number 0 stands for the return value; a bad location there is reported as no parameter.
    if (n == 0) {
        uint16_t st = Eval(im, context, r.bytes + r.expr_at, r.length - r.expr_at, nullptr, out);
        return st == kBadLocation ? kNoParameter : st;
    }
    if (r.parm_count < n) return kNoParameter;
    uint32_t at = r.parms_at;
    // Steps over the n - 1 expressions before the wanted one: for n = 3 with lengths 2 and 4, it
    // starts at parms_at + 6. Parse has already checked that they fit.
    for (uint16_t i = 1; i < n; ++i) at += static_cast<uint32_t>(ExprLength(r.bytes + at, r.length - at));
    return Eval(im, context, r.bytes + at, r.length - at, nullptr, out);
}

uint16_t Reader::Impl::ObjType(Image &im, const uint8_t *sym, uint8_t *type, TypeInfo *info) {
    uint16_t module = get16(sym);
    uint16_t index;
    bool has_object;
    uint8_t kind = 0;
    {
        Cursor c(*this, im, module);
        Rec r = OpenLocal(c, sym);
        // The symbol must be a scope whose direct parent is an object scope; objects further out
        // are not looked for.
        if (!r.ok || !IsScope(r.kind) || r.parent == 0) return 1;
        Rec p = c.At(r.parent);
        if (!p.ok || p.kind != 0x26) return 1;
        index = p.type;
        has_object = p.has_object;
        // Copied here along with the index, because the record is not available after this block.
        if (has_object) kind = p.bytes[p.expr_at - 1];
    }
    uint16_t st = TypeFromIndexFresh(im, module, index, type);
    // info is optional and is filled even when the type lookup fails. Without an object it stays
    // at its defaults.
    if (info) {
        *info = TypeInfo{};
        if (has_object) {
            info->kind = 12;
            switch (kind) {
            case 0: info->size = 2; info->modifier = 1; break;
            case 1: info->size = 4; info->modifier = 2; break;
            case 6: info->size = 4; info->modifier = 1; break;
            case 7: info->size = 6; info->modifier = 2; break;
            // Other values leave size and modifier at their defaults, with the kind still set to
            // 12.
            default: break;
            }
        }
    }
    return st;
}

uint16_t Reader::Impl::ObjLocation(Image &im, const uint8_t *sym, const void *context, LocationList *out) {
    Cursor c(*this, im, get16(sym));
    Rec r = OpenLocal(c, sym);
    if (!r.ok || !IsScope(r.kind) || r.parent == 0) return 1;
    Rec p = c.At(r.parent);
    // Unlike ObjType, this also needs the object's expression, since without it there is nothing
    // to evaluate.
    if (!p.ok || p.kind != 0x26 || !p.has_object) return 1;
    return Eval(im, context, p.bytes + p.expr_at, p.length - p.expr_at, nullptr, out);
}

} // namespace kelmor
