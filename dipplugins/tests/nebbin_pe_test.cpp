// The CodeView reader on a PE32 program made by i686-w64-mingw32-gcc: the
// information is found behind the debug directory entry (the file does not
// end in a trailer), and answers as addr2line and nm on the program's DWARF
// and as the same information in the trailer form.
#include <gtest/gtest.h>

#include <fstream>

#include "dipplugins/tests/nebbin_host.h"

namespace {

using testhost::ReadFile;

std::string Path(const char *name) { return testhost::BuildDir() + "/m32/" + name; }

struct Answer {
    std::string module, function, line;
    uint32_t found_at = 0;
    bool operator==(const Answer &o) const = default;
};

Answer Ask(testhost::NbLoaded &l, const testhost::NmSymbol &f) {
    Answer a;
    dip::Address at{f.addr, 1, 0};
    uint16_t module = 0;
    if (l.reader.AddrMod(l.image, at, &module) != nebbin::kBelow) return a;
    a.module = l.ModName(module);
    uint8_t sym[nebbin::kSymbolPartSize], cue[nebbin::kCuePartSize];
    if (l.reader.AddrSym(l.image, module, at, sym) != 0) a.function = l.SymName(sym);
    if (l.reader.AddrCue(l.image, module, at, cue) != 0)
        a.line = l.CueFile(cue) + ":" + std::to_string(l.reader.CueLine(l.image, cue));
    l.host.symbols.clear();
    uint16_t any = 0;
    if (l.reader.LookupSym(l.image, 0, &any, testhost::NbLoaded::Request(f.name.c_str(), 2), nullptr) == 1) {
        dip::LocationList loc;
        if (l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc) == 0)
            a.found_at = loc.piece[0].address.offset;
    }
    return a;
}

TEST(NebbinPe, TheDebugDirectoryLeadsToTheInformation) {
    std::vector<uint8_t> exe = ReadFile(Path("nebbin_pe_cv.exe"));
    ASSERT_GT(exe.size(), 1000u);
    // Bytes behind the last section (as a file whose padding happens to end
    // in the block's signature could lack): no trailer to fall back on.
    exe.insert(exe.end(), 16, 0);
    testhost::NbLoaded pe(exe), trailer(ReadFile(Path("nebbin_pe.cv")));
    ASSERT_EQ(pe.status, 0);
    ASSERT_EQ(trailer.status, 0);
    // the program's own functions as nm lists them (COFF names: an underscore
    // in front of the C name)
    std::string elf = Path("nebbin_pe.elf");
    std::vector<testhost::NmSymbol> functions;
    for (const std::string &line : testhost::Lines(ShellOutput("nm --defined-only " + elf))) {
        char name[512], type;
        unsigned addr;
        if (std::sscanf(line.c_str(), "%x %c %511s", &addr, &type, name) == 3 && (type == 'T' || type == 't') &&
            (std::string(name) == "_main" || std::string(name) == "_inner"))
            functions.push_back({addr, 1, type, name + 1});
    }
    ASSERT_EQ(functions.size(), 2u);
    std::string list = testhost::TempFile({});
    {
        std::ofstream o(list);
        for (const testhost::NmSymbol &f : functions) o << std::hex << "0x" << f.addr << "\n";
    }
    std::vector<std::string> ref = testhost::Lines(ShellOutput("addr2line -f -e " + elf + " < " + list));
    std::remove(list.c_str());
    ASSERT_EQ(ref.size(), 2 * functions.size());
    for (size_t i = 0; i < functions.size(); ++i) {
        const testhost::NmSymbol &f = functions[i];
        Answer a = Ask(pe, f);
        EXPECT_EQ(a.module, "scopes") << f.name;
        EXPECT_EQ(a.function, ref[2 * i]) << f.name;
        EXPECT_EQ(a.line, ref[2 * i + 1]) << f.name;
        EXPECT_EQ(a.found_at, f.addr) << f.name;
        EXPECT_TRUE(a == Ask(trailer, f)) << f.name;
    }
}

// A PE file without a CodeView debug entry is still read through a trailer.
TEST(NebbinPe, APlainPeFileWithATrailerIsRead) {
    std::vector<uint8_t> exe = ReadFile(Path("nebbin_pe.exe")), block = ReadFile(Path("nebbin_pe.cv"));
    ASSERT_FALSE(exe.empty());
    testhost::NbLoaded plain(exe);
    EXPECT_EQ(plain.status, 1); // no CodeView information: the next reader may try
    exe.insert(exe.end(), block.begin(), block.end());
    testhost::NbLoaded with(exe);
    EXPECT_EQ(with.status, 0);
}

} // namespace
