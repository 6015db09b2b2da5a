// cravish as a real process on the NetBIOS emulation, driven by clients that
// call it through the NetBIOS call or speak the session packets raw: the
// server's names, a session, hostile peers, and a second server of the same
// name.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/netbios/netbios.h"
#include "servers/tests/link_session.h"
#include "servers/tests/server_process.h"

namespace {

using netbios::Ncb;
using netbios::NcbCommand;

const char *const kRules = kSessionRules;

std::string ScriptedTrap(const ScriptFile &script) { return "-Trap=" + BuildDir() + "/tests/traps/scripted.so;" + script.path; }

std::string Field(char prefix, const std::string &name) {
    std::string f(netbios::kNameSize, ' ');
    f[0] = prefix;
    f.replace(1, name.size() < 15 ? name.size() : 15, name.substr(0, 15));
    return f;
}

// The file that holds a name's ownership in the LAN folder.
std::string LockFile(const std::string &lan, const std::string &field) {
    std::string path = lan + "/";
    char t[3];
    for (unsigned char c : field) {
        std::snprintf(t, sizeof t, "%02x", c);
        path += t;
    }
    return path + ".lock";
}

// A debugger's end through the NetBIOS call.
struct NetbiosClient {
    Ncb ncb;
    uint8_t reply[1024];
    uint8_t Issue(NcbCommand c) {
        ncb.command = static_cast<uint8_t>(c);
        return netbios::NetBIOSCall(ncb);
    }
    uint8_t Call(const std::string &calling, const std::string &called) {
        std::memcpy(ncb.name, calling.data(), netbios::kNameSize);
        std::memcpy(ncb.callname, called.data(), netbios::kNameSize);
        uint8_t rc = Issue(NcbCommand::AddName);
        return rc == netbios::kNrcOk ? Issue(NcbCommand::Call) : rc;
    }
    bool Send(Bytes data) {
        ncb.buffer = data.data();
        ncb.length = static_cast<uint16_t>(data.size());
        return Issue(NcbCommand::Send) == netbios::kNrcOk;
    }
    bool Receive(Bytes &data) {
        ncb.buffer = reply;
        ncb.length = sizeof reply;
        ncb.rto = 10;
        uint8_t rc = Issue(NcbCommand::Receive);
        data.assign(reply, reply + (rc == netbios::kNrcOk ? ncb.length : 0));
        return rc == netbios::kNrcOk;
    }
    // True when the server ends the session (a receive finds it closed).
    bool EndedByServer() {
        ncb.buffer = reply;
        ncb.length = sizeof reply;
        ncb.rto = 10;
        return Issue(NcbCommand::Receive) == netbios::kNrcSessionClosed;
    }
    ~NetbiosClient() {
        Issue(NcbCommand::HangUp);
        Issue(NcbCommand::DeleteName);
    }
};

// A peer that writes the session packets itself.
struct RawPeer {
    int fd = -1;
    bool Connect(const std::string &lan, const std::string &called) {
        std::string lock = LockFile(lan, called);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::string path = lock.substr(0, lock.size() - 5) + ".sock";
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        return connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    bool Packet(const Bytes &b) { return send(fd, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size()); }
    // The session request, and the server's positive answer.
    bool Open(const std::string &called, const std::string &calling) {
        Bytes request = {0x81, 0, 0, 32};
        request.insert(request.end(), called.begin(), called.end());
        request.insert(request.end(), calling.begin(), calling.end());
        uint8_t answer[8];
        pollfd p{fd, POLLIN, 0};
        return Packet(request) && poll(&p, 1, 5000) == 1 && recv(fd, answer, sizeof answer, 0) == 4 && answer[0] == 0x82;
    }
    bool ClosedByPeer() {
        pollfd p{fd, POLLIN, 0};
        uint8_t b[2048];
        while (poll(&p, 1, 8000) == 1) {
            if (recv(fd, b, sizeof b, 0) <= 0) return true;
        }
        return false;
    }
    ~RawPeer() {
        if (fd >= 0) close(fd);
    }
};

struct NetbiosServer : testing::Test {
    char lan[64] = "/tmp/cravish_test_XXXXXX";
    void SetUp() override {
        ASSERT_NE(mkdtemp(lan), nullptr);
        setenv("KELMOR_NETBIOS_LAN", lan, 1);
    }
    void TearDown() override {
        EXPECT_EQ(system((std::string("rm -rf ") + lan).c_str()), 0);
        unsetenv("KELMOR_NETBIOS_LAN");
    }
    static ServerProcess Cravish() {
        ServerProcess p;
        p.program = "cravish";
        return p;
    }
    // A full session: Connect, a request without reply, one with a long reply.
    static void RunSession(const std::string &name) {
        NetbiosClient c;
        ASSERT_EQ(c.Call(Field('C', name), Field('S', name)), netbios::kNrcOk);
        ExpectFullSession(c);
    }
};

}  // namespace

TEST_F(NetbiosServer, NamesAreThePrefixAndFifteenCharactersBlankPadded) {
    ScriptFile script(kRules);
    struct Row {
        std::vector<std::string> name;  // the parameter, none for the default
        std::string field;
    } rows[] = {
        {{"ab"}, "Sab             "},
        {{"twentyCharactersLong"}, "StwentyCharacter"},
        {{}, "SVavIrar        "},
    };
    for (const Row &r : rows) {
        ServerProcess server = Cravish();
        std::vector<std::string> arguments = {ScriptedTrap(script)};
        arguments.insert(arguments.end(), r.name.begin(), r.name.end());
        ASSERT_TRUE(server.Start(arguments)) << server.Output();
        EXPECT_EQ(access(LockFile(lan, r.field).c_str(), F_OK), 0) << r.field;
        // It answers a caller of its C name, and no other.
        NetbiosClient stranger;
        std::string called = r.field;
        EXPECT_EQ(stranger.Call(Field('C', "someone else"), called), netbios::kNrcOpenRejected);
        NetbiosClient c;
        std::string calling = r.field;
        calling[0] = 'C';
        EXPECT_EQ(c.Call(calling, called), netbios::kNrcOk) << r.field;
    }
}

TEST_F(NetbiosServer, HostilePeersEndTheirSessionAndTheServerListensAgain) {
    ScriptFile script(kRules);
    ServerProcess server = Cravish();
    ASSERT_TRUE(server.Start({ScriptedTrap(script), "ab"})) << server.Output();
    std::string called = Field('S', "ab"), calling = Field('C', "ab");
    Bytes beyond = {0x00, 0x01, 0x04, 0x01};  // a message of 1025 bytes
    beyond.resize(4 + 1025, 0x06);
    struct Row {
        const char *what;
        Bytes packet;  // after the session request; empty: nothing sent
        bool handshake;
    } rows[] = {
        {"a message beyond the buffer", beyond, true},
        {"a length beyond the packet", {0x00, 0x00, 0x00, 0x0A, 0x06, 0x06}, true},
        {"a packet of another type", {0x85, 0x00, 0x00, 0x00}, true},
        {"an empty message", {0x00, 0x00, 0x00, 0x00}, true},
        {"a session and no request", {}, true},
        {"a connection and no session request", {}, false},
    };
    for (const Row &r : rows) {
        RawPeer hostile;
        ASSERT_TRUE(hostile.Connect(lan, called)) << r.what;
        if (r.handshake) {
            ASSERT_TRUE(hostile.Open(called, calling)) << r.what;
        }
        if (!r.packet.empty()) {
            ASSERT_TRUE(hostile.Packet(r.packet)) << r.what;
        }
        EXPECT_TRUE(hostile.ClosedByPeer()) << r.what;
        RunSession("ab");
    }
    // A caller that hangs up at once.
    {
        NetbiosClient quitter;
        ASSERT_EQ(quitter.Call(calling, called), netbios::kNrcOk);
    }
    RunSession("ab");
    EXPECT_EQ(server.Wait(50), -1) << "the server is still running";
    EXPECT_EQ(script.Log().find("> 06 06"), std::string::npos) << "no part of a bad packet reached the trap";
}

TEST_F(NetbiosServer, SecondServerOfTheSameNameIsRefused) {
    ScriptFile script(kRules);
    ServerProcess first = Cravish(), second = Cravish();
    ASSERT_TRUE(first.Start({ScriptedTrap(script), "-Once", "ab"})) << first.Output();
    second.Start({ScriptedTrap(script), "ab"});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Output().find("The Open Kelmor Debugger: server name already in use"), std::string::npos)
        << second.Output();
    RunSession("ab");
    EXPECT_EQ(first.Wait(), 0) << first.Output();
}

// The emulated network reaches across network namespaces of one machine: a
// server in one namespace is called from another, and a second server of the
// same name in a third is refused.
TEST_F(NetbiosServer, ServesAcrossNetworkNamespaces) {
    NamespacePair pair;
    if (!pair.Make("nb")) GTEST_SKIP() << "network namespaces cannot be made here";
    ScriptFile script(kRules);
    ServerProcess first = Cravish(), second = Cravish();
    ASSERT_TRUE(first.Start({ScriptedTrap(script), "-Once", "ab"}, "ip netns exec " + pair.server)) << first.Output();
    second.Start({ScriptedTrap(script), "ab"}, "ip netns exec " + pair.debugger);
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Output().find("server name already in use"), std::string::npos) << second.Output();
    RunSession("ab");
    EXPECT_EQ(first.Wait(), 0) << first.Output();
}
