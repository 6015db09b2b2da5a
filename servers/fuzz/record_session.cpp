// Records the seeds of client_reply_fuzz: stands between one debugger and a
// real server on loopback, passes every packet on unchanged, and writes the
// session (session_record.h) when the debugger hangs up.
//   record_session <port to listen on> <server's port> <seed file>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "servers/fuzz/session_record.h"

namespace {

// Relays framed packets between two loopback sockets, one at a time, and keeps a copy of each in
// memory. main waits for the debugger on the listening port, then dials the server; after that
// poll picks the side with data, Packet takes one whole packet from it, Append notes it and send
// passes it to the other side. The seed file is written after the loop, which ends when either
// side closes or fails.
int Listen(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 1) != 0) return -1;
    return fd;
}

int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 ? fd : -1;
}

bool ReadExact(int fd, uint8_t *p, size_t n) {
    // recv may return less than asked, so the loop runs until n is used up; n of 0 succeeds at
    // once, as a packet of length 0 needs.
    while (n > 0) {
        ssize_t got = recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got, n -= static_cast<size_t>(got);
    }
    return true;
}

// One framed packet from fd: its wire bytes (the length prefix first).
bool Packet(int fd, std::vector<uint8_t> &wire) {
    uint8_t head[2];
    if (!ReadExact(fd, head, 2)) return false;
    wire.assign(head, head + 2);
    // The length is little-endian and leaves out its own two bytes: 05 01 means 0x0105 = 261, so
    // wire grows to 263.
    wire.resize(2 + static_cast<size_t>(head[0] | head[1] << 8));
    return ReadExact(fd, wire.data() + 2, wire.size() - 2);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::cerr << "usage: record_session <port to listen on> <server's port> <seed file>\n";
        return 2;
    }
    int listener = Listen(std::atoi(argv[1]));
    int debugger = listener < 0 ? -1 : accept(listener, nullptr, nullptr);
    int server = Connect(std::atoi(argv[2]));
    if (debugger < 0 || server < 0) {
        std::cerr << "no debugger or no server\n";
        return 1;
    }
    std::vector<uint8_t> seed;
    pollfd ends[2] = {{debugger, POLLIN, 0}, {server, POLLIN, 0}};
    for (;;) {
        if (poll(ends, 2, -1) <= 0) continue;
        // Hang-ups and errors count as ready too: Packet then fails and ends the loop. With both
        // sides ready the debugger goes first, and the server's data shows again at the next poll.
        bool fromDebugger = ends[0].revents != 0;
        std::vector<uint8_t> wire;
        if (!Packet(fromDebugger ? debugger : server, wire)) break;
        if (fromDebugger) session_record::Append(seed, session_record::kFromDebugger, wire.data() + 2, wire.size() - 2);
        else session_record::Append(seed, session_record::kFromServer, wire.data(), wire.size());
        // MSG_NOSIGNAL turns a closed receiver into an error return; a SIGPIPE would end the
        // process before the seed is written.
        if (send(fromDebugger ? server : debugger, wire.data(), wire.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(wire.size()))
            break;
    }
    std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char *>(seed.data()),
                                                  static_cast<std::streamsize>(seed.size()));
    std::cout << seed.size() << " bytes\n";
    return 0;
}
