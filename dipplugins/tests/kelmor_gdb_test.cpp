// Locals, parameters, nested blocks, lines and structure members of a real
// 32-bit program, against gdb stopped inside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "dipplugins/tests/test_host.h"

namespace {

using testhost::BuildDir;
using testhost::CodeSegmentNumber;
using testhost::ReadFile;

// One stop of gdb: the words after its tag, as numbers.
std::vector<uint32_t> Stop(const std::string &out, const std::string &tag) {
    // Takes the first line that begins with the tag and a space, passing over everything else gdb
    // and the program print. With the tag "main", the line "main 1a ff" gives {0x1a, 0xff}.
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start of the line, and the
        // added space keeps a longer word that begins with the tag from matching.
        if (line.rfind(tag + " ", 0) != 0) continue;
        std::istringstream words(line.substr(tag.size()));
        std::vector<uint32_t> v;
        std::string w;
        while (words >> w) v.push_back(static_cast<uint32_t>(std::stoul(w, nullptr, 16)));
        return v;
    }
    // The empty result makes the caller's size check fail, which then shows gdb's whole output.
    return {};
}

TEST(KelmorGdb, LocalsLinesAndMembersOfARealProgram) {
    std::string program = BuildDir() + "/m32/kelmor_scopes";
    std::string out = ShellOutput("gdb -nx -batch -ex 'break scopes.c:18' -ex 'break scopes.c:27' -ex run "
                            "-ex 'printf \"main %x %x %x %x %x %x %x\\n\", &main, $pc, $ebp, &pr, &m, "
                            "(unsigned)&pr.last - (unsigned)&pr, sizeof(pr)' -ex continue "
                            "-ex 'printf \"block %x %x %x %x %x %x %x\\n\", $pc, $ebp, &count, &p, &sum, &i, &step' "
                            "-ex kill " + program + " 2>&1");
    std::vector<uint32_t> m = Stop(out, "main"), b = Stop(out, "block");
    ASSERT_EQ(m.size(), 7u) << out;
    ASSERT_EQ(b.size(), 7u) << out;
    uint32_t main_link = 0;
    std::istringstream nm(ShellOutput("nm " + program));
    std::string line;
    // Comparing the last seven characters accepts only the exact name main, and the length test
    // keeps the subtraction from wrapping. The address leads the line, so stoul reads it and stops
    // at the space.
    while (std::getline(nm, line))
        if (line.size() > 11 && line.substr(line.size() - 7) == " T main") main_link = std::stoul(line, nullptr, 16);
    // This is how far the running program was moved from its linked addresses: main at 0x56556199
    // and linked at 0x1199 gives 0x56555000. It is 0 when the program was not moved.
    uint32_t load = m[0] - main_link;

    std::ifstream in(program + ".sym", std::ios::binary);
    testhost::Loaded l(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    ASSERT_EQ(l.status, 0);
    struct Case {
        const std::vector<uint32_t> &stop;
        // The main line starts with &main, so its $pc and $ebp are words 1 and 2; the block line
        // has no such word, so there they are 0 and 1.
        size_t pc_at, ebp_at;
        uint32_t line;
        std::vector<std::pair<const char *, uint32_t>> vars;
    } cases[] = {
        {m, 1, 2, 27, {{"pr", m[3]}, {"m", m[4]}}},
        {b, 0, 1, 18, {{"count", b[2]}, {"p", b[3]}, {"sum", b[4]}, {"i", b[5]}, {"step", b[6]}}},
    };
    for (const Case &c : cases) {
        // The debug information knows linked addresses, so the move is taken off the pc. The ebp
        // stays as it was at run time, because the variables' addresses are compared with gdb's
        // run-time ones.
        uint32_t pc = c.stop[c.pc_at] - load;
        uint32_t ebp = c.stop[c.ebp_at];
        AddressRecord at{pc, CodeSegmentNumber(program), 0};
        uint16_t module = 0;
        ASSERT_EQ(l.reader.AddrMod(l.image, at, &module), 1);
        uint8_t cue[8];
        ASSERT_NE(l.reader.AddrCue(l.image, module, at, cue), 0);
        EXPECT_EQ(l.reader.CueLine(l.image, cue), c.line);
        // Locals are located relative to this frame, so it must be set for each stop before
        // SymLocation is called.
        l.host.frame = AddressRecord{ebp, 2, 0};
        for (auto &[name, addr] : c.vars) {
            // The host keeps adding symbols, so without the clear symbols[0] would still be the
            // previous variable.
            l.host.symbols.clear();
            ASSERT_EQ(l.reader.LookupSym(l.image, 1, &at, l.Request(name, 2), nullptr), 1) << name;
            LocationList loc;
            ASSERT_EQ(l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc), 0) << name;
            EXPECT_EQ(loc.piece[0].address.offset, addr) << name;
        }
    }
    // the structure: its size and the place of a member
    AddressRecord in_main{m[1] - load, CodeSegmentNumber(program), 0};
    l.host.symbols.clear();
    ASSERT_EQ(l.reader.LookupSym(l.image, 1, &in_main, l.Request("pr", 2), nullptr), 1);
    uint8_t type[8];
    ASSERT_EQ(l.reader.SymType(l.image, l.host.symbols[0].data(), type), 0);
    kelmor::TypeInfo ti;
    ASSERT_EQ(l.reader.TypeInfoOf(l.image, type, nullptr, &ti), 0);
    EXPECT_EQ(ti.size, m[6]);
    EXPECT_EQ(ti.kind, 13);
    l.host.symbols.clear();
    // Scope kind 2 looks the name up among the members of the type handle, so type must still hold
    // the structure found above.
    ASSERT_EQ(l.reader.LookupSym(l.image, 2, type, l.Request("last", 2), nullptr), 1);
    // A member's location is the object's address plus its offset, so any known base will do: with
    // 0x5000, a member at offset 16 must come out at 0x5010.
    l.host.object = AddressRecord{0x5000, 2, 0};
    LocationList loc;
    ASSERT_EQ(l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc), 0);
    EXPECT_EQ(loc.piece[0].address.offset, 0x5000u + m[5]);
    // the scopes: the loop's block inside the function
    kelmor::ScopeBlock scope, outer;
    AddressRecord in_block{b[0] - load, CodeSegmentNumber(program), 0};
    uint16_t module = 0;
    ASSERT_EQ(l.reader.AddrMod(l.image, in_block, &module), 1);
    ASSERT_EQ(l.reader.AddrScope(l.image, module, in_block, &scope), 2);
    ASSERT_EQ(l.reader.ScopeOuter(l.image, module, scope, &outer), 2);
    // The strict comparison also fails if ScopeOuter merely hands back the block it was given.
    EXPECT_LT(outer.address.offset, scope.address.offset);
}

// A program compiled with a relative name and code from a header: every
// line of its functions names the file and line gdb names. (addr2line 2.40
// names the module's own file for the header's lines of such a program.)
TEST(KelmorGdb, HeaderLinesAndRelativeNames) {
    std::string program = BuildDir() + "/m32/kelmor_mapped";
    testhost::Loaded l(ReadFile(program + ".sym"));
    ASSERT_EQ(l.status, 0);
    std::vector<uint32_t> addrs;
    std::istringstream nm(ShellOutput("nm -S --defined-only " + program));
    std::string line;
    while (std::getline(nm, line)) {
        unsigned a, size;
        char type, name[256];
        // Lines with fewer than four fields, such as symbols without a size, are skipped. The
        // width 255 leaves room for the terminator in name.
        if (std::sscanf(line.c_str(), "%x %x %c %255s", &a, &size, &type, name) != 4) continue;
        if (std::string(name) != "main" && std::string(name) != "twice") continue;
        // A size of 8 gives offsets 0, 3 and 6. These may fall inside an instruction, so lookups
        // between line starts are covered too.
        for (unsigned k = 0; k < size; k += 3) addrs.push_back(a + k);
    }
    ASSERT_FALSE(addrs.empty());
    std::string command = "gdb -nx -batch";
    // One gdb process takes all the queries, and the loop below relies on its answers coming in
    // the same order. The program is not run here, so the addresses stay as linked and need no
    // correction.
    for (uint32_t a : addrs) {
        char ex[64];
        std::snprintf(ex, sizeof ex, " -ex 'info line *0x%x'", a);
        command += ex;
    }
    std::istringstream ref(ShellOutput(command + " " + program + " 2>&1"));
    bool header_seen = false;
    for (uint32_t a : addrs) {
        std::string said;
        // one "Line N of FILE" answer per address; other lines are gdb's own notes
        while (std::getline(ref, said) && said.rfind("Line ", 0) != 0) {
        }
        unsigned gdb_line;
        char file[512];
        // If gdb gives too few answers, the skipping loop ends without a "Line " text in said, and
        // the count of two fields fails the test here.
        ASSERT_EQ(std::sscanf(said.c_str(), "Line %u of \"%511[^\"]\"", &gdb_line, file), 2) << said;
        AddressRecord at{a, CodeSegmentNumber(program), 0};
        uint16_t module = 0;
        ASSERT_EQ(l.reader.AddrMod(l.image, at, &module), 1);
        uint8_t cue[8];
        ASSERT_NE(l.reader.AddrCue(l.image, module, at, cue), 0);
        // gdb names the module's own file as it was compiled, relative
        std::string ours = l.CueFile(cue), theirs = file;
        // A relative name from gdb must match the end of ours after a slash: "/src/x/mapped.c"
        // fits "mapped.c", while "/src/unmapped.c" does not. An absolute name must be equal in
        // full. The size test keeps the start position from wrapping.
        EXPECT_TRUE(ours == theirs || (theirs[0] != '/' && ours.size() > theirs.size() &&
                                       ours.compare(ours.size() - theirs.size() - 1, std::string::npos, "/" + theirs) == 0))
            << std::hex << a << " " << ours << " " << theirs;
        EXPECT_EQ(l.reader.CueLine(l.image, cue), gdb_line) << std::hex << a;
        // Once set, this stays set. It makes the test fail if no sampled address came from the
        // header, since the header case would then have gone unchecked.
        header_seen = header_seen || l.CueFile(cue).find("mapped.h") != std::string::npos;
    }
    EXPECT_TRUE(header_seen);
}

} // namespace
