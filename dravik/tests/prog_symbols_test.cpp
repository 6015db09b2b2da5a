// A program that carries debug information: names from the reader resolve to
// the addresses the program really runs at.
#include <gtest/gtest.h>

#include "dravik/tests/exec_batch.h"

namespace {

// The sample program is position independent: its load address is known only
// once it runs, so the test compares against nm's link-time address plus the
// displacement the debugger reports for main.
TEST(ProgSymbols, BreakAtAFunctionByNameStopsThere) {
    std::string link = RunSymbol("sample", "sum_of_squares");
    ASSERT_FALSE(link.empty());
    std::string out = RunBatch("sample", {"break sum_of_squares", "go", "print {%x} eip",
                                          "print {%x} sum_of_squares", "print eax = 1", "print counter", "quit"});
    EXPECT_EQ(CountOf(out, "Break on execute"), 1) << out;
    EXPECT_EQ(out.find("hello:"), std::string::npos) << "the program ran past the break point:\n" << out;
    // eip at the stop and the symbol's value are one address, ending in nm's
    // low bits (the load displacement is page aligned).
    std::istringstream lines(out);
    std::vector<std::string> values;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("LOG: 0x", 0) == 0) values.push_back(line.substr(5));
    ASSERT_GE(values.size(), 2u) << out;
    EXPECT_EQ(values[0], values[1]);
    EXPECT_EQ(values[0].substr(values[0].size() - 3), link.substr(link.size() - 3));
    // A register name is asked of every reader first; none of them may fault.
    EXPECT_NE(out.find("LOG: 1"), std::string::npos) << out;
    EXPECT_NE(out.find("LOG: 0"), std::string::npos) << out;  // the global before it is counted
}

// A parameter is found from the stop's own scope and read from its frame once
// the routine's prologue is behind the stop (seven instructions into
// sum_of_squares); at the routine's first instruction, and within the
// prologue, it is refused rather than read through the caller's frame.
TEST(ProgSymbols, AParameterReadsItsValueInTheStoppedRoutine) {
    std::vector<std::string> commands = {"break sum_of_squares", "go", "print limit"};
    for (int i = 0; i < 7; ++i) {
        commands.push_back("trace/assembly/over");
        if (i == 3) commands.push_back("print limit");
    }
    commands.push_back("print limit");
    commands.push_back("quit");
    std::string out = RunBatch("sample", commands);
    EXPECT_EQ(CountOf(out, "Break on execute"), 1) << out;
    EXPECT_EQ(CountOf(out, "ERROR: Cannot read symbol value."), 2) << out;
    EXPECT_NE(out.find("LOG: 5\n"), std::string::npos) << out;  // main passes 5 without arguments
}

}  // namespace
