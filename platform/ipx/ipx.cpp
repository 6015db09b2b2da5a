// The IPX/SPX driver of this machine (see ipx.h).
#include "platform/ipx/ipx.h"
#include "platform/private_folder/private_folder.h"
#include "platform/packet_log/packet_log.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace ipx {
namespace {

constexpr const char *kNetworkVariable = "KELMOR_IPX_NETWORK";
constexpr const char *kDefaultNetworkStem = "kelmor-ipx";
constexpr const char *kLogVariable = "KELMOR_IPX_LOG";
// Transmit writes this network number into the source of each packet, and IPXGetLocalTarget
// refuses a destination on any other.
constexpr uint8_t kThisNetwork[4] = {0, 0, 0, 1};
constexpr uint8_t kBroadcast[kNodeSize] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// IPXOpenSocket tries this range from the low end up when the caller asks for socket 0.
constexpr uint16_t kFirstDynamicSocket = 0x4000;
constexpr uint16_t kLastDynamicSocket = 0x7FFF;
constexpr size_t kMaxSockets = 16;
constexpr size_t kMaxConnections = 8;
// The size of Poll's receive buffer; recv cuts a longer datagram to this length.
constexpr size_t kMaxDatagram = 2048;
constexpr size_t kMaxHeld = 16;  // packets a connection holds for its listens
// 1,000,000 / 18.2 is about 54945.
constexpr uint32_t kTickMicroseconds = 54945;  // 1/18.2 s
constexpr int kIdleMicroseconds = 200;
// 18 ticks are about one second between two probes of a peer.
constexpr uint16_t kWatchdogTicks = 18;
// A connection request goes again until the far end accepts it: a server
// between its sessions has no listen posted, and drops what arrives.
constexpr uint16_t kRequestRetryTicks = 4;

// SPX connection control and datastream types of the system packets.
constexpr uint8_t kSystemPacket = 0x80;
// A request carries 0x80 | 0x40 = 0xC0 and its acceptance 0x80 alone, but ArriveSpx knows a
// request by its destination id, not by these bits.
constexpr uint8_t kAckRequest = 0x40;
constexpr uint8_t kTerminate = 0xFE;
constexpr size_t kSourceConnectionAt = 32;
constexpr size_t kDestinationConnectionAt = 34;
// Stands for the far end's id until it is learned. NewConnection never gives it out, so as a
// destination id it can only mean a connection request.
constexpr uint16_t kUnknownConnection = 0xFFFF;

// The advertisement's fields.
constexpr size_t kSapOperationAt = 30;
constexpr size_t kSapTypeAt = 32;
constexpr size_t kSapNameAt = 34;
constexpr size_t kSapNameSize = 48;
constexpr size_t kSapAddressAt = 82;
constexpr size_t kSapHopsAt = 94;
// The fields run without gaps: the name at 34 plus 48 bytes ends at 82, the address takes 12 to
// 94, and the hops take 2 to 96.
constexpr size_t kSapSize = 96;
constexpr uint16_t kSapGeneralResponse = 2;
constexpr uint16_t kSapUnreachable = 16;

// A slot of the fixed socket table. The lists hold bare pointers to the caller's blocks, so a
// posted block must stay alive until it completes or is cancelled, and one with a service routine
// until that has run.
struct Socket {
    bool open = false;
    uint16_t number = 0;
    int fd = -1;
    // Served oldest first, and shared by all SPX connections on the socket.
    std::deque<Ecb *> listens;            // IPX listens, or SPX listens for packets
    std::deque<Ecb *> connectionListens;  // SPX listens for connections
};

// One end of an SPX connection. The requesting side starts with establishing set and the accepting
// side without it; either may become ended, and the slot is free again once used is cleared.
struct Connection {
    bool used = false;
    // An ended connection keeps its slot so that held packets can still be read and later listens
    // learn of the end, until the caller terminates or aborts it or closes the socket.
    bool ended = false;
    uint16_t id = 0;
    uint16_t socket = 0;
    // The accepting side takes this from the request's source, the requesting side from the
    // destination in the caller's header.
    uint8_t remote[kAddressSize] = {};
    uint16_t remoteId = kUnknownConnection;
    // Counts data packets only; system packets leave the header field zero.
    uint16_t sequence = 0;
    // The caller's block while the request is unanswered. Non-null keeps Poll repeating the
    // request, holds off the watchdog and makes SPXSendSequencedPacket refuse to send.
    Ecb *establishing = nullptr;
    uint16_t requestedAt = 0;
    uint16_t watchedAt = 0;
    // Whole packets, headers included, in order of arrival.
    std::deque<std::vector<uint8_t>> held;
};

// The whole state of the driver in this process. Nothing here takes a lock, so the calls must come
// from one thread at a time.
struct Driver {
    bool running = false;
    uint8_t node[kNodeSize] = {};
    std::string dir;
    Socket sockets[kMaxSockets];
    Connection connections[kMaxConnections];
    uint16_t nextConnection = 1;
    std::vector<Ecb *> scheduled;
    std::deque<Ecb *> completed;  // their routines run on the next relinquish
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
} g_driver;

// Two upper-case digits for each byte; Broadcast counts on this fixed width when it reads a node
// back from a file name.
std::string Hex(const uint8_t *p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

// This path is the address itself: a sender in another process builds the same string to reach the
// socket. Node 02 00 00 00 12 34 with socket 0x4000 gives "020000001234.4000".
std::string SocketPath(const uint8_t *node, uint16_t socket) {
    char b[8];
    std::snprintf(b, sizeof b, ".%04X", socket);
    return g_driver.dir + "/" + Hex(node, kNodeSize) + b;
}

Socket *FindSocket(uint16_t number) {
    for (Socket &s : g_driver.sockets)
        if (s.open && s.number == number) return &s;
    return nullptr;
}

Connection *FindConnection(uint16_t id) {
    for (Connection &c : g_driver.connections)
        if (c.used && c.id == id) return &c;
    return nullptr;
}

// The code is stored before the release store of kFree, so a thread that reads kFree with acquire
// order also sees the code and the received bytes. The service routine is only queued here and
// runs at the end of Poll, never in the middle of a loop over the driver's lists.
void Complete(Ecb &ecb, uint8_t code) {
    ecb.completionCode = code;
    ecb.inUse.store(kFree, std::memory_order_release);
    if (ecb.esr) g_driver.completed.push_back(&ecb);
}

// The fragments' bytes as one packet.
std::vector<uint8_t> Gather(const Ecb &ecb) {
    std::vector<uint8_t> packet;
    // The count comes from the caller, while the block has room for two fragments, so the rest of
    // a larger count is ignored.
    for (uint16_t i = 0; i < ecb.fragmentCount && i < 2; ++i) {
        const auto *p = static_cast<const uint8_t *>(ecb.fragments[i].address);
        if (p) packet.insert(packet.end(), p, p + ecb.fragments[i].size);
    }
    return packet;
}

// Spreads a packet over the fragments: kOverflow when it does not fit.
uint8_t Scatter(Ecb &ecb, const std::vector<uint8_t> &packet) {
    // A 50-byte packet over fragments of 42 and 4 bytes leaves at = 46, so the first 46 bytes are
    // kept and the answer is kOverflow. A fragment without an address still uses up its size, and
    // its bytes are dropped.
    size_t at = 0;
    for (uint16_t i = 0; i < ecb.fragmentCount && i < 2 && at < packet.size(); ++i) {
        auto *p = static_cast<uint8_t *>(ecb.fragments[i].address);
        size_t n = std::min<size_t>(ecb.fragments[i].size, packet.size() - at);
        if (p) std::memcpy(p, packet.data() + at, n);
        at += n;
    }
    return at == packet.size() ? kDone : kOverflow;
}

void Log(const std::vector<uint8_t> &packet) { AppendPacketLog(kLogVariable, packet.data(), packet.size()); }

// Type 4 and the name NAME give "0004.NAME", so the same name may be filed under several types.
std::string BinderyPath(const char *name, uint16_t type) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X.", type);
    return g_driver.dir + "/bindery/" + b + name;
}

// A name that is a plain file name of the bindery folder.
bool SafeName(const char *name) {
    // The name comes from a packet or a caller and becomes part of a path; a slash would lead out
    // of the bindery folder.
    return std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The file server's side of SAP: an advertisement files the address under
// its name; one with 16 hops takes it away, when it is the same address.
void FileAdvertisement(const std::vector<uint8_t> &packet) {
    // The size check comes first and covers every field read below, the last being the hops at 94
    // and 95.
    if (packet.size() < kSapSize || GetBig16(&packet[kSapOperationAt]) != kSapGeneralResponse) return;
    // The extra zero byte ends a name that fills all 48 bytes of its field.
    char name[kSapNameSize + 1] = {};
    std::memcpy(name, &packet[kSapNameAt], kSapNameSize);
    if (!SafeName(name)) return;
    ::mkdir((g_driver.dir + "/bindery").c_str(), 0700);
    std::string path = BinderyPath(name, GetBig16(&packet[kSapTypeAt]));
    const uint8_t *address = &packet[kSapAddressAt];
    if (GetBig16(&packet[kSapHopsAt]) >= kSapUnreachable) {
        uint8_t filed[kAddressSize];
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) return;
        // A withdrawal must carry the filed address, so a service going away does not remove the
        // entry of another that has since taken the name.
        bool same = std::fread(filed, 1, kAddressSize, f) == kAddressSize && std::memcmp(filed, address, kAddressSize) == 0;
        std::fclose(f);
        if (same) ::unlink(path.c_str());
        return;
    }
    // The new address is written beside the entry and renamed over it in one step, so
    // NWReadPropertyValue does not open a half-written file. The node in the temporary name keeps
    // two processes from writing the same one.
    std::string temporary = path + "." + Hex(g_driver.node, kNodeSize);
    if (FILE *f = std::fopen(temporary.c_str(), "wb")) {
        std::fwrite(address, 1, kAddressSize, f);
        std::fclose(f);
        std::rename(temporary.c_str(), path.c_str());
    }
}

bool SendDatagram(const uint8_t *node, uint16_t socket, const std::vector<uint8_t> &packet, int fd) {
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    std::string path = SocketPath(node, socket);
    // The path must leave room for its ending zero, which the cleared structure supplies.
    if (path.size() >= sizeof to.sun_path) return false;
    std::memcpy(to.sun_path, path.c_str(), path.size());
    // Does not wait: a receiver whose queue is full counts as a failed send, just like a missing
    // one.
    return ::sendto(fd, packet.data(), packet.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&to), sizeof to) ==
           static_cast<ssize_t>(packet.size());
}

// An empty datagram, which every receiver drops, reaches a bound socket.
bool Alive(const uint8_t *node, uint16_t socket, int fd) {
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    std::string path = SocketPath(node, socket);
    if (path.size() >= sizeof to.sun_path) return false;
    std::memcpy(to.sun_path, path.c_str(), path.size());
    // EAGAIN means the receiver's queue is full, so there is still a socket behind the path.
    return ::sendto(fd, "", 0, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 || errno == EAGAIN;
}

// Every socket of that number on the network.
void Broadcast(uint16_t socket, const std::vector<uint8_t> &packet, int fd) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%04X", socket);
    if (auto *d = ::opendir(g_driver.dir.c_str())) {
        while (auto *e = ::readdir(d)) {
            std::string n = e->d_name;
            // A socket's file name is 12 hex digits plus a suffix of 5, 17 characters in all, such
            // as "020000001234.0452"; other entries, the bindery folder among them, are passed
            // over.
            if (n.size() == 2 * kNodeSize + 5 && n.compare(2 * kNodeSize, 5, suffix) == 0) {
                uint8_t node[kNodeSize];
                for (size_t i = 0; i < kNodeSize; ++i) node[i] = static_cast<uint8_t>(std::stoi(n.substr(2 * i, 2), nullptr, 16));
                // The result is ignored, so one full or abandoned socket does not stop the rest.
                // The sender's own socket gets a copy too if it has this number.
                SendDatagram(node, socket, packet, fd);
            }
        }
        ::closedir(d);
    }
}

// Sends the packet from the socket to the header's destination, with the
// header's length and source set as the driver sets them.
bool Transmit(uint16_t from, std::vector<uint8_t> &packet) {
    Socket *s = FindSocket(from);
    if (!s || packet.size() < kIpxHeaderSize) return false;
    // The header is completed in the gathered copy; the caller's fragments keep what they had.
    PutBig16(&packet[kLengthAt], static_cast<uint16_t>(packet.size()));
    std::memcpy(&packet[kSourceAt], kThisNetwork, 4);
    std::memcpy(&packet[kSourceAt + 4], g_driver.node, kNodeSize);
    PutBig16(&packet[kSourceAt + 10], from);
    // Logged before sending, so a packet that then reaches no one is in the log as well.
    Log(packet);
    const uint8_t *node = &packet[kDestinationAt + 4];
    uint16_t socket = GetBig16(&packet[kDestinationAt + 10]);
    // The sending process files the advertisement itself, so no server has to listen on the SAP
    // socket.
    if (socket == kSapSocket) FileAdvertisement(packet);
    if (std::memcmp(node, kBroadcast, kNodeSize) == 0) {
        // A broadcast counts as sent even when no socket has that number.
        Broadcast(socket, packet, s->fd);
        return true;
    }
    return SendDatagram(node, socket, packet, s->fd);
}

// A bare header without data; Transmit adds the length and source. While remoteId is still
// kUnknownConnection the packet is a connection request.
std::vector<uint8_t> SystemPacket(const Connection &c, uint8_t control, uint8_t datastream) {
    std::vector<uint8_t> p(kSpxHeaderSize, 0);
    p[kPacketTypeAt] = kPacketTypeSpx;
    std::memcpy(&p[kDestinationAt], c.remote, kAddressSize);
    p[kConnectionControlAt] = control;
    p[kDatastreamAt] = datastream;
    PutBig16(&p[kSourceConnectionAt], c.id);
    PutBig16(&p[kDestinationConnectionAt], c.remoteId);
    return p;
}

Connection *NewConnection(uint16_t socket) {
    for (Connection &c : g_driver.connections) {
        if (c.used) continue;
        // Clears what the slot's last user left, such as held packets and the ended flag.
        c = Connection{};
        c.used = true;
        c.socket = socket;
        c.id = g_driver.nextConnection++;
        // After 0xFFFE the next id would be 0xFFFF, so the count returns to 1; neither 0 nor
        // kUnknownConnection is given out.
        if (g_driver.nextConnection == kUnknownConnection) g_driver.nextConnection = 1;
        return &c;
    }
    return nullptr;
}

// Hands held packets of the socket's connections to its posted listens.
void Deliver(Socket &s) {
    for (Connection &c : g_driver.connections) {
        if (!c.used || c.socket != s.number) continue;
        while (!c.held.empty() && !s.listens.empty()) {
            Ecb *e = s.listens.front();
            s.listens.pop_front();
            // The packet is copied out before pop_front destroys it.
            Complete(*e, Scatter(*e, c.held.front()));
            c.held.pop_front();
        }
        // The end shows only once the held packets are gone, so data that came before it is read
        // first.
        while (c.ended && c.held.empty() && !s.listens.empty()) {
            Ecb *e = s.listens.front();
            s.listens.pop_front();
            Complete(*e, kTerminatedByPeer);
        }
    }
}

void ArriveSpx(Socket &s, std::vector<uint8_t> &packet) {
    if (packet.size() < kSpxHeaderSize) return;
    uint8_t control = packet[kConnectionControlAt];
    uint16_t to = GetBig16(&packet[kDestinationConnectionAt]);
    uint16_t from = GetBig16(&packet[kSourceConnectionAt]);
    if (to == kUnknownConnection) {  // a connection request
        // Dropped without an answer; the requesting side's Poll sends the request again.
        if (s.connectionListens.empty()) return;
        Connection *c = NewConnection(s.number);
        // With the connection table full the request is dropped but the listen stays posted, so a
        // later retry can still succeed.
        if (!c) return;
        std::memcpy(c->remote, &packet[kSourceAt], kAddressSize);
        // Must be set before the acknowledgement is built, since that carries it as its
        // destination id.
        c->remoteId = from;
        std::vector<uint8_t> ack = SystemPacket(*c, kSystemPacket, 0);
        Transmit(s.number, ack);
        Ecb *e = s.connectionListens.front();
        s.connectionListens.pop_front();
        // This is how the accepting caller learns its connection id: the first two bytes of the
        // workspace, high-order byte first.
        PutBig16(e->ipxWorkspace, c->id);
        Scatter(*e, packet);  // the request's header, as far as the block holds it
        Complete(*e, kDone);
        return;
    }
    Connection *c = FindConnection(to);
    // A packet must come in on the connection's own socket and from the id of its peer; until that
    // id is known, any is taken.
    if (!c || c->socket != s.number || (c->remoteId != kUnknownConnection && c->remoteId != from)) return;
    // The first packet back accepts the request and brings the peer's id. A system packet has then
    // done its work, while a data packet goes on to be held and delivered.
    if (c->establishing) {
        c->remoteId = from;
        Ecb *e = c->establishing;
        c->establishing = nullptr;
        Complete(*e, kDone);
        if (control & kSystemPacket) return;
    }
    // Tested before the system bit, because SPXTerminateConnection sends this type with that bit
    // set and the next branch would drop it.
    if (packet[kDatastreamAt] == kTerminate) {
        c->ended = true;
    } else if (control & kSystemPacket) {
        return;
    } else if (c->held.size() < kMaxHeld) {
        // Held even when a listen is waiting; Deliver below hands it on at once, and the single
        // path keeps packets in order.
        c->held.push_back(packet);
    } else {
        c->ended = true;  // a peer that floods the connection loses it
        c->held.clear();
    }
    Deliver(s);
}

void Arrive(Socket &s, std::vector<uint8_t> &packet) {
    if (packet.size() < kIpxHeaderSize) return;
    if (packet[kPacketTypeAt] == kPacketTypeSpx) {
        ArriveSpx(s, packet);
        return;
    }
    // Plain IPX holds nothing: a packet that finds no listen posted is lost.
    if (s.listens.empty()) return;
    Ecb *e = s.listens.front();
    s.listens.pop_front();
    // Leaves the sender's node in the block, ready for a reply.
    std::memcpy(e->immediateAddress, &packet[kSourceAt + 4], kNodeSize);
    Complete(*e, Scatter(*e, packet));
}

void Remove(std::deque<Ecb *> &list, Ecb *ecb) {
    for (auto i = list.begin(); i != list.end(); ++i)
        if (*i == ecb) {
            // The erase makes the iterator invalid, so the loop has to stop here.
            list.erase(i);
            return;
        }
}

// Posts the block on its socket's list; without the socket it fails at once.
Socket *PostListen(Ecb &ecb, std::deque<Ecb *> Socket::*list) {
    // The member pointer picks the packet list or the connection list; a null answer tells the
    // caller that the block has already completed.
    Socket *s = FindSocket(ecb.socket);
    if (!s) {
        Complete(ecb, kSocketFailed);
        return nullptr;
    }
    ecb.inUse.store(kListening);
    (s->*list).push_back(&ecb);
    return s;
}

void Poll() {
    uint8_t buffer[kMaxDatagram];
    for (Socket &s : g_driver.sockets) {
        if (!s.open) continue;
        for (;;) {
            // An empty datagram, the watchdog's probe, also ends this loop; what is queued behind
            // it waits for the next Poll.
            ssize_t n = ::recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            std::vector<uint8_t> packet(buffer, buffer + n);
            Arrive(s, packet);
        }
    }
    uint16_t now = IPXGetIntervalMarker(0);
    for (Connection &c : g_driver.connections) {
        // The unsigned 16-bit difference survives the marker's wrap: now = 2 and requestedAt =
        // 65534 give 4, so the request is due.
        if (!c.used || !c.establishing || static_cast<uint16_t>(now - c.requestedAt) < kRequestRetryTicks) continue;
        c.requestedAt = now;
        std::vector<uint8_t> request = SystemPacket(c, kSystemPacket | kAckRequest, 0);
        Transmit(c.socket, request);
    }
    // The watchdog: a peer whose socket went away has ended the connection.
    for (Connection &c : g_driver.connections) {
        // A connection still being established is left out, since its far end may not be ready to
        // accept yet.
        if (!c.used || c.ended || c.establishing || static_cast<uint16_t>(now - c.watchedAt) < kWatchdogTicks) continue;
        c.watchedAt = now;
        Socket *s = FindSocket(c.socket);
        // In the 12-byte address the node starts at byte 4 and the socket number at byte 10.
        if (!s || Alive(c.remote + 4, GetBig16(c.remote + 10), s->fd)) continue;
        c.ended = true;
        Deliver(*s);
    }
    for (size_t i = 0; i < g_driver.scheduled.size();) {
        Ecb *e = g_driver.scheduled[i];
        // The signed difference handles the wrap: due at 10 with now = 65530 gives -16, not yet
        // due. A delay of more than 32768 ticks would look already past.
        if (static_cast<int16_t>(now - e->dueTick) >= 0) {
            // The index stays put, because the next block slides into this place.
            g_driver.scheduled.erase(g_driver.scheduled.begin() + static_cast<long>(i));
            Complete(*e, kDone);
        } else {
            ++i;
        }
    }
    // Routines run last, when the loops above are finished, so they are free to post, send or
    // cancel. Blocks that complete meanwhile join the queue and are served in this same loop.
    while (!g_driver.completed.empty()) {
        Ecb *e = g_driver.completed.front();
        g_driver.completed.pop_front();
        if (e->esr) e->esr(e);
    }
}

}  // namespace

// An empty variable counts as unset.
std::string NetworkDirectory() {
    if (const char *dir = std::getenv(kNetworkVariable); dir && *dir) return dir;
    return PrivateFolder(kDefaultNetworkStem);
}

std::string NetworkProblem() {
    std::string dir = NetworkDirectory();
    // A folder named on purpose is the user's choice; the default one is
    // checked, since another user could have made it first.
    if (const char *named = std::getenv(kNetworkVariable); named && *named) {
        struct stat st {};
        return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "" : "the folder " + dir + " is not a folder";
    }
    return PrivateFolderProblem(dir);
}

int IPXInitialize(uint32_t &taskId, uint16_t, uint16_t) {
    // A repeated call while running keeps the folder and node and just succeeds.
    if (!g_driver.running) {
        if (!NetworkProblem().empty()) return kSocketFailed;
        // Read once here; a later change of the environment does not move a running driver.
        g_driver.dir = NetworkDirectory();
        uint32_t pid = static_cast<uint32_t>(::getpid());
        // The process id fills the last four bytes, so processes running side by side get
        // different nodes: id 4660 (0x1234) gives 02 00 00 00 12 34. The leading 02 also keeps a
        // node from equalling the broadcast address.
        uint8_t node[kNodeSize] = {0x02, 0x00, static_cast<uint8_t>(pid >> 24), static_cast<uint8_t>(pid >> 16),
                                   static_cast<uint8_t>(pid >> 8), static_cast<uint8_t>(pid)};
        std::memcpy(g_driver.node, node, kNodeSize);
        g_driver.running = true;
    }
    taskId = 1;
    return 0;
}

int SPXInitialize(uint32_t, uint16_t, uint16_t, uint8_t &major, uint8_t &minor, uint16_t &maxConnections,
                  uint16_t &available) {
    major = 1;
    minor = 0;
    maxConnections = available = kMaxConnections;
    // SPX reports itself present only after IPXInitialize has succeeded.
    return g_driver.running ? 0xFF : 0;
}

void IPXSPXDeinit(uint32_t) {
    for (Socket &s : g_driver.sockets)
        if (s.open) IPXCloseSocket(0, s.number);
    g_driver.scheduled.clear();
    // Closing the sockets has just queued the routines of cancelled blocks; clearing the queue
    // means they are not called.
    g_driver.completed.clear();
    g_driver.running = false;
}

int IPXOpenSocket(uint32_t, uint16_t &socket, uint8_t) {
    if (!g_driver.running) return kSocketFailed;
    Socket *slot = nullptr;
    for (Socket &s : g_driver.sockets)
        if (!s.open) slot = &s;
    if (!slot) return kSocketFailed;
    // Close-on-exec keeps a program started by this process from holding the socket open.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kSocketFailed;
    // A given number is tried once; 0 walks the dynamic range until a bind succeeds.
    for (uint16_t n = socket ? socket : kFirstDynamicSocket; n <= (socket ? socket : kLastDynamicSocket); ++n) {
        if (FindSocket(n)) continue;
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        std::string path = SocketPath(g_driver.node, n);
        // Every number gives a path of the same length, so trying another would not help.
        if (path.size() >= sizeof at.sun_path) break;
        std::memcpy(at.sun_path, path.c_str(), path.size());
        ::unlink(path.c_str());  // left by an earlier process of the same id
        if (::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0) {
            *slot = Socket{};
            slot->open = true;
            slot->number = n;
            slot->fd = fd;
            socket = n;
            return 0;
        }
    }
    ::close(fd);
    return kSocketFailed;
}

void IPXCloseSocket(uint32_t, uint16_t socket) {
    Socket *s = FindSocket(socket);
    if (!s) return;
    // Pending listens are cancelled before the slot is reset, which empties both lists.
    for (Ecb *e : s->listens) Complete(*e, kCancelled);
    for (Ecb *e : s->connectionListens) Complete(*e, kCancelled);
    // The connections go without a word to their peers, whose watchdogs find the socket gone.
    for (Connection &c : g_driver.connections)
        if (c.used && c.socket == socket) c.used = false;
    ::close(s->fd);
    ::unlink(SocketPath(g_driver.node, socket).c_str());
    *s = Socket{};
}

void IPXSendPacket(uint32_t, Ecb &ecb) {
    std::vector<uint8_t> packet = Gather(ecb);
    // The send is finished before this returns, so the block is free at once; only its service
    // routine waits for the next relinquish.
    Complete(ecb, Transmit(ecb.socket, packet) ? kDone : kUndeliverable);
}

void IPXListenForPacket(uint32_t, Ecb &ecb) { PostListen(ecb, &Socket::listens); }

void IPXScheduleIPXEvent(uint32_t, uint16_t ticks, Ecb &ecb) {
    ecb.inUse.store(kScheduled);
    // The sum wraps at 16 bits like the marker it is compared with; 0 ticks makes the block
    // complete in the next Poll.
    ecb.dueTick = static_cast<uint16_t>(IPXGetIntervalMarker(0) + ticks);
    g_driver.scheduled.push_back(&ecb);
}

int IPXCancelEvent(uint32_t, Ecb &ecb) {
    if (ecb.inUse.load() == kFree) return 0xF9;  // not cancellable: it completed
    // The block does not say where it waits, so every list that could hold it is searched.
    for (Socket &s : g_driver.sockets) {
        Remove(s.listens, &ecb);
        Remove(s.connectionListens, &ecb);
    }
    for (size_t i = 0; i < g_driver.scheduled.size(); ++i)
        if (g_driver.scheduled[i] == &ecb) g_driver.scheduled.erase(g_driver.scheduled.begin() + static_cast<long>(i));
    for (Connection &c : g_driver.connections)
        if (c.establishing == &ecb) c.establishing = nullptr;
    // Set directly rather than through Complete, so a cancelled block's service routine is not
    // called.
    ecb.completionCode = kCancelled;
    ecb.inUse.store(kFree);
    return 0;
}

// Gives the driver time: waits until a datagram reaches an open socket or
// the idle time passes, so a caller polling its control blocks answers a
// packet as soon as it arrives instead of after a fixed sleep.
void IPXRelinquishControl() {
    // Runs before the wait, so due timers and queued routines are served even when no datagram
    // comes.
    Poll();
    pollfd fds[kMaxSockets];
    nfds_t count = 0;
    for (const Socket &s : g_driver.sockets)
        if (s.open) fds[count++] = pollfd{s.fd, POLLIN, 0};
    if (count == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(kIdleMicroseconds));
        return;
    }
    // 200 microseconds are 200,000 nanoseconds, the longest this waits.
    timespec idle{0, kIdleMicroseconds * 1000L};
    if (::ppoll(fds, count, &idle, nullptr) > 0) Poll();
}

uint16_t IPXGetIntervalMarker(uint32_t) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_driver.start);
    // Whole ticks since the driver's start, cut to 16 bits: the marker wraps after 65536 ticks,
    // about an hour, so compare markers only by difference.
    return static_cast<uint16_t>(us.count() / kTickMicroseconds);
}

// Ten bytes, network and node; the socket number is not included.
void IPXGetInternetworkAddress(uint32_t, uint8_t address[10]) {
    std::memcpy(address, kThisNetwork, 4);
    std::memcpy(address + 4, g_driver.node, kNodeSize);
}

int IPXGetLocalTarget(uint32_t, const uint8_t destination[kAddressSize], uint8_t immediate[kNodeSize],
                      int &transportTicks) {
    // The network number must match exactly; 0 is refused as well.
    if (std::memcmp(destination, kThisNetwork, 4) != 0) return 0xFA;  // no route beyond this network
    std::memcpy(immediate, destination + 4, kNodeSize);
    transportTicks = 1;
    return 0;
}

// IPXGetLocalTarget keeps no state, so there is nothing to release.
void IPXDisconnectFromTarget(uint32_t, const uint8_t *) {}

void SPXListenForConnection(uint32_t, uint8_t, uint8_t, Ecb &ecb) { PostListen(ecb, &Socket::connectionListens); }

int SPXEstablishConnection(uint32_t, uint8_t, uint8_t, uint16_t &connectionId, Ecb &ecb) {
    Socket *s = FindSocket(ecb.socket);
    std::vector<uint8_t> header = Gather(ecb);
    // The early failures here and just below leave the block untouched, so the caller must check
    // the returned code and not wait for a completion.
    if (!s || header.size() < kSpxHeaderSize) return kSocketFailed;
    Connection *c = NewConnection(s->number);
    if (!c) return kConnectionFailed;
    std::memcpy(c->remote, &header[kDestinationAt], kAddressSize);
    // Only the destination is taken from the caller's header; the request itself is built afresh.
    std::vector<uint8_t> request = SystemPacket(*c, kSystemPacket | kAckRequest, 0);
    ecb.inUse.store(kSending);
    c->establishing = &ecb;
    c->requestedAt = IPXGetIntervalMarker(0);
    connectionId = c->id;
    // When no socket is there to take the request, the slot is freed and the failure shows twice,
    // in the block and in the returned code.
    if (!Transmit(s->number, request)) {
        c->used = false;
        c->establishing = nullptr;
        Complete(ecb, kConnectionFailed);
        return kConnectionFailed;
    }
    return 0;
}

void SPXListenForSequencedPacket(uint32_t, Ecb &ecb) {
    // Packets held from before the listen are handed over at once, so the block may already be
    // complete on return.
    if (Socket *s = PostListen(ecb, &Socket::listens)) Deliver(*s);
}

void SPXSendSequencedPacket(uint32_t, uint16_t connectionId, Ecb &ecb) {
    Connection *c = FindConnection(connectionId);
    std::vector<uint8_t> packet = Gather(ecb);
    if (!c || c->establishing || packet.size() < kSpxHeaderSize) {
        Complete(ecb, kNoSuchConnection);
        return;
    }
    if (c->ended) {
        Complete(ecb, kTerminatedByPeer);
        return;
    }
    // The driver fills in the addressing, ids and sequence; the other SPX fields stay the
    // caller's. The packet type must be kPacketTypeSpx, or the receiver treats the packet as plain
    // IPX.
    std::memcpy(&packet[kDestinationAt], c->remote, kAddressSize);
    PutBig16(&packet[kSourceConnectionAt], c->id);
    PutBig16(&packet[kDestinationConnectionAt], c->remoteId);
    // The number is used up even if the send then fails, and after 65535 it starts again at 0.
    PutBig16(&packet[kSequenceAt], c->sequence++);
    Complete(ecb, Transmit(c->socket, packet) ? kDone : kConnectionFailed);
}

void SPXTerminateConnection(uint32_t, uint16_t connectionId, Ecb &ecb) {
    Connection *c = FindConnection(connectionId);
    if (!c) {
        Complete(ecb, kNoSuchConnection);
        return;
    }
    // A peer that has ended needs no notice, and one that has not accepted has no id to address it
    // by.
    if (!c->ended && !c->establishing) {
        std::vector<uint8_t> end = SystemPacket(*c, kSystemPacket, kTerminate);
        Transmit(c->socket, end);
    }
    // The slot is free at once, and packets still held can no longer be read.
    c->used = false;
    Complete(ecb, kDone);
}

void SPXAbortConnection(uint16_t connectionId) {
    // Unlike SPXTerminateConnection, this sends the peer nothing.
    if (Connection *c = FindConnection(connectionId)) c->used = false;
}

int NWReadPropertyValue(uint32_t, const char *objectName, uint16_t objectType, const char *propertyName,
                        uint8_t segment, uint8_t value[128], uint8_t &moreSegments, uint8_t &flags) {
    constexpr int kNoSuchProperty = 0xFB;
    // An address fits in one segment, so only the first exists.
    if (!g_driver.running || segment != 1 || std::strcmp(propertyName, "NET_ADDRESS") != 0 || !SafeName(objectName))
        return kNoSuchProperty;
    FILE *f = std::fopen(BinderyPath(objectName, objectType).c_str(), "rb");
    if (!f) return kNoSuchProperty;
    // The 12 address bytes are followed by 116 zeros.
    std::memset(value, 0, 128);
    bool whole = std::fread(value, 1, kAddressSize, f) == kAddressSize;
    std::fclose(f);
    moreSegments = 0;
    flags = 0;
    return whole ? 0 : kNoSuchProperty;
}

}  // namespace ipx
