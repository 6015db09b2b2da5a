// Start-up under the GUI library, through the real gui-demo: the library's
// texts come from the block appended by the build; a program whose block is
// missing or damaged says so and exits non-zero without running the
// application.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "gui/gui.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
const std::string kDemo = SUITE_BUILD_DIR "/binw/gui-demo";

std::vector<char> ReadAll(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed at the end of its statement, before the
// file is run. A newly created file has no execute permission; without the permissions call the
// shell could not start the copy.
void WriteAll(const std::string &p, const std::vector<char> &data) {
    std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    fs::permissions(p, fs::perms::owner_all);
}

TEST(GuiStartUp, LoadsTheLibraryTextsFromTheAppendedBlock) {
    CommandResult r = RunCommand(kDemo + " --string 1 15 17 66 67 70 --menu 1 --menu 2");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output,
              "1 [First]\n15 [\nThis file already exists.\n\nReplace existing file?\n]\n17 [Open]\n"
              "66 []\n67 [ ]\n70 [Last]\nmenu 1: 67 bytes\nmenu 2: none\n");
}

TEST(GuiStartUp, MissingOrDamagedBlockEndsWithTheErrorAndAFailureStatus) {
    TempDir dir("gui-start");
    std::vector<char> program = ReadAll(kDemo);
    // ReadAll gives an empty vector for a file it cannot open, and the index size() - 4 would then
    // wrap around.
    ASSERT_GT(program.size(), 14u);
    // The trailer's size says how long the block is.
    const unsigned char *t = reinterpret_cast<const unsigned char *>(&program[program.size() - 4]);
    // Lowest byte first: 34 12 00 00 gives 0x1234, or 4660. The top byte is widened before its
    // shift so that it cannot land in the sign bit of an int.
    const size_t block_size = t[0] | t[1] << 8 | t[2] << 16 | size_t(t[3]) << 24;
    // The size counts back from the end of the file, trailer included.
    const size_t block_at = program.size() - block_size;
    std::vector<char> plain(program.begin(), program.begin() + static_cast<long>(block_at));
    // One byte of the size field is left, so the file's last four bytes no longer hold the size.
    std::vector<char> cut(program.begin(), program.end() - 3);
    // A directory offset far past the end of the block.
    std::vector<char> damaged = program;
    // Equal bytes read as 0x7F7F, or 32639, in either byte order. The trailer stays intact, so
    // only the directory is wrong.
    damaged[block_at + 10] = damaged[block_at + 11] = static_cast<char>(0x7F);
    const struct {
        const char *what;
        const std::vector<char> &image;
    } cases[] = {{"no block", plain}, {"block cut off", cut}, {"directory damaged", damaged}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / "demo";
        WriteAll(path, c.image);
        CommandResult r = RunCommand(path + " --string 17");
        EXPECT_EQ(r.status, 1);
        // Comparing the whole output also shows that text 17 was not printed.
        EXPECT_EQ(r.output, "Error: could not open message resource file (" + path + ").\n");
    }
}

TEST(GuiStartUp, SeparateResourceFile) {
    TempDir dir("gui-start");
    CommandResult r = RunCommand(kDemo + " --resources " + SUITE_BUILD_DIR "/gui/gui-demo.blk --string 18");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "18 [Restore]\n");
    r = RunCommand(kDemo + " --resources " + dir / "none.blk");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Error: could not open message resource file (" + dir / "none.blk" + ").\n");
    EXPECT_TRUE(GUISetResourceFileName(std::string(kGUIResourceNameSize - 1, 'a').c_str()));
    // The limit includes the terminating null. The refused name must leave the earlier one in
    // place, which the next line checks.
    EXPECT_FALSE(GUISetResourceFileName(std::string(kGUIResourceNameSize, 'b').c_str()));
    EXPECT_EQ(std::string(GUIResourceFileName()), std::string(kGUIResourceNameSize - 1, 'a'));
}

}  // namespace
