// libFuzzer target: what a link peer sends to a server. The bytes arrive on
// a connected socket and go through the TCP link's framing and the request
// loop to a trap that echoes every request. Nothing may crash, overrun or
// hang, whatever the lengths and codes say.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include "servers/common/server.h"
#include "servers/tcp/tcp_link.h"

namespace {

uint16_t EchoTrap(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount, const TrapMessagePiece *out) {
    if (inCount == 0 || outCount == 0) return 0;
    uint16_t n = in[0].length < out[0].length ? in[0].length : out[0].length;
    std::memcpy(out[0].data, in[0].data, n);
    return n;
}

ServerState *g_state = nullptr;

// The TCP link, except that no second debugger ever comes after a Suspend.
LinkInterface FuzzLink() {
    LinkInterface link = TcpLink();
    link.LinkAccept = [] {
        g_state->interrupted = 1;
        return false;
    };
    return link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const LinkInterface link = FuzzLink();
    static const ServerProgram program = {"fuzz", "", &link, nullptr, nullptr, nullptr, nullptr, nullptr};
    static ServerState s;
    g_state = &s;
    s.program = &program;
    s.showBox = [](const char *) {};
    s.trap = ServerTrap{};
    s.trap.request = EchoTrap;
    s.trap.version = TrapVersion{17, 1, 0};
    s.interrupted = 0;
    s.filesServiceKnown = false;
    s.allowCommands = size > 0 && (data[0] & 1);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    // The peer: sends the input, then takes every reply it provoked until the
    // server hangs up, as a debugger would. A server left with replies no one
    // takes would block in its send, which is not what is being tried here.
    std::thread peer([&] {
        size_t at = 0;
        while (at < size) {
            ssize_t n = write(pair[0], data + at, size - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        shutdown(pair[0], SHUT_WR);
        uint8_t sink[4096];
        while (read(pair[0], sink, sizeof sink) > 0) {
        }
    });
    TcpLinkAdoptConnection(pair[1]);
    while (ServerRequestLoop(s) == 0 && !s.interrupted) {
    }
    TcpLink().LinkHangUp();  // closes pair[1]: the peer sees the end
    peer.join();
    close(pair[0]);
    return 0;
}
