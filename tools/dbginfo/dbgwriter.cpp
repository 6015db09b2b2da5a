/*
 * Converts between a Debug description, its binary layout and its readable text. ParseDescription
 * reads the text line by line, each line adding to the section, module or item opened last, and
 * Describe prints a Debug in the same words. Write puts the language names and segment values
 * first, then each section, then a trailer with the sizes needed to find them again. Within a
 * section positions count from its first byte, and the layout of the address table is worked out
 * before the line items that refer to it, although the table is written last.
 */
#include "tools/dbginfo/dbgwriter.h"

#include <array>
#include <cstdlib>
#include <sstream>

namespace dbginfo {
namespace {

constexpr size_t kMaxItem = 65511;

void Put8(std::vector<uint8_t> *b, uint8_t v) { b->push_back(v); }
void PutAt32(std::vector<uint8_t> *b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Returns false so that a caller can report and leave in one statement; error may be null.
bool Fail(std::string *error, const std::string &msg) {
    if (error) *error = msg;
    return false;
}

std::vector<uint8_t> LinesItem(const std::vector<LineBlock> &blocks, const std::vector<uint32_t> &entry_pos,
                               const std::vector<uint32_t> &record_first, int version, bool *ok) {
    std::vector<uint8_t> b;
    for (const LineBlock &blk : blocks) {
        uint32_t pos = 0;
        // record_first has a closing element, so the entries of record r run from record_first[r]
        // up to record_first[r + 1]. With records of 2 and 3 entries it holds 0, 2, 5: entry 2 of
        // record 1 is number 4, while entry 2 of record 0 does not exist and clears ok.
        if (blk.addr_record + 1 < record_first.size() &&
            record_first[blk.addr_record] + blk.addr_entry < record_first[blk.addr_record + 1]) {
            pos = entry_pos[record_first[blk.addr_record] + blk.addr_entry];
        } else {
            *ok = false;
        }
        // Layout 2 holds the entry's position in 16 bits, layout 3 in 32.
        if (version == 2) Put16(&b, static_cast<uint16_t>(pos));
        else Put32(&b, pos);
        Put16(&b, static_cast<uint16_t>(blk.lines.size()));
        for (auto &[line, off] : blk.lines) {
            Put16(&b, line);
            Put32(&b, off);
        }
    }
    return b;
}

std::vector<uint8_t> FileTableBytes(const SourceFileTable &t) {
    std::vector<uint8_t> b;
    Put16(&b, static_cast<uint16_t>(t.maps.size()));
    for (const SourceMap &m : t.maps) {
        Put16(&b, m.key);
        Put16(&b, m.file_index);
        Put16(&b, m.first_line);
        Put16(&b, 0);
    }
    Put16(&b, static_cast<uint16_t>(t.files.size()));
    // Name offsets count from the first name, each name with its closing zero: "a.c" and "b.c" get
    // 0 and 4. The names follow in the same order.
    uint16_t off = 0;
    for (const std::string &f : t.files) {
        Put16(&b, off);
        off = static_cast<uint16_t>(off + f.size() + 1);
    }
    for (const std::string &f : t.files) {
        b.insert(b.end(), f.begin(), f.end());
        b.push_back(0);
    }
    return b;
}

// Patches the position of the source-file table into the first 0x13 record.
void PatchFileTableRef(std::vector<uint8_t> *item0, uint32_t position) {
    size_t at = 0;
    while (at + 2 <= item0->size()) {
        uint8_t len = (*item0)[at];
        // A length counts its own byte and the kind, so less than 2 is no record, and 0 would keep
        // the loop in place forever.
        if (len < 2) return;
        // The record must have room for four bytes after its length and kind. If none qualifies,
        // the item stays unchanged.
        if ((*item0)[at + 1] == 0x13 && len >= 6 && at + 6 <= item0->size()) {
            PutAt32(item0, at + 2, position);
            return;
        }
        at += len;
    }
}

struct SectionBytes {
    std::vector<uint8_t> b;
};

bool WriteSection(const Debug &d, const Section &s, uint16_t id, std::vector<uint8_t> *out, std::string *error) {
    const int v = d.version;
    // The first 18 bytes are the section header, filled in at the end. Reserving them now makes
    // every b.size() below a position within the section.
    std::vector<uint8_t> b(18, 0);

    // Address table layout first: line blocks refer to its entries.
    std::vector<uint32_t> entry_pos, record_first;
    // Position within the address table. A record has an 8-byte head (start, segment, count) and 6
    // bytes per entry (length, owner), so records of 2 and 1 entries put their entries at 8, 14
    // and 28. These sizes must agree with the writing loop further down.
    uint32_t apos = 0;
    for (const AddrRecord &r : s.addresses) {
        record_first.push_back(static_cast<uint32_t>(entry_pos.size()));
        for (size_t e = 0; e < r.entries.size(); ++e) entry_pos.push_back(apos + 8 + 6 * static_cast<uint32_t>(e));
        apos += 8 + 6 * static_cast<uint32_t>(r.entries.size());
    }
    // Closes the last record's run, which LinesItem needs for its range check.
    record_first.push_back(static_cast<uint32_t>(entry_pos.size()));

    // Items, kind by kind, module by module: the order the loader expects.
    struct Info {
        uint32_t offset = 0;
        uint32_t count = 0;
    };
    // What a module record says of each kind. In layout 2 this is the item's position and its size
    // in bytes, in layout 3 the position of its first link-table entry and the number of items.
    std::vector<std::array<Info, 3>> infos(s.modules.size());
    std::vector<uint32_t> item_positions; // in link-table order
    // For each kind and module, the index in item_positions where its items begin; turned into a
    // position once the link table has its place.
    std::vector<std::vector<uint32_t>> first_entry(3, std::vector<uint32_t>(s.modules.size(), 0));
    for (int kind = 0; kind < 3; ++kind) {
        for (size_t m = 0; m < s.modules.size(); ++m) {
            const Module &mod = s.modules[m];
            std::vector<std::vector<uint8_t>> items;
            if (kind == 0) items = mod.locals;
            if (kind == 1) {
                items = mod.types;
                if (mod.source_files) {
                    // The file table is stored at the end of the last types item, so a module
                    // without types gets an empty item to hold it.
                    if (items.empty()) items.emplace_back();
                    uint32_t before = 0;
                    // The table's position counts through all types items as if joined: items of
                    // 100 and 40 bytes put it at 140. It has to be taken before the table is
                    // appended, while the last item still has its own size.
                    for (size_t i = 0; i + 1 < items.size(); ++i) before += static_cast<uint32_t>(items[i].size());
                    PatchFileTableRef(&items[0], before + static_cast<uint32_t>(items.back().size()));
                    std::vector<uint8_t> t = FileTableBytes(*mod.source_files);
                    items.back().insert(items.back().end(), t.begin(), t.end());
                }
            }
            if (kind == 2) {
                for (const auto &blocks : mod.lines) {
                    bool ok = true;
                    items.push_back(LinesItem(blocks, entry_pos, record_first, v, &ok));
                    if (!ok) return Fail(error, "line block names a missing address entry in module " + mod.name);
                }
            }
            // In layout 2 the module record points straight at the item, with no link table to
            // list further ones.
            if (v == 2 && items.size() > 1) return Fail(error, "layout version 2 holds one item per kind: " + mod.name);
            first_entry[kind][m] = static_cast<uint32_t>(item_positions.size());
            for (const auto &item : items) {
                // The limit also keeps an item's size within the 16-bit count that layout 2 writes
                // for it.
                if (item.size() > kMaxItem) return Fail(error, "item larger than 65511 bytes in module " + mod.name);
                item_positions.push_back(static_cast<uint32_t>(b.size()));
                b.insert(b.end(), item.begin(), item.end());
            }
            Info &info = infos[m][kind];
            if (v == 2) {
                // An empty item is recorded like a missing one, with offset and count 0.
                if (!items.empty() && !items[0].empty()) {
                    info.offset = item_positions.back();
                    info.count = static_cast<uint32_t>(items[0].size());
                }
            } else {
                info.count = static_cast<uint32_t>(items.size());
            }
        }
    }
    uint32_t items_end = static_cast<uint32_t>(b.size());
    if (v == 3 && !item_positions.empty()) {
        uint32_t table = static_cast<uint32_t>(b.size());
        // One position per item, in the order written. The items lie end to end, so an item's size
        // is the next position less its own, and the last one needs the closing value.
        for (uint32_t p : item_positions) Put32(&b, p);
        Put32(&b, items_end); // closes the last run
        Put32(&b, items_end); // the loader reads one entry beyond
        // Each entry is 4 bytes: with the table at 300, a module whose lines begin at entry 5 gets
        // 320. A kind without items keeps offset 0.
        for (size_t m = 0; m < s.modules.size(); ++m)
            for (int kind = 0; kind < 3; ++kind)
                if (infos[m][kind].count != 0) infos[m][kind].offset = table + 4 * first_entry[kind][m];
    }

    uint32_t mod_offset = static_cast<uint32_t>(b.size());
    std::vector<uint32_t> module_record_pos;
    for (size_t m = 0; m < s.modules.size(); ++m) {
        const Module &mod = s.modules[m];
        // Kept relative to the module table, the form in which layout 2 names an owner.
        module_record_pos.push_back(static_cast<uint32_t>(b.size()) - mod_offset);
        // A language is named by the byte offset of its name in the language table: with "C" and
        // "C++" listed, these are 0 and 2. Write has added each module's language to the list
        // before this search.
        uint16_t lang = 0;
        bool found = false;
        for (const std::string &l : d.languages) {
            if (l == mod.language) {
                found = true;
                break;
            }
            lang = static_cast<uint16_t>(lang + l.size() + 1);
        }
        if (!found) return Fail(error, "language not listed: " + mod.language);
        Put16(&b, lang);
        for (int kind = 0; kind < 3; ++kind) {
            Put32(&b, infos[m][kind].offset);
            Put16(&b, static_cast<uint16_t>(infos[m][kind].count));
        }
        if (mod.name.size() > 255) return Fail(error, "module name longer than 255 bytes");
        Put8(&b, static_cast<uint8_t>(mod.name.size()));
        b.insert(b.end(), mod.name.begin(), mod.name.end());
    }
    // Turns a module's index into what the layout stores: the position of its record in layout 2,
    // the index itself in layout 3. A negative or too large index becomes 0xFFFF.
    auto owner_of = [&](int index) -> uint16_t {
        if (index < 0 || static_cast<size_t>(index) >= s.modules.size()) return 0xFFFF;
        return v == 2 ? static_cast<uint16_t>(module_record_pos[static_cast<size_t>(index)])
                      : static_cast<uint16_t>(index);
    };
    uint32_t gbl_offset = static_cast<uint32_t>(b.size());
    for (const Global &g : s.globals) {
        Put32(&b, g.offset);
        Put16(&b, g.segment);
        Put16(&b, owner_of(g.module));
        if (v == 3) Put8(&b, g.flags);
        if (g.name.empty() || g.name.size() > 255) return Fail(error, "global name empty or longer than 255 bytes");
        Put8(&b, static_cast<uint8_t>(g.name.size()));
        b.insert(b.end(), g.name.begin(), g.name.end());
    }
    uint32_t addr_offset = static_cast<uint32_t>(b.size());
    for (const AddrRecord &r : s.addresses) {
        Put32(&b, r.start);
        Put16(&b, r.segment);
        // The top bit marks a shared record, which leaves 15 bits for the number of entries.
        Put16(&b, static_cast<uint16_t>(r.entries.size() | (r.shared ? 0x8000 : 0)));
        for (const AddrEntry &e : r.entries) {
            Put32(&b, e.length);
            Put16(&b, owner_of(e.owner));
        }
    }
    if (s.modules.empty()) mod_offset = gbl_offset = addr_offset = 18;
    else if (s.addresses.empty()) return Fail(error, "a section with modules needs an address table");
    uint32_t size = static_cast<uint32_t>(b.size());
    // The offsets and the size are known only now that the tables are in place.
    PutAt32(&b, 0, mod_offset);
    PutAt32(&b, 4, gbl_offset);
    PutAt32(&b, 8, addr_offset);
    PutAt32(&b, 12, size);
    b[16] = static_cast<uint8_t>(id);
    b[17] = static_cast<uint8_t>(id >> 8);
    out->insert(out->end(), b.begin(), b.end());
    return true;
}

void PutTrailer(std::vector<uint8_t> *b, uint16_t sig, const Trailer &t, int version, uint16_t lang_size,
                uint16_t seg_size, uint32_t debug_size) {
    Put16(b, sig);
    // A negative exe_major means the description gave none; the layout version takes its place.
    Put8(b, static_cast<uint8_t>(t.exe_major < 0 ? version : t.exe_major));
    Put8(b, static_cast<uint8_t>(t.exe_minor));
    Put8(b, static_cast<uint8_t>(t.obj_major));
    Put8(b, static_cast<uint8_t>(t.obj_minor));
    Put16(b, lang_size);
    Put16(b, seg_size);
    Put32(b, debug_size);
}

} // namespace

void Put16(std::vector<uint8_t> *b, uint16_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t> *b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Indexes below 0x80 take one byte. Others take two, high byte first with its top bit set as the
// mark: 0x1234 becomes 92 34. That bit is lost to the value, so an index must not exceed 0x7FFF.
void PutIndex(std::vector<uint8_t> *b, uint16_t index) {
    if (index < 0x80) {
        b->push_back(static_cast<uint8_t>(index));
    } else {
        b->push_back(static_cast<uint8_t>(0x80 | (index >> 8)));
        b->push_back(static_cast<uint8_t>(index));
    }
}
void AppendRecord(std::vector<uint8_t> *item, uint8_t kind, const std::vector<uint8_t> &body) {
    // The length byte counts itself and the kind, so a body may have at most 253 bytes; the caller
    // has to see to that.
    item->push_back(static_cast<uint8_t>(body.size() + 2));
    item->push_back(kind);
    item->insert(item->end(), body.begin(), body.end());
}

bool Write(const Debug &d, std::vector<uint8_t> *out, std::string *error) {
    // Works on a copy, since languages that only modules name are added to the list. They go to
    // its end in order of first use, so the offsets of the listed ones do not move.
    Debug desc = d;
    for (const Section &s : desc.sections)
        for (const Module &m : s.modules) {
            bool listed = false;
            for (const std::string &l : desc.languages) listed = listed || l == m.language;
            if (!listed) desc.languages.push_back(m.language);
        }
    std::vector<uint8_t> b;
    for (const std::string &l : desc.languages) {
        b.insert(b.end(), l.begin(), l.end());
        b.push_back(0);
    }
    // The tables carry no length of their own; the trailer gives both sizes.
    uint16_t lang_size = static_cast<uint16_t>(b.size());
    for (uint16_t s : desc.segments) Put16(&b, s);
    uint16_t seg_size = static_cast<uint16_t>(2 * desc.segments.size());
    for (size_t i = 0; i < desc.sections.size(); ++i) {
        const Section &s = desc.sections[i];
        // A section without an id of its own is numbered by its place, from 0.
        uint16_t id = static_cast<uint16_t>(s.id < 0 ? static_cast<int>(i) : s.id);
        // On failure nothing has been added to out yet.
        if (!WriteSection(desc, s, id, &b, error)) return false;
    }
    // The 14 is the size of the trailer, so the value is the distance from the end of the trailer
    // back to the first byte of the block.
    uint32_t debug_size = static_cast<uint32_t>(b.size() + 14);
    PutTrailer(&b, 0x8386, desc.trailer, desc.version, lang_size, seg_size, debug_size);
    for (const StepOver &so : desc.step_overs) {
        // The size includes a 14-byte tail shaped like the trailer: signature, eight bytes, then
        // the size as the last four. A size of 20 gives 6 filler bytes and the tail; anything
        // below 14 is raised to it. Going back by the size from the end passes over the whole
        // block.
        uint32_t n = so.size < 14 ? 14 : so.size;
        b.insert(b.end(), n - 14, 0xCC);
        Put16(&b, so.signature);
        b.insert(b.end(), 8, 0);
        Put32(&b, n);
    }
    out->insert(out->end(), b.begin(), b.end());
    return true;
}

// ---------------------------------------------------------------------------
// The readable description.

namespace {

std::string Hex(const uint8_t *b, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

void DescribeItem(std::ostringstream &o, const char *kind, const std::vector<uint8_t> &item) {
    o << kind << "\n";
    size_t at = 0;
    // Splits the item as long as a whole record fits. What remains, such as a file table or a
    // broken record, is printed as raw bytes, so no byte is dropped: 03 10 AA 00 becomes "rec 0x10
    // hex:aa" and "raw hex:00".
    while (at + 2 <= item.size() && item[at] >= 2 && at + item[at] <= item.size()) {
        // The stream is set back to decimal at once, because the numbers printed elsewhere carry
        // no prefix.
        o << "rec 0x" << std::hex << int(item[at + 1]) << std::dec;
        if (item[at] > 2) o << " hex:" << Hex(item.data() + at + 2, item[at] - 2u);
        o << "\n";
        at += item[at];
    }
    if (at < item.size()) o << "raw hex:" << Hex(item.data() + at, item.size() - at) << "\n";
}

} // namespace

std::string Describe(const Debug &d) {
    std::ostringstream o;
    o << "version " << d.version << "\n";
    for (const std::string &l : d.languages) o << "language " << l << "\n";
    if (!d.segments.empty()) {
        o << "segment";
        for (uint16_t s : d.segments) o << " " << s;
        o << "\n";
    }
    for (const Section &s : d.sections) {
        o << "section" << (s.id >= 0 ? " id=" + std::to_string(s.id) : "") << "\n";
        for (const Module &m : s.modules) {
            o << "module " << m.language << " \"" << m.name << "\"\n";
            for (const auto &item : m.locals) DescribeItem(o, "locals", item);
            for (const auto &item : m.types) DescribeItem(o, "types", item);
            if (m.source_files) {
                for (const SourceMap &sm : m.source_files->maps)
                    o << "srcmap " << sm.key << " " << sm.file_index << " " << sm.first_line << "\n";
                for (const std::string &f : m.source_files->files) o << "srcfile \"" << f << "\"\n";
            }
            for (const auto &blocks : m.lines) {
                o << "lines\n";
                for (const LineBlock &b : blocks) {
                    o << "block " << b.addr_record << " " << b.addr_entry << "\n";
                    for (auto &[line, off] : b.lines) o << "line " << line << " " << off << "\n";
                }
            }
        }
        // The fields come in the order in which ParseDescription takes them: segment, offset,
        // module, flags, name.
        for (const Global &g : s.globals)
            o << "global " << g.segment << " " << g.offset << " " << g.module << " " << int(g.flags) << " \"" << g.name
              << "\"\n";
        for (const AddrRecord &r : s.addresses) {
            o << "addr " << r.segment << " " << r.start << (r.shared ? " shared" : "") << "\n";
            for (const AddrEntry &e : r.entries)
                o << "entry " << e.length << " " << (e.owner < 0 ? std::string("-") : std::to_string(e.owner)) << "\n";
        }
    }
    return o.str();
}

namespace {

std::vector<std::string> Tokens(const std::string &line) {
    std::vector<std::string> t;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // A comment starts only where a word could start; a '#' within a word or within quotes
        // belongs to it.
        if (line[i] == '#') break;
        if (line[i] == '"') {
            size_t j = line.find('"', i + 1);
            // A quote that is not closed runs to the end of the line. There is no escape, so a
            // text cannot contain a quote.
            if (j == std::string::npos) j = line.size();
            // The quotes stay on the word, so that later steps can tell text from a field; Unquote
            // takes them off.
            t.push_back(line.substr(i, j - i + 1));
            i = j + 1;
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        t.push_back(line.substr(i, j - i));
        i = j;
    }
    return t;
}

// Accepts decimal, hexadecimal with 0x and, after a leading 0, octal: "010" is 8. The whole word
// must be used up, so "12x" is refused.
bool Number(const std::string &s, long long *v) {
    if (s.empty()) return false;
    char *end = nullptr;
    *v = std::strtoll(s.c_str(), &end, 0);
    return *end == 0;
}

std::string Unquote(const std::string &s) {
    // Removes the closing quote only if there is one: an unclosed "abc keeps all three letters.
    if (s.size() >= 2 && s.front() == '"') return s.substr(1, s.size() - 2 + (s.back() == '"' ? 0 : 1));
    return s;
}

bool RecordBody(const std::vector<std::string> &t, size_t from, std::vector<uint8_t> *body) {
    for (size_t i = from; i < t.size(); ++i) {
        const std::string &tok = t[i];
        // Words from Tokens are not empty, so the first character exists. Text goes in as bare
        // bytes, without a length or a closing zero; a record that needs one spells it out as a
        // field.
        if (tok[0] == '"') {
            std::string s = Unquote(tok);
            body->insert(body->end(), s.begin(), s.end());
            continue;
        }
        size_t colon = tok.find(':');
        if (colon == std::string::npos) return false;
        std::string kind = tok.substr(0, colon), value = tok.substr(colon + 1);
        if (kind == "hex") {
            // Two digits make a byte, so an odd number of digits is refused.
            if (value.size() % 2) return false;
            for (size_t k = 0; k < value.size(); k += 2)
                body->push_back(static_cast<uint8_t>(std::strtoul(value.substr(k, 2).c_str(), nullptr, 16)));
            continue;
        }
        long long v;
        if (!Number(value, &v)) return false;
        // Signed and unsigned names share a branch because only the low bytes are kept: s8:-1 and
        // u8:255 both give FF.
        if (kind == "u8" || kind == "s8") body->push_back(static_cast<uint8_t>(v));
        else if (kind == "u16" || kind == "s16") Put16(body, static_cast<uint16_t>(v));
        else if (kind == "u32" || kind == "s32") Put32(body, static_cast<uint32_t>(v));
        else if (kind == "u64") {
            Put32(body, static_cast<uint32_t>(v));
            Put32(body, static_cast<uint32_t>(static_cast<unsigned long long>(v) >> 32));
        } else if (kind == "idx") PutIndex(body, static_cast<uint16_t>(v));
        else return false;
    }
    return true;
}

} // namespace

bool ParseDescription(std::string_view text, Debug *d, std::string *error) {
    std::istringstream in{std::string(text)};
    std::string line;
    int n = 0;
    // At most one of these is set: the item that rec and raw add to, or the one for block and
    // line. Both point into vectors inside d, so a new section or module, which may move those
    // vectors, clears them.
    std::vector<uint8_t> *item = nullptr;
    std::vector<LineBlock> *lines = nullptr;
    auto fail = [&](const std::string &msg) { return Fail(error, "line " + std::to_string(n) + ": " + msg); };
    // The current section and module are looked up anew each time, as a kept pointer would not
    // survive the growth of the vectors.
    auto section = [&]() -> Section * { return d->sections.empty() ? nullptr : &d->sections.back(); };
    auto module = [&]() -> Module * {
        Section *s = section();
        return (s == nullptr || s->modules.empty()) ? nullptr : &s->modules.back();
    };
    while (std::getline(in, line)) {
        ++n;
        std::vector<std::string> t = Tokens(line);
        if (t.empty()) continue;
        const std::string &k = t[0];
        long long a = 0, b = 0, c = 0, e = 0;
        // Each branch checks the number of words and reads its numbers in the condition itself. A
        // known word with the wrong fields therefore falls through to the last branch and is
        // reported as unreadable. On failure d keeps what was read so far.
        if (k == "version" && t.size() == 2 && Number(t[1], &a)) {
            d->version = static_cast<int>(a);
        } else if (k == "language" && t.size() == 2) {
            d->languages.push_back(Unquote(t[1]));
        } else if (k == "segment") {
            for (size_t i = 1; i < t.size(); ++i) {
                if (!Number(t[i], &a)) return fail("bad segment");
                d->segments.push_back(static_cast<uint16_t>(a));
            }
        } else if (k == "trailer") {
            for (size_t i = 1; i < t.size(); ++i) {
                size_t eq = t[i].find('=');
                if (eq == std::string::npos || !Number(t[i].substr(eq + 1), &a)) return fail("bad trailer field");
                std::string f = t[i].substr(0, eq);
                if (f == "exe_major") d->trailer.exe_major = static_cast<int>(a);
                else if (f == "exe_minor") d->trailer.exe_minor = static_cast<int>(a);
                else if (f == "obj_major") d->trailer.obj_major = static_cast<int>(a);
                else if (f == "obj_minor") d->trailer.obj_minor = static_cast<int>(a);
                else return fail("unknown trailer field " + f);
            }
        } else if (k == "step-over" && t.size() == 3 && Number(t[1], &a) && Number(t[2], &b)) {
            d->step_overs.push_back({static_cast<uint16_t>(a), static_cast<uint32_t>(b)});
        } else if (k == "section") {
            d->sections.emplace_back();
            // Without a readable id the section keeps its default, and Write numbers it when that
            // is negative.
            if (t.size() == 2 && t[1].rfind("id=", 0) == 0 && Number(t[1].substr(3), &a))
                d->sections.back().id = static_cast<int>(a);
            item = nullptr;
            lines = nullptr;
        } else if (k == "module" && t.size() >= 3) {
            if (!section()) return fail("module outside a section");
            Module m;
            m.language = Unquote(t[1]);
            m.name = Unquote(t[2]);
            section()->modules.push_back(m);
            item = nullptr;
            lines = nullptr;
        } else if (k == "locals" || k == "types") {
            Module *m = module();
            if (!m) return fail(k + " outside a module");
            auto &items = k == "locals" ? m->locals : m->types;
            items.emplace_back();
            // Taken after the item is added, since adding can move the earlier ones.
            item = &items.back();
            lines = nullptr;
        } else if (k == "lines") {
            Module *m = module();
            if (!m) return fail("lines outside a module");
            m->lines.emplace_back();
            lines = &m->lines.back();
            item = nullptr;
        } else if (k == "rec" && t.size() >= 2 && Number(t[1], &a)) {
            if (!item) return fail("record outside a locals or types item");
            std::vector<uint8_t> body;
            if (!RecordBody(t, 2, &body)) return fail("bad record field");
            // With the length and kind bytes, 253 makes 255, the most a length byte can hold.
            if (body.size() > 253) return fail("record too long");
            AppendRecord(item, static_cast<uint8_t>(a), body);
        } else if (k == "raw") {
            if (!item) return fail("raw bytes outside a locals or types item");
            std::vector<uint8_t> body;
            if (!RecordBody(t, 1, &body)) return fail("bad raw field");
            // Raw bytes get no length or kind, so they can follow or complete records in the same
            // item.
            item->insert(item->end(), body.begin(), body.end());
        } else if (k == "block" && t.size() == 3 && Number(t[1], &a) && Number(t[2], &b)) {
            if (!lines) return fail("block outside a lines item");
            LineBlock blk;
            blk.addr_record = static_cast<uint32_t>(a);
            blk.addr_entry = static_cast<uint32_t>(b);
            lines->push_back(blk);
        } else if (k == "line" && t.size() == 3 && Number(t[1], &a) && Number(t[2], &b)) {
            if (!lines || lines->empty()) return fail("line outside a block");
            lines->back().lines.push_back({static_cast<uint16_t>(a), static_cast<uint32_t>(b)});
        } else if (k == "srcmap" && t.size() == 4 && Number(t[1], &a) && Number(t[2], &b) && Number(t[3], &c)) {
            Module *m = module();
            if (!m) return fail("srcmap outside a module");
            // The first srcmap or srcfile line creates the module's table. The open item is left
            // alone, so records may follow.
            if (!m->source_files) m->source_files.emplace();
            m->source_files->maps.push_back(
                {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)});
        } else if (k == "srcfile" && t.size() == 2) {
            Module *m = module();
            if (!m) return fail("srcfile outside a module");
            if (!m->source_files) m->source_files.emplace();
            m->source_files->files.push_back(Unquote(t[1]));
        } else if (k == "global" && t.size() == 6 && Number(t[1], &a) && Number(t[2], &b) && Number(t[3], &c) &&
                   Number(t[4], &e)) {
            if (!section()) return fail("global outside a section");
            Global g;
            g.segment = static_cast<uint16_t>(a);
            g.offset = static_cast<uint32_t>(b);
            g.module = static_cast<uint16_t>(c);
            g.flags = static_cast<uint8_t>(e);
            g.name = Unquote(t[5]);
            section()->globals.push_back(g);
        } else if (k == "addr" && t.size() >= 3 && Number(t[1], &a) && Number(t[2], &b)) {
            if (!section()) return fail("addr outside a section");
            AddrRecord r;
            r.segment = static_cast<uint16_t>(a);
            r.start = static_cast<uint32_t>(b);
            r.shared = t.size() == 4 && t[3] == "shared";
            section()->addresses.push_back(r);
        } else if (k == "entry" && t.size() == 3 && Number(t[1], &a)) {
            Section *s = section();
            if (!s || s->addresses.empty()) return fail("entry outside an addr record");
            AddrEntry en;
            en.length = static_cast<uint32_t>(a);
            // A dash leaves the owner at its default.
            if (t[2] != "-") {
                if (!Number(t[2], &b)) return fail("bad owner");
                en.owner = static_cast<int>(b);
            }
            s->addresses.back().entries.push_back(en);
        } else {
            return fail("cannot read: " + line);
        }
    }
    return true;
}

} // namespace dbginfo
