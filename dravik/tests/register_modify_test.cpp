// A register changed the way the register window changes it: the program
// gets the value, and the record holds the ASsign command that repeats it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "hosting/mad_manager.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/expr/register_modify.h"
#include "dravik/h/errors.h"
#include "dravik/h/input.h"
#include "dravik/h/replay.h"
#include "dravik/h/symlookup_names.h"
#include "dravik/tests/debugger_process.h"

namespace {

class RegisterModifyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartDebuggerOn("vars"); }
    static void TearDownTestSuite() { FiniAll(); }
};

const MadRegInfo *Register(const char *name) {
    LookupItem item;
    item.name = name;
    item.name_length = static_cast<uint16_t>(std::strlen(name));
    return FindRegisterByName(item);
}

std::string LastRecorded() {
    std::string last;
    for (ReplayEntry *e = ReplayList(); e != nullptr; e = e->next) last = CountedTextChars(e->command);
    return last;
}

uint64_t Value(const char *expression) {
    uint64_t v = 0;
    SpawnCall([&] { v = EvalRunText(expression, std::strlen(expression)); });
    return v;
}

TEST_F(RegisterModifyTest, TheChangeIsAssignedAndRecorded) {
    RunTypedCommand("go blocks");
    const MadRegInfo *ecx = Register("ecx");
    ASSERT_NE(ecx, nullptr);
    uint32_t value = 0x12345678;
    ASSERT_TRUE(ModifyRegisterRecorded(ecx, &value));
    EXPECT_EQ(Value("ecx"), 0x12345678u);
    EXPECT_EQ(LastRecorded(), "assign ecx = 0x12345678");
    // In radix 16 the number needs no prefix: the entry keeps its radix.
    RunTypedCommand("set radix 16");
    value = 0xABC;
    ASSERT_TRUE(ModifyRegisterRecorded(ecx, &value));
    EXPECT_EQ(LastRecorded(), "assign ecx = 00000ABC");
    RunTypedCommand("set radix 10");
    EXPECT_EQ(Value("ecx"), 0xABCu);
}

}  // namespace
