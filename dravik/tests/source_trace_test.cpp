// Source-level stepping in dravik-batch against gdb on the same programs:
// every stop names the file and line gdb's next and step reach, from the
// same starting point, until the program ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/tests/exec_batch.h"

namespace {

constexpr int kSteps = 40;

std::string BaseName(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

struct Stops {
    std::string start;               // gdb's pc at the break, hexadecimal
    std::vector<std::string> lines;  // "file:line" after each step
};

// gdb: break at the function (after its prologue), run, then the steps.
Stops GdbStops(const std::string &program, const std::string &function, const char *step,
               const std::string &prelude = "") {
    char path[] = "/tmp/source_trace_XXXXXX";
    int fd = mkstemp(path);
    std::string script = "set pagination off\n" + prelude + "tbreak " + function + "\nrun\np/x $pc\n";
    for (int i = 0; i < kSteps; ++i) script += std::string(step) + "\ninfo line *$pc\n";
    Stops stops;
    if (fd < 0 || write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) return stops;
    close(fd);
    std::string out =
        ShellOutput("timeout 60 gdb -batch -nx -x " + std::string(path) + " " + RunProgramPath(program) + " 2>/dev/null");
    std::remove(path);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        unsigned number;
        char file[512];
        if (stops.start.empty() && line.rfind("$1 = 0x", 0) == 0) stops.start = line.substr(7);
        if (std::sscanf(line.c_str(), "Line %u of \"%511[^\"]\"", &number, file) == 2)
            stops.lines.push_back(BaseName(file) + ":" + std::to_string(number));
    }
    return stops;
}

// Ours: the SOURCE line after each step ("SOURCE: routine file:line: text").
std::vector<std::string> OurStops(const std::string &program, const std::string &start, const char *trace,
                                  const std::string &prelude = "remark") {
    std::vector<std::string> commands{prelude, "go 0x" + start, "#!answer no"};
    for (int i = 0; i < kSteps; ++i) commands.push_back(trace);
    commands.push_back("quit");
    std::istringstream out(RunBatch(program, commands));
    std::vector<std::string> stops;
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("SOURCE: ", 0) != 0) continue;
        size_t file = line.find(' ', 8), colon = line.find(':', file);
        if (file == std::string::npos || colon == std::string::npos) continue;
        std::string at = BaseName(line.substr(file + 1, colon - file - 1)) + ":" +
                         std::to_string(std::strtoul(line.c_str() + colon + 1, nullptr, 10));
        stops.push_back(at);
    }
    if (!stops.empty()) stops.erase(stops.begin());  // where the go stopped
    return stops;
}

struct Case {
    const char *program, *function, *gdb, *ours;
};

TEST(SourceTrace, StepsByLineAsGdbDoes) {
    const Case cases[] = {
        {"sample", "sum_of_squares", "next", "trace/source/over"},
        {"sample", "main", "step", "trace/source/into"},
        {"recurse", "walk", "next", "trace/source/over"},
        {"recurse", "main", "step", "trace/source/into"},
    };
    for (const Case &c : cases) {
        Stops gdb = GdbStops(c.program, c.function, c.gdb);
        ASSERT_FALSE(gdb.start.empty()) << c.program;
        ASSERT_GE(gdb.lines.size(), 5u) << c.program << " " << c.gdb;
        std::vector<std::string> ours = OurStops(c.program, gdb.start, c.ours);
        std::string theirs_text, ours_text;
        for (const std::string &s : gdb.lines) theirs_text += s + " ";
        for (const std::string &s : ours) ours_text += s + " ";
        EXPECT_EQ(ours_text, theirs_text) << c.program << " " << c.ours;
    }
}

// A support routine is stepped over by a source step into, as gdb's step
// passes a function it was told to skip.
TEST(SourceTrace, SupportRoutinesAreSteppedOverAsGdbSkipsThem) {
    Stops gdb = GdbStops("recurse", "main", "step", "skip function walk\n");
    ASSERT_FALSE(gdb.start.empty());
    ASSERT_GE(gdb.lines.size(), 2u);
    std::vector<std::string> ours = OurStops("recurse", gdb.start, "trace/source/into", "set supportroutine {wa*} {x}");
    std::string theirs_text, ours_text;
    for (const std::string &s : gdb.lines) theirs_text += s + " ";
    for (const std::string &s : ours) ours_text += s + " ";
    EXPECT_EQ(ours_text, theirs_text);
    EXPECT_EQ(ours_text.find("recurse.c:14"), std::string::npos) << ours_text;  // walk's first line
}

}  // namespace
