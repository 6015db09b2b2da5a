// Plug-ins started for real: dlopen of the test plug-ins (built into
// <build>/tests/plugins, found through PATH as any plug-in outside binw is),
// a task thread per plug-in, the link-block handshake and the quit message.
#include "hosting/plugin_start.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "dig/plugin_frame.h"
#include "platform/task/task.h"

namespace {

// Starts reader and architecture plug-ins through StartDipTask and StartMadTask, then checks the
// status, the returned routine table and the count of live tasks. Both host tables route
// allocation through one shared counter, so a block a plug-in fails to give back shows as a
// nonzero count at the end of a test. Each successful start must be paired with its unload call
// before the live count can return to zero. The counter is atomic because plug-ins run on threads
// of their own.
std::atomic<int> blocks{0};

void *CountedAlloc(uint32_t size) {
    ++blocks;
    return std::malloc(size);
}
// Freeing null leaves the count alone, as no allocation was counted for it.
void CountedFree(void *p) {
    if (p) --blocks;
    std::free(p);
}

// Entries not set here stay null; alloc and free are the ones the test reader calls, taking and
// returning 16 bytes in its start-up.
DipHostTable DipHost() {
    DipHostTable t{};
    t.major = kPluginHostMajor;
    t.minor = kPluginHostMinor;
    t.size = kDipHostTableSize;
    t.alloc = CountedAlloc;
    t.free = CountedFree;
    return t;
}

MadHostTable MadHost() {
    MadHostTable t{};
    t.major = kPluginHostMajor;
    t.minor = kPluginHostMinor;
    t.size = kMadHostTableSize;
    t.alloc = CountedAlloc;
    t.free = CountedFree;
    return t;
}

// Serves by its address: a table pointer still equal to it after a failed start shows that the
// call did not write there.
const DipRoutineTable kUntouched{};

const std::string kTestPlugins = SUITE_BUILD_DIR "/tests/plugins";

// The test plug-ins' folder goes first on PATH for every test here.
class TestPluginPath : public ::testing::Environment {
public:
    void SetUp() override {
        const char *path = std::getenv("PATH");
        setenv("PATH", (kTestPlugins + ":" + (path ? path : "")).c_str(), 1);
    }
};
// Registered during static initialization, so SetUp changes PATH before the first test runs;
// googletest owns and deletes the object.
const auto *kPathEnvironment = ::testing::AddGlobalTestEnvironment(new TestPluginPath);

TEST(PluginTask, StatusOfEveryKindOfStart) {
    // The cases keep bare pointers into these two strings, so both must outlive the loop.
    const std::string with_path = kTestPlugins + "/testdip_good";
    const std::string too_long(300, 'x');
    struct Case {
        const char *name;
        bool mad;
        uint16_t status;
    } cases[] = {
        {"testdip_good", false, 0},
        {"testmad_good", true, 0},
        {"testdip_absent", false, 0x4009},
        {"testmad_absent", true, 0x4009},
        {"testdip_nolink", false, 0x400d},
        {"testmad_nolink", true, 0x4006},
        {"testnot_plugin", false, 0x400d},
        {"testnot_plugin", true, 0x4006},
        {"testdip_fail", false, 0x4010},
        {"testmad_fail", true, 0x4010},
        {with_path.c_str(), false, 0},  // a name with a path is used as given
        {"", false, 0x4009},
        {too_long.c_str(), false, 0x4009},
    };
    DipHostTable dip_host = DipHost();
    MadHostTable mad_host = MadHost();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.mad) {
            const DipRoutineTable *table = &kUntouched;
            // A non-null dummy that is never called: when the plug-in is not found, the start must
            // overwrite it with null while leaving the table pointer as it was.
            DipUnloadEntry *unload = reinterpret_cast<DipUnloadEntry *>(&CountedFree);
            EXPECT_EQ(StartDipTask(c.name, &dip_host, &table, &unload), c.status);
            if (c.status == 0) {
                ASSERT_NE(table, nullptr);
                EXPECT_STREQ(table->name, "TESTDIP");
                EXPECT_EQ(LivePluginTasks(), 1);
                CallDipUnload(unload);
            } else if (c.status == 0x4009) {
                EXPECT_EQ(table, &kUntouched);
                EXPECT_EQ(unload, nullptr);
            }
        } else {
            const MadRoutineTable *table = nullptr;
            MadUnloadEntry *unload = nullptr;
            EXPECT_EQ(StartMadTask(c.name, &mad_host, &table, &unload), c.status);
            if (c.status == 0) {
                ASSERT_NE(table, nullptr);
                EXPECT_EQ(table->size, 276);
                // The plug-in never fills this slot, so it must arrive as null.
                EXPECT_EQ(table->slot45, nullptr);
                CallMadUnload(unload);
            }
        }
        // Read with no wait after the unload, so the task has to be gone by the time that call
        // returns; failed starts must leave none either.
        EXPECT_EQ(LivePluginTasks(), 0);
    }
    EXPECT_EQ(blocks.load(), 0);
}

TEST(PluginTask, TwoHundredLoadUnloadCyclesLeaveNoTask) {
    DipHostTable dip_host = DipHost();
    MadHostTable mad_host = MadHost();
    for (int i = 0; i < 200; ++i) {
        const DipRoutineTable *dip = nullptr;
        DipUnloadEntry *dip_unload = nullptr;
        const MadRoutineTable *mad = nullptr;
        MadUnloadEntry *mad_unload = nullptr;
        ASSERT_EQ(StartDipTask("testdip_good", &dip_host, &dip, &dip_unload), 0);
        ASSERT_EQ(StartMadTask("testmad_good", &mad_host, &mad, &mad_unload), 0);
        ASSERT_EQ(LivePluginTasks(), 2);
        ASSERT_EQ(mad->state_size(), 4);  // the routines run on the host's thread
        CallMadUnload(mad_unload);
        CallDipUnload(dip_unload);
        ASSERT_EQ(LivePluginTasks(), 0);
        // A failed start gets no unload call, yet its task must be gone at once, or the count
        // would grow with each round.
        const DipRoutineTable *failed = nullptr;
        ASSERT_EQ(StartDipTask("testdip_fail", &dip_host, &failed, &dip_unload), 0x4010);
        ASSERT_EQ(LivePluginTasks(), 0);
    }
    CallDipUnload(nullptr);  // a null entry does nothing
    EXPECT_EQ(blocks.load(), 0);
}

// The same handshake without a file: a start routine registered in-process.
PluginFrame static_frame;
int static_loads = 0;

// Hands back the zeroed table, which is enough because the test compares only its address and
// calls none of its routines.
const DipRoutineTable *StaticLoad(DipStatus *status, const DipHostTable *) {
    ++static_loads;
    *status = 0;
    return &kUntouched;
}
// Posts the quit message to the same frame that StaticStart runs on; with another frame the task
// would not be told to end.
void StaticUnload() { PostPluginQuit(static_frame); }
int StaticStart(const char *tail, const TaskServices *services) {
    return RunPluginTask(static_frame, tail, services, reinterpret_cast<void *>(StaticLoad),
                         reinterpret_cast<void *>(StaticUnload));
}

TEST(PluginTask, InProcessModulesRunTheSameHandshake) {
    // Registered with the .so ending but started below as plain "inproc", so the match depends on
    // the loader adding the ending.
    platform::RegisterStaticModule("inproc.so", StaticStart);
    DipHostTable host = DipHost();
    const DipRoutineTable *table = nullptr;
    DipUnloadEntry *unload = nullptr;
    ASSERT_EQ(StartDipTask("inproc", &host, &table, &unload), 0);
    EXPECT_EQ(table, &kUntouched);
    EXPECT_EQ(static_loads, 1);
    EXPECT_EQ(LivePluginTasks(), 1);
    EXPECT_FALSE(platform::PostAppMessage(12345, 1, 0, 0));  // no such task
    CallDipUnload(unload);
    EXPECT_EQ(LivePluginTasks(), 0);
}

}  // namespace
