// Types, members, type names and enumeration constants, on a fixture that
// holds every type record.
#include <gtest/gtest.h>

#include <chrono>

#include "dipplugins/tests/test_host.h"

namespace {

// Module 1 (c): every type record, reached through static variables vN of
// type N. Module 2 (fortran): a 3 x 4 array of 2-byte integers.
const char *const kTypes = R"(
language c
language fortran
segment 1
section
module c types.c
types
rec 0x11 "struct"
rec 0x10 u8:0x01 "short"
rec 0x10 u8:0x10
rec 0x12 idx:0 idx:3 "unsigned char"
rec 0x12 idx:0 idx:3 "octet"
rec 0x12 idx:0 idx:4 "alias"
rec 0x20 u8:2 idx:2
rec 0x21 u16:9 idx:2
rec 0x22 u32:99 idx:2
rec 0x31 s16:-2 s16:5 idx:2
rec 0x23 idx:10 idx:2
rec 0x46 idx:2
rec 0x41 idx:2
rec 0x50 u16:2 u8:0x03
rec 0x51 u8:0xFF "minus_one"
rec 0x53 u32:7 "seven"
rec 0x60 u16:2 u32:8
rec 0x63 u32:0 idx:2 "a"
rec 0x63 u32:4 idx:12 "p"
rec 0x60 u16:3
rec 0x61 u8:0 idx:2 "x"
rec 0x61 u8:6 idx:2 "y"
rec 0x67 u8:2 hex:21000001000100 idx:2 "shared"
rec 0x70 idx:2 u8:0
rec 0x72 idx:2 u8:2 idx:2 idx:12
rec 0x80 u8:12
rec 0x81 u16:300
rec 0x10 u8:0x27 "double"
rec 0x10 u8:0x30 "void"
rec 0x32 s32:1 s32:10 idx:2
rec 0x60 u16:1 u32:4
rec 0x63 u32:0 idx:2 "b"
rec 0x60 u16:3 u32:12
rec 0x69 hex:2204 idx:24
rec 0x63 u32:8 idx:2 "d"
rec 0x66 u32:10 u8:3 u8:5 idx:2 "bits"
rec 0x12 idx:1 idx:25 "Derived"
rec 0x14
rec 0x10 u8:0x03 "after_the_end"
locals
rec 0x12 u32:0x100 u16:1 idx:2 "v2"
rec 0x12 u32:0x100 u16:1 idx:4 "v4"
rec 0x12 u32:0x100 u16:1 idx:5 "v5"
rec 0x12 u32:0x100 u16:1 idx:6 "v6"
rec 0x12 u32:0x100 u16:1 idx:7 "v7"
rec 0x12 u32:0x100 u16:1 idx:8 "v8"
rec 0x12 u32:0x100 u16:1 idx:9 "v9"
rec 0x12 u32:0x100 u16:1 idx:10 "v10"
rec 0x12 u32:0x100 u16:1 idx:11 "v11"
rec 0x12 u32:0x100 u16:1 idx:12 "v12"
rec 0x12 u32:0x100 u16:1 idx:13 "v13"
rec 0x12 u32:0x100 u16:1 idx:14 "v14"
rec 0x12 u32:0x100 u16:1 idx:15 "v15"
rec 0x12 u32:0x100 u16:1 idx:16 "v16"
rec 0x12 u32:0x100 u16:1 idx:17 "v17"
rec 0x12 u32:0x100 u16:1 idx:18 "v18"
rec 0x12 u32:0x100 u16:1 idx:19 "v19"
rec 0x12 u32:0x100 u16:1 idx:20 "v20"
rec 0x12 u32:0x100 u16:1 idx:21 "v21"
rec 0x12 u32:0x100 u16:1 idx:22 "v22"
rec 0x12 u32:0x100 u16:1 idx:23 "v23"
rec 0x12 u32:0x100 u16:1 idx:24 "v24"
rec 0x12 u32:0x100 u16:1 idx:25 "v25"
rec 0x12 u32:0x100 u16:1 idx:26 "v26"
module fortran arrays.f
types
rec 0x10 u8:0x01 "integer*2"
rec 0x20 u8:3 idx:1
rec 0x20 u8:2 idx:2
locals
rec 0x12 u32:0x200 u16:1 idx:3 "matrix"
module c empty.c
types
rec 0x14
addr 1 0x100
entry 0x100 0
entry 0x100 1
)";

// Indexes of the fixture: 1 struct tag, 2 short, 3 unnamed byte, 4 "unsigned
// char", 5 "octet", 6 "alias", 7-9 arrays, 10 subrange, 11 array over it, 12
// near pointer, 13 far pointer, 14 enumeration, 15 struct with size, 16
// struct without, 17-18 procedures, 19-20 strings, 21 double, 22 void, 23
// subrange, 24 base, 25 derived, 26 its tag name.
struct Fixture : ::testing::Test {
    testhost::Loaded l{testhost::Build(kTypes)};

    std::array<uint8_t, 8> TypeOf(const char *name, uint16_t module = 1) {
        l.host.symbols.clear();
        EXPECT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request(name), nullptr), 1) << name;
        std::array<uint8_t, 8> t{};
        if (l.host.symbols.empty()) return t;
        EXPECT_EQ(l.reader.SymType(l.image, l.host.symbols[0].data(), t.data()), 0) << name;
        return t;
    }
    kelmor::TypeInfo Info(const std::array<uint8_t, 8> &t) {
        kelmor::TypeInfo i;
        EXPECT_EQ(l.reader.TypeInfoOf(l.image, t.data(), nullptr, &i), 0);
        return i;
    }
};

TEST_F(Fixture, EveryTypeRecord) {
    ASSERT_EQ(l.status, 0);
    struct Row {
        const char *var;
        uint32_t size;
        uint8_t kind, modifier;
    } rows[] = {
        {"v2", 2, 8, 1},   {"v4", 1, 7, 2},    {"v5", 1, 8, 2},   {"v6", 1, 8, 2},  {"v7", 6, 14, 0},
        {"v8", 20, 14, 0}, {"v9", 200, 14, 0}, {"v10", 2, 8, 1},  {"v11", 16, 14, 0}, {"v12", 4, 12, 1},
        {"v13", 4, 12, 2}, {"v14", 4, 6, 1},   {"v15", 8, 13, 0}, {"v16", 8, 13, 0}, {"v17", 0, 15, 1},
        {"v18", 0, 15, 1}, {"v19", 12, 11, 0}, {"v20", 300, 11, 0}, {"v21", 8, 9, 0}, {"v22", 1, 4, 0},
        {"v23", 2, 8, 1},  {"v24", 4, 13, 0},  {"v25", 12, 13, 0}, {"v26", 12, 13, 0},
    };
    for (const Row &r : rows) {
        kelmor::TypeInfo i = Info(TypeOf(r.var));
        EXPECT_EQ(i.size, r.size) << r.var;
        EXPECT_EQ(i.kind, r.kind) << r.var;
        EXPECT_EQ(i.modifier, r.modifier) << r.var;
    }
}

TEST_F(Fixture, ArraysAndBases) {
    kelmor::ArrayInfo a;
    ASSERT_EQ(l.reader.TypeArrayInfo(l.image, TypeOf("v11").data(), nullptr, &a, nullptr), 0);
    EXPECT_EQ(a.low, -2);
    EXPECT_EQ(a.count, 8u);
    EXPECT_EQ(a.stride, 2u);
    EXPECT_EQ(a.flags, 0);
    ASSERT_EQ(l.reader.TypeArrayInfo(l.image, TypeOf("v9").data(), nullptr, &a, nullptr), 0);
    EXPECT_EQ(a.low, 0);
    EXPECT_EQ(a.count, 100u);
    // the base of an enumeration is a scalar of its value code
    uint8_t base[8];
    ASSERT_EQ(l.reader.TypeBase(l.image, TypeOf("v14").data(), base), 0);
    kelmor::TypeInfo i;
    ASSERT_EQ(l.reader.TypeInfoOf(l.image, base, nullptr, &i), 0);
    EXPECT_EQ(i.kind, 8);
    EXPECT_EQ(i.size, 4u);
    // a scalar has no base
    EXPECT_EQ(l.reader.TypeBase(l.image, TypeOf("v2").data(), base), 1);
    // procedures: return type, parameters, too high a number
    uint8_t out[8];
    ASSERT_EQ(l.reader.TypeProcInfo(l.image, TypeOf("v17").data(), out, 0), 0);
    EXPECT_EQ(Info(std::to_array(out)).size, 2u);
    EXPECT_EQ(l.reader.TypeProcInfo(l.image, TypeOf("v17").data(), out, 1), 18);
    ASSERT_EQ(l.reader.TypeProcInfo(l.image, TypeOf("v18").data(), out, 2), 0);
    EXPECT_EQ(Info(std::to_array(out)).kind, 12);
    // flags are not compared
    auto t = TypeOf("v15");
    auto u = t;
    u[6] = 0x80;
    EXPECT_EQ(l.reader.TypeCmp(t.data(), u.data()), 0);
}

TEST_F(Fixture, FortranArraysAreColumnMajor) {
    auto m = TypeOf("matrix", 2);
    kelmor::ArrayInfo a;
    ASSERT_EQ(l.reader.TypeArrayInfo(l.image, m.data(), nullptr, &a, nullptr), 0);
    EXPECT_EQ(a.flags & 1, 1);
    EXPECT_EQ(a.count, 4u); // the first dimension shown is the innermost
    EXPECT_EQ(a.dimensions, 2);
    EXPECT_EQ(Info(m).size, 24u);
    uint8_t one[8], elem[8];
    ASSERT_EQ(l.reader.TypeBase(l.image, m.data(), one), 0);
    EXPECT_EQ(one[6] & 0x0F, 1); // one dimension fewer in view
    ASSERT_EQ(l.reader.TypeArrayInfo(l.image, one, nullptr, &a, nullptr), 0);
    EXPECT_EQ(a.count, 3u);
    ASSERT_EQ(l.reader.TypeBase(l.image, one, elem), 0);
    kelmor::TypeInfo i = Info(std::to_array(elem));
    EXPECT_EQ(i.kind, 8);
    EXPECT_EQ(i.size, 2u);
}

struct Collected {
    std::vector<std::string> names;
    std::vector<uint8_t> infos;
    testhost::Loaded *l;
    int skip_bases = 0;
};

TEST_F(Fixture, MembersThroughBaseClasses) {
    auto derived = TypeOf("v25");
    l.host.symbols.clear();
    ASSERT_EQ(l.reader.LookupSym(l.image, 2, derived.data(), l.Request("b"), nullptr), 1);
    ASSERT_EQ(l.host.symbols.size(), 1u);
    const uint8_t *b = l.host.symbols[0].data();
    EXPECT_EQ(b[11], 3);
    // the outer record is the derived structure, and the base lies 4 bytes in
    LocationList loc;
    ASSERT_EQ(l.reader.SymLocation(l.image, b, nullptr, &loc), 0);
    EXPECT_EQ(loc.piece[0].address.offset, 0x2000u + 4);
    // a bit field: offset 10, first bit 3, five bits
    l.host.symbols.clear();
    ASSERT_EQ(l.reader.LookupSym(l.image, 2, derived.data(), l.Request("bits"), nullptr), 1);
    ASSERT_EQ(l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc), 0);
    EXPECT_EQ(loc.piece[0].address.offset, 0x2000u + 10);
    EXPECT_EQ(dip::BitOffset(loc.piece[0]), 3);
    EXPECT_EQ(loc.piece[0].bit_length, 5);
    // a member placed by an expression that does not use the object
    auto v16 = TypeOf("v16");
    l.host.symbols.clear();
    ASSERT_EQ(l.reader.LookupSym(l.image, 2, v16.data(), l.Request("shared"), nullptr), 1);
    l.host.object.offset = 0x9000;
    ASSERT_EQ(l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc), 0);
    EXPECT_EQ(loc.piece[0].address.offset, 0x10000u);
    kelmor::SymInfo info;
    ASSERT_EQ(l.reader.SymInfoOf(l.image, l.host.symbols[0].data(), nullptr, &info), 0);
    EXPECT_EQ(info.bytes[0], 2);
    EXPECT_EQ(info.bytes[1], 0x02 | 0x20);

    // walks: base classes announced with 1 and closed with 2
    Collected c{{}, {}, &l};
    uint8_t scratch[12];
    auto walk = [](void *d, uint8_t info, const uint8_t *sym) -> int {
        auto *c = static_cast<Collected *>(d);
        c->infos.push_back(info);
        if (info == 0) c->names.push_back(c->l->SymName(sym));
        return info == 1 ? c->skip_bases : 0;
    };
    EXPECT_EQ(l.reader.WalkSymList(l.image, 2, derived.data(), walk, scratch, &c), 0);
    EXPECT_EQ(c.names, (std::vector<std::string>{"b", "d", "bits"}));
    EXPECT_EQ(c.infos, (std::vector<uint8_t>{1, 0, 2, 0, 0}));
    Collected s{{}, {}, &l, 1};
    EXPECT_EQ(l.reader.WalkSymList(l.image, 2, derived.data(), walk, scratch, &s), 0);
    EXPECT_EQ(s.names, (std::vector<std::string>{"d", "bits"}));
    EXPECT_EQ(s.infos, (std::vector<uint8_t>{1, 0, 0}));

    // thunk adjustment: to the base part, and not to itself
    AddressRecord a{0x3000, 2, 0};
    auto base = TypeOf("v24");
    EXPECT_EQ(l.reader.TypeThunkAdjust(l.image, derived.data(), base.data(), nullptr, &a), 0);
    EXPECT_EQ(a.offset, 0x3004u);
    EXPECT_EQ(l.reader.TypeThunkAdjust(l.image, derived.data(), derived.data(), nullptr, &a), 1);
}

TEST_F(Fixture, TypeNamesAndEnumerationConstants) {
    uint16_t module = 1;
    l.host.symbols.clear();
    ASSERT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request("minus_one"), nullptr), 1);
    ASSERT_EQ(l.host.symbols[0][11], 5);
    uint8_t value[8] = {};
    ASSERT_EQ(l.reader.SymValue(l.image, l.host.symbols[0].data(), nullptr, value), 0);
    EXPECT_EQ(bytes::get32(value), 0xFFFFFFFFu);
    kelmor::SymInfo info;
    l.reader.SymInfoOf(l.image, l.host.symbols[0].data(), nullptr, &info);
    EXPECT_EQ(info.bytes[0], 3);
    // a type name (lookup kind 3) and a struct tag name (kind 4)
    l.host.symbols.clear();
    EXPECT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request("octet", 3 << 2), nullptr), 1);
    EXPECT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request("Derived", 3 << 2), nullptr), 0);
    EXPECT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request("Derived", 4 << 2), nullptr), 1);
    // nothing behind the end record
    EXPECT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request("after_the_end", 3 << 2), nullptr), 0);
    // a module whose types start with the end record walks nothing
    uint8_t scratch[8];
    int seen = 0;
    EXPECT_EQ(l.reader.WalkTypeList(l.image, 3, [](void *d, const uint8_t *) -> int {
        ++*static_cast<int *>(d);
        return 0;
    }, scratch, &seen), 0);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(l.reader.WalkTypeList(l.image, 1, [](void *d, const uint8_t *) -> int {
        ++*static_cast<int *>(d);
        return 0;
    }, scratch, &seen), 0);
    EXPECT_EQ(seen, 25); // every numbered record but the tag keyword
}

// Chains in the types that loop are cut, not followed forever.
TEST(KelmorTypes, LoopingChainsEnd) {
    testhost::Loaded l(testhost::Build(R"(
language c
segment 1
section
module c loop.c
types
rec 0x12 idx:0 idx:2 "a"
rec 0x12 idx:0 idx:1 "b"
rec 0x60 u16:1 u32:4
rec 0x69 hex:2200 idx:3
rec 0x14
locals
rec 0x12 u32:0 u16:1 idx:1 "va"
rec 0x12 u32:0 u16:1 idx:3 "vs"
addr 1 0
entry 0x10 0
)"));
    ASSERT_EQ(l.status, 0);
    uint16_t module = 1;
    for (const char *name : {"va", "vs"}) {
        l.host.symbols.clear();
        ASSERT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request(name), nullptr), 1);
        uint8_t type[8];
        l.reader.SymType(l.image, l.host.symbols[0].data(), type);
        kelmor::TypeInfo i;
        l.reader.TypeInfoOf(l.image, type, nullptr, &i);
        l.host.symbols.clear();
        l.reader.LookupSym(l.image, 2, type, l.Request("x"), nullptr);
        uint8_t scratch[12];
        l.reader.WalkSymList(l.image, 2, type, [](void *, uint8_t, const uint8_t *) { return 0; }, scratch, nullptr);
    }
}

// Types that contain themselves, so that every level of the walk branches:
// an array of its own type, a structure of four members of its own type, and
// one of arrays of itself. Each query ends with a status, and soon.
TEST(KelmorTypes, SelfContainingTypesEndWithinTheWorkBudget) {
    testhost::Loaded l(testhost::Build(R"(
language c
segment 1
section
module c self.c
types
rec 0x20 u8:2 idx:1
rec 0x60 u16:4
rec 0x61 u8:0 idx:2 "a"
rec 0x61 u8:1 idx:2 "b"
rec 0x61 u8:2 idx:2 "c"
rec 0x61 u8:3 idx:2 "d"
rec 0x60 u16:3
rec 0x61 u8:0 idx:4 "x"
rec 0x61 u8:1 idx:4 "y"
rec 0x61 u8:2 idx:1 "z"
rec 0x20 u8:1 idx:3
locals
rec 0x12 u32:0 u16:1 idx:1 "self_array"
rec 0x12 u32:0 u16:1 idx:2 "self_struct"
rec 0x12 u32:0 u16:1 idx:3 "mixed"
addr 1 0
entry 0x10 0
)"));
    ASSERT_EQ(l.status, 0);
    uint16_t module = 1;
    for (const char *name : {"self_array", "self_struct", "mixed"}) {
        l.host.symbols.clear();
        ASSERT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request(name), nullptr), 1) << name;
        uint8_t type[8];
        ASSERT_EQ(l.reader.SymType(l.image, l.host.symbols[0].data(), type), 0) << name;
        auto start = std::chrono::steady_clock::now();
        kelmor::TypeInfo info;
        EXPECT_NE(l.reader.TypeInfoOf(l.image, type, nullptr, &info), 0) << name;
        kelmor::ArrayInfo array;
        l.reader.TypeArrayInfo(l.image, type, nullptr, &array, nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << name;
    }
}

} // namespace
