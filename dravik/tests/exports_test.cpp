// Images without debug information are named by their exported symbols:
// libc's puts where nm -D places it, unless NOExports is given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/tests/exec_batch.h"

namespace {

// The C library the program loads, as the dynamic linker finds it.
std::string LibcPath() {
    std::string line = ShellOutput("ldd " + RunProgramPath("imgq") + " | awk '$1 == \"libc.so.6\" { print $3 }'");
    return line.substr(0, line.find('\n'));
}

struct Dynamic {
    long value = 0;
    long size = 0;
};

// A defined dynamic symbol's value and size, as nm -D -S writes them.
Dynamic NmDynamic(const std::string &file, const std::string &name) {
    std::string line = ShellOutput("nm -D -S " + file + " | awk '$4 == \"" + name + "@@GLIBC_2.0\" { print $1, $2 }'");
    Dynamic d;
    char *end = nullptr;
    d.value = std::strtol(line.c_str(), &end, 16);
    d.size = std::strtol(end, nullptr, 16);
    return d;
}

std::vector<std::string> Answers(const std::string &out) {
    std::vector<std::string> answers;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if ((line.rfind("LOG: ", 0) == 0 && line.find("has been loaded") == std::string::npos &&
             line.find("Break on") == std::string::npos) ||
            line.rfind("ERROR: ", 0) == 0)
            answers.push_back(line.substr(line.find(' ') + 1));
    return answers;
}

std::string Hex8(long v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", v);
    return text;
}

TEST(Exports, LibraryAddressesAreNamedByTheExportsNmListsAndNoexportsTurnsThemOff) {
    std::string libc = LibcPath();
    ASSERT_FALSE(libc.empty());
    Dynamic puts = NmDynamic(libc, "puts"), printf = NmDynamic(libc, "printf");
    ASSERT_GT(puts.size, 8);
    ASSERT_NE(printf.value, 0);
    std::vector<std::string> commands{"go main",
                                      "print (int)&puts - (int)&printf",
                                      "print {%a} &puts",
                                      "print {%a} &puts+4",
                                      "print {%a} &puts+" + std::to_string(puts.size - 1),
                                      // an alias at the same address: the name without underscores
                                      "print {%a} &_IO_puts",
                                      "print shared_value",
                                      "quit"};
    std::string out = RunBatch("imgq", commands);
    std::vector<std::string> want{std::to_string(puts.value - printf.value), "puts", "puts+0x00000004",
                                  "puts+0x" + Hex8(puts.size - 1), "puts", "111"};
    EXPECT_EQ(Answers(out), want) << out;

    // The same commands under NOExports: the library's names are gone, the
    // program's own debug information is not.
    std::string build = SUITE_BUILD_DIR;
    // (%% is the shell printf's own percent sign)
    std::string script = "go main\nprint {%%a} &puts\nprint shared_value\nquit\n";
    std::string off = ShellOutput("printf '" + script + "' | KELMOR='" + build + "' timeout 30 '" + build +
                                  "/binw/dravik-batch' -noexports '" + RunProgramPath("imgq") + "' 2>&1");
    EXPECT_EQ(Answers(off), (std::vector<std::string>{"Unknown symbol 'puts'.", "111"})) << off;
}

}  // namespace
