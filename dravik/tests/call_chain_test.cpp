#include <string>
#include <vector>

#include "dravik/h/call_chain.h"
#include "dravik/h/memory.h"
#include "engine_fixture.h"

namespace {

// A fake stack: levels innermost first; every caller's execution address is
// a return address 5 bytes after its call instruction.
std::vector<CallLevel> g_stack;
std::vector<std::string> g_named;  // routine texts asked for

CallLevel Level(uint32_t execution, uint32_t frame) {
    CallLevel l{};
    l.execution = {execution, 0x23, 0};
    l.frame = {frame, 0x2b, 0};
    return l;
}

class CallChainTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A symbol update still pending from an earlier test would make a refresh rebuild every
        // level and spoil the taken_over counts.
        ClearPendingUpdateFlags();
        g_stack.clear();
        g_named.clear();
        CallChainServices &s = CallChainServiceTable();
        s = {};
        s.WalkCallStack = [](bool (*add)(const CallLevel &, void *), void *data) {
            for (const CallLevel &l : g_stack)
                if (!add(l, data)) break;
        };
        s.PreviousInstructionLength = [](const AddressRecord &, uint32_t *length) {
            *length = 5;
            return true;
        };
        s.InstructionLength = [](const AddressRecord &, uint32_t *length) {
            *length = 5;
            return true;
        };
        s.RoutineText = [](const AddressRecord &a) {
            std::string name = "r" + std::to_string(a.offset);
            g_named.push_back(name);
            return DupString(name.c_str());
        };
        // Only 0x300 has a source line; the null for other addresses makes ShowCalls write the
        // instruction text instead.
        s.SourceLineText = [](const AddressRecord &a) { return a.offset == 0x300 ? DupString("g();") : nullptr; };
        s.FormatInstruction = [](const AddressRecord &, char *buffer, unsigned size) {
            snprintf(buffer, size, "call 0x1234");
        };
        InitCallChain(chain_);
    }
    void TearDown() override {
        // The chain is finished while the services are still in the table, the reverse of the
        // order in SetUp.
        FiniCallChain(chain_);
        CallChainServiceTable() = {};
        EngineTest::TearDown();
    }
    uint32_t Offset(int n) { return GetCallChainEntry(chain_, n)->level.execution.offset; }
    CallChain chain_;
};

TEST_F(CallChainTest, OuterLevelsOfTheLastWalkAreTakenOver) {
    g_stack = {Level(0x300, 0x700), Level(0x205, 0x800), Level(0x105, 0x900)};  // g <- f <- main
    RefreshCallChain(chain_);
    ASSERT_EQ(chain_.current->count, 3);
    EXPECT_EQ(Offset(0), 0x100u);  // the outermost, moved back to its call
    EXPECT_EQ(Offset(1), 0x200u);
    EXPECT_EQ(Offset(2), 0x300u);  // the innermost keeps its address
    EXPECT_EQ(GetCallChainEntry(chain_, 3), nullptr);
    EXPECT_EQ(GetCallChainEntry(chain_, -1), nullptr);
    EXPECT_EQ(chain_.current->taken_over, 0);

    // Two levels deeper on the same path: only the two new levels are made.
    g_named.clear();
    g_stack.insert(g_stack.begin(), {Level(0x500, 0x500), Level(0x405, 0x600)});
    // As a caller, g is now seen by its return address: 0x305 less the 5-byte call is 0x300, with
    // frame 0x700 unchanged, so it still matches its entry from the last walk.
    g_stack[2].execution.offset = 0x305;  // g is a caller now
    RefreshCallChain(chain_);
    ASSERT_EQ(chain_.current->count, 5);
    EXPECT_EQ(chain_.current->taken_over, 3);
    // Innermost first, with offsets in decimal: 0x500 is 1280, and 0x405 moved back to 0x400 is
    // 1024.
    EXPECT_EQ(g_named, (std::vector<std::string>{"r1280", "r1024"}));
    EXPECT_STREQ(GetCallChainEntry(chain_, 2)->routine_text, "r768");
    EXPECT_STREQ(GetCallChainEntry(chain_, 2)->source_text, "g();");

    // After symbols were loaded, every level is built anew.
    g_named.clear();
    NotifyUpdate(kUpdSymbols);
    RefreshCallChain(chain_);
    EXPECT_EQ(chain_.current->taken_over, 0);
    EXPECT_EQ(g_named.size(), 5u);
}

TEST_F(CallChainTest, DeepStacksStopAtTheLimit) {
    for (uint32_t i = 0; i < 300; i++) g_stack.push_back(Level(0x1005 + 0x10 * i, 0x8000 + 0x10 * i));
    RefreshCallChain(chain_);
    EXPECT_EQ(chain_.current->count, kCallChainMaxLevels);
}

TEST_F(CallChainTest, ShowCallsWritesOneLinePerLevelOutermostFirst) {
    g_stack = {Level(0x300, 0x700), Level(0x205, 0x800), Level(0x105, 0x900)};
    SetScanPos("");
    ShowCalls();
    EXPECT_EQ(TestShown().log, (std::vector<std::string>{"r256: call 0x1234", "r512: call 0x1234", "r768: g();"}));
}

TEST_F(CallChainTest, StackPositionUsesTheReturnAddressOfCallers) {
    // Static because the lambda below captures nothing and could not name a plain local; hence
    // also the explicit clear.
    static std::vector<std::pair<uint32_t, int>> seen;
    seen.clear();
    CallChainServiceTable().SetStackPosition = [](const CallChainEntry &e, int level) {
        seen.push_back({e.level.execution.offset, level});
    };
    g_stack = {Level(0x300, 0x700), Level(0x205, 0x800)};
    RefreshCallChain(chain_);
    SetStackPosToCallEntry(*GetCallChainEntry(chain_, 0), 0, 2);
    SetStackPosToCallEntry(*GetCallChainEntry(chain_, 1), 1, 2);
    // The level is the index less that of the innermost entry: 0 - 1 = -1 for the caller, whose
    // stored 0x200 is handed over as the return address 0x205.
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, int>>{{0x205, -1}, {0x300, 0}}));
    EXPECT_EQ(Offset(0), 0x200u);  // put back afterwards
}

}  // namespace
