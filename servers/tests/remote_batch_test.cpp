// The debugger (dravik-batch) through the client trap tcplink.so and a
// dostrel serving the Linux trap, against the same debugger on the local
// trap: the same scenario on a real 32-bit program must read the same.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "dig/bytes.h"
#include "dig/trap/trap_records.h"
#include "dig/trap/trap_services.h"
#include "servers/tests/server_process.h"
#include "tests/support/shell.h"

namespace {

std::string Program() { return BuildDir() + "/m32/trap_target"; }
std::string Trelm() { return "-Trap=" + BuildDir() + "/binw/trelm.so"; }

// Load, a break point at nm's address of bump with a count of 2, runs, a
// command run on the debugger's side (it suspends and resumes the link),
// then the end.
int CountOf(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string Scenario() {
    std::string bump = ShellOutput("nm " + Program() + " | awk '$3 == \"bump\" { print $1 }'");
    bump = bump.substr(0, bump.find('\n'));
    return "break 0x" + bump + " {} {} 2\n"
           "go\n"
           "go\n"
           "system echo between stops\n"
           "go\n"
           "quit\n";
}

// dravik-batch with these arguments and input; "wrapper" runs it inside
// another command (ip netns exec ...).
CommandResult RunBatch(const std::string &arguments, const std::string &input, const std::string &wrapper = "") {
    char name[] = "/tmp/remote_batch_in_XXXXXX";
    int fd = mkstemp(name);
    if (write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return {};
    close(fd);
    std::string command = wrapper + " " + BuildDir() + "/binw/dravik-batch " + arguments + " <" + name + " 2>&1";
    CommandResult run = RunCommand(command, false);
    unlink(name);
    return run;
}

// The debugger's own lines (tagged), without what the program printed.
std::string DebuggerLines(const std::string &output) {
    std::istringstream in(output);
    std::string line, kept;
    while (std::getline(in, line)) {
        size_t tag = line.find_first_of(":|");
        bool tagged = tag != std::string::npos && tag > 0 && line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == tag;
        if (tagged) kept += line + "\n";
    }
    return kept;
}

std::string RemoteTrap(int port, const std::string &host = "127.0.0.1") {
    return "'-trap=tcplink;" + host + ":" + std::to_string(port) + "'";
}

}  // namespace

TEST(RemoteBatch, SameScenarioAsTheLocalTrap) {
    CommandResult local = RunBatch("-trap=trelm " + Program(), Scenario());
    ServerProcess server;
    ASSERT_TRUE(server.Start({Trelm(), "-Once", "{port}"})) << server.Output();
    CommandResult remote = RunBatch(RemoteTrap(server.port) + " " + Program(), Scenario());
    EXPECT_EQ(local.status, 0) << local.output;
    EXPECT_EQ(remote.status, 0) << remote.output;
    EXPECT_EQ(DebuggerLines(remote.output), DebuggerLines(local.output));
    EXPECT_NE(remote.output.find("between stops"), std::string::npos) << remote.output;
    EXPECT_EQ(CountOf(remote.output, "Break on execute"), 2) << remote.output;
    EXPECT_EQ(server.Wait(), 0) << server.Output();  // the debugger's Disconnect ended the once server
}

TEST(RemoteBatch, DebuggerVariablesTellARemoteTrap) {
    // The processor is the one the kernel describes (its family, 6 for every
    // later one, with the MMX and SSE bits), asked of the processor itself.
    std::string family = ShellOutput("awk -F: '/^cpu family/ { print $2 + 0; exit }' /proc/cpuinfo");
    std::string flags = ShellOutput("grep -m1 '^flags' /proc/cpuinfo") + " ";
    int cpu = std::min(std::atoi(family.c_str()), 6) | (flags.find(" mmx ") != std::string::npos ? 0x10 : 0) |
              (flags.find(" sse ") != std::string::npos ? 0x20 : 0);
    std::string expected = "LOG: " + std::to_string(cpu) + "\n";
    const std::string input = "print dbg$remote\nprint dbg$loaded\nprint dbg$cpu\nquit\n";
    CommandResult local = RunBatch("-trap=trelm " + Program(), input);
    EXPECT_NE(local.output.find("LOG: 0\nLOG: 1\n" + expected), std::string::npos) << local.output;
    ServerProcess server;
    ASSERT_TRUE(server.Start({Trelm(), "-Once", "{port}"})) << server.Output();
    CommandResult remote = RunBatch(RemoteTrap(server.port) + " " + Program(), input);
    EXPECT_NE(remote.output.find("LOG: 1\nLOG: 1\n" + expected), std::string::npos) << remote.output;
    EXPECT_EQ(server.Wait(), 0) << server.Output();
}

TEST(RemoteBatch, SameScenarioFromAnotherNetworkNamespace) {
    NamespacePair pair;
    if (!pair.Make("db")) GTEST_SKIP() << "network namespaces cannot be made here";

    CommandResult local = RunBatch("-trap=trelm " + Program(), Scenario());
    ServerProcess server;
    ASSERT_TRUE(server.Start({Trelm(), "-Once", std::string("-Bind=") + kServerSideAddress, "{port}"},
                             "ip netns exec " + pair.server))
        << server.Output();
    CommandResult remote = RunBatch(RemoteTrap(server.port, kServerSideAddress) + " " + Program(), Scenario(),
                               "ip netns exec " + pair.debugger);
    EXPECT_EQ(remote.status, 0) << remote.output;
    EXPECT_EQ(DebuggerLines(remote.output), DebuggerLines(local.output));
    EXPECT_EQ(server.Wait(), 0) << server.Output();
}

TEST(RemoteBatch, KillingTheServerEndsTheSession) {
    ServerProcess server;
    ASSERT_TRUE(server.Start({Trelm(), "{port}"})) << server.Output();
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0), dup2(out[1], 1), dup2(out[1], 2);
        close(in[1]), close(out[0]);
        std::string trap = "-trap=tcplink;127.0.0.1:" + std::to_string(server.port);
        std::string batch = BuildDir() + "/binw/dravik-batch";
        execl(batch.c_str(), batch.c_str(), trap.c_str(), Program().c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(in[0]), close(out[1]);
    auto say = [&](const std::string &line) { return write(in[1], line.data(), line.size()) == ssize_t(line.size()); };
    std::string output;
    auto readUntil = [&](const std::string &text) {
        auto start = std::chrono::steady_clock::now();
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        while (output.find(text) == std::string::npos &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            char chunk[256];
            ssize_t n = read(out[0], chunk, sizeof chunk);
            if (n > 0) output.append(chunk, static_cast<size_t>(n));
            else if (n == 0) break;
            else std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return output.find(text) != std::string::npos;
    };
    ASSERT_TRUE(say("system echo first\n"));
    ASSERT_TRUE(readUntil("first")) << output;
    server.Kill();
    // The debugger may notice the broken link and end before it reads the
    // next line: a write into its closed input is then no failure.
    signal(SIGPIPE, SIG_IGN);
    say("system echo second\n");
    EXPECT_TRUE(readUntil("The remote debugging link has been broken.  Your debugging session will now end")) << output;
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
}

TEST(RemoteBatch, CommandsOnTheServerMachineAreRefusedUnlessAllowed) {
    // The server works in a folder of its own; the debugger runs a command
    // there and writes a log outside it and inside it.
    char folder[] = "/tmp/remote_command_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string dir = folder, marker = dir + "/marker", outside = dir + "_outside.log";
    std::string input = "system /remote touch " + marker + "\nlog >@r" + outside + "\nlog\nlog >@rinside.log\nlog\nquit\n";
    auto exists = [](const std::string &path) { return access(path.c_str(), F_OK) == 0; };
    {
        ServerProcess server;
        ASSERT_TRUE(server.Start({Trelm() + ";allowcommands", "-Once", "{port}"}, "env -C " + dir)) << server.Output();
        CommandResult run = RunBatch(RemoteTrap(server.port), input);
        EXPECT_NE(run.output.find("ERROR:"), std::string::npos) << run.output;
        EXPECT_FALSE(exists(marker)) << "the server ran a command it was not allowed to";
        EXPECT_NE(run.output.find("ERROR: Cannot open file '@r" + outside + "'"), std::string::npos) << run.output;
        EXPECT_FALSE(exists(outside)) << "the server wrote outside its folder";
        EXPECT_TRUE(exists(dir + "/inside.log")) << run.output;
        EXPECT_EQ(server.Wait(), 0);
    }
    ServerProcess server;
    ASSERT_TRUE(server.Start({Trelm() + ";allowcommands", "-AllowCommands", "-Once", "{port}"}, "env -C " + dir))
        << server.Output();
    CommandResult run = RunBatch(RemoteTrap(server.port), input);
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_TRUE(exists(marker)) << run.output;
    EXPECT_TRUE(exists(outside)) << run.output;
    unlink(outside.c_str());
    std::system(("rm -rf " + dir).c_str());
}

TEST(RemoteBatch, StartUpFailuresOfTheLinkAreFatal) {
    ScriptFile older("version 17 0 0\n");
    ServerProcess server;
    ASSERT_TRUE(server.Start({"-Trap=" + BuildDir() + "/tests/traps/scripted.so;" + older.path, "-Once", "{port}"}))
        << server.Output();
    struct Row {
        std::string trap;
        const char *text;
    } rows[] = {
        {RemoteTrap(server.port), "Incorrect version of debug server"},  // the server's trap is older
        {RemoteTrap(FreePort()), "unable to reach the debug server"},
        {"'-trap=tcplink;nosuchhost.invalid:4000'", "unable to find the debug server's host"},
        {"'-trap=tcplink;[::1'", "unable to find the debug server's host"},
    };
    for (const Row &r : rows) {
        CommandResult run = RunBatch(r.trap, "quit\n");
        EXPECT_EQ(run.status, 1) << r.trap << ": " << run.output;
        EXPECT_NE(run.output.find(r.text), std::string::npos) << r.trap << ": " << run.output;
    }
    EXPECT_EQ(server.Wait(), 0);
}

namespace {

// Seconds since `start`.
double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char kNotLoaded[] = "NOTICE: The task was not loaded: ";

}  // namespace

TEST(RemoteBatch, ProgramsEndingBeforeTheirEntryAreReportedAndTheServerGoesOn) {
    ServerProcess server;
    ASSERT_TRUE(server.Start({Trelm(), "{port}"})) << server.Output();
    const char *programs[] = {"early_gone", "early_segv", "early_exit"};
    for (const char *name : programs) {
        std::string program = BuildDir() + "/m32/" + name;
        for (const std::string &trap : {std::string("-trap=trelm"), RemoteTrap(server.port)}) {
            auto start = std::chrono::steady_clock::now();
            CommandResult run = RunBatch(trap + " " + program, "go\nquit\n", "timeout -s KILL 10");
            EXPECT_LT(Since(start), 5.0) << name << " " << trap;
            // "go" fails with no task loaded: the run's exit code says so.
            EXPECT_EQ(run.status, 2) << name << " " << trap << ": " << run.output;
            EXPECT_NE(run.output.find(std::string(kNotLoaded) + "The program ended before reaching its entry point"),
                      std::string::npos)
                << name << " " << trap << ": " << run.output;
        }
    }
    // The next debugger is served as usual, and no child of the server is left.
    CommandResult remote = RunBatch(RemoteTrap(server.port) + " " + Program(), Scenario(), "timeout -s KILL 20");
    EXPECT_EQ(remote.status, 0) << remote.output;
    EXPECT_EQ(CountOf(remote.output, "Break on execute"), 2) << remote.output;
    std::string children = ShellOutput("pgrep -P " + std::to_string(server.pid) + " || true");
    EXPECT_EQ(children, "") << "children of the server: " << children;
}

// A program that replaces itself with one the trap cannot follow (a 64-bit
// program) ends there, and the debugger says why, on either trap.
TEST(RemoteBatch, ProgramThatExecsOneTheTrapCannotFollowEndsWithTheReason) {
    ServerProcess server;
    ASSERT_TRUE(server.Start({Trelm(), "{port}"})) << server.Output();
    for (const std::string &trap : {std::string("-trap=trelm"), RemoteTrap(server.port)}) {
        CommandResult run = RunBatch(trap + " " + BuildDir() + "/m32/trelm_exec /bin/true", "go\nquit\n", "timeout -s KILL 10");
        EXPECT_NE(run.output.find("which this trap cannot debug: The file is a 64-bit program"), std::string::npos)
            << trap << ": " << run.output;
        EXPECT_NE(run.output.find("The task has completed running"), std::string::npos) << trap << ": " << run.output;
    }
    EXPECT_EQ(ChildrenOf(server.pid).size(), 0u) << "the program that could not be followed runs on";
}

TEST(RemoteBatch, BadProgramPathsAreReportedAtOnce) {
    char folder[] = "/tmp/remote_paths_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string dir = folder;
    std::string fifo = dir + "/fifo", text = dir + "/text", locked = dir + "/locked";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0700), 0);
    std::ofstream(text) << "not a program\n";
    ASSERT_EQ(std::system(("cp " + Program() + " " + locked + " && chmod 0 " + locked).c_str()), 0);
    struct Row {
        std::string path;
        const char *reason;
    } rows[] = {
        {text, "The file is not an ELF program"},
        {"/bin/true", "The file is a 64-bit program"},
        {dir, "Is a directory"},
        {locked, "Access denied"},
        {dir + "/missing", "File not found"},
        {fifo, "The file is not a regular file"},
        {"/dev/zero", "The file is not a regular file"},
    };
    bool root = geteuid() == 0;
    for (const Row &r : rows) {
        if (root && r.path == locked) continue;  // root opens it anyway
        auto start = std::chrono::steady_clock::now();
        CommandResult run = RunBatch("-trap=trelm " + r.path, "quit\n", "timeout -s KILL 10");
        EXPECT_LT(Since(start), 5.0) << r.path;
        EXPECT_NE(run.output.find(std::string(kNotLoaded) + r.reason), std::string::npos) << r.path << ": " << run.output;
    }
    std::system(("rm -rf " + dir).c_str());
}

namespace {

// A packet built from trap records.
template <typename... Records>
Bytes Packet(const Records &...records) {
    uint8_t buffer[512];
    bytes::ByteWriter w(buffer, sizeof buffer);
    (records.write(w), ...);
    return Bytes(buffer, buffer + w.pos());
}

Bytes ServicePacket(uint32_t service, trap::FilesSub sub, const Bytes &fields) {
    Bytes b = Packet(trap::ServiceHead{service, static_cast<uint8_t>(sub)});
    b.insert(b.end(), fields.begin(), fields.end());
    return b;
}

// A peer that connects as a debugger would and then asks the server's Files
// service to read a FIFO that has a writer but never gets data.
bool ReadAPipe(RawClient &peer, const std::string &fifo) {
    Bytes reply;
    if (!peer.SendPacket(Packet(trap::ConnectRequest{})) || !peer.ReceivePacket(reply)) return false;
    if (!peer.SendPacket(Packet(trap::FindServiceRequest{trap::kServiceFiles})) || !peer.ReceivePacket(reply))
        return false;
    bytes::ByteReader found(reply.data(), reply.size());
    trap::FindServiceReply service;
    service.read(found);
    Bytes open = Packet(trap::FileOpenFields{trap::kFileModeRead, fifo});
    if (!peer.SendPacket(ServicePacket(service.serviceId, trap::FilesSub::Open, open)) || !peer.ReceivePacket(reply))
        return false;
    bytes::ByteReader opened(reply.data(), reply.size());
    trap::ErrorWordReply handle;
    handle.read(opened);
    if (handle.error != 0) return false;
    Bytes read = Packet(trap::FileReadFields{handle.value, 100});
    if (!peer.SendPacket(ServicePacket(service.serviceId, trap::FilesSub::Read, read))) return false;
    // The read ends with an error instead of holding the server.
    bool answered = peer.ReceivePacket(reply, 5000) && reply.size() == 4 && bytes::get32(reply.data()) != 0;
    peer.Close();
    return answered;
}

// A peer that sends requests as fast as it can and takes no reply, with a
// small receive window so that the server's replies soon back up.
bool FloodWithoutReading(RawClient &peer, int port) {
    peer.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 2048;
    setsockopt(peer.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(peer.fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) return false;
    Bytes one = Packet(trap::ConnectRequest{});
    Bytes framed = {static_cast<uint8_t>(one.size()), 0};
    framed.insert(framed.end(), one.begin(), one.end());
    Bytes burst;
    for (int i = 0; i < 256; ++i) burst.insert(burst.end(), framed.begin(), framed.end());
    auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
        ssize_t n = send(peer.fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent += static_cast<size_t>(n);
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return sent > 64 * 1024;  // far more replies were asked than the windows hold
}

}  // namespace

TEST(RemoteBatch, NoHostilePeerStopsTheServerForTheNextDebugger) {
    char folder[] = "/tmp/remote_peers_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string fifo = std::string(folder) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // a writer that never writes
    ASSERT_GE(writer, 0);

    ServerProcess server;
    ASSERT_TRUE(server.Start({Trelm(), "{port}"})) << server.Output();
    struct Row {
        const char *peer;
        std::function<bool(RawClient &)> act;
    } rows[] = {
        {"idle", [&](RawClient &c) { return c.Connect("127.0.0.1", server.port); }},
        {"partial packet",
         [&](RawClient &c) { return c.Connect("127.0.0.1", server.port) && c.SendRaw({0x04, 0x00, 0x00, 0x11}); }},
        {"non-reading", [&](RawClient &c) { return FloodWithoutReading(c, server.port); }},
        {"wrong version",
         [&](RawClient &c) {
             Bytes reply;
             return c.Connect("127.0.0.1", server.port) && c.SendPacket({0x00, 16, 1, 0}) && c.ReceivePacket(reply) &&
                    reply.size() == 38;
         }},
        {"Files read of a pipe",
         [&](RawClient &c) { return c.Connect("127.0.0.1", server.port) && ReadAPipe(c, fifo); }},
        {"program dying in the loader",
         [&](RawClient &) {
             CommandResult run = RunBatch(RemoteTrap(server.port) + " " + BuildDir() + "/m32/early_segv", "go\nquit\n",
                                     "timeout -s KILL 10");
             return run.output.find(kNotLoaded) != std::string::npos;
         }},
    };
    for (const Row &r : rows) {
        RawClient peer;  // stays connected while the real debugger comes
        EXPECT_TRUE(r.act(peer)) << r.peer;
        auto start = std::chrono::steady_clock::now();
        CommandResult run = RunBatch(RemoteTrap(server.port) + " " + Program(), Scenario(), "timeout -s KILL 20");
        // The server lets a hostile peer go within its 3 s limits; a server
        // that held on to it would run the debugger into its 20 s kill. The
        // scenario itself can take several seconds on a loaded machine.
        EXPECT_LT(Since(start), 18.0) << r.peer;
        EXPECT_EQ(run.status, 0) << r.peer << ": " << run.output;
        EXPECT_EQ(CountOf(run.output, "Break on execute"), 2) << r.peer << ": " << run.output;
    }
    close(writer);
    std::system(("rm -rf " + std::string(folder)).c_str());
}
