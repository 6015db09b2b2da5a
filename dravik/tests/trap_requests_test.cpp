// The client routines against the scripted trap: for every request code the
// bytes sent and the reply handed back, against the golden rows the record
// tests use; the splitting of memory transfers; the two caches; malformed
// replies.
#include <cstring>
#include <functional>

#include "dig/trap/tests/trap_wire_rows.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/trap_service_calls.h"
#include "dravik/tests/trap_fixture.h"

using TrapRequests = TrapTest;

using trap::TrapRequestCode;

namespace {
// Requests carry the offset low byte first and then the segment, so this address appears in them
// as 78 56 34 12 23 00.
const TargetAddress kAt{0x12345678, 0x23};
std::string g_scriptFile;  // the fixture's script, for the call that restarts the trap
}  // namespace

namespace {

using trap_wire::Describe;
using trap_wire::DescribeBytes;

// How the client sends the request of one row: extra script rules the row
// needs, and the call, which returns the reply as the client hands it back
// (described as the records describe it).
struct ClientCall {
    // Goes ahead of the row's own rule in the script. The date request, for instance, needs
    // FileInfo to have an id, because without the service the client sends nothing.
    const char *setup;
    // A plain function pointer, so the calls can't capture anything; what they need from the
    // fixture has to be a global or a static.
    std::string (*call)();
    bool partial;  // the client hands back only some of the reply's fields
};

// Sends a single byte and asks for no reply. The empty string stands for a reply without fields.
std::string SendCodeOnly(TrapRequestCode code) {
    uint8_t request[1];
    bytes::ByteWriter w(request, sizeof request);
    trap::CodeOnlyRequest{code}.write(w);
    TrapSend(1, 0, request, nullptr);
    return "";
}

// Indexed by request code; null: the client sends the code only as a
// translation for an older trap (TrapLoad.MinorZeroTrapGetsTheOlderRequests).
const ClientCall kClientCalls[] = {
    {"", [] {
         // Connect goes out when the trap starts: start it again, keeping the transcript.
         StopTrap();
         // StartScripted can't be used, because it clears the transcript after the start and
         // Connect would be lost.
         char error[256];
         EXPECT_EQ(StartTrapOrError(("scripted;" + g_scriptFile).c_str(), error), nullptr);
         return Describe(trap::ConnectReply{TrapLink().maxMessage, {}});
     }, false},
    {"", [] { return SendCodeOnly(TrapRequestCode::TrapReqDisconnect); }, false},
    {"", [] { TrapSuspend(); return std::string(); }, false},
    {"", [] { TrapResume(); return std::string(); }, false},
    {"", [] { return Describe(trap::FindServiceReply{0, TrapReqFindService("FileInfo")}); }, false},
    {"reply 04 \"FileInfo\" 00 => d:0 d:2\n", [] { return Describe(trap::ErrorWordReply{0, RemoteFileDate("a")}); },
     false},
    {"", [] {
         // The call hands nothing back directly; it stores the reply in the shared configuration,
         // which is what gets described.
         TrapGetSysConfig();
         return Describe(TrapSystemConfig());
     }, false},
    {"", [] {
         // The address is both input and output: the call replaces it with the mapped one, and
         // that is described.
         TargetAddress a{0x1000, 1};
         uint32_t low = 1, high = 0;
         EXPECT_TRUE(TrapReqMapAddr(&a, 2, &low, &high));
         return Describe(trap::MapAddrReply{a, low, high});
     }, false},
    {nullptr, nullptr, false},
    {"", [] { return Describe(trap::WordReply{TrapReqChecksumMem(kAt, 16)}); }, false},
    {"", [] {
         uint8_t b[3];
         // The read runs while the arguments are evaluated, so b is filled before DescribeBytes
         // looks at it, and only as many bytes as the read returned are described.
         return DescribeBytes(b, TrapReqReadMem(kAt, b, 3));
     }, false},
    {"", [] {
         const uint8_t b[] = {0x90, 0xcc};
         return Describe(trap::CountReply{static_cast<uint16_t>(TrapReqWriteMem(kAt, b, 2))});
     }, false},
    {"", [] {
         uint8_t b = 0;
         return DescribeBytes(&b, TrapReadIOPort(0x3f8, &b, 1));
     }, false},
    {"", [] { return Describe(trap::ByteReply{TrapWriteIOPort(0x3f8, "A", 1)}); }, false},
    {nullptr, nullptr, false},
    {nullptr, nullptr, false},
    {nullptr, nullptr, false},
    {nullptr, nullptr, false},
    {"", [] { return Describe(TrapReqGoStep(false)); }, false},
    {"", [] { return Describe(TrapReqGoStep(true)); }, false},
    {"", [] {
         uint32_t module = 0;
         uint16_t error = TrapReqLoadProgram("a.out\0-x\0\xff", true, &module);
         const TrapProgramState &p = TrapProgram();
         // The client spreads the flags byte over three booleans; they are put together again here
         // to compare with the reply.
         uint8_t flags = (p.notStartedByDebugger ? trap::kLoadNotStartedByDebugger : 0) |
                         (p.flatAddressSpace ? trap::kLoadFlatAddressSpace : 0) | (p.menuItem ? trap::kLoadMenuItem : 0);
         return Describe(trap::LoadProgramReply{error, p.taskId, module, flags});
     }, false},
    {"", [] {
         // The kill request carries the stored task id, so it is set by hand in place of a load.
         TrapProgram().taskId = 0x1234;
         // The client reports only success or failure, so the error is rebuilt as 0 or 1 and the
         // row counts as partial.
         return Describe(trap::ErrorReply{TrapReqKillProgram() ? 0u : 1u});
     }, true},
    {"", [] {
         // The 9 shows whether the call really writes the error.
         uint32_t multiplier = 0, error = 9;
         bool hardware = TrapReqSetWatch(kAt, 4, &multiplier, &error);
         // One word of the reply holds both the multiplier and the hardware bit. The client
         // separates them, and this joins them again.
         return Describe(trap::SetWatchReply{error, multiplier | (hardware ? trap::kWatchInHardware : 0)});
     }, false},
    {"", [] { TrapReqClearWatch(kAt, 4); return std::string(); }, false},
    {"", [] { return Describe(trap::WordReply{TrapReqSetBreak(kAt)}); }, false},
    {"", [] { TrapReqClearBreak(kAt, 0x83e58955u); return std::string(); }, false},
    {"", [] {
         // Static because the callback captures nothing. It is cleared on each call, since segment
         // 0 means that no pair has been taken yet.
         static trap::NextAliasReply first;
         first = {};
         TrapReqNextAlias([](uint16_t s, uint16_t a) {
             // The walk can deliver several pairs; only the first is kept, as the row describes a
             // single reply.
             if (first.segment == 0) first = {s, a};
         });
         return Describe(first);
     }, false},
    {"", [] { TrapSetUserScreen(); return std::string(); }, false},
    {"", [] { TrapSetDebugScreen(); return std::string(); }, false},
    {"", [] { return Describe(trap::ByteReply{TrapReqReadUserKey(5)}); }, false},
    {"", [] {
         char name[64];
         uint32_t next = TrapReqLibraryName(2, name, sizeof name);
         return Describe(trap::LibraryNameReply{next, {name}});
     }, false},
    {"", [] {
         char text[256];
         TrapReqErrorText(2, text);
         return trap_wire::DescribeText(text);
     }, false},
    {"", [] {
         char text[64];
         uint8_t flags = TrapReqMessageText(text, sizeof text);
         return Describe(trap::MessageTextReply{flags, {text}});
     }, false},
    // The location prefix does not go to the trap.
    {"", [] { return Describe(trap::ErrorReply{TrapReqRedirectInput("@lin") ? 0u : 1u}); }, true},
    {"", [] { return Describe(trap::ErrorReply{TrapReqRedirectOutput("o") ? 0u : 1u}); }, true},
    {"", [] {
         static const char text[] = "prog a\xff";
         const char *end, *parameters;
         TrapReqSplitCommand(text, &end, &parameters);
         // The client turns the reply's offsets into pointers into the text, so subtracting its
         // start gives the offsets back.
         return Describe(trap::SplitCommandReply{static_cast<uint16_t>(end - text),
                                                 static_cast<uint16_t>(parameters - text)});
     }, false},
    {"", [] {
         uint8_t block[8];
         return DescribeBytes(block, TrapReadRegisterBlock(block, sizeof block));
     }, false},
    {"", [] {
         const uint8_t block[] = {1, 2, 3};
         TrapWriteRegisterBlock(block, 3);
         return std::string();
     }, false},
    // The bounds stay in the cache (MachineDataCacheHoldsLowUpToBelowHigh).
    {"", [] {
         // An answer still held in the cache could serve the call, and then no request would be
         // sent.
         FreeMachineDataCache();
         uint8_t in = 0xaa, out = 0;
         return DescribeBytes(&out, TrapReqMachineData(kAt, 0, &in, 1, &out, 1));
     }, true},
};

}  // namespace

TEST_F(TrapRequests, EveryRequestCodeThroughTheClient) {
    // Both tables are indexed by the same number, so a row added to one needs its partner in the
    // other.
    ASSERT_EQ(std::size(kClientCalls), std::size(trap_wire::kRows));
    g_scriptFile = scriptFile;
    for (unsigned i = 0; i < std::size(kClientCalls); ++i) {
        const trap_wire::Row &row = trap_wire::kRows[i];
        const ClientCall &client = kClientCalls[i];
        if (client.call == nullptr) continue;
        SCOPED_TRACE(trap::TrapRequestName(static_cast<uint8_t>(row.code)));
        // The row's reply is bound to the exact request bytes. A row with an empty reply adds no
        // rule.
        std::string rule = *row.reply ? std::string("reply ") + row.request + " => " + row.reply + "\n" : "";
        // The specific rules stand ahead of the general ones, which answer the requests made by
        // the start itself: every other service is refused with error 1, and the configuration is
        // all zeros.
        StartScripted(std::string(client.setup) + rule + "reply 04 => d:1 d:0\nreply 06 => z:8\n");
        std::string answer = client.call();
        std::string sent = Requests();
        // Only the first line is compared, because a call may send more: a load, for one, asks for
        // the services and the configuration again.
        EXPECT_EQ(sent.substr(0, sent.find('\n')), row.request);
        if (client.partial) {
            // An empty answer would be found in any string, so it has to be ruled out before the
            // search below.
            EXPECT_FALSE(answer.empty());
            EXPECT_NE(std::string(row.fields).find(answer), std::string::npos) << answer;
        } else {
            EXPECT_EQ(answer, row.fields);
        }
        // The next row writes a new script, which needs a trap started afresh.
        StopTrap();
    }
}

// Three replies carry a non-zero error word: 3 beside the id 7, then 5, then 1. The client must
// turn them into "no service", false and false.
TEST_F(TrapRequests, AnErrorWordInTheReplyRefusesTheRequest) {
    StartScripted("reply 04 78 00 => d:3 d:7\nreply 22 => d:5\nreply 15 => d:1\n");
    EXPECT_EQ(TrapReqFindService("x"), 0u);  // the id beside a non-zero error is not taken
    EXPECT_FALSE(TrapReqRedirectOutput("o"));
    // Makes the kill request predictable: its code followed by four zero bytes.
    TrapProgram().taskId = 0;
    EXPECT_FALSE(TrapReqKillProgram());
    EXPECT_EQ(Requests().rfind("04 78 00\n22 6f 00\n15 00 00 00 00\n", 0), 0u) << Requests();
}

TEST_F(TrapRequests, LoadProgramBytesAndBookkeeping) {
    // The reply holds the error, the task id, the module and the flags, in that order.
    StartScripted("reply 14 => d:0 d:0x10004d2 d:1 18\n");
    uint32_t module = 0;
    EXPECT_EQ(TrapReqLoadProgram("a.out\0-x y\0\xff", true, &module), 0);
    std::string sent = Requests();
    // The flag 01 comes first, then the name and the arguments, each with its NUL; the closing
    // 0xff is not sent.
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
    // The request sends the kept 0x04d2 as four bytes, low byte first, so the upper half of the
    // trap's 0x10004d2 is gone.
    EXPECT_EQ(Requests().substr(0, 15), "15 d2 04 00 00\n");
    EXPECT_FALSE(TrapProgram().programLoaded);
}

// With a maximum of 1024, the 3000 bytes are asked for as 1024, 1024 and 952 (hex 3b8), and the
// offset moves on by 0x400 each time.
TEST_F(TrapRequests, ReadsSplitAtTheMaximumAndStopAfterAShortPart) {
    StartScripted("reply 0a => r:1024\n");
    std::vector<uint8_t> buffer(3000);
    EXPECT_EQ(TrapReqReadMem({0x1000, 0x2b}, buffer.data(), 3000), 3000u);
    EXPECT_EQ(Requests(),
              "0a 00 10 00 00 2b 00 00 04\n"
              "0a 00 14 00 00 2b 00 00 04\n"
              "0a 00 18 00 00 2b 00 b8 03\n");
    StopTrap();

    // The second part brings 500 of the 1024 bytes asked for, so the read ends with 1024 + 500 =
    // 1524 and the third request is never sent.
    StartScripted("once 0a => r:1024\nonce 0a => r:500\nreply 0a => r:1024\n");
    EXPECT_EQ(TrapReqReadMem({0x1000, 0x2b}, buffer.data(), 3000), 1524u);
    EXPECT_EQ(Requests(), "0a 00 10 00 00 2b 00 00 04\n0a 00 14 00 00 2b 00 00 04\n");
    // The counting pattern starts over in each reply, so byte 499 of the second part shows that it
    // was stored right behind the first.
    EXPECT_EQ(buffer[1024 + 499], 499 % 256);

    ClearTranscript();
    EXPECT_EQ(TrapReqReadMem({0x1000, 0x2b}, buffer.data(), 0), 0u);
    EXPECT_EQ(Requests(), "");
}

// The head takes 7 bytes: the code, four of offset and two of segment. That leaves 1024 - 7 = 1017
// for data in the first request and 983 in the second.
TEST_F(TrapRequests, WritesSplitAtTheMaximumLessTheHead) {
    StartScripted("once 0b => w:1017\nonce 0b => w:983\n");
    std::vector<uint8_t> data(2000, 0x90);
    EXPECT_EQ(TrapReqWriteMem({0xfffffc00, 0x2b}, data.data(), 2000), 2000u);
    std::string sent = Requests();
    size_t first = sent.find('\n');
    // A byte prints as two digits and a space, and the last space is missing: 1024 * 3 - 1
    // characters come before the newline.
    EXPECT_EQ(first, (7 + 1017) * 3 - 1);
    // 0xfffffc00 + 0x3f9 is 0xfffffff9, just below the top of the 32-bit offsets.
    EXPECT_EQ(sent.substr(first + 1, 21), "0b f9 ff ff ff 2b 00 ");  // offset advanced by 1017
    EXPECT_EQ(sent.size() - first - 1, (7 + 983) * 3u);
}

TEST_F(TrapRequests, MemoryCacheServesOnlyWhatItHolds) {
    StartScripted("reply 0a => r:256\n");
    // The cache now holds 0x100 up to 0x1FF in segment 0x2b, with each byte equal to the low byte
    // of its offset.
    FillMemoryCache(AddressRecord{0x100, 0x2b, 0}, 256);
    ClearTranscript();
    uint8_t b[16];
    // 0x1F0 + 16 is 0x200, exactly the end, so the cache can still serve the whole read.
    EXPECT_EQ(ReadProgramMemory(AddressRecord{0x1F0, 0x2b, 0}, b, 16), 16u);
    EXPECT_EQ(b[0], 0xF0);
    EXPECT_EQ(Requests(), "");
    EXPECT_EQ(ReadProgramMemory(AddressRecord{0x1F8, 0x2b, 0}, b, 16), 16u);  // passes the end
    // All 16 bytes are asked for, not just the 8 the cache lacks.
    EXPECT_EQ(Requests(), "0a f8 01 00 00 2b 00 10 00\n");
    ClearTranscript();
    ReadProgramMemory(AddressRecord{0x100, 0x23, 0}, b, 16);  // another segment
    EXPECT_EQ(Requests(), "0a 00 01 00 00 23 00 10 00\n");
    FreeMemoryCache();
}

TEST_F(TrapRequests, MachineDataCacheHoldsLowUpToBelowHigh) {
    StartScripted("reply 26 => d:0x1000 d:0x2000 07\n");
    uint8_t out = 0;
    // Fills the cache: the reply's bounds say that its answer holds from 0x1000 up to 0x2000.
    EXPECT_EQ(TrapReqMachineData({0x1800, 0x23}, 0, nullptr, 0, &out, 1), 1u);
    ClearTranscript();
    EXPECT_EQ(TrapReqMachineData({0x1FFF, 0x23}, 0, nullptr, 0, &out, 1), 1u);
    EXPECT_EQ(TrapReqMachineData({0x1000, 0x23}, 0, nullptr, 0, &out, 1), 1u);
    EXPECT_EQ(Requests(), "");
    EXPECT_EQ(TrapReqMachineData({0x2000, 0x23}, 0, nullptr, 0, &out, 1), 1u);  // at the high bound
    EXPECT_EQ(TrapReqMachineData({0x1800, 0x2b}, 0, nullptr, 0, &out, 1), 1u);  // another segment
    EXPECT_EQ(TrapReqMachineData({0x1800, 0x23}, 1, nullptr, 0, &out, 1), 1u);  // another kind
    EXPECT_EQ(Requests(), "26 00 00 20 00 00 23 00\n26 00 00 18 00 00 2b 00\n26 01 00 18 00 00 23 00\n");
    // The last answer, kind 1 in segment 0x23, would serve the next call; after the reset the same
    // question has to go out again.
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
    // Three bytes can't hold the two four-byte bounds, so the reply counts as no data.
    EXPECT_EQ(TrapReqMachineData({0, 1}, 0, nullptr, 0, out, 4), 0u);

    char name[6];
    EXPECT_EQ(TrapReqLibraryName(0, name, sizeof name), 9u);
    // Five characters and the NUL fill the six bytes; the returned 9 is not affected by the cut.
    EXPECT_STREQ(name, "unter");

    char text[256];
    TrapReqErrorText(1, text);
    EXPECT_EQ(std::strlen(text), 255u);

    const char command[] = "ab\xff";
    const char *end, *parameters;
    TrapReqSplitCommand(command, &end, &parameters);
    // Both offsets, 900 and 0xffff, are pulled back to the end mark at index 2.
    EXPECT_EQ(end, command + 2);
    EXPECT_EQ(parameters, command + 2);

    uint8_t b[16];
    // The count is limited to the 16 bytes asked for, whatever length the trap claims.
    EXPECT_EQ(TrapReqReadMem({0, 1}, b, 16), 16u);

    char small[4];
    TrapReqMessageText(small, sizeof small);
    EXPECT_STREQ(small, "a l");
}

// The trap answers every request with the same pair, so nothing in the replies ends the walk. The
// client stops by itself after 0x10000 pairs.
TEST_F(TrapRequests, AliasWalkOfATrapThatNeverEndsIsCutOff) {
    StartScripted("reply 1a => w:5 w:6\n");
    static unsigned calls;
    calls = 0;
    TrapReqNextAlias([](uint16_t, uint16_t) { ++calls; });
    EXPECT_EQ(calls, 0x10000u);
}

TEST_F(TrapRequests, AChangedConfigurationIsAskedAgainAfterGo) {
    // The reply to Go is twelve zero bytes and the conditions word 1, which reports a changed
    // configuration.
    StartScripted("reply 12 => z:12 w:1\nreply 26 => d:0 d:0x1000 07\nreply 06 => 06 00 00 00 0a 00 01 00\n");
    uint8_t out = 0;
    // Puts an answer for 0 up to 0x1000 into the cache; if it outlived the Go, the same call at
    // the end would send nothing.
    TrapReqMachineData({0x10, 0x23}, 0, nullptr, 0, &out, 1);
    ClearTranscript();
    EXPECT_EQ(TrapReqGoStep(false).conditions, trap::kCondSystemConfig);
    EXPECT_EQ(Requests(), "12\n06\n");
    EXPECT_EQ(TrapSystemConfig().os, 10);
    ClearTranscript();
    TrapReqMachineData({0x10, 0x23}, 0, nullptr, 0, &out, 1);  // the old answer was dropped
    EXPECT_EQ(Requests(), "26 00 10 00 00 00 23 00\n");
}
