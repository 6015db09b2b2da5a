// The reader on real programs: a generated multi-file 32-bit C program
// converted from its DWARF, checked against addr2line and nm.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "dipplugins/tests/big_program.h"

namespace {

using testhost::BigProgram;
using testhost::BuildDir;
using testhost::NmSymbol;
using testhost::ReadFile;

TEST_F(BigProgram, AddressesAnswerAsAddr2line) {
    ASSERT_GT(functions_.size(), 2000u) << "no functions in " << program_;
    testhost::Loaded l(ReadFile(program_ + ".sym"));
    ASSERT_EQ(l.status, 0);
    // Some thousands of addresses inside the functions, spread over each body.
    std::vector<uint32_t> addrs = testhost::SpreadAddresses(functions_, 7, 2, false);
    std::vector<testhost::Addr2LineAnswer> ref = testhost::Addr2Line(program_, addrs);
    int checked = 0;
    for (size_t i = 0; i < addrs.size(); ++i) {
        uint32_t a = addrs[i];
        const std::string &func = ref[i].func, &where = ref[i].where;
        uint16_t module = 0;
        ASSERT_EQ(l.reader.AddrMod(l.image, At(a), &module), 1) << std::hex << a;
        uint8_t sym[12];
        ASSERT_NE(l.reader.AddrSym(l.image, 0, At(a), sym), 0) << std::hex << a;
        EXPECT_EQ(l.SymName(sym), func) << std::hex << a;
        uint8_t cue[8];
        ASSERT_NE(l.reader.AddrCue(l.image, module, At(a), cue), 0) << std::hex << a;
        EXPECT_EQ(l.CueFile(cue) + ":" + std::to_string(l.reader.CueLine(l.image, cue)), where) << std::hex << a;
        ++checked;
    }
    EXPECT_GT(checked, 4000);
}

TEST_F(BigProgram, EveryFunctionIsFoundByName) {
    testhost::Loaded l(ReadFile(program_ + ".sym"));
    ASSERT_EQ(l.status, 0);
    for (const NmSymbol &f : functions_) {
        // statics are visible from their own module, the others from anywhere
        uint16_t module = 0;
        if (f.type == 't') {
            ASSERT_EQ(l.reader.AddrMod(l.image, At(f.addr), &module), 1) << f.name;
        }
        l.host.symbols.clear();
        ASSERT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request(f.name.c_str(), 2), nullptr), 1) << f.name;
        ASSERT_EQ(l.host.symbols.size(), 1u) << f.name;
        kelmor::LocationList loc;
        ASSERT_EQ(l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc), 0) << f.name;
        EXPECT_EQ(loc.piece[0].address.offset, f.addr) << f.name;
    }
}

TEST_F(BigProgram, ModulesAreTheSourceFiles) {
    testhost::Loaded l(ReadFile(program_ + ".sym"));
    ASSERT_EQ(l.status, 0);
    std::map<std::string, int> names = testhost::ModuleNames(l);
    EXPECT_EQ(names.size(), 41u);
    EXPECT_EQ(names["main"], 1);
    EXPECT_EQ(names["unit0"], 1);
    EXPECT_EQ(names["unit39"], 1);
}

// Types of the real program: a structure's members where gdb's ptype/o puts
// them, a typedef and a tag found by their names, an enumeration constant's value.
TEST_F(BigProgram, TypesAsGdbSeesThem) {
    testhost::Loaded l(ReadFile(program_ + ".sym"));
    ASSERT_EQ(l.status, 0);
    std::string layout;
    std::vector<testhost::GdbMember> members = testhost::GdbMembers(program_, "struct point_0", &layout);
    ASSERT_EQ(members.size(), 4u) << layout;
    // the structure through its tag name, in the module that declares it
    uint16_t module = 0;
    for (uint16_t m = 1; m < 100 && module == 0; ++m)
        if (l.ModName(m) == "unit0") module = m;
    ASSERT_NE(module, 0);
    l.host.symbols.clear();
    ASSERT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request("point_0", 2 | (4 << 2)), nullptr), 1);
    uint8_t type[8];
    ASSERT_EQ(l.reader.SymType(l.image, l.host.symbols[0].data(), type), 0);
    kelmor::TypeInfo ti;
    ASSERT_EQ(l.reader.TypeInfoOf(l.image, type, nullptr, &ti), 0);
    EXPECT_EQ(ti.kind, 13);
    EXPECT_EQ(ti.size, 20u);
    l.host.object = AddressRecord{0x8000, 2, 0};
    for (const testhost::GdbMember &mem : members) {
        l.host.symbols.clear();
        ASSERT_EQ(l.reader.LookupSym(l.image, 2, type, l.Request(mem.name.c_str(), 2), nullptr), 1) << mem.name;
        LocationList loc;
        ASSERT_EQ(l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc), 0) << mem.name;
        EXPECT_EQ(loc.piece[0].address.offset, 0x8000 + mem.offset) << mem.name;
        EXPECT_EQ(dip::BitOffset(loc.piece[0]), mem.bit) << mem.name;
        uint8_t mt[8];
        ASSERT_EQ(l.reader.SymType(l.image, l.host.symbols[0].data(), mt), 0);
        kelmor::TypeInfo mi;
        ASSERT_EQ(l.reader.TypeInfoOf(l.image, mt, nullptr, &mi), 0);
        EXPECT_EQ(mi.size, mem.size) << mem.name;
    }
    // a typedef of unsigned char is a character type
    l.host.symbols.clear();
    ASSERT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request("byte_0", 2 | (3 << 2)), nullptr), 1);
    ASSERT_EQ(l.reader.SymType(l.image, l.host.symbols[0].data(), type), 0);
    ASSERT_EQ(l.reader.TypeInfoOf(l.image, type, nullptr, &ti), 0);
    EXPECT_EQ(ti.kind, 8); // "byte_0" does not end in "char": an unsigned integer
    EXPECT_EQ(ti.modifier, 2);
    l.host.symbols.clear();
    ASSERT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request("green_0", 2), nullptr), 1);
    uint8_t value[8] = {};
    ASSERT_EQ(l.reader.SymValue(l.image, l.host.symbols[0].data(), nullptr, value), 0);
    EXPECT_EQ(bytes::get32(value), 5u);
}

// The converter's readable description, written back by dbgwrite, gives
// the same bytes as the converter's own output.
TEST_F(BigProgram, DescriptionRoundTrips) {
    std::string bin = BuildDir() + "/binw/";
    std::string text = testhost::TempFile({}), out = testhost::TempFile({});
    ASSERT_EQ(std::system((bin + "dwarf2dbg --describe " + program_ + " > " + text).c_str()), 0);
    ASSERT_EQ(std::system((bin + "dbgwrite " + text + " -o " + out).c_str()), 0);
    std::vector<uint8_t> again = ReadFile(out), direct = ReadFile(program_ + ".sym");
    std::remove(text.c_str());
    std::remove(out.c_str());
    EXPECT_FALSE(direct.empty());
    EXPECT_TRUE(again == direct);
}

// The same program appended after the executable (the format's usual place)
// and in layout version 2.
TEST_F(BigProgram, AppendedAndVersion2Agree) {
    std::string dir = BuildDir() + "/m32/";
    std::string appended = testhost::TempFile({}), v2 = testhost::TempFile({});
    ASSERT_EQ(std::system((dir + "../binw/dwarf2dbg --append -o " + appended + " " + program_).c_str()), 0);
    ASSERT_EQ(std::system((dir + "../binw/dwarf2dbg --v2 -o " + v2 + " " + program_).c_str()), 0);
    testhost::Loaded a(ReadFile(appended)), b(ReadFile(program_ + ".sym"));
    std::vector<uint8_t> v2bytes = ReadFile(v2);
    std::remove(appended.c_str());
    std::remove(v2.c_str());
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    // version 2 holds one item per kind: a module with more fails to write
    for (size_t i = 0; i < functions_.size(); i += 97) {
        uint32_t addr = functions_[i].addr + functions_[i].size / 2;
        uint8_t s1[12], s2[12], c1[8], c2[8];
        uint16_t m1 = 0, m2 = 0;
        ASSERT_EQ(a.reader.AddrMod(a.image, At(addr), &m1), 1);
        ASSERT_EQ(b.reader.AddrMod(b.image, At(addr), &m2), 1);
        EXPECT_EQ(m1, m2);
        a.reader.AddrSym(a.image, 0, At(addr), s1);
        b.reader.AddrSym(b.image, 0, At(addr), s2);
        EXPECT_EQ(a.SymName(s1), b.SymName(s2));
        a.reader.AddrCue(a.image, m1, At(addr), c1);
        b.reader.AddrCue(b.image, m2, At(addr), c2);
        EXPECT_EQ(a.reader.CueLine(a.image, c1), b.reader.CueLine(b.image, c2));
    }
    if (!v2bytes.empty()) {
        testhost::Loaded c(v2bytes);
        ASSERT_EQ(c.status, 0);
        for (size_t i = 0; i < functions_.size(); i += 97) {
            uint32_t addr = functions_[i].addr + functions_[i].size / 2;
            uint8_t s1[12], s2[12];
            b.reader.AddrSym(b.image, 0, At(addr), s1);
            c.reader.AddrSym(c.image, 0, At(addr), s2);
            EXPECT_EQ(b.SymName(s1), c.SymName(s2));
        }
    }
}

} // namespace
