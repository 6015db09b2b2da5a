// Locating and loading the own format, mapping an image, its modules and its
// address map. A crafted file must end in a status, so every size, offset
// and count read from it is checked before it is used.
#include <algorithm>

#include "dipplugins/kelmor/internal.h"

namespace kelmor {
namespace {

// Run loads debug data only behind a trailer with this signature; trailers signed 0x8300 to 0x8302
// are stepped over.
constexpr uint16_t kDebugSignature = 0x8386;

// The 14 bytes that close a debug block. debug_size counts the whole block including these bytes,
// so the block starts at the trailer position + 14 - debug_size.
struct Trailer {
    uint16_t signature;
    uint8_t exe_major, exe_minor, obj_major, obj_minor;
    uint16_t lang_size, segment_size;
    uint32_t debug_size;
};

// Reads field by field, so padding in the struct does not matter. The caller must supply 14 bytes.
Trailer ParseTrailer(const uint8_t *b) {
    Trailer t;
    bytes::ByteReader r(b, 14);
    t.signature = r.u16();
    t.exe_major = r.u8();
    t.exe_minor = r.u8();
    t.obj_major = r.u8();
    t.obj_minor = r.u8();
    t.lang_size = r.u16();
    t.segment_size = r.u16();
    t.debug_size = r.u32();
    return t;
}

// The 18 bytes that open a section. The three offsets count from the section start, and each table
// ends where the next begins, the address table at size.
struct Header {
    uint32_t mod_offset, gbl_offset, addr_offset, size;
    uint16_t id;
    // Equal offsets mark a section without tables; LoadSection then ignores all three offsets.
    bool has_modules() const { return mod_offset != gbl_offset; }
    // The 18-byte minimum makes each step over a section move forward. With modules, the order
    // mod, gbl, addr, size keeps the later length subtractions from wrapping. The globals table
    // may be empty, but the address table may not.
    bool valid() const {
        if (size < 18) return false;
        if (!has_modules()) return true;
        return mod_offset >= 18 && mod_offset <= gbl_offset && gbl_offset <= addr_offset && addr_offset < size;
    }
};

Header ParseHeader(const uint8_t *b) {
    Header h;
    bytes::ByteReader r(b, 18);
    h.mod_offset = r.u32();
    h.gbl_offset = r.u32();
    h.addr_offset = r.u32();
    h.size = r.u32();
    h.id = r.u16();
    return h;
}

// Selects the record layout that RecordLength measures.
enum class Table { kModules, kGlobals, kAddresses };

// Length of the record at `at`, or 0 when its length field is not there.
uint32_t RecordLength(Table t, bool v2, const uint8_t *data, uint32_t at, uint32_t size) {
    // Each layout is a fixed part plus a tail sized by a field inside it. The shortest result is
    // 8, so 0 is free to mean failure. A module record whose byte 20 holds 5 is 21 + 5 = 26 bytes
    // long.
    switch (t) {
    case Table::kModules:
        return at + 21 <= size ? 21u + data[at + 20] : 0;
    case Table::kGlobals:
        if (v2) return at + 9 <= size ? 9u + data[at + 8] : 0;
        return at + 10 <= size ? 10u + data[at + 9] : 0;
    case Table::kAddresses:
        // The top bit of the count is a flag, so it is masked off. A count of 0x8002 means two
        // entries and a length of 8 + 6 * 2 = 20.
        return at + 8 <= size ? 8u + 6u * (get16(data + at + 6) & 0x7FFF) : 0;
    }
    return 0;
}

// The offsets of the whole records of a piece; false when the last one is cut.
bool RecordOffsets(Table t, bool v2, const std::vector<uint8_t> &data, std::vector<uint16_t> *out,
                   uint32_t *whole_end) {
    uint32_t at = 0, size = static_cast<uint32_t>(data.size());
    // Stops at the first record that is cut, leaving whole_end at its start so that ReadTable can
    // read it again in the next piece.
    while (at < size) {
        uint32_t n = RecordLength(t, v2, data.data(), at, size);
        if (n == 0 || at + n > size) break;
        // The offset fits 16 bits because ReadTable keeps pieces to 0xFF80 bytes. Offsets are
        // appended, so out should start empty.
        if (out) out->push_back(static_cast<uint16_t>(at));
        at += n;
    }
    *whole_end = at;
    return at == size;
}

} // namespace

// The first four bytes of a part hold the image number, counted from 1. Zero, a number past the
// table or a slot not in use gives null.
Image *Reader::Impl::ImageOf(const uint8_t *part) {
    uint32_t n = get32(part);
    if (n == 0 || n > images.size() || !images[n - 1].in_use) return nullptr;
    return &images[n - 1];
}

// Turns a segment of the file into the place it was mapped to; segments and mapped run in
// parallel. The first match wins, and an address with an unlisted segment stays as it is.
void Reader::Impl::Translate(const Image &im, Address *a) const {
    for (size_t i = 0; i < im.segments.size(); ++i) {
        if (im.segments[i] == a->segment) {
            a->segment = im.mapped[i].segment;
            a->offset += im.mapped[i].offset;
            return;
        }
    }
}

// The seek must report exactly the requested position and the read must deliver all n bytes; a
// short read counts as a failure.
uint16_t Reader::Impl::ReadAt(uint16_t file, uint64_t pos, void *buf, uint32_t n) {
    if (host.seek(host.ctx, file, static_cast<int64_t>(pos), 0) != static_cast<int64_t>(pos)) return kFileSeekFailed;
    if (host.read(host.ctx, file, buf, n) != n) return kFileReadFailed;
    return kOk;
}

namespace {

// Fills one image from one file. Run finds the debug block and its sections, LoadSection reads the
// tables of each, and BuildLinkTable works out where the items of each module lie. A failure stops
// at once and leaves what was already filled in the image.
struct Loader {
    Reader::Impl &r;
    Image &im;
    uint16_t file;

    uint16_t Fail(uint16_t st) { return r.Fail(st); }

    // Reads [pos, pos + length) into pieces of at most 0xFF80 bytes, each
    // ending on a whole record (the last one must end on one too).
    template <typename Piece>
    uint16_t ReadTable(Table t, uint64_t pos, uint32_t length, std::vector<Piece> *pieces) {
        while (length > 0) {
            // With 70000 bytes left, 65408 are read. If the last whole record ends at 65400, the
            // piece shrinks to that, and the next read starts there with 4600 bytes to go.
            uint32_t take = std::min(length, kMaxPiece);
            Piece p;
            p.data.resize(take);
            if (r.ReadAt(file, pos, p.data.data(), take) != kOk) return Fail(kInvalidInfo);
            uint32_t whole;
            bool complete = RecordOffsets(t, im.v2, p.data, nullptr, &whole);
            if (take == length) {
                if (!complete) return Fail(kInvalidInfo);
            } else {
                // Without one whole record the loop would make no progress. This also refuses a
                // record longer than a piece.
                if (whole == 0) return Fail(kInvalidInfo);
                p.data.resize(whole);
                take = whole;
            }
            pieces->push_back(std::move(p));
            pos += take;
            length -= take;
        }
        return kOk;
    }

    uint16_t LoadSection(uint64_t start, const Header &h, uint16_t n) {
        // The id is the index into sections. As there are n headers and n slots, refusing repeats
        // and ids from n up means a complete load fills each slot exactly once.
        if (h.id >= n || im.sections[h.id].present) return Fail(kInvalidInfo);
        Section &s = im.sections[h.id];
        s.present = true;
        s.id = h.id;
        s.file_position = static_cast<uint32_t>(start);
        if (!h.has_modules()) return kOk;
        uint16_t st;
        if ((st = ReadTable(Table::kModules, start + h.mod_offset, h.gbl_offset - h.mod_offset, &s.modules))) return st;
        if ((st = ReadTable(Table::kGlobals, start + h.gbl_offset, h.addr_offset - h.gbl_offset, &s.globals))) return st;
        // A symbol part names a global by section, piece and offset in 32 bits.
        if (s.globals.size() > 0xFF) return Fail(kInvalidInfo);
        if ((st = ReadTable(Table::kAddresses, start + h.addr_offset, h.size - h.addr_offset, &s.addresses))) return st;
        uint32_t whole;
        for (ModulePiece &p : s.modules) {
            // The pieces are known to end on whole records by now, so this pass just collects the
            // offsets and the returned flag can be ignored.
            RecordOffsets(Table::kModules, im.v2, p.data, &p.records, &whole);
            s.module_count = static_cast<uint16_t>(s.module_count + p.records.size());
        }
        for (GlobalPiece &p : s.globals) RecordOffsets(Table::kGlobals, im.v2, p.data, &p.records, &whole);
        uint32_t position = 0;
        for (AddrPiece &p : s.addresses) {
            // Byte offset of the piece within the whole address table. MapAddressTable adds it to
            // the offsets in the piece, so positions keep rising from one piece to the next.
            p.position = position;
            position += static_cast<uint32_t>(p.data.size());
        }
        r.BuildGlobalIndex(im, s);
        return BuildLinkTable(s, start, h);
    }

    // Module records of a section with their table offsets, in order.
    template <typename F>
    void ForEachModule(Section &s, F f) {
        uint32_t base = 0;
        for (uint16_t pi = 0; pi < s.modules.size(); ++pi) {
            ModulePiece &p = s.modules[pi];
            for (uint16_t off : p.records) f(pi, off, p.data.data() + off, base + off);
            base += static_cast<uint32_t>(p.data.size());
        }
    }

    // Builds one list of file positions, s.link, in which item i runs from link[i] to link[i + 1].
    // Each module keeps, for each of three kinds, the index of its first item and the item count.
    uint16_t BuildLinkTable(Section &s, uint64_t start, const Header &h) {
        std::vector<DemandInfo> infos; // per module, per kind
        std::vector<uint32_t> raw_offset;
        ForEachModule(s, [&](uint16_t, uint16_t, const uint8_t *rec, uint32_t) {
            for (int k = 0; k < 3; ++k) {
                // Three groups of a 32-bit offset and a 16-bit count start at byte 2, ending just
                // before the length byte at 20. RecordLength has made sure that these bytes exist.
                raw_offset.push_back(get32(rec + 2 + 6 * k));
                DemandInfo d;
                d.count = get16(rec + 6 + 6 * k);
                infos.push_back(d);
            }
        });
        // In this layout the offsets point at tables of 32-bit item positions within the section.
        // One read covers the span from the lowest used table to the end of the highest.
        if (!im.v2) {
            uint64_t lowest = UINT64_MAX, highest = 0;
            for (size_t i = 0; i < infos.size(); ++i) {
                if (infos[i].count == 0) continue;
                lowest = std::min<uint64_t>(lowest, raw_offset[i]);
                highest = std::max<uint64_t>(highest, raw_offset[i] + 4ull * infos[i].count);
            }
            // Every item needs the entry after it as its end, so the span must reach past the last
            // item. One table at 100 with 3 items gives lowest 100, highest 112 and n = 12 / 4 + 2
            // = 5. With no items highest stays 0 and nothing is read.
            uint64_t n = highest == 0 ? 0 : (highest - lowest) / 4 + 2;
            if (n != 0 && lowest + 4 * n > h.size) return Fail(kInvalidInfo);
            std::vector<uint8_t> raw(static_cast<size_t>(4 * n));
            if (n != 0) {
                uint16_t st = r.ReadAt(file, start + lowest, raw.data(), static_cast<uint32_t>(raw.size()));
                if (st == kFileSeekFailed) return Fail(kFileSeekFailed);
                if (st != kOk) return Fail(kFileReadFailed);
            }
            s.link.resize(static_cast<size_t>(n));
            // Stored positions are relative to the section; adding start makes them file
            // positions.
            for (size_t i = 0; i < n; ++i) s.link[i] = start + get32(raw.data() + 4 * i);
            for (size_t i = 0; i < infos.size(); ++i)
                if (infos[i].count != 0) infos[i].first = static_cast<uint32_t>((raw_offset[i] - lowest) / 4);
        } else {
            // Here a record gives the offset and byte length of a single item, so the count
            // becomes 1. The items are listed kind by kind, then module by module.
            size_t modules = infos.size() / 3;
            uint64_t last_end = 0;
            for (int k = 0; k < 3; ++k) {
                for (size_t m = 0; m < modules; ++m) {
                    DemandInfo &d = infos[3 * m + k];
                    if (d.count == 0) continue;
                    uint32_t off = raw_offset[3 * m + k];
                    // An item ends where the next in the list starts, so only the last needs its
                    // own length. Items at 200 and 210 with lengths 10 and 6 give links to 200,
                    // 210 and 216, each plus start.
                    last_end = static_cast<uint64_t>(off) + d.count;
                    d.first = static_cast<uint32_t>(s.link.size());
                    d.count = 1;
                    s.link.push_back(start + off);
                }
            }
            if (!s.link.empty()) s.link.push_back(start + last_end);
        }
        // Runs parallel to link, one slot for each entry, with nothing loaded yet.
        s.loaded.assign(s.link.size(), nullptr);
        // Every item must be a forward run of at most 65511 bytes.
        for (const DemandInfo &d : infos) {
            if (d.count == 0) continue;
            // The end of the last item is read from link[first + count], so that index must exist
            // too. The sum is made in 64 bits so that it cannot wrap.
            if (d.first + static_cast<uint64_t>(d.count) >= s.link.size()) return Fail(kInvalidInfo);
            for (uint32_t i = d.first; i < d.first + d.count; ++i)
                if (s.link[i + 1] < s.link[i] || s.link[i + 1] - s.link[i] > kMaxItemSize) return Fail(kInvalidInfo);
        }
        size_t i = 0;
        ForEachModule(s, [&](uint16_t piece, uint16_t off, const uint8_t *, uint32_t) {
            ModuleRef m{};
            m.section = s.id;
            m.piece = piece;
            m.offset = off;
            // infos was filled by the same walk, three for each module, so a running index pairs
            // them up again.
            for (int k = 0; k < 3; ++k) m.info[k] = infos[i++];
            im.modules.push_back(m); // renumbered in section order afterwards
        });
        return kOk;
    }

    // Finds the trailer at the end of the file, walks back to the accepted one and loads its
    // block. A file without such a trailer gives a bare 1 and does not go through Fail, unlike one
    // whose contents are refused.
    uint16_t Run() {
        int64_t end = r.host.seek(r.host.ctx, file, -14, 2);
        if (end < 0) return 1;
        uint8_t tb[14];
        if (r.host.read(r.host.ctx, file, tb, 14) != 14) return 1;
        uint64_t p = static_cast<uint64_t>(end);
        Trailer t = ParseTrailer(tb);
        while (t.signature >= 0x8300 && t.signature <= 0x8302) {
            // A block of at least 14 bytes makes each step move back, so the loop ends. With the
            // trailer at 1000 and a size of 200, the block starts at 814, and the trailer before
            // it lies at 800 to 814.
            if (t.debug_size > p || t.debug_size < 14) return Fail(kInvalidInfo);
            p -= t.debug_size;
            if (r.ReadAt(file, p, tb, 14) != kOk) return Fail(kInvalidInfo);
            t = ParseTrailer(tb);
        }
        if (t.signature != kDebugSignature) return 1;
        if (t.exe_major != 2 && t.exe_major != 3) return Fail(kBadVersion);
        if (t.exe_minor != 0 || t.obj_major != 1 || t.obj_minor > 3) return Fail(kBadVersion);
        im.v2 = t.exe_major == 2;
        // Checked before the subtraction, which is unsigned and would wrap.
        if (p + 14 < t.debug_size) return Fail(kInvalidInfo);
        uint64_t block = p + 14 - t.debug_size;
        // The block holds the languages, the segment list and the sections, then the trailer. With
        // p = 5000, debug_size 1014, 10 language bytes and 8 segment bytes, block is 4000 and the
        // first section starts at 4018.
        uint64_t first = block + t.lang_size + t.segment_size;
        if (first > p) return Fail(kInvalidInfo);

        // Count the sections: they must end exactly at the trailer.
        uint16_t n = 0;
        for (uint64_t pos = first; pos != p; ++n) {
            uint8_t hb[18];
            if (pos + 18 > p || r.ReadAt(file, pos, hb, 18) != kOk) return Fail(kInvalidInfo);
            Header h = ParseHeader(hb);
            // A section may not run into the trailer, which also keeps pos from jumping over p and
            // missing the end of the loop. At most 254 sections are accepted.
            if (!h.valid() || pos + h.size > p || n == 0xFE) return Fail(kInvalidInfo);
            pos += h.size;
        }

        im.languages.resize(t.lang_size);
        im.segments.resize(t.segment_size / 2);
        im.mapped.resize(im.segments.size());
        // The number of sections has to be known before any is loaded, because LoadSection checks
        // each id against it. That is why the headers are walked twice.
        im.sections.resize(n);
        if (t.lang_size && r.ReadAt(file, block, im.languages.data(), t.lang_size) != kOk) return Fail(kInvalidInfo);
        std::vector<uint8_t> seg(t.segment_size);
        if (t.segment_size && r.ReadAt(file, block + t.lang_size, seg.data(), t.segment_size) != kOk)
            return Fail(kInvalidInfo);
        for (size_t i = 0; i < im.segments.size(); ++i) im.segments[i] = get16(seg.data() + 2 * i);

        uint64_t pos = first;
        for (uint16_t i = 0; i < n; ++i) {
            uint8_t hb[18];
            if (r.ReadAt(file, pos, hb, 18) != kOk) return Fail(kInvalidInfo);
            Header h = ParseHeader(hb);
            uint16_t st = LoadSection(pos, h, n);
            if (st != kOk) return st;
            pos += h.size;
        }
        // Number the modules through the sections in id order.
        std::vector<ModuleRef> by_section;
        // Module numbers start at 1 and run through all sections, leaving 0 for no module.
        // Sections with 3 and 2 modules get first_module 1 and 4.
        uint32_t next = 1;
        for (Section &s : im.sections) {
            s.first_module = static_cast<uint16_t>(next);
            // Sections may lie in the file in any order, so the modules are regrouped by id.
            // Within a section they keep record order, and module number m ends up at index m - 1.
            for (const ModuleRef &m : im.modules)
                if (m.section == s.id) by_section.push_back(m);
            next += s.module_count;
            // Keeps the module numbers within 16 bits.
            if (next > 0xFFFF) return Fail(kInvalidInfo);
        }
        im.modules = std::move(by_section);
        return kOk;
    }
};

} // namespace

// The handle 0xFFFF stands for a file that could not be opened. The handle is stored before
// loading starts, so the image holds it even when Run fails.
uint16_t Reader::Impl::Load(uint16_t file, Image *im) {
    if (file == 0xFFFF) return Fail(kFileOpenFailed);
    im->file = file;
    Loader l{*this, *im, file};
    return l.Run();
}

// The number must be that of an existing slot, as it is not checked here. DropImage runs while the
// image still has its contents, and the handle is used before the slot is reset.
void Reader::Impl::Unload(uint32_t number) {
    Image &im = images[number - 1];
    DropImage(number);
    if (host.close) host.close(host.ctx, im.file);
    // A slot number can come to stand for another image, so cached answers for it must go. Image
    // numbers start at 1, so 0 matches none.
    if (addr_cache.image == number) addr_cache.image = 0;
    if (range_cache.image == number) range_cache.valid = false;
    im = Image{};
}

// --- address map -----------------------------------------------------------

void Reader::Impl::MapAddressTable(Image &im, Section &s) {
    im.ForgetIndexes();
    s.records.clear();
    s.entries.clear();
    s.range_index_built = false;
    std::vector<uint32_t> module_offsets = ModuleRecordOffsets(s);
    for (AddrPiece &p : s.addresses) {
        p.first_record = static_cast<uint32_t>(s.records.size());
        bytes::ByteReader r(p.data.data(), p.data.size());
        while (!r.at_end() && r.ok()) {
            AddrRecord rec;
            rec.position = p.position + static_cast<uint32_t>(r.pos());
            Address a;
            a.offset = r.u32();
            a.segment = r.u16();
            uint16_t count = r.u16();
            if (!r.ok()) break;
            // Translated before the entries are read, since their starts are counted on from this
            // address.
            Translate(im, &a);
            rec.start = a.offset;
            rec.segment = a.segment;
            rec.shared = (count & 0x8000) != 0;
            rec.first_entry = static_cast<uint32_t>(s.entries.size());
            rec.entry_count = count & 0x7FFF;
            // Entries store lengths only, and each starts where the previous one ended. From
            // 0x100, lengths 0x20 and 0x30 give starts 0x100 and 0x120.
            uint32_t at = rec.start;
            for (uint32_t e = 0; e < rec.entry_count; ++e) {
                AddrEntry en;
                en.position = p.position + static_cast<uint32_t>(r.pos());
                en.start = at;
                en.length = r.u32();
                en.owner = r.u16();
                if (en.owner != kNoOwner) {
                    // In this layout the owner is the table offset of a module record, in the
                    // other already its index. Adding first_module gives the number within the
                    // image. With records at 0, 30 and 55 and first_module 4, owner 30 becomes
                    // index 1 and module 5.
                    if (im.v2) en.owner = ModuleOfOwner(module_offsets, en.owner);
                    en.owner = static_cast<uint16_t>(en.owner + s.first_module);
                }
                at += en.length;
                s.entries.push_back(en);
            }
            // Rounds the end up to whole 16-byte paragraphs. Segment 0x2000 with an end offset of
            // 0x123 gives 0x2000 + 0x13 = 0x2013. The sum is widened so that adding 15 cannot
            // overflow.
            uint16_t end_paragraph = static_cast<uint16_t>(rec.segment + (static_cast<uint64_t>(at) + 15) / 16);
            if (rec.shared) {
                // Widens one segment window kept for the whole reader. AddrMod lets addresses
                // inside it match any section.
                shared_low = std::min(shared_low, rec.segment);
                shared_high = std::max(shared_high, end_paragraph);
            }
            s.records.push_back(rec);
        }
        p.record_count = static_cast<uint32_t>(s.records.size()) - p.first_record;
    }
}

// A sorted view of a section's ranges; only used when it gives the same
// answers as the walk over the pieces (ranges disjoint, each piece's records
// of one segment ascending).
void Reader::Impl::BuildRangeIndex(Section &s) {
    s.range_index_built = true;
    s.range_index.clear();
    bool usable = true;
    for (const AddrPiece &p : s.addresses) {
        std::vector<std::pair<uint16_t, uint32_t>> last_start; // per segment met in this piece
        for (uint32_t i = p.first_record; i < p.first_record + p.record_count; ++i) {
            const AddrRecord &rec = s.records[i];
            for (auto &ls : last_start)
                if (ls.first == rec.segment && ls.second > rec.start) usable = false;
            last_start.push_back({rec.segment, rec.start});
            for (uint32_t e = rec.first_entry; e < rec.first_entry + rec.entry_count; ++e) {
                const AddrEntry &en = s.entries[e];
                // An empty range contains no address. Ranges without an owner are kept, so that a
                // lookup landing in one finds no module.
                if (en.length == 0) continue;
                // Such a range has no 32-bit end, so the section is left to the walk, which
                // compares in 64 bits.
                if (static_cast<uint64_t>(en.start) + en.length > 0xFFFFFFFFull) usable = false;
                s.range_index.push_back({rec.segment, en.start, en.start + en.length, en.owner});
            }
        }
    }
    std::sort(s.range_index.begin(), s.range_index.end(), [](const Section::Range &a, const Section::Range &b) {
        return a.segment != b.segment ? a.segment < b.segment : a.start < b.start;
    });
    // Once sorted, comparing neighbours is enough to find any overlap. Ranges that merely touch
    // are fine, since the end is exclusive.
    for (size_t i = 1; i < s.range_index.size(); ++i) {
        const auto &a = s.range_index[i - 1], &b = s.range_index[i];
        if (a.segment == b.segment && a.end > b.start) usable = false;
    }
    s.range_index_usable = usable;
}

namespace {

// The entry that owns an address in one section, by the walk over its pieces.
const AddrEntry *WalkSection(const Section &s, Address a, const AddrRecord **record) {
    for (const AddrPiece &p : s.addresses) {
        for (uint32_t i = p.first_record; i < p.first_record + p.record_count; ++i) {
            const AddrRecord &rec = s.records[i];
            if (rec.segment != a.segment) continue;
            // Records of a segment are taken as ascending, so the rest of this piece is skipped.
            // The next piece is still searched.
            if (rec.start > a.offset) break;
            bool ended = false;
            for (uint32_t e = rec.first_entry; e < rec.first_entry + rec.entry_count; ++e) {
                const AddrEntry &en = s.entries[e];
                // The record starts at or before the address and its entries follow on from each
                // other, so the first one ending beyond the address contains it.
                if (static_cast<uint64_t>(en.start) + en.length > a.offset) {
                    // An unowned range ends the search of this piece, but a later piece may still
                    // name an owner.
                    if (en.owner == kNoOwner) {
                        ended = true;
                        break;
                    }
                    *record = &rec;
                    return &en;
                }
            }
            if (ended) break;
        }
    }
    return nullptr;
}

} // namespace

// Finds the module that owns an address, trying the last range found before the sections. Returns
// 1 with the module set, or 0 with it untouched.
uint8_t Reader::Impl::AddrMod(uint32_t number, Image &im, Address a, uint16_t *module) {
    if (addr_cache.image == number && addr_cache.addr.offset <= a.offset &&
        static_cast<uint64_t>(addr_cache.addr.offset) + addr_cache.length > a.offset &&
        SameSpace(addr_cache.addr, a)) {
        *module = addr_cache.module;
        return 1;
    }
    for (Section &s : im.sections) {
        if (!s.present) continue;
        bool shared = a.segment >= shared_low && a.segment < shared_high;
        // The top bit of the section is a flag and does not take part in the comparison.
        if ((a.section & 0x7FFF) != s.id && !shared) continue;
        if (!s.range_index_built) BuildRangeIndex(s);
        uint32_t start = 0, length = 0;
        uint16_t owner = kNoOwner;
        if (s.range_index_usable) {
            // Finds the first range starting after the address, so the one before it is the only
            // candidate. With ranges 0x100-0x120 and 0x120-0x150, offset 0x120 steps back to the
            // second.
            auto it = std::upper_bound(s.range_index.begin(), s.range_index.end(), std::make_pair(a.segment, a.offset),
                                       [](const std::pair<uint16_t, uint32_t> &k, const Section::Range &r) {
                                           return k.first != r.segment ? k.first < r.segment : k.second < r.start;
                                       });
            if (it != s.range_index.begin()) {
                --it;
                if (it->segment == a.segment && it->end > a.offset) {
                    owner = it->owner;
                    start = it->start;
                    length = it->end - it->start;
                }
            }
        } else {
            const AddrRecord *rec = nullptr;
            if (const AddrEntry *en = WalkSection(s, a, &rec)) {
                owner = en->owner;
                start = en->start;
                length = en->length;
            }
        }
        if (owner == kNoOwner) continue;
        addr_cache.image = number;
        // The whole range is cached, not just the address, so later lookups anywhere inside it
        // need no search.
        addr_cache.addr = Address{start, a.segment, static_cast<uint16_t>(s.id | 0x8000)};
        addr_cache.length = length;
        addr_cache.module = owner;
        *module = owner;
        return 1;
    }
    return 0;
}

// The first range of a module in table order, which need not be its lowest address. Module 0, a
// number past the end or a module without a range in section 0 gives an empty address.
Address Reader::Impl::ModAddr(Image &im, uint16_t module) {
    if (im.sections.empty() || module == 0) return Address{};
    if (!im.first_address_built) {
        // One pass over section 0 gives every module's first range.
        im.first_address.assign(im.modules.size(), Address{});
        std::vector<bool> seen(im.modules.size(), false);
        const Section &s = im.sections[0];
        for (const AddrRecord &rec : s.records)
            for (uint32_t e = rec.first_entry; e < rec.first_entry + rec.entry_count; ++e) {
                uint16_t owner = s.entries[e].owner;
                // Owner numbers start at 1, so 0 must be skipped before subtracting, and numbers
                // beyond the module list have no slot.
                if (owner == 0 || owner > im.modules.size() || seen[owner - 1]) continue;
                seen[owner - 1] = true;
                im.first_address[owner - 1] =
                    Address{s.entries[e].start, rec.segment, static_cast<uint16_t>(s.id | 0x8000)};
            }
        im.first_address_built = true;
    }
    return module <= im.first_address.size() ? im.first_address[module - 1] : Address{};
}

bool Reader::Impl::AddressRangeAt(uint32_t number, Image &im, uint16_t module, uint32_t position, Address *a,
                                  uint32_t *len) {
    *a = Address{};
    *len = 0;
    // Position 0 means no range and succeeds with an empty result. It cannot be an entry, as the
    // table opens with an 8-byte record head.
    if (position == 0) return true;
    if (range_cache.valid && range_cache.image == number && range_cache.module == module &&
        range_cache.position == position) {
        *a = range_cache.addr;
        *len = range_cache.length;
        return true;
    }
    const ModuleRef *m = Mod(im, module);
    if (!m) return false;
    const Section &s = im.sections[m->section];
    // The record holding the position: the last one starting at or before it.
    auto it = std::upper_bound(s.records.begin(), s.records.end(), position,
                               [](uint32_t p, const AddrRecord &r) { return p < r.position; });
    if (it == s.records.begin()) return false;
    --it;
    // The position must fall exactly on an entry. A record at 40 with 3 entries accepts 48, 54 and
    // 60; 50 is off the 6-byte grid, and 66 gives e = 3, which is past the count.
    if (position < it->position + 8 || (position - it->position - 8) % 6 != 0) return false;
    uint32_t e = (position - it->position - 8) / 6;
    if (e >= it->entry_count) return false;
    const AddrEntry &en = s.entries[it->first_entry + e];
    *a = Address{en.start, it->segment, static_cast<uint16_t>(s.id | 0x8000)};
    *len = en.length;
    // Only successful lookups are stored, so a failed one leaves the previous answer in place.
    range_cache = {number, module, position, *a, *len, true};
    return true;
}

// Offsets count through all pieces as one table and come out ascending, which the binary search in
// ModuleOfOwner depends on.
std::vector<uint32_t> ModuleRecordOffsets(const Section &s) {
    std::vector<uint32_t> offsets;
    uint32_t base = 0;
    for (const ModulePiece &p : s.modules) {
        for (uint16_t off : p.records) offsets.push_back(base + off);
        base += static_cast<uint32_t>(p.data.size());
    }
    return offsets;
}

// An offset that is not the start of a record gives the index of the next record, or the number of
// records when there is none.
uint16_t ModuleOfOwner(const std::vector<uint32_t> &offsets, uint32_t owner) {
    auto it = std::lower_bound(offsets.begin(), offsets.end(), owner);
    return static_cast<uint16_t>(it - offsets.begin());
}

} // namespace kelmor
