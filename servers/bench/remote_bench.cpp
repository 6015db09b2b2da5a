// Speed of the remote link on loopback: request round trips per second and
// memory read throughput, the debugger's trap client through tcplink.so and
// dostrel (serving trelm) against a gdb remote-protocol client talking to
// gdbserver on the same program in the same run. Prints both and the ratio.
// Run: KELMOR=<build> <build>/bench/remote_bench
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
#include <string>
#include <thread>
#include <vector>

#include "dravik/h/literals.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "servers/tests/server_process.h"
#include "tests/traps/shell_output.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRoundTrips = 20000;
constexpr size_t kBlock = 1 << 20;
constexpr int kBlockRounds = 20;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

uint32_t Symbol(const std::string &program, const char *name) {
    return static_cast<uint32_t>(std::strtoul(
        ShellOutput("nm " + program + " | awk '$3 == \"" + std::string(name) + "\" { print $1 }'").c_str(), nullptr, 16));
}

struct Rates {
    double roundTrips;  // per second
    double megabytes;   // per second
};

Rates MeasureOurs(const std::string &program, uint32_t calls, uint32_t blob) {
    ServerProcess server;
    if (!server.Start({"-Trap=" + BuildDir() + "/binw/trelm.so", "-Once", "{port}"})) return {0, 0};
    InstallUiServices(UiServices{});
    InitLiterals();
    char error[256];
    std::string trap = "tcplink;127.0.0.1:" + std::to_string(server.port);
    if (StartTrapOrError(trap.c_str(), error) != nullptr) return {0, 0};
    std::string command = program + '\0' + '\0' + '\xff';
    uint32_t module = 0;
    TrapReqLoadProgram(command.data(), false, &module);
    uint32_t value = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) TrapReqReadMem({calls, 0x2b}, &value, sizeof value);
    double trips = kRoundTrips / Seconds(t0);
    std::vector<uint8_t> buffer(kBlock);
    t0 = Clock::now();
    for (int i = 0; i < kBlockRounds; ++i) TrapReqReadMem({blob, 0x2b}, buffer.data(), buffer.size());
    double mb = kBlockRounds * (kBlock / 1048576.0) / Seconds(t0);
    TrapReqKillProgram();
    StopTrap();
    server.Wait();
    return {trips, mb};
}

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

Rates MeasureGdbserver(const std::string &program, uint32_t calls, uint32_t blob) {
    int port = FreePort();
    pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stderr);
        freopen("/dev/null", "w", stdout);
        std::string where = "127.0.0.1:" + std::to_string(port);
        execlp("gdbserver", "gdbserver", where.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    RspClient c;
    if (!c.Connect(port)) return {0, 0};
    send(c.fd, "+", 1, 0);
    std::string supported = c.Ask("qSupported:multiprocess+;swbreak+;hwbreak+");
    c.Ask("QStartNoAckMode");
    c.acks = false;
    size_t at = supported.find("PacketSize=");
    size_t packetSize = at == std::string::npos ? 4000 : std::strtoul(supported.c_str() + at + 11, nullptr, 16);
    c.Ask("?");
    char request[64];
    auto t0 = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
        std::snprintf(request, sizeof request, "m%x,4", calls);
        c.Ask(request);
    }
    double trips = kRoundTrips / Seconds(t0);
    size_t chunk = (packetSize - 8) / 2;  // hex doubles every byte
    t0 = Clock::now();
    size_t total = 0;
    for (int i = 0; i < kBlockRounds; ++i) {
        for (size_t done = 0; done < kBlock; done += chunk) {
            size_t n = kBlock - done < chunk ? kBlock - done : chunk;
            std::snprintf(request, sizeof request, "m%zx,%zx", blob + done, n);
            std::string reply = c.Ask(request);  // run-length encoded: count what was asked
            if (!reply.empty() && reply[0] != 'E') total += n;
        }
    }
    double mb = (total / 1048576.0) / Seconds(t0);
    c.Send("vKill;" + std::to_string(pid));
    close(c.fd);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return {trips, mb};
}

}  // namespace

int main() {
    if (std::getenv("KELMOR") == nullptr) {
        std::fprintf(stderr, "set KELMOR to the build tree\n");
        return 2;
    }
    std::string program = BuildDir() + "/m32/trap_target";
    uint32_t calls = Symbol(program, "calls"), blob = Symbol(program, "blob");
    Rates ours = MeasureOurs(program, calls, blob);
    Rates gdb = MeasureGdbserver(program, calls, blob);
    std::printf("request round trips per second: tcplink+dostrel %.0f, gdb protocol+gdbserver %.0f, ratio %.2f\n",
                ours.roundTrips, gdb.roundTrips, gdb.roundTrips > 0 ? ours.roundTrips / gdb.roundTrips : 0);
    std::printf("memory read MB/s:               tcplink+dostrel %.1f, gdb protocol+gdbserver %.1f, ratio %.2f\n",
                ours.megabytes, gdb.megabytes, gdb.megabytes > 0 ? ours.megabytes / gdb.megabytes : 0);
    return 0;
}
