// Address texts against gdb's "info symbol": random addresses over the code,
// data and bss of a generated many-file program and over the C library's
// code. An address is named exactly where gdb names one, by the symbol that
// holds it and the same displacement; elsewhere it is the plain address.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/tests/gdb_prints.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 8;
constexpr int kProgramAddresses = 1500, kLibraryAddresses = 500;

// One file of the program: globals, statics, arrays and structures of
// several sizes in .data and .bss, and routines of several sizes, every name
// beginning "gen_".
std::string GeneratedFile(int k) {
    std::ostringstream c;
    c << "int gen_" << k << "_int = " << k + 1 << ";\n"
      << "short gen_" << k << "_short = 2;\n"
      << "double gen_" << k << "_double = 1.5;\n"
      << "char gen_" << k << "_text[" << 37 + 5 * k << "] = \"text\";\n"
      << "struct gen_" << k << "_rec { int a; char b; double c; } gen_" << k << "_rec_v = {1, 'x', 2.0};\n"
      << "static int gen_" << k << "_static = " << k << ";\n"
      << "int gen_" << k << "_bss[" << 100 + 13 * k << "];\n"
      << "static char gen_" << k << "_bss_char;\n"
      << "double gen_" << k << "_bss_double;\n"
      << "int gen_" << k << "_short_routine(int x) { return x + " << k << "; }\n"
      << "static int gen_" << k << "_loop(int x) {\n  int s = 0;\n  for (int i = 0; i < x; i++)\n"
      << "    s += i * " << k + 1 << " + gen_" << k << "_bss[i % 7];\n  return s;\n}\n"
      << "int gen_" << k << "_use(void) {\n  return gen_" << k << "_loop(gen_" << k << "_static) + gen_" << k
      << "_bss_char + gen_" << k << "_short_routine(3);\n}\n";
    if (k == 0) {
        c << "int main(void) {\n  int t = 0;\n";
        for (int i = 1; i < kFiles; ++i) c << "  extern int gen_" << i << "_use(void);\n  t += gen_" << i << "_use();\n";
        c << "  return t + gen_0_use() == 12345;\n}\n";
    }
    return c.str();
}

struct Range {
    uint32_t low = UINT32_MAX, high = 0;
    void Take(uint32_t start, uint32_t size) {
        low = std::min(low, start);
        high = std::max(high, start + size);
    }
    uint32_t Size() const { return high > low ? high - low : 0; }
};

// What one address is called: a name and a displacement, or nothing.
struct Named {
    bool named = false;
    std::string name;
    uint32_t displacement = 0;
};

// gdb: "NAME + N in section S [of FILE]", "NAME in section S", "No symbol matches".
Named FromGdb(const std::string &line) {
    Named n;
    size_t in = line.find(" in section ");
    if (line.rfind("No symbol matches", 0) == 0 || in == std::string::npos) return n;
    n.named = true;
    std::string what = line.substr(0, in);
    size_t plus = what.find(" + ");
    n.name = what.substr(0, plus);
    if (plus != std::string::npos) n.displacement = static_cast<uint32_t>(std::strtoul(what.c_str() + plus + 3, nullptr, 10));
    return n;
}

// Ours: "[module@]NAME[+0xHEX]", or the plain "0023:HEX".
Named FromOurs(const std::string &text) {
    Named n;
    if (text.size() == 13 && text.compare(0, 5, "0023:") == 0) return n;
    n.named = true;
    size_t plus = text.find("+0x");
    n.name = text.substr(0, plus);
    if (size_t at = n.name.find('@'); at != std::string::npos) n.name = n.name.substr(at + 1);
    if (plus != std::string::npos) n.displacement = static_cast<uint32_t>(std::strtoul(text.c_str() + plus + 3, nullptr, 16));
    return n;
}

class AddressNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/address_names_XXXXXX";
        dir_ = mkdtemp(pattern);
        std::string sources;
        for (int k = 0; k < kFiles; ++k) {
            std::string name = "gen" + std::to_string(k) + ".c";
            std::ofstream(dir_ / name) << GeneratedFile(k);
            sources += " " + name;
        }
        program_ = (dir_ / "many").string();
        std::string build = SUITE_BUILD_DIR;
        std::string command = "cd '" + dir_.string() + "' && gcc -m32 -g -O0 -fno-pie -no-pie -o many" + sources +
                              " && '" + build + "/binw/dwarf2dbg' --append many";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static std::string Run(const std::string &command) { return ShellOutput("cd '" + dir_.string() + "' && " + command); }

    static fs::path dir_;
    static std::string program_;
};

fs::path AddressNames::dir_;
std::string AddressNames::program_;

TEST_F(AddressNames, ANameExactlyWhereGdbGivesOne) {
    // The program's own code, data and bss, from its first "gen_" symbol to
    // the end of its last; the start-up files' symbols lie outside.
    Range text, data, bss;
    for (const std::string &line : Lines(Run("nm -n -S many"))) {
        char kind;
        unsigned long start, size;
        char name[256];
        if (std::sscanf(line.c_str(), "%lx %lx %c %255s", &start, &size, &kind, name) != 4) continue;
        if (std::string(name).rfind("gen_", 0) != 0 && std::string(name) != "main") continue;
        Range &r = kind == 'T' || kind == 't' ? text : kind == 'D' || kind == 'd' ? data : bss;
        r.Take(static_cast<uint32_t>(start), static_cast<uint32_t>(size));
    }
    ASSERT_GT(text.Size(), 0u);
    ASSERT_GT(data.Size(), 0u);
    ASSERT_GT(bss.Size(), 0u);
    // The C library's code, where gdb says it is loaded.
    Range library;
    for (const std::string &line : Lines(Run("timeout 60 gdb -batch -nx -ex 'break main' -ex run -ex 'info sharedlibrary' many 2>&1"))) {
        unsigned long from, to;
        if (line.find("libc.so") != std::string::npos && std::sscanf(line.c_str(), "%lx %lx", &from, &to) == 2)
            library.Take(static_cast<uint32_t>(from), static_cast<uint32_t>(to - from));
    }
    ASSERT_GT(library.Size(), 0u);

    std::mt19937 random(2024);
    std::vector<uint32_t> addresses;
    uint32_t program_span = text.Size() + data.Size() + bss.Size();
    for (int i = 0; i < kProgramAddresses; ++i) {
        uint32_t at = static_cast<uint32_t>(random() % program_span);
        if (at < text.Size()) addresses.push_back(text.low + at);
        else if ((at -= text.Size()) < data.Size()) addresses.push_back(data.low + at);
        else addresses.push_back(bss.low + at - data.Size());
    }
    for (int i = 0; i < kLibraryAddresses; ++i) addresses.push_back(library.low + static_cast<uint32_t>(random() % library.Size()));

    std::string gdb_script = "set pagination off\nbreak main\nrun\n", ours_script = "break main\ngo\n";
    for (uint32_t a : addresses) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08x", a);
        gdb_script += std::string("info symbol ") + hex + "\n";
        ours_script += std::string("print {%a} ") + hex + "\n";
    }
    std::ofstream(dir_ / "names.gdb") << gdb_script;
    std::ofstream(dir_ / "names.dbg") << ours_script << "quit\n";
    std::vector<Named> theirs, mine;
    for (const std::string &line : Lines(Run("timeout 120 gdb -batch -nx -x names.gdb many 2>&1")))
        if (line.rfind("No symbol matches", 0) == 0 || line.find(" in section ") != std::string::npos)
            theirs.push_back(FromGdb(line));
    std::string build = SUITE_BUILD_DIR;
    bool stopped = false;
    for (const std::string &line :
         Lines(Run("KELMOR='" + build + "' timeout 120 '" + build + "/binw/dravik-batch' many < names.dbg 2>&1"))) {
        if (line.rfind("LOG: Break on execute", 0) == 0) stopped = true;
        else if (stopped && line.rfind("LOG: ", 0) == 0) mine.push_back(FromOurs(line.substr(5)));
    }
    ASSERT_EQ(theirs.size(), addresses.size());
    ASSERT_EQ(mine.size(), addresses.size());
    int named = 0, differences = 0;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const Named &g = theirs[i], &o = mine[i];
        named += g.named;
        // In the C library several names can share one start (aliases);
        // the program's own names are its own.
        bool same = g.named == o.named && g.displacement == o.displacement &&
                    (g.name == o.name || i >= static_cast<size_t>(kProgramAddresses));
        if (same) continue;
        if (++differences <= 20)
            ADD_FAILURE() << std::hex << "0x" << addresses[i] << ": gdb " << (g.named ? g.name : "none") << "+" << std::dec
                          << g.displacement << ", ours " << (o.named ? o.name : "none") << "+" << o.displacement;
    }
    EXPECT_EQ(differences, 0);
    // Both kinds of answer were asked for.
    EXPECT_GT(named, 1000);
    EXPECT_LT(named, static_cast<int>(addresses.size()) - 100);
}

}  // namespace
