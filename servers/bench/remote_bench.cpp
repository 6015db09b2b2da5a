// Speed of the remote link on loopback: request round trips and memory
// read throughput, the debugger's trap client through tcplink.so and
// dostrel (serving trelm) against a gdb remote-protocol client talking to
// gdbserver on the same program in the same run. Both programs stop at the
// same break point after filling their block with bytes that do not
// compress; both sides run in alternating pairs and every reply is checked
// against those bytes.
// Then assembly trace steps of the debugger itself through the link
// against gdb's stepi through gdbserver, from main of the same program:
// the requests per step are printed, and after each turn the instruction
// pointer, stack pointer and loop counter must equal on both sides.
// Run: KELMOR=<build> <build>/bench/remote_bench [pairs] [steps]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dravik/batch/headless_ui.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "dravik/wiring/engine_wiring.h"
#include "servers/tests/server_process.h"
#include "tests/bench/gdb_session.h"
#include "tests/bench/paired_runs.h"
#include "tests/bench/request_counts.h"
#include "tests/traps/programs/random_fill.h"
#include "tests/support/shell.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRoundTrips = 2000;
constexpr size_t kBlock = 1 << 20;
constexpr int kBlockRounds = 4;
constexpr size_t kWord = 4;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

uint32_t Symbol(const std::string &program, const char *name) {
    return static_cast<uint32_t>(std::strtoul(
        ShellOutput("nm " + program + " | awk '$3 == \"" + std::string(name) + "\" { print $1 }'").c_str(), nullptr, 16));
}

// The offset of the i-th word the round trips read: spread over the block.
size_t WordAt(int i) { return (static_cast<size_t>(i) * 4099 * kWord) % (kBlock - kWord); }

// A minimal client of gdb's remote serial protocol, as gdb itself speaks it
// to gdbserver (acknowledgements switched off, as gdb does).
struct RspClient {
    int fd = -1;
    bool acks = true;  // until QStartNoAckMode, every packet is acknowledged
    std::string pending;
    bool Connect(int port) {
        for (int i = 0; i < 200; ++i) {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                int on = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                return true;
            }
            close(fd);
            usleep(10000);
        }
        return false;
    }
    void Send(const std::string &body) {
        unsigned sum = 0;
        for (char c : body) sum += static_cast<unsigned char>(c);
        char tail[4];
        std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
        std::string packet = "$" + body + tail;
        send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
    }
    // The body of the next packet (acknowledgements skipped).
    std::string Receive() {
        for (;;) {
            size_t start = pending.find('$');
            size_t hash = start == std::string::npos ? start : pending.find('#', start);
            if (hash != std::string::npos && pending.size() >= hash + 3) {
                std::string body = pending.substr(start + 1, hash - start - 1);
                pending.erase(0, hash + 3);
                if (acks) send(fd, "+", 1, MSG_NOSIGNAL);
                return body;
            }
            char chunk[65536];
            ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return "";
            pending.append(chunk, static_cast<size_t>(n));
        }
    }
    std::string Ask(const std::string &body) {
        Send(body);
        return Receive();
    }
};

int Nibble(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// The bytes of a memory reply: hex pairs, run-length encoded as gdbserver
// sends them ("c*n" repeats c n - 29 more times). False for an error reply
// or one of another length. Kept lean: its time counts on gdbserver's side.
bool DecodeHex(const std::string &reply, uint8_t *out, size_t length) {
    if (reply.empty() || reply[0] == 'E') return false;
    size_t nibbles = 0;
    int last = 0;
    auto put = [&](int v) {
        if (nibbles / 2 >= length) return false;
        uint8_t &b = out[nibbles / 2];
        b = nibbles % 2 ? static_cast<uint8_t>(b | v) : static_cast<uint8_t>(v << 4);
        ++nibbles;
        return true;
    };
    for (size_t i = 0; i < reply.size(); ++i) {
        if (reply[i] == '*' && nibbles > 0 && i + 1 < reply.size()) {
            for (int n = reply[++i] - 29; n > 0; --n)
                if (!put(last)) return false;
        } else if (!put(last = Nibble(reply[i]))) {
            return false;
        }
    }
    return nibbles == 2 * length;
}

struct Gdbserver {
    pid_t pid = -1;
    RspClient c;
    size_t chunk = 0;
    bool Start(const std::string &program, uint32_t bump) {
        int port = FreePort();
        pid = fork();
        if (pid == 0) {
            freopen("/dev/null", "w", stderr);
            freopen("/dev/null", "w", stdout);
            std::string where = "127.0.0.1:" + std::to_string(port);
            execlp("gdbserver", "gdbserver", where.c_str(), program.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        if (!c.Connect(port)) return false;
        send(c.fd, "+", 1, 0);
        std::string supported = c.Ask("qSupported:multiprocess+;swbreak+;hwbreak+");
        c.Ask("QStartNoAckMode");
        c.acks = false;
        size_t at = supported.find("PacketSize=");
        size_t packetSize = at == std::string::npos ? 4000 : std::strtoul(supported.c_str() + at + 11, nullptr, 16);
        chunk = (packetSize - 8) / 2;  // hex doubles every byte
        c.Ask("?");
        char request[64];
        std::snprintf(request, sizeof request, "Z0,%x,1", bump);
        if (c.Ask(request) != "OK") return false;
        std::string stop = c.Ask("vCont;c");
        std::snprintf(request, sizeof request, "z0,%x,1", bump);
        return !stop.empty() && stop[0] == 'T' && c.Ask(request) == "OK";
    }
    bool Read(uint32_t address, size_t length, uint8_t *out) {
        for (size_t done = 0; done < length;) {
            size_t n = length - done < chunk ? length - done : chunk;
            char request[64];
            std::snprintf(request, sizeof request, "m%zx,%zx", address + done, n);
            if (!DecodeHex(c.Ask(request), out + done, n)) return false;
            done += n;
        }
        return true;
    }
    ~Gdbserver() {
        if (pid <= 0) return;
        c.Send("vKill;" + std::to_string(pid));
        close(c.fd);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};


// gdbserver serving any program gdb runs through it (extended-remote).
struct GdbserverMulti {
    pid_t pid = -1;
    int port = 0;
    bool Start() {
        port = FreePort();
        pid = fork();
        if (pid == 0) {
            freopen("/dev/null", "w", stderr);
            freopen("/dev/null", "w", stdout);
            std::string where = "127.0.0.1:" + std::to_string(port);
            // Started without a shell, as the debugger's trap starts it: a
            // shell would add to the environment, and move the stack.
            execlp("gdbserver", "gdbserver", "--multi", "--no-startup-with-shell", where.c_str(),
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        return pid > 0;
    }
    ~GdbserverMulti() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// Where a stepping turn ended: the same on both sides or it measured nothing.
// The stack pointer is taken from where it was at main: the two servers
// start the program with environments that differ in size.
struct StepEnd {
    unsigned long ip = 0, sp = 0, counter = 0;
    bool operator==(const StepEnd &) const = default;
};

std::string Hex(unsigned long v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", v);
    return text;
}

// The trace steps; false when a side's turns did not all end alike.
bool RemoteSteps(std::FILE *report, int pairs, int steps) {
    std::string program = BuildDir() + "/m32/run_spin";
    uint32_t main = Symbol(program, "main"), counter = Symbol(program, "counter");
    std::string count = "1000000";  // more calls than any turn steps through

    ServerProcess server;
    if (!server.Start({"-Trap=" + BuildDir() + "/binw/trelm.so", "-Once", "{port}"})) return false;
    InstallHeadlessUi();
    static char arg0[] = "dravik";
    std::string trap = "-tr=tcplink;127.0.0.1:" + std::to_string(server.port), prog = program;
    char *args[] = {arg0, trap.data(), prog.data(), count.data(), nullptr};
    DebuggerAppMain(4, args);
    RunQueuedCommands();
    if (!TrapLink().remote) {
        std::fprintf(report, "the debugger did not connect through the link\n");
        return false;
    }

    GdbserverMulti gdbserver;
    bench::GdbSession gdb;
    if (!gdbserver.Start() ||
        !gdb.Start(program, {"unset environment LINES", "unset environment COLUMNS",
                             "target extended-remote 127.0.0.1:" + std::to_string(gdbserver.port),
                             "set remote exec-file " + program, "break *" + Hex(main)}, {count})) {
        std::fprintf(report, "gdb did not start through gdbserver\n");
        return false;
    }

    auto run = [](const std::string &line) { RunTypedCommand(line.c_str()); };
    auto toMain = [&] {
        run("new");
        run("go " + Hex(main));
    };
    std::vector<StepEnd> oursEnd, gdbEnd;
    bench::Side ours = [&]() -> double {
        toMain();
        uint32_t atMain = CurrentSPAddress().offset;
        auto t0 = Clock::now();
        for (int i = 0; i < steps; ++i) run("trace/assembly/into");
        double s = Seconds(t0);
        uint32_t value = 0;
        if (TrapReqReadMem({counter, 0x2b}, &value, sizeof value) != sizeof value) return -1;
        oursEnd.push_back({CurrentIPAddress().offset, atMain - CurrentSPAddress().offset, value});
        return s;
    };
    std::string stepi = "stepi " + std::to_string(steps);
    bench::Side peer = [&]() -> double {
        unsigned long atMain = 0;
        if (!gdb.Command("run", nullptr) || !gdb.Value("$sp", atMain)) return -1;
        auto t0 = Clock::now();
        if (!gdb.Command(stepi, nullptr)) return -1;
        double s = Seconds(t0);
        StepEnd end;
        if (!gdb.Value("$pc", end.ip) || !gdb.Value("$sp", end.sp) || !gdb.Value("counter", end.counter)) return -1;
        end.sp = atMain - end.sp;
        gdbEnd.push_back(end);
        return s;
    };

    // An untimed turn counts what each step asks of the trap.
    toMain();
    bench::RequestCounts counts;
    counts.Start();
    for (int i = 0; i < steps; ++i) run("trace/assembly/into");
    counts.Stop();
    counts.Print(report, "requests per remote trace step", steps);

    bench::PairedTimes t = bench::RunPairs(pairs, ours, peer);
    FiniAll();
    server.Wait();
    bool same = !oursEnd.empty() && oursEnd.size() == gdbEnd.size();
    for (size_t i = 0; same && i < oursEnd.size(); ++i) same = oursEnd[i] == gdbEnd[i] && oursEnd[i] == oursEnd[0];
    std::string what = std::to_string(steps) + " trace steps through the link";
    if (!same) {
        std::fprintf(report, "%s: FAILED, the two sides ended in different states\n", what.c_str());
        for (size_t i = 0; i < oursEnd.size() || i < gdbEnd.size(); ++i) {
            StepEnd a = i < oursEnd.size() ? oursEnd[i] : StepEnd{}, b = i < gdbEnd.size() ? gdbEnd[i] : StepEnd{};
            std::fprintf(report, "  turn %zu: dravik ip %s sp main-%s counter %lu; gdb ip %s sp main-%s counter %lu\n", i + 1,
                         Hex(a.ip).c_str(), Hex(a.sp).c_str(), a.counter, Hex(b.ip).c_str(), Hex(b.sp).c_str(),
                         b.counter);
        }
        return false;
    }
    std::fprintf(report, "%s: both sides end at ip %s sp main-%s counter %lu\n", what.c_str(), Hex(oursEnd[0].ip).c_str(),
                 Hex(oursEnd[0].sp).c_str(), oursEnd[0].counter);
    bench::PrintPairs(what.c_str(), "dravik+tcplink+dostrel", "gdb+gdbserver", t, report);
    return t.ok;
}

}  // namespace

int main(int argc, char **argv) {
    WireEngine();
    if (std::getenv("KELMOR") == nullptr) {
        std::fprintf(stderr, "set KELMOR to the build tree\n");
        return 2;
    }
    int pairs = argc > 1 ? std::atoi(argv[1]) : 7;
    int steps = argc > 2 ? std::atoi(argv[2]) : 2000;
    std::string program = BuildDir() + "/m32/trap_target";
    uint32_t blob = Symbol(program, "blob"), bump = Symbol(program, "bump");
    std::vector<uint8_t> expected(kBlock);
    random_fill(expected.data(), expected.size());

    ServerProcess server;
    if (!server.Start({"-Trap=" + BuildDir() + "/binw/trelm.so", "-Once", "{port}"})) return 1;
    InstallUiServices(UiServices{});
    InitLiterals();
    char error[256];
    std::string trap = "tcplink;127.0.0.1:" + std::to_string(server.port);
    if (StartTrapOrError(trap.c_str(), error) != nullptr) return 1;
    std::string command = program + '\0' + '\0' + '\xff';
    uint32_t module = 0;
    if (TrapReqLoadProgram(command.data(), false, &module) != 0) return 1;
    uint32_t previous = TrapReqSetBreak({bump, 0x23});
    TrapReqGoStep(false);
    TrapReqClearBreak({bump, 0x23}, previous);

    Gdbserver peer;
    if (!peer.Start(program, bump)) {
        std::fprintf(stderr, "gdbserver did not reach bump\n");
        return 1;
    }

    uint8_t word[kWord];
    bench::Side oursTrips = [&]() -> double {
        double total = 0;
        for (int i = 0; i < kRoundTrips; ++i) {
            auto t0 = Clock::now();
            size_t got = TrapReqReadMem({blob + static_cast<uint32_t>(WordAt(i)), 0x2b}, word, kWord);
            total += Seconds(t0);
            if (got != kWord || std::memcmp(word, &expected[WordAt(i)], kWord) != 0) return -1;
        }
        return total;
    };
    bench::Side peerTrips = [&]() -> double {
        double total = 0;
        for (int i = 0; i < kRoundTrips; ++i) {
            auto t0 = Clock::now();
            bool got = peer.Read(blob + static_cast<uint32_t>(WordAt(i)), kWord, word);
            total += Seconds(t0);
            if (!got || std::memcmp(word, &expected[WordAt(i)], kWord) != 0) return -1;
        }
        return total;
    };
    std::vector<uint8_t> buffer(kBlock);
    bench::Side oursBlocks = [&]() -> double {
        double total = 0;
        for (int i = 0; i < kBlockRounds; ++i) {
            std::fill(buffer.begin(), buffer.end(), 0);
            auto t0 = Clock::now();
            size_t got = TrapReqReadMem({blob, 0x2b}, buffer.data(), kBlock);
            total += Seconds(t0);
            if (got != kBlock || buffer != expected) return -1;
        }
        return total;
    };
    bench::Side peerBlocks = [&]() -> double {
        double total = 0;
        for (int i = 0; i < kBlockRounds; ++i) {
            std::fill(buffer.begin(), buffer.end(), 0);
            auto t0 = Clock::now();
            bool got = peer.Read(blob, kBlock, buffer.data());
            total += Seconds(t0);
            if (!got || buffer != expected) return -1;
        }
        return total;
    };

    bench::PrintLoad("before");
    bench::PairedTimes trips = bench::RunPairs(pairs, oursTrips, peerTrips);
    bench::PairedTimes blocks = bench::RunPairs(pairs, oursBlocks, peerBlocks);
    bench::PrintLoad("after");
    std::printf("message size: tcplink+dostrel %u bytes, gdbserver %zu bytes of memory per packet\n",
                unsigned(TrapLink().maxMessage), peer.chunk);
    TrapReqKillProgram();
    StopTrap();
    server.Wait();
    std::string tripsWhat = std::to_string(kRoundTrips) + " reads of 4 bytes";
    std::string blocksWhat = std::to_string(kBlockRounds) + " reads of 1 MB";
    bench::PrintPairs(tripsWhat.c_str(), "tcplink+dostrel", "gdbserver", trips);
    bench::PrintPairs(blocksWhat.c_str(), "tcplink+dostrel", "gdbserver", blocks);

    // The debugger's log lines go nowhere; the figures go where standard
    // output pointed at the start.
    std::fflush(stdout);
    std::FILE *report = fdopen(dup(1), "w");
    if (report == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    bench::PrintLoad("before", report);
    bool stepped = RemoteSteps(report, pairs, steps);
    bench::PrintLoad("after", report);
    std::fclose(report);
    return trips.ok && blocks.ok && stepped ? 0 : 1;
}
