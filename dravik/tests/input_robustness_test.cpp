// Random and hostile command files through the real reader, scanner and
// command loop: every run ends (error or not) with the stack at its barrier.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "dravik/h/commands.h"
#include "engine_fixture.h"

namespace {

// Stands in for the real command handlers: it scans a command's items to the end and does nothing
// with them, so random text that spells a command has no effect.
void ConsumeItems() {
    const char *start;
    size_t length;
    while (ScanItem(CurrentToken() != kTokLeftBrace, &start, &length)) {
    }
}

class InputRobustnessTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Invoke keeps its real handler because the test starts each file through it.
        for (unsigned slot = 1; slot < kCommandSlots; slot++)
            if (slot != kCmdInvoke && slot != kCmdRemark) SetCommandHandler(slot, ConsumeItems);
        // mkdtemp writes the final name into this array, so it cannot be a literal.
        char pattern[] = "/tmp/robustXXXXXX";
        dir_ = mkdtemp(pattern);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        EngineTest::TearDown();
        std::system(("rm -rf " + dir_).c_str());
    }
    std::string dir_;
};

TEST_F(InputRobustnessTest, RandomFilesNeverCrashOrHang) {
    // The fixed seed gives the same 300 files on every run, so a failing round can be repeated.
    std::mt19937 random(12345);
    const char alphabet[] = "<>*/(),{}!?;[]~#`'\"\r\n\t 0x1fgo print invoke r.dbg <1> <0> {";
    for (int round = 0; round < 300; round++) {
        std::string text;
        size_t length = random() % 400;
        for (size_t i = 0; i < length; i++) {
            unsigned pick = random() % 10;
            // About one character in ten is an arbitrary byte, null included. The minus one keeps
            // the alphabet's own terminator out of the other picks.
            text += pick == 0 ? static_cast<char>(random() % 256) : alphabet[random() % (sizeof alphabet - 1)];
        }
        std::ofstream(dir_ + "/r.dbg") << text;
        Run("invoke r.dbg p1 {p 2}");
        ASSERT_NE(InputTop(), nullptr) << round;
        EXPECT_TRUE(InputTop()->flags & kInputBarrier) << round;
        EXPECT_EQ(InputTop()->next, nullptr) << round;
    }
}

}  // namespace
