// Images without debug information are named by their exported symbols:
// libc's puts where nm -D places it, unless NOExports is given.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
                                      // the name as written, not a lookup pattern's _exit or _Fork
                                      "print (int)&exit - (int)&puts",
                                      "print (int)&fork - (int)&puts",
                                      // libc.so.6 named by its name before the first dot
                                      "print (int)&libc@puts - (int)&puts",
                                      "print libc@shared_value",
                                      "print shared_value",
                                      "quit"};
    std::string out = RunBatch("imgq", commands);
    std::vector<std::string> want{std::to_string(puts.value - printf.value), "puts", "puts+0x00000004",
                                  "puts+0x" + Hex8(puts.size - 1), "puts",
                                  std::to_string(NmDynamic(libc, "exit").value - puts.value),
                                  std::to_string(NmDynamic(libc, "fork").value - puts.value), "0",
                                  "Unknown symbol 'shared_value'.", "111"};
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

namespace {

uint32_t Get32(const std::string &b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
void Put32(std::string *b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<char>(v >> (8 * i));
}

// The section header of the dynamic symbol table.
size_t DynamicSymbolsHeader(const std::string &b) {
    uint32_t shoff = Get32(b, 32);
    unsigned shnum = static_cast<uint8_t>(b[48]) | static_cast<uint8_t>(b[49]) << 8;
    for (unsigned i = 0; i < shnum; ++i)
        if (Get32(b, shoff + i * 40 + 4) == 11) return shoff + i * 40;
    return 0;
}

// A program without debug information is named by its own exports; with its
// section table or dynamic symbols damaged it is named by none, and still
// runs, while the C library keeps its names.
TEST(Exports, AProgramWithDamagedDynamicSymbolsLoadsWithoutTheirNames) {
    char folder[] = "/tmp/exports_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string dir = folder, build = SUITE_BUILD_DIR;
    std::string plain = dir + "/plain";
    ShellOutput("gcc -m32 -O0 -o " + plain + " " + SUITE_SOURCE_DIR + "/tests/programs/imgq_main.c -L" + build +
                "/m32 -Wl,--no-as-needed -limgq -Wl,-rpath," + build + "/m32");
    std::ifstream in(plain, std::ios::binary);
    std::string elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t dynsym = DynamicSymbolsHeader(elf);
    ASSERT_NE(dynsym, 0u);
    uint32_t symbols = Get32(elf, dynsym + 16), count = Get32(elf, dynsym + 20) / 16;
    struct Damage {
        const char *name;
        void (*apply)(std::string *elf, size_t dynsym, uint32_t symbols, uint32_t count);
    } damages[] = {
        {"section table past the end", [](std::string *e, size_t, uint32_t, uint32_t) { Put32(e, 32, 0x7FFFFFF0u); }},
        {"huge symbol table", [](std::string *e, size_t h, uint32_t, uint32_t) { Put32(e, h + 20, 0xFFFFFFF0u); }},
        {"string table link out of range", [](std::string *e, size_t h, uint32_t, uint32_t) { Put32(e, h + 24, 0xFFFF); }},
        {"names past the strings",
         [](std::string *e, size_t, uint32_t s, uint32_t n) {
             for (uint32_t i = 1; i < n; ++i) Put32(e, s + i * 16, 0xFFFFFFF0u);
         }},
    };
    auto run = [&](const std::string &program) {
        return ShellOutput("printf 'print {%%a} &_IO_stdin_used\\nprint {%%a} &puts\\nquit\\n' | KELMOR='" + build +
                           "' timeout 30 '" + build + "/binw/dravik-batch' '" + program + "' 2>&1; echo rc=$?");
    };
    std::string good = run(plain);
    EXPECT_EQ(Answers(good), (std::vector<std::string>{"_IO_stdin_used", "puts"})) << good;
    EXPECT_NE(good.find("rc=0"), std::string::npos) << good;
    for (const Damage &d : damages) {
        std::string copy = elf;
        d.apply(&copy, dynsym, symbols, count);
        std::string path = dir + "/damaged";
        std::ofstream(path, std::ios::binary).write(copy.data(), static_cast<std::streamsize>(copy.size()));
        ShellOutput("chmod +x " + path);
        std::string out = run(path);
        std::vector<std::string> answers = Answers(out);
        ASSERT_EQ(answers.size(), 2u) << d.name << "\n" << out;
        EXPECT_NE(answers[0], "_IO_stdin_used") << d.name;
        EXPECT_EQ(answers[1], "puts") << d.name << "\n" << out;
        // the status of a run whose commands reported an error: no crash, no hang
        EXPECT_NE(out.find("rc=2"), std::string::npos) << d.name << "\n" << out;
    }
    ShellOutput("rm -rf " + dir);
}

}  // namespace
