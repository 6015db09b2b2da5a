/*
 * Builds a CodeView debug block in memory from a Program. Record bodies are put together as
 * little-endian byte vectors, and one helper frames each of them with a length word, its kind and
 * padding. SymbolStream gathers a module's records and remembers their offsets, so that scope
 * ends, next links and start searches can be patched in once their targets exist. Write turns each
 * part of the program into a subsection, lays these out after the signature, and adds the
 * directory and the trailer. Start searches must be added before the procedures they are to lead
 * to.
 */
#include "tools/dbginfo/cvwriter.h"

#include <algorithm>

#include "dipplugins/nebbin/cv_format.h"

namespace cvwrite {

void Put16(Bytes *b, uint16_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes *b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutName(Bytes *b, const std::string &name) {
    // The length prefix is a single byte, so a longer name is cut to its first 255 bytes.
    size_t n = std::min<size_t>(name.size(), 255);
    b->push_back(static_cast<uint8_t>(n));
    b->insert(b->end(), name.begin(), name.begin() + static_cast<long>(n));
}
void PutNumeric(Bytes *b, uint32_t v) {
    // 0x7FFF takes two bytes as it is; 0x8000 would read as a leaf, so it becomes kLfULong and
    // four bytes.
    if (v < cv::kLfNumeric) {
        Put16(b, static_cast<uint16_t>(v));
    } else {
        Put16(b, cv::kLfULong);
        Put32(b, v);
    }
}

// The 2 stands for the record's length word, which is not in the list yet but shifts its
// alignment. A list of 3 bytes gets F3 F2 F1 (3 + 2 + 3 = 8), one of 6 bytes gets nothing.
void PadField(Bytes *b) {
    while ((b->size() + 2) % 4) b->push_back(static_cast<uint8_t>(0xF0 | (4 - (b->size() + 2) % 4)));
}

void PutInteger(Bytes *b, int64_t v, bool is_signed) {
    uint64_t u = static_cast<uint64_t>(v);
    // Values that are not negative use the unsigned leaves even for a signed type: 40000 becomes
    // kLfUShort. With is_signed false, -1 is taken as the largest 64-bit value and ends in
    // kLfUQuadword.
    if (!is_signed || v >= 0) {
        if (u < cv::kLfNumeric) return Put16(b, static_cast<uint16_t>(u));
        if (u <= 0xFFFF) return Put16(b, cv::kLfUShort), Put16(b, static_cast<uint16_t>(u));
        if (u <= 0xFFFFFFFFu) return Put16(b, cv::kLfULong), Put32(b, static_cast<uint32_t>(u));
        Put16(b, is_signed ? cv::kLfQuadword : cv::kLfUQuadword);
    } else {
        // Negative values must keep their sign in the leaf: -1 is kLfChar with 0xFF, -200 no
        // longer fits and becomes kLfShort.
        if (v >= INT8_MIN) return Put16(b, cv::kLfChar), b->push_back(static_cast<uint8_t>(v));
        if (v >= INT16_MIN) return Put16(b, cv::kLfShort), Put16(b, static_cast<uint16_t>(v));
        if (v >= INT32_MIN) return Put16(b, cv::kLfLong), Put32(b, static_cast<uint32_t>(v));
        Put16(b, cv::kLfQuadword);
    }
    Put32(b, static_cast<uint32_t>(u));
    Put32(b, static_cast<uint32_t>(u >> 32));
}

namespace {

// Overwrites four bytes that must already be there; the vector does not grow.
void Patch32(Bytes *b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void Align4(Bytes *b) {
    while (b->size() % 4) b->push_back(0);
}

// A record (length word, kind, body) padded so the next one starts aligned.
void AppendRecord(Bytes *out, uint16_t kind, const Bytes &body) {
    // The length word counts the kind, the body and the padding but not itself, so it is length +
    // 2 that must round to 4. A body of 5 bytes gives length 7 and padded 10: 12 bytes in all, the
    // last 3 of them zero.
    size_t length = 2 + body.size();
    size_t padded = (length + 2 + 3) / 4 * 4 - 2;
    Put16(out, static_cast<uint16_t>(padded));
    Put16(out, kind);
    out->insert(out->end(), body.begin(), body.end());
    for (size_t i = length; i < padded; ++i) out->push_back(0);
}

} // namespace

// The signature takes the first four bytes, so no record lies at offset 0 and a 0 in a link field
// can mean "none".
SymbolStream::SymbolStream() { Put32(&bytes_, cv::kSymbolsSignature); }

uint32_t SymbolStream::Add(uint16_t kind, const Bytes &body) {
    uint32_t at = static_cast<uint32_t>(bytes_.size());
    AppendRecord(&bytes_, kind, body);
    return at;
}

// Begins a chain for the segment. The offset field stays 0 until Finish, and remains so when no
// procedure of the segment follows.
void SymbolStream::AddStartSearch(uint16_t segment) {
    Bytes b;
    Put32(&b, 0);
    Put16(&b, segment);
    chains_.push_back({segment, Add(cv::kSStartSearch, b), {}});
}

uint32_t SymbolStream::OpenProcedure(bool global, uint32_t offset, uint16_t segment, uint32_t length,
                                     uint32_t debug_start, uint32_t debug_end, uint16_t type,
                                     const std::string &name) {
    Bytes b;
    // Offset of the enclosing scope's record, or 0 at the outermost level.
    Put32(&b, open_.empty() ? 0 : open_.back());
    Put32(&b, 0); // end, patched by End
    Put32(&b, 0); // next, patched by Finish
    Put32(&b, length);
    Put32(&b, debug_start);
    Put32(&b, debug_end);
    Put32(&b, offset);
    Put16(&b, segment);
    Put16(&b, type);
    b.push_back(0); // flags
    PutName(&b, name);
    uint32_t at = Add(global ? cv::kSGProc32 : cv::kSLProc32, b);
    open_.push_back(at);
    // Only chains that exist by now take the procedure; they keep the order of opening, which
    // becomes the order of the next links.
    for (Chain &c : chains_)
        if (c.segment == segment) c.procedures.push_back(at);
    return at;
}

uint32_t SymbolStream::OpenBlock(uint32_t offset, uint16_t segment, uint32_t length) {
    Bytes b;
    // Parent and end come first here as in a procedure record, which lets End patch either kind at
    // the same field offset. A block has no next link and joins no chain.
    Put32(&b, open_.empty() ? 0 : open_.back());
    Put32(&b, 0);
    Put32(&b, length);
    Put32(&b, offset);
    Put16(&b, segment);
    PutName(&b, "");
    uint32_t at = Add(cv::kSBlock32, b);
    open_.push_back(at);
    return at;
}

void SymbolStream::End() {
    // An End without an open scope adds no record.
    if (open_.empty()) return;
    uint32_t end = Add(cv::kSEnd, {});
    // The opener learns where its end record lies; only then does the scope below it become the
    // innermost again.
    Patch32(&bytes_, open_.back() + cv::kProc32End, end);
    open_.pop_back();
}

Bytes SymbolStream::Finish() const {
    // The links go into a copy, so the stream itself is unchanged and can still grow. With
    // procedures at 20, 80 and 140, the start search gets 20, the first links to 80, the second to
    // 140, and the third keeps 0.
    Bytes out = bytes_;
    for (const Chain &c : chains_) {
        if (c.procedures.empty()) continue;
        Patch32(&out, c.search + cv::kSearchOffset, c.procedures.front());
        for (size_t i = 0; i + 1 < c.procedures.size(); ++i)
            Patch32(&out, c.procedures[i] + cv::kProc32Next, c.procedures[i + 1]);
    }
    return out;
}

GlobalRecord ProcRef(uint16_t module, uint32_t record, const std::string &name, uint16_t segment, uint32_t offset) {
    GlobalRecord g;
    g.kind = cv::kSProcRef;
    // The body carries no name, unlike that of Data32; the name is kept beside it for the name
    // hash alone.
    Put32(&g.body, 0); // checksum of the name, not used
    Put32(&g.body, record);
    Put16(&g.body, module);
    g.name = name;
    g.segment = segment;
    g.offset = offset;
    return g;
}

GlobalRecord Data32(uint16_t kind, uint32_t offset, uint16_t segment, uint16_t type, const std::string &name) {
    GlobalRecord g;
    g.kind = kind;
    Put32(&g.body, offset);
    Put16(&g.body, segment);
    Put16(&g.body, type);
    PutName(&g.body, name);
    g.name = name;
    g.segment = segment;
    g.offset = offset;
    return g;
}

namespace {

// Buckets of {symbol offset, key}: u16 count, pad, u32 offsets of each
// bucket's entries (from the first entry), u32 counts, then the entries.
Bytes HashTable(uint16_t buckets, const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> &table) {
    Bytes b;
    Put16(&b, buckets);
    Put16(&b, 0);
    uint32_t at = 0;
    // Offsets are running byte counts at 8 bytes an entry: buckets of 2, 0 and 1 entries start at
    // 0, 16 and 16. An empty bucket shares its offset with the next one, and its count of 0 tells
    // them apart.
    for (const auto &bucket : table) {
        Put32(&b, at);
        at += static_cast<uint32_t>(8 * bucket.size());
    }
    for (const auto &bucket : table) Put32(&b, static_cast<uint32_t>(bucket.size()));
    for (const auto &bucket : table)
        for (const auto &e : bucket) {
            Put32(&b, e.first);
            Put32(&b, e.second);
        }
    return b;
}

Bytes GlobalTable(const std::vector<GlobalRecord> &records, size_t segments, bool addresses) {
    Bytes symbols;
    std::vector<uint32_t> at;
    for (const GlobalRecord &r : records) {
        // Hash entries refer to a record by its offset from the first record of this table, so the
        // offset is taken before appending.
        at.push_back(static_cast<uint32_t>(symbols.size()));
        AppendRecord(&symbols, r.kind, r.body);
    }
    // Aims at about four records a bucket: 10 records give 3 buckets. An empty table still gets
    // one, so the modulo below has a divisor.
    uint16_t buckets = static_cast<uint16_t>(std::clamp<size_t>(records.size() / 4 + 1, 1, 4093));
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> names(buckets);
    for (size_t i = 0; i < records.size(); ++i) {
        // A record without a name is still written but cannot be found through the name hash.
        if (records[i].name.empty()) continue;
        uint32_t h = cv::NameHash(records[i].name.data(), records[i].name.size());
        names[h % buckets].push_back({at[i], h});
    }
    Bytes name_hash = HashTable(buckets, names);
    Bytes addr_hash;
    if (addresses) {
        // One bucket per segment, where segment n uses bucket n - 1. Records with segment 0 or a
        // number beyond the table are left out.
        std::vector<std::vector<std::pair<uint32_t, uint32_t>>> by_segment(segments);
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].segment >= 1 && records[i].segment <= segments)
                by_segment[records[i].segment - 1u].push_back({at[i], records[i].offset});
        // Entries of a segment go by rising offset; records at the same offset keep their input
        // order.
        for (auto &s : by_segment)
            std::stable_sort(s.begin(), s.end(), [](auto &a, auto &b) { return a.second < b.second; });
        addr_hash = HashTable(static_cast<uint16_t>(segments), by_segment);
    }
    Bytes b;
    Put16(&b, cv::kNameHashKind);
    // Without an address hash both its kind and its size below are 0.
    Put16(&b, addresses ? cv::kAddrHashKind : 0);
    Put32(&b, static_cast<uint32_t>(symbols.size()));
    Put32(&b, static_cast<uint32_t>(name_hash.size()));
    Put32(&b, static_cast<uint32_t>(addr_hash.size()));
    b.insert(b.end(), symbols.begin(), symbols.end());
    b.insert(b.end(), name_hash.begin(), name_hash.end());
    b.insert(b.end(), addr_hash.begin(), addr_hash.end());
    return b;
}

Bytes ModuleSubsection(const Module &m) {
    Bytes b;
    Put16(&b, 0); // overlay
    Put16(&b, 0); // library
    Put16(&b, static_cast<uint16_t>(m.code.size()));
    Put16(&b, cv::kModuleStyle);
    for (const Segment &s : m.code) {
        Put16(&b, s.frame);
        Put16(&b, 0);
        Put32(&b, s.offset);
        Put32(&b, s.length);
    }
    PutName(&b, m.name);
    return b;
}

// Source lines: the header, then each file record followed by its line
// blocks (one block per file: a file's lines lie in one segment).
Bytes SourceSubsection(const Module &m) {
    size_t files = m.files.size();
    Bytes head;
    Put16(&head, static_cast<uint16_t>(files));
    Put16(&head, static_cast<uint16_t>(m.code.size()));
    // Two counts (4 bytes), an offset per file, a start and end per segment, and a number per
    // segment. One file and one segment make 18, rounded to 20. It must match what is put into
    // head below, because the file offsets are worked out from it first.
    size_t header_size = 4 + 4 * files + 8 * m.code.size() + 2 * m.code.size();
    header_size = (header_size + 3) / 4 * 4;
    Bytes body;
    std::vector<uint32_t> file_at;
    for (const SourceFile &f : m.files) {
        uint32_t at = static_cast<uint32_t>(header_size + body.size());
        file_at.push_back(at);
        Bytes rec;
        Put16(&rec, 1);
        Put16(&rec, 0);
        size_t name_len = std::min<size_t>(f.name.size(), 255);
        // Segment count and pad, one block offset, the address range, then the name with its
        // length byte. For "a.c" this is 20, which is also where the line block starts.
        size_t rec_size = (4 + 4 + 8 + 1 + name_len + 3) / 4 * 4;
        Put32(&rec, at + static_cast<uint32_t>(rec_size));
        uint32_t lo = f.lines.empty() ? 0 : f.lines.front().first;
        // Relies on the lines being sorted by offset; front and back are taken as the range.
        uint32_t hi = std::max(f.end, f.lines.empty() ? 0 : f.lines.back().first);
        Put32(&rec, lo);
        Put32(&rec, hi);
        PutName(&rec, f.name);
        Align4(&rec);
        Put16(&rec, f.segment);
        Put16(&rec, static_cast<uint16_t>(f.lines.size()));
        // All offsets come first, then all line numbers. An odd number of lines leaves two bytes
        // over, which the padding fills so that the next file starts aligned.
        for (const auto &l : f.lines) Put32(&rec, l.first);
        for (const auto &l : f.lines) Put16(&rec, l.second);
        Align4(&rec);
        body.insert(body.end(), rec.begin(), rec.end());
    }
    for (uint32_t a : file_at) Put32(&head, a);
    for (const Segment &s : m.code) {
        Put32(&head, s.offset);
        Put32(&head, s.offset + s.length);
    }
    for (const Segment &s : m.code) Put16(&head, s.frame);
    Align4(&head);
    head.insert(head.end(), body.begin(), body.end());
    return head;
}

Bytes SegmentMap(const std::vector<Segment> &segments) {
    Bytes b;
    Put16(&b, static_cast<uint16_t>(segments.size()));
    Put16(&b, static_cast<uint16_t>(segments.size()));
    for (const Segment &s : segments) {
        Put16(&b, s.flags);
        Put16(&b, 0);
        Put16(&b, 0);
        Put16(&b, s.frame);
        Put16(&b, 0xFFFF);
        Put16(&b, 0xFFFF);
        Put32(&b, s.offset);
        Put32(&b, s.length);
    }
    return b;
}

Bytes GlobalTypes(const std::vector<Bytes> &types) {
    Bytes records;
    std::vector<uint32_t> at;
    // A record's place in the vector fixes its type index, so order must be kept. The first two
    // bytes are the leaf and become the record's kind; Write has checked that they exist.
    for (const Bytes &t : types) {
        at.push_back(static_cast<uint32_t>(records.size()));
        uint16_t leaf = static_cast<uint16_t>(t[0] | (t[1] << 8));
        AppendRecord(&records, leaf, Bytes(t.begin() + 2, t.end()));
    }
    Bytes b;
    Put32(&b, 1); // flags: signature
    Put32(&b, static_cast<uint32_t>(types.size()));
    for (uint32_t a : at) Put32(&b, a);
    b.insert(b.end(), records.begin(), records.end());
    return b;
}

// A subsection waiting for its place in the block; module is kNoModule for those that belong to
// the whole program.
struct Entry {
    uint16_t kind, module;
    Bytes data;
};

} // namespace

bool Write(const Program &p, Bytes *out, std::string *error) {
    // Modules are numbered from 1 in 16 bits, and kNoModule itself must not be used as a number.
    if (p.modules.size() >= cv::kNoModule) {
        *error = "too many modules";
        return false;
    }
    for (const Bytes &t : p.types)
        if (t.size() < 2 || t.size() > 0xFFF0) {
            *error = "a type record of bad size";
            return false;
        }
    std::vector<Entry> entries;
    // The module subsections of all modules come before any symbols or lines.
    for (size_t i = 0; i < p.modules.size(); ++i) {
        uint16_t m = static_cast<uint16_t>(i + 1);
        entries.push_back({cv::kSstModule, m, ModuleSubsection(p.modules[i])});
    }
    for (size_t i = 0; i < p.modules.size(); ++i) {
        uint16_t m = static_cast<uint16_t>(i + 1);
        entries.push_back({cv::kSstAlignSym, m, p.modules[i].symbols.Finish()});
        if (!p.modules[i].files.empty()) entries.push_back({cv::kSstSrcModule, m, SourceSubsection(p.modules[i])});
    }
    entries.push_back({cv::kSstGlobalSym, cv::kNoModule, GlobalTable(p.globals, p.segments.size(), true)});
    entries.push_back({cv::kSstGlobalPub, cv::kNoModule, GlobalTable(p.publics, p.segments.size(), true)});
    entries.push_back({cv::kSstStaticSym, cv::kNoModule, GlobalTable(p.statics, p.segments.size(), false)});
    if (!p.types.empty()) entries.push_back({cv::kSstGlobalTypes, cv::kNoModule, GlobalTypes(p.types)});
    entries.push_back({cv::kSstSegMap, cv::kNoModule, SegmentMap(p.segments)});

    Bytes block(cv::kSignature, cv::kSignature + 4);
    // Place of the directory's offset, patched once the subsections are laid out. Offsets count
    // from the start of this block, so it can be appended to a file of any length.
    Put32(&block, 0);
    std::vector<uint32_t> at;
    for (const Entry &e : entries) {
        Align4(&block);
        at.push_back(static_cast<uint32_t>(block.size()));
        block.insert(block.end(), e.data.begin(), e.data.end());
    }
    Align4(&block);
    Patch32(&block, 4, static_cast<uint32_t>(block.size()));
    Put16(&block, cv::kDirHeaderSize);
    Put16(&block, cv::kDirEntrySize);
    Put32(&block, static_cast<uint32_t>(entries.size()));
    Put32(&block, 0);
    Put32(&block, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        Put16(&block, entries[i].kind);
        Put16(&block, entries[i].module);
        Put32(&block, at[i]);
        Put32(&block, static_cast<uint32_t>(entries[i].data.size()));
    }
    block.insert(block.end(), cv::kSignature, cv::kSignature + 4);
    // The 4 counts this very field, so the value is the block's whole length: going back that far
    // from the end reaches the first signature.
    Put32(&block, static_cast<uint32_t>(block.size() + 4));
    out->insert(out->end(), block.begin(), block.end());
    return true;
}

} // namespace cvwrite
