// A break point set at a source line follows that line when the program is
// rebuilt with its code moved and loaded anew: after NEW it lies where gdb
// says the line now starts, and the program stops there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dig/ascii_case.h"
#include "dravik/tests/exec_batch.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLine = 16;  // "return leaf(level) + here;" in recurse.c

// Compiles the source as recurse.c in its own folder, with the debugger's
// information appended; false when either tool fails.
bool Build(const fs::path &folder, const std::string &source, const fs::path &program) {
    fs::create_directories(folder);
    std::ofstream(folder / "recurse.c") << source;
    std::string build = SUITE_BUILD_DIR;
    return std::system(("cd '" + folder.string() + "' && gcc -m32 -g -O0 -fno-pie -no-pie -o '" + program.string() +
                        "' recurse.c && '" + build + "/binw/dwarf2dbg' --append -o '" + program.string() + "' '" +
                        program.string() + "'")
                           .c_str()) == 0;
}

// gdb's start of the line, as the stop report writes it (8 upper-case digits).
std::string LineStart(const fs::path &program) {
    std::string out = ShellOutput("gdb -batch -nx -ex 'info line recurse.c:" + std::to_string(kLine) + "' '" +
                                  program.string() + "' 2>/dev/null");
    size_t at = out.find("starts at address 0x");
    if (at == std::string::npos) return "";
    std::string hex = out.substr(at + 20, out.find_first_of(" <", at + 20) - at - 20);
    for (char &c : hex) c = text::AsciiUpper(c);
    return std::string(8 - std::min<size_t>(8, hex.size()), '0') + hex;
}

TEST(BreakFollow, ARebuiltProgramMovesTheBreakPointWithItsLine) {
    char pattern[] = "/tmp/break_follow_XXXXXX";
    fs::path dir = mkdtemp(pattern);
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/tests/programs/recurse.c");
    std::stringstream text;
    text << in.rdbuf();
    // The second build has a routine before the others on the first line:
    // every address moves, no line number does.
    std::string moved = "static volatile int pad[4]; int padding(int x) { pad[0] = x; pad[1] = x * 3; "
                        "pad[2] = x + 7; return pad[0] + pad[1] + pad[2]; } " + text.str();
    ASSERT_TRUE(Build(dir / "one", text.str(), dir / "v1"));
    ASSERT_TRUE(Build(dir / "two", moved, dir / "v2"));
    std::string before = LineStart(dir / "v1"), after = LineStart(dir / "v2");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    ASSERT_NE(before, after);
    fs::copy_file(dir / "v1", dir / "prog");

    char script[] = "/tmp/break_follow_in_XXXXXX";
    close(mkstemp(script));
    std::ofstream(script) << "break 0x" << before << "\ngo\nsystem {cp '" << (dir / "v2").string() << "' '"
                          << (dir / "new").string() << "' && mv '" << (dir / "new").string() << "' '"
                          << (dir / "prog").string() << "'}\nnew\nbreak\ngo\nprint eip\nquit\n";
    std::string build = SUITE_BUILD_DIR;
    std::string out = ShellOutput("KELMOR='" + build + "' timeout 30 '" + build + "/binw/dravik-batch' '" +
                                  (dir / "prog").string() + "' < " + script + " 2>&1");
    std::remove(script);
    fs::remove_all(dir);
    // The listing after the reload names the place by image, module and
    // line, which is where the break point now lies; both runs stop on the
    // line (stops are named by routine and offset, the same in both).
    EXPECT_NE(out.find("LOG: break/set /index 1, /unmapped /symaddress prog recurse " + std::to_string(kLine) +
                       " 0x0 0x0, {} {}\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("LOG: " + std::to_string(std::strtoul(after.c_str(), nullptr, 16)) + "\n"), std::string::npos)
        << out;  // the second stop is at the line's new address
    EXPECT_EQ(CountOf(out, "LOG: Break on execute: "), 2) << out;
    EXPECT_EQ(CountOf(out, "recurse.c:" + std::to_string(kLine) + ": "), 2) << out;
}

}  // namespace
