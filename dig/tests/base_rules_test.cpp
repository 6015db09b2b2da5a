// The small shared rules of the base layer: the buffer rule for texts, ASCII
// case folding, and the ELF header reader (against readelf on a real program).
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dig/ascii_case.h"
#include "dig/bytes.h"
#include "dig/elf_headers.h"
#include "dig/text_copy.h"
#include "tests/support/shell.h"

namespace {

TEST(TextCopy, CutsToTheBufferAndReturnsTheFullLength) {
    struct Case {
        const char *text;
        size_t size;
        size_t full;
        const char *stored;
    } cases[] = {
        {"abcdef", 10, 6, "abcdef"},
        {"abcdef", 7, 6, "abcdef"},  // exactly fits with its zero
        {"abcdef", 6, 6, "abcde"},
        {"abcdef", 1, 6, ""},
        {"", 4, 0, ""},
    };
    for (const Case &c : cases) {
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(text::CopyText(c.text, buf, c.size), c.full) << c.text << " " << c.size;
        EXPECT_STREQ(buf, c.stored);
        EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer";
        EXPECT_EQ(text::StoredLength(c.full, c.size), std::strlen(c.stored));
    }
    char untouched = 'x';
    EXPECT_EQ(text::CopyText("abc", &untouched, 0), 3u);  // no room: nothing written
    EXPECT_EQ(untouched, 'x');
    EXPECT_EQ(text::CopyText("abc", nullptr, 8), 3u);  // a null buffer asks for the length
    EXPECT_EQ(text::StoredLength(3, 0), 0u);
    char overlap[] = "..name";
    EXPECT_EQ(text::CopyText(overlap + 2, 4, overlap, sizeof overlap), 4u);
    EXPECT_STREQ(overlap, "name");
}

TEST(AsciiCase, FoldsOnlyLettersWhateverTheLocale) {
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::string all = [] {
        std::string s;
        for (int c = 1; c < 256; ++c) s += static_cast<char>(c);
        return s;
    }();
    for (char c : all) {
        bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
        EXPECT_EQ(text::AsciiUpper(c), lower ? static_cast<char>(c - 32) : c) << int(static_cast<uint8_t>(c));
        EXPECT_EQ(text::AsciiLower(c), upper ? static_cast<char>(c + 32) : c) << int(static_cast<uint8_t>(c));
    }
    EXPECT_TRUE(text::SameChars("Kivvet_9", "kIVVET_9", 8, false));
    EXPECT_FALSE(text::SameChars("Kivvet", "kivvet", 6, true));
    EXPECT_FALSE(text::SameChars("@[`{", "`{@[", 4, false));  // the neighbours of the letters stay apart
    EXPECT_FALSE(text::SameChars("\xc9", "\xe9", 1, false));  // bytes above 127 are never folded
    EXPECT_TRUE(text::SameChars("abc", "abd", 2, false));
    // Codes held in an int (event codes, bytes read as unsigned) fold the same.
    for (int c = 0; c < 512; ++c) {
        bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
        EXPECT_EQ(text::AsciiLower(c), upper ? c + 32 : c) << c;
        EXPECT_EQ(text::AsciiUpper(c), lower ? c - 32 : c) << c;
        EXPECT_EQ(text::IsAsciiLetter(c), upper || lower) << c;
    }
    std::setlocale(LC_ALL, "C");
}

std::vector<uint8_t> FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ElfHeaders, ProgramHeadersAgreeWithReadelf) {
    const std::string program = SUITE_BUILD_DIR "/m32/sample";
    std::vector<uint8_t> file = FileBytes(program);
    elf::FileHeader h;
    ASSERT_TRUE(elf::ReadFileHeader(file.data(), file.size(), h)) << program;
    EXPECT_EQ(h.elf_class, elf::kClass32);
    EXPECT_EQ(h.machine, elf::kMachine386);
    std::ostringstream mine;
    for (uint32_t i = 0; i < h.phnum; ++i) {
        elf::ProgramHeader ph;
        ASSERT_TRUE(elf::ReadProgramHeader(file.data(), file.size(), h, i, ph));
        char line[96];
        std::snprintf(line, sizeof line, "%u 0x%06x 0x%08x 0x%05x 0x%05x\n", ph.type, ph.offset, ph.vaddr,
                      ph.filesz, ph.memsz);
        mine << line;
    }
    elf::ProgramHeader past;
    EXPECT_FALSE(elf::ReadProgramHeader(file.data(), file.size(), h, h.phnum, past));
    // readelf names the types; the numbers of the common ones are fixed.
    std::string theirs = ShellOutput(
        "readelf -lW " + program +
        " | awk '$2 ~ /^0x/ { t = $1 == \"LOAD\" ? 1 : $1 == \"DYNAMIC\" ? 2 : $1 == \"INTERP\" ? 3 : $1 == \"NOTE\" ? 4 :"
        " $1 == \"PHDR\" ? 6 : $1 == \"GNU_EH_FRAME\" ? 1685382480 : $1 == \"GNU_STACK\" ? 1685382481 :"
        " $1 == \"GNU_RELRO\" ? 1685382482 : $1 == \"GNU_PROPERTY\" ? 1685382483 : -1;"
        " print t, $2, $3, $5, $6 }'");
    EXPECT_EQ(mine.str(), theirs);
}

// Section headers and the dynamic symbols, as the exports reader walks
// them, against readelf on the same program.
TEST(ElfHeaders, SectionHeadersAndSymbolsAgreeWithReadelf) {
    const std::string program = SUITE_BUILD_DIR "/m32/sample";
    std::vector<uint8_t> file = FileBytes(program);
    elf::FileHeader h;
    ASSERT_TRUE(elf::ReadFileHeader(file.data(), file.size(), h));
    ASSERT_EQ(h.shentsize, elf::kSectionHeaderSize);
    bytes::ByteReader whole(file.data(), file.size());
    std::ostringstream sections, symbols;
    elf::SectionHeader dynsym;
    for (uint32_t i = 1; i < h.shnum; ++i) {
        elf::SectionHeader sh;
        ASSERT_TRUE(elf::ReadSectionHeader(whole.at(h.shoff + i * elf::kSectionHeaderSize, elf::kSectionHeaderSize), sh));
        char line[96];
        std::snprintf(line, sizeof line, "%08x %06x %06x %02x %u %u %u\n", sh.addr, sh.offset, sh.size, sh.entsize,
                      sh.link, sh.info, sh.addralign);
        sections << line;
        if (sh.type == elf::kSectionDynamicSymbols) dynsym = sh;
    }
    ASSERT_NE(dynsym.size, 0u);
    for (uint32_t at = 0; at < dynsym.size; at += elf::kSymbolSize) {
        elf::Symbol sym;
        ASSERT_TRUE(elf::ReadSymbol(whole.at(dynsym.offset + at, elf::kSymbolSize), sym));
        char line[64];
        std::snprintf(line, sizeof line, "%08x %u %u %u %u\n", sym.value, sym.size, sym.type, sym.binding, sym.section);
        symbols << line;
    }
    // A symbol cut short is refused.
    elf::Symbol cut;
    EXPECT_FALSE(elf::ReadSymbol(whole.at(dynsym.offset, elf::kSymbolSize - 1), cut));
    // readelf's flags column may be empty: the entry size is the field of
    // two hexadecimal digits before it.
    EXPECT_EQ(sections.str(), ShellOutput("readelf -SW " + program + R"( | awk '/^ *\[ *[0-9]+\]/ && !/\[ *0\]/ {
        f = ($(NF-3) ~ /^[0-9a-f][0-9a-f]$/) ? 0 : 1; e = NF - 3 - f;
        print $(e-3), $(e-2), $(e-1), $e, $(NF-2), $(NF-1), $NF }')"));
    EXPECT_EQ(symbols.str(), ShellOutput("readelf --dyn-syms -W " + program + R"( | awk '$1 ~ /^[0-9]+:$/ {
        t = $4 == "OBJECT" ? 1 : $4 == "FUNC" ? 2 : 0; b = $5 == "GLOBAL" ? 1 : $5 == "WEAK" ? 2 : 0;
        printf "%s %d %d %d %d\n", $2, $3, t, b, $7 == "UND" ? 0 : $7 }')"));
}

TEST(ElfHeaders, CutAndHostileHeadersFailInsideTheBytes) {
    std::vector<uint8_t> good = FileBytes(SUITE_BUILD_DIR "/m32/sample");
    ASSERT_GE(good.size(), 52u);
    elf::FileHeader h;
    struct Cut {
        size_t size;
        bool is_elf, complete;
    } cuts[] = {{0, false, false}, {4, false, false}, {5, false, false}, {6, true, false}, {20, true, false},
                {45, true, false}, {46, true, true}};  // complete once the program-header count is in
    for (const Cut &c : cuts) {
        std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(c.size));
        EXPECT_EQ(elf::ReadFileHeader(part.data(), part.size(), h), c.complete) << c.size;
        EXPECT_EQ(h.is_elf, c.is_elf) << c.size;
    }
    std::vector<uint8_t> part(good.begin(), good.begin() + 20);
    elf::ReadFileHeader(part.data(), part.size(), h);
    EXPECT_EQ(h.machine, elf::kMachine386);  // what lies before the cut is still read
    part.assign(good.begin(), good.begin() + 48);
    ASSERT_TRUE(elf::ReadFileHeader(part.data(), part.size(), h));
    EXPECT_EQ(h.shnum, 0u);  // cut off: no section headers to walk

    std::vector<uint8_t> bad = good;
    bad[1] = 'e';
    EXPECT_FALSE(elf::ReadFileHeader(bad.data(), bad.size(), h));
    EXPECT_FALSE(h.is_elf);

    elf::ProgramHeader ph;
    ASSERT_TRUE(elf::ReadFileHeader(good.data(), good.size(), h));
    elf::FileHeader small = h;
    small.phentsize = 31;  // entries smaller than the 32-bit layout
    EXPECT_FALSE(elf::ReadProgramHeader(good.data(), good.size(), small, 0, ph));
    elf::FileHeader far = h;
    far.phoff = 0xFFFFFFF0u;  // past the end, and near the top of 32 bits
    EXPECT_FALSE(elf::ReadProgramHeader(good.data(), good.size(), far, 0, ph));
    size_t last_end = h.phoff + static_cast<size_t>(h.phentsize) * h.phnum;
    EXPECT_TRUE(elf::ReadProgramHeader(good.data(), last_end, h, h.phnum - 1, ph));
    EXPECT_FALSE(elf::ReadProgramHeader(good.data(), last_end - 1, h, h.phnum - 1, ph));
    EXPECT_EQ(elf::HeadersExtent(h), last_end);
}

}  // namespace
