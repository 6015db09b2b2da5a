// A gcc -m32 main realigns its stack: its parameters lie at the CFA that it
// keeps below EBP, not at a fixed distance from EBP. Values at a stop inside
// main as gdb prints them, and addresses as the program itself prints them.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "dravik/tests/exec_batch.h"

namespace {

// "name = value" lines of gdb at the stop line.
std::map<std::string, std::string> GdbValues(const std::string &program, const std::vector<std::string> &names) {
    std::string command = "timeout 30 gdb -nx -batch -ex 'break realigned.c:12' -ex run";
    for (const std::string &n : names) command += " -ex 'p " + n + "'";
    std::string out = ShellOutput(command + " --args " + program + " x y 2>/dev/null");
    std::map<std::string, std::string> values;
    const std::regex value("\\$[0-9]+ = ([^\\n]*)");
    size_t k = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), value), end; it != end; ++it)
        if (k < names.size()) values[names[k++]] = (*it)[1];
    return values;
}

TEST(ProgRealigned, MainsParametersAndLocalsAreWhatGdbAndTheProgramSay) {
    std::string program = RunProgramPath("run_realigned");
    const std::vector<std::string> names = {"/x $pc", "argc", "count", "mask"};
    std::map<std::string, std::string> gdb = GdbValues(program, names);
    ASSERT_EQ(gdb.size(), names.size());
    std::string out = ShellOutput("KELMOR='" + std::string(SUITE_BUILD_DIR) + "' timeout 30 '" + SUITE_BUILD_DIR +
                                  "/binw/dravik-batch' '" + program + "' x y 2>&1 <<'EOF'\nbreak main\ngo\nprint argc\nbreak " +
                                  gdb["/x $pc"] + "\ngo\nprint argc\nprint count\nprint mask\nprint {%x} argv\n" +
                                  "print {%x} where\nprint {%x} *argv\nquit\nEOF");
    // At main's entry the frame is not set up: the parameter is refused,
    // never read through the caller's frame.
    size_t first = out.find("Break on execute");
    size_t second = first == std::string::npos ? first : out.find("Break on execute", first + 1);
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_EQ(out.substr(0, second).find("LOG: 3\n"), std::string::npos) << out;
    std::smatch own;
    ASSERT_TRUE(std::regex_search(out, own, std::regex("argv=(0x[0-9a-f]+) argv0=(0x[0-9a-f]+) where=(0x[0-9a-f]+)")))
        << out;
    std::string expected = "LOG: " + gdb["argc"] + "\nLOG: " + gdb["count"] + "\nLOG: " + gdb["mask"] + "\nLOG: " +
                           own[1].str() + "\nLOG: " + own[3].str() + "\nLOG: " + own[2].str() + "\n";
    EXPECT_NE(out.find(expected, second), std::string::npos) << "expected\n" << expected << "in\n" << out;
}

}  // namespace
