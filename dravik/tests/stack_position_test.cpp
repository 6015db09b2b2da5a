// The call stack in dravik-batch against gdb's bt: stopped in a leaf five
// calls deep, viewing each level gives the routine, file and line gdb names
// for that frame; past the outermost level the walk says so.
#include <gtest/gtest.h>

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

    std::vector<std::string> commands{"go 0x" + start};
    for (size_t k = 0; k < gdb.size(); ++k) commands.push_back("stackpos -" + std::to_string(k));
    commands.push_back("stackpos -" + std::to_string(gdb.size()));
    commands.push_back("stackpos 1");
    commands.push_back("quit");
    std::string ours = RunBatch("recurse", commands);
    std::vector<Frame> frames;
    std::istringstream our_lines(ours);
    for (std::string line; std::getline(our_lines, line);) {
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
    EXPECT_EQ(CountOf(ours, "NOTICE: Top of stack reached"), 1) << ours;
    EXPECT_EQ(CountOf(ours, "NOTICE: Bottom of stack reached"), 1) << ours;
}

}  // namespace
