// The CodeView reader on a C++ program: qualified names, overloads told
// apart by their types, members found through base classes at gdb's
// offsets, a static member and a method at nm's addresses.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "dipplugins/tests/nebbin_host.h"

namespace {


class NebbinCpp : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = testhost::BuildDir() + "/m32/nebbin_classes";
        for (const std::string &line : testhost::Lines(ShellOutput("nm -C --defined-only " + program_))) {
            unsigned addr;
            char type;
            if (std::sscanf(line.c_str(), "%x %c", &addr, &type) == 2 && line.size() > 11)
                nm_[line.substr(11)] = addr;
        }
    }
    // gdb's offset of a member in geo::Point.
    unsigned GdbOffset(const std::string &member) {
        std::string out = ShellOutput("gdb -nx -batch -ex 'print (long)&((geo::Point*)0)->" + member + "' " + program_);
        return static_cast<unsigned>(std::strtoul(out.substr(out.find('=') + 1).c_str(), nullptr, 0));
    }
    std::vector<std::array<uint8_t, 24>> Lookup(testhost::NbLoaded &l, uint8_t kind, const void *scope,
                                                const char *name, uint16_t flags = 2) {
        l.host.symbols.clear();
        l.reader.LookupSym(l.image, kind, scope, testhost::NbLoaded::Request(name, flags), nullptr);
        return l.host.symbols;
    }
    static uint32_t Where(testhost::NbLoaded &l, const uint8_t *sym) {
        dip::LocationList loc;
        return l.reader.SymLocation(l.image, sym, nullptr, &loc) == 0 ? loc.piece[0].address.offset : 0;
    }
    std::string program_;
    std::map<std::string, uint32_t> nm_;
};

TEST_F(NebbinCpp, QualifiedNamesAndOverloads) {
    testhost::NbLoaded l(testhost::ReadFile(program_ + ".cv"));
    ASSERT_EQ(l.status, 0);
    ASSERT_TRUE(nm_.count("geo::scale(int)") && nm_.count("geo::scale(int, int)"));
    uint16_t any = 0;
    auto scales = Lookup(l, 0, &any, "geo::scale");
    ASSERT_EQ(scales.size(), 2u);
    std::set<uint32_t> at;
    std::map<uint32_t, uint16_t> params; // by address: the parameter count its type tells
    for (auto &s : scales) {
        EXPECT_EQ(l.SymName(s.data()), "geo::scale");
        uint32_t a = Where(l, s.data());
        at.insert(a);
        uint8_t type[nebbin::kTypePartSize], parm[nebbin::kTypePartSize];
        ASSERT_EQ(l.reader.SymType(l.image, s.data(), type), 0);
        uint16_t n = 0;
        while (n < 4 && l.reader.TypeProcInfo(l.image, type, parm, static_cast<uint16_t>(n + 1)) == 0) ++n;
        params[a] = n;
    }
    EXPECT_EQ(at, (std::set<uint32_t>{nm_["geo::scale(int)"], nm_["geo::scale(int, int)"]}));
    EXPECT_EQ(params[nm_["geo::scale(int)"]], 1);
    EXPECT_EQ(params[nm_["geo::scale(int, int)"]], 2);
    // a method by its qualified name, and its name at its address
    auto sum = Lookup(l, 0, &any, "geo::Point::sum");
    ASSERT_EQ(sum.size(), 1u);
    EXPECT_EQ(Where(l, sum[0].data()), nm_["geo::Point::sum() const"]);
    uint8_t found[nebbin::kSymbolPartSize];
    ASSERT_EQ(l.reader.AddrSym(l.image, 0, dip::Address{nm_["geo::Point::sum() const"] + 3,
                                                        testhost::CodeSegmentNumber(program_), 0}, found),
              nebbin::kBelow);
    EXPECT_EQ(l.SymName(found), "geo::Point::sum");
    EXPECT_TRUE(Lookup(l, 0, &any, "scale").empty()) << "only the qualified name is a name";
}

TEST_F(NebbinCpp, MembersThroughBaseClassesAndStatics) {
    testhost::NbLoaded l(testhost::ReadFile(program_ + ".cv"));
    ASSERT_EQ(l.status, 0);
    uint16_t any = 0;
    auto point = Lookup(l, 0, &any, "geo::Point", 2 | (4 << 2));
    ASSERT_EQ(point.size(), 1u);
    uint8_t type[nebbin::kTypePartSize];
    ASSERT_EQ(l.reader.SymType(l.image, point[0].data(), type), 0);
    kelmor::TypeInfo ti;
    ASSERT_EQ(l.reader.TypeInfoOf(l.image, type, &ti), 0);
    EXPECT_EQ(ti.kind, 13);
    EXPECT_EQ(ti.size, 16u);
    l.host.object = AddressRecord{0x8000, 2, 0};
    for (const char *member : {"mark", "id", "x", "y"}) {
        auto m = Lookup(l, 2, type, member);
        ASSERT_EQ(m.size(), 1u) << member;
        EXPECT_EQ(Where(l, m[0].data()), 0x8000 + GdbOffset(member)) << member;
    }
    // the static member and the method live where nm puts them
    auto count = Lookup(l, 2, type, "count");
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(Where(l, count[0].data()), nm_["geo::Base::count"]);
    auto sum = Lookup(l, 2, type, "sum");
    ASSERT_EQ(sum.size(), 1u);
    EXPECT_EQ(Where(l, sum[0].data()), nm_["geo::Point::sum() const"]);
    uint8_t info[21];
    ASSERT_EQ(l.reader.SymInfoOf(l.image, sum[0].data(), nullptr, info), 0);
    EXPECT_EQ(info[0], 1); // code
    EXPECT_EQ(info[1] & 0x02, 0x02); // a member
    // a walk enters each base (walk information 1), leaves it (2), then the own members
    struct Walk {
        testhost::NbLoaded *l;
        std::string seen;
    } w{&l, {}};
    uint8_t scratch[nebbin::kSymbolPartSize];
    EXPECT_EQ(l.reader.WalkSymList(l.image, 2, type, [](void *d, uint8_t info, const uint8_t *sym) -> int {
        auto *x = static_cast<Walk *>(d);
        x->seen += info == 1 ? "[ " : info == 2 ? "] " : x->l->SymName(sym) + " ";
        return 0;
    }, scratch, &w), 0);
    EXPECT_EQ(w.seen, "[ mark ] [ id count ] x y sum ");
    // a routine that skips a base gets neither its members nor its leaving
    w.seen.clear();
    l.reader.WalkSymList(l.image, 2, type, [](void *d, uint8_t info, const uint8_t *sym) -> int {
        auto *x = static_cast<Walk *>(d);
        if (info == 1) return 1;
        x->seen += info == 2 ? "] " : x->l->SymName(sym) + " ";
        return 0;
    }, scratch, &w);
    EXPECT_EQ(w.seen, "x y sum ");
}

// Inside a method: its own symbols, then the members of its class; the
// class of the method and the object it runs on, through `this`.
TEST_F(NebbinCpp, AMethodSeesItsObject) {
    testhost::NbLoaded l(testhost::ReadFile(program_ + ".cv"));
    ASSERT_EQ(l.status, 0);
    uint32_t sum = nm_["geo::Point::sum() const"];
    ASSERT_NE(sum, 0u);
    dip::Address in{sum + 3, testhost::CodeSegmentNumber(program_), 0};
    struct Walk {
        testhost::NbLoaded *l;
        std::string seen;
    } w{&l, {}};
    uint8_t scratch[nebbin::kSymbolPartSize];
    EXPECT_EQ(l.reader.WalkSymList(l.image, 1, &in, [](void *d, uint8_t info, const uint8_t *sym) -> int {
        auto *x = static_cast<Walk *>(d);
        x->seen += info == 1 ? "[ " : info == 2 ? "] " : x->l->SymName(sym) + " ";
        return 0;
    }, scratch, &w), 0);
    EXPECT_EQ(w.seen, "this [ mark ] [ id count ] x y sum ");
    // a member's name at the address finds the member
    l.host.symbols.clear();
    ASSERT_EQ(l.reader.LookupSym(l.image, 1, &in, testhost::NbLoaded::Request("y", 2), nullptr), 1);
    l.host.object = AddressRecord{0x8000, 2, 0};
    EXPECT_EQ(Where(l, l.host.symbols[0].data()), 0x8000 + GdbOffset("y"));
    // the method's class, and its object where `this` points
    uint16_t any = 0;
    auto method = Lookup(l, 0, &any, "geo::Point::sum");
    ASSERT_EQ(method.size(), 1u);
    uint8_t type[nebbin::kTypePartSize];
    kelmor::TypeInfo pointer;
    ASSERT_EQ(l.reader.SymObjType(l.image, method[0].data(), type, &pointer), 0);
    EXPECT_EQ(pointer.kind, 12);
    char name[64];
    uint8_t tag;
    l.reader.TypeName(l.image, type, 0, &tag, name, sizeof name);
    EXPECT_STREQ(name, "geo::Point");
    l.host.Poke32(l.host.frame.offset + 8, 0x9000); // `this`, the first argument
    dip::LocationList object;
    ASSERT_EQ(l.reader.SymObjLocation(l.image, method[0].data(), nullptr, &object), 0);
    EXPECT_EQ(object.piece[0].address.offset, 0x9000u);
    auto scale = Lookup(l, 0, &any, "geo::scale");
    ASSERT_FALSE(scale.empty());
    EXPECT_EQ(l.reader.SymObjLocation(l.image, scale[0].data(), nullptr, &object), 1); // no member function
}

} // namespace
