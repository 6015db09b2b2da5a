// Where a break point can be set: an address with no code mapped is refused
// at once (the trap could never write the break), one in the program's code
// is kept and stops there.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "dig/ascii_case.h"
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
    for (char &c : upper) c = text::AsciiUpper(c);
    EXPECT_NE(out.find("LOG: Break on execute: 0023:" + upper), std::string::npos) << out;
}

}  // namespace

namespace {

TEST(BreakLocation, TheListingReplayedRecreatesEveryBreakPoint) {
    std::string bump = "0x" + RunSymbol("run_loop", "bump"), main = "0x" + RunSymbol("run_loop", "main");
    std::string counter = "0x" + RunSymbol("run_loop", "counter");
    std::vector<std::string> first = BreakListing(RunBatch(
        "run_loop", {"break/set/resume/index 5, " + bump + " {print 1} {counter > 1} 3",
                     "break/set/deactivate " + main, "break/modify " + counter, "break", "quit"}));
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].find("break/set/resume /index 5, 0x23:0x"), 0u) << first[0];
    EXPECT_NE(first[0].find(" {print 1} {counter > 1} 0x3"), std::string::npos) << first[0];
    EXPECT_EQ(first[1].find("break/set/deactivate /index 6, "), 0u) << first[1];
    std::vector<std::string> replay = first;
    replay.push_back("break");
    replay.push_back("quit");
    EXPECT_EQ(BreakListing(RunBatch("run_loop", replay)), first);
    // An index in use is refused: "#5" names one break point only.
    std::string out = RunBatch("run_loop", {"break/set /index 5, " + bump, "break/set /index 5, " + main, "break"});
    EXPECT_NE(out.find("ERROR: Break point 5 is in use: choose another /index."), std::string::npos) << out;
    EXPECT_EQ(BreakListing(out).size(), 1u) << out;
}

}  // namespace

namespace {

// Break points by name set before the program runs: a static routine (no
// module qualifier; its module is the only one defining it) and a source
// line of a module. Each stop, in order, is gdb's for the same break points
// at the same places (a routine's break is at its first instruction, gdb's
// *routine).
TEST(BreakLocation, StaticRoutineAndModuleLineBeforeTheRunStopWhereGdbStops) {
    std::string gdb = ShellOutput("timeout 60 gdb -batch -nx -ex 'break *leaf' -ex 'break recurse.c:16' -ex run -ex "
                                  "'p/x $pc' -ex c -ex 'p/x $pc' " +
                                  RunProgramPath("recurse") + " 2>/dev/null");
    std::vector<uint32_t> gdb_pcs;
    std::istringstream gdb_lines(gdb);
    for (std::string line; std::getline(gdb_lines, line);)
        if (line.rfind("$", 0) == 0 && line.find(" = 0x") != std::string::npos)
            gdb_pcs.push_back(static_cast<uint32_t>(std::strtoul(line.c_str() + line.find("0x"), nullptr, 16)));
    ASSERT_EQ(gdb_pcs.size(), 2u) << gdb;

    std::string ours =
        RunBatch("recurse", {"break leaf", "break recurse@16", "go", "print eip", "go", "print eip", "quit"});
    std::vector<uint32_t> pcs;
    std::istringstream lines(ours);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("LOG: ", 0) == 0 && line.size() > 5 && std::isdigit(static_cast<unsigned char>(line[5])))
            pcs.push_back(static_cast<uint32_t>(std::strtoul(line.c_str() + 5, nullptr, 10)));
    EXPECT_EQ(pcs, gdb_pcs) << ours;
    EXPECT_EQ(CountOf(ours, "ERROR"), 0) << ours;
    EXPECT_NE(ours.find("recurse.c:16:"), std::string::npos) << ours;
    EXPECT_NE(ours.find("SOURCE: recurse@leaf "), std::string::npos) << ours;

    // Listed by image, module and line; replayed in a fresh debugger, the
    // same break points, which stop at the same places.
    std::vector<std::string> listing = BreakListing(RunBatch("recurse", {"break leaf", "break recurse@16", "break", "quit"}));
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[1], "break/set /index 2, /unmapped /symaddress recurse recurse 16 0x0 0x0, {} {}");
    std::vector<std::string> replay = listing;
    for (const char *c : {"break", "go", "print eip", "go", "print eip", "quit"}) replay.push_back(c);
    std::string again = RunBatch("recurse", replay);
    EXPECT_EQ(BreakListing(again), listing) << again;
    EXPECT_NE(again.find("LOG: " + std::to_string(gdb_pcs[0]) + "\n"), std::string::npos) << again;
    EXPECT_NE(again.find("LOG: " + std::to_string(gdb_pcs[1]) + "\n"), std::string::npos) << again;
}

}  // namespace

namespace {

// A break point by image, module and line in a library the program loads
// only while it runs: unresolved (and listed so) until the library is
// loaded, then it stops where gdb's pending break point at that line stops,
// with the local gdb reads there.
TEST(BreakLocation, ALibraryLoadedLaterIsBrokenInOnceItIsLoaded) {
    std::string gdb = ShellOutput("timeout 60 gdb -batch -nx -ex 'set breakpoint pending on' -ex 'break late_lib.c:4' "
                                  "-ex run -ex 'p/x $pc' -ex 'p v' " +
                                  RunProgramPath("late") + " 2>/dev/null");
    size_t pc = gdb.find("$1 = 0x"), value = gdb.find("$2 = ");
    ASSERT_NE(pc, std::string::npos) << gdb;
    ASSERT_NE(value, std::string::npos) << gdb;
    uint32_t gdb_pc = static_cast<uint32_t>(std::strtoul(gdb.c_str() + pc + 5, nullptr, 16));
    std::string gdb_v = gdb.substr(value + 5, gdb.find('\n', value) - value - 5);

    const std::string set = "break/set /index 1, /unmapped /symaddress liblate.so late_lib 4 0x0 0x0, {} {}";
    std::string ours = RunBatch("late", {set, "break", "go", "print eip", "print v", "quit"});
    EXPECT_EQ(BreakListing(ours), std::vector<std::string>{set}) << ours;  // as it was typed: replayed, the same
    std::vector<std::string> values;
    std::istringstream lines(ours);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("LOG: ", 0) == 0 && line.size() > 5 && std::isdigit(static_cast<unsigned char>(line[5])))
            values.push_back(line.substr(5));
    ASSERT_EQ(values.size(), 2u) << ours;
    EXPECT_EQ(static_cast<uint32_t>(std::strtoul(values[0].c_str(), nullptr, 10)), gdb_pc) << ours;
    EXPECT_EQ(values[1], gdb_v) << ours;
    EXPECT_NE(ours.find("late_lib.c:4:"), std::string::npos) << ours;
    // Unmapped without a place to find it by is refused.
    EXPECT_NE(RunBatch("late", {"break/set/unmapped 0x1234", "quit"}).find("Missing or invalid 'break' option"),
              std::string::npos);
}

}  // namespace
