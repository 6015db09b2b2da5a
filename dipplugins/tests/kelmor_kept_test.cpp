// What the reader keeps between calls (every module's line records decoded
// once, its scopes by address) answers as binutils do, and answers the same
// once the host has asked every cached item back and it is read again.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "dipplugins/tests/big_program.h"

namespace {

using testhost::BigProgram;
using testhost::ReadFile;

// What the line table says: the line standing at each address (of rows at
// one address the last one), and the addresses of each file's lines.
struct LineTable {
    struct Row {
        std::string file;
        uint32_t line;
    };
    std::map<uint32_t, Row> at;
    std::map<std::string, std::map<uint32_t, std::set<uint32_t>>> lines; // file -> line -> addresses
};

LineTable ObjdumpLines(const std::string &program) {
    LineTable t;
    std::istringstream in(ShellOutput("objdump --dwarf=decodedline " + program));
    for (std::string text; std::getline(in, text);) {
        char file[256];
        unsigned line, address;
        if (std::sscanf(text.c_str(), "%255s %u %x", file, &line, &address) != 3) continue;
        t.at[address] = {file, line};
    }
    for (const auto &[address, row] : t.at) t.lines[row.file][row.line].insert(address);
    return t;
}

// The lexical blocks' ranges, [low, high).
std::vector<std::pair<uint32_t, uint32_t>> ObjdumpBlocks(const std::string &program) {
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    std::istringstream in(ShellOutput("objdump --dwarf=info " + program));
    bool in_block = false;
    uint32_t low = 0;
    for (std::string text; std::getline(in, text);) {
        if (text.find("Abbrev Number") != std::string::npos) {
            in_block = text.find("DW_TAG_lexical_block") != std::string::npos;
            continue;
        }
        unsigned v;
        if (!in_block) continue;
        size_t colon = text.rfind(": ");
        if (colon == std::string::npos || std::sscanf(text.c_str() + colon + 2, "%x", &v) != 1) continue;
        if (text.find("DW_AT_low_pc") != std::string::npos) low = v;
        if (text.find("DW_AT_high_pc") != std::string::npos) blocks.push_back({low, low + v});
    }
    return blocks;
}

std::string BaseName(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Kept : public BigProgram {
protected:
    static void SetUpTestSuite() {
        BigProgram::SetUpTestSuite();
        table_ = ObjdumpLines(program_);
        blocks_ = ObjdumpBlocks(program_);
    }
    static inline LineTable table_;
    static inline std::vector<std::pair<uint32_t, uint32_t>> blocks_;

    // Every address of the line table inside a function: its cue, and
    // every line of its file back to the address of that line.
    static void CheckLines(testhost::Loaded &l) {
        int checked = 0;
        std::set<std::pair<uint16_t, uint32_t>> files_done;
        for (const testhost::NmSymbol &f : functions_) {
            for (auto it = table_.at.lower_bound(f.addr); it != table_.at.end() && it->first < f.addr + f.size; ++it) {
                uint32_t a = it->first;
                uint16_t module = 0;
                ASSERT_EQ(l.reader.AddrMod(l.image, At(a), &module), 1) << std::hex << a;
                uint8_t cue[8];
                ASSERT_EQ(l.reader.AddrCue(l.image, module, At(a), cue), kelmor::kExact) << std::hex << a;
                EXPECT_EQ(l.reader.CueAddr(l.image, cue).offset, a);
                EXPECT_EQ(l.reader.CueLine(l.image, cue), it->second.line) << std::hex << a;
                EXPECT_EQ(BaseName(l.CueFile(cue)), it->second.file) << std::hex << a;
                ++checked;
                uint32_t file = l.reader.CueFileId(l.image, cue);
                if (files_done.insert({module, file}).second) CheckFile(l, module, file, it->second.file);
            }
        }
        EXPECT_GT(checked, 10000);
    }

    // Each line with code is found exactly at its lowest address; a line
    // without code gives the nearest line with code below it; line 0 a
    // line with code (the one that starts the module's first line block).
    static void CheckFile(testhost::Loaded &l, uint16_t module, uint32_t file, const std::string &name) {
        const auto &lines = table_.lines[name];
        ASSERT_FALSE(lines.empty()) << name;
        uint32_t last = lines.rbegin()->first;
        for (uint32_t line = 1; line <= last + 3; ++line) {
            uint8_t cue[8];
            uint8_t result = l.reader.LineCue(l.image, module, file, line, cue);
            auto below = lines.upper_bound(line);
            if (below == lines.begin()) {
                EXPECT_EQ(result, kelmor::kNotFound) << name << ":" << line;
                continue;
            }
            --below;
            ASSERT_EQ(result, below->first == line ? kelmor::kExact : kelmor::kBelow) << name << ":" << line;
            EXPECT_EQ(l.reader.CueLine(l.image, cue), below->first) << name << ":" << line;
            EXPECT_EQ(l.reader.CueAddr(l.image, cue).offset, *below->second.begin()) << name << ":" << line;
        }
        uint8_t cue[8];
        ASSERT_EQ(l.reader.LineCue(l.image, module, file, 0, cue), kelmor::kExact) << name;
        auto first = lines.find(l.reader.CueLine(l.image, cue));
        ASSERT_NE(first, lines.end()) << name;
        EXPECT_EQ(first->second.count(l.reader.CueAddr(l.image, cue).offset), 1u) << name;
    }

    // Addresses over every function body: the innermost scope is the
    // smallest lexical block holding the address, else the function, and
    // the outermost scope is the function.
    static void CheckScopes(testhost::Loaded &l) {
        std::vector<uint32_t> addrs = testhost::SpreadAddresses(functions_, 11, 3, true);
        size_t in_blocks = 0;
        for (size_t i = 0; i < addrs.size(); ++i) {
            uint32_t a = addrs[i];
            const testhost::NmSymbol &fn = functions_[i / 4]; // (its start and three more)
            uint32_t low = fn.addr, high = fn.addr + fn.size;
            for (const auto &[bl, bh] : blocks_)
                if (bl <= a && a < bh && bh - bl < high - low) low = bl, high = bh;
            in_blocks += low != fn.addr;
            uint16_t module = 0;
            ASSERT_EQ(l.reader.AddrMod(l.image, At(a), &module), 1) << std::hex << a;
            kelmor::ScopeBlock scope, outer;
            ASSERT_EQ(l.reader.AddrScope(l.image, module, At(a), &scope), kelmor::kBelow) << std::hex << a;
            EXPECT_EQ(scope.address.offset, low) << std::hex << a;
            EXPECT_EQ(scope.size, high - low) << std::hex << a;
            for (int steps = 0; steps < 8 && l.reader.ScopeOuter(l.image, module, scope, &outer) == kelmor::kBelow; ++steps)
                scope = outer;
            EXPECT_EQ(scope.address.offset, fn.addr) << std::hex << a;
            EXPECT_EQ(scope.size, fn.size) << std::hex << a;
        }
        EXPECT_GT(in_blocks, 100u);
    }
};

// (a release asks every unlocked item back, one at a time, until none is left)
void ReleaseAll(testhost::Loaded &l) {
    int released = 0;
    while (l.reader.MoreMem() == 0) ++released;
    EXPECT_GT(released, 0);
}

TEST_F(Kept, CuesAnswerAsTheLineTableBeforeAndAfterARelease) {
    testhost::Loaded l(ReadFile(program_ + ".sym"));
    ASSERT_EQ(l.status, 0);
    CheckLines(l);
    ReleaseAll(l);
    CheckLines(l);
    // released part of the way: some modules' records kept, others read again
    for (int k = 0; k < 40; ++k) ASSERT_EQ(l.reader.MoreMem(), 0);
    CheckLines(l);
}

TEST_F(Kept, ScopesAnswerAsTheBlocksBeforeAndAfterARelease) {
    ASSERT_FALSE(blocks_.empty());
    testhost::Loaded l(ReadFile(program_ + ".sym"));
    ASSERT_EQ(l.status, 0);
    CheckScopes(l);
    ReleaseAll(l);
    CheckScopes(l);
}

// Type and tag names and enumeration constants of every unit, by name and
// lookup kind, before and after a release.
TEST_F(Kept, TypeNamesOfEveryUnit) {
    testhost::Loaded l(ReadFile(program_ + ".sym"));
    ASSERT_EQ(l.status, 0);
    constexpr uint16_t kTypedef = 3 << 2, kStruct = 4 << 2, kEnum = 7 << 2, kCase = 2;
    std::map<std::string, uint16_t> units;
    for (uint16_t m = 1; !l.ModName(m).empty(); ++m) units[BaseName(l.ModName(m))] = m;
    for (int pass = 0; pass < 2; ++pass) {
        for (int f = 0; f < 40; ++f) {
            std::string n = std::to_string(f);
            uint16_t module = units["unit" + n];
            ASSERT_NE(module, 0) << f;
            struct Case {
                std::string name;
                uint16_t flags;
                size_t found;
            } cases[] = {
                {"point_" + n, kStruct | kCase, 1}, {"colour_" + n, kEnum | kCase, 1},
                {"byte_" + n, kTypedef | kCase, 1}, {"BYTE_" + n, kTypedef, 1},
                {"BYTE_" + n, kTypedef | kCase, 0}, {"colour_" + n, kStruct, 0},
                {"point_", kStruct, 0},             {"point_" + n + "0", kStruct, 0},
                {"blue_" + n, kCase, 1},            {"Blue_" + n, 0, 1},
                {"Blue_" + n, kCase, 0},
            };
            for (const Case &c : cases) {
                l.host.symbols.clear();
                uint16_t scope = module;
                l.reader.LookupSym(l.image, 0, &scope, l.Request(c.name.c_str(), c.flags), nullptr);
                EXPECT_EQ(l.host.symbols.size(), c.found) << c.name << " flags " << c.flags;
            }
            l.host.symbols.clear();
            uint16_t scope = module;
            ASSERT_EQ(l.reader.LookupSym(l.image, 0, &scope, l.Request(("blue_" + n).c_str(), kCase), nullptr), 1);
            uint8_t value[8] = {};
            ASSERT_EQ(l.reader.SymValue(l.image, l.host.symbols[0].data(), nullptr, value), 0);
            EXPECT_EQ(bytes::get32(value), 6u);
        }
        ReleaseAll(l);
    }
}

// A module's static data and type names by name: every record of the name
// in file order, without regard to case unless the request asks for it,
// and no record that only starts with the name.
TEST(KeptNames, ModuleRecordsByName) {
    testhost::Loaded l(testhost::Build(R"(
language c
segment 1 2
section
module c /src/names.c
locals
rec 0x12 u32:0x500 u16:1 idx:1 "counter"
rec 0x12 u32:0x504 u16:1 idx:1 "count"
rec 0x12 u32:0x508 u16:1 idx:1 "COUNTER"
rec 0x12 u32:0x50c u16:1 idx:1 "counters"
rec 0x12 u32:0x510 u16:1 idx:1 "Counter"
rec 0x12 u32:0x514 u16:1 idx:1 "a"
types
rec 0x10 u8:0x03 "int"
rec 0x10 u8:0x03 "zeta"
rec 0x10 u8:0x03 "alpha"
rec 0x10 u8:0x03 "Mid"
rec 0x10 u8:0x03 "alpha2"
rec 0x10 u8:0x03 "beta"
addr 1 0x1000
entry 0x80 0
)"));
    ASSERT_EQ(l.status, 0);
    struct Case {
        const char *name;
        uint16_t flags;
        std::vector<uint32_t> at;
    } cases[] = {
        {"counter", 0, {0x500, 0x508, 0x510}},
        {"counter", 2, {0x500}},
        {"Counter", 2, {0x510}},
        {"count", 0, {0x504}},
        {"counters", 0, {0x50c}},
        {"coun", 0, {}},
        {"countera", 0, {}},
        {"A", 0, {0x514}},
        {"b", 0, {}},
    };
    // and the type names (of scalar records here), by the same rules
    constexpr uint16_t kTypeName = 3 << 2;
    struct TypeCase {
        const char *name;
        uint16_t flags;
        size_t found;
    } type_cases[] = {
        {"int", kTypeName, 1},  {"zeta", kTypeName, 1}, {"alpha", kTypeName | 2, 1}, {"ALPHA", kTypeName, 1},
        {"ALPHA", kTypeName | 2, 0}, {"mid", kTypeName, 1}, {"alpha2", kTypeName, 1}, {"beta", kTypeName, 1},
        {"alp", kTypeName, 0},  {"gamma", kTypeName, 0}, {"zeta", 4 << 2, 0},
    };
    for (const TypeCase &c : type_cases) {
        l.host.symbols.clear();
        uint16_t module = 1;
        l.reader.LookupSym(l.image, 0, &module, l.Request(c.name, c.flags), nullptr);
        EXPECT_EQ(l.host.symbols.size(), c.found) << c.name << " flags " << c.flags;
    }
    for (const Case &c : cases) {
        l.host.symbols.clear();
        uint16_t module = 1;
        l.reader.LookupSym(l.image, 0, &module, l.Request(c.name, c.flags), nullptr);
        std::vector<uint32_t> at;
        for (const auto &sym : l.host.symbols) {
            kelmor::LocationList loc;
            ASSERT_EQ(l.reader.SymLocation(l.image, sym.data(), nullptr, &loc), 0) << c.name;
            at.push_back(loc.piece[0].address.offset);
        }
        EXPECT_EQ(at, c.at) << c.name << " flags " << c.flags;
    }
}

} // namespace
