// The call stack in dravik-batch against gdb's bt: stopped in a leaf five
// calls deep, viewing each level gives the routine, file and line gdb names
// for that frame and the values of its locals that gdb's frame gives; past
// the outermost level the walk says so.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/tests/exec_batch.h"

namespace {

std::string BaseName(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

struct Frame {
    std::string routine, place;  // place: "file:line"
};

// A local of each level: leaf's parameter, walk's own variable.
const char *LocalOf(const std::string &routine) { return routine == "leaf" ? "level" : routine == "walk" ? "here" : ""; }

// The values of gdb's "$n = value" lines after the first (the stop's pc).
std::vector<std::string> GdbValues(const std::string &out) {
    std::vector<std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("$", 0) == 0 && line.find(" = ") != std::string::npos) values.push_back(line.substr(line.find(" = ") + 3));
    if (!values.empty()) values.erase(values.begin());
    return values;
}

TEST(StackPosition, EveryLevelOfGdbsBacktrace) {
    std::string program = RunProgramPath("recurse");
    std::string out = ShellOutput("timeout 60 gdb -batch -nx -ex 'break leaf' -ex run -ex 'p/x $pc' -ex bt " + program +
                                  " 2>/dev/null");
    std::string start;
    std::vector<Frame> gdb;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (start.empty() && line.rfind("$1 = 0x", 0) == 0) start = line.substr(7);
        if (line.rfind("#", 0) != 0) continue;
        // "#1  0x56556203 in walk (level=5) at /path/recurse.c:16", "#0  leaf (level=5) at ..."
        size_t in = line.find(" in ");
        size_t name = in != std::string::npos ? in + 4 : line.find_first_not_of(' ', line.find(' '));
        size_t at = line.rfind(" at ");
        if (at == std::string::npos) continue;
        gdb.push_back({line.substr(name, line.find(' ', name) - name), BaseName(line.substr(at + 4))});
    }
    ASSERT_FALSE(start.empty()) << out;
    ASSERT_EQ(gdb.size(), 7u) << out;  // leaf, walk five times, main

    // gdb's value of each level's local, read in that level's frame.
    std::string frames_script;
    for (size_t k = 0; k < gdb.size(); ++k)
        if (*LocalOf(gdb[k].routine) != '\0')
            frames_script += " -ex 'frame " + std::to_string(k) + "' -ex 'print " + LocalOf(gdb[k].routine) + "'";
    std::vector<std::string> gdb_values = GdbValues(ShellOutput(
        "timeout 60 gdb -batch -nx -ex 'break leaf' -ex run -ex 'p/x $pc'" + frames_script + " " + program + " 2>/dev/null"));
    ASSERT_EQ(gdb_values.size(), 6u) << frames_script;

    std::vector<std::string> commands{"go 0x" + start};
    for (size_t k = 0; k < gdb.size(); ++k) {
        commands.push_back("stackpos -" + std::to_string(k));
        if (*LocalOf(gdb[k].routine) != '\0') commands.push_back(std::string("print ") + LocalOf(gdb[k].routine));
    }
    commands.push_back("stackpos -" + std::to_string(gdb.size()));
    commands.push_back("stackpos 1");
    commands.push_back("quit");
    std::string ours = RunBatch("recurse", commands);
    std::vector<Frame> frames;
    std::vector<std::string> values;
    std::istringstream our_lines(ours);
    for (std::string line; std::getline(our_lines, line);) {
        if (line.rfind("LOG: ", 0) == 0 && line.size() > 5 && std::isdigit(static_cast<unsigned char>(line[5])))
            values.push_back(line.substr(5));
        if (line.rfind("SOURCE: ", 0) != 0) continue;
        size_t end = line.find(' ', 8), colon = line.find(':', end);
        std::string routine = line.substr(8, end - 8);
        routine = routine.substr(routine.find('@') + 1);  // a static routine is module@name
        std::string file = BaseName(line.substr(end + 1, colon - end - 1));
        frames.push_back({routine, file + ":" + std::to_string(std::strtoul(line.c_str() + colon + 1, nullptr, 10))});
    }
    // The go's stop, then level 0 again and each caller.
    ASSERT_EQ(frames.size(), gdb.size() + 1) << ours;
    for (size_t k = 0; k < gdb.size(); ++k) {
        EXPECT_EQ(frames[k + 1].routine, gdb[k].routine) << k;
        EXPECT_EQ(frames[k + 1].place, gdb[k].place) << k;
    }
    EXPECT_EQ(values, gdb_values) << ours;
    EXPECT_EQ(CountOf(ours, "NOTICE: Top of stack reached"), 1) << ours;
    EXPECT_EQ(CountOf(ours, "NOTICE: Bottom of stack reached"), 1) << ours;
}

// Once the program ran on, the innermost level is viewed again; a routine's
// name qualifies its innermost activation; a caller's registers are refused (they are not unwound), as are the registers of a
// program that ended.
TEST(StackPosition, RunReturnsToInnermostLevelAndRegistersAreRefused) {
    std::string program = RunProgramPath("recurse");
    std::string out = ShellOutput("timeout 60 gdb -batch -nx -ex 'break leaf' -ex run -ex 'p/x $pc' " + program +
                                  " 2>/dev/null");
    size_t pc = out.find("$1 = 0x");
    ASSERT_NE(pc, std::string::npos) << out;
    std::string start = out.substr(pc + 7, out.find('\n', pc) - pc - 7);
    std::string ours = RunBatch("recurse", {"go 0x" + start, "print walk.here", "print walk.level",
                                            "trace/source/over", "stackpos -3", "print here", "print ebp",
                                            "trace/source/over", "print level", "print eip != 0", "go", "print eip",
                                            "print eax", "quit"});
    std::vector<std::string> lines;
    std::istringstream in(ours);
    for (std::string line; std::getline(in, line);)
        if ((line.rfind("LOG: ", 0) == 0 && line.find("task") == std::string::npos &&
             line.find("Break") == std::string::npos && line.find("exited") == std::string::npos) ||
            line.rfind("ERROR: ", 0) == 0)
            lines.push_back(line);
    // A routine's name qualifies its innermost activation: walk(5), the leaf's caller.
    std::vector<std::string> expected{"LOG: 105", "LOG: 5", "LOG: 103", "ERROR: Cannot read symbol value.", "LOG: 5", "LOG: 1",
                                      "ERROR: Cannot read symbol value.", "ERROR: Cannot read symbol value."};
    EXPECT_EQ(lines, expected) << ours;
}

}  // namespace
