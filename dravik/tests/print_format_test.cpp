// The Print command through dravik-batch: one line per expression, format
// groups and their directives, texts read from the program, long output
// wrapping at 512 characters, and the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravik/tests/exec_batch.h"

namespace {

// The output lines of dravik-batch after the load report.
std::string Printed(const std::vector<std::string> &commands) {
    // Everything up to and including the load report is dropped, so tests compare only what their
    // commands print. If the report is missing, the whole output comes back and the failed
    // comparison shows it.
    std::string out = RunBatch("run_requests", commands);
    const std::string loaded = "LOG: A new task has been loaded\n";
    size_t at = out.find(loaded);
    return at == std::string::npos ? out : out.substr(at + loaded.size());
}

}  // namespace

TEST(PrintFormat, DirectivesAndItems) {
    // RunSymbol gives the address in hexadecimal without a prefix, so the %s row puts 0x before
    // it.
    std::string lookup = RunSymbol("run_requests", "lookup");
    struct Row {
        std::string command, out;
    } rows[] = {
        {"print 1, 2", "LOG: 1\nLOG: 2\n"},
        {"print {a=%d b=%x} 10, 255", "LOG: a=10 b=0xff\n"},
        {"print {100%}", "LOG: 100%\n"},
        {"print {%y}", "LOG: %y\n"},
        {"print {%%|%F}", "LOG: %|%F\n"},
        {"print {%d %u %i} -5, 7, 0x10", "LOG: -5 7 16\n"},
        {"print {%o %X %p %c} 8, 255, 255, 65", "LOG: 10 0xFF 0xFF 'A'\n"},
        {"print {%f|%g} 3, 4", "LOG: 3|4\n"},
        {"print {%z} 2", "LOG: (2, 0)\n"},
        {"print {x=%d} 1, {y=%d} 2", "LOG: x=1\nLOG: y=2\n"},
        {"print {%s} 0x" + lookup, "LOG: xxxxxxxxxxxxxxx\n"},
        {"print {%s} 0", "ERROR: No printable string found at location 002B:00000000.\n"},
        {"print /bogus", "ERROR: Missing or invalid 'print' option.\nERROR|     Error occurred near 'bogus'.\n"},
        {"print {%d} 1 2", "ERROR: Expecting end of command.\nERROR|     Error occurred near '2'.\n"},
    };
    // Each row runs in a batch of its own, so an error in one cannot affect the next.
    for (const Row &r : rows) EXPECT_EQ(Printed({r.command}), r.out) << r.command;
}

TEST(PrintFormat, LongOutputWrapsAt512Characters) {
    // 600 characters split into 512 on the first line and the remaining 88 on a second, which gets
    // its own LOG prefix.
    std::string text(600, 'x');
    std::string out = Printed({"print {" + text + "}"});
    EXPECT_EQ(out, "LOG: " + std::string(512, 'x') + "\nLOG: " + std::string(88, 'x') + "\n");
}

TEST(PrintFormat, WithoutAnArgumentTheExpressionIsAskedFor) {
    // The #!prompt line supplies the answer that the bare print asks for, so 6*7 is evaluated to
    // 42. Without it the answer is empty and nothing follows the prompt, not even an error.
    EXPECT_EQ(Printed({"#!prompt 6*7", "print"}), "PROMPT: Enter New Expression -> 6*7\nLOG: 42\n");
    EXPECT_EQ(Printed({"print"}), "PROMPT: Enter New Expression -> \n");
}
