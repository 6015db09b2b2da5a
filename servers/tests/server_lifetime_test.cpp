// Every server, serving the Linux trap, against the real debugger through
// its client trap: a debugger killed while its program runs, or at its
// prompt, ends that program and leaves the server to the next debugger
// within seconds; SIGTERM ends the server, program and all, while a program
// runs; a peer that sends Connect and then nothing is let go within the
// server's limit, and the next debugger is served.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "dig/trap/trap_entries.h"
#include "platform/parport/parport.h"
#include "servers/tests/server_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Within this time of a debugger going away the next one is served.
constexpr double kFreedWithinSeconds = 10.0;
// A peer that sends nothing but Connect is let go after the server's 3 s.
constexpr double kIdlePeerDroppedWithinSeconds = 8.0;

// How long a debugger may take to load its program (over the parallel
// cable on a loaded machine, a while).
constexpr int kLoadMs = 60000;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Stubborn() { return BuildDir() + "/m32/stubborn"; }

struct Link {
    const char *server;
    const char *clientTrap;
    // A second debugger can come only once the first let go: the cable has
    // one end for the debugger, a NetBIOS server one calling name.
    bool oneDebuggerAtATime;
    // Packets wait on the link until they are taken, so that the debugger
    // can ask for its running program to be stopped; over the cable a byte
    // goes only when the other end takes it, and Ctrl+C ends the session.
    bool stopsInBand;
};

std::ostream &operator<<(std::ostream &o, const Link &l) { return o << l.server; }

// The server's link set up where both ends find it: a port, a LAN folder,
// a network folder, a cable.
struct ServerLifetime : testing::TestWithParam<Link> {
    char dir[64] = "/tmp/server_lifetime_XXXXXX";
    std::string name;
    ServerProcess server;

    void SetUp() override {
        ASSERT_NE(mkdtemp(dir), nullptr);
        name = "life" + std::to_string(getpid());
        setenv("KELMOR_NETBIOS_LAN", dir, 1);
        setenv("KELMOR_IPX_NETWORK", dir, 1);
        std::string cable = std::string(dir) + "/cable";
        ASSERT_TRUE(parport::MakeCable(cable, parport::kCableByte));
        setenv("KELMOR_PARALLEL_CABLE", cable.c_str(), 1);
        server.program = GetParam().server;
        std::vector<std::string> arguments = {"-Trap=" + BuildDir() + "/binw/trelm.so"};
        if (server.program == "dostrel") arguments.push_back("{port}");
        else if (server.program != "plombet") arguments.push_back(name);
        ASSERT_TRUE(server.Start(arguments)) << server.Output();
    }
    void TearDown() override {
        server.Kill();
        EXPECT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
    }

    std::string TrapText() const {
        std::string link = GetParam().clientTrap;
        if (link == "tcplink") return "-trap=tcplink;127.0.0.1:" + std::to_string(server.port);
        if (link == "parlink") return "-trap=parlink";
        return "-trap=" + link + ";" + name;
    }

    // The server's program once it runs (not stopped by its trap); 0 when
    // none runs within the time.
    pid_t RunningProgram(int timeoutMs = 10000) const {
        auto start = Clock::now();
        while (Since(start) * 1000 < timeoutMs) {
            for (pid_t child : ChildrenOf(server.pid))
                if (ProcessState(child) == 'R') return child;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    // A debugger on stubborn that has sent Go: the program it runs, or 0.
    pid_t StartRun(DebuggerProcess &debugger) const {
        if (!debugger.Start({TrapText(), Stubborn()}) || !debugger.WaitFor("A new task has been loaded", kLoadMs))
            return 0;
        debugger.Say("go");
        return RunningProgram();
    }

    static bool Gone(pid_t pid, double seconds) {
        auto start = Clock::now();
        while (Since(start) < seconds) {
            char state = ProcessState(pid);
            if (state == 0 || state == 'Z') return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // A debugger that loads the program and ends at once: its session must
    // begin within the time (its load over a slow link may take longer).
    void ExpectServedWithin(double seconds, Clock::time_point from) {
        auto sessions = [&] {
            std::string out = server.Output();
            int n = 0;
            for (size_t at = out.find("debugger connected"); at != std::string::npos; at = out.find("debugger connected", at + 1))
                ++n;
            return n;
        };
        int before = sessions();
        DebuggerProcess next;
        ASSERT_TRUE(next.Start({TrapText(), Stubborn()}));
        next.Say("quit");
        while (sessions() == before && Since(from) < seconds + 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_LT(Since(from), seconds) << server.Output();
        EXPECT_EQ(next.Wait(kLoadMs), 0) << next.Output() << server.Output();
        EXPECT_NE(next.Output().find("A new task has been loaded"), std::string::npos) << next.Output();
    }
};

TEST_P(ServerLifetime, DebuggerKilledWhileItsProgramRuns) {
    DebuggerProcess debugger;
    pid_t program = StartRun(debugger);
    ASSERT_NE(program, 0) << debugger.Output() << server.Output();
    debugger.Signal(SIGKILL);
    auto killed = Clock::now();
    EXPECT_TRUE(Gone(program, kFreedWithinSeconds)) << "the program of a debugger that went away runs on";
    ExpectServedWithin(kFreedWithinSeconds, killed);
}

TEST_P(ServerLifetime, DebuggerKilledAtItsPrompt) {
    DebuggerProcess debugger;
    ASSERT_TRUE(debugger.Start({TrapText(), Stubborn()}));
    ASSERT_TRUE(debugger.WaitFor("A new task has been loaded", kLoadMs)) << debugger.Output();
    std::vector<pid_t> programs = ChildrenOf(server.pid);
    ASSERT_EQ(programs.size(), 1u);
    debugger.Signal(SIGKILL);
    auto killed = Clock::now();
    EXPECT_TRUE(Gone(programs[0], kFreedWithinSeconds)) << "the stopped program of a debugger that went away stays";
    ExpectServedWithin(kFreedWithinSeconds, killed);
}

// Ctrl+C while the program runs: the server stops it and the session goes
// on; over the cable the session ends instead, and the program with it.
TEST_P(ServerLifetime, CtrlCWhileTheProgramRuns) {
    signal(SIGPIPE, SIG_IGN);  // a debugger that ended takes no more commands
    DebuggerProcess debugger;
    pid_t program = StartRun(debugger);
    ASSERT_NE(program, 0) << debugger.Output() << server.Output();
    debugger.Signal(SIGINT);
    if (GetParam().stopsInBand) {
        EXPECT_TRUE(debugger.WaitFor("A user interrupt was detected")) << debugger.Output();
        debugger.Say("print 6*7");
        EXPECT_TRUE(debugger.WaitFor("LOG: 42")) << debugger.Output();
        EXPECT_EQ(ProcessState(program), 't') << "the program is stopped, not gone";
        debugger.Say("quit");
        EXPECT_EQ(debugger.Wait(), 0) << debugger.Output();
    } else {
        EXPECT_EQ(debugger.Wait(), 1) << debugger.Output();
        EXPECT_NE(debugger.Output().find(std::string(GetParam().clientTrap) +
                                         ": the wait for the debug server was interrupted"),
                  std::string::npos)
            << debugger.Output();
    }
    EXPECT_TRUE(Gone(program, kFreedWithinSeconds)) << server.Output();
}

TEST_P(ServerLifetime, SigtermEndsTheServerWhileAProgramRuns) {
    DebuggerProcess debugger;
    pid_t program = StartRun(debugger);
    ASSERT_NE(program, 0) << debugger.Output() << server.Output();
    kill(server.pid, SIGTERM);
    EXPECT_EQ(server.Wait(5000), 0) << server.Output();
    EXPECT_TRUE(Gone(program, 1.0)) << "the server ended, its program runs on";
    // The debugger is told, and ends.
    EXPECT_EQ(debugger.Wait(), 1) << debugger.Output();
    EXPECT_NE(debugger.Output().find("The remote debugging link has been broken"), std::string::npos)
        << debugger.Output();
}

TEST_P(ServerLifetime, SigtermEndsTheServerAtTheDebuggersPrompt) {
    signal(SIGPIPE, SIG_IGN);
    DebuggerProcess debugger;
    ASSERT_TRUE(debugger.Start({TrapText(), Stubborn()}));
    ASSERT_TRUE(debugger.WaitFor("A new task has been loaded", kLoadMs)) << debugger.Output();
    std::vector<pid_t> programs = ChildrenOf(server.pid);
    ASSERT_EQ(programs.size(), 1u);
    kill(server.pid, SIGTERM);
    EXPECT_EQ(server.Wait(5000), 0) << server.Output();
    EXPECT_TRUE(Gone(programs[0], 1.0)) << "the server ended, its program stays";
    debugger.Say("go");  // the next request finds the link gone
    EXPECT_EQ(debugger.Wait(), 1) << debugger.Output();
    EXPECT_NE(debugger.Output().find("The remote debugging link has been broken"), std::string::npos)
        << debugger.Output();
}

TEST_P(ServerLifetime, SigtermEndsAWaitingServer) {
    kill(server.pid, SIGTERM);
    EXPECT_EQ(server.Wait(3000), 0) << server.Output();
}

// The peer: the client trap in a process of its own, which connects, sends
// Connect, and then does nothing until it is killed.
pid_t ConnectThenIdle(const std::string &trapFile, const std::string &parameter) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        void *trap = dlopen(trapFile.c_str(), RTLD_NOW);
        auto init = trap ? reinterpret_cast<TrapInitEntryFn>(dlsym(trap, "TrapOrdinal2")) : nullptr;
        auto request = trap ? reinterpret_cast<TrapRequestEntryFn>(dlsym(trap, "TrapOrdinal4")) : nullptr;
        char error[256] = {};
        if (init == nullptr || request == nullptr) _exit(2);
        init(parameter.c_str(), error, 0);
        uint8_t connect[4] = {0, trap::kTrapMajorVersion, trap::kTrapMinorVersion, 0};
        uint8_t size[2], text[256];
        TrapMessagePiece in{connect, sizeof connect}, out[2] = {{size, sizeof size}, {text, sizeof text}};
        bool connected = error[0] == 0 && request(1, &in, 2, out) >= 3 && text[0] == 0;
        if (write(ready[1], connected ? "y" : "n", 1) != 1) _exit(2);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    bool connected = read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
    if (!connected) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

TEST_P(ServerLifetime, PeerThatOnlyConnectsIsLetGo) {
    std::string text = TrapText().substr(std::string("-trap=").size());
    std::string parameter = text.find(';') == std::string::npos ? "" : text.substr(text.find(';') + 1);
    pid_t peer = ConnectThenIdle(BuildDir() + "/binw/" + GetParam().clientTrap + ".so", parameter);
    ASSERT_GT(peer, 0) << server.Output();
    auto connected = Clock::now();
    ASSERT_TRUE(server.WaitFor("debugger connected"));
    EXPECT_TRUE(server.WaitFor("debugger disconnected", static_cast<int>(kIdlePeerDroppedWithinSeconds * 1000)))
        << server.Output();
    EXPECT_LT(Since(connected), kIdlePeerDroppedWithinSeconds);
    // The next debugger needs the cable's end, or the calling name, that the
    // silent peer still holds; over the other links it comes at once.
    if (GetParam().oneDebuggerAtATime) {
        kill(peer, SIGKILL);
        waitpid(peer, nullptr, 0);
    }
    ExpectServedWithin(kFreedWithinSeconds, Clock::now());
    kill(peer, SIGKILL);
    waitpid(peer, nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryServer, ServerLifetime,
                         testing::Values(Link{"dostrel", "tcplink", false, true}, Link{"cravish", "nblink", true, true},
                                         Link{"hurvell", "ipxlink", false, true},
                                         Link{"plombet", "parlink", true, false}),
                         [](const testing::TestParamInfo<Link> &info) { return std::string(info.param.server); });

}  // namespace
