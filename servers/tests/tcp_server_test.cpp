// dostrel as a real process on a loopback port, driven by raw socket clients:
// framing, the once option, hostile peers, a byte-at-a-time link, a packet
// capture, the listening address, and two network namespaces.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "servers/tests/server_process.h"
#include "tests/support/shell.h"

namespace {

const Bytes kConnect = {0x00, 17, 1, 0};
const Bytes kDisconnect = {0x01};

std::string ScriptedTrap(const ScriptFile &script) { return "-Trap=" + BuildDir() + "/tests/traps/scripted.so;" + script.path; }

// The trap's 300-byte answer to SystemConfig shows the framing of a long reply.
const char *kRules = "reply 00 => w:4000 00\nreply 06 => r:300\n";

// A full session: Connect, a request without reply, one with a long reply.
void RunSession(RawClient &c) {
    Bytes reply;
    ASSERT_TRUE(c.SendPacket(kConnect));
    ASSERT_TRUE(c.ReceivePacket(reply));
    EXPECT_EQ(Hex(reply), "00 04 00");  // 4000 clamped to 1024, no error
    ASSERT_TRUE(c.SendPacket({0x85, 0xaa}));
    ASSERT_TRUE(c.SendPacket({0x06}));
    ASSERT_TRUE(c.ReceivePacket(reply));
    ASSERT_EQ(reply.size(), 300u);
    for (size_t i = 0; i < reply.size(); ++i) ASSERT_EQ(reply[i], static_cast<uint8_t>(i));
    ASSERT_TRUE(c.SendPacket(kDisconnect));
}

// The local address a port is listened on, from /proc/net/tcp (hex, as there).
std::string ListeningAddress(int port) {
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::ifstream in("/proc/net/tcp");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string slot, local, remote, state;
        f >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted) return local.substr(0, 8);
    }
    return "";
}

}  // namespace

TEST(TcpServer, ServesOneSessionAndEndsWithTheOnceOption) {
    ScriptFile script(kRules);
    ServerProcess server;
    ASSERT_TRUE(server.Start({ScriptedTrap(script), "-Once", "{port}"})) << server.Output();
    RawClient c;
    ASSERT_TRUE(c.Connect("127.0.0.1", server.port));
    RunSession(c);
    EXPECT_EQ(server.Wait(), 0) << server.Output();
    // The trap saw the request without its no-reply bit, and the session's end.
    std::string log = script.Log();
    EXPECT_EQ(log.substr(0, 41), "> 00 11 01 00\n< a0 0f 00\n> 05 aa\n< \n> 06\n") << log;
    EXPECT_EQ(log.substr(log.size() - 8), "> 01\n< \n") << log;
}

TEST(TcpServer, HostilePeersEndTheirSessionAndTheServerListensAgain) {
    ScriptFile script(kRules);
    ServerProcess server;
    ASSERT_TRUE(server.Start({ScriptedTrap(script), "{port}"})) << server.Output();
    struct Row {
        const char *what;
        Bytes bytes;
        bool closeAfter;
    } rows[] = {
        {"a length beyond the buffer", {0x01, 0x04, 0x06, 0x06, 0x06}, false},  // 1025 bytes announced
        {"the largest length", {0xFF, 0xFF, 0x06}, false},
        {"a truncated packet", {0x0A, 0x00, 0x06, 0x00}, true},
        {"half a length", {0x04}, true},
        {"closing mid-request", {0x04, 0x00, 0x00, 17}, true},
        {"an empty packet", {0x00, 0x00}, false},
        {"nothing at all", {}, true},
    };
    for (const Row &r : rows) {
        RawClient hostile;
        ASSERT_TRUE(hostile.Connect("127.0.0.1", server.port)) << r.what;
        ASSERT_TRUE(hostile.SendRaw(r.bytes)) << r.what;
        if (r.closeAfter) hostile.Close();
        else EXPECT_TRUE(hostile.ClosedByPeer()) << r.what;  // the server hangs up
        // The next debugger is served as if nothing had happened.
        RawClient good;
        ASSERT_TRUE(good.Connect("127.0.0.1", server.port)) << r.what;
        RunSession(good);
        EXPECT_TRUE(good.ClosedByPeer()) << r.what;
    }
    EXPECT_EQ(server.Wait(50), -1) << "the server is still running";
    std::string log = script.Log();
    EXPECT_EQ(log.find("> 06 06"), std::string::npos) << "no part of a bad packet reached the trap";
}

TEST(TcpServer, ByteAtATimeLinkCarriesTheSameSession) {
    ScriptFile script(kRules);
    ServerProcess server;
    ASSERT_TRUE(server.Start({ScriptedTrap(script), "-Once", "{port}"})) << server.Output();
    ByteProxy proxy;
    proxy.Start(server.port);
    RawClient c;
    ASSERT_TRUE(c.Connect("127.0.0.1", proxy.port));
    RunSession(c);
    EXPECT_EQ(server.Wait(), 0) << server.Output();
}

TEST(TcpServer, ListensOnLoopbackUnlessToldAnotherAddress) {
    ScriptFile script(kRules);
    ServerProcess local, any;
    ASSERT_TRUE(local.Start({ScriptedTrap(script), "{port}"})) << local.Output();
    EXPECT_EQ(ListeningAddress(local.port), "0100007F");  // 127.0.0.1
    ASSERT_TRUE(any.Start({ScriptedTrap(script), "-Bind=0.0.0.0", "{port}"})) << any.Output();
    EXPECT_EQ(ListeningAddress(any.port), "00000000");
    // Every peer that reaches the port gets this user's rights: said at start.
    const char warning[] = "every peer that reaches this port can run programs and read and write files as this user";
    EXPECT_NE(any.Output().find(warning), std::string::npos) << any.Output();
    EXPECT_EQ(local.Output().find(warning), std::string::npos) << local.Output();
    ServerProcess named;
    ASSERT_TRUE(named.Start({ScriptedTrap(script), "-Bind=localhost", "{port}"})) << named.Output();
    EXPECT_EQ(named.Output().find(warning), std::string::npos) << named.Output();
}

TEST(TcpServer, StartUpFailures) {
    ScriptFile script(kRules);
    struct Row {
        std::vector<std::string> arguments;
        const char *text;
        int status;  // a server that cannot start fails; asking for the usage does not
    } rows[] = {
        {{"-Trap=nothere"}, "The Open Kelmor Debugger: Unable to load trap file", 1},
        {{"-Trap=" + BuildDir() + "/tests/traps/major16.so"}, "Incorrect version of trap file", 1},
        {{"-Trap=" + BuildDir() + "/tests/traps/no8.so"}, "Incorrect version of trap file", 1},
        {{"-Trap=" + BuildDir() + "/tests/traps/initerror.so"}, "cannot reach the program", 1},
        {{"-trap", "x"}, "Invalid command line: expecting equals sign", 1},
        {{"?"}, "dostrix [-Trap=trap_file[;trap_parm]] [-Once] [service_or_port]", 0},
    };
    for (const Row &r : rows) {
        ServerProcess server;
        server.Start(r.arguments);
        EXPECT_EQ(server.Wait(), r.status) << r.text;
        EXPECT_NE(server.Output().find(r.text), std::string::npos) << server.Output();
    }
    // An address that is not this machine's, or no address at all, cannot be
    // listened on: the server says so and ends (the test helper would take
    // this for a port in use and try another).
    for (const char *address : {"192.0.2.77", "nosuchhost.invalid"}) {
        std::string out = ShellOutput("timeout -s KILL 10 " + BuildDir() + "/binw/dostrel '" + ScriptedTrap(script) + "'" +
                                      " -Bind=" + address + " " + std::to_string(FreePort()) + " 2>&1; echo status $?");
        EXPECT_NE(out.find("The Open Kelmor Debugger: unable to bind stream socket\n"), std::string::npos) << out;
        EXPECT_NE(out.find("status 1"), std::string::npos) << address << ": " << out;
    }
}

TEST(TcpServer, ExitEndsTheServerWhileItWaits) {
    ScriptFile script(kRules);
    ServerProcess server;
    ASSERT_TRUE(server.Start({ScriptedTrap(script), "{port}"}));
    kill(server.pid, SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_EQ(script.Log(), "");  // no debugger ever came
}

TEST(TcpServer, CaptureShowsTheLengthBeforeEachPacket) {
    if (system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
    ScriptFile script(kRules);
    ServerProcess server;
    ASSERT_TRUE(server.Start({ScriptedTrap(script), "-Once", "{port}"})) << server.Output();
    char capture[] = "/tmp/dostrel_capture_XXXXXX";
    close(mkstemp(capture));
    std::string port = std::to_string(server.port);
    // dumpcap runs as root and writes where it pleases; it needs a file it may create.
    unlink(capture);
    std::string start = "tshark -q -i lo -f 'tcp port " + port + "' -w " + capture +
                        " >/dev/null 2>&1 & echo $!";
    std::string pid = ShellOutput(start);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) {
        ready = access(capture, F_OK) == 0;
        usleep(20000);
    }
    if (!ready) {
        ShellOutput("kill " + pid);
        GTEST_SKIP() << "cannot capture on the loopback interface here";
    }
    usleep(200000);
    RawClient c;
    ASSERT_TRUE(c.Connect("127.0.0.1", server.port));
    RunSession(c);
    EXPECT_EQ(server.Wait(), 0);
    usleep(300000);
    ShellOutput("kill -INT " + pid + "; while kill -0 " + pid + " 2>/dev/null; do sleep 0.05; done");
    std::string payloads = ShellOutput("tshark -r " + std::string(capture) + " -Y 'tcp.len>0' -T fields -e tcp.srcport -e tcp.payload 2>/dev/null");
    unlink(capture);
    // Each packet, in either direction, is its little-endian length and then its bytes.
    std::string toServer, fromServer;
    std::istringstream lines(payloads);
    for (std::string src, data; lines >> src >> data;) (src == port ? fromServer : toServer) += data + "\n";
    EXPECT_EQ(toServer, "040000110100\n020085aa\n010006\n010001\n") << payloads;
    ASSERT_EQ(fromServer.substr(0, 11), "0300000400\n") << payloads;
    EXPECT_EQ(fromServer.substr(11, 8), "2c010001") << payloads;  // 300 = 0x012C, then the bytes 0, 1
}

TEST(TcpServer, DebuggerInAnotherNetworkNamespace) {
    NamespacePair pair;
    if (!pair.Make("ds")) GTEST_SKIP() << "network namespaces cannot be made here";

    ScriptFile script(kRules);
    ServerProcess server;
    ASSERT_TRUE(server.Start({ScriptedTrap(script), "-Once", std::string("-Bind=") + kServerSideAddress, "{port}"},
                             "ip netns exec " + pair.server))
        << server.Output();
    // The client's socket is made inside the other namespace.
    int client = -1;
    std::thread in_b([&] {
        int ns = open(("/run/netns/" + pair.debugger).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns >= 0 && setns(ns, CLONE_NEWNET) == 0) client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (ns >= 0) close(ns);
    });
    in_b.join();
    ASSERT_GE(client, 0);
    RawClient c;
    c.fd = client;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(server.port));
    inet_pton(AF_INET, kServerSideAddress, &to.sin_addr);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    RunSession(c);
    EXPECT_EQ(server.Wait(), 0) << server.Output();
}

TEST(TcpServer, TypedMenuCommandsAndTheIdleState) {
    ScriptFile script(kRules);
    ServerProcess server;
    ASSERT_TRUE(server.Start({ScriptedTrap(script), "{port}"}, "", true)) << server.Output();
    auto count = [&](const std::string &text) {
        std::string out = server.Output();
        int n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    };
    auto waitCount = [&](const std::string &text, int n) {
        for (int i = 0; i < 500 && count(text) < n; ++i) usleep(10000);
        return count(text) >= n;
    };
    // While waiting, Connect and Options are greyed; About always answers.
    server.Type("options 1");
    server.Type("about");
    ASSERT_TRUE(waitCount("Kelmor Remote Debug Server, Version 1.0", 1)) << server.Output();
    EXPECT_EQ(count("that command is not available now"), 1) << server.Output();

    // A debugger of another version is refused; the server listens again.
    RawClient old;
    ASSERT_TRUE(old.Connect("127.0.0.1", server.port));
    ASSERT_TRUE(old.SendPacket({0x00, 17, 9, 0}));
    Bytes reply;
    ASSERT_TRUE(old.ReceivePacket(reply));
    EXPECT_EQ(reply.size(), 38u);
    ASSERT_TRUE(waitCount("waiting for the debugger", 2)) << server.Output();
    EXPECT_EQ(count("The Open Kelmor Debugger: Incorrect version of debug server"), 1);
    server.Type("disconnect");
    ASSERT_TRUE(waitCount("idle: type connect", 1)) << server.Output();

    // Options closes the link and takes a new port; Connect listens there.
    int second = FreePort();
    server.Type("options " + std::to_string(second));
    ASSERT_TRUE(waitCount("link parameter: " + std::to_string(second), 1)) << server.Output();
    EXPECT_EQ(ListeningAddress(server.port), "");
    server.Type("connect");
    ASSERT_TRUE(waitCount("waiting for the debugger", 3)) << server.Output();
    EXPECT_EQ(ListeningAddress(second), "0100007F");
    RawClient c;
    ASSERT_TRUE(c.Connect("127.0.0.1", second));
    RunSession(c);
    // After the debugger's Disconnect the server waits again by itself.
    ASSERT_TRUE(waitCount("waiting for the debugger", 4)) << server.Output();
    server.Type("disconnect");
    ASSERT_TRUE(waitCount("idle: type connect", 2)) << server.Output();
    server.Type("exit");
    EXPECT_EQ(server.Wait(), 0) << server.Output();
}

TEST(TcpServer, EmptyParameterUsesTheTcplinkService) {
    // This machine's services file names no "tcplink": give the server one
    // that does, in a mount namespace of its own.
    int port = FreePort();
    char services[] = "/tmp/dostrel_services_XXXXXX", wrapper[] = "/tmp/dostrel_wrap_XXXXXX";
    close(mkstemp(services));
    close(mkstemp(wrapper));
    std::ofstream(services) << "tcplink " << port << "/tcp\n";
    std::ofstream(wrapper) << "mount --bind " << services << " /etc/services && exec \"$@\"\n";
    if (system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "mount namespaces cannot be made here";
    ScriptFile script(kRules);
    ServerProcess server;
    bool started = server.Start({ScriptedTrap(script), "-Once"}, std::string("unshare -m sh ") + wrapper);
    unlink(services);
    unlink(wrapper);
    ASSERT_TRUE(started) << server.Output();
    EXPECT_EQ(ListeningAddress(port), "0100007F");
    EXPECT_EQ(ListeningAddress(3563), "");
}
