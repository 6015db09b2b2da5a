// Running to the caller's return in the debugger's own process, on a
// program that calls itself five deep: each run stops where gdb's finish
// stops, level by level up to main.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/h/errors.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/mstate.h"
#include "dravik/tests/debugger_process.h"

namespace {

constexpr int kFinishes = 6;  // leaf, then walk five times, back into main

class ReturnToCaller : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartDebuggerOn("recurse"); }
    static void TearDownTestSuite() { FiniAll(); }
};

// gdb's pc at the break in leaf, then after each finish.
std::vector<uint32_t> GdbFinishes() {
    std::string command = "-ex 'break leaf' -ex run -ex 'p/x $pc'";
    for (int i = 0; i < kFinishes; ++i) command += " -ex finish -ex 'p/x $pc'";
    return GdbValues("recurse", command);
}

TEST_F(ReturnToCaller, EachRunStopsWhereGdbsFinishStops) {
    std::vector<uint32_t> gdb = GdbFinishes();
    ASSERT_EQ(gdb.size(), static_cast<size_t>(kFinishes + 1));
    char go[32];
    std::snprintf(go, sizeof go, "go 0x%x", gdb[0]);
    RunTypedCommand(go);
    ASSERT_EQ(CurrentIPAddress().offset, gdb[0]);
    for (int i = 1; i <= kFinishes; ++i) {
        EXPECT_FALSE(AddrIsNull(GetReturnAddress())) << i;
        EXPECT_EQ(SpawnCall([] { GoToReturnAddress(); }), 0) << i;
        EXPECT_EQ(CurrentIPAddress().offset, gdb[static_cast<size_t>(i)]) << i;
    }
}

}  // namespace
