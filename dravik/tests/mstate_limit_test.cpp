// The execution history's limit in memory: a long scripted trace keeps the
// history under it, the oldest steps going first, and undo past the steps
// that are left says that older ones were dropped. And the registers of a
// step reach the program even though unchanged ones are not written again.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/batch/headless_ui.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_requests.h"
#include "dravik/tests/exec_batch.h"
#include "hosting/mad_manager.h"

namespace {

class MstateLimit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InstallHeadlessUi();
        static char arg0[] = "dravik";
        static std::string program;
        program = std::string(SUITE_BUILD_DIR) + "/m32/run_loop";
        char *argv[] = {arg0, program.data(), nullptr};
        DebuggerAppMain(2, argv);
        RunQueuedCommands();
    }
    static void TearDownTestSuite() { FiniAll(); }
};

TEST_F(MstateLimit, AMillionStepsStayUnderTheLimitAndUndoSaysOlderOnesWentFirst) {
    constexpr int kSteps = 1000000;
    constexpr int kWriteEvery = 250;  // steps that also change memory, recorded with their old bytes
    AddressRecord counter{static_cast<uint32_t>(std::stoul(RunSymbol("run_loop", "counter"), nullptr, 16)), 0x2B};
    RunTypedCommand("new");
    size_t most = 0;
    for (int i = 0; i < kSteps; ++i) {
        ASSERT_TRUE(BeginStateChange(kStepExecution));
        if (i % kWriteEvery == 0) {
            uint32_t value = static_cast<uint32_t>(i);
            WriteMemoryUndoable(counter, &value, sizeof value);
        }
        most = std::max(most, HistoryBytes());
    }
    EXPECT_LE(most, kHistoryByteLimit);
    EXPECT_GT(most, kHistoryByteLimit / 2);  // the limit, not something smaller, bounds it
    int left = UndoStepCount();
    EXPECT_GT(left, 0);
    EXPECT_LT(left, kSteps);

    testing::internal::CaptureStdout();
    MoveUndoPosition(-(left + 1));  // more than the command's 16-bit count reaches
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("NOTICE: No more undos: older steps were dropped to keep the history within 64 MB"),
              std::string::npos)
        << out;
    EXPECT_EQ(UndoStepCount(), 0);
    // The oldest step kept is restored whole: the counter holds what was
    // written last at or before it.
    int oldest = kSteps - 1 - left;
    uint8_t b[4] = {};
    ASSERT_EQ(TrapReqReadMem(AddrToTarget(counter), b, 4), 4u);
    uint32_t value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    EXPECT_EQ(value, static_cast<uint32_t>(oldest - oldest % kWriteEvery));
    // A new program starts a new history: nothing dropped, the usual notice.
    RunTypedCommand("new");
    testing::internal::CaptureStdout();
    RunTypedCommand("undo");
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("NOTICE: No more undos\n"), std::string::npos) << out;
    EXPECT_LT(HistoryBytes(), size_t{1} << 20);
}

// The first two instruction starts of a routine, as objdump lists them.
std::vector<uint32_t> FirstInstructions(const std::string &routine) {
    std::string start = "0x" + RunSymbol("run_loop", routine);
    std::istringstream lines(ShellOutput("objdump -d --start-address=" + start + " " + RunProgramPath("run_loop")));
    std::vector<uint32_t> starts;
    for (std::string line; starts.size() < 2 && std::getline(lines, line);) {
        char *end = nullptr;
        unsigned long a = std::strtoul(line.c_str(), &end, 16);
        if (end != line.c_str() && *end == ':' && line[0] == ' ') starts.push_back(static_cast<uint32_t>(a));
    }
    return starts;
}

uint32_t TrapIP() {
    std::vector<uint8_t> block(RegisterBlockSize());
    TrapReadRegisterBlock(block.data(), static_cast<uint16_t>(block.size()));
    MADRegistersHost(reinterpret_cast<MadRegisterBlock *>(block.data()));
    AddressRecord a;
    MADRegSpecialGet(kMadRegIP, reinterpret_cast<MadRegisterBlock *>(block.data()), &a);
    return a.offset;
}

TEST_F(MstateLimit, RegistersChangedBetweenStepsReachTheProgram) {
    std::vector<uint32_t> mainAt = FirstInstructions("main"), bumpAt = FirstInstructions("bump");
    ASSERT_EQ(mainAt.size(), 2u);
    ASSERT_EQ(bumpAt.size(), 2u);
    RunTypedCommand("new");
    RunTypedCommand(("go 0x" + RunSymbol("run_loop", "main")).c_str());
    ASSERT_EQ(CurrentIPAddress().offset, mainAt[0]);
    // skip changes the instruction pointer only: the next step runs at bump.
    RunTypedCommand(("skip 0x" + RunSymbol("run_loop", "bump")).c_str());
    RunTypedCommand("trace/assembly/into");
    EXPECT_EQ(CurrentIPAddress().offset, bumpAt[1]);
    EXPECT_EQ(TrapIP(), bumpAt[1]);
    // Undo and redo move the program's own registers too.
    RunTypedCommand("undo 2");
    EXPECT_EQ(CurrentIPAddress().offset, mainAt[0]);
    EXPECT_EQ(TrapIP(), mainAt[0]);
    RunTypedCommand("register 2");
    EXPECT_EQ(TrapIP(), bumpAt[1]);
    RunTypedCommand("trace/assembly/into");
    EXPECT_NE(CurrentIPAddress().offset, bumpAt[1]);
    EXPECT_EQ(TrapIP(), CurrentIPAddress().offset);
}

}  // namespace
