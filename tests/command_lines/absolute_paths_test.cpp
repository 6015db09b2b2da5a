// Every program of the suite with an absolute path on its command line, run
// for real: the path reaches the program as the file (or program, or link)
// it names, and is never read as an option. (The full-screen dravik is run
// on an absolute path in its terminal tests, pellor in its Xvfb test.)
#include <gtest/gtest.h>

#include <string>

#include "tests/support/shell.h"

namespace {

struct Case {
    const char *program;
    const char *arguments;  // "{dir}" is the binw folder
    const char *shows;      // what the program says of the path as a path
};

std::string Expand(std::string text, const std::string &binw) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, binw);
    return text;
}

TEST(AbsolutePaths, EveryProgramTakesThemAsPaths) {
    const std::string binw = std::string(SUITE_BUILD_DIR) + "/binw";
    const Case cases[] = {
        {"dravik-batch", "/nonexistent/prog", "NOTICE: The task was not loaded: File not found"},
        {"dravik-batch", "/noinvoke /nonexistent/prog", "NOTICE: The task was not loaded: File not found"},
        {"dravik-batch", "/noinvoke '/invoke=/nonexistent/s.dbg'", "ERROR: Cannot open file '/nonexistent/s.dbg'"},
        {"profdump", "/nonexistent/s.smp", "Cannot open sample file: /nonexistent/s.smp"},
        {"profdump", "-tree /nonexistent/s.smp", "Cannot open sample file: /nonexistent/s.smp"},
        {"smpdump", "/nonexistent/s.smp", "smpdump: cannot read /nonexistent/s.smp"},
        {"setrowin", "/nonexistent/prog", "Can't find program: /nonexistent/prog"},
        {"setrowin", "/r=5 /nonexistent/prog", "Can't find program: /nonexistent/prog"},
        // The servers' link parameter: the parallel port's is a port number.
        {"plombet", "-Once /nonexistent/port", "invalid parallel port number"},
        {"dwarf2dbg", "/nonexistent/prog", "dwarf2dbg: cannot open /nonexistent/prog"},
        {"dbgwrite", "/nonexistent/d.txt", "dbgwrite: cannot open /nonexistent/d.txt"},
    };
    for (const Case &c : cases) {
        std::string command = "timeout 20 " + binw + "/" + c.program + " " + Expand(c.arguments, binw) + " </dev/null";
        CommandResult r = RunCommand(command);
        EXPECT_NE(r.output.find(c.shows), std::string::npos) << command << "\n" << r.output;
        for (const char *refusal : {"nvalid option", "not valid", "xpecting an option", "nable to recognize", "usage"})
            EXPECT_EQ(r.output.find(refusal), std::string::npos) << command << "\n" << r.output;
    }
}

// The TCP/IP, NetBIOS and IPX servers take a '/' word that is no option as
// their link parameter and wait for the debugger on it.
TEST(AbsolutePaths, TheServersTakeThemAsTheirLinkParameter) {
    const std::string binw = std::string(SUITE_BUILD_DIR) + "/binw";
    for (const char *server : {"dostrel", "cravish", "hurvell"}) {
        CommandResult r = RunCommand("timeout 1 " + binw + "/" + server + " /nonexistent/link </dev/null");
        EXPECT_NE(r.output.find("waiting for the debugger"), std::string::npos) << server << "\n" << r.output;
        EXPECT_EQ(r.status, 124) << server << "\n" << r.output;  // it waited until the time ran out
    }
}

}  // namespace
