// Global symbols: per piece, the records sorted by address and chained into
// 256 buckets by a hash of their base names.
#include <algorithm>
#include <cstring>
#include <string>

#include "dipplugins/common/demangle.h"
#include "dipplugins/kelmor/internal.h"

namespace kelmor {
namespace {

// A decoded record. `name` points into the record's own bytes and is bounded by `name_length`, not
// by a zero byte, so a view is good only while the piece's data stays in place.
struct RecordView {
    uint32_t offset;
    uint16_t segment, module;
    uint8_t flags;
    uint8_t name_at; // offset of the name length byte
    const char *name;
    uint8_t name_length;
};

// Both layouts start with offset (4 bytes), segment (2) and module (2). The v2 layout has the name
// length at byte 8; the other has a flag byte there and the length at byte 9. A v2 record reads as
// flags 0, so the flag tests elsewhere pass it by.
RecordView View(const uint8_t *rec, bool v2) {
    RecordView v;
    v.offset = get32(rec);
    v.segment = get16(rec + 4);
    v.module = get16(rec + 6);
    v.flags = v2 ? 0 : rec[8];
    v.name_at = v2 ? 8 : 9;
    v.name_length = rec[v.name_at];
    v.name = reinterpret_cast<const char *>(rec + v.name_at + 1);
    return v;
}

// Adds the length and the upper-cased first, middle and last characters, modulo 256. "main" gives
// 4 + 77 + 73 + 78 = 232, and so does "MAIN": folding the case keeps both in one bucket, which a
// lookup without case needs.
uint8_t Hash(const char *name, size_t n) {
    if (n == 0) return 0;
    return static_cast<uint8_t>(n + static_cast<uint8_t>(text::AsciiUpper(name[0])) +
                                static_cast<uint8_t>(text::AsciiUpper(name[n / 2])) +
                                static_cast<uint8_t>(text::AsciiUpper(name[n - 1])));
}

// The hashed part of a name and its classification (0 to 4).
struct BaseName {
    const char *text;
    uint16_t length;
    // 0 is a plain name, compared by its base; LookupGlobals compares a request of another kind by
    // its whole name. MapGlobals records kind 4 as a type name.
    uint16_t kind;
};

// A C++ name written out as the source names it ("geo::deep::depth",
// "twice<int>"): its last component without template arguments is what a
// user types and what is hashed; the scopes before it (the qualifier) and
// the arguments after it are matched apart.
struct PlainParts {
    uint16_t base_at = 0, base_length = 0;  // the last component's identifier
    uint16_t qualifier_length = 0;          // the text before its "::" (0 none)
};

// Finds the last "::" outside brackets and cuts the identifier after it at '<'. "geo::deep::depth"
// gives qualifier_length 9, base_at 11 and base_length 5; "twice<int>" gives 0, 0 and 5, leaving
// "<int>" as the rest. The depth count keeps a "::" within template arguments or a parameter list
// from splitting the name.
PlainParts SplitPlain(const char *name, uint16_t n) {
    PlainParts p;
    int depth = 0;
    uint16_t last = 0;
    for (uint16_t i = 0; i < n; ++i) {
        char c = name[i];
        if (c == '<' || c == '(') ++depth;
        else if ((c == '>' || c == ')') && depth > 0) --depth;
        else if (c == ':' && depth == 0 && i + 1 < n && name[i + 1] == ':') {
            // Overwritten at each separator, so the last one decides and the qualifier holds all
            // the scopes before it.
            p.qualifier_length = i;
            last = static_cast<uint16_t>(i + 2);
            ++i;
        }
    }
    p.base_at = last;
    uint16_t end = last;
    // "operator<" and its kin keep their brackets: only an identifier's
    // arguments are cut off.
    bool is_operator = n - last >= 8 && std::memcmp(name + last, "operator", 8) == 0;
    while (end < n && (is_operator || name[end] != '<')) ++end;
    p.base_length = static_cast<uint16_t>(end - last);
    return p;
}

// A length of 0 would mean "up to a zero byte" to the demangler, so an empty
// name (which a damaged file can hold) never reaches it.
BaseName BaseOf(const char *name, uint16_t n) {
    BaseName b{name, n, 0};
    if (n == 0) return b;
    b.kind = demangle::MangledNameKind(name, n);
    if (b.kind == 0) {
        // A name the demangler does not know is cut at its first '@': "foo@8" is hashed as "foo"
        // and can be found by typing "foo". As a request, its kind 1 makes the whole "foo@8"
        // count.
        const void *at = std::memchr(name, '@', n);
        if (at) {
            b.length = static_cast<uint16_t>(static_cast<const char *>(at) - name);
            b.kind = 1;
            return b;
        }
        PlainParts p = SplitPlain(name, n);
        b.text = name + p.base_at;
        b.length = p.base_length;
        return b;
    }
    if (b.kind == 3 || b.kind == 4) {
        const char *t;
        uint16_t len;
        // The part is taken only when it lies within the name, since MapGlobals stores its
        // distance from the name's start in one byte. Otherwise the whole name stays the hashed
        // text.
        if (demangle::MangledScopePart(name, n, 0, &t, &len) && t >= name && t + len <= name + n) {
            b.text = t;
            b.length = len;
        }
        return b;
    }
    const char *t;
    uint16_t len;
    demangle::MangledBaseName(name, n, &t, &len);
    b.text = t;
    b.length = len;
    return b;
}

// A plain record name against the request: the same template arguments
// when the request writes some, and the qualifier the request's scope text
// names (none without one).
bool PlainNameMatches(const char *name, uint16_t n, const LookupRequest &req, bool with_case) {
    // The caller has already compared the base names, so only what surrounds them is checked here.
    // The request "twice" accepts the record "twice<int>", while "twice<long>" fails because its
    // rest has 6 characters against 5.
    PlainParts record = SplitPlain(name, n), wanted = SplitPlain(req.name, req.name_length);
    uint16_t record_rest = static_cast<uint16_t>(n - record.base_at - record.base_length);
    uint16_t wanted_rest = static_cast<uint16_t>(req.name_length - wanted.base_at - wanted.base_length);
    if (wanted_rest != 0 &&
        (wanted_rest != record_rest || !text::SameChars(name + record.base_at + record.base_length,
                                                        req.name + wanted.base_at + wanted.base_length, record_rest,
                                                        with_case)))
        return false;
    // The request's own qualifier (a name typed with its scopes in one
    // piece) goes before the scope text's.
    std::string qualifier;
    if (req.scope != nullptr) qualifier.assign(req.scope, req.scope_length);
    // Scope text "geo" with the name "deep::depth" makes "geo::deep", which equals the 9-character
    // qualifier of "geo::deep::depth".
    if (wanted.qualifier_length != 0) {
        if (!qualifier.empty()) qualifier += "::";
        qualifier.append(req.name, wanted.qualifier_length);
    }
    // A leading "::" only says that the name starts at the global scope. Record qualifiers are
    // compared without it, so "::geo" is reduced to "geo".
    if (qualifier.size() >= 2 && qualifier.compare(0, 2, "::") == 0) qualifier.erase(0, 2);
    return record.qualifier_length == qualifier.size() &&
           text::SameChars(name, qualifier.data(), qualifier.size(), with_case);
}

// A mangled record carries the request's scope text as one of its scope parts.
bool MangledScopeMatches(const RecordView &v, const LookupRequest &req, bool with_case) {
    if (v.name_length == 0) return false;
    // The loop normally ends when the demangler has no further part; the bound keeps the 16-bit
    // counter from wrapping round to part 0.
    for (uint16_t part = 0; part != 0xFFFF; ++part) {
        const char *t;
        uint16_t len;
        if (!demangle::MangledScopePart(v.name, v.name_length, part, &t, &len)) return false;
        if (len == req.scope_length && text::SameChars(t, req.scope, len, with_case)) return true;
    }
    return false;
}

// Packs a record's place into 32 bits: section plus one in the top byte, piece in the next, the
// record's offset within the piece in the low 16. Section 0, piece 2, record 0x1A4 gives
// 0x010201A4. The plus one keeps a zero field from naming a record, and GlobalRecord rejects it.
uint32_t MakeRef(uint16_t section, uint16_t piece, uint16_t record) {
    return (static_cast<uint32_t>(section + 1) << 24) | (static_cast<uint32_t>(piece & 0xFF) << 16) | record;
}

} // namespace

// Prepares what MapGlobals completes: an untouched copy of the records, one entry per record in
// file order, and empty buckets. Until MapGlobals has run, a lookup by name finds nothing.
void Reader::Impl::BuildGlobalIndex(Image &, Section &s) {
    for (GlobalPiece &p : s.globals) {
        p.raw = p.data;
        p.entries.clear();
        for (uint16_t off : p.records) {
            GlobalEntry e;
            e.record = off;
            p.entries.push_back(e);
        }
        // 0xFFFF marks an empty bucket and also the end of a chain.
        std::fill(std::begin(p.heads), std::end(p.heads), 0xFFFF);
    }
}

void Reader::Impl::MapGlobals(Image &im, Section &s) {
    std::vector<uint32_t> module_offsets = ModuleRecordOffsets(s);
    for (GlobalPiece &p : s.globals) {
        // Starting again from the raw copy lets the mapping be repeated; otherwise addresses would
        // be translated and module numbers shifted a second time.
        p.data = p.raw;
        for (uint16_t off : p.records) {
            uint8_t *rec = p.data.data() + off;
            uint16_t module = get16(rec + 6);
            if (im.v2) module = ModuleOfOwner(module_offsets, module);
            // The section's own numbering becomes that of the whole image: with first_module 40, a
            // stored 3 becomes 43. For v2 the stored word has first to be turned into a module
            // number by ModuleOfOwner.
            put16(rec + 6, static_cast<uint16_t>(module + s.first_module));
            Address a{get32(rec), get16(rec + 4), 0};
            Translate(im, &a);
            // The load address replaces the link-time one before the sort, because GlobalAtAddress
            // searches by load address.
            put32(rec, a.offset);
            put16(rec + 4, a.segment);
        }
        const uint8_t *d = p.data.data();
        // The order must stay the one GlobalAtAddress compares by: segment, offset, module. Only
        // the entries move; the records keep their places, so references made by MakeRef remain
        // valid.
        std::sort(p.entries.begin(), p.entries.end(), [&](const GlobalEntry &x, const GlobalEntry &y) {
            RecordView a = View(d + x.record, im.v2), b = View(d + y.record, im.v2);
            if (a.segment != b.segment) return a.segment < b.segment;
            if (a.offset != b.offset) return a.offset < b.offset;
            return a.module < b.module;
        });
        std::fill(std::begin(p.heads), std::end(p.heads), 0xFFFF);
        // Chain links are indexes into the sorted entries, so the buckets can be filled only after
        // the sort.
        for (size_t i = 0; i < p.entries.size(); ++i) {
            GlobalEntry &e = p.entries[i];
            RecordView v = View(d + e.record, im.v2);
            BaseName b = BaseOf(v.name, v.name_length);
            e.base_offset = static_cast<uint8_t>(b.text - v.name);
            e.base_length = static_cast<uint8_t>(b.length);
            e.type_name = b.kind == 4;
            uint8_t h = Hash(b.text, b.length);
            // Each entry goes in at the head of its chain, so a chain runs from the highest index
            // down and, within a segment, from higher to lower addresses.
            e.next = p.heads[h];
            p.heads[h] = static_cast<uint16_t>(i);
        }
    }
}

// Takes a MakeRef value apart and checks each field, returning null for a bad one. `available`
// receives the number of bytes from the record to the end of its piece.
const uint8_t *Reader::Impl::GlobalRecord(const Image &im, uint32_t ref, uint32_t *available) const {
    uint32_t section = (ref >> 24);
    if (section == 0 || section > im.sections.size()) return nullptr;
    const Section &s = im.sections[section - 1];
    uint32_t piece = (ref >> 16) & 0xFF, off = ref & 0xFFFF;
    if (piece >= s.globals.size()) return nullptr;
    // A part can come from a typed handle name: it must name a record start.
    const std::vector<uint16_t> &records = s.globals[piece].records;
    // The binary search relies on `records` being in ascending order, which is why MapGlobals
    // sorts `entries` and leaves this list alone.
    if (!std::binary_search(records.begin(), records.end(), static_cast<uint16_t>(off))) return nullptr;
    if (available) *available = static_cast<uint32_t>(s.globals[piece].data.size() - off);
    return s.globals[piece].data.data() + off;
}

// Fills the module at byte 0, the reference at byte 2, the offset of the name length within the
// record at byte 10 and the kind at byte 11. Bytes 6 to 9 keep what the caller had there.
void Reader::Impl::MakeGlobalSymbol(const Image &im, uint16_t section, uint16_t piece, uint16_t record,
                                    uint8_t *sym) const {
    const uint8_t *rec = im.sections[section].globals[piece].data.data() + record;
    put16(sym, get16(rec + 6));
    put32(sym + 2, MakeRef(section, piece, record));
    sym[10] = im.v2 ? 8 : 9;
    sym[11] = kSymGlobal;
}

uint16_t Reader::Impl::GlobalNameOf(const Image &im, const uint8_t *sym, char *buf, uint16_t size, bool base) const {
    const uint8_t *rec = GlobalRecord(im, get32(sym + 2), nullptr);
    if (!rec) return CopyText("", 0, buf, size);
    RecordView v = View(rec, im.v2);
    // An empty name is copied as it is, for the same reason as in BaseOf: the demangler would read
    // a length of 0 as "up to a zero byte".
    if (!base || v.name_length == 0) return CopyText(v.name, v.name_length, buf, size);
    const char *t;
    uint16_t n;
    demangle::MangledBaseName(v.name, v.name_length, &t, &n);
    return CopyText(t, n, buf, size);
}

uint16_t Reader::Impl::GlobalLocation(const Image &im, const uint8_t *sym, LocationList *out) const {
    const uint8_t *rec = GlobalRecord(im, get32(sym + 2), nullptr);
    if (!rec) return kBadParameter;
    RecordView v = View(rec, im.v2);
    uint16_t section = static_cast<uint16_t>((get32(sym + 2) >> 24) - 1);
    dip::LocationMake(out, false, Address{v.offset, v.segment, static_cast<uint16_t>(section | 0x8000)});
    return kOk;
}

void Reader::Impl::GlobalInfo(const Image &im, const uint8_t *sym, SymInfo *out) const {
    const uint8_t *rec = GlobalRecord(im, get32(sym + 2), nullptr);
    if (!rec) return;
    RecordView v = View(rec, im.v2);
    // Flag 2 wins over flag 4. Bit 0 of the second byte is the inverse of flag 1, the flag by
    // which LookupGlobals keeps a record to its own module; flags 3 thus give 2 and a clear bit.
    out->bytes[0] = (v.flags & 2) ? 2 : (v.flags & 4) ? 1 : 0;
    out->bytes[1] = static_cast<uint8_t>((out->bytes[1] & ~1) | ((v.flags & 1) ? 0 : 1));
}

// Reports every match in all sections through new_sym and returns whether there was at least one.
// A plain request is compared by base name and then by qualifier, any other kind by its whole
// name.
bool Reader::Impl::LookupGlobals(uint32_t, Image &im, uint16_t scope_module, uint16_t restriction,
                                 const LookupRequest &req, void *data) {
    bool with_case = (req.flags & 2) != 0;
    bool want_type_names = req.kind() == 2;
    if (req.name_length == 0) return false;
    // The request must be split and hashed exactly as MapGlobals did with the records, or the
    // wrong bucket is searched.
    BaseName key = BaseOf(req.name, req.name_length);
    uint8_t h = Hash(key.text, key.length);
    bool found = false;
    for (uint16_t si = 0; si < im.sections.size(); ++si) {
        Section &s = im.sections[si];
        for (uint16_t pi = 0; pi < s.globals.size(); ++pi) {
            GlobalPiece &p = s.globals[pi];
            for (uint16_t i = p.heads[h]; i != 0xFFFF && i < p.entries.size(); i = p.entries[i].next) {
                const GlobalEntry &e = p.entries[i];
                // A mangled type name as request can match only type names, whatever kind was
                // asked for; otherwise the request's kind decides which of the two sorts is
                // wanted.
                bool type_name = key.kind == 4 ? true : want_type_names;
                if (e.type_name != type_name) continue;
                // (the entry's own length first: the chains of similar names
                // are long, and most records need not be read)
                if (key.kind == 0 && e.base_length != key.length) continue;
                RecordView v = View(p.data.data() + e.record, im.v2);
                const char *text;
                size_t n;
                if (key.kind == 0) {
                    text = v.name + e.base_offset;
                    n = e.base_length;
                } else {
                    text = v.name;
                    n = v.name_length;
                    if (n != req.name_length) continue;
                }
                if (restriction != 0 && v.module != restriction) continue;
                // Without a restriction, a record with flag 1 is visible only from its own module.
                // v2 records carry no flags and are not filtered this way.
                if (!im.v2 && restriction == 0 && (v.flags & 1) && v.module != scope_module) continue;
                if (key.kind == 0) {
                    if (!text::SameChars(text, key.text, n, with_case)) continue;
                    if (demangle::MangledNameKind(v.name, v.name_length) == 0) {
                        if (!PlainNameMatches(v.name, v.name_length, req, with_case)) continue;
                    } else if (req.scope != nullptr && !MangledScopeMatches(v, req, with_case)) {
                        continue;
                    }
                } else if (!text::SameChars(text, req.name, n, with_case)) {
                    continue;
                } else if (req.scope != nullptr && !MangledScopeMatches(v, req, with_case)) {
                    continue;
                }
                uint8_t *sym = host.new_sym ? host.new_sym(host.ctx, data) : nullptr;
                // Without a place to write to, the match is passed over and does not count as
                // found.
                if (!sym) continue;
                MakeGlobalSymbol(im, si, pi, e.record, sym);
                // The module's own local record (static data, a procedure)
                // knows the type: it stands for the global, which stays
                // attached. (A name of the scope's own module reaches here
                // when the locals could not answer it, as a qualified one.)
                {
                    // The search works on a zeroed copy that carries just the module, so the
                    // symbol already written for the global stays intact unless the local record
                    // starts exactly at this address.
                    uint8_t local[kSymbolPartSize] = {};
                    put16(local, v.module);
                    Address a{v.offset, v.segment, static_cast<uint16_t>(s.id | 0x8000)};
                    if (LocalAtAddress(im, local, a) == kExact) {
                        // The global's reference goes into bytes 6 to 9 of the local symbol, which
                        // keeps the two linked.
                        put32(local + 6, MakeRef(si, pi, e.record));
                        std::memcpy(sym, local, kSymbolPartSize);
                    }
                }
                found = true;
            }
        }
    }
    return found;
}

// On entry `sym` carries the module to search in, unless any_module is set. An exact hit returns
// kExact at once; otherwise the closest remembered record below the address gives kBelow. With
// kNotFound `sym` is left unchanged.
uint8_t Reader::Impl::GlobalAtAddress(Image &im, Address a, uint8_t *sym, bool any_module) {
    uint16_t module = get16(sym);
    size_t first = 0, last = im.sections.size();
    if (!any_module) {
        const ModuleRef *m = Mod(im, module);
        if (!m) return kNotFound;
        first = m->section;
        last = first + 1u;
    }
    uint16_t sec = a.section & 0x7FFF;
    bool have = false;
    uint16_t best_section = 0, best_piece = 0, best_record = 0;
    uint32_t best_offset = 0;
    for (size_t section = first; section < last; ++section) {
        uint16_t si = static_cast<uint16_t>(section);
        Section &s = im.sections[si];
        // A section word of 0, with the top bit masked off, means the section is not known, and
        // then no section is skipped.
        if (sec != 0 && sec != s.id) continue;
        for (uint16_t pi = 0; pi < s.globals.size(); ++pi) {
            GlobalPiece &p = s.globals[pi];
            if (p.entries.empty()) continue;
            // Signed bounds are needed: when the address lies below the first entry, `high`
            // becomes -1 and ends the loop.
            int64_t low = 0, high = static_cast<int64_t>(p.entries.size()) - 1;
            bool remembered = false;
            uint16_t remembered_record = 0;
            uint32_t remembered_offset = 0;
            while (low <= high) {
                int64_t mid = low + (high - low) / 2;
                RecordView v = View(p.data.data() + p.entries[static_cast<size_t>(mid)].record, im.v2);
                int cmp;
                if (a.segment != v.segment) cmp = a.segment < v.segment ? -1 : 1;
                else if (a.offset != v.offset) cmp = a.offset < v.offset ? -1 : 1;
                else if (!any_module && module != v.module) cmp = module < v.module ? -1 : 1;
                else cmp = 0;
                if (cmp == 0) {
                    MakeGlobalSymbol(im, si, pi, p.entries[static_cast<size_t>(mid)].record, sym);
                    return kExact;
                }
                if (cmp > 0) {
                    // Keeps the last record passed on the way up. With any_module, offsets 0x10,
                    // 0x40 and 0x80 and address 0x50, the search probes 0x40, remembers it, then
                    // probes 0x80 and stops, so 0x40 is the answer.
                    if ((any_module || v.module == module) && v.segment == a.segment) {
                        remembered = true;
                        remembered_record = p.entries[static_cast<size_t>(mid)].record;
                        remembered_offset = v.offset;
                    }
                    low = mid + 1;
                } else {
                    high = mid - 1;
                }
            }
            // Comparing offsets alone is enough, since remembered records all share the address's
            // segment. On equal offsets the later piece wins.
            if (remembered && (!have || remembered_offset >= best_offset)) {
                have = true;
                best_section = si;
                best_piece = pi;
                best_record = remembered_record;
                best_offset = remembered_offset;
            }
        }
    }
    if (!have) return kNotFound;
    MakeGlobalSymbol(im, best_section, best_piece, best_record, sym);
    return kBelow;
}

// Goes through the records in file order, not by address. With module 0 it skips records whose
// module has local symbols; otherwise it reports one module's records.
int Reader::Impl::WalkGlobals(uint32_t, Image &im, uint16_t module, SymWalk walk, uint8_t *sym, void *data) {
    for (uint16_t si = 0; si < im.sections.size(); ++si) {
        Section &s = im.sections[si];
        bool reported = false;
        for (uint16_t pi = 0; pi < s.globals.size(); ++pi) {
            GlobalPiece &p = s.globals[pi];
            for (uint16_t off : p.records) {
                RecordView v = View(p.data.data() + off, im.v2);
                if (module == 0) {
                    const ModuleRef *m = Mod(im, v.module);
                    if (m && m->info[kLocals].count != 0) continue;
                } else if (v.module != module) {
                    // Relies on a module's records standing together: once one has been reported
                    // in this section, the first record of another module ends the whole walk.
                    if (reported) return 0;
                    continue;
                }
                reported = true;
                MakeGlobalSymbol(im, si, pi, off, sym);
                // The same `sym` is rewritten for each record, so the callback must copy what it
                // wants to keep. A nonzero result stops the walk and is passed to the caller.
                if (int r = walk(data, 0, sym)) return r;
            }
        }
    }
    return 0;
}

} // namespace kelmor
