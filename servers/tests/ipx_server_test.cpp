// hurvell as a real process on the IPX/SPX emulation, driven by clients that
// speak the link: hostile peers end only their own session, and a second
// server of the same name is refused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>

#include <string>

#include "servers/ipx/ipx_link.h"
#include "servers/tests/server_process.h"

namespace {

const Bytes kConnect = {0x00, 17, 1, 0};
const Bytes kDisconnect = {0x01};
const char *kRules = "reply 00 => w:4000 00\nreply 06 => r:300\n";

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
        Bytes reply;
        ASSERT_TRUE(c.Send(kConnect));
        ASSERT_TRUE(c.Receive(reply));
        EXPECT_EQ(Hex(reply), "00 04 00");
        ASSERT_TRUE(c.Send({0x85, 0xaa}));
        ASSERT_TRUE(c.Send({0x06}));
        ASSERT_TRUE(c.Receive(reply));
        ASSERT_EQ(reply.size(), 300u);
        for (size_t i = 0; i < reply.size(); ++i) ASSERT_EQ(reply[i], static_cast<uint8_t>(i));
        ASSERT_TRUE(c.Send(kDisconnect));
        EXPECT_TRUE(c.EndedByServer());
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
    // A caller that hangs up at once.
    {
        IpxClient quitter;
        ASSERT_TRUE(quitter.Call("ab"));
    }
    RunSession("ab");
    EXPECT_EQ(server.Wait(50), -1) << "the server is still running";
    EXPECT_EQ(script.Log().find("> 06 06"), std::string::npos) << "no part of a bad message reached the trap";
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
