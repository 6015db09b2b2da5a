// Names qualified by an image: a program and its library both define
// shared_value, and libimgq@shared_value reads the library's, imgq@ the
// program's, each where gdb and nm place it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/tests/exec_batch.h"

namespace {

std::string LibraryPath() { return RunProgramPath("libimgq.so"); }

// The symbol's value in the file, as nm writes it.
long NmValue(const std::string &file, const std::string &name) {
    std::string line = ShellOutput("nm " + file + " | awk '$3 == \"" + name + "\" { print $1 }'");
    return std::strtol(line.c_str(), nullptr, 16);
}

// The numbers the batch run logged, in order.
std::vector<std::string> Logged(const std::string &out) {
    std::vector<std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("LOG: ", 0) == 0 && line.size() > 5 && (std::isdigit(static_cast<unsigned char>(line[5])) || line[5] == '-'))
            values.push_back(line.substr(5));
    return values;
}

TEST(ImageLookup, AnImageQualifierReadsThatImagesGlobal) {
    // gdb reads the library's copy at the library's own place: the offset
    // nm gives from its routine shared_read.
    long lib_value = NmValue(LibraryPath(), "shared_value"), lib_read = NmValue(LibraryPath(), "shared_read");
    std::string prog = RunProgramPath("imgq");
    long prog_value = NmValue(prog, "shared_value"), prog_main = NmValue(prog, "main");
    std::string gdb = ShellOutput("timeout 60 gdb -batch -nx -ex 'break main' -ex run -ex 'print *(int *)((char *)shared_read + " +
                                  std::to_string(lib_value - lib_read) + ")' -ex 'print shared_value' " + prog +
                                  " 2>/dev/null");
    std::vector<std::string> want;
    std::istringstream gdb_lines(gdb);
    for (std::string line; std::getline(gdb_lines, line);)
        if (line.rfind("$", 0) == 0) want.push_back(line.substr(line.find("= ") + 2));
    ASSERT_EQ(want.size(), 2u) << gdb;
    ASSERT_NE(want[0], want[1]) << gdb;

    std::string ours = RunBatch("imgq", {"go main", "print libimgq@shared_value", "print imgq@shared_value",
                                         "print (int)&libimgq@shared_value - (int)&shared_read",
                                         "print (int)&imgq@shared_value - (int)&main",
                                         // a module of that name wins over the image
                                         "print imgq_shared@shared_value",
                                         // every image: the execution address's first
                                         "print _anyimage@shared_value", "quit"});
    std::vector<std::string> got = Logged(ours);
    ASSERT_EQ(got.size(), 6u) << ours;
    EXPECT_EQ(got[0], want[0]) << ours;
    EXPECT_EQ(got[1], want[1]) << ours;
    EXPECT_EQ(got[2], std::to_string(lib_value - lib_read)) << ours;
    EXPECT_EQ(got[3], std::to_string(prog_value - prog_main)) << ours;
    EXPECT_EQ(got[4], want[0]) << ours;
    EXPECT_EQ(got[5], want[1]) << ours;
}

TEST(ImageLookup, UnknownImagesUnknownNamesAndImageLinesAreRefused) {
    struct Case {
        const char *command;
        const char *error;
    } cases[] = {
        {"print nosuch@shared_value", "'nosuch' is not a module"},
        {"print nosuch@imgq_main@shared_value", "'nosuch' is not an executable image name"},
        {"print libimgq@nosuch_name", "Unknown symbol"},
        // an image holds no lines of its own: a line needs its module
        {"print libimgq@3", "Error occurred near '3'"},
    };
    std::vector<std::string> commands{"go main"};
    for (const Case &c : cases) commands.push_back(c.command);
    commands.push_back("quit");
    std::string ours = RunBatch("imgq", commands);
    size_t at = 0;
    for (const Case &c : cases) {
        size_t found = ours.find(c.error, at);
        EXPECT_NE(found, std::string::npos) << c.command << "\n" << ours;
        if (found != std::string::npos) at = found;
    }
}

}  // namespace
