// The CodeView reader on what the converter writes of a g++ program's
// classes and data, against gdb and nm on the same program: a virtual base
// shared by two paths read through the object's own virtual table, the
// adjustment of an object's address to each base, virtual functions through
// the virtual-function table, overloads in one method list, long double
// arrays at their padded stride, a two-dimensional array, a 64-bit
// enumerator, register-pair and structure results, and the routine a
// routine's address answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "dipplugins/tests/nebbin_host.h"
#include "tests/support/oracles.h"
#include "tests/support/temp_dir.h"

namespace {

// What gdb says of the program stopped in stop_here: each expression's
// value as a number, and words of memory.
struct GdbFacts {
    std::map<std::string, uint32_t> values;
    std::map<uint32_t, uint32_t> words; // memory by address

    GdbFacts(const std::string &program, const std::vector<std::string> &expressions,
             const std::vector<std::string> &regions) {
        std::vector<std::string> commands = {"break stop_here", "run"};
        for (const std::string &e : expressions) commands.push_back("printf \"=%u\\n\", (unsigned)(" + e + ")");
        for (const std::string &r : regions) commands.push_back("x/16wx " + r);
        size_t value = 0;
        for (const std::string &line : testhost::Lines(GdbBatch(program, commands))) {
            if (line.rfind("=", 0) == 0 && value < expressions.size()) {
                values[expressions[value++]] = static_cast<uint32_t>(std::strtoul(line.c_str() + 1, nullptr, 10));
                continue;
            }
            // "0x5655bef4 <_ZTV1D+8>:\t0x00000014\t..."
            unsigned at, word;
            size_t colon = line.find(':');
            if (line.rfind("0x", 0) != 0 || colon == std::string::npos || std::sscanf(line.c_str(), "%x", &at) != 1)
                continue;
            std::istringstream in(line.substr(colon + 1));
            for (std::string w; in >> w && std::sscanf(w.c_str(), "%x", &word) == 1; at += 4) words[at] = word;
        }
    }
};

class NebbinClasses : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = testhost::BuildDir() + "/m32/nebbin_features";
        // By the names as written and as the linker has them.
        for (const char *options : {"-C --defined-only", "--defined-only"})
            for (const NmEntry &e : NmSymbols(program_, options))
                nm_[e.name] = static_cast<uint32_t>(std::strtoul(e.value.c_str(), nullptr, 16));
        segment_ = testhost::CodeSegmentNumber(program_);
        // Where the program is loaded when gdb runs it: the reader's addresses
        // are moved there.
        GdbFacts g(program_, {"&stop_here"}, {});
        bias_ = g.values["&stop_here"] - nm_["stop_here()"];
    }
    // The program's information, its addresses where gdb runs it.
    std::unique_ptr<testhost::NbLoaded> Load() {
        auto l = std::make_unique<testhost::NbLoaded>(testhost::ReadFile(program_ + ".cv"), false);
        l->host.map_offset = bias_;
        if (l->status == 0) l->reader.MapInfo(l->image, nullptr);
        return l;
    }
    uint32_t Nm(const std::string &name) { return nm_[name] + bias_; }
    std::vector<std::array<uint8_t, 24>> Lookup(testhost::NbLoaded &l, uint8_t kind, const void *scope,
                                                const char *name, uint16_t flags = 2) {
        l.host.symbols.clear();
        l.reader.LookupSym(l.image, kind, scope, testhost::NbLoaded::Request(name, flags), nullptr);
        return l.host.symbols;
    }
    // The type of the global variable `name`.
    std::array<uint8_t, nebbin::kTypePartSize> TypeOf(testhost::NbLoaded &l, const char *name) {
        uint16_t any = 0;
        auto sym = Lookup(l, 0, &any, name);
        std::array<uint8_t, nebbin::kTypePartSize> type{};
        EXPECT_FALSE(sym.empty()) << name;
        if (!sym.empty()) {
            EXPECT_EQ(l.reader.SymType(l.image, sym[0].data(), type.data()), 0) << name;
        }
        return type;
    }
    // The type record named `tag` (a structure or class).
    std::array<uint8_t, nebbin::kTypePartSize> Tag(testhost::NbLoaded &l, const char *tag) {
        uint16_t any = 0;
        auto sym = Lookup(l, 0, &any, tag, 2 | (4 << 2));
        std::array<uint8_t, nebbin::kTypePartSize> type{};
        EXPECT_EQ(sym.size(), 1u) << tag;
        if (!sym.empty()) {
            EXPECT_EQ(l.reader.SymType(l.image, sym[0].data(), type.data()), 0) << tag;
        }
        return type;
    }
    static uint32_t Where(testhost::NbLoaded &l, const uint8_t *sym) {
        dip::LocationList loc;
        return l.reader.SymLocation(l.image, sym, nullptr, &loc) == 0 ? loc.piece[0].address.offset : 0;
    }
    // The fake machine holds the program's words gdb read.
    static void Poke(testhost::NbLoaded &l, const GdbFacts &g) {
        for (const auto &[at, word] : g.words) l.host.Poke32(at, word);
    }
    std::string program_;
    std::map<std::string, uint32_t> nm_;
    uint16_t segment_ = 1;
    uint32_t bias_ = 0;
};

std::string Walked(testhost::NbLoaded &l, const uint8_t *type) {
    struct Walk {
        testhost::NbLoaded *l;
        std::string seen;
    } w{&l, {}};
    uint8_t scratch[nebbin::kSymbolPartSize];
    l.reader.WalkSymList(l.image, 2, type, [](void *d, uint8_t info, const uint8_t *sym) -> int {
        auto *x = static_cast<Walk *>(d);
        x->seen += info == 1 ? "[ " : info == 2 ? "] " : x->l->SymName(sym) + " ";
        return 0;
    }, scratch, &w);
    return w.seen;
}

// A virtual base reads back as virtual: the class that inherits it twice
// shows its members once, placed through the object's table, as gdb places
// them; casts move the address to each base as gdb's do.
TEST_F(NebbinClasses, AVirtualBaseSharedByTwoPaths) {
    auto loaded = Load();
    testhost::NbLoaded &l = *loaded;
    ASSERT_EQ(l.status, 0);
    GdbFacts g(program_, {"&diamond", "&diamond.v", "&diamond.l", "&diamond.r", "&diamond.d", "(R *)&diamond",
                          "(V *)&diamond", "*(unsigned *)&diamond"},
               {"*(unsigned *)&diamond - 32", "&diamond"});
    uint32_t object = g.values["&diamond"];
    ASSERT_NE(object, 0u);
    Poke(l, g);
    auto d = Tag(l, "D");
    EXPECT_EQ(Walked(l, d.data()), "[ v ] [ _vptr.L l ] [ _vptr.R r ] d ");
    // The members in the order gdb prints them (the virtual base inside the
    // first base that has it).
    std::string printed = GdbBatch(program_, {"break stop_here", "run", "print diamond"});
    std::string gdb_order, ours;
    std::regex member("([A-Za-z_][A-Za-z0-9_.]*) = ");
    for (std::sregex_iterator it(printed.begin() + static_cast<long>(printed.find("$1 = ") + 5), printed.end(), member), e;
         it != e; ++it)
        gdb_order += (*it)[1].str() + " ";
    for (char c : Walked(l, d.data()))
        if (c != '[' && c != ']') ours += c;
    ours.erase(std::unique(ours.begin(), ours.end(), [](char a, char b) { return a == ' ' && b == ' '; }), ours.end());
    if (!ours.empty() && ours[0] == ' ') ours.erase(0, 1);
    EXPECT_EQ(ours, gdb_order);
    l.host.object = dip::Address{object, segment_, 0};
    for (const char *member : {"v", "l", "r", "d"}) {
        auto m = Lookup(l, 2, d.data(), member);
        ASSERT_EQ(m.size(), 1u) << member;
        EXPECT_EQ(Where(l, m[0].data()), g.values[std::string("&diamond.") + member]) << member;
    }
    struct Cast {
        const char *base;
        std::string gdb;
    } casts[] = {{"L", "&diamond"}, {"R", "(R *)&diamond"}, {"V", "(V *)&diamond"}};
    for (const Cast &c : casts) {
        auto b = Tag(l, c.base);
        dip::Address a{object, segment_, 0};
        ASSERT_EQ(l.reader.TypeThunkAdjust(l.image, d.data(), b.data(), nullptr, &a), 0) << c.base;
        EXPECT_EQ(a.offset, g.values[c.gdb]) << c.base;
    }
    // Not a base of it, or the class itself: no adjustment.
    dip::Address a{object, segment_, 0};
    EXPECT_EQ(l.reader.TypeThunkAdjust(l.image, d.data(), Tag(l, "Shape").data(), nullptr, &a), 1);
    EXPECT_EQ(l.reader.TypeThunkAdjust(l.image, d.data(), d.data(), nullptr, &a), 1);
    EXPECT_EQ(a.offset, object);
}

// Virtual functions are read through the object's virtual-function table
// (the function the object's class put there), the overloads of a method
// come one symbol each with their own code, and each method knows its
// object.
TEST_F(NebbinClasses, VirtualFunctionsAndOverloads) {
    auto loaded = Load();
    testhost::NbLoaded &l = *loaded;
    ASSERT_EQ(l.status, 0);
    GdbFacts g(program_, {"&square"}, {"*(unsigned *)&square", "&square"});
    uint32_t square = g.values["&square"];
    ASSERT_NE(square, 0u);
    Poke(l, g);
    l.host.object = dip::Address{square, segment_, 0};
    auto shape = Tag(l, "Shape");
    auto sides = Lookup(l, 2, shape.data(), "sides");
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(Where(l, sides[0].data()), Nm("Square::sides()")) << "the object's own override";
    auto scaled = Lookup(l, 2, shape.data(), "scaled");
    ASSERT_EQ(scaled.size(), 2u);
    std::set<uint32_t> at{Where(l, scaled[0].data()), Where(l, scaled[1].data())};
    EXPECT_EQ(at, (std::set<uint32_t>{Nm("Shape::scaled(int)"), Nm("Shape::scaled(int, int)")}));
    EXPECT_NE(l.reader.SymCmp(scaled[0].data(), scaled[1].data()), 0);
    // The routine at a method's address is the procedure, which knows its class.
    uint8_t routine[nebbin::kSymbolPartSize], info[21], cls[nebbin::kTypePartSize];
    ASSERT_EQ(l.reader.AddrSym(l.image, 0, dip::Address{Nm("Square::sides()"), segment_, 0}, routine), nebbin::kExact);
    ASSERT_EQ(l.reader.SymInfoOf(l.image, routine, nullptr, info), 0);
    EXPECT_EQ(info[0], 5);
    kelmor::TypeInfo pointer;
    ASSERT_EQ(l.reader.SymObjType(l.image, routine, cls, &pointer), 0);
    char name[64];
    uint8_t tag;
    l.reader.TypeName(l.image, cls, 0, &tag, name, sizeof name);
    EXPECT_STREQ(name, "Square");
    // Its public carries the linker's name, which finds it too.
    EXPECT_EQ(l.SymName(routine, 2), "_ZN6Square5sidesEv");
    uint16_t any = 0;
    auto linker = Lookup(l, 0, &any, "_ZN6Square5sidesEv");
    ASSERT_EQ(linker.size(), 1u);
    EXPECT_EQ(Where(l, linker[0].data()), Nm("Square::sides()"));
    // A walk of every symbol gives the routine once, by its own name.
    struct Names {
        testhost::NbLoaded *l;
        std::multiset<std::string> seen;
    } names{&l, {}};
    uint8_t scratch[nebbin::kSymbolPartSize];
    l.reader.WalkSymList(l.image, 0, &any, [](void *d, uint8_t, const uint8_t *sym) -> int {
        auto *x = static_cast<Names *>(d);
        x->seen.insert(x->l->SymName(sym));
        return 0;
    }, scratch, &names);
    EXPECT_EQ(names.seen.count("Square::sides"), 1u);
    EXPECT_EQ(names.seen.count("_ZN6Square5sidesEv"), 0u);
}

// C++ names: a class's name is a type's name, and a template's name finds
// each of its instances (its instance's name only that one).
TEST_F(NebbinClasses, TypeNamesAndTemplateInstances) {
    auto loaded = Load();
    testhost::NbLoaded &l = *loaded;
    ASSERT_EQ(l.status, 0);
    uint16_t any = 0;
    auto square = Lookup(l, 0, &any, "Square", 2 | (3 << 2));
    ASSERT_EQ(square.size(), 1u);
    uint8_t type[nebbin::kTypePartSize], info[21];
    ASSERT_EQ(l.reader.SymType(l.image, square[0].data(), type), 0);
    ASSERT_EQ(l.reader.SymInfoOf(l.image, square[0].data(), nullptr, info), 0);
    EXPECT_EQ(info[0], 4); // a type
    char name[64];
    uint8_t tag;
    l.reader.TypeName(l.image, type, 0, &tag, name, sizeof name);
    EXPECT_STREQ(name, "Square");
    EXPECT_TRUE(Lookup(l, 0, &any, "Square").empty()) << "no variable of that name";
    auto instances = Lookup(l, 0, &any, "twice");
    std::set<uint32_t> at;
    for (auto &s : instances) at.insert(Where(l, s.data()));
    EXPECT_EQ(at, (std::set<uint32_t>{Nm("int twice<int>(int)"), Nm("double twice<double>(double)")}));
    auto one = Lookup(l, 0, &any, "twice<int>");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(Where(l, one[0].data()), Nm("int twice<int>(int)"));
}

// Arrays: long doubles at the 12 bytes gcc keeps them in (an array whose
// length 10 and 12 both divide is refused, not read at a guess), a
// two-dimensional array one dimension at a time, a 64-bit enumerator.
TEST_F(NebbinClasses, ArraysAndWideEnumerators) {
    auto loaded = Load();
    testhost::NbLoaded &l = *loaded;
    ASSERT_EQ(l.status, 0);
    GdbFacts g(program_, {"sizeof(longs[0])", "sizeof(grid)", "sizeof(grid[0])"}, {});
    kelmor::ArrayInfo a;
    auto longs = TypeOf(l, "longs");
    ASSERT_EQ(l.reader.TypeArrayInfo(l.image, longs.data(), &a, nullptr), 0);
    EXPECT_EQ(a.stride, g.values["sizeof(longs[0])"]);
    EXPECT_EQ(a.count, 3u);
    auto fives = TypeOf(l, "fives");
    EXPECT_EQ(l.reader.TypeArrayInfo(l.image, fives.data(), &a, nullptr), 0x4001);
    auto grid = TypeOf(l, "grid");
    kelmor::TypeInfo ti;
    ASSERT_EQ(l.reader.TypeInfoOf(l.image, grid.data(), &ti), 0);
    EXPECT_EQ(ti.size, g.values["sizeof(grid)"]);
    ASSERT_EQ(l.reader.TypeArrayInfo(l.image, grid.data(), &a, nullptr), 0);
    EXPECT_EQ(a.dimensions, 2);
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.stride, g.values["sizeof(grid[0])"]);
    uint8_t row[nebbin::kTypePartSize];
    ASSERT_EQ(l.reader.TypeBase(l.image, grid.data(), row), 0);
    ASSERT_EQ(l.reader.TypeArrayInfo(l.image, row, &a, nullptr), 0);
    EXPECT_EQ(a.dimensions, 1);
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(a.stride, 4u);
    auto big = TypeOf(l, "big");
    ASSERT_EQ(l.reader.TypeInfoOf(l.image, big.data(), &ti), 0);
    EXPECT_EQ(ti.size, 8u);
    auto huge = Lookup(l, 2, big.data(), "HUGE");
    ASSERT_EQ(huge.size(), 1u);
    uint64_t value = 0;
    ASSERT_EQ(l.reader.SymValue(l.image, huge[0].data(), &value), 0);
    EXPECT_EQ(value, uint64_t{1} << 40);
}

// Results: an 8-byte integer in EDX:EAX (EAX the low piece), a structure
// through the pointer the caller passes first.
TEST_F(NebbinClasses, ResultsInRegisterPairsAndMemory) {
    auto loaded = Load();
    testhost::NbLoaded &l = *loaded;
    ASSERT_EQ(l.status, 0);
    l.host.registers[0] = 0x11111111; // eax (host item 5)
    l.host.registers[3] = 0x22222222; // edx (host item 8)
    uint8_t routine[nebbin::kSymbolPartSize], info[21];
    ASSERT_EQ(l.reader.AddrSym(l.image, 0, dip::Address{Nm("widen(long long)"), segment_, 0}, routine), nebbin::kExact);
    dip::LocationList result;
    ASSERT_EQ(l.reader.SymParmLocation(l.image, routine, nullptr, &result, 0), 0);
    ASSERT_EQ(result.count, 2);
    EXPECT_EQ(result.piece[0].memory, &l.host.registers[0]);
    EXPECT_EQ(result.piece[1].memory, &l.host.registers[3]);
    EXPECT_EQ(result.piece[0].bit_length + result.piece[1].bit_length, 64);
    ASSERT_EQ(l.reader.AddrSym(l.image, 0, dip::Address{Nm("make_pair(int, int)"), segment_, 0}, routine),
              nebbin::kExact);
    ASSERT_EQ(l.reader.SymInfoOf(l.image, routine, nullptr, info), 0);
    uint16_t flags = static_cast<uint16_t>(info[1] | (info[2] << 8));
    EXPECT_EQ(flags & 0x0080, 0x0080) << "the result comes back through a hidden pointer";
    EXPECT_EQ((flags >> 8) & 7, 1) << "a near pointer";
    EXPECT_EQ((flags >> 11) & 15, 4) << "of 4 bytes";
    EXPECT_EQ(l.reader.SymParmLocation(l.image, routine, nullptr, &result, 0), 0x0012) << "passed on the stack";
}

// The converter on this program: the summary lists what CodeView cannot
// carry, and the exit status says so unless the drops are accepted.
TEST_F(NebbinClasses, TheConverterListsWhatItCannotCarry) {
    TempDir dir("nebbin_convert");
    std::string convert = ShellQuote(testhost::BuildDir() + "/binw/dwarf2dbg") + " --codeview -o " +
                          ShellQuote(dir / "out.cv") + " " + ShellQuote(program_);
    CommandResult listed = RunCommand(convert);
    EXPECT_NE(listed.output.find("left out make_pair.p: a location CodeView cannot express"), std::string::npos)
        << listed.output;
    EXPECT_NE(listed.output.find("arrays of padded reals whose length CodeView leaves ambiguous"), std::string::npos)
        << listed.output;
    EXPECT_EQ(listed.output.find("virtual bases CodeView cannot place"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.status, 3) << listed.output;
    EXPECT_EQ(RunCommand(convert + " --accept-drops").status, 0);
}

} // namespace
