// Build-time generator of the disassembler tables.
//
// Reads an architecture's readable table source and writes the packed
// instruction records, the range records and lookup chains, the selector
// array, the register-name table and the overlapping mnemonic pool as C++.
// It refuses a table in which a record cannot be reached or two records of
// one chain accept the same instruction word.
//
// Source lines:
//   names: <name> ...            the instruction names the table may use
//   registers: <name|-> ...      register names by number (- is empty)
//   chain <n>                    the records below belong to chain n
//   name-max: <n>                the longest mnemonic as printed, when hooks
//                                append suffixes to the table's names
//   <name> : <pattern> : <handler> [<operands>] [<attribute>...]
// A pattern is up to four bytes, lowest first: HH exact, HH+r low three bits
// free, HH/MM explicit value and mask, /r any ModRM, /n reg field n, /nm or
// /m memory forms only (written out once per mod 0, 1, 2), /nr or /rr
// register forms only, /HH and /HH+r a ModRM byte given like a byte. A pattern "-" (or HH with handler "-") is a name-only
// record: never decoded, picked by handlers.
// Fixed-width instruction sets write a pattern as the 32 bits of the word,
// the highest first, each 0, 1 or . (free); blanks between the fields are
// ignored. Their chains split on the bits that all records of a set fix,
// highest first, so that the primary opcode comes before the extended ones.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Record {
    std::string name;
    uint32_t opcode = 1, mask = 0;
    std::string handler = "-";
    std::vector<std::string> operands;
    std::vector<std::string> attrs;
    std::string alt;
    int chain = 0;
    int line = 0;
    unsigned opcodeBytes = 0;  // pattern bytes before the ModRM byte
    bool modrm = false;
};

struct Range {
    unsigned mask, shift, base;
};

[[noreturn]] void Fail(const std::string &msg) {
    std::cerr << "disasm_tablegen: " << msg << "\n";
    std::exit(1);
}

std::vector<std::string> Split(const std::string &s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<std::string> Words(const std::string &s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    std::string t;
    while (in >> t) w.push_back(t);
    return w;
}

// One pattern token: value and mask of one byte, and whether it stands for
// the three memory mod values.
struct ByteForm {
    uint8_t value, mask;
    bool memoryForms;
};

ByteForm ParseByte(const std::string &t, int line) {
    auto hex = [&](const std::string &h) {
        if (h.empty() || h.size() > 2 || h.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            Fail("line " + std::to_string(line) + ": bad byte '" + t + "'");
        return static_cast<uint8_t>(std::stoul(h, nullptr, 16));
    };
    if (t == "/r") return {0, 0, false};
    if (t.size() >= 3 && t[0] == '/' && isxdigit(static_cast<unsigned char>(t[1])) &&
        isxdigit(static_cast<unsigned char>(t[2])))
        return ParseByte(t.substr(1), line);
    if (t == "/m") return {0, 0xc0, true};
    if (t == "/rr") return {0xc0, 0xc0, false};
    if (t.size() >= 2 && t[0] == '/' && t[1] >= '0' && t[1] <= '7') {
        uint8_t reg = static_cast<uint8_t>((t[1] - '0') << 3);
        if (t.size() == 2) return {reg, 0x38, false};
        if (t.substr(2) == "m") return {reg, 0xf8, true};
        if (t.substr(2) == "r") return {static_cast<uint8_t>(0xc0 | reg), 0xf8, false};
    }
    if (t.size() > 2 && t.substr(t.size() - 2) == "+r") return {hex(t.substr(0, t.size() - 2)), 0xf8, false};
    size_t slash = t.find('/');
    if (slash != std::string::npos) return {hex(t.substr(0, slash)), hex(t.substr(slash + 1)), false};
    return {hex(t), 0xff, false};
}

std::string Join(const std::vector<std::string> &words) {
    std::string s;
    for (auto &w : words) s += w;
    return s;
}

// A 32-bit word template, highest bit first; false when `bits` is not one.
bool ParseWord(const std::string &bits, Record &r) {
    if (bits.size() != 32 || bits.find_first_not_of("01.") != std::string::npos) return false;
    r.opcode = 0;
    r.mask = 0;
    for (size_t i = 0; i < 32; ++i) {
        uint32_t bit = 1u << (31 - i);
        if (bits[i] != '.') r.mask |= bit;
        if (bits[i] == '1') r.opcode |= bit;
    }
    return true;
}

// The highest run of at most eight adjacent bits of `bits` (which is not 0).
void HighestRun(uint32_t bits, unsigned &shift, unsigned &width) {
    unsigned hi = 31;
    while (!(bits & (1u << hi))) --hi;
    unsigned lo = hi;
    while (lo > 0 && hi - lo + 1 < 8 && (bits & (1u << (lo - 1)))) --lo;
    shift = lo;
    width = hi - lo + 1;
}

class Generator {
public:
    std::vector<std::string> names;
    std::set<std::string> nameSet;
    std::vector<std::string> registers;
    std::vector<Record> records;
    std::vector<Range> ranges;
    std::vector<int> selectors;
    std::vector<unsigned> chainStarts;
    std::vector<bool> reached;
    bool wordTable = false;  // patterns are whole 32-bit words
    unsigned declaredNameMax = 0;

    void Read(std::istream &in) {
        Record invalid;
        invalid.name = "????";
        records.push_back(invalid);
        std::string raw;
        int line = 0, chain = 0;
        while (std::getline(in, raw)) {
            ++line;
            std::string s = Trim(raw.substr(0, raw.find('#')));
            if (s.empty()) continue;
            if (s.rfind("names:", 0) == 0) {
                for (auto &w : Words(s.substr(6))) {
                    if (nameSet.insert(w).second) names.push_back(w);
                }
                continue;
            }
            if (s.rfind("registers:", 0) == 0) {
                for (auto &w : Words(s.substr(10))) registers.push_back(w == "-" ? "" : w);
                continue;
            }
            if (s.rfind("name-max:", 0) == 0) {
                declaredNameMax = static_cast<unsigned>(std::stoul(s.substr(9)));
                continue;
            }
            if (s.rfind("chain ", 0) == 0) {
                chain = std::stoi(s.substr(6));
                continue;
            }
            auto parts = Split(s, ':');
            if (parts.size() != 3) Fail("line " + std::to_string(line) + ": expected 'name : pattern : handler'");
            Record r;
            r.line = line;
            r.chain = chain;
            r.name = Trim(parts[0]);
            if (!nameSet.count(r.name)) Fail("line " + std::to_string(line) + ": name '" + r.name + "' not listed");
            auto tail = Words(parts[2]);
            if (tail.empty()) Fail("line " + std::to_string(line) + ": no handler");
            r.handler = tail[0];
            for (size_t i = 1; i < tail.size(); ++i) {
                const std::string &w = tail[i];
                if (w.rfind("alt=", 0) == 0)
                    r.alt = w.substr(4);
                else if (w.rfind("A_", 0) == 0)
                    r.attrs.push_back(w);
                else if (w != "-")
                    r.operands = Split(w, ',');
            }
            auto pattern = Words(parts[1]);
            if (pattern.size() == 1 && pattern[0] == "-") {
                r.opcode = 0;
                r.mask = 0;
                records.push_back(r);
                continue;
            }
            if (ParseWord(Join(pattern), r)) {
                wordTable = true;
                records.push_back(r);
                continue;
            }
            if (pattern.size() > 4) Fail("line " + std::to_string(line) + ": more than four pattern bytes");
            bool memory = false;
            int memoryByte = -1;
            r.opcode = 0;
            r.mask = 0;
            for (size_t i = 0; i < pattern.size(); ++i) {
                if (pattern[i][0] == '/')
                    r.modrm = true;
                else if (!r.modrm)
                    ++r.opcodeBytes;
                ByteForm b = ParseByte(pattern[i], line);
                r.opcode |= static_cast<uint32_t>(b.value) << (8 * i);
                r.mask |= static_cast<uint32_t>(b.mask) << (8 * i);
                if (b.memoryForms) {
                    memory = true;
                    memoryByte = static_cast<int>(i);
                }
            }
            if (r.handler == "-") {  // name-only row carrying a key byte
                r.mask = 0;
                records.push_back(r);
                continue;
            }
            if (!memory) {
                records.push_back(r);
                continue;
            }
            for (uint32_t mod = 0; mod < 3; ++mod) {
                Record m = r;
                m.opcode |= mod << (8 * memoryByte + 6);
                records.push_back(m);
            }
        }
        reached.assign(records.size(), false);
    }

    std::vector<int> ChainRecords(int chain) {
        std::vector<int> out;
        for (size_t i = 1; i < records.size(); ++i)
            if (records[i].chain == chain && records[i].mask != 0) out.push_back(static_cast<int>(i));
        return out;
    }

    // Returns the selector for the set: a record index, 0 for none, or a
    // continuation -k relative to the chain's first range.
    int Build(const std::vector<int> &set, uint32_t consumed, unsigned chainStart, bool forceRange) {
        if (set.empty() && !forceRange) return 0;
        if (set.size() == 1 && !forceRange) {
            reached[set[0]] = true;
            return set[0];
        }
        uint32_t free = 0;
        for (int i : set) free |= records[i].mask & ~consumed;
        if (free == 0) {
            std::string msg = "records accept the same bytes:";
            for (int i : set) msg += " " + records[i].name + "(line " + std::to_string(records[i].line) + ")";
            Fail(msg);
        }
        unsigned width, shift;
        if (wordTable) {
            uint32_t common = ~consumed;
            for (int i : set) common &= records[i].mask;
            HighestRun(common ? common : free, shift, width);
        } else {
            unsigned byte = 0;
            while (((free >> (8 * byte)) & 0xff) == 0) ++byte;
            unsigned bits = (free >> (8 * byte)) & 0xff, lo = 0, hi = 7;
            while (!(bits & (1u << lo))) ++lo;
            while (!(bits & (1u << hi))) --hi;
            width = hi - lo + 1;
            shift = 8 * byte + lo;
        }
        uint32_t field = ((1u << width) - 1) << shift;
        unsigned rangeIndex = static_cast<unsigned>(ranges.size());
        unsigned base = static_cast<unsigned>(selectors.size());
        ranges.push_back({(1u << width) - 1, shift, base});
        selectors.resize(base + (1u << width), 0);
        for (uint32_t v = 0; v < (1u << width); ++v) {
            std::vector<int> sub;
            for (int i : set) {
                if ((((v << shift) ^ records[i].opcode) & records[i].mask & field) == 0) sub.push_back(i);
            }
            int s = Build(sub, consumed | field, chainStart, false);
            selectors[base + v] = s;
        }
        return forceRange ? 0 : -static_cast<int>(rangeIndex - chainStart);
    }

    void BuildChains() {
        int maxChain = 0;
        for (auto &r : records) maxChain = std::max(maxChain, r.chain);
        for (int c = 0; c <= maxChain; ++c) {
            unsigned start = static_cast<unsigned>(ranges.size());
            chainStarts.push_back(start);
            Build(ChainRecords(c), 0, start, true);
        }
        for (size_t i = 1; i < records.size(); ++i) {
            if (records[i].mask != 0 && !reached[i])
                Fail("record " + records[i].name + " (line " + std::to_string(records[i].line) + ") is unreachable");
        }
        if (selectors.size() > 32767) Fail("selector array too large");
    }

    // Pool: length byte 0x80|len before each text; a name that is a suffix
    // of a longer one shares its characters, its length byte placed inside.
    std::vector<uint8_t> pool;
    std::map<std::string, unsigned> poolIndex;

    void BuildPool() {
        std::set<std::string> all;
        for (auto &r : records) all.insert(r.name);
        for (auto &r : registers) all.insert(r);
        std::vector<std::string> order(all.begin(), all.end());
        std::stable_sort(order.begin(), order.end(),
                         [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
        unsigned longest = 0;
        for (auto &n : order) longest = std::max<unsigned>(longest, static_cast<unsigned>(n.size()));
        if (declaredNameMax) {
            if (declaredNameMax < longest) Fail("name-max is below the longest name of the table");
            longest = declaredNameMax;
        }
        // root -> set of suffix start positions
        std::vector<std::string> roots;
        std::map<std::string, std::set<size_t>> suffixes;
        std::map<std::string, std::pair<std::string, size_t>> placedIn;
        for (auto &n : order) {
            bool placed = false;
            for (auto &root : roots) {
                if (n.size() < root.size() && !n.empty() &&
                    root.compare(root.size() - n.size(), n.size(), n) == 0) {
                    suffixes[root].insert(root.size() - n.size());
                    placedIn[n] = {root, root.size() - n.size()};
                    placed = true;
                    break;
                }
            }
            if (!placed) {
                roots.push_back(n);
                placedIn[n] = {n, 0};
            }
        }
        pool.push_back(static_cast<uint8_t>(longest));
        std::map<std::pair<std::string, size_t>, unsigned> where;
        for (auto &root : roots) {
            where[{root, 0}] = static_cast<unsigned>(pool.size()) - 1;
            pool.push_back(static_cast<uint8_t>(0x80 | root.size()));
            for (size_t i = 0; i < root.size(); ++i) {
                if (i && suffixes[root].count(i)) {
                    where[{root, i}] = static_cast<unsigned>(pool.size()) - 1;
                    pool.push_back(static_cast<uint8_t>(0x80 | (root.size() - i)));
                }
                pool.push_back(static_cast<uint8_t>(root[i]));
            }
        }
        for (auto &[n, loc] : placedIn) poolIndex[n] = where[loc];
        // Self-check: every text reads back.
        for (auto &[n, idx] : poolIndex) {
            std::string back;
            size_t p = idx + 1, len = pool[p++] & 0x7f;
            while (len) {
                uint8_t c = pool[p++];
                if (c & 0x80) continue;
                back += static_cast<char>(c);
                --len;
            }
            if (back != n) Fail("pool self-check failed for '" + n + "'");
        }
    }

    static std::string Ident(const std::string &n) {
        std::string s;
        for (char c : n) s += (isalnum(static_cast<unsigned char>(c)) ? c : '_');
        return s;
    }

    int FirstRecord(const std::string &name, bool nameOnly) {
        for (size_t i = 1; i < records.size(); ++i)
            if (records[i].name == name && (!nameOnly || records[i].mask == 0)) return static_cast<int>(i);
        return -1;
    }

    void Write(std::ostream &out, const std::string &prefix) {
        std::vector<std::string> handlers{"-"};
        for (auto &r : records)
            if (std::find(handlers.begin(), handlers.end(), r.handler) == handlers.end()) handlers.push_back(r.handler);
        out << "// Generated by disasm_tablegen from the table source; do not edit.\n";
        out << "#pragma once\n\n";
        out << "namespace " << prefix << "_tables {\n\n";
        out << "enum NameIndex : uint16_t {\n";
        for (auto &n : names)
            if (poolIndex.count(n)) out << "    N_" << Ident(n) << " = " << poolIndex[n] << ",\n";
        out << "};\n\n";
        out << "enum RecordIndex : uint16_t {\n    R_invalid = 0,\n";
        for (auto &n : names) {
            int i = FirstRecord(n, true);
            if (i < 0) i = FirstRecord(n, false);
            if (i > 0) out << "    R_" << Ident(n) << " = " << i << ",\n";
        }
        out << "};\n\n";
        out << "enum HandlerIndex : uint32_t {\n    H_none = 0,\n";
        for (size_t i = 1; i < handlers.size(); ++i) out << "    H_" << handlers[i] << " = " << i << ",\n";
        out << "};\n\n";
        out << "inline constexpr DisasmInsRecord kInstructions[] = {\n";
        for (auto &r : records) {
            size_t h = std::find(handlers.begin(), handlers.end(), r.handler) - handlers.begin();
            char buf[160];
            std::snprintf(buf, sizeof buf, "    {%u, 0x%08x, 0x%08x, %zu},  // %s\n", poolIndex[r.name], r.opcode,
                          r.mask, r.mask ? h : 0, r.name.c_str());
            out << buf;
        }
        out << "};\n\n";
        out << "inline constexpr uint16_t kInstructionCount = " << records.size() << ";\n\n";
        size_t slots = 4;
        for (auto &r : records) slots = std::max(slots, r.operands.size());
        out << "inline constexpr unsigned kFormOperandSlots = " << slots << ";\n\n";
        out << "inline constexpr Form kForms[] = {\n";
        for (auto &r : records) {
            out << "    {{";
            for (size_t i = 0; i < slots; ++i) {
                if (i) out << ", ";
                out << (i < r.operands.size() ? "OP_" + r.operands[i] : std::string("OP_none"));
            }
            out << "}, ";
            if (r.attrs.empty()) out << "0";
            for (size_t i = 0; i < r.attrs.size(); ++i) out << (i ? " | " : "") << r.attrs[i];
            int alt = 0;
            if (!r.alt.empty()) {
                alt = FirstRecord(r.alt, false);
                if (alt < 0) Fail("line " + std::to_string(r.line) + ": alternative '" + r.alt + "' has no record");
            }
            out << ", " << alt << ", " << r.opcodeBytes << ", " << (r.modrm ? 1 : 0) << "},\n";
        }
        out << "};\n\n";
        out << "inline constexpr DisasmRange kRanges[] = {\n";
        for (auto &g : ranges) out << "    {0x" << std::hex << g.mask << ", " << std::dec << g.shift << ", " << g.base << "},\n";
        out << "};\n\n";
        out << "inline constexpr uint16_t kRangeStarts[] = {";
        for (unsigned s : chainStarts) out << s << ", ";
        out << "0xffff};\n\n";
        out << "inline constexpr int16_t kSelectors[] = {\n";
        for (size_t i = 0; i < selectors.size(); ++i) out << selectors[i] << ((i % 16 == 15) ? ",\n" : ", ");
        out << "\n};\n\n";
        out << "inline constexpr uint16_t kRegisterNames[] = {";
        for (auto &r : registers) out << poolIndex[r] << ", ";
        out << "};\n\n";
        out << "inline constexpr uint8_t kPool[] = {\n";
        for (size_t i = 0; i < pool.size(); ++i) out << unsigned(pool[i]) << ((i % 20 == 19) ? ",\n" : ", ");
        out << "\n};\n\n";
        // Key bytes of name-only rows (e.g. 3DNow! suffixes) -> record.
        out << "inline constexpr uint16_t kKeyedName[256] = {\n";
        std::vector<int> keyed(256, 0);
        for (size_t i = 1; i < records.size(); ++i)
            if (records[i].mask == 0 && records[i].opcode != 0) keyed[records[i].opcode & 0xff] = static_cast<int>(i);
        for (int i = 0; i < 256; ++i) out << keyed[i] << ((i % 16 == 15) ? ",\n" : ", ");
        out << "};\n\n";
        out << "inline constexpr const char *kHandlerNames[] = {";
        for (auto &h : handlers) out << "\"" << h << "\", ";
        out << "};\n\n}  // namespace " << prefix << "_tables\n";
    }
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::cerr << "usage: disasm_tablegen <table source> <output header> <namespace prefix>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) Fail(std::string("cannot read ") + argv[1]);
    Generator g;
    g.Read(in);
    g.BuildChains();
    g.BuildPool();
    std::ostringstream text;
    g.Write(text, argv[3]);
    std::ofstream out(argv[2]);
    out << text.str();
    if (!out) Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
