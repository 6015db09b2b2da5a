// Where a break point can be set: an address with no code mapped is refused
// at once (the trap could never write the break), one in the program's code
// is kept and stops there.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/tests/exec_batch.h"

namespace {

TEST(BreakLocation, UnmappedAddressesAreRefusedMappedOnesStop) {
    std::string bump = RunSymbol("run_loop", "bump");
    ASSERT_FALSE(bump.empty());
    std::string out = RunBatch("run_loop", {"break 23", "break 0x" + bump, "break", "go", "quit"});
    EXPECT_NE(out.find("ERROR: No code is mapped at 0023:00000017: a break point there cannot be set."),
              std::string::npos)
        << out;
    EXPECT_EQ(CountOf(out, "LOG: break/set "), 1) << out;  // only the mapped one is listed
    std::string upper = bump;  // nm writes eight lower-case digits
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(out.find("LOG: Break on execute: 0023:" + upper), std::string::npos) << out;
}

}  // namespace

namespace {

std::vector<std::string> Listing(const std::string &out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("LOG: break/", 0) == 0) lines.push_back(line.substr(5));
    return lines;
}

TEST(BreakLocation, TheListingReplayedRecreatesEveryBreakPoint) {
    std::string bump = "0x" + RunSymbol("run_loop", "bump"), main = "0x" + RunSymbol("run_loop", "main");
    std::string counter = "0x" + RunSymbol("run_loop", "counter");
    std::vector<std::string> first = Listing(RunBatch(
        "run_loop", {"break/set/resume/index 5, " + bump + " {print 1} {counter > 1} 3",
                     "break/set/deactivate " + main, "break/modify " + counter, "break", "quit"}));
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].find("break/set/resume /index 5, 0x23:0x"), 0u) << first[0];
    EXPECT_NE(first[0].find(" {print 1} {counter > 1} 0x3"), std::string::npos) << first[0];
    EXPECT_EQ(first[1].find("break/set/deactivate /index 6, "), 0u) << first[1];
    std::vector<std::string> replay = first;
    replay.push_back("break");
    replay.push_back("quit");
    EXPECT_EQ(Listing(RunBatch("run_loop", replay)), first);
}

}  // namespace
