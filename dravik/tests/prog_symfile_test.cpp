// Where a program's debug information is found: appended to it, in PROG.sym
// beside it, in a file named with ':' (or by NEW/Program and NEW/SYmbol);
// and the program's arguments reaching it word for word as a shell passes
// them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dravik/tests/exec_batch.h"

namespace {

// A temporary folder with a copy of the bare test program, removed after.
struct ProgramCopy {
    std::string dir;
    ProgramCopy() {
        char path[] = "/tmp/prog_symfile_XXXXXX";
        if (mkdtemp(path) != nullptr) dir = path;
    }
    ~ProgramCopy() {
        if (!dir.empty()) ShellOutput("rm -rf '" + dir + "'");
    }
    // Copies the program to `name` and converts its information with `options`
    // ("" leaves it without any).
    std::string Make(const std::string &name, const std::string &options) {
        std::string to = dir + "/" + name;
        ShellOutput("cp '" + RunProgramPath("run_args") + "' '" + to + "'");
        if (!options.empty()) ShellOutput(std::string(SUITE_BUILD_DIR) + "/binw/dwarf2dbg " + options + " '" + to + "'");
        return to;
    }
};

// dravik-batch with a command line (shell text) and command lines on its
// input, in an environment with `env` added.
std::string RunLine(const std::string &line, const std::vector<std::string> &commands, const std::string &env = "") {
    char script[] = "/tmp/run_symfile_XXXXXX";
    int fd = mkstemp(script);
    if (fd < 0) return "";
    std::string text;
    for (const std::string &c : commands) text += c + "\n";
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    std::string build = SUITE_BUILD_DIR;
    std::string out = written ? ShellOutput(env + " KELMOR='" + build + "' timeout 30 '" + build + "/binw/dravik-batch' " + line +
                                            " < '" + script + "' 2>&1")
                              : "";
    std::remove(script);
    return out;
}

// With the information loaded, the stop is named by its routine.
// (with its source position after it where the information has lines)
std::string BreakAtMain() { return "Break on execute: main"; }

TEST(ProgSymbolFile, TheProgramIsDebuggedByNameWhereverItsInformationIs) {
    ProgramCopy c;
    ASSERT_FALSE(c.dir.empty());
    const std::vector<std::string> go = {"break main", "go", "quit"};
    const struct {
        const char *what;
        std::string line, env;
    } cases[] = {
        {"appended", "'" + c.Make("appended", "--append") + "'", ""},
        {"PROG.sym beside it", "'" + c.Make("beside", "-o " + c.dir + "/beside.sym") + "'", ""},
        {"the extension replaced", "'" + c.Make("dotted.exe", "-o " + c.dir + "/dotted.sym") + "'", ""},
        {":x.sym", "':" + c.dir + "/x.sym' '" + c.Make("named", "-o " + c.dir + "/x.sym") + "'", ""},
        {":x without the extension", "':" + c.dir + "/x' '" + c.Make("named2", "") + "'", ""},
        {"-localinfo=x.sym", "-localinfo=" + c.dir + "/x.sym '" + c.dir + "/named2'", ""},
        {":x.sym by its base name along the PATH", "':/nowhere/x.sym' '" + c.dir + "/named2'", "PATH='" + c.dir + "':$PATH"},
    };
    for (const auto &k : cases) {
        std::string out = RunLine(k.line, go, k.env);
        EXPECT_EQ(CountOf(out, BreakAtMain()), 1) << k.what << "\n" << out;
        EXPECT_EQ(CountOf(out, "Unknown symbol"), 0) << k.what << "\n" << out;
    }
    // Without any information the name is unknown; a named file that is not
    // there gives none either, and a NEW/Program names one for the new load.
    std::string bare = c.Make("bare", "");
    EXPECT_EQ(CountOf(RunLine("'" + bare + "'", go), "Unknown symbol 'main'"), 1);
    EXPECT_EQ(CountOf(RunLine("':" + c.dir + "/none.sym' '" + c.dir + "/beside'", go), "Unknown symbol 'main'"), 1);
    // A damaged symbol file (its head cut off) is named with the reader's
    // message, and the search ends there.
    std::string damaged = c.Make("damaged", "-o " + c.dir + "/damaged.sym");
    ShellOutput("cd '" + c.dir + "' && tail -c 200 damaged.sym > cut && mv cut damaged.sym");
    std::string warned = RunLine("'" + damaged + "'", go);
    EXPECT_EQ(CountOf(warned, "NOTICE: " + damaged + ".sym: Invalid debugging information"), 1) << warned;
    EXPECT_EQ(CountOf(warned, "Unknown symbol 'main'"), 1) << warned;
    std::string out = RunLine("'" + bare + "'", {"break main", "new/program :" + c.dir + "/x.sym " + bare, "break main",
                                                 "go", "new/program " + bare, "break main", "quit"});
    EXPECT_EQ(CountOf(out, "Unknown symbol 'main'"), 2) << out;
    EXPECT_EQ(CountOf(out, BreakAtMain()), 1) << out;
}

TEST(ProgSymbolFile, NewSymbolAddsAFileAsAnImageAtItsAddresses) {
    ProgramCopy c;
    std::string bare = c.Make("bare", "");
    c.Make("other", "-o " + c.dir + "/other.sym");
    // The program is not position independent: its sections lie where they
    // were linked, so the file's first section maps with displacement 0.
    std::string out = RunLine("'" + bare + "'", {"new/symbol " + c.dir + "/other.sym 0x23:0", "break main", "go",
                                                 "new/symbol", "new/symbol " + c.dir + "/missing.sym", "quit"});
    EXPECT_EQ(CountOf(out, BreakAtMain()), 1) << out;
    EXPECT_EQ(CountOf(out, "Expecting a file name"), 1) << out;
    EXPECT_EQ(CountOf(out, "Cannot open file '" + c.dir + "/missing.sym'"), 1) << out;
}

// The program names a module's symbol file while it runs, then drops it.
TEST(ProgSymbolFile, TheProgramLoadsAndUnloadsAModulesInformation) {
    ProgramCopy c;
    ShellOutput(std::string(SUITE_BUILD_DIR) + "/binw/dwarf2dbg -o " + c.dir + "/mod.sym " + RunProgramPath("run_loadmodule"));
    std::string out = RunLine("'" + RunProgramPath("run_loadmodule") + "' '" + c.dir + "/mod'",
                              {"print {%x} reached", "break 0x" + RunSymbol("run_loadmodule", "stop_here"), "go",
                               "print {%x} reached", "go", "print {%x} reached", "quit"});
    EXPECT_EQ(CountOf(out, "Unknown symbol 'reached'"), 2) << out;  // before the load and after the unload
    char reached[16];
    std::snprintf(reached, sizeof reached, "0x%lx", std::strtoul(RunSymbol("run_loadmodule", "reached").c_str(), nullptr, 16));
    EXPECT_NE(out.find(std::string("LOG: ") + reached + "\n"), std::string::npos) << out;
}

// The program prints each word in hexadecimal: what arrived, byte for byte.
TEST(ProgArguments, EveryWordReachesTheProgramAsTheShellPassedIt) {
    const char *table[] = {
        "plain words",
        "'two  blanks' '' 'trailing ' ' leading'",
        "\"double \\\"quoted\\\"\" 'single '\\''quoted'\\'''",
        "'*' \\* '?' '$HOME' '`x`'",
        "'back\\slash' 'ends\\' '\"'",
        "-x --y=1 ':not.sym'",
        "$'tab\\there' $'new\\nline'",
        "'' '' ''",
    };
    std::string program = RunProgramPath("run_args");
    for (const char *args : table) {
        std::string direct = ShellOutput("'" + program + "' " + args);
        ASSERT_NE(direct.find("argc="), std::string::npos) << args;
        std::string out = RunLine("'" + program + "' " + args, {"go", "quit"});
        std::string got = out.substr(out.find("argc="), direct.size());
        EXPECT_EQ(got, direct) << args << "\n" << out;
    }
    // Arguments typed after NEW follow the same rules; NEW/Program takes a
    // program name in double quotes with its blanks.
    std::string out = RunLine("'" + program + "'", {"new 'a b' \"\" * c\\ d", "go", "quit"});
    EXPECT_NE(out.find("argc=5\narg1=612062\narg2=\narg3=2a\narg4=632064\n"), std::string::npos) << out;
    ProgramCopy c;
    ShellOutput("mkdir '" + c.dir + "/with blank' && cp '" + program + "' '" + c.dir + "/with blank/p'");
    out = RunLine("'" + program + "'", {"new/program \"" + c.dir + "/with blank/p\" 'x y'  ", "go", "quit"});
    EXPECT_NE(out.find("argc=2\narg1=782079\n"), std::string::npos) << out;
}

}  // namespace
