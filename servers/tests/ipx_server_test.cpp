// hurvell as a real process on the IPX/SPX emulation, driven by clients that
// speak the link: hostile peers end only their own session, and a second
// server of the same name is refused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>

#include <string>

#include "platform/ipx/ipx.h"
#include "servers/ipx/ipx_link.h"
#include "servers/tests/link_session.h"
#include "servers/tests/server_process.h"

namespace {

const Bytes kConnect = {0x00, 17, 1, 0};
const Bytes kDisconnect = {0x01};
const char *const kRules = kSessionRules;

std::string ScriptedTrap(const ScriptFile &script) { return "-Trap=" + BuildDir() + "/tests/traps/scripted.so;" + script.path; }

// A debugger's end through the link itself.
struct IpxClient {
    bool open = false;
    bool Call(const std::string &name) {
        open = IpxLink().LinkOpen(name.c_str(), false) == nullptr;
        return open && IpxLinkCall() == nullptr;
    }
    bool Send(const Bytes &data) {
        return IpxLink().LinkSend(data.data(), static_cast<uint16_t>(data.size())) == data.size();
    }
    bool Receive(Bytes &data) {
        uint8_t reply[1024];
        uint16_t n = IpxLink().LinkReceive(reply, sizeof reply);
        data.assign(reply, reply + (n == kLinkError ? 0 : n));
        return n != kLinkError;
    }
    // True when the server ends the session.
    bool EndedByServer() {
        Bytes ignored;
        return !Receive(ignored);
    }
    ~IpxClient() {
        if (!open) return;
        IpxLink().LinkHangUp();
        IpxLink().LinkClose();
    }
};

// A peer that drives the SPX driver itself, to stop inside a message.
struct RawSpxPeer {
    uint32_t task = 0;
    uint16_t socket = 0, connection = 0;
    bool open = false;
    ipx::Ecb ecb;
    uint8_t header[ipx::kSpxHeaderSize] = {};
    uint8_t data[512] = {};
    bool Wait(ipx::Ecb &e) {
        for (int i = 0; i < 5000 && e.inUse.load() != ipx::kFree; ++i) ipx::IPXRelinquishControl();
        return e.inUse.load() == ipx::kFree && e.completionCode == ipx::kDone;
    }
    bool Call(const char *name) {
        if (ipx::IPXInitialize(task, 20, 576) != 0) return false;
        open = true;
        if (ipx::IPXOpenSocket(task, socket, 0) != 0) return false;
        uint8_t value[128], more = 0, flags = 0;
        if (ipx::NWReadPropertyValue(0, name, 0x0093, "NET_ADDRESS", 1, value, more, flags) != 0) return false;
        ipx::Ecb query, answer;
        uint8_t queryHeader[ipx::kIpxHeaderSize] = {}, answerHeader[ipx::kIpxHeaderSize] = {}, spxSocket[2] = {};
        queryHeader[ipx::kPacketTypeAt] = ipx::kPacketTypeIpx;
        std::memcpy(queryHeader + ipx::kDestinationAt, value, ipx::kAddressSize);
        query.socket = answer.socket = socket;
        query.fragments[0] = {queryHeader, sizeof queryHeader};
        query.fragmentCount = 1;
        answer.fragments[0] = {answerHeader, sizeof answerHeader};
        answer.fragments[1] = {spxSocket, sizeof spxSocket};
        answer.fragmentCount = 2;
        ipx::IPXListenForPacket(task, answer);
        ipx::IPXSendPacket(task, query);
        if (!Wait(answer)) return false;
        header[ipx::kPacketTypeAt] = ipx::kPacketTypeSpx;
        std::memcpy(header + ipx::kDestinationAt, value, ipx::kAddressSize - 2);
        std::memcpy(header + ipx::kDestinationAt + ipx::kAddressSize - 2, spxSocket, 2);
        ecb.socket = socket;
        ecb.fragments[0] = {header, sizeof header};
        ecb.fragmentCount = 1;
        return ipx::SPXEstablishConnection(task, 0, 0, connection, ecb) == 0 && Wait(ecb);
    }
    // One full packet of a message whose rest never comes.
    bool SendFirstPacketOnly() {
        std::memset(data, 0x06, sizeof data);
        header[ipx::kConnectionControlAt] = 0;
        ecb.fragments[1] = {data, sizeof data};
        ecb.fragmentCount = 2;
        ipx::SPXSendSequencedPacket(task, connection, ecb);
        return Wait(ecb);
    }
    // A whole message in one packet.
    bool SendMessage(const Bytes &message) {
        std::memcpy(data, message.data(), message.size());
        header[ipx::kConnectionControlAt] = ipx::kEndOfMessage;
        ecb.fragments[1] = {data, static_cast<uint16_t>(message.size())};
        ecb.fragmentCount = 2;
        ipx::SPXSendSequencedPacket(task, connection, ecb);
        return ecb.inUse.load() == ipx::kFree && ecb.completionCode == ipx::kDone;
    }
    void HangUp() { ipx::SPXTerminateConnection(task, connection, ecb); }
    bool EndedByServer() {
        ecb.fragments[1] = {data, sizeof data};
        ecb.fragmentCount = 2;
        ipx::SPXListenForSequencedPacket(task, ecb);
        for (int i = 0; i < 40000 && ecb.inUse.load() != ipx::kFree; ++i) ipx::IPXRelinquishControl();
        return ecb.inUse.load() == ipx::kFree && ecb.completionCode == ipx::kTerminatedByPeer;
    }
    ~RawSpxPeer() {
        if (!open) return;
        ipx::SPXAbortConnection(connection);
        ipx::IPXCloseSocket(task, socket);
        ipx::IPXSPXDeinit(task);
    }
};

struct IpxServer : testing::Test {
    char network[64] = "/tmp/hurvell_test_XXXXXX";
    void SetUp() override {
        ASSERT_NE(mkdtemp(network), nullptr);
        setenv("KELMOR_IPX_NETWORK", network, 1);
    }
    void TearDown() override {
        EXPECT_EQ(system((std::string("rm -rf ") + network).c_str()), 0);
        unsetenv("KELMOR_IPX_NETWORK");
    }
    static ServerProcess Hurvell() {
        ServerProcess p;
        p.program = "hurvell";
        return p;
    }
    // A full session: Connect, a request without reply, one with a long reply.
    static void RunSession(const std::string &name) {
        IpxClient c;
        ASSERT_TRUE(c.Call(name));
        ExpectFullSession(c);
    }
};

}  // namespace

TEST_F(IpxServer, HostilePeersEndTheirSessionAndTheServerListensAgain) {
    ScriptFile script(kRules);
    ServerProcess server = Hurvell();
    ASSERT_TRUE(server.Start({ScriptedTrap(script), "ab"})) << server.Output();
    Bytes beyond(1536, 0x06);  // three full packets: beyond the 1024-byte buffer
    struct Row {
        const char *what;
        Bytes message;  // empty: nothing sent
    } rows[] = {
        {"a message beyond the buffer", beyond},
        {"a session and no request", {}},
    };
    for (const Row &r : rows) {
        {
            IpxClient hostile;
            ASSERT_TRUE(hostile.Call("ab")) << r.what;
            if (!r.message.empty()) {
                ASSERT_TRUE(hostile.Send(r.message)) << r.what;
            }
            EXPECT_TRUE(hostile.EndedByServer()) << r.what;
        }
        RunSession("ab");
    }
    {
        RawSpxPeer stopper;
        ASSERT_TRUE(stopper.Call("AB"));
        ASSERT_TRUE(stopper.SendFirstPacketOnly());
        EXPECT_TRUE(stopper.EndedByServer()) << "a peer that stops inside a message";
    }
    RunSession("ab");
    // A caller that hangs up at once.
    {
        IpxClient quitter;
        ASSERT_TRUE(quitter.Call("ab"));
    }
    RunSession("ab");
    EXPECT_EQ(server.Wait(50), -1) << "the server is still running";
    EXPECT_EQ(script.Log().find("> 06 06"), std::string::npos) << "no part of a bad message reached the trap";
}

// A peer that sends its last request and hangs up at once (as a debugger
// does after Suspend) has both arrive before the server next looks: the
// request is still served, and only then is the session over. Both ends
// run on this process's driver, so nothing is read in between.
TEST(IpxLinkEnd, ARequestThatCameBeforeTheHangUpIsReceived) {
    char network[] = "/tmp/ipx_link_end_XXXXXX";
    ASSERT_NE(mkdtemp(network), nullptr);
    setenv("KELMOR_IPX_NETWORK", network, 1);
    const LinkInterface &link = IpxLink();
    ASSERT_EQ(link.LinkOpen("ab", true), nullptr);
    EXPECT_FALSE(link.LinkAccept());  // its listen is posted now
    {
        RawSpxPeer peer;
        ASSERT_TRUE(peer.Call("AB"));
        ASSERT_TRUE(link.LinkAccept());
        uint8_t buffer[1024];
        ASSERT_TRUE(peer.SendMessage({0x00, 17, 1, 0}));
        ASSERT_EQ(link.LinkReceive(buffer, sizeof buffer), 4u);
        ASSERT_TRUE(peer.SendMessage({0x02}));
        peer.HangUp();
        EXPECT_EQ(link.LinkReceive(buffer, sizeof buffer), 1u);
        EXPECT_EQ(buffer[0], 0x02);
        EXPECT_EQ(link.LinkReceive(buffer, sizeof buffer), kLinkError);
        link.LinkHangUp();
    }
    link.LinkClose();
    EXPECT_EQ(system((std::string("rm -rf ") + network).c_str()), 0);
    unsetenv("KELMOR_IPX_NETWORK");
}

TEST_F(IpxServer, SecondServerOfTheSameNameIsRefused) {
    ScriptFile script(kRules);
    ServerProcess first = Hurvell(), second = Hurvell();
    ASSERT_TRUE(first.Start({ScriptedTrap(script), "-Once", "ab"})) << first.Output();
    second.Start({ScriptedTrap(script), "ab"});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Output().find("server name already in use"), std::string::npos) << second.Output();
    RunSession("ab");
    EXPECT_EQ(first.Wait(), 0) << first.Output();
}

// A reply of 1024 bytes goes as two full packets and an empty last one, each
// with the end-of-message bit, as the emulation's packet log shows.
TEST_F(IpxServer, PacketLogShowsALongReplyInChunks) {
    ScriptFile script("reply 00 => w:4000 00\nreply 0a => r:1024\n");
    std::string log = std::string(network) + "/packets.log";
    setenv("KELMOR_IPX_LOG", log.c_str(), 1);
    ServerProcess server = Hurvell();
    ASSERT_TRUE(server.Start({ScriptedTrap(script), "-Once", "ab"})) << server.Output();
    {
        IpxClient c;
        ASSERT_TRUE(c.Call("ab"));
        Bytes reply;
        ASSERT_TRUE(c.Send(kConnect));
        ASSERT_TRUE(c.Receive(reply));
        ASSERT_TRUE(c.Send({0x0a, 0x00, 0x10, 0x00, 0x00, 0x23, 0x00, 0x00, 0x04}));
        ASSERT_TRUE(c.Receive(reply));
        EXPECT_EQ(reply.size(), 1024u);
        ASSERT_TRUE(c.Send(kDisconnect));
        EXPECT_TRUE(c.EndedByServer());
    }
    unsetenv("KELMOR_IPX_LOG");
    EXPECT_EQ(server.Wait(), 0) << server.Output();
    // The SPX data packets with 512 bytes or none: "length control" of each, in order.
    FILE *f = fopen(log.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string seen;
    char line[4096];
    while (fgets(line, sizeof line, f)) {
        std::string hex(line);
        if (hex.size() < 84 || hex.substr(10, 2) != "05") continue;  // SPX only
        std::string length = hex.substr(4, 4), control = hex.substr(60, 2);
        if (control == "10" && (length == "022A" || length == "002A")) seen += length + " " + control + "\n";
    }
    fclose(f);
    EXPECT_NE(seen.find("022A 10\n022A 10\n002A 10\n"), std::string::npos) << seen;
}
