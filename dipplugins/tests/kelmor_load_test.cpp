// Locating and loading: trailers, step-over blocks, versions, sections and
// tables in pieces, and damaged or hostile files.
#include <gtest/gtest.h>

#include "dipplugins/tests/test_host.h"

namespace {

using testhost::Build;
using testhost::Loaded;

const char *const kTwoModules = R"(
language c
segment 0x10 0x20
section
module c src/main.c
locals
rec 0x24 u32:0x0 u32:0x40 u16:0 u8:3 u8:1 u32:0x3f idx:0 hex:301c u8:0 "main"
lines
block 0 0
line 10 0
line 11 4
line 14 0x10
module c lib/util.c
global 0x10 0x100 0 4 main
global 0x10 0x150 1 5 helper
addr 0x10 0x100
entry 0x40 0
entry 0x10 -
entry 0x20 1
)";

std::string WithVersion(int v, const std::string &body) { return "version " + std::to_string(v) + "\n" + body; }

TEST(KelmorLoad, BothLayoutVersionsGiveTheSameAnswers) {
    for (int v : {2, 3}) {
        Loaded l(Build(WithVersion(v, kTwoModules)));
        ASSERT_EQ(l.status, 0) << "version " << v;
        EXPECT_EQ(l.ModName(1), "main");
        EXPECT_EQ(l.ModName(2), "util");
        uint16_t m = 0;
        EXPECT_EQ(l.reader.AddrMod(l.image, kelmor::Address{0x120, 0x10, 0x8000}, &m), 1);
        EXPECT_EQ(m, 1);
        EXPECT_EQ(l.reader.AddrMod(l.image, kelmor::Address{0x150, 0x10, 0x8000}, &m), 1);
        EXPECT_EQ(m, 2);
        // the gap between them belongs to no module
        EXPECT_EQ(l.reader.AddrMod(l.image, kelmor::Address{0x148, 0x10, 0x8000}, &m), 0);
        uint8_t sym[12];
        EXPECT_EQ(l.reader.AddrSym(l.image, 0, kelmor::Address{0x108, 0x10, 0x8000}, sym), 2);
        EXPECT_EQ(l.SymName(sym), "main");
        uint8_t cue[8];
        EXPECT_EQ(l.reader.AddrCue(l.image, 1, kelmor::Address{0x106, 0x10, 0x8000}, cue), 2);
        EXPECT_EQ(l.reader.CueLine(l.image, cue), 11u);
        EXPECT_EQ(l.CueFile(cue), "src/main.c");
        EXPECT_EQ(l.reader.ModInfo(l.image, 1, 2), 0);
        EXPECT_EQ(l.reader.ModInfo(l.image, 2, 2), 1);
    }
}

TEST(KelmorLoad, StepOverBlocksAreSkipped) {
    std::string d = WithVersion(3, kTwoModules) + "step-over 0x8301 100\nstep-over 0x8300 14\n";
    Loaded l(Build(d));
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.ModName(2), "util");
}

TEST(KelmorLoad, VersionRules) {
    struct Case {
        const char *trailer;
        uint16_t status;
    } cases[] = {
        {"trailer exe_major=1", 0x4011}, {"trailer exe_major=4", 0x4011}, {"trailer obj_minor=3", 0},
        {"trailer obj_minor=4", 0x4011}, {"trailer exe_minor=1", 0x4011}, {"trailer obj_major=2", 0x4011},
    };
    for (const Case &c : cases) {
        Loaded l(Build(WithVersion(3, kTwoModules) + c.trailer + "\n"));
        EXPECT_EQ(l.status, c.status) << c.trailer;
    }
}

TEST(KelmorLoad, FilesWithoutTheFormat) {
    EXPECT_EQ(Loaded(std::vector<uint8_t>{}).status, 1);
    EXPECT_EQ(Loaded(std::vector<uint8_t>(13, 0x86)).status, 1);
    EXPECT_EQ(Loaded(std::vector<uint8_t>(4096, 0x41)).status, 1);
    testhost::Host h;
    kelmor::Host t = h.table();
    kelmor::Reader r(t);
    uint8_t image[24];
    EXPECT_EQ(r.LoadInfo(0xFFFF, image), 0x4009);
}

TEST(KelmorLoad, BrokenLayoutsAreInvalid) {
    struct Case {
        const char *what;
        std::string description;
    } cases[] = {
        {"step-over larger than the file", WithVersion(3, kTwoModules) + "step-over 0x8302 14\n"},
        {"repeated section id", WithVersion(3, kTwoModules) + "section id=0\nmodule c x.c\naddr 0x10 0\nentry 1 0\n"},
        {"section id out of range", WithVersion(3, kTwoModules) + "section id=7\nmodule c x.c\naddr 0x10 0\nentry 1 0\n"},
    };
    for (auto &c : cases) {
        std::vector<uint8_t> b = Build(c.description, nullptr, {});
        if (std::string(c.what) == "step-over larger than the file") {
            // make the step-over block claim more than precedes it
            size_t at = b.size() - 4;
            b[at] = 0xFF;
            b[at + 1] = 0xFF;
        }
        Loaded l(b);
        EXPECT_EQ(l.status, 0x4010) << c.what;
    }
    // a step-over block of size 0 would never move: refused, not looped
    std::vector<uint8_t> b = Build(WithVersion(3, kTwoModules));
    b.insert(b.end(), {0x01, 0x83, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Loaded(b).status, 0x4010);
}

TEST(KelmorLoad, TablesInPiecesCutOnWholeRecords) {
    // 2044 global records of 32 bytes fill 0xFF80 bytes exactly; one more
    // makes a second piece.
    for (int count : {2044, 2045}) {
        std::string d = "language c\nsegment 1\nsection\nmodule c a.c\naddr 1 0\nentry 0x100000 0\n";
        for (int i = 0; i < count; ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "global 1 %d 0 4 g%021d\n", i * 16, i);
            d += line;
        }
        Loaded l(Build(d));
        ASSERT_EQ(l.status, 0);
        for (int i : {0, 1000, 2043, count - 1}) {
            char name[32];
            std::snprintf(name, sizeof name, "g%021d", i);
            l.host.symbols.clear();
            uint16_t module = 1;
            EXPECT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request(name), nullptr), 1) << name;
            ASSERT_EQ(l.host.symbols.size(), 1u);
            kelmor::LocationList loc;
            ASSERT_EQ(l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc), 0);
            EXPECT_EQ(loc.piece[0].address.offset, static_cast<uint32_t>(i * 16));
            uint8_t sym[12];
            EXPECT_EQ(l.reader.AddrSym(l.image, 1, kelmor::Address{static_cast<uint32_t>(i * 16 + 3), 1, 0}, sym), 2);
            EXPECT_EQ(l.SymName(sym), name);
        }
    }
}

// Every truncation and many corruptions of a valid file load or fail with a
// status; the queries on whatever loads stay inside the data.
TEST(KelmorLoad, DamagedFilesNeverCrash) {
    std::vector<uint8_t> good = Build(WithVersion(3, kTwoModules), nullptr, {});
    auto exercise = [](const std::vector<uint8_t> &bytes) {
        Loaded l(bytes);
        if (l.status != 0) return;
        uint8_t sym[12], cue[8], type[8];
        uint16_t m;
        for (uint32_t off : {0x100u, 0x120u, 0x150u, 0x160u}) {
            kelmor::Address a{off, 0x10, 0x8000};
            l.reader.AddrMod(l.image, a, &m);
            l.reader.AddrSym(l.image, 0, a, sym);
            for (uint16_t mod = 1; mod <= 3; ++mod) {
                if (l.reader.AddrCue(l.image, mod, a, cue) != 0) {
                    l.reader.CueLine(l.image, cue);
                    l.CueFile(cue);
                    l.reader.CueAdjust(l.image, cue, 3, cue);
                }
                l.ModName(mod);
            }
            if (l.reader.AddrSym(l.image, 0, a, sym)) {
                l.SymName(sym);
                l.reader.SymType(l.image, sym, type);
                kelmor::TypeInfo ti;
                l.reader.TypeInfoOf(l.image, type, nullptr, &ti);
            }
        }
        uint16_t module = 1;
        l.reader.LookupSym(l.image, 0, &module, l.Request("main"), nullptr);
    };
    for (size_t n = 0; n < good.size(); ++n) exercise(std::vector<uint8_t>(good.begin(), good.begin() + n));
    uint32_t seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b = good;
        for (int k = 0; k < 1 + round % 4; ++k) {
            seed = seed * 1103515245u + 12345u;
            b[(seed >> 8) % b.size()] = static_cast<uint8_t>(seed >> 24);
        }
        exercise(b);
    }
}

} // namespace

namespace {

// Items read on demand are given back one at a time when the host asks, and
// read again when needed.
TEST(KelmorLoad, DemandCacheGivesMemoryBack) {
    Loaded l(Build(WithVersion(3, kTwoModules)));
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.reader.MoreMem(), 1); // nothing loaded yet
    uint8_t sym[12], cue[8];
    kelmor::Address a{0x108, 0x10, 0x8000};
    ASSERT_EQ(l.reader.AddrSym(l.image, 0, a, sym), 2);
    ASSERT_EQ(l.reader.AddrCue(l.image, 1, a, cue), 2);
    int dropped = 0;
    while (l.reader.MoreMem() == 0) ++dropped;
    EXPECT_EQ(dropped, 2); // the locals item and the lines item
    EXPECT_EQ(l.SymName(sym), "main");
    EXPECT_EQ(l.reader.CueLine(l.image, cue), 11u);
    l.reader.Cancel();
    l.reader.Shutdown();
    EXPECT_EQ(l.reader.AddrCue(l.image, 1, a, cue), 2);
}

} // namespace

namespace {

// Version 2 takes the last item's size from its module record: 65511 bytes
// is the largest item an image may hold, 65512 makes it invalid.
TEST(KelmorLoad, LargestItem) {
    std::vector<uint8_t> b = Build(WithVersion(2, kTwoModules), nullptr, {});
    ASSERT_FALSE(b.empty());
    const uint8_t *t = b.data() + b.size() - 14;
    uint32_t lang = t[6] | (t[7] << 8), seg = t[8] | (t[9] << 8);
    uint32_t debug = t[10] | (t[11] << 8) | (t[12] << 16) | (static_cast<uint32_t>(t[13]) << 24);
    size_t section = b.size() - debug + lang + seg;
    size_t record = section + (b[section] | (b[section + 1] << 8));
    size_t lines_count = record + 2 + 12 + 4; // the third DemandInfo's count
    for (uint16_t size : {65511, 65512}) {
        b[lines_count] = static_cast<uint8_t>(size);
        b[lines_count + 1] = static_cast<uint8_t>(size >> 8);
        Loaded l(b);
        EXPECT_EQ(l.status, size == 65511 ? 0 : 0x4010) << size;
        if (l.status != 0) continue;
        // the item runs past the file: reading it fails with a status, not a crash
        uint8_t cue[8];
        EXPECT_EQ(l.reader.AddrCue(l.image, 1, kelmor::Address{0x106, 0x10, 0x8000}, cue), 0);
        EXPECT_FALSE(l.host.statuses.empty());
    }
}

} // namespace

namespace {

// The section word chooses the section an address is looked for in, except
// for segments of the shared range, which every section is searched for.
TEST(KelmorLoad, SectionsAndTheSharedSegmentRange) {
    const std::string sections = R"(
language c
segment 0x100 0x200
section
module c s0.c
addr 0x100 0
entry 0x10 0
section
module c s1.c
addr 0x100 0x80
entry 0x10 0
section
module c s2.c
)";
    for (bool shared : {false, true}) {
        std::string d = sections + "addr 0x200 0x40" + (shared ? " shared" : "") + "\nentry 0x20 0\n";
        Loaded l(Build(d));
        ASSERT_EQ(l.status, 0);
        uint16_t m = 0;
        EXPECT_EQ(l.reader.AddrMod(l.image, kelmor::Address{0x50, 0x200, 0x8001}, &m), shared ? 1 : 0);
        if (shared) {
            EXPECT_EQ(m, 3);
        }
        EXPECT_EQ(l.reader.AddrMod(l.image, kelmor::Address{0x50, 0x200, 0x8002}, &m), 1);
        EXPECT_EQ(m, 3);
        EXPECT_EQ(l.reader.AddrMod(l.image, kelmor::Address{0x5, 0x100, 0x8002}, &m), 0);
        EXPECT_EQ(l.reader.AddrMod(l.image, kelmor::Address{0x5, 0x100, 0x8000}, &m), 1);
        EXPECT_EQ(m, 1);
        // the first address of a module is only looked for in section 0
        EXPECT_EQ(l.reader.ModAddr(l.image, 1).segment, 0x100);
        EXPECT_EQ(l.reader.ModAddr(l.image, 3).segment, 0);
    }
}

} // namespace
