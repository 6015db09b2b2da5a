// libFuzzer target: what a server sends the debugger's client trap. The
// requests of a recorded session go through the trap's request entry while
// the server's side of the same session, mutated, comes over a connected
// socket through the TCP link's framing. Nothing may crash, overrun or
// hang, whatever the lengths and replies say. Seeded with sessions of the
// debugger with dostrel recorded by record_session.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <thread>

#include "dig/trap/trap_entries.h"
#include "servers/common/client_trap.h"
#include "servers/fuzz/session_record.h"
#include "servers/tcp/tcp_link.h"

namespace {

int g_socket = -1;

const char *Adopt(const char *) {
    TcpLinkAdoptConnection(g_socket);
    return nullptr;
}
bool NoReconnect(const char *) { return false; }

const ClientLink kClient = {"fuzz", &TcpLink(), Adopt, NoReconnect};

}  // namespace

const ClientLink &ThisClientLink() { return kClient; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<session_record::Record> records = session_record::Decode(data, size);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    // The server: everything it said, then the end of the connection, while
    // whatever the debugger sends is taken (so that neither side's writes
    // wait for the other's).
    std::thread server([&] {
        for (const auto &r : records) {
            if (r.direction != session_record::kFromServer || r.bytes.empty()) continue;
            if (send(pair[0], r.bytes.data(), r.bytes.size(), MSG_NOSIGNAL) <= 0) break;
        }
        shutdown(pair[0], SHUT_WR);
    });
    std::thread sink([&] {
        uint8_t taken[4096];
        while (read(pair[0], taken, sizeof taken) > 0) {
        }
    });
    g_socket = pair[1];
    char error[trap::kTrapErrorSize];
    TrapOrdinal2("", error, 0);
    static uint8_t reply[0x10000];
    for (const auto &r : records) {
        if (r.direction != session_record::kFromDebugger || r.bytes.empty()) continue;
        TrapMessagePiece in{const_cast<uint8_t *>(r.bytes.data()), static_cast<uint16_t>(r.bytes.size())};
        TrapMessagePiece out[2] = {{reply, 2}, {reply + 2, sizeof reply - 2}};
        if (TrapOrdinal4(1, &in, 2, out) == trap::kLinkFailed) break;
    }
    TrapOrdinal3();  // closes the connection: the server sees the end
    server.join();
    sink.join();
    close(pair[0]);
    return 0;
}
