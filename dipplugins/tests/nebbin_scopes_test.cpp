// Lexical scopes of the CodeView reader on a small real program: the scope
// of an address and its outer scopes, the symbols of an address innermost
// first, lookups through nested scopes; and the page cache.
#include <gtest/gtest.h>

#include "dipplugins/tests/nebbin_exercise.h"
#include "dipplugins/tests/nebbin_host.h"

namespace {


class NebbinScopes : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = testhost::BuildDir() + "/m32/kelmor_scopes";
        segment_ = testhost::CodeSegmentNumber(program_);
        for (const testhost::NmSymbol &f : testhost::NmFunctions(program_))
            if (f.name == "main") main_ = f.addr;
        for (const std::string &line : testhost::Lines(ShellOutput("nm " + program_)))
            if (line.size() > 11 && line.substr(11) == "inner") inner_ = static_cast<uint32_t>(std::stoul(line, nullptr, 16));
        std::string info = ShellOutput("gdb -nx -batch -ex 'info line 18' " + program_);
        size_t at = info.find("starts at address ");
        if (at != std::string::npos) line18_ = static_cast<uint32_t>(std::stoul(info.substr(at + 18), nullptr, 16));
    }
    dip::Address At(uint32_t a) const { return dip::Address{a, segment_, 0}; }
    std::string program_;
    uint16_t segment_ = 1;
    uint32_t main_ = 0, inner_ = 0, line18_ = 0;
};

TEST_F(NebbinScopes, AnAddressAndItsOuterScopes) {
    testhost::NbLoaded l(testhost::ReadFile(program_ + ".cv"));
    ASSERT_EQ(l.status, 0);
    ASSERT_TRUE(inner_ && main_ && line18_ > inner_);
    uint16_t module = 0;
    ASSERT_EQ(l.reader.AddrMod(l.image, At(inner_), &module), nebbin::kBelow);
    nebbin::ScopeBlock proc, again, block, loop, up, marked, none;
    // the first byte of a procedure: the procedure itself, exactly; one further: within
    ASSERT_EQ(l.reader.AddrScope(l.image, module, At(inner_), &proc), nebbin::kExact);
    EXPECT_EQ(proc.address.offset, inner_);
    ASSERT_EQ(l.reader.AddrScope(l.image, module, At(inner_ + 1), &again), nebbin::kBelow);
    EXPECT_EQ(again.record, proc.record);
    // line 18 lies in the loop body's block, inside the loop's block
    ASSERT_EQ(l.reader.AddrScope(l.image, module, At(line18_), &block), nebbin::kBelow);
    EXPECT_NE(block.record, proc.record);
    ASSERT_EQ(l.reader.ScopeOuter(l.image, module, block, &loop), nebbin::kBelow);
    EXPECT_NE(loop.record, proc.record);
    EXPECT_LE(loop.address.offset, block.address.offset);
    ASSERT_EQ(l.reader.ScopeOuter(l.image, module, loop, &up), nebbin::kBelow);
    EXPECT_EQ(up.record, proc.record);
    // the procedure once more, marked as its class scope; then nothing
    ASSERT_EQ(l.reader.ScopeOuter(l.image, module, up, &marked), nebbin::kBelow);
    EXPECT_EQ(marked.record, proc.record | 0x80000000u);
    EXPECT_EQ(l.reader.ScopeOuter(l.image, module, marked, &none), nebbin::kNotFound);

    // the symbols of the address, innermost scope first, nothing of the module's top level
    struct Walk {
        testhost::NbLoaded *l;
        std::string names;
    } w{&l, {}};
    uint8_t scratch[nebbin::kSymbolPartSize];
    dip::Address a = At(line18_);
    EXPECT_EQ(l.reader.WalkSymList(l.image, 1, &a, [](void *d, uint8_t info, const uint8_t *sym) -> int {
        auto *x = static_cast<Walk *>(d);
        if (info == 0) x->names += x->l->SymName(sym) + " ";
        return 0;
    }, scratch, &w), 0);
    EXPECT_EQ(w.names, "step i count p sum ");
    // a module's walk hands out its procedures and globals, no locals
    w.names.clear();
    EXPECT_EQ(l.reader.WalkSymList(l.image, 0, &module, [](void *d, uint8_t info, const uint8_t *sym) -> int {
        auto *x = static_cast<Walk *>(d);
        if (info == 0) x->names += x->l->SymName(sym) + " ";
        return 0;
    }, scratch, &w), 0);
    EXPECT_TRUE(w.names == "main inner total " || w.names == "inner main total ") << w.names;
    // a name of the address's scopes is found there; a global from anywhere in the module
    for (const char *name : {"step", "sum", "total"}) {
        l.host.symbols.clear();
        EXPECT_EQ(l.reader.LookupSym(l.image, 1, &a, testhost::NbLoaded::Request(name, 2), nullptr), 1) << name;
        EXPECT_EQ(l.host.symbols.size(), 1u) << name;
    }
    l.host.symbols.clear();
    dip::Address in_main = At(main_ + 1);
    EXPECT_EQ(l.reader.LookupSym(l.image, 1, &in_main, testhost::NbLoaded::Request("step", 2), nullptr), 0);
}

// Pages once read serve later requests without reading the file again; the
// host may take every page back at any time, and the answers after that are
// the answers before.
TEST_F(NebbinScopes, PagesAreReadOnceAndGivenBack) {
    nbexercise::MemoryHost host;
    host.file = testhost::ReadFile(program_ + ".cv");
    kelmor::Host table = host.Table();
    nebbin::Reader reader(table);
    uint8_t image[nebbin::kImagePartSize];
    ASSERT_EQ(reader.LoadInfo(0, image), 0);
    auto line = [&] {
        uint16_t module = 0;
        uint8_t cue[nebbin::kCuePartSize];
        reader.AddrMod(image, At(line18_), &module);
        return reader.AddrCue(image, module, At(line18_), cue) ? reader.CueLine(image, cue) : 0u;
    };
    EXPECT_EQ(line(), 18u);
    int after_first = host.reads;
    EXPECT_EQ(line(), 18u);
    EXPECT_EQ(host.reads, after_first);
    int released = 0;
    while (reader.MoreMem() == 0) ASSERT_LT(++released, 100);
    EXPECT_GE(released, 1);
    EXPECT_EQ(reader.MoreMem(), 1); // nothing left to give back
    EXPECT_EQ(line(), 18u);
    EXPECT_GT(host.reads, after_first);
    EXPECT_EQ(reader.MoreMem(), 0);
    reader.UnloadInfo(image);
    EXPECT_EQ(reader.MoreMem(), 1);
}

} // namespace
