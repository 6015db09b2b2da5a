// What the debugger keeps of a stopped program, against the scripted trap:
// which reads are answered again without a request and which changes end
// that; which break clears are held back, which a set cancels, and that
// every held clear reaches the trap before it next runs, writes or lets go.
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "dravik/engine/trap_stop_cache.h"
#include "dravik/tests/trap_fixture.h"

using TrapStopCache = TrapTest;

namespace {

constexpr TargetAddress kAt{0x1000, 0x2b};
constexpr TargetAddress kOther{0x2000, 0x2b};

int RequestCount(const std::string &requests) {
    int n = 0;
    for (char c : requests) n += c == '\n';
    return n;
}

}  // namespace

TEST_F(TrapStopCache, ReadsAreKeptUntilARequestThatMayChangeMemory) {
    // The trap gives 10 bytes of every read: readable memory ends there.
    StartScripted("reply 0a => r:10\n");
    uint8_t b[300];
    ASSERT_EQ(TrapReqReadMem(kAt, b, 128), 10u);
    ClearTranscript();
    struct Row {
        const char *what;
        std::function<void()> before;  // requests of its own, counted too
        TargetAddress at;
        size_t length, got;
        uint8_t first;  // the first byte answered
        int requests;
    } rows[] = {
        {"the same read", [] {}, kAt, 128, 10, 0, 0},
        {"inside it", [] {}, {0x1002, 0x2b}, 4, 4, 2, 0},
        {"up to where the trap stopped", [] {}, {0x1008, 0x2b}, 4, 2, 8, 0},
        {"another segment", [] {}, {0x1000, 0x23}, 4, 4, 0, 1},
        {"after a register read", [] { uint8_t r[8]; TrapReadRegisterBlock(r, sizeof r); }, kAt, 4, 4, 0, 1},
        {"after a write", [] { TrapReqWriteMem({0x1004, 0x2b}, "x", 1); }, kAt, 4, 4, 0, 2},
        {"after a step", [] { TrapReqGoStep(true); }, kAt, 4, 4, 0, 2},
        {"after a service call", [] { TrapReqFindService("Files"); }, kAt, 4, 4, 0, 2},
    };
    for (const Row &r : rows) {
        r.before();
        std::fill(std::begin(b), std::end(b), 0xEE);
        EXPECT_EQ(TrapReqReadMem(r.at, b, r.length), r.got) << r.what;
        EXPECT_EQ(b[0], r.first) << r.what;
        EXPECT_EQ(b[r.got], 0xEE) << r.what << ": nothing past what the trap gave";
        EXPECT_EQ(RequestCount(Requests()), r.requests) << r.what << "\n" << Requests();
        ClearTranscript();
    }
    // Large reads are not kept: each is the trap's answer of its time.
    TrapReqReadMem(kOther, b, 300);
    TrapReqReadMem(kOther, b, 300);
    EXPECT_EQ(RequestCount(Requests()), 2);
}

TEST_F(TrapStopCache, AClearIsHeldUntilTheTrapNextActsAndASetCancelsIt) {
    StartScripted("reply 18 => d:0x55\n");
    EXPECT_EQ(SetBreakKeeping(kAt), 0x55u);
    EXPECT_EQ(Requests(), "18 00 10 00 00 2b 00\n");
    ClearTranscript();

    // Out and in again between two steps: nothing crosses the link, and the
    // set answers the byte the first one did.
    ClearBreakLater(kAt, 0x55);
    ClearBreakLater(kAt, 0x55);  // cleared twice: still one break point
    EXPECT_EQ(SetBreakKeeping(kAt), 0x55u);
    // A clear of one the trap does not hold goes at once, as it always did.
    ClearBreakLater(kOther, 7);
    EXPECT_EQ(Requests(), "19 00 20 00 00 2b 00 07 00 00 00\n");
    ClearTranscript();

    // Held until the step, and sent before it.
    ClearBreakLater(kAt, 0x55);
    uint8_t b[4];
    TrapReqReadMem(kAt, b, sizeof b);
    EXPECT_EQ(Requests(), "0a 00 10 00 00 2b 00 04 00\n");
    TrapReqGoStep(true);
    EXPECT_EQ(Requests(), "0a 00 10 00 00 2b 00 04 00\n19 00 10 00 00 2b 00 55 00 00 00\n13\n");
    ClearTranscript();

    // It left the trap: the next set is sent again.
    EXPECT_EQ(SetBreakKeeping(kAt), 0x55u);
    EXPECT_EQ(RequestCount(Requests()), 1);
}

TEST_F(TrapStopCache, HeldClearsReachTheTrapBeforeAWriteAndBeforeTheLinkCloses) {
    StartScripted("reply 18 => d:0x55\nreply 0b => w:1\nlog " + scriptFile + ".log\n");
    SetBreakKeeping(kAt);
    ClearBreakLater(kAt, 0x55);
    TrapReqWriteMem(kAt, "\x90", 1);
    EXPECT_EQ(Requests(), "18 00 10 00 00 2b 00\n19 00 10 00 00 2b 00 55 00 00 00\n0b 00 10 00 00 2b 00 90\n");

    // Held when the debugger lets go of the trap: cleared before it does.
    SetBreakKeeping(kAt);
    ClearBreakLater(kAt, 0x55);
    StopTrap();
    std::ifstream log(scriptFile + ".log");
    std::stringstream all;
    all << log.rdbuf();
    std::string text = all.str();
    size_t clear = text.rfind("> 19 00 10 00 00 2b 00 55");
    size_t disconnect = text.rfind("> 01");
    ASSERT_NE(clear, std::string::npos) << text;
    ASSERT_NE(disconnect, std::string::npos) << text;
    EXPECT_LT(clear, disconnect) << text;
}
