// Choosing the architecture plug-in of the program and reporting its
// failures as the debugger does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosting/plugin_start.h"
#include "dig/plugin_frame.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/trap_requests.h"
#include "dravik/tests/engine_fixture.h"
#include "platform/task/task.h"

namespace {

PluginFrame frame;
MadRoutineTable table;
int inits = 0;
MadStatus Init() {
    ++inits;
    return 0;
}
const MadRoutineTable *Load(MadStatus *s, const MadHostTable *) { return MadFrameLoad(&table, s); }
void Unload() { PostPluginQuit(frame); }
int Start(const char *tail, const TaskServices *services) {
    return RunPluginTask(frame, tail, services, reinterpret_cast<void *>(Load), reinterpret_cast<void *>(Unload));
}

class ArchitectureTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        table = *MADFallbackTable();
        table.init = Init;
        inits = 0;
        platform::RegisterStaticModule("fakekivvet.so", Start);
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", "/nonexistent", 1);  // only the build's binw, which has no yastin
        ASSERT_TRUE(InitMADs());
        TrapSystemConfig().arch = 0;
    }
    void TearDown() override {
        FiniMADs();
        setenv("PATH", saved_path.c_str(), 1);
        EngineTest::TearDown();
    }
    std::string saved_path;
};

TEST_F(ArchitectureTest, AMissingPlugInFallsBackToTheBuiltInEntry) {
    TrapSystemConfig().arch = kMadArchJvm;  // the one architecture without a plug-in
    EXPECT_EQ(SpawnCall([] { SyncActiveMAD(); }), 1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("Cannot open file 'Java Virtual Machine (Microsoft)'"), std::string::npos) << Errors()[0];
    EXPECT_EQ(TrapSystemConfig().arch, kMadArchNone);
    EXPECT_EQ(MADActiveArch(), kMadArchNone);
    EXPECT_EQ(MADFind(kMadArchJvm), nullptr);  // dropped for the rest of the run
    char text[8];
    EXPECT_EQ(MADDisasmFormat(nullptr, 1, 16, text, sizeof text), 4);
    EXPECT_STREQ(text, "????");
    EXPECT_EQ(LivePluginTasks(), 0);
}

TEST_F(ArchitectureTest, TheSameArchitectureIsNotSelectedOrLoadedTwice) {
    ASSERT_EQ(MADRegister(kMadArchX86, "fakekivvet", "Intel Architecture [80(x)86]"), 0);
    TrapSystemConfig().arch = kMadArchX86;
    ClearPendingUpdateFlags();
    SyncActiveMAD();
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(MADActiveArch(), kMadArchX86);
    EXPECT_NE(PendingUpdateFlags() & kUpdArchitecture, 0u);
    EXPECT_FALSE(StackGrowsDown());  // the fallback answers 1: grows up
    ClearPendingUpdateFlags();
    SyncActiveMAD();
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(PendingUpdateFlags() & kUpdArchitecture, 0u);
    EXPECT_EQ(LivePluginTasks(), 1);
}

// The short address form is the x86 plug-in's near address, but never one
// that drops digits of a 32-bit offset; the typed form is the type's own.
TEST_F(ArchitectureTest, TheShortAddressFormKeepsTheWholeOffset) {
    TrapSystemConfig().arch = kMadArchX86;
    SyncActiveMAD();
    ASSERT_EQ(MADActiveArch(), kMadArchX86);
    char text[32];
    struct Case {
        AddressRecord address;
        const char *want;
    } cases[] = {{{0x08049227, 0x23, 0}, "08049227"}, {{0x1234, 0x23, 0}, "1234"}, {{0x10000, 0x23, 0}, "00010000"}};
    for (const Case &c : cases) {
        char *end = CnvNearAddr(c.address, text, sizeof text);
        EXPECT_STREQ(text, c.want);
        EXPECT_EQ(end, text + std::strlen(text));
    }
    // Without the program's code selectors the plug-in's segmented type is
    // 16:16: a 16-bit offset is written in it, a wider one not at all.
    AddressRecord near{0x1234, 0x23, 0}, flat{0x08049227, 0x23, 0};
    MadTypeHandle far16 = MADTypeDefault(kMadTypeAddress, 1, nullptr, &near);
    char *end = CnvAddrWithType(near, far16, text, sizeof text);
    EXPECT_STREQ(text, "0023:1234");
    EXPECT_EQ(end, text + 9);
    EXPECT_EQ(CnvAddrWithType(flat, far16, text, sizeof text), text);
    EXPECT_STREQ(text, "");
    char small[6];
    end = CnvAddrWithType(near, far16, small, sizeof small);
    EXPECT_STREQ(small, "0023:");
    EXPECT_EQ(end, small + 5);  // cut, and the end is where the text ends
}

TEST_F(ArchitectureTest, AFailureWhileFallingBackEndsTheDebugger) {
    UiServices ui{};
    ui.FatalStartupError = [](const char *text) {
        std::fprintf(stderr, "%s\n", text);
        std::exit(1);
    };
    InstallUiServices(ui);
    EXPECT_EXIT(ReportMADError(0x4009), ::testing::ExitedWithCode(1), "Recursive MAD failure - exiting");
}

}  // namespace
