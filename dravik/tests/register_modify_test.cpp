// A register assigned from the register window: written, undoable, and
// recorded as the assign command that does the same.
#include <cstdlib>
#include <cstring>
#include <string>

#include "dig/hosting/mad_manager.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/register_modify.h"
#include "dravik/h/replay_recorder.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/symlookup_names.h"
#include "dravik/keyword_lists.h"
#include "dravik/tests/engine_fixture.h"

namespace {

std::string g_recorded;

class RegisterModifyTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(path.Set()) << "tests run with KELMOR set to the build tree";
        InstallDebuggerHostTables();
        // A 386 with its FPU: the 32-bit registers exist.
        TrapSystemConfig().cpu = 3;
        TrapSystemConfig().fpu = 3;
        TrapSystemConfig().arch = kMadArchX86;
        ASSERT_EQ(MADRegister(kMadArchX86, "kivvet", "Intel Architecture [80(x)86]"), 0);
        MADSelectArch(kMadArchX86);
        ASSERT_EQ(LoadMadByType(kMadArchX86), 0);
        InitMachineStates();
        g_recorded.clear();
        ReplayRecorderTable().RecordCommand = [](unsigned command, const char *text, size_t length) {
            g_recorded += std::to_string(command) + ":" + std::string(text, length) + "\n";
        };
    }
    void TearDown() override {
        ReplayRecorderTable().RecordCommand = nullptr;
        FiniMachineStates();
        MADFiniAll();
        TrapSystemConfig() = {};
        EngineTest::TearDown();
    }
    static const MadRegInfo *Register(const char *name) {
        LookupItem item;
        item.name = name;
        item.name_length = static_cast<uint16_t>(std::strlen(name));
        return FindRegisterByName(item);
    }
    static uint32_t Value(const MadRegInfo *reg) {
        uint32_t v = 0;
        std::memcpy(&v, reinterpret_cast<uint8_t *>(CurrentRegisters()) + reg->bit_start / 8, (reg->bit_size + 7) / 8);
        return v;
    }
    BinwOnPath path;
};

}  // namespace

TEST_F(RegisterModifyTest, WrittenUndoableAndRecorded) {
    const MadRegInfo *eax = Register("eax"), *cx = Register("cx");
    ASSERT_NE(eax, nullptr);
    ASSERT_NE(cx, nullptr);
    uint32_t before = Value(eax);
    uint32_t value = 305419896;
    ASSERT_TRUE(ModifyRegisterRecorded(eax, &value));
    EXPECT_EQ(Value(eax), value);
    uint16_t small = 0xBEEF;
    SetCurrentRadix(16);
    ASSERT_TRUE(ModifyRegisterRecorded(cx, &small));
    SetCurrentRadix(10);
    EXPECT_EQ(Value(cx), 0xBEEFu);
    EXPECT_EQ(g_recorded, std::to_string(kCmdAssign) + ":eax = 305419896\n" + std::to_string(kCmdAssign) + ":cx = BEEF\n");
    MoveUndoPosition(-2);
    EXPECT_EQ(Value(eax), before);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(RegisterModifyTest, AssignIsRecordedAsTyped) {
    InitDIPs();
    // The syntax file is found along the PATH.
    EnginePartTable().InitPathList();
    ASSERT_NE(EnginePartTable().LoadDefaultSyntaxFile, nullptr);
    ASSERT_TRUE(EnginePartTable().LoadDefaultSyntaxFile());
    EXPECT_FALSE(Run("assign newvar = 5"));
    EXPECT_FALSE(Run("assign newvar = newvar + 1 ;print newvar"));
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    EXPECT_EQ(g_recorded, std::to_string(kCmdAssign) + ":newvar = 5\n" + std::to_string(kCmdAssign) + ":newvar = newvar + 1\n");
    FiniDIPs();
}
