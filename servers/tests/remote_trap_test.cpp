// The debugger's trap client through tcplink.so and dostrel: every request
// reaches the server's trap unchanged, and a break point scenario on a real
// 32-bit program under the Linux trap runs as it does on the local trap.
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravik/tests/trap_fixture.h"
#include "platform/parport/parport.h"
#include "servers/tests/server_process.h"
#include "tests/support/shell.h"

namespace {

std::string Program() { return BuildDir() + "/m32/trap_target"; }

uint32_t SymbolAddress(const char *name) {
    std::string line = ShellOutput("nm " + Program() + " | awk '$3 == \"" + name + "\" { print $1 }'");
    return static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 16));
}

std::string RequestLines(const std::string &transcript) {
    std::string out;
    for (size_t at = 0; at < transcript.size();) {
        size_t end = transcript.find('\n', at);
        if (transcript.compare(at, 2, "> ") == 0) out += transcript.substr(at + 2, end - at - 2) + "\n";
        at = end + 1;
    }
    return out;
}

struct RemoteTrap : TrapTest {
    void Start(const std::string &trapText) {
        char error[256];
        const char *e = StartTrapOrError(trapText.c_str(), error);
        ASSERT_EQ(e, nullptr) << e;
    }
    std::string Through(const ServerProcess &server) { return "tcplink;127.0.0.1:" + std::to_string(server.port); }

    // Requests of every shape the debugger makes, and what came back.
    std::string ExerciseScripted() {
        std::string seen;
        uint8_t memory[3000] = {};
        size_t n = TrapReqReadMem({0x1000, 0x23}, memory, sizeof memory);  // split by the message size
        seen += "read " + std::to_string(n) + " " + Hex(Bytes(memory, memory + 8)) + "\n";
        seen += "break " + std::to_string(TrapReqSetBreak({0x2000, 0x23})) + "\n";
        TrapReqClearBreak({0x2000, 0x23}, 0xCC);
        trap::GoReply stop = TrapReqGoStep(false);
        seen += "go " + std::to_string(stop.conditions) + " at " + std::to_string(stop.program.offset) + "\n";
        TrapSuspend();
        TrapResume();
        seen += "config " + std::to_string(TrapSystemConfig().arch) + "\n";
        return seen;
    }

    // The break point scenario: three stops at bump, then the run to the end.
    std::string BreakScenario() {
        std::string command = Program() + '\0' + '\0' + '\xff';
        uint32_t module = 0;
        if (TrapReqLoadProgram(command.data(), false, &module) != 0) return "load failed";
        uint32_t bump = SymbolAddress("bump"), calls = SymbolAddress("calls");
        std::string seen;
        uint32_t previous = TrapReqSetBreak({bump, 0x23});
        for (int hit = 0; hit < 3; ++hit) {
            trap::GoReply stop = TrapReqGoStep(false);
            uint32_t value = 0;
            TrapReqReadMem({calls, 0x2b}, &value, sizeof value);
            char line[96];
            std::snprintf(line, sizeof line, "stop %#x at %s calls=%u\n", stop.conditions & 0x7ff0,
                          stop.program.offset == bump ? "bump" : "elsewhere", value);
            seen += line;
        }
        TrapReqClearBreak({bump, 0x23}, previous);
        trap::GoReply end{};
        for (int i = 0; i < 10 && !(end.conditions & trap::kCondTerminate); ++i) end = TrapReqGoStep(false);
        seen += end.conditions & trap::kCondTerminate ? "terminated\n" : "still running\n";
        TrapReqKillProgram();
        return seen;
    }
};

const char *kRules =
    "reply 0a => r:1024\n"
    "reply 18 => d:0x55\n"
    "reply 12 => d:0x7000 w:0x2b d:0x2010 w:0x23 w:0x80\n"
    "reply 06 => 03 00 00 00 00 00 w:1\n";

}  // namespace

TEST_F(RemoteTrap, EveryRequestReachesTheServersTrapUnchanged) {
    ScriptFile localScript(kRules);
    Start("scripted;" + localScript.path);
    std::string localSeen = ExerciseScripted();
    StopTrap();
    std::string localRequests = RequestLines(localScript.Log());

    ScriptFile script(kRules);
    ServerProcess server;
    ASSERT_TRUE(server.Start({"-Trap=" + BuildDir() + "/tests/traps/scripted.so;" + script.path, "-Once", "{port}"}))
        << server.Output();
    Start(Through(server));
    EXPECT_TRUE(TrapLink().remote);
    EXPECT_EQ(TrapLink().maxMessage, 1024);
    std::string remoteSeen = ExerciseScripted();
    StopTrap();
    EXPECT_EQ(server.Wait(), 0) << server.Output();

    EXPECT_EQ(remoteSeen, localSeen);
    EXPECT_EQ(RequestLines(script.Log()), localRequests);
    EXPECT_NE(localRequests.find("\n02\n03\n"), std::string::npos) << localRequests;  // Suspend, Resume
}

TEST_F(RemoteTrap, BreakPointScenarioOnTheLinuxTrapMatchesTheLocalTrap) {
    Start("trelm");
    std::string local = BreakScenario();
    StopTrap();
    EXPECT_EQ(local, "stop 0x80 at bump calls=0\nstop 0x80 at bump calls=0\nstop 0x80 at bump calls=1\nterminated\n");

    ServerProcess server;
    ASSERT_TRUE(server.Start({"-Trap=" + BuildDir() + "/binw/trelm.so", "-Once", "{port}"})) << server.Output();
    Start(Through(server));
    EXPECT_EQ(BreakScenario(), local);
    StopTrap();
    EXPECT_EQ(server.Wait(), 0) << server.Output();

    // Again with every byte of the link in a segment of its own.
    ServerProcess slow;
    ASSERT_TRUE(slow.Start({"-Trap=" + BuildDir() + "/binw/trelm.so", "-Once", "{port}"})) << slow.Output();
    ByteProxy proxy;
    proxy.Start(slow.port);
    Start("tcplink;127.0.0.1:" + std::to_string(proxy.port));
    EXPECT_EQ(BreakScenario(), local);
    StopTrap();
    EXPECT_EQ(slow.Wait(), 0) << slow.Output();
}

namespace {

// What the local traps give, to hold each link's results against.
struct LocalResults {
    std::string breaks, seen, requests;
};

struct RemoteLink : RemoteTrap {
    LocalResults Local() {
        LocalResults r;
        Start("trelm");
        r.breaks = BreakScenario();
        StopTrap();
        ScriptFile script(kRules);
        Start("scripted;" + script.path);
        r.seen = ExerciseScripted();
        StopTrap();
        r.requests = RequestLines(script.Log());
        return r;
    }
    // One session of each kind through `program` (named by its link
    // parameter) and the trap text of its client trap.
    void ExpectBreaksThrough(const std::string &program, const std::string &parameter, const std::string &trapText,
                             const LocalResults &local) {
        ServerProcess server;
        server.program = program;
        ASSERT_TRUE(server.Start({"-Trap=" + BuildDir() + "/binw/trelm.so", "-Once", parameter})) << server.Output();
        Start(trapText);
        EXPECT_TRUE(TrapLink().remote);
        EXPECT_EQ(TrapLink().maxMessage, 1024);
        EXPECT_EQ(BreakScenario(), local.breaks);
        StopTrap();
        EXPECT_EQ(server.Wait(), 0) << server.Output();
    }
    void ExpectRequestsThrough(const std::string &program, const std::string &parameter, const std::string &trapText,
                               const LocalResults &local) {
        ScriptFile script(kRules);
        ServerProcess server;
        server.program = program;
        ASSERT_TRUE(server.Start({"-Trap=" + BuildDir() + "/tests/traps/scripted.so;" + script.path, "-Once", parameter}))
            << server.Output();
        Start(trapText);
        EXPECT_EQ(ExerciseScripted(), local.seen);
        StopTrap();
        EXPECT_EQ(server.Wait(), 0) << server.Output();
        EXPECT_EQ(RequestLines(script.Log()), local.requests);
    }
    // Both sessions through a server named "dbg", on a network folder of the
    // test's own that the variable names.
    void ExpectOnNetworkOfItsOwn(const char *variable, const std::string &program, const std::string &trapText) {
        char network[] = "/tmp/remote_link_XXXXXX";
        ASSERT_NE(mkdtemp(network), nullptr);
        setenv(variable, network, 1);
        LocalResults local = Local();
        ExpectBreaksThrough(program, "dbg", trapText, local);
        ExpectRequestsThrough(program, "dbg", trapText, local);
        EXPECT_EQ(system((std::string("rm -rf ") + network).c_str()), 0);
        unsetenv(variable);
    }
};

}  // namespace

// The same through cravish and nblink.so, on a NetBIOS network of the test's own.
TEST_F(RemoteLink, BreakPointScenarioThroughTheNetbiosLinkMatchesTheLocalTrap) {
    ExpectOnNetworkOfItsOwn("KELMOR_NETBIOS_LAN", "cravish", "nblink;dbg");
}

// The same through hurvell and ipxlink.so, on an IPX network of the test's own.
TEST_F(RemoteLink, BreakPointScenarioThroughTheIpxLinkMatchesTheLocalTrap) {
    ExpectOnNetworkOfItsOwn("KELMOR_IPX_NETWORK", "hurvell", "ipxlink;dbg");
}

// The same through plombet and parlink.so, over a simulated cable (the byte
// cable, then the inverted nibble cable).
TEST_F(RemoteLink, BreakPointScenarioThroughTheParallelLinkMatchesTheLocalTrap) {
    char dir[] = "/tmp/remote_parallel_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string cable = std::string(dir) + "/cable";
    setenv("KELMOR_PARALLEL_CABLE", cable.c_str(), 1);
    LocalResults local = Local();
    ASSERT_TRUE(parport::MakeCable(cable, parport::kCableByte));
    ExpectBreaksThrough("plombet", "1", "parlink", local);
    ASSERT_TRUE(parport::MakeCable(cable, parport::kCableNibbleInverted));
    ExpectRequestsThrough("plombet", "1", "parlink;1", local);
    EXPECT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
    unsetenv("KELMOR_PARALLEL_CABLE");
}
