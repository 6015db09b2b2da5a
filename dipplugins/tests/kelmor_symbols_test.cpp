// Modules, globals, locals and scopes, lines and cues, symbol names and
// handle names, on one described fixture.
#include <gtest/gtest.h>

#include "dipplugins/tests/test_host.h"

namespace {

// Module 1 owns 1:0x1000-0x1100 in two entries; a gap follows; module 2
// owns 1:0x1180-0x1580. Module 1's locals (offsets in the item):
//   0  block 0x20+0x10 inside func        12 its variable "inner"
//   22 procedure func 0x10+0x40            52 "a", 58 "b" (its parameters)
//   64 block of its own at 0x60            76 base 2:0   82 segment + 0x100
//   86 static "counter" at 1:0x500         102 procedure "far_away" at 0x102:4
const char *const kFixture = R"(
language c
segment 1 2
section
module c /src/one.c
locals
rec 0x23 u32:0x20 u32:0x10 u16:22
rec 0x11 hex:10f0 idx:1 "inner"
rec 0x24 u32:0x10 u32:0x40 u16:0 u8:3 u8:1 u32:0x3f idx:2 hex:301c u8:2 hex:1008 hex:100c "func"
rec 0x11 hex:1008 idx:1 "a"
rec 0x11 hex:100c idx:1 "b"
rec 0x23 u32:0x60 u32:0x08 u16:0
rec 0x31 u16:0 u16:2
rec 0x30 u16:0x100
rec 0x12 u32:0x500 u16:1 idx:1 "counter"
rec 0x24 u32:4 u32:0x10 u16:0 u8:0 u8:0 u32:0 idx:2 hex:301c u8:0 "far_away"
types
rec 0x13 u32:0
rec 0x10 u8:0x03 "int"
rec 0x70 idx:1 u8:0
rec 0x14
srcmap 0 0 1
srcmap 5 1 100
srcfile inc/a.h
srcfile inc/b.h
lines
block 0 0
line 10 0x10
line 14 0x20
block 0 1
line 20 0
line 0x8005 0x10
module c two.c
module c lib/a.b/c
module c mylib(entry.c)
module c c:/src/util.h.c
module c odd)
global 1 0x1010 0 4 func
global 1 0x1200 1 4 printf@8
global 1 0x1300 1 4 main
global 1 0x1310 1 4 MAIN
global 1 0x1400 4 5 hidden
global 1 0x1410 1 4 W?$oJ:C$(I)I
addr 1 0x1000
entry 0x80 0
entry 0x80 0
entry 0x80 -
entry 0x400 1
)";

struct Symbols : ::testing::Test {
    testhost::Loaded l{testhost::Build(kFixture)};
    kelmor::SymInfo info_;
    AddressRecord At(uint32_t off, uint16_t seg = 1) { return AddressRecord{off, seg, 0}; }
    size_t Lookup(uint16_t module, const char *name, uint16_t flags = 0) {
        l.host.symbols.clear();
        l.reader.LookupSym(l.image, 0, &module, l.Request(name, flags), nullptr);
        return l.host.symbols.size();
    }
    size_t LookupAt(AddressRecord a, const char *name, uint16_t flags = 0) {
        l.host.symbols.clear();
        l.reader.LookupSym(l.image, 1, &a, l.Request(name, flags), nullptr);
        return l.host.symbols.size();
    }
};

TEST_F(Symbols, ModuleNames) {
    ASSERT_EQ(l.status, 0);
    const char *shorts[] = {"one", "two", "c", "entry.c", "util.h", "odd)"};
    for (uint16_t m = 1; m <= 6; ++m) EXPECT_EQ(l.ModName(m), shorts[m - 1]) << m;
    char one[1] = {'x'};
    EXPECT_EQ(l.reader.ModName(l.image, 1, one, 1), 3);
    EXPECT_EQ(one[0], 0);
    char none[1] = {'x'};
    EXPECT_EQ(l.reader.ModName(l.image, 1, none, 0), 3);
    EXPECT_EQ(none[0], 'x');
    EXPECT_STREQ(l.reader.ModSrcLang(l.image, 2), "c");
    // the symbol kind asks for locals, the cue kind for lines
    EXPECT_EQ(l.reader.ModInfo(l.image, 1, 3), 0);
    EXPECT_EQ(l.reader.ModInfo(l.image, 2, 3), 1);
    EXPECT_EQ(l.reader.ModInfo(l.image, 2, 2), 1);
    AddressRecord first = l.reader.ModAddr(l.image, 2);
    EXPECT_EQ(first.offset, 0x1180u);
    EXPECT_EQ(first.section, 0x8000);
    EXPECT_EQ(l.reader.ModAddr(l.image, 3).offset, 0u);
}

TEST_F(Symbols, AddressMapAndItsCache) {
    uint16_t m = 0;
    EXPECT_EQ(l.reader.AddrMod(l.image, At(0x1000), &m), 1);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(l.reader.AddrMod(l.image, At(0x10FF), &m), 1);
    EXPECT_EQ(l.reader.AddrMod(l.image, At(0x1120), &m), 0); // the gap
    EXPECT_EQ(l.reader.AddrMod(l.image, At(0x1580), &m), 0);
    EXPECT_EQ(l.reader.AddrMod(l.image, At(0x1200, 2), &m), 0);
    // an address of another section is not looked for in section 0
    EXPECT_EQ(l.reader.AddrMod(l.image, AddressRecord{0x1200, 1, 0x8002}, &m), 0);
    ASSERT_EQ(l.reader.AddrMod(l.image, At(0x1200), &m), 1);
    int before = l.host.compares;
    ASSERT_EQ(l.reader.AddrMod(l.image, At(0x1300), &m), 1);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(l.host.compares, before + 1);
}

TEST_F(Symbols, GlobalLookups) {
    EXPECT_EQ(Lookup(2, "main"), 2u);      // main and MAIN hash alike
    EXPECT_EQ(Lookup(2, "main", 2), 1u);   // with case only the exact one
    EXPECT_EQ(Lookup(2, "printf"), 1u);    // the record printf@8
    EXPECT_EQ(l.SymName(l.host.symbols[0].data(), 2), "printf@8");
    EXPECT_EQ(Lookup(5, "hidden"), 1u);    // static: only from its own module
    EXPECT_EQ(Lookup(6, "hidden"), 0u);
    EXPECT_EQ(Lookup(2, "main", 8 << 2), 0u); // lookup kind 8 finds nothing
    // an operator: the token becomes its stored code, found with or without case
    for (uint16_t with_case : {0, 2}) {
        l.host.symbols.clear();
        kelmor::LookupRequest op = l.Request("+", static_cast<uint16_t>(with_case | (1 << 2)));
        op.search = op.name;
        op.search_length = 1;
        uint16_t module = 2;
        EXPECT_EQ(l.reader.LookupSym(l.image, 0, &module, op, nullptr), 1) << with_case;
        ASSERT_EQ(l.host.symbols.size(), 1u);
        char text[64];
        l.reader.SymName(l.image, l.host.symbols[0].data(), nullptr, 3, text, sizeof text);
        EXPECT_STREQ(text, "int C::operator +( int )");
    }
    l.host.statuses.clear();
    kelmor::LookupRequest bad = l.Request("<<<", 1 << 2);
    bad.search = bad.name;
    bad.search_length = 3;
    uint16_t module2 = 2;
    EXPECT_EQ(l.reader.LookupSym(l.image, 0, &module2, bad, nullptr), 0);
    EXPECT_EQ(l.host.statuses, std::vector<uint16_t>{0x4018});
    uint8_t sym[12];
    EXPECT_EQ(l.reader.AddrSym(l.image, 2, At(0x1280), sym), 2);
    EXPECT_EQ(l.SymName(sym), "printf@8");
    EXPECT_EQ(l.reader.AddrSym(l.image, 2, At(0x1300), sym), 1);
    EXPECT_EQ(l.SymName(sym), "main");
    kelmor::SymInfo info;
    ASSERT_EQ(l.reader.SymInfoOf(l.image, sym, nullptr, &info), 0);
    EXPECT_EQ(info.bytes[0], 1); // code
    EXPECT_EQ(info.bytes[1] & 1, 1); // global
    EXPECT_EQ(l.reader.AddrSym(l.image, 2, At(0x1190), sym), 0);
}

TEST_F(Symbols, LocalsAndScopes) {
    // before any base record, starts count from the module's first address
    uint8_t sym[12];
    ASSERT_EQ(l.reader.AddrSym(l.image, 0, At(0x1014), sym), 2);
    EXPECT_EQ(l.SymName(sym), "func");
    kelmor::ScopeBlock scope, outer;
    ASSERT_EQ(l.reader.AddrScope(l.image, 1, At(0x1024), &scope), 2);
    EXPECT_EQ(scope.address.offset, 0x1020u);
    EXPECT_EQ(scope.size, 0x10u);
    ASSERT_EQ(l.reader.ScopeOuter(l.image, 1, scope, &outer), 2);
    EXPECT_EQ(outer.address.offset, 0x1010u);
    EXPECT_EQ(l.reader.ScopeOuter(l.image, 1, outer, &scope), 0);
    // variables: the block's, then the procedure's; flags bit 0 leaves them out
    EXPECT_EQ(LookupAt(At(0x1024), "inner"), 1u);
    EXPECT_EQ(LookupAt(At(0x1024), "a"), 1u);
    EXPECT_EQ(LookupAt(At(0x1064), "a"), 0u);
    EXPECT_EQ(LookupAt(At(0x1024), "a", 1), 0u);
    EXPECT_EQ(LookupAt(At(0x1024), "counter", 1), 1u);
    LocationList loc;
    ASSERT_EQ(LookupAt(At(0x1024), "inner"), 1u);
    ASSERT_EQ(l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc), 0);
    EXPECT_EQ(loc.piece[0].address.offset, 0x1000u - 16); // the frame moved back
    // the procedure's scope holds exactly its two variables
    struct Names {
        testhost::Loaded *l;
        std::vector<std::string> names;
    } n{&l, {}};
    ASSERT_EQ(l.reader.AddrScope(l.image, 1, At(0x1014), &scope), 2);
    uint8_t scratch[12];
    auto collect = [](void *d, uint8_t, const uint8_t *s) -> int {
        auto *c = static_cast<Names *>(d);
        c->names.push_back(c->l->SymName(s));
        return 0;
    };
    l.reader.WalkSymList(l.image, 3, &scope, collect, scratch, &n);
    EXPECT_EQ(n.names, (std::vector<std::string>{"a", "b"}));
    n.names.clear();
    AddressRecord inside = At(0x1024);
    l.reader.WalkSymList(l.image, 1, &inside, collect, scratch, &n);
    EXPECT_EQ(n.names, (std::vector<std::string>{"inner", "a", "b"}));
    // a base of segment 2 moved by 0x100 segments
    ASSERT_EQ(Lookup(1, "far_away"), 1u);
    ASSERT_EQ(l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc), 0);
    EXPECT_EQ(loc.piece[0].address.segment, 0x102);
    EXPECT_EQ(loc.piece[0].address.offset, 4u);
    // parameters
    ASSERT_EQ(Lookup(1, "func"), 1u);
    std::array<uint8_t, 24> func = l.host.symbols[0];
    ASSERT_EQ(l.reader.SymParmLocation(l.image, func.data(), nullptr, &loc, 2), 0);
    EXPECT_EQ(loc.piece[0].address.offset, 0x100Cu);
    EXPECT_EQ(l.reader.SymParmLocation(l.image, func.data(), nullptr, &loc, 3), 18);
    ASSERT_EQ(l.reader.SymInfoOf(l.image, func.data(), nullptr, &info_), 0);
    EXPECT_EQ(info_.bytes[0], 5);
    EXPECT_EQ(info_.bytes[3], 2);    // parameters
    EXPECT_EQ(info_.bytes[5], 0x40); // size
    EXPECT_EQ(info_.bytes[9], 3);    // prologue
    uint8_t type[8];
    ASSERT_EQ(l.reader.SymType(l.image, func.data(), type), 0);
    kelmor::TypeInfo ti;
    ASSERT_EQ(l.reader.TypeInfoOf(l.image, type, nullptr, &ti), 0);
    EXPECT_EQ(ti.kind, 15);
}

TEST_F(Symbols, NamesAndHandleNames) {
    // a local that stands for a global of another module's lookup
    ASSERT_EQ(Lookup(2, "func"), 1u);
    std::array<uint8_t, 24> local = l.host.symbols[0];
    EXPECT_EQ(local[11], 2);
    EXPECT_EQ(l.SymName(local.data(), 2), "func");
    std::array<uint8_t, 24> global{};
    global[0] = local[0];
    global[1] = local[1];
    std::memcpy(global.data() + 2, local.data() + 6, 4);
    global[10] = 9;
    global[11] = 1;
    EXPECT_EQ(l.reader.SymCmp(l.image, global.data(), local.data()), 0);
    EXPECT_EQ(l.reader.SymCmp(l.image, local.data(), global.data()), 0);
    // the handle name carries the part, escapes included, and is found again
    char handle[32];
    uint16_t n = l.reader.SymName(l.image, local.data(), nullptr, 0, handle, sizeof handle);
    EXPECT_GE(n, 13);
    EXPECT_LE(n, 25);
    EXPECT_EQ(std::memchr(handle, 0x60, n), nullptr);
    l.host.symbols.clear();
    kelmor::LookupRequest r = l.Request("");
    r.name = handle;
    r.name_length = n;
    r.flags = 0x3F;
    uint16_t module = 6;
    EXPECT_EQ(l.reader.LookupSym(l.image, 0, &module, r, nullptr), 1);
    ASSERT_EQ(l.host.symbols.size(), 1u);
    EXPECT_EQ(l.host.symbols[0], local);
    // a cut or damaged handle name is refused
    r.name_length = static_cast<uint16_t>(n - 1);
    EXPECT_EQ(l.reader.LookupSym(l.image, 0, &module, r, nullptr), 0);
    char bad[14] = {static_cast<char>(0xF0), static_cast<char>(0xF0), 9};
    r.name = bad;
    r.name_length = 13;
    EXPECT_EQ(l.reader.LookupSym(l.image, 0, &module, r, nullptr), 0);
    // a part that names no record (as a typed handle name can) gives nothing
    std::array<uint8_t, 24> forged = global;
    forged[2] = static_cast<uint8_t>(forged[2] + 1);
    EXPECT_EQ(l.SymName(forged.data(), 2), "");
    LocationList nowhere;
    EXPECT_NE(l.reader.SymLocation(l.image, forged.data(), nullptr, &nowhere), 0);
    forged = local;
    forged[4] = 0x7F;
    EXPECT_EQ(l.SymName(forged.data(), 1), "");
    // buffers: size 0 writes nothing, size 1 only the zero; kinds 3 and 4 give 0
    char one[1] = {'x'};
    EXPECT_EQ(l.reader.SymName(l.image, local.data(), nullptr, 1, one, 0), 4);
    EXPECT_EQ(one[0], 'x');
    EXPECT_EQ(l.reader.SymName(l.image, local.data(), nullptr, 1, one, 1), 4);
    EXPECT_EQ(one[0], 0);
    char buf[32];
    EXPECT_EQ(l.reader.SymName(l.image, local.data(), nullptr, 3, buf, sizeof buf), 0);
    EXPECT_EQ(l.reader.SymName(l.image, local.data(), nullptr, 4, buf, sizeof buf), 0);
}

TEST_F(Symbols, LinesAndCues) {
    uint8_t cue[8], out[8];
    EXPECT_EQ(l.reader.LineCue(l.image, 1, 1, 12, cue), 2);
    EXPECT_EQ(l.reader.CueLine(l.image, cue), 10u);
    EXPECT_EQ(l.reader.LineCue(l.image, 1, 1, 14, cue), 1);
    EXPECT_EQ(l.reader.CueAddr(l.image, cue).offset, 0x1020u);
    EXPECT_EQ(l.CueFile(cue), "/src/one.c");
    EXPECT_EQ(l.reader.LineCue(l.image, 1, 1, 9, out), 0);
    // a mapped line: file 3 is the second name of the source-file table
    ASSERT_EQ(l.reader.AddrCue(l.image, 1, At(0x1095), cue), 2);
    EXPECT_EQ(l.reader.CueFileId(l.image, cue), 3u);
    EXPECT_EQ(l.reader.CueLine(l.image, cue), 100u);
    EXPECT_EQ(l.CueFile(cue), "inc/b.h");
    EXPECT_EQ(l.reader.AddrCue(l.image, 1, At(0x1120), cue), 0); // the gap
    // stepping across blocks and around the end
    ASSERT_EQ(l.reader.LineCue(l.image, 1, 1, 14, cue), 1);
    EXPECT_EQ(l.reader.CueAdjust(l.image, cue, 1, out), 0);
    EXPECT_EQ(l.reader.CueLine(l.image, out), 20u);
    ASSERT_EQ(l.reader.AddrCue(l.image, 1, At(0x1090), cue), 1);
    EXPECT_EQ(l.reader.CueAdjust(l.image, cue, 1, out), 15);
    EXPECT_EQ(l.reader.CueLine(l.image, out), 10u);
    uint8_t back[8];
    EXPECT_EQ(l.reader.CueAdjust(l.image, out, -1, back), 15);
    EXPECT_EQ(l.reader.CueCmp(back, cue), 0);
    // a module without lines
    int calls = 0;
    uint8_t scratch[8];
    l.reader.WalkFileList(l.image, 2, [](void *d, const uint8_t *c) -> int {
        ++*static_cast<int *>(d);
        EXPECT_EQ(c[2] | (c[3] << 8), 0xFFFF);
        return 0;
    }, scratch, &calls);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(l.reader.CueAdjust(l.image, scratch, 1, out), 14);
}

} // namespace
