// The TCP/IP link over Berkeley sockets. One link per process: the server's
// listening and connected sockets, or the client's connected socket.
#include "servers/tcp/tcp_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dig/bytes.h"
#include "servers/common/link_wait.h"
#include "servers/common/server_texts.h"

namespace {

constexpr int kDefaultPort = 3563;
constexpr const char *kDefaultService = "tcplink";
constexpr int kAcceptPollMs = 10;
constexpr int kConnectTimeoutMs = 5000;
constexpr int kBacklog = 5;
constexpr int kKeepAliveIdleSeconds = 60;
constexpr int kKeepAliveIntervalSeconds = 10;
constexpr int kKeepAliveProbes = 6;
// The server serves one debugger at a time, so no peer may hold it by
// stalling: a new connection must send a request other than Connect, a
// packet once begun must be completed, and a reply must be taken, each
// within these times. A debugger between requests may stay quiet as long as
// it likes (its user is reading); keep-alive probes notice a machine that
// vanished. The debugger's end waits as long as its exchange allows.
constexpr int kFirstRequestMs = 3000;
constexpr int kPacketRestMs = 3000;
constexpr int kReplyTakenMs = 3000;

using linkwait::Clock;

struct TcpLinkState {
    int listening = -1;
    int connected = -1;
    std::string bindAddress;
    // Bytes received but not yet taken: most packets arrive in one recv.
    uint8_t readAhead[4096];
    size_t readPos = 0, readEnd = 0;
    uint8_t sendBuffer[2 + 0xFFFF];
    bool server = false;           // the time limits above apply to the server's end only
    bool onProbation = false;      // no request but Connect has come on this connection yet
    Clock::time_point probationEnd;
};
TcpLinkState g_tcp;

void CloseFd(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Every round trip would otherwise wait for the delayed acknowledgement. Keep
// alive probes let a server notice a debugger whose machine vanished without
// closing the connection, instead of waiting for it for ever.
void TuneConnection(int fd) {
    int on = 1;
    const protoent *tcp = getprotobyname("tcp");
    int level = tcp ? tcp->p_proto : IPPROTO_TCP;
    setsockopt(fd, level, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    int idle = kKeepAliveIdleSeconds, interval = kKeepAliveIntervalSeconds, count = kKeepAliveProbes;
    setsockopt(fd, level, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, level, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, level, TCP_KEEPCNT, &count, sizeof count);
}

// Waits until the connection is ready for `events`, at most until the
// deadline. False on a time-out, or when an interrupt ends the wait.
bool WaitReady(short events, Clock::time_point deadline) {
    pollfd p{g_tcp.connected, events, 0};
    for (;;) {
        int slice = linkwait::SliceMs(deadline);
        if (slice == 0) return false;
        int r = ::poll(&p, 1, slice);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

// Exactly n bytes into dst; false when the peer closed, on an error, when
// they did not all arrive before the deadline, or on an interrupt.
bool ReadExact(uint8_t *dst, size_t n, Clock::time_point deadline) {
    TcpLinkState &t = g_tcp;
    while (n > 0) {
        if (t.readPos < t.readEnd) {
            size_t take = t.readEnd - t.readPos < n ? t.readEnd - t.readPos : n;
            std::memcpy(dst, t.readAhead + t.readPos, take);
            t.readPos += take, dst += take, n -= take;
            continue;
        }
        if (!WaitReady(POLLIN, deadline)) return false;
        bool direct = n >= sizeof t.readAhead;
        ssize_t got = ::recv(t.connected, direct ? dst : t.readAhead, direct ? n : sizeof t.readAhead, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        if (direct) {
            dst += got, n -= static_cast<size_t>(got);
        } else {
            t.readPos = 0, t.readEnd = static_cast<size_t>(got);
        }
    }
    return true;
}

bool WriteAll(const uint8_t *p, size_t n) {
    Clock::time_point deadline = g_tcp.server ? linkwait::DeadlineIn(kReplyTakenMs) : linkwait::ExchangeDeadline();
    while (n > 0) {
        if (linkwait::Over(deadline)) return false;
        ssize_t sent = ::send(g_tcp.connected, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EAGAIN) {
            if (!WaitReady(POLLOUT, deadline)) return false;
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        p += sent, n -= static_cast<size_t>(sent);
    }
    return true;
}

void ResetConnection() {
    CloseFd(g_tcp.connected);
    g_tcp.readPos = g_tcp.readEnd = 0;
}

// Resolves host and port into an address list (the caller frees it).
addrinfo *Resolve(const char *host, const char *port, bool passive) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = passive ? AI_PASSIVE | AI_NUMERICSERV : AI_NUMERICSERV;
    addrinfo *list = nullptr;
    if (getaddrinfo(host, port, &hints, &list) != 0) return nullptr;
    return list;
}

const char *OpenServer(const char *parameter) {
    int port = TcpLinkPort(parameter);
    if (port < 0) return Text(ServerText::TcpBindFailed);
    std::string host = g_tcp.bindAddress.empty() ? "127.0.0.1" : g_tcp.bindAddress;
    addrinfo *list = Resolve(host.c_str(), std::to_string(port).c_str(), true);
    if (list == nullptr) return Text(ServerText::TcpBindFailed);
    int fd = ::socket(list->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        freeaddrinfo(list);
        return Text(ServerText::TcpNoSocket);
    }
    // A server that hung up on a debugger can listen on its port again at once.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    bool bound = ::bind(fd, list->ai_addr, list->ai_addrlen) == 0;
    freeaddrinfo(list);
    if (!bound) {
        ::close(fd);
        return Text(ServerText::TcpBindFailed);
    }
    sockaddr_storage name{};
    socklen_t length = sizeof name;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&name), &length) != 0) {
        ::close(fd);
        return Text(ServerText::TcpNoSocketName);
    }
    if (::listen(fd, kBacklog) != 0) {
        ::close(fd);
        return Text(ServerText::TcpBindFailed);
    }
    g_tcp.listening = fd;
    return nullptr;
}

// Connects with a time limit, so that an unreachable host does not hold the
// debugger's start-up for minutes.
int ConnectWithin(const addrinfo *a, int timeoutMs) {
    int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (errno != EINPROGRESS || poll(&p, 1, timeoutMs) != 1 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            ::close(fd);
            return -1;
        }
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

const char *OpenClient(const char *parameter) {
    std::string host, port;
    if (!TcpLinkSplitAddress(parameter ? parameter : "", host, port)) return Text(ServerText::TcpNoHost);
    int number = TcpLinkPort(port.c_str());
    if (number < 0) return Text(ServerText::TcpNoServer);
    addrinfo *list = Resolve(host.c_str(), std::to_string(number).c_str(), false);
    if (list == nullptr) return Text(ServerText::TcpNoHost);
    int fd = -1;
    for (const addrinfo *a = list; a != nullptr && fd < 0; a = a->ai_next) fd = ConnectWithin(a, kConnectTimeoutMs);
    freeaddrinfo(list);
    if (fd < 0) return Text(ServerText::TcpNoServer);
    TuneConnection(fd);
    ResetConnection();
    g_tcp.connected = fd;
    return nullptr;
}

const char *LinkOpen(const char *parameter, bool server) {
    g_tcp.server = server;
    return server ? OpenServer(parameter) : OpenClient(parameter);
}

bool LinkAccept() {
    if (g_tcp.listening < 0) return false;
    pollfd p{g_tcp.listening, POLLIN, 0};
    if (poll(&p, 1, kAcceptPollMs) != 1) return false;
    int fd = ::accept4(g_tcp.listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    TuneConnection(fd);
    ResetConnection();
    g_tcp.connected = fd;
    g_tcp.onProbation = true;
    g_tcp.probationEnd = linkwait::DeadlineIn(kFirstRequestMs);
    return true;
}

void LinkHangUp() { ResetConnection(); }

void LinkClose() {
    ResetConnection();
    CloseFd(g_tcp.listening);
}

uint16_t LinkReceive(uint8_t *buffer, uint16_t maximum) {
    if (g_tcp.connected < 0) return kLinkError;
    uint8_t head[2];
    Clock::time_point first = !g_tcp.server      ? linkwait::ExchangeDeadline()
                              : g_tcp.onProbation ? g_tcp.probationEnd
                                                  : Clock::time_point::max();
    if (!ReadExact(head, 1, first)) return linkwait::Interrupted() ? kLinkInterrupted : kLinkError;
    Clock::time_point rest = g_tcp.server ? linkwait::DeadlineIn(kPacketRestMs) : linkwait::ExchangeDeadline();
    if (!ReadExact(head + 1, 1, rest)) return kLinkError;
    uint16_t length = bytes::get16(head);
    // A packet that cannot fit is a peer out of step: the connection ends
    // rather than the buffer overflowing or the rest being taken as requests.
    if (length > maximum || length > kLinkLongestPacket) return kLinkError;
    if (!ReadExact(buffer, length, rest)) return kLinkError;
    if (!IsConnectPacket(buffer, length)) g_tcp.onProbation = false;
    return length;
}

uint16_t LinkSend(const uint8_t *buffer, uint16_t length) {
    if (g_tcp.connected < 0 || length > kLinkLongestPacket) return kLinkError;
    // One write per packet: the length and the data leave in one segment.
    bytes::put16(g_tcp.sendBuffer, length);
    if (length) std::memcpy(g_tcp.sendBuffer + 2, buffer, length);
    return WriteAll(g_tcp.sendBuffer, 2u + length) ? length : kLinkError;
}

constexpr LinkInterface kTcpLink = {LinkOpen, LinkAccept, LinkHangUp, LinkClose, LinkReceive, LinkSend};

bool AllDigits(const std::string &s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

const LinkInterface &TcpLink() { return kTcpLink; }

void TcpLinkSetBindAddress(const char *address) { g_tcp.bindAddress = address ? address : ""; }

bool TcpLinkPeerActive() {
    if (g_tcp.connected < 0 || g_tcp.readPos < g_tcp.readEnd) return true;
    pollfd p{g_tcp.connected, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) != 0;
}

void TcpLinkAdoptConnection(int fd) {
    ResetConnection();
    g_tcp.connected = fd;
    g_tcp.onProbation = false;
}

int TcpLinkPort(const char *parameter) {
    const char *name = parameter && *parameter ? parameter : kDefaultService;
    if (const servent *s = getservbyname(name, "tcp")) return ntohs(static_cast<uint16_t>(s->s_port));
    long value = 0;
    for (const char *p = parameter ? parameter : ""; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + (*p - '0');
        if (value > 0xFFFF) return -1;
    }
    return value == 0 ? kDefaultPort : static_cast<int>(value);
}

bool TcpLinkSplitAddress(const std::string &parameter, std::string &host, std::string &port) {
    host = "127.0.0.1";
    port.clear();
    if (parameter.empty()) return true;
    if (AllDigits(parameter)) {
        port = parameter;
        return true;
    }
    if (parameter[0] == '[') {
        size_t close = parameter.find(']');
        if (close == std::string::npos) return false;
        host = parameter.substr(1, close - 1);
        if (close + 1 < parameter.size()) {
            if (parameter[close + 1] != ':') return false;
            port = parameter.substr(close + 2);
        }
        return !host.empty();
    }
    size_t colon = parameter.rfind(':');
    if (colon == std::string::npos) {
        host = parameter;
        return true;
    }
    if (parameter.find(':') != colon) return false;  // a bare IPv6 address needs its brackets
    if (colon > 0) host = parameter.substr(0, colon);
    port = parameter.substr(colon + 1);
    return true;
}
