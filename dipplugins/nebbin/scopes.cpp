// Lexical scopes (procedures, thunks, blocks), the symbol walks of modules,
// scopes and global tables, and lookups by name.
#include <string>

#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

// The longest fixed part LoadScope reads is the 34 bytes of a 32-bit procedure, so 40 covers each
// kind of scope.
constexpr uint32_t kScopeRead = 40;
// Since the top bit is taken, record offsets kept in a scope block have to stay below 0x80000000.
constexpr uint32_t kMarkBit = 0x80000000u;
// Walks stop at the first nonzero result and return it unchanged, so a failure travels outward the
// same way as a callback's request to stop.
constexpr uint8_t kWalkFailed = 2;

bool IsProcedure(uint16_t kind) { return IsProcedureKind(kind); }
bool OpensScope(uint16_t kind) {
    return IsProcedure(kind) || (kind >= cv::kSThunk16 && kind <= cv::kSWith16) ||
           (kind >= cv::kSThunk32 && kind <= cv::kSWith32);
}

// Records a walk never hands out.
bool Hidden(uint16_t kind) {
    // Thunks, blocks and with-blocks are hidden, while procedures are not: RecordStep decides
    // about those by where they stand.
    switch (kind) {
    case cv::kSCompile: case cv::kSStartSearch: case cv::kSEnd: case cv::kSSkip: case cv::kSObjName:
    case cv::kSEndArgs: case cv::kSReturn: case 0x010A: case 0x010B: case 0x020A: case 0x020B: return true;
    default: return (kind >= cv::kSThunk16 && kind <= cv::kSWith16) || (kind >= cv::kSThunk32 && kind <= cv::kSWith32);
    }
}

// Every symbol is written into the same scratch part, so a callback that wants to keep a handle
// must copy it before it returns.
struct Relay {
    SymWalk walk;
    void *data;
    uint8_t *scratch;
    int Call(uint8_t info, const NbSym *s) const {
        if (!s) return walk(data, info, nullptr);
        PutSym(*s, scratch);
        return walk(data, info, scratch);
    }
};

} // namespace

// Returns kOk for a scope, 1 for a readable record that opens none, and an error for one that
// cannot be read. The caller sets s->symbols first, because the offsets in the record count from
// the start of that subsection. The caller's value survives the call, so one Scope can be loaded
// again for its parent.
uint16_t Reader::Impl::LoadScope(Image &im, Scope *s, uint32_t offset) {
    Record r;
    if (!MapRecord(im, offset, &r, kScopeRead)) return kErr | 1;
    s->kind = r.kind();
    // Blocks and with-blocks have no next link; clearing it here keeps a reused Scope from
    // following the link of the record loaded before.
    s->next = 0;
    if (!OpensScope(s->kind)) return 1;
    uint32_t start = 0;
    uint16_t segment = 0;
    uint32_t need = 0; // the bytes the fields below take
    switch (s->kind) {
    case cv::kSLProc16: case cv::kSGProc16:
        start = r.U16(22), segment = r.U16(24), s->length = r.U16(16), s->next = r.U32(12), need = 26; break;
    case cv::kSThunk16:
        start = r.U16(16), segment = r.U16(18), s->length = r.U16(20), s->next = r.U32(12), need = 22; break;
    case cv::kSBlock16: case cv::kSWith16:
        start = r.U16(14), segment = r.U16(16), s->length = r.U16(12), need = 18; break;
    case cv::kSLProc32: case cv::kSGProc32:
        start = r.U32(28), segment = r.U16(32), s->length = r.U32(16), s->next = r.U32(12), need = 34; break;
    case cv::kSThunk32:
        start = r.U32(16), segment = r.U16(20), s->length = r.U16(22), s->next = r.U32(12), need = 24; break;
    default: // blocks and with-blocks 32
        start = r.U32(16), segment = r.U16(20), s->length = r.U32(12), need = 22; break;
    }
    // Each need is the end of the last field read, for example 32 + 2 = 34 for a 32-bit procedure.
    // A shorter record is refused before its values become offsets or an address.
    if (!r.Has(need)) return kErr | 1;
    // With the subsection at 0x1000, a stored end of 0x80 becomes 0x1080. For parent and next a
    // stored 0 means none and must stay 0, or it would look like a link to the start of the
    // subsection.
    uint32_t base = s->symbols ? s->symbols->offset : 0;
    s->record = offset;
    s->parent = r.U32(4) ? r.U32(4) + base : 0;
    s->end = r.U32(8) + base;
    if (s->next) s->next += base;
    s->start = MapSegmentAddress(im, start, segment);
    return kOk;
}

// Finds the innermost scope that holds the address in three stages: the start-search record of its
// segment, the chain of procedures from there, then the scopes nested in the procedure found.
// Returns 1 when no scope holds the address and an error when the records cannot be followed.
uint16_t Reader::Impl::FindScope(Image &im, uint16_t module, Address a, Scope *out) {
    const SubsectionEntry *sym = FindSubsection(im, cv::kSstAlignSym, module);
    if (!sym) return 1;
    uint32_t first = 0;
    // Records begin 4 bytes into the subsection; the walks below skip the same 4 bytes.
    for (uint32_t at = 4; at + 4 <= sym->size;) {
        Record r;
        if (!MapRecord(im, sym->offset + at, &r, 12)) return kErr | 1;
        if (r.kind() == cv::kSStartSearch) {
            Address seg = MapSegmentAddress(im, 0, get16(r.p + cv::kSearchSegment));
            if (SameSpace(seg, a)) {
                first = get32(r.p + cv::kSearchOffset);
                break;
            }
        }
        at += r.size;
    }
    if (first == 0) return 1;
    Scope s;
    s.symbols = sym;
    uint32_t at = sym->offset + first;
    // The procedures of the segment, by their next links; a chain can come
    // back on itself in bad information, so it is followed as often as the
    // subsection has records at most.
    for (uint32_t guard = sym->size / 4 + 1;; --guard) {
        uint16_t st = LoadScope(im, &s, at);
        // The chain may link scopes and nothing else, so a plain record (status 1) counts as bad
        // information here, just like a chain that used up its guard.
        if (st != kOk || guard == 0) return kErr | 1;
        // Testing the start first keeps the subtraction from wrapping. A scope at 0x100 of length
        // 0x20 holds 0x11F but not 0x120, and one of length 0 holds nothing. Offsets are enough,
        // as the chain belongs to one segment.
        if (s.start.offset <= a.offset && a.offset - s.start.offset < s.length) break;
        if (s.next == 0) return 1;
        at = s.next;
    }
    // The records behind the procedure: a scope that holds the address and
    // lies inside the current one becomes current; other scopes are
    // stepped over whole; the current scope's end record ends the search.
    Scope current = s;
    uint32_t end = sym->offset + sym->size;
    Record procedure;
    // A Scope does not keep its record's size, so the record is mapped once more to find where the
    // nested ones begin.
    if (!MapRecord(im, s.record, &procedure)) return kErr | 1;
    for (at = s.record + procedure.size; at < end;) {
        Record r;
        if (!MapRecord(im, at, &r)) return kErr | 1;
        // Loading the scope maps again: the record's bytes go with it.
        uint16_t kind = r.kind();
        uint32_t size = r.size;
        Scope inner;
        inner.symbols = sym;
        uint16_t st = LoadScope(im, &inner, at);
        if (st == kOk) {
            bool holds = inner.start.offset <= a.offset && a.offset - inner.start.offset < inner.length;
            // The sums are taken in 64 bits: a start of 0xFFFFFFF0 plus a length of 0x20 would
            // wrap to 0x10 in 32 bits and seem to fit inside.
            bool inside = inner.start.offset >= current.start.offset &&
                          uint64_t{inner.start.offset} + inner.length <= uint64_t{current.start.offset} + current.length;
            if (holds && inside) {
                current = inner;
                at += size;
            } else {
                // Skipped whole: behind its end record, which must lie ahead.
                if (inner.end <= at) return kErr | 1;
                Record e;
                if (!MapRecord(im, inner.end, &e)) return kErr | 1;
                at = inner.end + e.size;
            }
            continue;
        }
        if (st != 1) return st;
        // Scopes that were not entered have been stepped over together with their end records, so
        // the first end record met here belongs to the current scope.
        if (kind == cv::kSEnd) break;
        at += size;
    }
    *out = current;
    return kOk;
}

uint8_t Reader::AddrScope(const uint8_t *image, uint16_t module, Address a, ScopeBlock *out) {
    // Cleared before anything can fail, so an unsuccessful search leaves a block for which
    // ScopeOuter answers kNotFound.
    out->record = 0;
    Image *im = impl_->ImageOf(image);
    if (!im) return kSearchFailed;
    Impl::Scope s;
    uint16_t st = impl_->FindScope(*im, module, a, &s);
    if (st == 1) return kNotFound;
    if (st != kOk) return kSearchFailed;
    out->address = s.start;
    out->length = s.length;
    out->record = s.record;
    return s.start.offset == a.offset ? kExact : kBelow;
}

// Going outward, a procedure is visited twice: first as itself, then as its class scope, and only
// after that comes its parent. Record 0x1234 is answered with 0x80001234, and that one with the
// parent's record, or kNotFound when it has none.
uint8_t Reader::ScopeOuter(const uint8_t *image, uint16_t module, const ScopeBlock &in, ScopeBlock *out) {
    if (in.record == 0) return kNotFound;
    Image *im = impl_->ImageOf(image);
    const SubsectionEntry *sym = im ? impl_->FindSubsection(*im, cv::kSstAlignSym, module) : nullptr;
    if (!sym) return kSearchFailed;
    Impl::Scope s;
    s.symbols = sym;
    if (impl_->LoadScope(*im, &s, in.record & ~kMarkBit) != kOk) return kSearchFailed;
    // The class scope is given for a plain procedure too; walking it then simply shows no members.
    if (IsProcedure(s.kind) && !(in.record & kMarkBit)) {
        *out = in;
        out->record |= kMarkBit;
        return kBelow;
    }
    if (s.parent == 0) return kNotFound;
    if (impl_->LoadScope(*im, &s, s.parent) != kOk) return kSearchFailed;
    out->address = s.start;
    out->length = s.length;
    out->record = s.record;
    return kBelow;
}

// --- walks ---

namespace {

// One record at the cursor: moves the cursor on and hands the record out
// when a walk shows it. Returns the routine's result, or the walk failure.
int RecordStep(Reader::Impl &m, Image &im, const SubsectionEntry *sym, uint16_t module, uint32_t *cursor,
               bool enclosed, const Relay &relay) {
    Reader::Impl::Scope s;
    s.symbols = sym;
    Record r;
    if (!m.MapRecord(im, *cursor, &r)) return kWalkFailed;
    // Mapping more (the scope's fields, its end) may give back the pages
    // that hold the record: its kind and size are taken now.
    uint16_t kind = r.kind();
    uint32_t size = r.size;
    uint16_t st = m.LoadScope(im, &s, *cursor);
    if (st != kOk && st != 1) return kWalkFailed;
    uint32_t at = *cursor;
    if (st == kOk) {
        Record e;
        // The end record has to lie ahead, or the cursor would not advance and the walk would not
        // finish.
        if (s.end <= at || !m.MapRecord(im, s.end, &e)) return kWalkFailed;
        *cursor = s.end + e.size;
    } else {
        *cursor = at + size;
    }
    // The cursor has already moved on, so returning 0 goes to the next record. A nested scope was
    // stepped over whole, which means that its contents are not shown by this walk. Procedures are
    // handed out by a module walk and left out by a walk inside a scope.
    if (Hidden(kind) || (IsProcedure(kind) && enclosed)) return 0;
    // The symbol is made from the record that starts behind this one's 4-byte head; the cursor
    // keeps the position computed from the outer record.
    if (kind == cv::kSEntryThis) at += 4;
    NbSym sym_out;
    if (!m.MakeSymbol(im, at, module, &sym_out)) return kWalkFailed;
    return relay.Call(0, &sym_out);
}

int WalkModuleSymbols(Reader::Impl &m, Image &im, uint16_t module, const Relay &relay) {
    const SubsectionEntry *sym = m.FindSubsection(im, cv::kSstAlignSym, module);
    if (!sym) return 0;
    for (uint32_t at = sym->offset + 4; at < sym->offset + sym->size;)
        if (int r = RecordStep(m, im, sym, module, &at, false, relay)) return r;
    return 0;
}

// Shows what is declared directly in the scope: it starts behind the opening record and stops
// before the end record. The scope must have been loaded with its symbols set.
int WalkScopeSymbols(Reader::Impl &m, Image &im, uint16_t module, const Reader::Impl::Scope &s, const Relay &relay) {
    Record r;
    if (!m.MapRecord(im, s.record, &r)) return kWalkFailed;
    for (uint32_t at = s.record + r.size; at < s.end;)
        if (int res = RecordStep(m, im, s.symbols, module, &at, true, relay)) return res;
    return 0;
}

// The members of the class a member function belongs to; nothing for other
// procedures.
int WalkClassMembers(Reader::Impl &m, Image &im, uint32_t procedure, const Relay &relay) {
    uint8_t class_type[kTypePartSize];
    uint16_t this_index;
    uint32_t adjust;
    uint16_t st = m.ProcedureClass(im, procedure, class_type, &this_index, &adjust);
    // A status that is neither kOk nor an error means the procedure belongs to no class, which is
    // an empty walk and not a failure.
    if (st & kErr) return kWalkFailed;
    if (st != kOk) return 0;
    return m.WalkTypeMembers(im, class_type, relay.walk, relay.scratch, relay.data);
}

// Works from the innermost scope outward, so a local name is shown before an outer one it hides.
// The members of the class follow the procedure's own symbols and precede those of its parent.
int WalkAddressScopes(Reader::Impl &m, Image &im, uint16_t module, Address a, const Relay &relay) {
    Reader::Impl::Scope s;
    uint16_t st = m.FindScope(im, module, a, &s);
    if (st == 1) return 0;
    if (st != kOk) return kWalkFailed;
    for (;;) {
        if (int r = WalkScopeSymbols(m, im, module, s, relay)) return r;
        if (IsProcedure(s.kind))
            if (int r = WalkClassMembers(m, im, s.record, relay)) return r;
        if (s.parent == 0) return 0;
        if (m.LoadScope(im, &s, s.parent) != kOk) return kWalkFailed;
    }
}

int WalkGlobalTable(Reader::Impl &m, Image &im, uint16_t table, const Relay &relay) {
    const SubsectionEntry *t = m.FindSubsection(im, table, cv::kNoModule);
    if (!t) return 0;
    const uint8_t *h = t->size >= cv::kGlobalHeaderSize ? m.MapRange(im, t->offset, cv::kGlobalHeaderSize) : nullptr;
    if (!h) return kWalkFailed;
    // The header's size field covers the symbols alone; the hash data SearchTable uses comes
    // behind them and must not be read as records. The sum is 64 bits wide so that a huge size
    // cannot wrap past the check.
    uint64_t end = uint64_t{t->offset} + cv::kGlobalHeaderSize + get32(h + 4);
    if (end > uint64_t{t->offset} + t->size) return kWalkFailed;
    for (uint32_t at = t->offset + cv::kGlobalHeaderSize; at < end;) {
        Record r;
        if (!m.MapRecord(im, at, &r, 16)) return kWalkFailed;
        uint32_t here = at;
        at += r.size;
        uint16_t kind = r.kind();
        // References lead to symbols kept with a module, and align records are padding; neither is
        // a symbol to show.
        if (kind == cv::kSProcRef || kind == cv::kSDataRef || kind == cv::kSAlign) continue;
        NbSym s;
        if (!m.MakeSymbol(im, here, kGlobalModule, &s)) return kWalkFailed;
        if (kind == cv::kSPub16 || kind == cv::kSPub32) {
            LocationList loc;
            // A public symbol is left out when the global symbols have one at exactly the same
            // address, which would otherwise be shown twice. One whose address cannot be found as
            // a single piece is shown all the same.
            if (m.SymbolLocation(im, s, nullptr, &loc) == kOk && loc.count == 1) {
                NbSym g;
                uint8_t found = m.AddrSym(im, loc.piece[0].address, &g, cv::kSstGlobalSym);
                if (found == kSearchFailed) return kWalkFailed;
                if (found == kExact) continue;
            }
        }
        if (int res = relay.Call(0, &s)) return res;
    }
    return 0;
}

} // namespace

int Reader::WalkSymList(const uint8_t *image, uint8_t scope_kind, const void *scope, SymWalk walk, uint8_t *scratch,
                        void *data) {
    constexpr uint8_t kModuleScope = 0, kAddressScope = 1, kTypeScope = 2, kBlockScope = 3;
    Image *im = impl_->ImageOf(image);
    if (!im) return kWalkFailed;
    Relay relay{walk, data, scratch};
    Impl &m = *impl_;
    // Without a scope there is nothing of it to walk.
    if (scope == nullptr) return scope_kind <= kBlockScope ? 0 : kWalkFailed;
    switch (scope_kind) {
    case kModuleScope: {
        uint16_t module;
        std::memcpy(&module, scope, 2);
        // Module 0 asks for everything: the modules in directory order, then the global symbols,
        // then the publics. 0xFFFF asks for the two global tables alone, and another number for
        // that module without them.
        if (module != 0 && module != kGlobalModule) return WalkModuleSymbols(m, *im, module, relay);
        if (module == 0)
            for (const SubsectionEntry &e : im->directory)
                if (e.kind == cv::kSstModule)
                    if (int r = WalkModuleSymbols(m, *im, e.module, relay)) return r;
        if (int r = WalkGlobalTable(m, *im, cv::kSstGlobalSym, relay)) return r;
        return WalkGlobalTable(m, *im, cv::kSstGlobalPub, relay);
    }
    case kAddressScope: {
        Address a;
        std::memcpy(&a, scope, sizeof a);
        uint16_t module;
        if (m.AddrMod(*im, a, &module) == kNotFound) return 0;
        return WalkAddressScopes(m, *im, module, a, relay);
    }
    case kTypeScope: return m.WalkTypeMembers(*im, static_cast<const uint8_t *>(scope), walk, scratch, data);
    case kBlockScope: {
        ScopeBlock b;
        std::memcpy(&b, scope, sizeof b);
        uint16_t module;
        // A scope block does not say which module it is from, so its start address is used to find
        // the module and with it the symbols the record's offsets count from.
        if (m.AddrMod(*im, b.address, &module) == kNotFound) return 0;
        Impl::Scope s;
        s.symbols = m.FindSubsection(*im, cv::kSstAlignSym, module);
        if (!s.symbols) return kWalkFailed;
        uint16_t st = m.LoadScope(*im, &s, b.record & ~kMarkBit);
        if (st == 1) return 0;
        if (st != kOk) return kWalkFailed;
        // The block ScopeOuter marked shows the members of the class; the unmarked one shows the
        // procedure's own symbols.
        if (b.record & kMarkBit) return WalkClassMembers(m, *im, s.record, relay);
        return WalkScopeSymbols(m, *im, module, s, relay);
    }
    default: return kWalkFailed;
    }
}

// --- lookups ---

namespace {

// The state one lookup shares with its callbacks, which receive it as their data pointer.
// LookupSym fills it by position, so the order of the members matters.
struct Lookup {
    Reader::Impl &m;
    Image &im;
    std::string name;
    bool with_case;
    uint8_t name_kind;
    uint32_t module;
    void *results;
    bool found = false;
    uint8_t *scratch;

    // A match goes to the host; false when it has no room for one.
    bool Report(const NbSym &s) {
        uint8_t *part = m.host.new_sym ? m.host.new_sym(m.host.ctx, results) : nullptr;
        if (!part) return false;
        PutSym(s, part);
        found = true;
        return true;
    }
};

// Returns 0 after a match as well, so the walk goes on and further symbols of that name are
// reported too. The walk is stopped just for a failure, including a host without room for another
// match.
int MatchSymbol(void *data, uint8_t info, const uint8_t *part) {
    auto *l = static_cast<Lookup *>(data);
    if (info != 0) return 0;
    NbSym s = GetSym(part);
    const uint8_t *name = nullptr;
    uint8_t length = 0;
    Record r;
    if (!l->m.SymbolName(l->im, s, &name, &length)) return kWalkFailed;
    // Members (class members of a member function) are no type names.
    bool type_record = false;
    if (!IsMember(s)) {
        if (!l->m.MapRecord(l->im, s.record, &r)) return kWalkFailed;
        type_record = r.kind() == cv::kSUdt || r.kind() == cv::kSCobolUdt;
    }
    // Name kind 3 wants type-name records and nothing else, kind 0 everything but those: a type
    // name Foo is passed over when a variable Foo is asked for.
    if (type_record != (l->name_kind == 3)) return 0;
    if (!NameMatches(name, length, l->name.data(), l->name.size(), l->with_case)) return 0;
    return l->Report(s) ? 0 : kWalkFailed;
}

// Tells whether this module had a match, not whether the lookup had one so far. For that the found
// flag is put aside, cleared for the walk and merged again afterwards.
uint8_t LookupModuleSymbols(Lookup &l, uint16_t module) {
    if ((l.module != 0 && l.module != module) || (l.name_kind != 0 && l.name_kind != 3)) return 0;
    Relay relay{MatchSymbol, &l, l.scratch};
    bool before = l.found;
    l.found = false;
    int r = WalkModuleSymbols(l.m, l.im, module, relay);
    bool now = l.found;
    l.found = before || now;
    if (r) return kSearchFailed;
    return now ? kExact : kNotFound;
}

// In SearchTable's terms 2 means taken, go on with the bucket, and 3 makes the whole search fail.
int ReportMatch(void *data, const NbSym &s) { return static_cast<Lookup *>(data)->Report(s) ? 2 : 3; }

// The tables are tried in order and the first one with a match ends the search, so a public symbol
// is not reported when the static or global symbols have already answered. The hash is computed
// once for the three.
uint8_t LookupGlobals(Lookup &l, uint16_t scope_module) {
    if (l.name_kind != 0 && l.name_kind != 3) return 0;
    if (l.module != 0 && l.module != scope_module) return 0;
    uint32_t hash = cv::NameHash(l.name.data(), l.name.size());
    uint8_t r = 0;
    for (uint16_t table : {cv::kSstStaticSym, cv::kSstGlobalSym, cv::kSstGlobalPub}) {
        r = l.m.SearchTable(l.im, table, l.name.data(), l.name.size(), hash, l.with_case, ReportMatch, &l);
        if (r == kExact || r == kSearchFailed) return r;
    }
    return r;
}

} // namespace

// Looks a name up through the table's hash buckets. The callback steers it: 1 ends the search with
// kExact, 2 notes a match and goes on, 3 fails, and 0 passes the symbol over.
uint8_t Reader::Impl::SearchTable(Image &im, uint16_t table, const char *name, size_t length, uint32_t hash,
                                  bool with_case, int (*match)(void *data, const NbSym &sym), void *data) {
    const SubsectionEntry *t = FindSubsection(im, table, cv::kNoModule);
    if (!t) return kNotFound;
    const uint8_t *h = t->size >= cv::kGlobalHeaderSize ? MapRange(im, t->offset, cv::kGlobalHeaderSize) : nullptr;
    if (!h) return kSearchFailed;
    // A table with another kind of hash cannot be searched this way; it counts as having no match,
    // not as damaged.
    if (get16(h) != cv::kNameHashKind) return kNotFound;
    uint64_t symbols = uint64_t{t->offset} + cv::kGlobalHeaderSize;
    uint32_t symbols_size = get32(h + 4), hash_size = get32(h + 8);
    uint64_t at = symbols + symbols_size;
    if (at + hash_size > uint64_t{t->offset} + t->size || hash_size < 4) return kSearchFailed;
    const uint8_t *p = MapRange(im, static_cast<uint32_t>(at), 4);
    if (!p) return kSearchFailed;
    uint16_t buckets = get16(p);
    if (buckets == 0) return kNotFound;
    uint64_t entries = at + 4 + 8ull * buckets;
    // The bucket count is followed by an array of offsets, an array of counts and the 8-byte
    // entries. With 10 buckets and hash 4663 the bucket is 3: its offset is at at + 16, its count
    // at at + 56, and the entries begin at at + 84.
    uint32_t bucket = hash % buckets;
    const uint8_t *o = MapRange(im, static_cast<uint32_t>(at + 4 + 4u * bucket), 4);
    const uint8_t *c = MapRange(im, static_cast<uint32_t>(at + 4 + 4u * buckets + 4u * bucket), 4);
    if (!o || !c) return kSearchFailed;
    uint64_t first = entries + get32(o);
    uint32_t count = get32(c);
    // Checked in 64 bits before the loop, so the casts to 32 bits inside it apply to positions
    // within the subsection.
    if (entries > at + hash_size || first + 8ull * count > at + hash_size) return kSearchFailed;
    bool matched = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *e = MapRange(im, static_cast<uint32_t>(first + 8ull * i), 8);
        if (!e) return kSearchFailed;
        // An entry holds the symbol's offset, then its full hash. Other names share the bucket,
        // and this test passes over most of them without mapping their symbols; equal hashes still
        // need the name comparison below.
        if (get32(e + 4) != hash) continue;
        if (get32(e) >= symbols_size) return kSearchFailed;
        NbSym s;
        const uint8_t *n = nullptr;
        uint8_t n_length = 0;
        if (!MakeSymbol(im, static_cast<uint32_t>(symbols + get32(e)), kGlobalModule, &s) ||
            !SymbolName(im, s, &n, &n_length))
            return kSearchFailed;
        if (!NameMatches(n, n_length, name, length, with_case)) continue;
        int r = match(data, s);
        if (r == 1) return kExact;
        if (r == 3) return kSearchFailed;
        if (r == 2) matched = true;
    }
    return matched ? kExact : kNotFound;
}

// Builds the full name first, then chooses where to look by the kind of scope, going from the
// narrowest place to the global tables.
uint8_t Reader::LookupSym(const uint8_t *image, uint8_t scope_kind, const void *scope, const LookupRequest &req,
                          void *data) {
    constexpr uint8_t kModuleScope = 0, kAddressScope = 1, kTypeScope = 2, kBlockScope = 3, kSymbolScope = 4;
    constexpr uint8_t kOperator = 1, kDestructor = 2;
    Image *im = impl_->ImageOf(image);
    if (!im) return kSearchFailed;
    std::string name;
    // The scope, the prefix and the name are joined into one text: scope Foo and name Foo asked
    // for as a destructor give Foo::~Foo, and an operator named + gives operator+. Both are then
    // searched as ordinary symbols of name kind 0.
    if (req.scope && req.scope_length) name.assign(req.scope, req.scope_length).append("::");
    if (req.kind() == kOperator) name += "operator";
    if (req.kind() == kDestructor) name += "~";
    name.append(req.name ? req.name : "", req.name ? req.name_length : 0);
    uint8_t name_kind = (req.kind() == kOperator || req.kind() == kDestructor) ? 0 : req.kind();
    uint8_t scratch[kSymbolPartSize];
    Lookup l{*impl_, *im, name, (req.flags & 2) != 0, name_kind, req.module, data, false, scratch};
    // Kinds 4 to 7 are looked up as type tags whatever the scope is, so this comes before the
    // scope is examined.
    if (name_kind >= 4 && name_kind <= 7) return impl_->LookupTypeTag(*im, l.name, l.with_case, name_kind, data);
    uint16_t scope_module = 0;
    // The host asks the other images without a scope: their global tables
    // answer, for a request that names no module.
    if (scope == nullptr) return l.module == 0 && scope_kind <= kSymbolScope ? LookupGlobals(l, 0) : kNotFound;
    if (scope_kind == kSymbolScope) {
        scope_module = GetSym(static_cast<const uint8_t *>(scope)).module;
        // A symbol as scope stands for its module: the lookup goes on as a module lookup, and the
        // symbol's module replaces the one the request named.
        l.module = scope_module;
        scope_kind = kModuleScope;
    } else if (scope_kind == kModuleScope) {
        std::memcpy(&scope_module, scope, 2);
    }
    switch (scope_kind) {
    case kModuleScope: {
        if (scope_module != 0 && scope_module != kGlobalModule) {
            if (uint8_t r = LookupModuleSymbols(l, scope_module)) return r;
        } else if (scope_module == 0) {
            // With module 0 the modules are tried in directory order, and the first that has a
            // match or fails ends the lookup.
            for (const SubsectionEntry &e : im->directory)
                if (e.kind == cv::kSstModule)
                    if (uint8_t r = LookupModuleSymbols(l, e.module)) return r;
        }
        return LookupGlobals(l, scope_module);
    }
    case kAddressScope: {
        Address a;
        std::memcpy(&a, scope, sizeof a);
        uint16_t module;
        // An address outside the known modules leaves the global tables, and those just for a
        // request that names no module.
        if (impl_->AddrMod(*im, a, &module) == kNotFound) return l.module == 0 ? LookupGlobals(l, 0) : kNotFound;
        if (l.module != 0 && l.module != module) return kNotFound;
        if (name_kind == 0 || name_kind == 3) {
            Relay relay{MatchSymbol, &l, scratch};
            // The matcher returns either 0 or the failure value, so a nonzero result here cannot
            // mean a match; those are seen in l.found. Matches from all enclosing scopes are
            // reported before the module and the global tables are considered.
            if (WalkAddressScopes(*impl_, *im, module, a, relay)) return kSearchFailed;
            if (l.found) return kExact;
        }
        if (uint8_t r = LookupModuleSymbols(l, module)) return r;
        return LookupGlobals(l, module);
    }
    case kTypeScope: return impl_->LookupTypeMembers(*im, static_cast<const uint8_t *>(scope), req, data);
    case kBlockScope: return l.module == 0 ? LookupGlobals(l, 0) : kNotFound;
    default: return kNotFound;
    }
}

} // namespace nebbin
