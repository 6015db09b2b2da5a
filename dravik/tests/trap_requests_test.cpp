// The client routines against the scripted trap: for every request code the
// bytes sent and the reply parsed, against hand-written golden bytes; the
// splitting of memory transfers; the two caches; malformed replies.
#include <cstring>
#include <functional>

#include "dravik/h/file_layer.h"
#include "dravik/tests/trap_fixture.h"

using TrapRequests = TrapTest;

namespace {
const TargetAddress kAt{0x12345678, 0x23};
}

TEST_F(TrapRequests, EveryRequestCodeBytesAndReply) {
    struct Row {
        const char *name;
        const char *script;   // reply rules for this request
        const char *request;  // golden bytes sent (one line per request)
        std::function<void()> check;
    };
    const Row rows[] = {
        {"Disconnect", "", "01\n", [] { uint8_t c = 1; TrapSend(1, 0, &c, nullptr); }},
        {"Suspend", "", "02\n", [] { TrapSuspend(); }},
        {"Resume", "", "03\n", [] { TrapResume(); }},
        {"FindService", "reply 04 => d:0 d:7\n", "04 46 69 6c 65 49 6e 66 6f 00\n",
         [] { EXPECT_EQ(TrapReqFindService("FileInfo"), 7u); }},
        {"FindService error", "reply 04 => d:3 d:7\n", "04 78 00\n", [] { EXPECT_EQ(TrapReqFindService("x"), 0u); }},
        {"SystemConfig", "reply 06 => 06 07 04 00 0a 0c w:1\n", "06\n",
         [] {
             TrapGetSysConfig();
             EXPECT_EQ(TrapSystemConfig().cpu, 6);
             EXPECT_EQ(TrapSystemConfig().os, 10);
             EXPECT_EQ(TrapSystemConfig().arch, 1);
         }},
        {"MapAddr", "reply 07 => d:0x08049000 w:0x23 d:0 d:0xffffffff\n", "07 00 10 00 00 01 00 02 00 00 00\n",
         [] {
             TargetAddress a{0x1000, 1};
             uint32_t low = 1, high = 0;
             EXPECT_TRUE(TrapReqMapAddr(&a, 2, &low, &high));
             EXPECT_EQ(a, (TargetAddress{0x08049000, 0x23}));
             EXPECT_EQ(low, 0u);
             EXPECT_EQ(high, 0xFFFFFFFFu);
         }},
        {"ChecksumMem", "reply 09 => d:0xabcd\n", "09 78 56 34 12 23 00 10 00\n",
         [] { EXPECT_EQ(TrapReqChecksumMem(kAt, 16), 0xABCDu); }},
        {"ReadMem", "reply 0a => 55 89 e5\n", "0a 78 56 34 12 23 00 03 00\n",
         [] {
             uint8_t b[3];
             EXPECT_EQ(TrapReqReadMem(kAt, b, 3), 3u);
             EXPECT_EQ(b[1], 0x89);
         }},
        {"WriteMem", "reply 0b => w:2\n", "0b 78 56 34 12 23 00 90 cc\n",
         [] {
             const uint8_t b[] = {0x90, 0xcc};
             EXPECT_EQ(TrapReqWriteMem(kAt, b, 2), 2u);
         }},
        {"ReadPort", "reply 0c => 5a\n", "0c f8 03 00 00 01\n",
         [] {
             uint8_t b = 0;
             EXPECT_EQ(TrapReadIOPort(0x3f8, &b, 1), 1);
             EXPECT_EQ(b, 0x5a);
         }},
        {"WritePort", "reply 0d => 01\n", "0d f8 03 00 00 41\n",
         [] { EXPECT_EQ(TrapWriteIOPort(0x3f8, "A", 1), 1); }},
        {"Go", "reply 12 => d:0xffffd000 w:0x2b d:0x08049001 w:0x23 w:0x80\n", "12\n",
         [] {
             trap::GoReply g = TrapReqGoStep(false);
             EXPECT_EQ(g.stack, (TargetAddress{0xffffd000, 0x2b}));
             EXPECT_EQ(g.program, (TargetAddress{0x08049001, 0x23}));
             EXPECT_EQ(g.conditions, trap::kCondBreak);
         }},
        {"Step", "reply 13 => z:12 w:0x40\n", "13\n",
         [] { EXPECT_EQ(TrapReqGoStep(true).conditions, trap::kCondTrace); }},
        {"SetWatch", "reply 16 => d:0 d:0x80000001\n", "16 78 56 34 12 23 00 04\n",
         [] {
             uint32_t m = 0, e = 9;
             EXPECT_TRUE(TrapReqSetWatch(kAt, 4, &m, &e));
             EXPECT_EQ(m, 1u);
             EXPECT_EQ(e, 0u);
         }},
        {"ClearWatch", "", "17 78 56 34 12 23 00 04\n", [] { TrapReqClearWatch(kAt, 4); }},
        {"SetBreak", "reply 18 => 55 89 e5 83\n", "18 78 56 34 12 23 00\n",
         [] { EXPECT_EQ(TrapReqSetBreak(kAt), 0x83e58955u); }},
        {"ClearBreak", "", "19 78 56 34 12 23 00 55 89 e5 83\n", [] { TrapReqClearBreak(kAt, 0x83e58955u); }},
        {"NextAlias", "once 1a => w:0x10 w:0x18\nonce 1a => w:0 w:0\n", "1a 00 00\n1a 10 00\n",
         [] {
             static int pairs;
             pairs = 0;
             TrapReqNextAlias([](uint16_t s, uint16_t a) { pairs += (s == 0x10 && a == 0x18); });
             EXPECT_EQ(pairs, 1);
         }},
        {"UserScreen", "", "1b\n", [] { TrapSetUserScreen(); }},
        {"DebugScreen", "", "1c\n", [] { TrapSetDebugScreen(); }},
        {"ReadUserKey", "reply 1d => 71\n", "1d 05 00\n", [] { EXPECT_EQ(TrapReqReadUserKey(5), 'q'); }},
        {"LibraryName", "reply 1e => d:3 \"libc.so.6\" 00\n", "1e 02 00 00 00\n",
         [] {
             char name[64];
             EXPECT_EQ(TrapReqLibraryName(2, name, sizeof name), 3u);
             EXPECT_STREQ(name, "libc.so.6");
         }},
        {"ErrorText", "reply 1f => \"No such file\" 00\n", "1f 02 00 00 00\n",
         [] {
             char text[256];
             TrapReqErrorText(2, text);
             EXPECT_STREQ(text, "No such file");
         }},
        {"MessageText", "reply 20 => 02 \"hello\" 00\n", "20\n",
         [] {
             char text[64];
             EXPECT_EQ(TrapReqMessageText(text, sizeof text), trap::kMessageMoreText);
             EXPECT_STREQ(text, "hello");
         }},
        {"RedirectInput", "reply 21 => d:0\n", "21 69 6e 00\n", [] { EXPECT_TRUE(TrapReqRedirectInput("@lin")); }},
        {"RedirectOutput", "reply 22 => d:5\n", "22 6f 00\n", [] { EXPECT_FALSE(TrapReqRedirectOutput("o")); }},
        {"SplitCommand", "reply 23 => w:4 w:5\n", "23 70 72 6f 67 20 61\n",
         [] {
             const char text[] = "prog a\xff";
             const char *end, *parameters;
             TrapReqSplitCommand(text, &end, &parameters);
             EXPECT_EQ(end, text + 4);
             EXPECT_EQ(parameters, text + 5);
         }},
        {"ReadRegisters", "reply 24 => r:8\n", "24\n",
         [] {
             uint8_t block[8];
             EXPECT_EQ(TrapReadRegisterBlock(block, 8), 8);
             EXPECT_EQ(block[7], 7);
         }},
        {"WriteRegisters", "", "25 01 02 03\n",
         [] {
             const uint8_t block[] = {1, 2, 3};
             TrapWriteRegisterBlock(block, 3);
         }},
        {"MachineData", "reply 26 => d:0x1000 d:0x2000 01\n", "26 00 78 56 34 12 23 00 aa\n",
         [] {
             FreeMachineDataCache();
             uint8_t in = 0xaa, out = 0;
             EXPECT_EQ(TrapReqMachineData(kAt, 0, &in, 1, &out, 1), 1u);
             EXPECT_EQ(out, 1);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StartScripted(std::string(row.script) + "reply 04 => d:1 d:0\nreply 06 => z:8\n");
        row.check();
        EXPECT_EQ(Requests(), row.request);
        StopTrap();
    }
}

TEST_F(TrapRequests, LoadProgramBytesAndBookkeeping) {
    StartScripted("reply 14 => d:0 d:0x10004d2 d:1 18\n");
    uint32_t module = 0;
    EXPECT_EQ(TrapReqLoadProgram("a.out\0-x y\0\xff", true, &module), 0);
    std::string sent = Requests();
    EXPECT_EQ(sent.substr(0, sent.find('\n')), "14 01 61 2e 6f 75 74 00 2d 78 20 79 00");
    // The services and the configuration are asked again after the load.
    EXPECT_NE(sent.find("\n06\n"), std::string::npos);
    EXPECT_NE(sent.find("04 46 69 6c 65 73 00"), std::string::npos);
    EXPECT_EQ(module, 1u);
    EXPECT_EQ(TrapProgram().taskId, 0x04d2);  // the low 16 bits
    EXPECT_TRUE(TrapProgram().flatAddressSpace);
    EXPECT_TRUE(TrapProgram().programLoaded);
    ClearTranscript();
    TrapReqKillProgram();
    EXPECT_EQ(Requests().substr(0, 15), "15 d2 04 00 00\n");
    EXPECT_FALSE(TrapProgram().programLoaded);
}

TEST_F(TrapRequests, ReadsSplitAtTheMaximumAndStopAfterAShortPart) {
    StartScripted("reply 0a => r:1024\n");
    std::vector<uint8_t> buffer(3000);
    EXPECT_EQ(TrapReqReadMem({0x1000, 0x2b}, buffer.data(), 3000), 3000u);
    EXPECT_EQ(Requests(),
              "0a 00 10 00 00 2b 00 00 04\n"
              "0a 00 14 00 00 2b 00 00 04\n"
              "0a 00 18 00 00 2b 00 b8 03\n");
    StopTrap();

    StartScripted("once 0a => r:1024\nonce 0a => r:500\nreply 0a => r:1024\n");
    EXPECT_EQ(TrapReqReadMem({0x1000, 0x2b}, buffer.data(), 3000), 1524u);
    EXPECT_EQ(Requests(), "0a 00 10 00 00 2b 00 00 04\n0a 00 14 00 00 2b 00 00 04\n");
    EXPECT_EQ(buffer[1024 + 499], 499 % 256);

    ClearTranscript();
    EXPECT_EQ(TrapReqReadMem({0x1000, 0x2b}, buffer.data(), 0), 0u);
    EXPECT_EQ(Requests(), "");
}

TEST_F(TrapRequests, WritesSplitAtTheMaximumLessTheHead) {
    StartScripted("once 0b => w:1017\nonce 0b => w:983\n");
    std::vector<uint8_t> data(2000, 0x90);
    EXPECT_EQ(TrapReqWriteMem({0xfffffc00, 0x2b}, data.data(), 2000), 2000u);
    std::string sent = Requests();
    size_t first = sent.find('\n');
    EXPECT_EQ(first, (7 + 1017) * 3 - 1);
    EXPECT_EQ(sent.substr(first + 1, 21), "0b f9 ff ff ff 2b 00 ");  // offset advanced by 1017
    EXPECT_EQ(sent.size() - first - 1, (7 + 983) * 3u);
}

TEST_F(TrapRequests, MemoryCacheServesOnlyWhatItHolds) {
    StartScripted("reply 0a => r:256\n");
    FillMemoryCache(AddressRecord{0x100, 0x2b, 0}, 256);
    ClearTranscript();
    uint8_t b[16];
    EXPECT_EQ(ReadProgramMemory(AddressRecord{0x1F0, 0x2b, 0}, b, 16), 16u);
    EXPECT_EQ(b[0], 0xF0);
    EXPECT_EQ(Requests(), "");
    EXPECT_EQ(ReadProgramMemory(AddressRecord{0x1F8, 0x2b, 0}, b, 16), 16u);  // passes the end
    EXPECT_EQ(Requests(), "0a f8 01 00 00 2b 00 10 00\n");
    ClearTranscript();
    ReadProgramMemory(AddressRecord{0x100, 0x23, 0}, b, 16);  // another segment
    EXPECT_EQ(Requests(), "0a 00 01 00 00 23 00 10 00\n");
    FreeMemoryCache();
}

TEST_F(TrapRequests, MachineDataCacheHoldsLowUpToBelowHigh) {
    StartScripted("reply 26 => d:0x1000 d:0x2000 07\n");
    uint8_t out = 0;
    EXPECT_EQ(TrapReqMachineData({0x1800, 0x23}, 0, nullptr, 0, &out, 1), 1u);
    ClearTranscript();
    EXPECT_EQ(TrapReqMachineData({0x1FFF, 0x23}, 0, nullptr, 0, &out, 1), 1u);
    EXPECT_EQ(TrapReqMachineData({0x1000, 0x23}, 0, nullptr, 0, &out, 1), 1u);
    EXPECT_EQ(Requests(), "");
    EXPECT_EQ(TrapReqMachineData({0x2000, 0x23}, 0, nullptr, 0, &out, 1), 1u);  // at the high bound
    EXPECT_EQ(TrapReqMachineData({0x1800, 0x2b}, 0, nullptr, 0, &out, 1), 1u);  // another segment
    EXPECT_EQ(TrapReqMachineData({0x1800, 0x23}, 1, nullptr, 0, &out, 1), 1u);  // another kind
    EXPECT_EQ(Requests(), "26 00 00 20 00 00 23 00\n26 00 00 18 00 00 2b 00\n26 01 00 18 00 00 23 00\n");
    ResetMachineDataCache();
    ClearTranscript();
    TrapReqMachineData({0x1800, 0x23}, 1, nullptr, 0, &out, 1);
    EXPECT_EQ(Requests(), "26 01 00 18 00 00 23 00\n");
}

TEST_F(TrapRequests, MalformedRepliesAreClamped) {
    StartScripted(
        "reply 26 => 01 02 03\n"                                  // shorter than its bounds
        "reply 1e => d:9 \"unterminated\"\n"                      // name without its NUL
        "reply 1f => \"" + std::string(300, 'x') + "\"\n"          // error text past 256, no NUL
        "reply 23 => w:900 w:0xffff\n"                            // offsets past the text
        "reply 0a => r:16 length 4000\n"                          // claims more than asked
        "reply 20 => 00 \"a long message\" 00\n");
    uint8_t out[4] = {};
    EXPECT_EQ(TrapReqMachineData({0, 1}, 0, nullptr, 0, out, 4), 0u);

    char name[6];
    EXPECT_EQ(TrapReqLibraryName(0, name, sizeof name), 9u);
    EXPECT_STREQ(name, "unter");

    char text[256];
    TrapReqErrorText(1, text);
    EXPECT_EQ(std::strlen(text), 255u);

    const char command[] = "ab\xff";
    const char *end, *parameters;
    TrapReqSplitCommand(command, &end, &parameters);
    EXPECT_EQ(end, command + 2);
    EXPECT_EQ(parameters, command + 2);

    uint8_t b[16];
    EXPECT_EQ(TrapReqReadMem({0, 1}, b, 16), 16u);

    char small[4];
    TrapReqMessageText(small, sizeof small);
    EXPECT_STREQ(small, "a l");
}

TEST_F(TrapRequests, AliasWalkOfATrapThatNeverEndsIsCutOff) {
    StartScripted("reply 1a => w:5 w:6\n");
    static unsigned calls;
    calls = 0;
    TrapReqNextAlias([](uint16_t, uint16_t) { ++calls; });
    EXPECT_EQ(calls, 0x10000u);
}

TEST_F(TrapRequests, AChangedConfigurationIsAskedAgainAfterGo) {
    StartScripted("reply 12 => z:12 w:1\nreply 26 => d:0 d:0x1000 07\nreply 06 => 06 00 00 00 0a 00 01 00\n");
    uint8_t out = 0;
    TrapReqMachineData({0x10, 0x23}, 0, nullptr, 0, &out, 1);
    ClearTranscript();
    EXPECT_EQ(TrapReqGoStep(false).conditions, trap::kCondSystemConfig);
    EXPECT_EQ(Requests(), "12\n06\n");
    EXPECT_EQ(TrapSystemConfig().os, 10);
    ClearTranscript();
    TrapReqMachineData({0x10, 0x23}, 0, nullptr, 0, &out, 1);  // the old answer was dropped
    EXPECT_EQ(Requests(), "26 00 10 00 00 00 23 00\n");
}
