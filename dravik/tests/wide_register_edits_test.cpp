// Register edits as the register windows make them, in the test's own
// process on a gcc -m32 program with known SSE contents: an element of a
// vector register is written by its own name and undone, and a whole
// vector register, which no command value holds, is refused untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hosting/mad_manager.h"
#include "dravik/expr/register_modify.h"
#include "dravik/tests/debugger_process.h"

namespace {

// The register named whole (part null) or that part of it.
struct RegisterSearch {
    const char *name, *part;
    const MadRegSet *set;
    const MadRegInfo *found;
};

const MadRegInfo *FindRegister(const char *name, const char *part = nullptr) {
    RegisterSearch s{name, part, nullptr, nullptr};
    MADRegSetWalk(0xFFFF, [](const MadRegSet *set, void *data) -> MadWalkResult {
        auto *s = static_cast<RegisterSearch *>(data);
        s->set = set;
        return MADRegWalk(set, nullptr, [](const MadRegInfo *reg, void *data) -> MadWalkResult {
            auto *s = static_cast<RegisterSearch *>(data);
            if (reg->name == nullptr || std::strcmp(reg->name, s->name) != 0) return 0;
            if (s->part == nullptr) {
                s->found = reg;
                return 1;
            }
            return MADRegWalk(s->set, reg, [](const MadRegInfo *p, void *data) -> MadWalkResult {
                auto *s = static_cast<RegisterSearch *>(data);
                if (p->name == nullptr || std::strcmp(p->name, s->part) != 0) return 0;
                s->found = p;
                return 1;
            }, s);
        }, s);
    }, &s);
    return s.found;
}

// What `print` writes for an expression.
std::string Printed(const char *expression) {
    testing::internal::CaptureStdout();
    RunTypedCommand(("print " + std::string(expression)).c_str());
    std::string out = testing::internal::GetCapturedStdout();
    size_t at = out.rfind("LOG: ");
    return at == std::string::npos ? out : out.substr(at + 5, out.find('\n', at) - at - 5);
}

class WideRegisterEdits : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartDebuggerOn("fpu_vectors");
        RunTypedCommand("break at_vectors");
        RunTypedCommand("go");
        RunTypedCommand("set radix 16");
    }
    static void TearDownTestSuite() { FiniAll(); }
};

}  // namespace

TEST_F(WideRegisterEdits, AnElementIsWrittenByItsNameAndUndone) {
    const MadRegInfo *b5 = FindRegister("xmm0", "b5");
    ASSERT_NE(b5, nullptr);
    std::string before = Printed("xmm0");
    ASSERT_EQ(before.size(), 32u) << before;  // xmm0 holds no leading zero byte
    uint8_t value = 0x7f;
    ASSERT_TRUE(ModifyRegisterRecorded(b5, &value));
    std::string expected = before;
    expected.replace(32 - 12, 2, "7F");  // byte 5, counted from the lowest
    EXPECT_EQ(Printed("xmm0"), expected);
    EXPECT_EQ(Printed("xmm0.b5"), "7F");
    RunTypedCommand("undo");
    EXPECT_EQ(Printed("xmm0"), before);
}

TEST_F(WideRegisterEdits, AWholeVectorRegisterIsRefusedUntouched) {
    const MadRegInfo *xmm1 = FindRegister("xmm1");
    ASSERT_NE(xmm1, nullptr);
    std::string before = Printed("xmm1");
    uint8_t ones[16];
    std::memset(ones, 0xff, sizeof ones);
    EXPECT_FALSE(ModifyRegisterRecorded(xmm1, ones));
    EXPECT_EQ(Printed("xmm1"), before);
}
