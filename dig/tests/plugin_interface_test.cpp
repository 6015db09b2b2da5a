/*
 * Checks the plug-in interface from both sides: text ids, handles and status words, the command
 * tail, the task frame and the load entry. The host is played by a small set of service functions,
 * so a plug-in task runs here on the test's own thread.
 */
#include "dig/dip.h"
#include "dig/mad.h"
#include "dig/plugin_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(PluginInterface, TextIdsComeFromTheOneSource) {
    EXPECT_EQ(kMadTextCount, 78);
    EXPECT_STREQ(kMadHostTexts[kMadTextEmpty], "");
    EXPECT_STREQ(kMadHostTexts[kMadTextMenuByte], "&Byte");
    EXPECT_STREQ(kMadHostTexts[kMadTextCpuRegisters], "CPU registers");
    EXPECT_STREQ(kMadHostTexts[kMadTextMenuDoubleword], "&Doubleword");
    EXPECT_EQ(kMadTextMenuDoubleword, 77);
}

TEST(PluginInterface, ModuleHandlesAndStatusWords) {
    EXPECT_EQ(MakeDipModHandle(0, 0), 0x10000u);
    // The image index is stored plus one in the high 16 bits and the module in the low 16, so (2,
    // 7) gives 0x30007. Image 0 therefore still yields a nonzero handle.
    EXPECT_EQ(MakeDipModHandle(2, 7), 0x30007u);
    EXPECT_EQ(DipModImageNumber(0x30007), 3);
    EXPECT_EQ(DipModModule(0x30007), 7);
    // An error is its code with 0x4000 added, so code 0x10 reads 0x4010. A plain nonzero status
    // such as 1 is no error.
    EXPECT_EQ(DipError(kDipInvalidInfo), 0x4010);
    EXPECT_EQ(DipError(kDipFileSeekFailed), 0x400c);
    EXPECT_EQ(MadError(kMadNoLoadEntry), 0x4006);
    EXPECT_TRUE(DipIsError(0x4001));
    EXPECT_FALSE(DipIsError(1));
    EXPECT_EQ(MadRoutineSlotOffset(kMadRoutineCount), 276u);
    EXPECT_EQ(DipRoutineSlotOffset(58), 240u);
}

TEST(PluginInterface, CommandTailCarriesTheLinkBlockAddress) {
    char buf[32];
    unsigned n = BuildPluginCommandTail(0x1a2f, 0x3fe0, buf, sizeof buf);
    const char want[] = {0x20, 0x31, 0x61, 0x32, 0x66, 0x20, 0x33, 0x66, 0x65, 0x30, 0x00};
    ASSERT_EQ(n, 10u);
    // The array has eleven bytes, one more than the returned length, so the closing zero is
    // compared too.
    EXPECT_EQ(0, memcmp(buf, want, sizeof want));
    // The full text is a blank, eight digits, a blank and one digit, 11 in all; five bytes hold
    // four characters and the zero.
    EXPECT_EQ(BuildPluginCommandTail(0xffffffffu, 1, buf, 5), 11u);  // cut, still terminated
    EXPECT_STREQ(buf, " fff");

    struct Case {
        const char *tail;
        bool ok;
        uint32_t high, low;
    } cases[] = {
        {" 1a2f 3fe0", true, 0x1a2f, 0x3fe0},
        {"1A2F\t3FE0 junk", true, 0x1a2f, 0x3fe0},
        {" 0 3fe0", true, 0, 0x3fe0},  // a host whose addresses fit 32 bits
        {" 1a2f 0", false, 0, 0},
        {" 0 0", false, 0, 0},
        {"", false, 0, 0},
        {" 1a2f", false, 0, 0},
        {" zz 12", false, 0, 0},
        {" 123456789 1", false, 0, 0},  // more than 32 bits in a half
    };
    for (const Case &c : cases) {
        uint32_t h = 0, l = 0;
        EXPECT_EQ(ParsePluginCommandTail(c.tail, &h, &l), c.ok) << c.tail;
        if (c.ok) {
            EXPECT_EQ(h, c.high) << c.tail;
            EXPECT_EQ(l, c.low) << c.tail;
        }
    }
    // A null tail is refused before the output pointers are used, which is why they may be null
    // here.
    EXPECT_FALSE(ParsePluginCommandTail(nullptr, nullptr, nullptr));
}

TEST(PluginInterface, TaskStartedByHandWritesNothing) {
    PluginLinkBlock link{};
    PluginFrame frame;
    // These two serve just as distinct addresses to find again in the link block; nothing calls
    // them.
    int load = 0, unload = 0;
    // The message function returns 0 at once, as for a quit message; otherwise the loop would
    // never hand control back to the test.
    TaskServices services{sizeof(TaskServices), [] { return TaskHandle{40}; },
                          [](TaskMessage *) { return 0; },
                          [](TaskHandle, uint16_t, uint16_t, uint32_t) { return true; }};
    EXPECT_EQ(RunPluginTask(frame, "", &services, &load, &unload), 1);
    EXPECT_EQ(RunPluginTask(frame, " 1 0", &services, &load, &unload), 1);
    char tail[32];
    auto addr = reinterpret_cast<uintptr_t>(&link);
    // The address is split into 32-bit halves, which RunPluginTask joins again to reach this link
    // block.
    BuildPluginCommandTail(static_cast<uint32_t>(addr >> 32), static_cast<uint32_t>(addr), tail, sizeof tail);
    EXPECT_EQ(RunPluginTask(frame, tail, nullptr, &load, &unload), 1);  // no host's services
    EXPECT_EQ(link.load_entry, nullptr);
    EXPECT_EQ(link.unload_entry, nullptr);

    EXPECT_EQ(RunPluginTask(frame, tail, &services, &load, &unload), 0);  // loop ends at once on quit
    EXPECT_EQ(link.load_entry, &load);
    EXPECT_EQ(link.unload_entry, &unload);
    // The three refused starts recorded no task, so the count is 1 and not 4.
    EXPECT_EQ(frame.task_count, 1);
    EXPECT_EQ(frame.tasks[0], 40u);
}

TEST(PluginInterface, ReaderLoadEntryHandsOutTheTableOnlyWithoutAnError) {
    static const DipRoutineTable table{};
    // The odd starting value shows that the load entry stores the status even when it is 0.
    DipStatus status = 0x7777;
    EXPECT_EQ(DipFrameLoad(&table, [] { return DipStatus{0}; }, &status), &table);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(DipFrameLoad(&table, [] { return DipStatus{0x4010}; }, &status), nullptr);
    EXPECT_EQ(status, 0x4010);
    EXPECT_TRUE(HostTableHas(kDipHostTableSize, kDipHostMachineDataOffset));
    // A table has a slot only if its size word is greater than the slot's offset, so a host table
    // of 68 bytes ends before this one.
    EXPECT_FALSE(HostTableHas(68, kDipHostCurrentMadOffset));
}

}  // namespace
