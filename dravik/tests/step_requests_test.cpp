// What a trace step asks of the Linux trap, in the debugger's own process:
// break points that stay in place between two steps are not set and cleared
// again, the instruction bytes are read once a step, and the steps still go
// where gdb's stepi goes; memory read at a break point shows the program's
// own byte; a break point cleared while stopped no longer stops the program,
// and what the program wrote while it ran is read anew.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/batch/headless_ui.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/mstate.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/tests/exec_batch.h"

using trap::TrapRequestCode;

namespace {

std::string Program() { return std::string(SUITE_BUILD_DIR) + "/m32/run_loop"; }

uint32_t Symbol(const char *name) {
    std::string line = ShellOutput("nm " + Program() + " | awk '$3 == \"" + name + "\" { print $1 }'");
    return static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 16));
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

// Instruction starts of the start-up code (run before main, never again)
// with objdump's first byte of each.
std::vector<std::pair<uint32_t, unsigned>> StartupInstructions(size_t count) {
    std::istringstream lines(ShellOutput("objdump -d -j .init " + Program() +
                                         " | awk '/^ [0-9a-f]+:/ {print $1, $2}'"));
    std::vector<std::pair<uint32_t, unsigned>> out;
    for (std::string address, byte; out.size() < count && lines >> address >> byte;)
        out.push_back({static_cast<uint32_t>(std::strtoul(address.c_str(), nullptr, 16)),
                       static_cast<unsigned>(std::strtoul(byte.c_str(), nullptr, 16))});
    return out;
}

// The requests the trap receives, by code, and the addresses of the reads
// since the last step.
TrapRequestEntryFn g_real = nullptr;
unsigned g_count[trap::kTrapRequestCount + 1];
std::vector<uint32_t> g_readsThisStep;
bool g_readTwice = false;

uint16_t Counting(uint16_t in_count, const TrapMessagePiece *in, uint16_t out_count, const TrapMessagePiece *out) {
    const uint8_t *bytes = static_cast<const uint8_t *>(in[0].data);
    uint8_t code = bytes[0] < trap::kTrapRequestCount ? bytes[0] : trap::kTrapRequestCount;
    ++g_count[code];
    if (code == static_cast<uint8_t>(TrapRequestCode::TrapReqStep)) g_readsThisStep.clear();
    if (code == static_cast<uint8_t>(TrapRequestCode::TrapReqReadMem) && in[0].length >= 5) {
        uint32_t at = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | static_cast<uint32_t>(bytes[4]) << 24;
        for (uint32_t seen : g_readsThisStep) g_readTwice = g_readTwice || seen == at;
        g_readsThisStep.push_back(at);
    }
    return g_real(in_count, in, out_count, out);
}

unsigned Count(TrapRequestCode code) { return g_count[static_cast<uint8_t>(code)]; }

void StartCounting() {
    for (unsigned &n : g_count) n = 0;
    g_readsThisStep.clear();
    g_readTwice = false;
    g_real = TrapLink().entries.request;
    TrapLink().entries.request = Counting;
}

void StopCounting() { TrapLink().entries.request = g_real; }

uint32_t ReadWord(uint32_t address) {
    uint8_t b[4] = {};
    EXPECT_EQ(TrapReqReadMem({address, 0x2B}, b, 4), 4u);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

class StepRequests : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InstallHeadlessUi();
        static char arg0[] = "dravik";
        static std::string program;
        program = Program();
        char *argv[] = {arg0, program.data(), nullptr};
        DebuggerAppMain(2, argv);
        RunQueuedCommands();
    }
    static void TearDownTestSuite() { FiniAll(); }
    static void Run(const std::string &command) { RunTypedCommand(command.c_str()); }
};

}  // namespace

TEST_F(StepRequests, BreakPointsStayInPlaceBetweenStepsThatGoWhereGdbGoes) {
    constexpr int kSteps = 30;
    uint32_t main = Symbol("main");
    std::vector<uint32_t> expected = GdbSteps(Program(), Hex(main).substr(2), "stepi", kSteps);
    ASSERT_EQ(expected.size(), size_t(kSteps));
    auto breaks = StartupInstructions(8);
    ASSERT_EQ(breaks.size(), 8u);
    // main's call of printf comes after its first loop: no step reaches it.
    std::string call = ShellOutput("objdump -d " + Program() + " | grep -m1 'call.*<printf@plt>'");
    uint32_t later = static_cast<uint32_t>(std::strtoul(call.c_str(), nullptr, 16));
    ASSERT_NE(later, 0u);

    Run("new");
    Run("go " + Hex(main));
    ASSERT_EQ(CurrentIPAddress().offset, main);
    for (auto [at, byte] : breaks) Run("break " + Hex(at));
    Run("break " + Hex(later));
    // The first step sets them all (and clears the go's own break point).
    Run("trace/assembly/into");
    EXPECT_EQ(CurrentIPAddress().offset, expected[0]);
    StartCounting();
    for (int i = 1; i < kSteps; ++i) {
        Run("trace/assembly/into");
        EXPECT_EQ(CurrentIPAddress().offset, expected[i]) << "step " << i + 1;
    }
    StopCounting();
    EXPECT_EQ(Count(TrapRequestCode::TrapReqStep), unsigned(kSteps - 1));
    EXPECT_EQ(Count(TrapRequestCode::TrapReqSetBreak), 0u);
    EXPECT_EQ(Count(TrapRequestCode::TrapReqClearBreak), 0u);
    EXPECT_EQ(Count(TrapRequestCode::TrapReqReadRegisters), unsigned(kSteps - 1));
    EXPECT_FALSE(g_readTwice) << "an address read twice between two steps";

    // In place in the trap, yet memory shows the program's own bytes.
    for (auto [at, byte] : breaks) {
        uint8_t b = 0;
        EXPECT_EQ(TrapReqReadMem({at, 0x2B}, &b, 1), 1u);
        EXPECT_EQ(b, byte) << Hex(at);
    }
    // Still in place for a run: it stops at the later one without a set.
    StartCounting();
    Run("go");
    StopCounting();
    EXPECT_EQ(CurrentIPAddress().offset, later);
    EXPECT_EQ(Count(TrapRequestCode::TrapReqSetBreak), 0u);
    Run("break/clear *");
    Run("go");
    EXPECT_TRUE(TrapProgram().ended);
}

TEST_F(StepRequests, AClearedBreakPointNoLongerStopsAndMemoryIsReadAnewAfterARun) {
    uint32_t bump = Symbol("bump"), counter = Symbol("counter");
    Run("new");
    Run("break " + Hex(bump));
    Run("go");
    ASSERT_EQ(CurrentIPAddress().offset, bump);
    EXPECT_EQ(ReadWord(counter), 0u);
    Run("go");
    ASSERT_EQ(CurrentIPAddress().offset, bump);
    EXPECT_EQ(ReadWord(counter), 1u);  // bump(1) ran between the stops
    Run("break/clear *");
    Run("go");
    EXPECT_TRUE(TrapProgram().ended) << "stopped at " << Hex(CurrentIPAddress().offset);
}
