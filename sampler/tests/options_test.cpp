// The command line, the program search and the sample file's name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sampler/messages.h"
#include "sampler/options.h"

namespace {

// Drives the path from typed words to a runnable program and a sample file name. A table feeds
// ParseCommandLine and compares the status first, then either the error text or the parsed
// options. The other tests take the later steps separately: SampleFileName completes a partial
// name from the program's path, and FindProgram resolves the program against a search list. An
// option's file name is therefore still raw in the table, as with "out", and gets its directory
// and extension only in SampleFileName.
struct LineCase {
    std::vector<std::string> words;
    ParseStatus status;
    std::string message;  // for errors
    uint32_t rate;
    std::string file, program;
    std::vector<std::string> args;
};

TEST(SamplerCommandLine, Table) {
    LoadMessages(0);
    // The first word that is not an option becomes the program, and everything after it is passed
    // on untouched, even "-r=5". The rate runs from 1 to 1000 and is 55 when not given.
    const LineCase cases[] = {
        {{"prog"}, ParseStatus::Run, "", 55, "", "prog", {}},
        {{"-r#100", "prog", "a", "-r=5", "b c"}, ParseStatus::Run, "", 100, "", "prog", {"a", "-r=5", "b c"}},
        {{"-r", "=", "7", "-c", "-f=/tmp/x y.smp", "./p"}, ParseStatus::Run, "", 7, "/tmp/x y.smp", "./p", {}},
        {{"-R=1000", "-F#out", "p"}, ParseStatus::Run, "", 1000, "out", "p", {}},
        {{"-cr=5"}, ParseStatus::Run, "", 55, "", "r=5", {}},  // after -c the scan goes on at "r"
        {{"p/x"}, ParseStatus::Run, "", 55, "", "p/x", {}},   // '/' is part of a Linux path
        // A '/' word is options only when it is exactly options; else a path.
        {{"/c/r=3", "/f=/tmp/s", "/usr/bin/p", "/c"}, ParseStatus::Run, "", 3, "/tmp/s", "/usr/bin/p", {"/c"}},
        {{"/cat"}, ParseStatus::Run, "", 55, "", "/cat", {}},
        {{}, ParseStatus::Usage, "", 55, "", "", {}},
        {{"-c"}, ParseStatus::Usage, "", 55, "", "", {}},
        {{"?"}, ParseStatus::Usage, "", 55, "", "", {}},
        {{"-r=0", "p"}, ParseStatus::Error, "number is outside of its allowable range", 0, "", "", {}},
        {{"-r=1001", "p"}, ParseStatus::Error, "number is outside of its allowable range", 0, "", "", {}},
        {{"-r=99999999999", "p"}, ParseStatus::Error, "number is outside of its allowable range", 0, "", "", {}},
        {{"-r=5x", "p"}, ParseStatus::Error, "Invalid character after number", 0, "", "", {}},
        {{"-r=1a", "p"}, ParseStatus::Error, "Invalid character after number", 0, "", "", {}},
        {{"-r5", "p"}, ParseStatus::Error, "Expecting either a '=' or a '#' instead found: 5", 0, "", "", {}},
        {{"-fname", "p"}, ParseStatus::Error, "Expecting either a '=' or a '#' instead found: n", 0, "", "", {}},
        {{"-q", "p"}, ParseStatus::Error, "invalid option: q", 0, "", "", {}},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        SamplerOptions o;
        std::string message;
        // A wrong status ends the whole table, because the fields compared below depend on it; the
        // trace names the failing words.
        ASSERT_EQ(ParseCommandLine(c.words, o, message), c.status);
        if (c.status == ParseStatus::Error) {
            EXPECT_EQ(message, c.message);
            continue;
        }
        // Usage and error rows stop before the option checks, so their rate and file columns are
        // only placeholders.
        if (c.status != ParseStatus::Run) continue;
        EXPECT_EQ(o.rate_ms, c.rate);
        EXPECT_EQ(o.sample_file, c.file);
        EXPECT_EQ(o.program, c.program);
        EXPECT_EQ(o.arguments, c.args);
    }
    // Spaces and tabs both separate words, and runs of them, leading or trailing, give no empty
    // words.
    EXPECT_EQ(SplitCommandLine("  -r=1\t-c  prog  a "), (std::vector<std::string>{"-r=1", "-c", "prog", "a"}));
}

TEST(SamplerCommandLine, SampleFileName) {
    const struct {
        const char *f, *program, *want;
    } cases[] = {
        {"", "./build/spin", "./build/spin.smp"},
        {"", "spin", "spin.smp"},
        {"", "/usr/bin/a.out", "/usr/bin/a.smp"},
        {"/tmp/", "./build/spin", "/tmp/spin.smp"},
        {".dat", "./build/spin", "./build/spin.dat"},
        {"out", "./build/spin", "./build/out.smp"},
        {"/tmp/run.s", "spin", "/tmp/run.s"},
    };
    // Each part missing from the option comes from the program or the default: "/tmp/" lacks a
    // stem and takes "spin", ".dat" supplies only the extension, and "out" lands in the program's
    // directory, not the current one.
    for (const auto &c : cases) EXPECT_EQ(SampleFileName(c.f, c.program), c.want) << c.f << " " << c.program;
}

TEST(SamplerCommandLine, FindProgramAlongThePath) {
    namespace fs = std::filesystem;
    // The process id keeps concurrent runs out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("smp_path" + std::to_string(getpid()));
    fs::create_directories(dir / "b");
    // Created without execute permission, so the search is expected to accept any regular file by
    // name.
    std::ofstream(dir / "b" / "tool") << "x";
    std::string found;
    // Directory "a" is never created: a missing entry must not stop the search before "b".
    EXPECT_TRUE(FindProgram("tool", (dir / "a").string() + ":" + (dir / "b").string(), found));
    EXPECT_EQ(found, (dir / "b" / "tool").string());
    EXPECT_FALSE(FindProgram("tool", (dir / "a").string(), found));
    EXPECT_TRUE(FindProgram((dir / "b" / "tool").string(), "", found));
    EXPECT_FALSE(FindProgram((dir / "b").string() + "/", "", found));  // a directory is no program
    EXPECT_FALSE(FindProgram("b/tool", "", found));  // relative to the current directory only
    fs::remove_all(dir);
}

}  // namespace
