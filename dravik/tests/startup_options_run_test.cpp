// Start-up options take effect: each row runs the debugger with and without
// the option and looks for what it changes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "dravik/tests/exec_batch.h"

namespace {

std::string RunWith(const std::string &options, const std::string &program, const std::string &input) {
    std::string build = SUITE_BUILD_DIR;
    return ShellOutput("printf '" + input + "' | KELMOR='" + build + "' timeout 30 '" + build +
                       "/binw/dravik-batch' " + options + " '" + program + "' 2>&1");
}

// A folder with a copy of a test program that carries no debug information
// and that information in a file of its own, removed after the test.
struct SeparateSymbols {
    std::string dir;
    SeparateSymbols() {
        char path[] = "/tmp/startup_options_XXXXXX";
        if (mkdtemp(path) == nullptr) return;
        dir = path;
        ShellOutput("cp '" + RunProgramPath("run_args") + "' '" + Program() + "'");
        ShellOutput(std::string(SUITE_BUILD_DIR) + "/binw/dwarf2dbg -o '" + Symbols() + "' '" + Program() + "'");
    }
    ~SeparateSymbols() {
        if (!dir.empty()) ShellOutput("rm -rf '" + dir + "'");
    }
    std::string Program() const { return dir + "/bare"; }
    std::string Symbols() const { return dir + "/info.sym"; }
};

TEST(StartupOptionsRun, EachOptionTakesEffect) {
    SeparateSymbols bare;
    ASSERT_FALSE(bare.dir.empty());
    const std::string selfbreak = RunProgramPath("run_selfbreak"), recurse = RunProgramPath("recurse"),
                      loop = RunProgramPath("run_loop");
    // The screen as the front end keeps it, and the size the expressions read.
    const std::string screen = "#!screen\\nprint dbg$bottom\\nprint dbg$right\\nprint dbg$monitor\\n";
    const std::string atMain = "break main\\ngo\\n";
    struct Row {
        std::string option, program, input;
        // A text only the run with the option shows (empty: none), and one only the other.
        std::string with, without;
    } const rows[] = {
        // The program's own break instruction: it stops there, or runs on to its end.
        {"-continueunexpectedbreak", selfbreak, "go\\n", "after\n", "before\n"},
        {"-CONTINUEUNEXPECTEDBREAK", selfbreak, "go\\n", "The task has completed running\n", "before\n"},
        // A stop with line information shows its source line only with the source check.
        {"-nosourcecheck", recurse, "go walk\\n", "", "SOURCE: walk "},
        {"-noso", recurse, "go walk\\n", "", "SOURCE: walk "},
        // The debug information in a file named on the command line.
        {"':" + bare.Symbols() + "'", bare.Program(), atMain, "Break on execute: main(", "Unknown symbol 'main'"},
        {"-localinfo='" + bare.Symbols() + "'", bare.Program(), atMain, "Break on execute: main(",
         "Unknown symbol 'main'"},
        // The screen: a terminal shows the lines asked for, not a text
        // mode's 43 or 50 (the full-screen program on a real terminal:
        // dravik/windows/tests/tmux_engine_options.sh).
        {"-lines=45", loop, screen, "SCREEN: mode 1 lines 45 columns 80 ", "SCREEN: mode 1 lines 25 "},
        {"-li=45", loop, screen, "\nLOG: 45\nLOG: 80\n", "\nLOG: 25\nLOG: 80\n"},
        {"-lines=30", loop, screen, "lines 30 ", "lines 25 "},
        {"-columns=132", loop, screen, "\nLOG: 25\nLOG: 132\n", "columns 80 "},
        {"-vga50", loop, screen, "lines 50 columns 80 video 3 ", "lines 25 "},
        {"-ega43", loop, screen, "lines 43 ", "lines 25 "},
        {"-color=20", loop, screen, "lines 20 ", "lines 25 "},
        {"-monochrome#20", loop, screen, "\nLOG: 20\n", "lines 25 "},
        {"-fastswap", loop, screen, "fastswap on ", "fastswap off "},
        {"-popups", loop, screen, "popups on ", "popups off "},
        {"-nomouse", loop, screen, "mouse off\n", "mouse on\n"},
        // A library's exported names, or none.
        {"-noexports", loop, atMain + "print &puts\\n", "ERROR: Unknown symbol 'puts'.", "LOG: puts\n"},
        // What the load code does not take is refused, never ignored.
        {"-download", loop, screen, "FATAL: The 'download' option is not available\n", "SCREEN: "},
    };
    std::map<std::string, std::string> plain;
    for (const Row &r : rows) {
        std::string with = RunWith(r.option, r.program, r.input);
        std::string &without = plain[r.program + "\n" + r.input];
        if (without.empty()) without = RunWith("", r.program, r.input);
        if (r.with.empty()) {
            EXPECT_EQ(with.find(r.without), std::string::npos) << r.option << ":\n" << with;
        } else {
            EXPECT_NE(with.find(r.with), std::string::npos) << r.option << ":\n" << with;
            EXPECT_EQ(without.find(r.with), std::string::npos) << r.option << ":\n" << without;
        }
        EXPECT_NE(without.find(r.without), std::string::npos) << r.option << ":\n" << without;
    }
}

}  // namespace
