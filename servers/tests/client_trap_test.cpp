// The debugger's client trap against servers that misbehave: silent, slow,
// wrong lengths, garbage, a run answered with no stop, a stop never made.
// Each gives the debugger a clear error within its limit, and Ctrl+C ends
// any wait (during a run it first asks the server to stop the program).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "servers/tests/server_process.h"
#include "tests/support/shell.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLimitSeconds = 2;
constexpr uint8_t kGo = 0x12;
constexpr uint8_t kStopRequest = 0x1C | 0x80;  // what the trap sends to have the program stopped

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A server of the test's own on a loopback port: each connection is handed
// to `serve` on a thread of its own, until the test ends.
struct FakeServer {
    int listener = -1;
    int port = 0;
    std::atomic<bool> done{false};
    std::thread worker;
    std::function<void(RawClient &)> serve;

    explicit FakeServer(std::function<void(RawClient &)> how) : serve(std::move(how)) {
        listener = ListenOnLoopback(port, 4);
        worker = std::thread([this] {
            pollfd p{listener, POLLIN, 0};
            while (!done) {
                if (poll(&p, 1, 50) != 1) continue;
                RawClient peer;
                peer.fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (peer.fd >= 0) serve(peer);
            }
        });
    }
    ~FakeServer() {
        done = true;
        worker.join();
        close(listener);
    }
    // Whether the test is over (serving loops end with it).
    bool Over() const { return done; }
};

// Waits until the test ends, holding the connection open.
void Hold(const FakeServer &s) {
    while (!s.Over()) Pause(20);
}

std::string TrapTo(int port) { return "-trap=tcplink;127.0.0.1:" + std::to_string(port); }

struct Outcome {
    int status = -1;
    double seconds = 0;
    std::string output;
};

// The debugger on stubborn through the trap text; `during` runs once it has
// started, then it is asked to quit (if it still can).
Outcome RunDebugger(const std::string &trap, const std::function<void(DebuggerProcess &)> &during = nullptr) {
    DebuggerProcess d;
    Outcome o;
    auto start = Clock::now();
    EXPECT_TRUE(d.Start({trap, BuildDir() + "/m32/stubborn"}));
    if (during) during(d);
    d.Say("quit");
    o.status = d.Wait(30000);
    o.seconds = Since(start);
    o.output = d.Output();
    return o;
}

struct ClientTrap : testing::Test {
    void SetUp() override {
        setenv("KELMOR_LINK_LIMIT", std::to_string(kLimitSeconds).c_str(), 1);
        signal(SIGPIPE, SIG_IGN);  // a debugger that ended takes no more commands
    }
    void TearDown() override { unsetenv("KELMOR_LINK_LIMIT"); }
};

}  // namespace

// Servers that answer the debugger's first request (Connect) wrongly or not
// at all: the debugger ends at once with the reason, not hang.
TEST_F(ClientTrap, MisbehavingServersGiveAClearErrorWithinTheLimit) {
    struct Row {
        const char *what;
        std::function<void(RawClient &, const FakeServer &)> serve;
        const char *text;
    } rows[] = {
        {"silent", [](RawClient &, const FakeServer &s) { Hold(s); }, "the debug server did not answer within 2 s"},
        {"slow (a byte a second)",
         [](RawClient &c, const FakeServer &s) {
             Bytes reply = {0x03, 0x00, 0x00, 0x04, 0x00};
             for (uint8_t b : reply)
                 if (!s.Over() && c.SendRaw({b})) Pause(1000);
             Hold(s);
         },
         "the debug server did not answer within 2 s"},
        {"a length it never completes",
         [](RawClient &c, const FakeServer &s) {
             c.SendRaw({0x58, 0x02, 0x00, 0x04, 0x00});
             Hold(s);
         },
         "the debug server did not answer within 2 s"},
        {"the largest length",
         [](RawClient &c, const FakeServer &s) {
             c.SendRaw({0xFF, 0xFF, 0x00, 0x04});
             Hold(s);
         },
         "the debug server broke the link or answered out of step"},
        {"garbage",
         [](RawClient &c, const FakeServer &s) {
             // Enough that the length its first two bytes give is complete.
             Bytes noise;
             for (int i = 0; i < 0x10000; ++i) noise.push_back(static_cast<uint8_t>(i * 97 + 13));
             c.SendRaw(noise);
             Hold(s);
         },
         "the debug server answered Connect with something else"},
        {"hangs up", [](RawClient &c, const FakeServer &) { c.Close(); },
         "the debug server broke the link or answered out of step"},
    };
    for (const Row &r : rows) {
        FakeServer server(nullptr);
        server.serve = [&](RawClient &c) { r.serve(c, server); };
        Outcome o = RunDebugger(TrapTo(server.port));
        EXPECT_EQ(o.status, 1) << r.what << ": " << o.output;
        EXPECT_NE(o.output.find(std::string("FATAL: ") + r.text), std::string::npos) << r.what << ": " << o.output;
        EXPECT_LT(o.seconds, kLimitSeconds + 3.0) << r.what;
    }
}

// Ctrl+C during the wait for a silent server, whatever the limit: the wait
// ends at once.
TEST_F(ClientTrap, CtrlCEndsTheWaitForASilentServer) {
    setenv("KELMOR_LINK_LIMIT", "60", 1);
    FakeServer server(nullptr);
    server.serve = [&](RawClient &) { Hold(server); };
    Clock::time_point interrupted;
    Outcome o = RunDebugger(TrapTo(server.port), [&](DebuggerProcess &d) {
        Pause(500);
        interrupted = Clock::now();
        d.Signal(SIGINT);
        d.Wait(5000);
    });
    EXPECT_EQ(o.status, 1) << o.output;
    EXPECT_NE(o.output.find("FATAL: the wait for the debug server was interrupted"), std::string::npos) << o.output;
    EXPECT_LT(Since(interrupted), 3.0);
}

namespace {

// Carries one debugger's packets to a real server and back, letting `alter`
// change or drop what passes: a server that goes wrong in one place only.
struct ProxyServer {
    ServerProcess real;
    // Returns false to drop the packet; may change it. Requests come with
    // toServer set.
    std::function<bool(Bytes &, bool toServer, uint8_t lastRequest)> alter;
    std::unique_ptr<FakeServer> front;

    bool Start() {
        if (!real.Start({"-Trap=" + BuildDir() + "/binw/trelm.so", "{port}"})) return false;
        front = std::make_unique<FakeServer>([this](RawClient &debugger) {
            RawClient server;
            if (!server.Connect("127.0.0.1", real.port)) return;
            uint8_t last = 0;
            pollfd ends[2] = {{debugger.fd, POLLIN, 0}, {server.fd, POLLIN, 0}};
            while (!front->Over()) {
                if (poll(ends, 2, 50) <= 0) continue;
                Bytes packet;
                bool toServer = ends[0].revents != 0;
                RawClient &from = toServer ? debugger : server, &to = toServer ? server : debugger;
                if (!from.ReceivePacket(packet, 1000)) return;
                if (toServer && !packet.empty()) last = packet[0] & 0x7F;
                if (alter(packet, toServer, last) && !to.SendPacket(packet)) return;
            }
        });
        return true;
    }
};

}  // namespace

// A server that answers the run with less than a stop: the debugger says so
// and ends, rather than run the program again and again.
TEST_F(ClientTrap, RunAnsweredWithoutAStopEndsTheSession) {
    ProxyServer proxy;
    proxy.alter = [](Bytes &p, bool toServer, uint8_t last) {
        if (!toServer && last == kGo) p.resize(3);
        return true;
    };
    ASSERT_TRUE(proxy.Start()) << proxy.real.Output();
    std::string spin = ShellOutput("nm " + BuildDir() + "/m32/stubborn | awk '$3 == \"spin\" { print $1 }'");
    spin = spin.substr(0, spin.find('\n'));
    Outcome o = RunDebugger(TrapTo(proxy.front->port), [&](DebuggerProcess &d) {
        d.WaitFor("A new task has been loaded");
        d.Say("go 0x" + spin);
        d.Wait(5000);
    });
    EXPECT_EQ(o.status, 1) << o.output;
    EXPECT_NE(o.output.find("tcplink: the debug server answered the run with 3 bytes, not a stop"), std::string::npos)
        << o.output;
    EXPECT_NE(o.output.find("FATAL: The remote debugging link has been broken"), std::string::npos) << o.output;
    EXPECT_LT(o.seconds, 10.0);
}

// Ctrl+C while the program runs on the server: the server stops it, the
// debugger reports the interrupt and goes on; a server that never stops it
// is given up on at the second Ctrl+C.
TEST_F(ClientTrap, CtrlCDuringARunStopsTheRemoteProgram) {
    setenv("KELMOR_LINK_LIMIT", "60", 1);
    struct Row {
        bool serverStops;
        int interrupts;
        int status;
        const char *text;
    } rows[] = {
        {true, 1, 0, "A user interrupt was detected"},
        {false, 2, 1, "tcplink: the wait for the debug server was interrupted"},
    };
    for (const Row &r : rows) {
        ProxyServer proxy;
        bool stopSeen = false;
        proxy.alter = [&](Bytes &p, bool toServer, uint8_t) {
            if (toServer && !p.empty() && p[0] == kStopRequest) {
                stopSeen = true;
                return r.serverStops;
            }
            return true;
        };
        ASSERT_TRUE(proxy.Start()) << proxy.real.Output();
        Clock::time_point lastInterrupt;
        Outcome o = RunDebugger(TrapTo(proxy.front->port), [&](DebuggerProcess &d) {
            ASSERT_TRUE(d.WaitFor("A new task has been loaded")) << d.Output();
            d.Say("go");
            Pause(700);
            for (int i = 0; i < r.interrupts; ++i) {
                lastInterrupt = Clock::now();
                d.Signal(SIGINT);
                Pause(700);
            }
            if (r.serverStops) {
                EXPECT_TRUE(d.WaitFor("A user interrupt was detected")) << d.Output();
                d.Say("print 6*7");
                EXPECT_TRUE(d.WaitFor("LOG: 42")) << d.Output();
            }
        });
        EXPECT_TRUE(stopSeen) << o.output;
        EXPECT_EQ(o.status, r.status) << o.output;
        EXPECT_NE(o.output.find(r.text), std::string::npos) << o.output;
        EXPECT_LT(Since(lastInterrupt), 5.0);
    }
}
