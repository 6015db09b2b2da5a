// Source lines and cues. A cue holds offsets (item, block, record), never
// pointers, so it survives the dropping of cached items.
#include <algorithm>

#include "dipplugins/kelmor/internal.h"

namespace kelmor {
namespace {

// Stands in a cue's item word when the module has no line item to point into. CuePosition, CueAddr
// and CueAdjust test for it before they load anything, so it must never be taken for a real item
// number.
constexpr uint16_t kNoLines = 0xFFFF;

// Stored in the cue part as four 16-bit words, eight bytes in all. Both block and record count
// from the start of the item, so a record can be read without knowing its block, while its address
// needs the block for the range.
struct Cue {
    uint16_t module, item, block, record;
};
Cue ReadCue(const uint8_t *p) { return Cue{get16(p), get16(p + 2), get16(p + 4), get16(p + 6)}; }
void WriteCue(uint8_t *p, const Cue &c) {
    put16(p, c.module);
    put16(p + 2, c.item);
    put16(p + 4, c.block);
    put16(p + 6, c.record);
}

// The line blocks of an item: header width by layout version.
struct Blocks {
    // Borrowed from a loaded item: the view is good only while that Item is held.
    const uint8_t *data;
    uint32_t size;
    // With 4 bytes the header is a 16-bit range position and a 16-bit count; with 6 bytes the
    // range position takes 32 bits. The count is the last word in both. Records of 6 bytes follow:
    // a 16-bit line, then a 32-bit offset from the start of the range.
    uint32_t header;
    // Fills the block at `at`; false when it does not fit the item.
    bool At(uint32_t at, uint32_t *range_pos, uint16_t *count) const {
        // The header must fit before its fields are read; the records are checked against the item
        // after that, so callers may read each of the count records without a further check.
        if (at + header > size) return false;
        *range_pos = header == 4 ? get16(data + at) : get32(data + at);
        *count = get16(data + at + header - 2);
        return at + header + 6ull * *count <= size;
    }
    // Where the next block starts. With a 6-byte header and 3 records, a block at 0 ends at 6 + 18
    // = 24. The result lies at least a header further on, even for an empty block, so loops over
    // At and End come to an end.
    uint32_t End(uint32_t at, uint16_t count) const { return at + header + 6u * count; }
    uint16_t Line(uint32_t record) const { return get16(data + record); }
    uint32_t Offset(uint32_t record) const { return get32(data + record + 2); }
};

Blocks BlocksOf(const Image &im, const Item &item) { return Blocks{item.data(), item.size(), im.v2 ? 4u : 6u}; }

// The module's source-file table: stays loaded while the returned item lives.
struct FileTable {
    // Holds the lock on the types item whose bytes the table view reads, so the view and the names
    // taken from it last as long as this object.
    Item item;
    bytes::ByteReader table;
    bool present = false;

    // The last entry whose key is not above the value (entries ascend by key).
    bool Map(uint16_t value, uint32_t *file, uint32_t *line) const {
        bytes::ByteReader r = table;
        uint16_t n = r.u16();
        if (!r.ok()) return false;
        // A count larger than the bytes left is cut to the whole 8-byte entries present, which
        // keeps the search below inside the item.
        size_t entries = std::min<size_t>(n, r.left() / 8);
        const uint8_t *e = r.here();
        size_t low = 0, high = entries; // first entry with key > value
        // Afterwards low is the number of entries with a key at or below the value, so the wanted
        // entry is low - 1, and 0 means the value lies before the first key.
        while (low < high) {
            size_t mid = (low + high) / 2;
            if (get16(e + 8 * mid) <= value) low = mid + 1;
            else high = mid;
        }
        if (low == 0) return false;
        const uint8_t *m = e + 8 * (low - 1);
        *file = get16(m + 2) + 2u;
        *line = static_cast<uint16_t>(get16(m + 4) + (value - get16(m)));
        return true;
    }
    // The name of file identifier `id` (2 and above).
    bool Name(uint32_t id, const char **text, size_t *length) const {
        bytes::ByteReader r = table;
        uint16_t n = r.u16();
        // The names lie behind the line entries, so here the full entry count must fit; it is not
        // cut down as in Map.
        if (!r.skip(8u * n)) return false;
        uint16_t files = r.u16();
        if (!r.ok() || id < 2 || id - 2 >= files) return false;
        // After the file count come one 16-bit offset per file and then the texts. The offsets
        // count from the start of the texts, which is why that place is worked out before stepping
        // to the offset of this file.
        size_t names = r.pos() + 2u * files;
        r.skip(2u * (id - 2));
        uint16_t off = r.u16();
        if (!r.ok()) return false;
        bytes::ByteReader all = table;
        if (!all.seek(names + off)) return false;
        std::string_view s = all.cstr();
        if (!all.ok()) return false;
        *text = s.data();
        *length = s.size();
        return true;
    }
};

// Finds where the module's source-file table lies: the types item and the
// offset in it named by the first items's file-table record. False when an
// item could not be read, so that nothing is remembered.
bool LocateFileTable(Reader::Impl &impl, Image &im, uint16_t module, Image::FileTableAt *where) {
    Item first = impl.DemandLoad(im.number, im, module, kTypes, 0);
    // No first item is a lasting answer only when its size is 0: the module then has no types and
    // so no table. With any other size the read failed, and known stays false so that the next
    // call tries again.
    if (!first) {
        where->known = impl.DemandItemSize(im, module, kTypes, 0) == 0;
        return where->known;
    }
    where->known = true;
    uint32_t position = 0;
    bool found = false;
    for (uint32_t at = 0; at + 2 <= first.size();) {
        uint8_t len = first.data()[at], kind = first.data()[at + 1];
        // A record's length counts its own two leading bytes. Anything shorter would stall the
        // walk, and a record running past the item ends it.
        if (len < 2 || at + len > first.size()) break;
        if (kind == 0x13 && len >= 6) {
            position = get32(first.data() + at + 2);
            found = true;
            break;
        }
        // This kind ends the search for the file-table record.
        if (kind == 0x14) break;
        at += len;
    }
    if (!found) return true;
    // The position counts across all the types items laid end to end, so whole items are taken off
    // until it falls inside one. With items of 1000 and 500 bytes, position 1200 becomes item 1,
    // offset 200. A position beyond the last item leaves the table known to be absent.
    for (uint16_t i = 0;; ++i) {
        uint32_t size = impl.DemandItemSize(im, module, kTypes, i);
        if (size == 0) return true;
        if (position < size) {
            where->present = true;
            where->item = i;
            where->position = position;
            return true;
        }
        position -= size;
    }
}

FileTable LoadFileTable(Reader::Impl &impl, Image &im, uint16_t module) {
    FileTable t;
    // Besides refusing a module that does not exist, this keeps module 0 from indexing file_tables
    // at -1.
    if (!impl.Mod(im, module)) return t;
    if (im.file_tables.size() < im.modules.size()) im.file_tables.resize(im.modules.size());
    Image::FileTableAt &where = im.file_tables[module - 1];
    if (!where.known && !LocateFileTable(impl, im, module, &where)) return t;
    if (!where.present) return t;
    t.item = impl.DemandLoad(im.number, im, module, kTypes, where.item);
    // Here present stays false although the location is known; CueDirOf tells this case from a
    // module without a table and does not keep its result.
    if (!t.item || where.position >= t.item.size()) return t;
    t.table = bytes::ByteReader(t.item.data() + where.position, t.item.size() - where.position);
    t.present = true;
    return t;
}

} // namespace

uint16_t Reader::CueMod(const uint8_t *cue) { return get16(cue); }

namespace {

// File and line of one record of a loaded item.
bool RecordLine(const FileTable *ft, uint16_t raw, uint32_t *file, uint32_t *line) {
    // Values below 0x8000 are lines of the module's own file. From 0x8000 on, the rest is a key
    // for the file table: 0x8005 looks up 5.
    if (raw < 0x8000) {
        *file = 1;
        *line = raw;
        return true;
    }
    if (!ft || !ft->present) return false;
    return ft->Map(static_cast<uint16_t>(raw - 0x8000), file, line);
}

} // namespace

namespace {

// Matches the order in which CueDirOf appends rows: items ascend, and record offsets ascend within
// an item, so the rows need no sorting for this search.
bool ByItemRecord(const Image::LineRow &r, uint16_t item, uint16_t record) {
    return r.item != item ? r.item < item : r.record < record;
}

// The module's line records decoded once and kept until their items are
// dropped or the image is mapped again: the rows in file order (a cue's
// position by one binary search), the rows by file and line, and the line
// blocks by address (with disjoint ranges one binary search names the only
// block that can hold an address). Null for a module that does not exist.
Image::CueDir *CueDirOf(Reader::Impl &impl, Image &im, uint16_t module) {
    const ModuleRef *m = impl.Mod(im, module);
    if (!m) return nullptr;
    if (im.cue_dir.size() < im.modules.size()) im.cue_dir.resize(im.modules.size());
    Image::CueDir &d = im.cue_dir[module - 1];
    if (d.built) return &d;
    // An earlier attempt that was not complete may have left rows behind; they are dropped before
    // decoding starts over.
    d = Image::CueDir{};
    FileTable ft = LoadFileTable(impl, im, module);
    d.has_table = ft.present;
    // LoadFileTable must have run first: it sizes file_tables and fills in this entry.
    const Image::FileTableAt &where = im.file_tables[module - 1];
    bool complete = ft.present || (where.known && !where.present);
    for (uint16_t i = 0;; ++i) {
        Item item = impl.DemandLoad(im.number, im, module, kLines, i);
        if (!item) {
            // The loop ends at the first item that cannot be had. That is the true end only when
            // the item count has been reached; sooner, it is a failed load and the directory must
            // not count as built.
            complete = complete && i >= m->info[kLines].count;
            break;
        }
        Blocks b = BlocksOf(im, item);
        uint32_t range_pos;
        uint16_t count;
        for (uint32_t at = 0; b.At(at, &range_pos, &count); at = b.End(at, count)) {
            Address r;
            uint32_t length;
            bool ranged = impl.AddressRangeAt(im.number, im, module, range_pos, &r, &length);
            // A block without a range, or with an empty one, can hold no address and stays out of
            // the address list. Its rows are still recorded below, so cues and line lookups find
            // them.
            if (ranged && length != 0) d.blocks.push_back({r, length, i, static_cast<uint16_t>(at)});
            // Tried at each block with records until one starts with a nonzero line. The row
            // number is taken before this block's rows are appended, so it names the block's first
            // row.
            if (d.first_line == 0 && count > 0) {
                d.first_line = b.Line(at + b.header);
                d.first_line_row = static_cast<uint32_t>(d.rows.size());
            }
            for (uint16_t k = 0; k < count; ++k) {
                uint32_t rec = at + b.header + 6u * k;
                Image::LineRow row{r, 0, 0, i, static_cast<uint16_t>(at), static_cast<uint16_t>(rec)};
                row.addr.offset += b.Offset(rec);
                if (!RecordLine(&ft, b.Line(rec), &row.file, &row.line)) row.file = row.line = 0;
                d.rows.push_back(row);
            }
        }
    }
    for (uint32_t k = 0; k < d.rows.size(); ++k)
        if (d.rows[k].file != 0) d.by_line.push_back(k);
    // The row numbers go in ascending, and the stable sort keeps that order among records of the
    // same file and line. LineCue relies on it to return the first of them in file order.
    std::stable_sort(d.by_line.begin(), d.by_line.end(), [&](uint32_t x, uint32_t y) {
        const Image::LineRow &p = d.rows[x], &q = d.rows[y];
        return p.file != q.file ? p.file < q.file : p.line < q.line;
    });
    std::stable_sort(d.blocks.begin(), d.blocks.end(), [](const Image::CueBlock &x, const Image::CueBlock &y) {
        return x.start.segment != y.start.segment ? x.start.segment < y.start.segment : x.start.offset < y.start.offset;
    });
    d.disjoint = true;
    // Once sorted, comparing neighbours is enough to find any overlap. A block at 0x100 of length
    // 0x20 overlaps one at 0x110 but not one at 0x120. The sum is 64 bits wide so that a range
    // ending at the top of a segment does not wrap.
    for (size_t k = 1; k < d.blocks.size(); ++k) {
        const auto &x = d.blocks[k - 1], &y = d.blocks[k];
        if (x.start.segment == y.start.segment && static_cast<uint64_t>(x.start.offset) + x.length > y.start.offset)
            d.disjoint = false;
    }
    // (an item that could not be read is tried again next time)
    d.built = complete;
    // Returned even when incomplete: the caller works with what could be read, and the next call
    // decodes again.
    return &d;
}

// The decoded row a cue names; null when the cue names no record start of
// a block (such a cue is read from the item as it stands).
const Image::LineRow *RowOf(Reader::Impl &impl, Image &im, const Cue &c) {
    // The row returned lies inside the module's directory, so use it before anything rebuilds or
    // clears that directory.
    Image::CueDir *d = CueDirOf(impl, im, c.module);
    if (!d) return nullptr;
    auto it = std::lower_bound(d->rows.begin(), d->rows.end(), c, [](const Image::LineRow &r, const Cue &k) {
        return ByItemRecord(r, k.item, k.record);
    });
    // The block is compared too, since a cue may carry a valid record offset with a block that
    // does not contain it, and its address would then be worked out from another range.
    if (it == d->rows.end() || it->item != c.item || it->record != c.record || it->block != c.block) return nullptr;
    return &*it;
}

} // namespace

namespace {

// The file and line a cue's record stands for. A cue without a record is
// line 0 of the module's own file (1); a record the file table cannot map
// is file 0, line 0.
void CuePosition(Reader::Impl &impl, const uint8_t *image, const uint8_t *cue, uint32_t *file, uint32_t *line) {
    *file = 1;
    *line = 0;
    Image *im = impl.ImageOf(image);
    Cue c = ReadCue(cue);
    if (!im || c.item == kNoLines) return;
    if (const Image::LineRow *row = RowOf(impl, *im, c)) {
        *file = row->file;
        *line = row->line;
        return;
    }
    Item item = impl.DemandLoad(im->number, *im, c.module, kLines, c.item);
    if (!item || c.record + 6u > item.size()) return;
    uint16_t raw = get16(item.data() + c.record);
    if (raw < 0x8000) {
        *line = raw;  // the module's own file: no file table needed
        return;
    }
    FileTable ft = LoadFileTable(impl, *im, c.module);
    if (!RecordLine(&ft, raw, file, line)) *file = *line = 0;
}

} // namespace

uint32_t Reader::CueLine(const uint8_t *image, const uint8_t *cue) {
    // Both are set on every path through CuePosition, so neither needs a value here.
    uint32_t file, line;
    CuePosition(*impl_, image, cue, &file, &line);
    return line;
}

uint32_t Reader::CueFileId(const uint8_t *image, const uint8_t *cue) {
    uint32_t file, line;
    CuePosition(*impl_, image, cue, &file, &line);
    return file;
}

uint16_t Reader::CueFile(const uint8_t *image, const uint8_t *cue, char *buf, uint16_t size) {
    Image *im = impl_->ImageOf(image);
    // Every case without a name goes through CopyText with an empty text, so the caller's buffer
    // is filled by the same rule as for a real name.
    if (!im) return CopyText("", 0, buf, size);
    uint32_t id = CueFileId(image, cue);
    if (id == 0) return CopyText("", 0, buf, size);
    // The module's own file is not in the file table; its name is the module's full name.
    if (id == 1) return ModFullName(image, get16(cue), buf, size);
    FileTable ft = LoadFileTable(*impl_, *im, get16(cue));
    const char *text;
    size_t n;
    if (!ft.present || !ft.Name(id, &text, &n)) return CopyText("", 0, buf, size);
    // The text still points into the locked types item, so it is copied out before the file table
    // goes out of scope.
    return CopyText(text, n, buf, size);
}

Address Reader::CueAddr(const uint8_t *image, const uint8_t *cue) {
    Image *im = impl_->ImageOf(image);
    Cue c = ReadCue(cue);
    if (!im || c.item == kNoLines) return Address{};
    // The row already holds the range start plus the record's offset; the code below does the same
    // sum for a cue that matches no row.
    if (const Image::LineRow *row = RowOf(*impl_, *im, c)) return row->addr;
    Item item = impl_->DemandLoad(im->number, *im, c.module, kLines, c.item);
    if (!item) return Address{};
    Blocks b = BlocksOf(*im, item);
    uint32_t range_pos;
    uint16_t count;
    // Cue contents come from the caller, so both the block and the record are checked against the
    // item before the offset is read.
    if (!b.At(c.block, &range_pos, &count) || c.record + 6u > item.size()) return Address{};
    Address a;
    uint32_t length;
    impl_->AddressRangeAt(im->number, *im, c.module, range_pos, &a, &length);
    a.offset += b.Offset(c.record);
    return a;
}

int16_t Reader::CueCmp(const uint8_t *a, const uint8_t *b) {
    // Block is left out of the comparison: the record offset counts from the start of the item and
    // already tells records of one item apart.
    Cue x = ReadCue(a), y = ReadCue(b);
    if (x.module != y.module) return static_cast<int16_t>(x.module - y.module);
    if (x.item != y.item) return static_cast<int16_t>(x.item - y.item);
    return static_cast<int16_t>(x.record - y.record);
}

// Calls the walk routine at most once and returns its result. The cue is the first record, in file
// order, that belongs to the module's own file.
int Reader::WalkFileList(const uint8_t *image, uint16_t module, CueWalk walk, uint8_t *cue, void *data) {
    Image *im = impl_->ImageOf(image);
    if (!im) return 0;
    Cue c{module, 0, 0, 0};
    for (uint16_t i = 0;; ++i) {
        Item item = impl_->DemandLoad(im->number, *im, module, kLines, i);
        if (!item) {
            if (i == 0) {
                c.item = kNoLines;
                WriteCue(cue, c);
                return walk(data, cue);
            }
            return 0;
        }
        Blocks b = BlocksOf(*im, item);
        uint32_t range_pos;
        uint16_t count;
        for (uint32_t at = 0; b.At(at, &range_pos, &count); at = b.End(at, count)) {
            for (uint16_t k = 0; k < count; ++k) {
                uint32_t rec = at + b.header + 6u * k;
                if (b.Line(rec) < 0x8000) {
                    WriteCue(cue, Cue{module, i, static_cast<uint16_t>(at), static_cast<uint16_t>(rec)});
                    return walk(data, cue);
                }
            }
        }
    }
}

uint8_t Reader::LineCue(const uint8_t *image, uint16_t module, uint32_t file, uint32_t line, uint8_t *cue) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kNotFound;
    // The nearest line at or below the one asked for in the file asked
    // for, the first record of it in file order; never line 0.
    uint16_t want_file = static_cast<uint16_t>(file == 0 ? 1 : file);
    // Lines are matched as 16-bit values, the width in which the records hold them.
    uint16_t want = static_cast<uint16_t>(line);
    Cue best{module, 0, 0, 0};
    uint8_t result = kNotFound;
    // For a module that does not exist this is null; both searches are then skipped and the cue
    // goes out with the module and zeros.
    Image::CueDir *d = CueDirOf(*impl_, *im, module);
    uint32_t from = 0;
    if (d && want == 0) {
        want = d->first_line;
        from = d->first_line_row;
    }
    auto take = [&](const Image::LineRow &r) {
        best = Cue{module, r.item, r.block, r.record};
        result = r.line == want ? kExact : kBelow;
    };
    // The sorted index covers the whole module, so it serves only when no leading rows have to be
    // left out; otherwise the rows are walked in file order from the starting one.
    if (d && want != 0 && from == 0) {
        const auto &rows = d->rows;
        auto above = [&](const auto &key, uint32_t k) {
            return key.first != rows[k].file ? key.first < rows[k].file : key.second < rows[k].line;
        };
        auto it = std::upper_bound(d->by_line.begin(), d->by_line.end(), std::pair<uint32_t, uint32_t>(want_file, want),
                                   above);
        if (it != d->by_line.begin() && rows[*std::prev(it)].file == want_file && rows[*std::prev(it)].line != 0) {
            uint32_t found = rows[*std::prev(it)].line;
            auto first = std::lower_bound(d->by_line.begin(), it, std::pair<uint32_t, uint32_t>(want_file, found),
                                          [&](uint32_t k, const auto &key) {
                                              return rows[k].file != key.first ? rows[k].file < key.first
                                                                               : rows[k].line < key.second;
                                          });
            take(rows[*first]);
        }
    } else if (d && want != 0) {
        uint32_t best_line = 0;
        for (uint32_t k = from; k < d->rows.size() && result != kExact; ++k) {
            const Image::LineRow &r = d->rows[k];
            if (r.file == 0 || r.file != want_file || r.line > want || r.line <= best_line) continue;
            best_line = r.line;
            take(r);
        }
    }
    WriteCue(cue, best);
    return result;
}

uint8_t Reader::AddrCue(const uint8_t *image, uint16_t module, Address a, uint8_t *cue) {
    Image *im = impl_->ImageOf(image);
    // CueDirOf gives null only for a module that does not exist, so this check is what allows the
    // dereference below.
    if (!im || !impl_->Mod(*im, module)) return kNotFound;
    Image::CueDir &d = *CueDirOf(*impl_, *im, module);
    uint8_t result = kNotFound;
    uint32_t best_addr = 0;
    Cue best{module, 0, 0, 0};
    auto table = [&]() { return d.has_table; };
    // The nearest record at or below the address in one block.
    auto search_block = [&](uint16_t i, const Item &item, uint32_t at) {
        Blocks b = BlocksOf(*im, item);
        uint32_t range_pos;
        uint16_t count;
        if (!b.At(at, &range_pos, &count)) return;
        Address r;
        uint32_t length;
        if (!impl_->AddressRangeAt(im->number, *im, module, range_pos, &r, &length)) return;
        // The range is half open: start 0x100 with length 0x20 takes in 0x11F but not 0x120.
        if (!impl_->SameSpace(r, a) || r.offset > a.offset || static_cast<uint64_t>(r.offset) + length <= a.offset)
            return;
        // The bounds are signed and wide, so an empty block gives high = -1 and skips the search,
        // and the index can fall below 0.
        int64_t low = 0, high = static_cast<int64_t>(count) - 1;
        uint32_t target = a.offset - r.offset;
        int64_t found = -1;
        // Relies on the offsets ascending within a block. An equal offset counts only if its line
        // can be resolved, that is, it is the module's own or there is a file table; otherwise the
        // search goes on among the earlier records.
        while (high >= low) {
            int64_t mid = (low + high) / 2;
            uint32_t off = b.Offset(at + b.header + 6u * static_cast<uint32_t>(mid));
            if (target < off) {
                high = mid - 1;
            } else if (target > off) {
                low = mid + 1;
            } else {
                uint16_t line = b.Line(at + b.header + 6u * static_cast<uint32_t>(mid));
                if (line < 0x8000 || table()) {
                    found = mid;
                    break;
                }
                high = mid - 1;
            }
        }
        if (found < 0) {
            // High now names the last record before the target. With offsets 0, 4, 10 and target 7
            // it ends at index 1, offset 4. From there the search steps back over records whose
            // lines need a file table the module lacks.
            found = high;
            while (found >= 0 && b.Line(at + b.header + 6u * static_cast<uint32_t>(found)) >= 0x8000 && !table())
                --found;
        }
        if (found < 0) return;
        uint32_t rec = at + b.header + 6u * static_cast<uint32_t>(found);
        uint32_t addr = r.offset + b.Offset(rec);
        // Among several blocks the highest record address wins, and the first one found is kept on
        // a tie.
        if (result != kNotFound && addr <= best_addr) return;
        best_addr = addr;
        best = Cue{module, i, static_cast<uint16_t>(at), static_cast<uint16_t>(rec)};
        result = addr == a.offset ? kExact : kBelow;
    };
    // With no overlaps, the last block starting at or below the address is the only one in its
    // segment that can contain it, so one item is loaded rather than all.
    if (d.disjoint) {
        auto it = std::upper_bound(d.blocks.begin(), d.blocks.end(), a, [](const Address &k, const Image::CueBlock &x) {
            return k.segment != x.start.segment ? k.segment < x.start.segment : k.offset < x.start.offset;
        });
        if (it != d.blocks.begin()) {
            --it;
            Item item = impl_->DemandLoad(im->number, *im, module, kLines, it->item);
            if (item) search_block(it->item, item, it->block);
        }
        // The binary search goes by segment number, while SameSpace may use the host's own
        // comparison. A miss is therefore not final when the first block lies in another space,
        // and the full walk below follows.
        if (result != kNotFound || d.blocks.empty() || impl_->SameSpace(d.blocks.front().start, a)) {
            WriteCue(cue, best);
            return result;
        }
    }
    // Overlapping blocks must all be tried, because a later one may hold a nearer record; only an
    // exact hit ends the walk early.
    for (uint16_t i = 0; result != kExact; ++i) {
        Item item = impl_->DemandLoad(im->number, *im, module, kLines, i);
        if (!item) break;
        Blocks b = BlocksOf(*im, item);
        uint32_t range_pos;
        uint16_t count;
        for (uint32_t at = 0; result != kExact && b.At(at, &range_pos, &count); at = b.End(at, count))
            search_block(i, item, at);
    }
    WriteCue(cue, best);
    return result;
}

uint16_t Reader::CueAdjust(const uint8_t *image, const uint8_t *cue, int16_t adjust, uint8_t *out) {
    Image *im = impl_->ImageOf(image);
    Cue c = ReadCue(cue);
    if (!im || c.item == kNoLines) return kBadParameter & 0xFF; // 14, without the error bit
    const ModuleRef *m = impl_->Mod(*im, c.module);
    uint16_t items = m ? m->info[kLines].count : 0;
    uint16_t status = 0;
    // One step within an item list; false with a status when an item cannot be loaded.
    auto first_of = [&](uint16_t i, bool last, Cue *to) -> bool {
        // Gives the item's first record, or its last when asked, passing over blocks without
        // records. False means the item has no record or could not be loaded, and the caller moves
        // on to the next one.
        Item item = impl_->DemandLoad(im->number, *im, c.module, kLines, i);
        if (!item) return false;
        Blocks b = BlocksOf(*im, item);
        uint32_t range_pos;
        uint16_t count;
        bool any = false;
        for (uint32_t at = 0; b.At(at, &range_pos, &count); at = b.End(at, count)) {
            if (count == 0) continue;
            Cue here{c.module, i, static_cast<uint16_t>(at), static_cast<uint16_t>(at + b.header)};
            if (last) here.record = static_cast<uint16_t>(at + b.header + 6u * (count - 1));
            if (!last && any) break;
            *to = here;
            any = true;
        }
        return any;
    };
    // The negation is done in int, so -32768 gives 32768 steps. With 0 no step is taken and the
    // cue is copied out as it is.
    int steps = adjust < 0 ? -adjust : adjust;
    bool forward = adjust > 0;
    for (int s = 0; s < steps; ++s) {
        Item item = impl_->DemandLoad(im->number, *im, c.module, kLines, c.item);
        // Failures return before the output is written, so the caller's cue stays as it was.
        if (!item) return 1;
        Blocks b = BlocksOf(*im, item);
        uint32_t range_pos;
        uint16_t count;
        if (!b.At(c.block, &range_pos, &count)) return 1;
        // The offsets of the block's first and last record; an empty block must not count down
        // from 0.
        uint32_t first = c.block + b.header, last = first + 6u * (count ? count - 1 : 0);
        if (forward && count && c.record < last) {
            c.record = static_cast<uint16_t>(c.record + 6);
            continue;
        }
        if (!forward && count && c.record > first) {
            c.record = static_cast<uint16_t>(c.record - 6);
            continue;
        }
        if (forward) {
            // the first record of a following block of this item
            uint32_t at = b.End(c.block, count);
            bool moved = false;
            for (; b.At(at, &range_pos, &count); at = b.End(at, count)) {
                if (count == 0) continue;
                c.block = static_cast<uint16_t>(at);
                c.record = static_cast<uint16_t>(at + b.header);
                moved = true;
                break;
            }
            if (moved) continue;
            uint16_t next = static_cast<uint16_t>(c.item + 1);
            bool wrapped = false;
            // One try more than there are items, so the search can go all the way round and come
            // back to the starting item. A module with a single item thus wraps from its last
            // record to its first.
            for (uint16_t tries = 0; tries <= items; ++tries) {
                if (next >= items) {
                    next = 0;
                    wrapped = true;
                }
                Cue to;
                if (first_of(next, false, &to)) {
                    c = to;
                    moved = true;
                    break;
                }
                ++next;
            }
            if (!moved) return 1;
            // Set once and kept: a later step that does not wrap does not clear it. The cue
            // reached is still written, so 15 reports a wrap and not a failure.
            if (wrapped) status = 15;
        } else {
            // the last record of a preceding block of this item
            uint32_t prev = UINT32_MAX;
            uint16_t prev_count = 0;
            // Blocks hold no link backwards, so they are walked from the start of the item,
            // remembering the last one with records before the current block.
            for (uint32_t at = 0; at < c.block && b.At(at, &range_pos, &count); at = b.End(at, count)) {
                if (count == 0) continue;
                prev = at;
                prev_count = count;
            }
            if (prev != UINT32_MAX) {
                c.block = static_cast<uint16_t>(prev);
                c.record = static_cast<uint16_t>(prev + b.header + 6u * (prev_count - 1));
                continue;
            }
            // Signed, so that stepping back from item 0 shows as a negative number.
            int32_t next = static_cast<int32_t>(c.item) - 1;
            bool wrapped = false, moved = false;
            for (uint16_t tries = 0; tries <= items; ++tries) {
                if (next < 0) {
                    next = items ? items - 1 : 0;
                    wrapped = true;
                }
                Cue to;
                // Going backwards enters an item at its last record, the mirror of the forward
                // case.
                if (first_of(static_cast<uint16_t>(next), true, &to)) {
                    c = to;
                    moved = true;
                    break;
                }
                --next;
            }
            if (!moved) return 1;
            if (wrapped) status = 15;
        }
    }
    WriteCue(out, c);
    return status;
}

} // namespace kelmor
