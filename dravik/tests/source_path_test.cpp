// Source files found along the source path, in the debugger's own process
// on a program whose source (with CRLF line ends) was moved after the build:
// the stop's line text appears once a path entry names the new folder, as a
// directory or through the module name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dravik/h/code_position.h"
#include "dravik/h/source_files.h"
#include "dravik/tests/debugger_process.h"

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

class SourcePath : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/source_path_XXXXXX";
        g_dir = mkdtemp(pattern);
        fs::create_directories(g_dir / "built");
        std::ofstream(g_dir / "built" / "moved.c", std::ios::binary)
            << "int twice(int x) {\r\n    return x * 2;\r\n}\r\n\r\nint main(void) {\r\n    return twice(21) - 42;\r\n}\r\n";
        std::string build = SUITE_BUILD_DIR, program = (g_dir / "moved").string();
        std::string command = "cd '" + (g_dir / "built").string() + "' && gcc -m32 -g -O0 -fno-pie -no-pie -o '" +
                              program + "' moved.c && '" + build + "/binw/dwarf2dbg' --append -o '" + program + "' '" +
                              program + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::rename(g_dir / "built", g_dir / "elsewhere");
        StartDebuggerOnPath(program);
    }
    static void TearDownTestSuite() {
        FiniAll();
        fs::remove_all(g_dir);
    }
    void TearDown() override { SourcePathFini(); }
    static SourcePosition AtTwice() {
        std::string nm = ShellOutput("nm '" + (g_dir / "moved").string() + "' | awk '$3 == \"twice\" { print $1 }'");
        AddressRecord at{static_cast<uint32_t>(std::strtoul(nm.c_str(), nullptr, 16)), 0x23, 0};
        SourcePosition position;
        EXPECT_TRUE(FindSourcePosition(at, &position));
        return position;
    }
};

TEST_F(SourcePath, AMovedSourceIsFoundThroughTheSourcePath) {
    SourcePosition lost = AtTwice();
    EXPECT_EQ(lost.line, 1u);
    EXPECT_FALSE(lost.has_text);  // the folder it was built in is gone

    AddSourcePath((g_dir / "nothing here").c_str());
    AddSourcePath((g_dir / "elsewhere").c_str());
    SourcePosition found = AtTwice();
    EXPECT_TRUE(found.has_text);
    EXPECT_STREQ(found.text, "int twice(int x) {");  // no carriage return
}

TEST_F(SourcePath, AnEntryWithAStarNamesTheFileByItsModule) {
    AddSourcePath((g_dir / "elsewhere" / "*.c").c_str());
    SourcePosition found = AtTwice();
    EXPECT_TRUE(found.has_text);
    EXPECT_STREQ(found.text, "int twice(int x) {");
}

}  // namespace
