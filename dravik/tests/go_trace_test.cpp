// Assembly-level tracing of a gcc -m32 program on the Linux trap, in the
// debugger's own process so the instruction pointer can be read after each
// step: the addresses must be the ones gdb's stepi and nexti reach, each an
// instruction start in objdump's listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/batch/headless_ui.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/errors.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/mstate.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/tests/exec_batch.h"

namespace {

std::string Program() { return std::string(SUITE_BUILD_DIR) + "/m32/run_loop"; }

std::string Symbol(const char *name) {
    std::string line = ShellOutput("nm " + Program() + " | awk '$3 == \"" + name + "\" { print $1 }'");
    return line.substr(0, line.find('\n'));
}

std::set<uint32_t> ObjdumpInstructionStarts() {
    std::set<uint32_t> starts;
    std::istringstream lines(ShellOutput("objdump -d " + Program()));
    for (std::string line; std::getline(lines, line);) {
        char *end = nullptr;
        unsigned long a = std::strtoul(line.c_str(), &end, 16);
        if (end != line.c_str() && *end == ':' && line[0] == ' ') starts.insert(static_cast<uint32_t>(a));
    }
    return starts;
}

class GoTrace : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InstallHeadlessUi();
        std::string program = Program();
        static char arg0[] = "dravik";
        static std::string copy;
        copy = program;
        char *argv[] = {arg0, copy.data(), nullptr};
        DebuggerAppMain(2, argv);
        RunQueuedCommands();
    }
    static void TearDownTestSuite() { FiniAll(); }

    static void Restart() { RunTypedCommand("new"); }
    static uint32_t IP() { return CurrentIPAddress().offset; }
};

TEST_F(GoTrace, AssemblyStepsMatchGdb) {
    std::string main = Symbol("main");
    ASSERT_FALSE(main.empty());
    std::set<uint32_t> starts = ObjdumpInstructionStarts();
    struct Row {
        const char *command, *gdb;
    } rows[] = {{"trace/assembly/into", "stepi"}, {"trace/assembly/over", "nexti"}};
    for (const Row &r : rows) {
        std::vector<uint32_t> expected = GdbSteps(Program(), main, r.gdb, 10);
        ASSERT_EQ(expected.size(), 10u) << r.gdb;
        Restart();
        RunTypedCommand(("go 0x" + main).c_str());
        ASSERT_EQ(IP(), std::strtoul(main.c_str(), nullptr, 16));
        for (size_t i = 0; i < expected.size(); ++i) {
            RunTypedCommand(r.command);
            EXPECT_EQ(IP(), expected[i]) << r.command << " step " << i + 1;
            EXPECT_TRUE(starts.count(IP())) << std::hex << IP();
        }
    }
}

TEST_F(GoTrace, StepOverACallLandsAfterItAndIntoEntersIt) {
    // objdump names the call of bump in main and the instruction after it.
    std::string line = ShellOutput("objdump -d " + Program() + " | grep -A1 'call.*<bump>' | head -2 | awk '{print $1}'");
    uint32_t call = static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 16));
    uint32_t after = static_cast<uint32_t>(std::strtoul(line.c_str() + line.find('\n') + 1, nullptr, 16));
    ASSERT_NE(call, 0u);
    ASSERT_GT(after, call);
    uint32_t bump = static_cast<uint32_t>(std::strtoul(Symbol("bump").c_str(), nullptr, 16));
    struct Row {
        const char *command;
        uint32_t lands;
    } rows[] = {{"trace/assembly/over", after}, {"trace/assembly/into", bump}, {"trace/assembly/next", after}};
    for (const Row &r : rows) {
        Restart();
        char go[64];
        std::snprintf(go, sizeof go, "go 0x%x", call);
        RunTypedCommand(go);
        ASSERT_EQ(IP(), call);
        RunTypedCommand(r.command);
        EXPECT_EQ(IP(), r.lands) << r.command;
    }
}

TEST_F(GoTrace, WithoutARoutineStartTheWalkEndsAtTheFirstLevel) {
    // Without debug information the 32-bit frame walk knows no routine
    // start: one level, no return address, and running to it is refused.
    Restart();
    RunTypedCommand(("go 0x" + Symbol("bump")).c_str());
    uint32_t at = IP();
    unsigned levels = WalkCallStack([](const CallLevelInfo &, void *) { return true; }, nullptr);
    EXPECT_EQ(levels, 1u);
    EXPECT_TRUE(AddrIsNull(GetReturnAddress()));
    EXPECT_EQ(SpawnCall([] { GoToReturnAddress(); }), 1);
    EXPECT_EQ(IP(), at);
}

TEST_F(GoTrace, ImageRelativeAddressesMapThroughTheTrap) {
    // The program is not relocated: its code, the second loadable segment
    // of gcc's layout, keeps its link-time offsets in the code segment; the
    // trap is asked once and the answer remembered.
    std::string layout = ShellOutput("readelf -lW " + Program() + " | grep ' LOAD ' | sed -n 2p | grep -c 'R E'");
    ASSERT_EQ(layout, "1\n");
    Restart();
    ImageEntry *program = ImageList();
    ASSERT_NE(program, nullptr);
    uint32_t main = static_cast<uint32_t>(std::strtoul(Symbol("main").c_str(), nullptr, 16));
    uint32_t bump = static_cast<uint32_t>(std::strtoul(Symbol("bump").c_str(), nullptr, 16));
    for (uint32_t offset : {main, bump}) {
        AddressRecord a{offset, 2, 0};
        MapImageAddress(program, &a);
        EXPECT_EQ(a.offset, offset);
        EXPECT_EQ(a.segment, CurrentIPAddress().segment);
    }
    ASSERT_NE(program->sections, nullptr);
    // One trap request for the code segment (the second loadable one),
    // whatever else was mapped before.
    constexpr uint16_t kCodeSegmentNumber = 2;
    unsigned code_sections = 0;
    for (const SectionMapEntry *m = program->sections; m != nullptr; m = m->next)
        code_sections += m->key.segment == kCodeSegmentNumber;
    EXPECT_EQ(code_sections, 1u);
}

TEST_F(GoTrace, SkipMovesTheInstructionPointerAndUndoMovesItBack) {
    std::string main = Symbol("main");
    std::string bump = Symbol("bump");
    Restart();
    RunTypedCommand(("go 0x" + main).c_str());
    uint32_t at_main = IP();
    RunTypedCommand(("skip 0x" + bump).c_str());
    EXPECT_EQ(IP(), std::strtoul(bump.c_str(), nullptr, 16));
    RunTypedCommand("undo");
    EXPECT_EQ(IP(), at_main);
    RunTypedCommand("register");
    EXPECT_EQ(IP(), std::strtoul(bump.c_str(), nullptr, 16));
}

// Counts the WriteMem requests that pass to the trap.
TrapRequestEntryFn g_realRequest = nullptr;
int g_writes = 0;
uint16_t CountingRequest(uint16_t in_count, const TrapMessagePiece *in, uint16_t out_count, const TrapMessagePiece *out) {
    if (in_count > 0 && in[0].length > 0 &&
        static_cast<const uint8_t *>(in[0].data)[0] == static_cast<uint8_t>(trap::TrapRequestCode::TrapReqWriteMem))
        ++g_writes;
    return g_realRequest(in_count, in, out_count, out);
}

uint32_t ReadWord(uint32_t address) {
    uint8_t b[4] = {};
    TrapReqReadMem({address, 0x2B}, b, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

TEST_F(GoTrace, ModifyTwiceUndoRedo) {
    uint32_t counter = static_cast<uint32_t>(std::strtoul(Symbol("counter").c_str(), nullptr, 16));
    Restart();
    char text[64];
    std::snprintf(text, sizeof text, "modify 0x%x, 5", counter);
    RunTypedCommand(text);
    std::snprintf(text, sizeof text, "modify 0x%x, 7", counter);
    RunTypedCommand(text);
    EXPECT_EQ(ReadWord(counter), 7u);
    g_realRequest = TrapLink().entries.request;
    TrapLink().entries.request = CountingRequest;
    g_writes = 0;
    RunTypedCommand("undo 1");
    int undo_writes = g_writes;
    TrapLink().entries.request = g_realRequest;
    EXPECT_EQ(undo_writes, 1);
    EXPECT_EQ(ReadWord(counter), 5u);
    RunTypedCommand("undo");
    EXPECT_EQ(ReadWord(counter), 0u);
    RunTypedCommand("register 2");
    EXPECT_EQ(ReadWord(counter), 7u);
    // The program sees the value: the first call of bump adds 1 to it.
    std::snprintf(text, sizeof text, "break 0x%x", static_cast<unsigned>(std::strtoul(Symbol("bump").c_str(), nullptr, 16)));
    RunTypedCommand(text);
    RunTypedCommand("go");
    RunTypedCommand("go");
    EXPECT_EQ(ReadWord(counter), 8u);
    RunTypedCommand("break/clear *");
}

}  // namespace
