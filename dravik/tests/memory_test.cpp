#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravik/h/memory.h"
#include "engine_fixture.h"
#include "tests/support/shell.h"

namespace {

class MemoryTest : public EngineTest {
protected:
    void TearDown() override {
        SetAllocationFailureAfter(-1);
        SetReaderReclaimHook(nullptr);
        EngineTest::TearDown();
    }
};

TEST_F(MemoryTest, OutOfMemoryIsReportedAfterTheReadersWereAsked) {
    static int asked = 0;
    asked = 0;
    SetReaderReclaimHook([](size_t) {
        asked++;
        return false;
    });
    SetAllocationFailureAfter(0);
    EXPECT_EQ(MemAlloc(16), nullptr);
    EXPECT_EQ(SpawnCall([] { MemAllocOrFail(16); }), 1);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Out of memory.");

    // A reader that gives memory back lets the allocation be tried again.
    SetAllocationFailureAfter(0);
    SetReaderReclaimHook([](size_t) {
        SetAllocationFailureAfter(-1);
        return true;
    });
    void *p = MemAllocOrFail(16);
    EXPECT_NE(p, nullptr);
    MemFree(p);
    MemFree(nullptr);
}

TEST_F(MemoryTest, PreallocationTakesBlocksOfAtMost61440Bytes) {
    SetPreallocateAmount(512000);
    EXPECT_EQ(PreallocateHeap(), 9u);  // eight of 61440 and one of 20480
    SetPreallocateAmount(0xFFFFFFFFu);
    EXPECT_EQ(PreallocateHeap(), 0u);
}

TEST_F(MemoryTest, CommandsFailCleanlyWhenMemoryRunsOut) {
    // Every allocation of a typed command fails in turn: each ends in an
    // error or runs, and the input stack is back at its barrier.
    for (long n = 0; n < 6; n++) {
        SetAllocationFailureAfter(n);
        SpawnCall([] { RunTypedCommand("nosuch ; remark"); });
        SetAllocationFailureAfter(-1);
        ASSERT_NE(InputTop(), nullptr);
        EXPECT_TRUE(InputTop()->flags & kInputBarrier) << n;
    }
}

}  // namespace

namespace {

// Runs in a child with TRMEMFILE set (the switch is read once per process).
TEST(HeapCheck, FindsADamagedBlock) {
    if (std::getenv("TRMEMFILE") == nullptr) {
        std::string self = "/proc/self/exe";
        char exe[4096];
        ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
        ASSERT_GT(n, 0);
        exe[n] = '\0';
        std::string cmd = std::string("TRMEMFILE=1 ") + exe + " --gtest_filter=HeapCheck.FindsADamagedBlock";
        CommandResult run = RunCommand(cmd, false);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("ERROR - Heap is corrupted - bad node\n"), std::string::npos) << run.output;
        return;
    }
    char *a = static_cast<char *>(MemAlloc(10));
    void *b = MemAlloc(20);
    EXPECT_TRUE(HeapCheck());
    a = static_cast<char *>(MemRealloc(a, 16));
    EXPECT_TRUE(HeapCheck());
    char kept = a[16];
    a[16] = static_cast<char>(kept ^ 0x55);  // one byte past the end
    EXPECT_FALSE(HeapCheck());
    a[16] = kept;
    EXPECT_TRUE(HeapCheck());
    MemFree(a);
    MemFree(b);
}

}  // namespace
