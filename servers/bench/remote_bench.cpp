// Speed of the remote link on loopback: request round trips and memory
// read throughput, the debugger's trap client through tcplink.so and
// dostrel (serving trelm) against a gdb remote-protocol client talking to
// gdbserver on the same program in the same run. Both programs stop at the
// same break point after filling their block with bytes that do not
// compress; both sides run in alternating pairs and every reply is checked
// against those bytes. Run: KELMOR=<build> <build>/bench/remote_bench [pairs]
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

#include "dravik/h/literals.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "servers/tests/server_process.h"
#include "tests/bench/paired_runs.h"
#include "tests/traps/programs/random_fill.h"
#include "tests/traps/shell_output.h"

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

}  // namespace

int main(int argc, char **argv) {
    if (std::getenv("KELMOR") == nullptr) {
        std::fprintf(stderr, "set KELMOR to the build tree\n");
        return 2;
    }
    int pairs = argc > 1 ? std::atoi(argv[1]) : 7;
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
    return trips.ok && blocks.ok ? 0 : 1;
}
