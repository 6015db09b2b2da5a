// Source files found along the source path, on a program whose source (with
// CRLF line ends) was moved after the build: the stop's line text appears
// once a path entry names the new folder, as a directory or through the
// module name, in the debugger's own process and through dravik-batch's
// "set source", saved into a configuration file and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The output of a dravik-batch run on the moved program.
std::string RunMoved(const std::string &options, const std::vector<std::string> &commands) {
    std::string script = (g_dir / "commands").string(), text;
    for (const std::string &c : commands) text += c + "\n";
    std::ofstream(script) << text;
    std::string build = SUITE_BUILD_DIR;
    return ShellOutput("KELMOR='" + build + "' timeout 30 '" + build + "/binw/dravik-batch' " + options + " '" +
                       (g_dir / "moved").string() + "' < '" + script + "' 2>&1");
}

std::vector<std::string> LinesStarting(const std::string &text, const std::string &lead) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(lead, 0) == 0) lines.push_back(line);
    return lines;
}

TEST_F(SourcePath, TheSetOptionFindsMovedSourcesAndIsSavedInTheConfiguration) {
    std::string elsewhere = (g_dir / "elsewhere").string(), config = (g_dir / "c.dbg").string();
    std::vector<std::string> stops = {"break twice", "go", "trace/source", "quit"};
    std::vector<std::string> lost = LinesStarting(RunMoved("", stops), "SOURCE: ");
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].find("int twice"), std::string::npos) << lost[0];

    std::vector<std::string> commands = {"set source /tmp/nothing/here", "set source /add " + elsewhere,
                                         "show set source", "configfile " + config};
    commands.insert(commands.end(), stops.begin(), stops.end());
    std::string out = RunMoved("", commands);
    std::vector<std::string> shown = LinesStarting(out, "LOG: set source");
    ASSERT_GE(shown.size(), 2u) << out;
    EXPECT_EQ(shown[0], "LOG: set source {/tmp/nothing/here}");
    EXPECT_EQ(shown[1], "LOG: set source /add {" + elsewhere + "}");
    std::vector<std::string> found = LinesStarting(out, "SOURCE: ");
    ASSERT_EQ(found.size(), 2u) << out;
    EXPECT_NE(found[0].find("moved.c:1: int twice(int x) {"), std::string::npos) << found[0];
    EXPECT_NE(found[1].find("moved.c:2:     return x * 2;"), std::string::npos) << found[1];

    // A fresh debugger that reads the configuration finds them the same way.
    EXPECT_EQ(LinesStarting(RunMoved("-invoke=" + config, stops), "SOURCE: "), found);
}

}  // namespace
