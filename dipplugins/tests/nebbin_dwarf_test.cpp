// The CodeView reader on a real program: a generated multi-file 32-bit C
// program converted from its DWARF, checked against addr2line and nm, and
// against the own-format reader on the same program.
#include <gtest/gtest.h>

#include <map>

#include "dipplugins/tests/big_program.h"
#include "dipplugins/tests/nebbin_host.h"

namespace {

using testhost::BuildDir;
using testhost::NmSymbol;
using testhost::ReadFile;

using NebbinBig = testhost::BigProgram;

// Module, function, file and line of some thousands of addresses equal
// addr2line's, and the own-format reader's answers on the same program.
TEST_F(NebbinBig, AddressesAnswerAsAddr2lineAndTheOtherReader) {
    ASSERT_GT(functions_.size(), 2000u) << "no functions in " << program_;
    testhost::NbLoaded l(ReadFile(program_ + ".cv"));
    ASSERT_EQ(l.status, 0);
    testhost::Loaded k(ReadFile(program_ + ".sym"));
    ASSERT_EQ(k.status, 0);
    std::vector<uint32_t> addrs = testhost::SpreadAddresses(functions_, 11, 2, true);
    // ref is read with the same index as addrs, so the answers have to come back one per address
    // and in the same order.
    std::vector<testhost::Addr2LineAnswer> ref = testhost::Addr2Line(program_, addrs);
    int checked = 0;
    for (size_t i = 0; i < addrs.size(); ++i) {
        uint32_t a = addrs[i];
        const std::string &func = ref[i].func, &where = ref[i].where;
        uint16_t module = 0, kmodule = 0;
        // The module found here is the input of AddrCue further down, so a miss ends the test. The
        // two readers report a hit in their own ways: kBelow from the CodeView reader, a plain 1
        // from the other.
        ASSERT_EQ(l.reader.AddrMod(l.image, At(a), &module), nebbin::kBelow) << std::hex << a;
        ASSERT_EQ(k.reader.AddrMod(k.image, At(a), &kmodule), 1) << std::hex << a;
        EXPECT_EQ(l.ModName(module), k.ModName(kmodule)) << std::hex << a;
        uint8_t sym[nebbin::kSymbolPartSize], ksym[12];
        uint8_t found = l.reader.AddrSym(l.image, 0, At(a), sym);
        // An address at the start of a symbol or inside it counts as found. Other results stop the
        // test, because SymName reads sym next.
        ASSERT_TRUE(found == nebbin::kExact || found == nebbin::kBelow) << std::hex << a;
        EXPECT_EQ(found, k.reader.AddrSym(k.image, 0, At(a), ksym)) << std::hex << a;
        EXPECT_EQ(l.SymName(sym), func) << std::hex << a;
        EXPECT_EQ(l.SymName(sym), k.SymName(ksym)) << std::hex << a;
        uint8_t cue[nebbin::kCuePartSize], kcue[8];
        ASSERT_NE(l.reader.AddrCue(l.image, module, At(a), cue), 0) << std::hex << a;
        std::string line = l.CueFile(cue) + ":" + std::to_string(l.reader.CueLine(l.image, cue));
        EXPECT_EQ(line, where) << std::hex << a;
        ASSERT_NE(k.reader.AddrCue(k.image, kmodule, At(a), kcue), 0) << std::hex << a;
        EXPECT_EQ(line, k.CueFile(kcue) + ":" + std::to_string(k.reader.CueLine(k.image, kcue))) << std::hex << a;
        ++checked;
    }
    // An ASSERT that fails in the loop leaves the test, so here checked equals addrs.size(). The
    // bound makes sure that the sample itself was large.
    EXPECT_GT(checked, 6000);
}

// Every function nm lists is found by name: statics from their own module,
// the others from anywhere; its location is nm's address. The globals are
// where the own-format reader puts them.
TEST_F(NebbinBig, EveryFunctionIsFoundByName) {
    testhost::NbLoaded l(ReadFile(program_ + ".cv"));
    ASSERT_EQ(l.status, 0);
    testhost::Loaded k(ReadFile(program_ + ".sym"));
    ASSERT_EQ(k.status, 0);
    for (int unit = 0; unit < 40; ++unit) {
        std::string name = "counter_" + std::to_string(unit);
        uint16_t any = 0;
        // Only symbols[0] is looked at below, so both lists start empty for each name; a symbol
        // left from the previous unit would otherwise be compared.
        l.host.symbols.clear();
        k.host.symbols.clear();
        ASSERT_EQ(l.reader.LookupSym(l.image, 0, &any, testhost::NbLoaded::Request(name.c_str(), 2), nullptr), 1);
        ASSERT_EQ(k.reader.LookupSym(k.image, 0, &any, k.Request(name.c_str(), 2), nullptr), 1);
        dip::LocationList ours, theirs;
        ASSERT_EQ(l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &ours), 0);
        ASSERT_EQ(k.reader.SymLocation(k.image, k.host.symbols[0].data(), nullptr, &theirs), 0);
        EXPECT_EQ(ours.piece[0].address.offset, theirs.piece[0].address.offset) << name;
        EXPECT_EQ(ours.piece[0].address.segment, theirs.piece[0].address.segment) << name;
    }
    for (const NmSymbol &f : functions_) {
        // Module 0 leaves the search open to the whole program. For a static (nm's small 't') it
        // is replaced by the module at the function's address, since several files may each have a
        // static of the same name and only the right module leads to this one.
        uint16_t module = 0;
        if (f.type == 't') {
            ASSERT_EQ(l.reader.AddrMod(l.image, At(f.addr), &module), nebbin::kBelow) << f.name;
        }
        l.host.symbols.clear();
        auto request = testhost::NbLoaded::Request(f.name.c_str(), 2);
        ASSERT_EQ(l.reader.LookupSym(l.image, 0, &module, request, nullptr), 1) << f.name;
        ASSERT_GE(l.host.symbols.size(), 1u) << f.name;
        dip::LocationList loc;
        ASSERT_EQ(l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc), 0) << f.name;
        EXPECT_EQ(loc.piece[0].address.offset, f.addr) << f.name;
        EXPECT_EQ(l.SymName(l.host.symbols[0].data()), f.name);
    }
}

TEST_F(NebbinBig, ModulesAreTheSourceFiles) {
    testhost::NbLoaded l(ReadFile(program_ + ".cv"));
    ASSERT_EQ(l.status, 0);
    std::map<std::string, int> names = testhost::ModuleNames(l);
    EXPECT_EQ(names.size(), 42u); // 41 units and "__global"
    // A name that is missing reads as 0 and fails the comparison, but operator[] also inserts it,
    // so the size has to be checked before these lines.
    EXPECT_EQ(names["main"], 1);
    EXPECT_EQ(names["unit39"], 1);
    EXPECT_EQ(names["__global"], 1);
}

} // namespace

namespace {

// The first symbol a lookup hands out, or an empty part.
std::vector<uint8_t> Find(testhost::NbLoaded &l, uint8_t scope_kind, const void *scope, const char *name,
                          uint16_t flags = 2) {
    l.host.symbols.clear();
    if (l.reader.LookupSym(l.image, scope_kind, scope, testhost::NbLoaded::Request(name, flags), nullptr) != 1 ||
        l.host.symbols.empty())
        return {};
    // Returned as a copy, so that the part stays usable after the next lookup clears host.symbols.
    return std::vector<uint8_t>(l.host.symbols[0].begin(), l.host.symbols[0].end());
}

// Fills the caller's type part, which must hold kTypePartSize bytes, and returns what the reader
// tells of it. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value; after a failure the test goes on with whatever was filled in.
kelmor::TypeInfo TypeOf(testhost::NbLoaded &l, const uint8_t *sym, uint8_t *type) {
    kelmor::TypeInfo ti;
    EXPECT_EQ(l.reader.SymType(l.image, sym, type), 0);
    EXPECT_EQ(l.reader.TypeInfoOf(l.image, type, &ti), 0);
    return ti;
}

// Types of the real program: a structure's members where gdb's ptype/o puts
// them (a bit field included), a typedef, an array and an enumeration of
// locals, as gdb describes them.
TEST_F(NebbinBig, TypesAsGdbSeesThem) {
    testhost::NbLoaded l(ReadFile(program_ + ".cv"));
    ASSERT_EQ(l.status, 0);
    std::string layout;
    std::vector<testhost::GdbMember> members = testhost::GdbMembers(program_, "struct point_0", &layout);
    ASSERT_EQ(members.size(), 4u) << layout;
    uint16_t none = 0;
    // The kind of name wanted sits above the two low bits of the flags: 2 | (4 << 2) is 18 and
    // asks for a structure tag. The same 4 comes back from TypeName as the tag kind below.
    std::vector<uint8_t> tag = Find(l, 0, &none, "point_0", 2 | (4 << 2));
    ASSERT_FALSE(tag.empty());
    uint8_t type[nebbin::kTypePartSize];
    kelmor::TypeInfo ti = TypeOf(l, tag.data(), type);
    EXPECT_EQ(ti.kind, 13);
    EXPECT_EQ(ti.size, 20u);
    char name[64];
    uint8_t tag_kind = 0;
    // The result is the length of the name: "point_0" has 7 characters.
    EXPECT_EQ(l.reader.TypeName(l.image, type, 0, &tag_kind, name, sizeof name), 7);
    EXPECT_STREQ(name, "point_0");
    EXPECT_EQ(tag_kind, 4); // a structure
    // A member has a location only relative to an object, so the host is given one at 0x8000. A
    // member that gdb puts at offset 4 must then be located at 0x8004.
    l.host.object = AddressRecord{0x8000, 2, 0};
    for (const testhost::GdbMember &mem : members) {
        // Scope kind 2 takes a type part as its scope, so the name is looked up among the members
        // of the structure.
        std::vector<uint8_t> m = Find(l, 2, type, mem.name.c_str());
        ASSERT_FALSE(m.empty()) << mem.name;
        dip::LocationList loc;
        ASSERT_EQ(l.reader.SymLocation(l.image, m.data(), nullptr, &loc), 0) << mem.name;
        EXPECT_EQ(loc.piece[0].address.offset, 0x8000 + mem.offset) << mem.name;
        // Members that share a byte offset differ only in their bit, so the bit field needs this
        // check besides the offset.
        EXPECT_EQ(dip::BitOffset(loc.piece[0]), mem.bit) << mem.name;
        uint8_t mt[nebbin::kTypePartSize];
        kelmor::TypeInfo mi = TypeOf(l, m.data(), mt);
        EXPECT_EQ(mi.size, mem.size) << mem.name;
    }
    // the members in declaration order through a walk of the type
    struct Walk {
        testhost::NbLoaded *l;
        std::string names;
    } w{&l, {}};
    // The callback captures nothing and gets its state through d. Information 0 marks a symbol;
    // other values mark entering or leaving a base and carry no name to collect. A new entry of
    // host.symbols serves as the walk's scratch part.
    EXPECT_EQ(l.reader.WalkSymList(l.image, 2, type, [](void *d, uint8_t info, const uint8_t *sym) -> int {
        auto *x = static_cast<Walk *>(d);
        if (info == 0) x->names += x->l->SymName(sym) + " ";
        return 0;
    }, l.host.symbols.emplace_back().data(), &w), 0);
    EXPECT_EQ(w.names, "x y tag flags ");

    // locals of f0_1 (a typedef'd byte array) and f0_2 (an enumeration)
    uint32_t f1 = 0, f2 = 0;
    // Locals are visible only from an address inside their function, so one 4 bytes before its end
    // is taken: a function at 0x1000 of size 0x40 gives 0x103c. An address left at 0 means that
    // the function was not listed.
    for (const NmSymbol &f : functions_) {
        if (f.name == "f0_1") f1 = f.addr + f.size - 4;
        if (f.name == "f0_2") f2 = f.addr + f.size - 4;
    }
    ASSERT_TRUE(f1 && f2);
    dip::Address in1 = At(f1), in2 = At(f2);
    // Scope kind 1 takes an address and searches the symbols visible there.
    std::vector<uint8_t> tiny = Find(l, 1, &in1, "tiny");
    ASSERT_FALSE(tiny.empty());
    ti = TypeOf(l, tiny.data(), type);
    EXPECT_EQ(ti.kind, 14);
    EXPECT_EQ(ti.size, 4u);
    kelmor::ArrayInfo ai;
    uint8_t index[nebbin::kTypePartSize];
    ASSERT_EQ(l.reader.TypeArrayInfo(l.image, type, &ai, index), 0);
    // The count times the stride must give the size checked above: 4 elements of 1 byte are 4
    // bytes.
    EXPECT_EQ(ai.count, 4u);
    EXPECT_EQ(ai.stride, 1u);
    uint8_t element[nebbin::kTypePartSize];
    // TypeBase steps from the array to its element type; ti is then overwritten with the element's
    // description.
    ASSERT_EQ(l.reader.TypeBase(l.image, type, element), 0);
    ASSERT_EQ(l.reader.TypeInfoOf(l.image, element, &ti), 0);
    EXPECT_EQ(ti.size, 1u); // byte_0: an unsigned character
    EXPECT_EQ(ti.modifier, 2);
    // Kind 3 in the flags, 2 | (3 << 2) or 14, asks for a type name. The next lookup leaves the
    // kind at 0 and must not find the same name.
    std::vector<uint8_t> udt = Find(l, 0, &none, "byte_0", 2 | (3 << 2));
    ASSERT_FALSE(udt.empty());
    EXPECT_TRUE(Find(l, 0, &none, "byte_0", 2).empty()) << "a type name is no variable";
    std::vector<uint8_t> c = Find(l, 1, &in2, "c");
    ASSERT_FALSE(c.empty());
    ti = TypeOf(l, c.data(), type);
    EXPECT_EQ(ti.kind, 6);
    EXPECT_EQ(ti.size, 4u);
    // type now holds the enumeration, whose enumerators are found by name through scope kind 2, as
    // a structure's members are.
    std::vector<uint8_t> green = Find(l, 2, type, "green_0");
    ASSERT_FALSE(green.empty());
    uint8_t value[4] = {};
    ASSERT_EQ(l.reader.SymValue(l.image, green.data(), value), 0);
    EXPECT_EQ(bytes::get32(value), 5u);
}

} // namespace
