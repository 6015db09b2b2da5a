// plombet as a real process at one end of a simulated printer-port cable,
// with this test at the other end: every wiring carries a session, the
// framing of long packets, hostile peers, and the port parameter's rules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/parport/parport.h"
#include "servers/parallel/par_link.h"
#include "servers/tests/server_process.h"
#include "tests/support/shell.h"

namespace {

const Bytes kConnect = {0x00, 17, 1, 0};
const Bytes kDisconnect = {0x01};
const char *kRules = "reply 00 => w:4000 00\nreply 06 => r:300\n";

std::string ScriptedTrap(const ScriptFile &script) { return "-Trap=" + BuildDir() + "/tests/traps/scripted.so;" + script.path; }

bool Send(const Bytes &b) { return ParLink().LinkSend(b.data(), static_cast<uint16_t>(b.size())) == b.size(); }
bool Receive(Bytes &b) {
    uint8_t buffer[1024];
    uint16_t n = ParLink().LinkReceive(buffer, sizeof buffer);
    if (n == kLinkError) return false;
    b.assign(buffer, buffer + n);
    return true;
}

// The debugger's end: opens LPT1 and reaches the server (which may still be
// ending a broken session, so a few tries).
bool Reach() {
    if (ParLink().LinkOpen("", false) != nullptr) return false;
    for (int attempt = 0; attempt < 3; ++attempt)
        if (ParLinkConnect() == nullptr) return true;
    return false;
}

void RunSession() {
    ASSERT_TRUE(Reach());
    Bytes reply;
    ASSERT_TRUE(Send(kConnect));
    ASSERT_TRUE(Receive(reply));
    EXPECT_EQ(Hex(reply), "00 04 00");
    ASSERT_TRUE(Send({0x85, 0xaa}));
    ASSERT_TRUE(Send({0x06}));
    ASSERT_TRUE(Receive(reply));
    ASSERT_EQ(reply.size(), 300u);
    for (size_t i = 0; i < reply.size(); ++i) ASSERT_EQ(reply[i], static_cast<uint8_t>(i));
    ASSERT_TRUE(Send(kDisconnect));
    ParLink().LinkHangUp();
}

// One cable for the whole run: this process takes its end once.
struct ParallelServer : testing::Test {
    static inline char dir[64] = "/tmp/plombet_test_XXXXXX";
    static inline std::string cable;
    static void SetUpTestSuite() {
        ASSERT_NE(mkdtemp(dir), nullptr);
        cable = std::string(dir) + "/cable";
    }
    static void TearDownTestSuite() { EXPECT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0); }
    void SetUp() override {
        ASSERT_TRUE(parport::MakeCable(cable, parport::kCableByte));
        setenv("KELMOR_PARALLEL_CABLE", cable.c_str(), 1);
    }
    void TearDown() override { unsetenv("KELMOR_PARALLEL_CABLE"); }
    static ServerProcess Plombet() {
        ServerProcess p;
        p.program = "plombet";
        return p;
    }
};

}  // namespace

TEST_F(ParallelServer, EveryWiringCarriesASession) {
    ScriptFile script(kRules);
    for (parport::CableKind kind : {parport::kCableByte, parport::kCableByteCrossed, parport::kCableNibble,
                                    parport::kCableNibbleInverted}) {
        ASSERT_TRUE(parport::MakeCable(cable, kind));
        ServerProcess server = Plombet();
        ASSERT_TRUE(server.Start({ScriptedTrap(script), "-Once"})) << server.Output();
        RunSession();
        EXPECT_EQ(server.Wait(), 0) << "cable " << int(kind) << ": " << server.Output();
    }
    std::string log = script.Log();
    EXPECT_EQ(log.substr(0, 41), "> 00 11 01 00\n< a0 0f 00\n> 05 aa\n< \n> 06\n") << log;
}

TEST(ParallelFraming, LengthsBelow128TakeOneByteAndLongerOnesTwo) {
    struct Row {
        uint16_t length;
        const char *prefix;
    } rows[] = {{0, "00"}, {127, "7f"}, {128, "80 80"}, {300, "81 2c"}, {1024, "84 00"}, {32767, "ff ff"}};
    for (const Row &r : rows) {
        uint8_t prefix[2];
        int n = ParLinkLengthPrefix(r.length, prefix);
        EXPECT_EQ(Hex(Bytes(prefix, prefix + n)), r.prefix) << r.length;
    }
}

// Each end logs what it put on the cable: the server's 300-byte reply goes
// with its two-byte length 81 2C before the bytes.
TEST_F(ParallelServer, PacketLogShowsTheFramingOfALongReply) {
    ScriptFile script(kRules);
    std::string log = std::string(dir) + "/packets.log";
    setenv("KELMOR_PARALLEL_LOG", log.c_str(), 1);
    ServerProcess server = Plombet();
    bool started = server.Start({ScriptedTrap(script), "-Once"});
    if (started) RunSession();
    unsetenv("KELMOR_PARALLEL_LOG");
    ASSERT_TRUE(started) << server.Output();
    EXPECT_EQ(server.Wait(), 0) << server.Output();
    std::string reply = "812C";
    for (int i = 0; i < 300; ++i) {
        char b[3];
        snprintf(b, sizeof b, "%02X", i & 0xFF);
        reply += b;
    }
    FILE *f = fopen(log.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> lines;
    char line[1024];
    std::string current;
    while (fgets(line, sizeof line, f)) {
        current += line;
        if (current.back() == '\n') {
            current.pop_back();
            lines.push_back(current);
            current.clear();
        }
    }
    fclose(f);
    unlink(log.c_str());
    // The debugger's connect and the server's answer come first, in order.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "0400110100");
    EXPECT_EQ(lines[1], "03000400");
    EXPECT_NE(std::find(lines.begin(), lines.end(), reply), lines.end()) << "no framed 300-byte reply";
}

TEST_F(ParallelServer, HostilePeersEndTheirSessionAndTheServerListensAgain) {
    ScriptFile script(kRules);
    ServerProcess server = Plombet();
    ASSERT_TRUE(server.Start({ScriptedTrap(script)})) << server.Output();
    struct Row {
        const char *what;
        Bytes bytes;
    } rows[] = {
        {"a length beyond the buffer", {0x84, 0x01, 0x06, 0x06}},
        {"a peer that stops in a packet", {0x0A, 0x06, 0x06}},
        {"a peer that stops in a length", {0x84}},
        {"an empty packet", {0x00}},
        {"a link test and nothing more", {}},
    };
    for (const Row &r : rows) {
        ASSERT_TRUE(Reach()) << r.what;
        ParLinkSendRaw(r.bytes.data(), static_cast<uint16_t>(r.bytes.size()));  // the server may stop taking them
        ParLink().LinkHangUp();
        RunSession();
    }
    EXPECT_EQ(server.Wait(50), -1) << "the server is still running";
    EXPECT_EQ(script.Log().find("> 06 06"), std::string::npos) << "no part of a bad packet reached the trap";
}

TEST_F(ParallelServer, PortParameters) {
    ScriptFile script(kRules);
    struct Row {
        const char *parameter;
        const char *refusal;  // null: the server waits for the debugger
    } rows[] = {
        {"P3bc", nullptr}, {"p", nullptr}, {"3", nullptr},
        {"4", "invalid parallel port number"}, {"p3g", "invalid parallel port number"},
    };
    for (const Row &r : rows) {
        ServerProcess server = Plombet();
        bool started = server.Start({ScriptedTrap(script), r.parameter});
        if (r.refusal == nullptr) {
            EXPECT_TRUE(started) << r.parameter << ": " << server.Output();
            continue;
        }
        EXPECT_EQ(server.Wait(), 1) << r.parameter;
        EXPECT_NE(server.Output().find(std::string("The Open Kelmor Debugger: ") + r.refusal), std::string::npos)
            << server.Output();
    }
    // "2" on a machine with one printer port; a machine without the cable has none.
    ASSERT_TRUE(parport::MakeCable(cable, parport::kCableByte, 1));
    ServerProcess second = Plombet();
    second.Start({ScriptedTrap(script), "2"});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Output().find("parallel port not present"), std::string::npos) << second.Output();
    unsetenv("KELMOR_PARALLEL_CABLE");
    ServerProcess none = Plombet();
    none.Start({ScriptedTrap(script)});
    EXPECT_EQ(none.Wait(), 1);
    EXPECT_NE(none.Output().find("parallel port not present"), std::string::npos) << none.Output();
}

// A cable file that cannot be one (empty, cut short, not a regular file,
// without the cable's mark) is refused with the reason by the server and by
// the debugger's client trap, never mapped and faulted on.
TEST_F(ParallelServer, CableFilesThatAreNoCableAreRefusedWithTheReason) {
    ScriptFile script(kRules);
    std::string bad = std::string(dir) + "/bad";
    struct Row {
        const char *what;
        std::string make;
        std::string reason;
    } rows[] = {
        {"empty", ": > " + bad, "the cable file " + bad + " is too short to be a cable (0 bytes)"},
        {"cut short", "head -c 5 " + cable + " > " + bad, "the cable file " + bad + " is too short to be a cable (5 bytes)"},
        {"a pipe", "mkfifo " + bad, "the cable file " + bad + " is not a regular file"},
        {"no cable's mark", "head -c 64 /dev/zero > " + bad, "the cable file " + bad + " is not a cable"},
    };
    for (const Row &r : rows) {
        ASSERT_EQ(system(("rm -f " + bad + " && " + r.make).c_str()), 0) << r.what;
        std::string run = "KELMOR_PARALLEL_CABLE=" + bad + " timeout -s KILL 10 " + BuildDir() + "/binw/";
        std::string server = ShellOutput(run + "plombet '" + ScriptedTrap(script) + "' 2>&1; echo status $?");
        EXPECT_NE(server.find("The Open Kelmor Debugger: " + r.reason + "\nstatus 1"), std::string::npos)
            << r.what << ": " << server;
        std::string debugger = ShellOutput("echo quit | " + run + "dravik-batch -trap=parlink 2>&1; echo status $?");
        EXPECT_NE(debugger.find("FATAL: " + r.reason + "\nstatus 1"), std::string::npos) << r.what << ": " << debugger;
    }
}
