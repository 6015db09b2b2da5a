// Register names in expressions, on a real 32-bit program stopped at its
// start under the Linux trap: reading, assigning, and the registers that
// lie inside others.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the batch debugger on the 32-bit sample with input as its commands. Log lines come back
// without their prefix and error lines whole, in output order. KELMOR must name the build
// directory.
std::vector<std::string> LogLines(const std::string &input) {
    const char *build = std::getenv("KELMOR");
    // The process id keeps runs at the same time apart.
    std::string dir = "/tmp/exprregs" + std::to_string(::getpid());
    std::system(("mkdir -p " + dir).c_str());
    // The temporary stream closes at the end of the statement, so the commands are on disk before
    // the debugger starts.
    std::ofstream(dir + "/in.txt") << input;
    std::string cmd = "cd " + dir + " && " + std::string(build) + "/binw/dravik-batch " + build +
                      "/m32/sample < in.txt > out.txt 2>&1";
    std::system(cmd.c_str());
    std::ifstream out(dir + "/out.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
        if (line.rfind("LOG: ", 0) == 0 && line.find("task") == std::string::npos) lines.push_back(line.substr(5));
        else if (line.rfind("ERROR: ", 0) == 0) lines.push_back(line);
    std::system(("rm -rf " + dir).c_str());
    return lines;
}

TEST(ExprRegisters, ReadAssignAndContainedRegisters) {
    std::vector<std::string> lines = LogLines(
        "print eax = 0x12345678\nprint ax, al\nprint ax = 0xBEEF\nprint eax == 0x1234BEEF\n"
        "print (esp & 3) == 0, esp != 0\nprint EAX\n");
    // ax is the low half of eax, 0x5678 or 22136, and al its low byte, 0x78 or 120. Writing 0xBEEF
    // to ax leaves the upper half 0x1234 alone.
    std::vector<std::string> expected = {"305419896", "22136", "120", "48879", "1", "1", "1",
                                         "ERROR: Unknown symbol 'EAX'."};
    EXPECT_EQ(lines, expected);
}

}  // namespace
