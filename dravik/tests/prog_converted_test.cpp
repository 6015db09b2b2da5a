// Programs converted from their DWARF and debugged by name: enumerations
// with their sign and 8-byte constants as gdb prints them, C++ names with
// their scopes where nm puts them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dravik/tests/exec_batch.h"

namespace {

std::string Gdb(const std::string &program, const std::string &expression) {
    std::string out = ShellOutput("timeout 30 gdb -nx -batch -ex 'p " + expression + "' " + RunProgramPath(program) +
                                  " 2>/dev/null");
    size_t eq = out.find(" = ");
    return eq == std::string::npos ? "" : out.substr(eq + 3, out.find('\n', eq) - eq - 3);
}

TEST(ProgConverted, EnumerationsKeepTheirSignAndWidth) {
    std::string out = RunBatch("run_enums", {"print s", "print t", "print {%x} w", "quit"});
    EXPECT_NE(out.find("LOG: " + Gdb("run_enums", "(int)s") + "\nLOG: " + Gdb("run_enums", "(unsigned)t") + "\nLOG: " +
                       Gdb("run_enums", "/x w") + "\n"),
              std::string::npos)
        << out;
}

TEST(ProgConverted, CxxNamesCarryTheirScopes) {
    std::string area = ShellOutput("nm -C " + RunProgramPath("run_classes") + " | awk '/shapes::Box::area/ { print $1 }'");
    char expected[16];
    std::snprintf(expected, sizeof expected, "0x%lx", std::strtoul(area.c_str(), nullptr, 16));
    std::string out = RunBatch("run_classes", {"print `shapes::Box::made`", "print {%x} `shapes::Box::area`", "quit"});
    EXPECT_NE(out.find("LOG: " + Gdb("run_classes", "shapes::Box::made") + "\nLOG: " + expected + "\n"),
              std::string::npos)
        << out;
}

}  // namespace
