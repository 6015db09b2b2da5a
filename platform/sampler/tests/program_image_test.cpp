// Which files can be sampled, and how executable mappings become module maps,
// with readelf as the oracle for the program headers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sampler/program_image.h"
#include "tests/support/shell.h"

namespace {

using namespace sampler_device;

// Without KELMOR the path is relative to the working directory, "./m32/platform_sampler_probe", so
// the tests then depend on where they are started.
std::string Probe() {
    const char *k = std::getenv("KELMOR");
    return std::string(k ? k : ".") + "/m32/platform_sampler_probe";
}

TEST(ProgramImage, WhatCanBeSampled) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("smp_check" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string script = (dir / "script").string();
    std::ofstream(script) << "#!/bin/sh\n";
    // With its execute bit set the script can only be turned down for its content, while the plain
    // file, created without that bit, is turned down for its mode.
    chmod(script.c_str(), 0755);
    std::string plain = (dir / "plain").string();
    std::ofstream(plain) << "x";
    EXPECT_EQ(CheckProgram(Probe()), ProgramCheck::Ok);
    EXPECT_EQ(CheckProgram((dir / "missing").string()), ProgramCheck::Missing);
    EXPECT_EQ(CheckProgram(dir.string()), ProgramCheck::NotExecutable);
    EXPECT_EQ(CheckProgram(plain), ProgramCheck::NotExecutable);
    EXPECT_EQ(CheckProgram(script), ProgramCheck::NotX86_32);
    EXPECT_EQ(CheckProgram("/bin/true"), ProgramCheck::NotX86_32);  // 64-bit
    fs::remove_all(dir);
}

TEST(ProgramImage, ParsesOnlyExecutableMappings) {
    // Three of the six lines must survive: the r--p line is not executable, the bogus one does not
    // parse, and the last ends below its start. The survivors keep the order of the text, not of
    // their addresses, and an anonymous mapping has an empty path.
    const char *maps =
        "56555000-56556000 r--p 00000000 08:01 123   /tmp/p\n"
        "56556000-56557000 r-xp 00001000 08:01 123   /tmp/p with space\n"
        "f7fc1000-f7fc3000 r-xp 00000000 00:00 0     [vdso]\n"
        "f7f00000-f7f01000 rwxp 00000000 00:00 0 \n"
        "bogus line\n"
        "7ffff000-7fffe000 r-xp 00000000 00:00 0     /backwards\n";
    std::vector<CodeMapping> m = ParseCodeMappings(maps);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].start, 0x56556000u);
    EXPECT_EQ(m[0].file_offset, 0x1000u);
    EXPECT_EQ(m[0].path, "/tmp/p with space");
    EXPECT_EQ(m[1].path, "[vdso]");
    EXPECT_EQ(m[2].path, "");
}

// The code segment as readelf shows it must give the link-time address of
// every chunk and its number among the LOAD segments, and anonymous code
// gives no module.
TEST(ProgramImage, MapsCarryLinkTimeAddresses) {
    std::istringstream lines(ShellOutput("readelf -lW " + Probe()));
    std::string line;
    uint32_t offset = 0, vaddr = 0;
    int number = 0, index = 0;
    bool in_headers = false;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string type;
        f >> type;
        if (type == "Type") {
            in_headers = true;
            continue;
        }
        if (!in_headers || type.empty() || type[0] == '[') continue;
        if (type == "Section") break;
        // Counts every LOAD segment from 1, executable or not, so that number stays 0 only when no
        // executable one is found.
        if (type == "LOAD") ++index;
        std::string off, va, pa, fs, ms, flags;
        f >> off >> va >> pa >> fs >> ms >> flags;
        std::string rest;
        std::getline(f, rest);
        // readelf prints the flags in columns, so "R E" splits at the blank: flags gets "R" and
        // the E lands in rest. Testing number keeps the first executable segment.
        if (type == "LOAD" && (flags.find('E') != std::string::npos || rest.find('E') != std::string::npos) && !number) {
            offset = static_cast<uint32_t>(std::stoul(off, nullptr, 16));
            vaddr = static_cast<uint32_t>(std::stoul(va, nullptr, 16));
            number = index;
        }
    }
    ASSERT_NE(number, 0) << "no executable LOAD segment";
    // File offsets of mappings are whole pages, hence the rounding down. The length, two chunks
    // and one page more, must give three maps, the last one partial.
    CodeMapping code{0x56556000, 0x56556000 + 2 * kMapChunk + 0x1000, offset & ~0xfffu, Probe()};
    CodeMapping anon{0x60000000, 0x60001000, 0, ""};
    std::vector<ModuleInfo> mods = ModulesOfMappings({code, anon}, 0x23);
    ASSERT_EQ(mods.size(), 1u);
    ASSERT_EQ(mods[0].maps.size(), 3u);
    // The mapping starts at the page boundary below the segment, so its link-time address drops by
    // the same amount: offset 0x1234 with vaddr 0x2234 gives 0x2234 - 0x234 = 0x2000.
    uint32_t first = vaddr - (offset - (offset & ~0xfffu));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mods[0].maps[i].mapped.offset, first + i * kMapChunk);
        EXPECT_EQ(mods[0].maps[i].mapped.segment, number);
        EXPECT_EQ(mods[0].maps[i].real.offset, code.start + i * kMapChunk);
        EXPECT_EQ(mods[0].maps[i].real.segment, 0x23);
    }
}

// The loader's hook symbol as nm reads the dynamic symbol table.
TEST(ProgramImage, FindsDynamicSymbolsAsNmDoes) {
    const std::string loader = "/lib/ld-linux.so.2";  // the interpreter gcc -m32 programs name
    std::istringstream lines(ShellOutput("nm -D " + loader));
    std::string line;
    uint32_t want = 0;
    // stoul stops at the blank after the address; searching for a substring also accepts a version
    // suffix after the name.
    while (std::getline(lines, line))
        if (line.find(" _dl_debug_state") != std::string::npos) want = static_cast<uint32_t>(std::stoul(line, nullptr, 16));
    ASSERT_NE(want, 0u);
    uint32_t value = 0;
    EXPECT_TRUE(FindDynamicSymbol(loader, "_dl_debug_state", value));
    EXPECT_EQ(value, want);
    EXPECT_FALSE(FindDynamicSymbol(loader, "no_such_symbol_here", value));
    EXPECT_FALSE(FindDynamicSymbol("/bin/true", "_dl_debug_state", value));  // ELF64
    // A hundred zero bytes are longer than an ELF32 header but lack the ELF magic number, so
    // length alone cannot rule them out.
    std::vector<uint8_t> cut(100, 0);
    EXPECT_FALSE(FindDynamicSymbolIn(cut, "_dl_debug_state", value));
}

}  // namespace
