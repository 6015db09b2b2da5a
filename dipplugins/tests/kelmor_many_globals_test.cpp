// A program with more data symbols than one locals item holds: every one of
// them, as nm lists it, is found by name at its address with its type, and
// the walk over all symbols reports each once.
#include <gtest/gtest.h>

#include <map>

#include "dipplugins/tests/big_program.h"

namespace {

using testhost::ReadFile;

struct DataSymbol {
    uint32_t addr;
    bool local;
};

std::map<std::string, DataSymbol> NmData(const std::string &program) {
    std::map<std::string, DataSymbol> out;
    for (const std::string &line : testhost::Lines(ShellOutput("nm --defined-only " + program))) {
        char name[256];
        unsigned addr;
        char type;
        if (std::sscanf(line.c_str(), "%x %c %255s", &addr, &type, name) != 3) continue;
        if ((type == 'D' || type == 'd') && std::string(name).rfind("many_", 0) == 0)
            out[name] = {addr, type == 'd'};
    }
    return out;
}

TEST(ManyGlobals, EveryDataSymbolIsFoundByNameWithItsType) {
    std::string program = testhost::BuildDir() + "/m32/kelmor_many_globals";
    std::map<std::string, DataSymbol> nm = NmData(program);
    ASSERT_GT(nm.size(), 5000u);
    testhost::Loaded l(ReadFile(program + ".sym"));
    ASSERT_EQ(l.status, 0);
    // the module of the routine that reads the statics: they are visible from there
    uint16_t code_module = 0;
    uint32_t sum = static_cast<uint32_t>(std::stoul(ShellOutput("nm " + program + " | awk '$3 == \"many_sum\" { print $1 }'"), nullptr, 16));
    ASSERT_EQ(l.reader.AddrMod(l.image, AddressRecord{sum, testhost::CodeSegmentNumber(program), 0}, &code_module), 1);
    int more_modules = 0;
    for (const auto &[name, count] : testhost::ModuleNames(l))
        if (name.find("many_globals") != std::string::npos) more_modules += count - 1;
    EXPECT_GT(more_modules, 0) << "the globals fit one item: the test shows nothing";
    for (const auto &[name, sym] : nm) {
        l.host.symbols.clear();
        uint16_t module = code_module;
        ASSERT_EQ(l.reader.LookupSym(l.image, 0, &module, l.Request(name.c_str(), 2), nullptr), 1) << name;
        ASSERT_EQ(l.host.symbols.size(), 1u) << name;
        const uint8_t *found = l.host.symbols[0].data();
        kelmor::LocationList loc;
        ASSERT_EQ(l.reader.SymLocation(l.image, found, nullptr, &loc), 0) << name;
        EXPECT_EQ(loc.piece[0].address.offset, sym.addr) << name;
        uint8_t type[8];
        kelmor::TypeInfo ti;
        ASSERT_EQ(l.reader.SymType(l.image, found, type), 0) << name;
        ASSERT_EQ(l.reader.TypeInfoOf(l.image, type, nullptr, &ti), 0) << name;
        EXPECT_EQ(ti.size, 4u) << name; // an int, not a global without type information
    }
    // The walk over every module's symbols names each data symbol once.
    std::map<std::string, int> walked;
    struct Ctx {
        testhost::Loaded *l;
        std::map<std::string, int> *walked;
    } ctx{&l, &walked};
    uint8_t scratch[12];
    uint16_t every = 0;
    l.reader.WalkSymList(l.image, 0, &every, [](void *d, uint8_t, const uint8_t *s) {
        auto *c = static_cast<Ctx *>(d);
        ++(*c->walked)[c->l->SymName(s)];
        return 0;
    }, scratch, &ctx);
    for (const auto &[name, sym] : nm) EXPECT_EQ(walked[name], 1) << name;
}

} // namespace
