// plombet as a real process at one end of a simulated printer-port cable,
// with this test at the other end: every wiring carries a session, the
// framing of long packets, hostile peers, and the port parameter's rules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/parport/parport.h"
#include "servers/parallel/par_link.h"
#include "servers/tests/server_process.h"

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
