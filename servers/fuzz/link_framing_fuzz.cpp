// libFuzzer target: what a peer puts on the IPX, NetBIOS and parallel-port
// links, through the real emulations of this machine. The first byte of an
// input chooses the link; the rest is
//   NetBIOS: packets of a session (u16 length, bytes each), the first the
//            session request, the others session messages, sent raw to a
//            listening name and taken with RECEIVE;
//   IPX:     datagrams (u16 length, bytes each) delivered to a socket with
//            a listen for a connection, sequenced-packet listens and plain
//            listens posted (the peer speaks for the connection it made);
//   parallel: bytes sent over a simulated cable to the server's end, which
//            takes them as packets (a one- or two-byte length, the data).
// Seeded with real sessions of the debugger: for IPX the datagrams ipxlink
// sent to a hurvell (as $KELMOR_IPX_LOG logged them), for the parallel port
// the packets parlink put on the cable ($KELMOR_PARALLEL_LOG), for NetBIOS
// a session request and the requests of the recorded TCP session
// client_reply/trap_target_breaks.bin as session messages.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipx/ipx.h"
#include "platform/netbios/netbios.h"
#include "platform/parport/parport.h"
#include "servers/common/link_wait.h"
#include "servers/parallel/par_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum Medium : uint8_t { kNetbios = 0, kIpx = 1, kParallel = 2, kMedia = 3 };

// The pieces of a payload made of u16-length-prefixed messages.
std::vector<Bytes> Messages(const uint8_t *data, size_t size) {
    std::vector<Bytes> out;
    size_t at = 0;
    while (size - at >= 2) {
        size_t n = static_cast<size_t>(data[at] | data[at + 1] << 8);
        at += 2;
        if (n > size - at) n = size - at;
        out.emplace_back(data + at, data + at + n);
        at += n;
    }
    return out;
}

// The debugger's end of the cable, in a process of its own: it sends what
// it is given, raw, and says when it is done.
struct CableSender {
    pid_t pid = -1;
    int orders = -1, done = -1;
};

CableSender &Sender();

// The meeting folder of the emulations for this run, removed at the end.
const std::string &Folder() {
    static char name[] = "/tmp/link_framing_fuzz_XXXXXX";
    static const std::string *folder = [] {
        if (mkdtemp(name) == nullptr) std::abort();
        setenv("KELMOR_NETBIOS_LAN", name, 1);
        setenv("KELMOR_IPX_NETWORK", name, 1);
        std::atexit([] {
            if (Sender().pid > 0) {
                kill(Sender().pid, SIGKILL);
                waitpid(Sender().pid, nullptr, 0);
            }
            std::system((std::string("rm -rf ") + name).c_str());
        });
        return new std::string(name);  // lives as long as the process
    }();
    return *folder;
}

// --- NetBIOS ----------------------------------------------------------------

void NetbiosSession(const std::vector<Bytes> &packets) {
    using netbios::NcbCommand;
    static netbios::Ncb listener;
    static bool named = false;
    auto issue = [](netbios::Ncb &ncb, NcbCommand c, bool noWait = false) {
        ncb.command = static_cast<uint8_t>(static_cast<uint8_t>(c) | (noWait ? netbios::kNoWait : 0));
        return netbios::NetBIOSCall(ncb);
    };
    if (!named) {
        std::memcpy(listener.name, "SFUZZ           ", netbios::kNameSize);
        std::memcpy(listener.callname, "CFUZZ           ", netbios::kNameSize);
        named = issue(listener, NcbCommand::AddName) == netbios::kNrcOk;
        if (!named) return;
    }
    if (issue(listener, NcbCommand::Listen, true) != netbios::kNrcOk) return;
    // The peer: the listening name's socket, written to raw.
    std::string path = Folder() + "/";
    static const char kHex[] = "0123456789abcdef";
    for (uint8_t c : listener.name) path += kHex[c >> 4], path += kHex[c & 15];
    path += ".sock";
    int peer = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), std::min(path.size(), sizeof a.sun_path - 1));
    if (connect(peer, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        for (const Bytes &p : packets)
            if (send(peer, p.data(), p.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) break;
    }
    shutdown(peer, SHUT_WR);
    for (int waited = 0; waited < 40 && listener.cmd_cplt.load() == netbios::kNrcPending; ++waited)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (listener.cmd_cplt.load() == netbios::kNrcPending) {
        netbios::Ncb cancel;
        cancel.buffer = reinterpret_cast<uint8_t *>(&listener);
        issue(cancel, NcbCommand::Cancel);
    } else if (listener.retcode == netbios::kNrcOk) {
        uint8_t buffer[1024];
        for (size_t i = 0; i <= packets.size(); ++i) {
            listener.buffer = buffer;
            listener.length = sizeof buffer;
            listener.rto = 1;
            uint8_t rc = issue(listener, NcbCommand::Receive);
            if (rc != netbios::kNrcOk && rc != netbios::kNrcIncomplete) break;
        }
        issue(listener, NcbCommand::HangUp);
    }
    close(peer);
}

// --- IPX --------------------------------------------------------------------

void IpxDatagrams(std::vector<Bytes> datagrams) {
    Folder();
    uint32_t task = 0;
    if (ipx::IPXInitialize(task, 20, 576) != 0) return;
    uint16_t socket = 0, peer = 0;
    if (ipx::IPXOpenSocket(task, socket, 0) != 0 || ipx::IPXOpenSocket(task, peer, 0) != 0) {
        ipx::IPXSPXDeinit(task);
        return;
    }
    constexpr size_t kBlocks = 5;
    struct Block {
        ipx::Ecb ecb;
        uint8_t header[ipx::kSpxHeaderSize];
        uint8_t data[512];
    };
    static Block sequenced[kBlocks], plain[2], connect;
    auto post = [&](Block &b, bool spx) {
        b.ecb.inUse.store(0);
        b.ecb.socket = socket;
        b.ecb.esr = nullptr;
        b.ecb.fragmentCount = 2;
        b.ecb.fragments[0] = {b.header, static_cast<uint16_t>(spx ? ipx::kSpxHeaderSize : ipx::kIpxHeaderSize)};
        b.ecb.fragments[1] = {b.data, sizeof b.data};
    };
    for (Block &b : sequenced) post(b, true), ipx::SPXListenForSequencedPacket(task, b.ecb);
    for (Block &b : plain) post(b, false), ipx::IPXListenForPacket(task, b.ecb);
    post(connect, true);
    connect.ecb.fragmentCount = 1;
    ipx::SPXListenForConnection(task, 0, 0, connect.ecb);
    uint8_t self[10];
    ipx::IPXGetInternetworkAddress(task, self);
    uint16_t connection = 0;
    for (Bytes &d : datagrams) {
        if (d.size() < ipx::kIpxHeaderSize) continue;
        // To this node's socket; a sequenced packet for the connection made.
        std::memcpy(&d[ipx::kDestinationAt + 4], self + 4, ipx::kNodeSize);
        ipx::PutBig16(&d[ipx::kDestinationAt + 10], socket);
        constexpr size_t kDestinationConnectionAt = 34;
        if (d[ipx::kPacketTypeAt] == ipx::kPacketTypeSpx && d.size() >= ipx::kSpxHeaderSize && connection != 0 &&
            ipx::GetBig16(&d[kDestinationConnectionAt]) != 0xFFFF)
            ipx::PutBig16(&d[kDestinationConnectionAt], connection);
        ipx::Ecb send;
        send.socket = peer;
        send.fragmentCount = 1;
        send.fragments[0] = {d.data(), static_cast<uint16_t>(d.size() > 0xFFFF ? 0xFFFF : d.size())};
        ipx::IPXSendPacket(task, send);
        ipx::IPXRelinquishControl();
        if (connect.ecb.inUse.load() == ipx::kFree && connect.ecb.completionCode == ipx::kDone)
            connection = ipx::GetBig16(connect.ecb.ipxWorkspace);
        for (Block &b : sequenced)
            if (b.ecb.inUse.load() == ipx::kFree) post(b, true), ipx::SPXListenForSequencedPacket(task, b.ecb);
        for (Block &b : plain)
            if (b.ecb.inUse.load() == ipx::kFree) post(b, false), ipx::IPXListenForPacket(task, b.ecb);
    }
    if (connection != 0) ipx::SPXAbortConnection(connection);
    for (Block &b : sequenced) ipx::IPXCancelEvent(task, b.ecb);
    for (Block &b : plain) ipx::IPXCancelEvent(task, b.ecb);
    ipx::IPXCancelEvent(task, connect.ecb);
    ipx::IPXSPXDeinit(task);
}

// --- parallel ---------------------------------------------------------------

CableSender &Sender() {
    static CableSender sender = [] {
        CableSender s;
        std::string cable = Folder() + "/cable";
        if (!parport::MakeCable(cable, parport::kCableByte)) return s;
        setenv("KELMOR_PARALLEL_CABLE", cable.c_str(), 1);
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return s;
        s.pid = fork();
        if (s.pid == 0) {
            close(toChild[1]), close(fromChild[0]);
            if (ParLink().LinkOpen("", false) != nullptr) _exit(1);
            while (ParLinkConnect() != nullptr) {
            }
            for (;;) {
                uint8_t head[2];
                if (read(toChild[0], head, 2) != 2) _exit(0);
                Bytes bytes(static_cast<size_t>(head[0] | head[1] << 8));
                size_t got = 0;
                while (got < bytes.size()) {
                    ssize_t n = read(toChild[0], bytes.data() + got, bytes.size() - got);
                    if (n <= 0) _exit(0);
                    got += static_cast<size_t>(n);
                }
                ParLinkSendRaw(bytes.data(), static_cast<uint16_t>(bytes.size()));
                if (write(fromChild[1], "d", 1) != 1) _exit(0);
            }
        }
        close(toChild[0]), close(fromChild[1]);
        s.orders = toChild[1];
        s.done = fromChild[0];
        // This end: the server's, waiting for the sender's call.
        if (ParLink().LinkOpen("", true) != nullptr) return s;
        while (!ParLink().LinkAccept()) {
        }
        return s;
    }();
    return sender;
}

void ParallelBytes(const uint8_t *data, size_t size) {
    CableSender &s = Sender();
    if (s.pid <= 0 || size == 0) return;
    if (size > 4096) size = 4096;
    uint8_t head[2] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
    linkwait::Resume();
    if (write(s.orders, head, 2) != 2 || write(s.orders, data, size) != static_cast<ssize_t>(size)) return;
    // Packets are taken until the sender is done: then the wait for more ends.
    std::atomic<bool> sent{false};
    std::thread watcher([&] {
        char d;
        if (read(s.done, &d, 1) == 1) sent = true;
        linkwait::Interrupt();
    });
    uint8_t buffer[1024];
    for (int packets = 0; packets < 4096; ++packets) {
        uint16_t n = ParLink().LinkReceive(buffer, sizeof buffer);
        if (n > sizeof buffer && linkwait::Interrupted()) break;
    }
    watcher.join();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    signal(SIGPIPE, SIG_IGN);
    switch (data[0] % kMedia) {
    case kNetbios: NetbiosSession(Messages(data + 1, size - 1)); break;
    case kIpx: IpxDatagrams(Messages(data + 1, size - 1)); break;
    default: ParallelBytes(data + 1, size - 1); break;
    }
    return 0;
}
