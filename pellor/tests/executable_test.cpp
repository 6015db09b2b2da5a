// Executable files: their kinds, the file position of an address for the
// formats with positions, and code bytes read for the architecture plug-in
// from the split program on disk, against objdump.
#include <cstring>
#include <fstream>
#include <sstream>

#include "pellor/executable.h"
#include "pellor/tests/prof_fixture.h"
#include "pellor/tests/prog_oracles.h"

namespace {

[[maybe_unused]] ::testing::Environment *const kPlugins =
    ::testing::AddGlobalTestEnvironment(new prof_test::PluginEnvironment);

using namespace prof_test;

class Executables : public ProfTest {
protected:
    void TearDown() override {
        CloseExecutable();
        g_current_image = nullptr;
        ProfTest::TearDown();
    }
    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes) {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }
};

void Put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v), b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) { Put16(b, at, static_cast<uint16_t>(v)), Put16(b, at + 2, static_cast<uint16_t>(v >> 16)); }

// An "MZ" stub that leads to a new header with the given letters at 0x80.
std::vector<uint8_t> NewHeaderFile(const char *letters) {
    std::vector<uint8_t> b(0x400, 0);
    b[0] = 'M', b[1] = 'Z';
    Put16(b, 24, 0x40);
    Put32(b, 60, 0x80);
    b[0x80] = static_cast<uint8_t>(letters[0]), b[0x81] = static_cast<uint8_t>(letters[1]);
    return b;
}

TEST_F(Executables, KindsAndPositionsOfTheFormats) {
    // A Windows NE program: segment 2 with shift 4 at sector 0x20 is at 0x200.
    std::vector<uint8_t> ne = NewHeaderFile("NE");
    Put16(ne, 0x80 + 34, 0x40);  // segment table at 0xC0
    Put16(ne, 0x80 + 50, 4);
    Put16(ne, 0xC0 + 8, 0x20);   // segment 2's sector
    ASSERT_TRUE(OpenExecutable(Write("ne.exe", ne), false));
    EXPECT_EQ(g_executable.kind, kExeWindowsNe);
    EXPECT_EQ(g_executable.flags & kExe32Bit, 0);
    EXPECT_EQ(FilePositionOfAddress(2, 0, 0x10), 0x210u);
    Put16(ne, 0x80 + 50, 0);  // shift 0 means 9
    ASSERT_TRUE(OpenExecutable(Write("ne0.exe", ne), false));
    EXPECT_EQ(FilePositionOfAddress(2, 0, 0x10), (0x20u << 9) + 0x10);

    // A PE image's section 1 is read from its raw-data pointer.
    std::vector<uint8_t> pe = NewHeaderFile("PE");
    Put16(pe, 0x80 + 20, 0xE0);            // optional header size: sections at 0x80 + 24 + 0xE0
    Put32(pe, 0x80 + 24 + 0xE0 + 20, 0x400);
    ASSERT_TRUE(OpenExecutable(Write("pe.exe", pe), false));
    EXPECT_EQ(g_executable.kind, kExePe);
    EXPECT_EQ(g_executable.flags & kExe32Bit, kExe32Bit);
    EXPECT_EQ(FilePositionOfAddress(1, 0, 0x12), 0x412u);

    // "P2" files are of no known kind and give no code bytes.
    ASSERT_TRUE(OpenExecutable(Write("p2.exp", {'P', '2', 1, 0, 0, 0, 0, 0}), false));
    EXPECT_EQ(g_executable.kind, kExeUnknown);
    EXPECT_EQ(FilePositionOfAddress(1, 0, 0), kNoFilePosition);
    SeekToAddress({0, 1, 0});
    ReadCodeByte();
    EXPECT_EQ(g_executable.flags & kExeReadFailed, kExeReadFailed);

    // A plain DOS program, and the same opened as an overlay file.
    std::vector<uint8_t> dos(64, 0);
    dos[0] = 'M', dos[1] = 'Z';
    Put16(dos, 8, 2);
    ASSERT_TRUE(OpenExecutable(Write("dos.exe", dos), false));
    EXPECT_EQ(g_executable.kind, kExeDos);
    EXPECT_EQ(FilePositionOfAddress(3, 0, 5), (3u + 2) * 16 + 5);
    EXPECT_TRUE(OpenExecutable(Path("ne.exe"), true));
    EXPECT_EQ(g_executable.kind, kExeOverlayFile);
    EXPECT_EQ(DetectExecutableKind(g_executable.file), kExeWindowsNe);

    // An address in overlay section 2 is read from the second entry's disk address.
    ProfImage image;
    image.overlays = {{"a", 0x10, 0x11, 0x1000, 0}, {"b", 0x20, 0x21, 0x2000, 0}};
    g_current_image = &image;
    EXPECT_EQ(FilePositionOfAddress(0x22, 2, 4), (0x22u - 0x20) * 16 + 4 + 0x2000);
    EXPECT_EQ(FilePositionOfAddress(0x22, 3, 4), kNoFilePosition);
    AddressRecord running{4, 0x21, 0};
    SectionOfAddress(running);
    EXPECT_EQ(running.section, 2);
}

// The architecture plug-in's memory reads come from the ELF file on disk at
// the position of the program header that holds the address.
TEST_F(Executables, CodeBytesOfTheProgramAsObjdumpShowsThem) {
    std::string program = BuildDir() + "/m32/pel_split";
    std::map<std::string, NmSymbol> syms = NmCode(program);
    ASSERT_TRUE(syms.count("work_a"));
    uint32_t start = syms["work_a"].start;
    char range[96];
    std::snprintf(range, sizeof range, " --start-address=0x%x --stop-address=0x%x ", start, start + 16);
    std::istringstream dump(ShellOutput("objdump -d" + std::string(range) + program));
    std::vector<uint8_t> expected;
    std::string line;
    while (std::getline(dump, line)) {
        size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        std::istringstream hex(line.substr(colon + 2, line.find('\t', colon + 2) - colon - 2));
        std::string byte;
        while (hex >> byte) expected.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    ASSERT_GE(expected.size(), 16u);
    expected.resize(16);

    ProfImage image;
    image.name = program;
    constexpr uint32_t kBase = 0x56555000;
    image.maps.push_back({{0, CodeSegmentNumber(program)}, {kBase, 0x23}});
    g_current_image = &image;
    ASSERT_TRUE(OpenExecutable(program, false));
    EXPECT_EQ(g_executable.kind, kExeElf);
    EXPECT_EQ(FilePositionOfAddress(CodeSegmentNumber(program), 0, start), start);
    uint8_t bytes[16] = {};
    EXPECT_EQ(ProfMadHostTable.read_mem({kBase + start, 0x23, 0}, sizeof bytes, bytes), sizeof bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16), expected);
    SampleFile x86;
    x86.machine.arch = 1;
    g_current_sample = &x86;
    uint8_t data = 0xFF;
    EXPECT_EQ(ProfMadHostTable.machine_data({0, 0x23, 0}, 0, 0, nullptr, 1, &data), 1);
    EXPECT_EQ(data, 1);  // 32-bit code, no DOS program
    // The architecture plug-in formats the instruction from those bytes.
    if (MADCheckLoaded(1) == 1) {
        ASSERT_EQ(LoadMadByType(1), 0);
    }
    MADSelectArch(1);
    char text[81];
    g_instruction_bytes_shown = 4;
    size_t length = InstructionText({kBase + start, 0x23, 0}, text, 80);
    g_instruction_bytes_shown = 0;
    EXPECT_EQ(length, std::strlen(text));
    char first_byte[8];
    std::snprintf(first_byte, sizeof first_byte, "  %02x ", expected[0]);
    EXPECT_NE(std::string(text).find(first_byte), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("push"), std::string::npos) << text;  // gcc -O0 starts with push ebp
    std::printf("%s\n", text);
    g_current_sample = nullptr;
    // Beyond every loadable segment nothing is read.
    EXPECT_EQ(ProfMadHostTable.read_mem({kBase + 0x100000, 0x23, 0}, sizeof bytes, bytes), 0);
}

}  // namespace
