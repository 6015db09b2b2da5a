// NetBIOS names and sessions between processes of this machine (see
// netbios.h for the packets). One process may own several names and hold
// several sessions; a no-wait LISTEN completes on a worker thread of its own,
// as a driver would complete it at interrupt time.
#include "platform/netbios/netbios.h"
#include "platform/private_folder/private_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace netbios {
namespace {

constexpr size_t kMaxNames = 16;
// A session number is the index in this table plus one, so numbers run from 1 to 32 and 0 can mean
// no session.
constexpr size_t kMaxSessions = 32;
constexpr uint8_t kFirstNameNumber = 2;  // 1 is the adapter's permanent name

constexpr uint8_t kSessionMessage = 0x00;
constexpr uint8_t kSessionRequest = 0x81;
constexpr uint8_t kPositiveResponse = 0x82;
constexpr uint8_t kNegativeResponse = 0x83;
constexpr uint8_t kNotListeningOnCalledName = 0x80;
constexpr uint8_t kNotListeningForCallingName = 0x81;
constexpr uint8_t kLengthBit16 = 0x01;
constexpr size_t kHeaderSize = 4;
constexpr size_t kRequestSize = kHeaderSize + 2 * kNameSize;
// The most a 17-bit length can express, 131071 bytes.
constexpr size_t kLargestMessage = 0x1FFFF;

// A caller must complete its session request, and a called station answer
// it, within this time: no peer holds a listener by connecting and stopping.
constexpr int kHandshakeMs = 3000;
// How long RunListen waits for a caller before it looks at its cancel flag again.
constexpr int kListenPollMs = 20;
constexpr int kHalfSecondMs = 500;
constexpr int kNoLimit = -1;

constexpr const char *kLanVariable = "KELMOR_NETBIOS_LAN";
constexpr const char *kDefaultLanStem = "kelmor-netbios";

// One slot of the name table. In a used slot lockFd holds the file lock that makes the name ours,
// and listenFd is the socket callers connect to. listening points at the caller's own block, not
// at a copy.
struct Name {
    bool used = false;
    uint8_t name[kNameSize] = {};
    int lockFd = -1;
    int listenFd = -1;
    std::string socketPath;
    // The pending no-wait LISTEN on this name.
    std::thread listener;
    std::atomic<bool> cancel{false};
    Ncb *listening = nullptr;
};

// A slot is free while fd is negative. restAt counts the bytes of rest already handed out.
struct Session {
    int fd = -1;
    // What a RECEIVE into too small a buffer left of its message.
    std::vector<uint8_t> rest;
    size_t restAt = 0;
};

// The tables shared by the whole process. The mutex is not recursive, so FindName leaves locking
// to its callers. It must not be held across StopListener, since the worker being joined may
// itself be waiting for it in OpenSession.
struct Station {
    std::mutex lock;
    Name names[kMaxNames];
    Session sessions[kMaxSessions];
    ~Station();
};
Station g_station;

void CloseFd(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Returns once the worker's thread has ended, its post routine included. The flag is cleared
// afterwards, or the next listen on this slot would start out cancelled.
void StopListener(Name &n) {
    n.cancel = true;
    if (n.listener.joinable()) n.listener.join();
    n.cancel = false;
}

// Destroying a std::thread that is still joinable terminates the program, so the workers are
// joined first.
Station::~Station() {
    for (Name &n : names) StopListener(n);
}

// Big-endian, as in the packet header: the bytes 0x01 0x2C are 300.
uint16_t Get16Be(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void Put16Be(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Spells each byte as two hex digits, so blanks, zeros and slashes in a name cannot disturb the
// path: 'S' (0x53) becomes 53, and a name takes 32 digits.
std::string FileStem(const uint8_t *name) {
    static const char kHex[] = "0123456789abcdef";
    std::string stem = LanDirectory() + "/";
    for (size_t i = 0; i < kNameSize; ++i) {
        stem += kHex[name[i] >> 4];
        stem += kHex[name[i] & 15];
    }
    return stem;
}

bool SocketAddress(const std::string &path, sockaddr_un &a) {
    a = sockaddr_un{};
    a.sun_family = AF_UNIX;
    // sun_path holds 108 bytes on Linux, final zero included. A slash, 32 digits and .sock take
    // 38, which leaves 69 characters for the LAN directory.
    if (path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A count of 3 gives 1500 ms and the largest, 255, gives 127500.
int MillisecondsOf(uint8_t halfSeconds) { return halfSeconds ? halfSeconds * kHalfSecondMs : kNoLimit; }

// Waits for events on fd; false on a time-out (timeoutMs -1: no limit).
bool WaitFor(int fd, short events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // The fixed deadline keeps signals from stretching the wait: after EINTR only the time still
    // left is polled for.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    pollfd p{fd, events, 0};
    for (;;) {
        int left = kNoLimit;
        if (timeoutMs >= 0) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = ms > 0 ? static_cast<int>(ms) : 0;
        }
        int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        // poll reports errors and hang-ups this way too, so true does not promise data; the
        // caller's next read or write finds out.
        return r > 0;
    }
}

Name *FindName(const uint8_t *name) {
    for (Name &n : g_station.names)
        if (n.used && std::memcmp(n.name, name, kNameSize) == 0) return &n;
    return nullptr;
}

Session *FindSession(uint8_t lsn) {
    if (lsn == 0 || lsn > kMaxSessions) return nullptr;
    Session &s = g_station.sessions[lsn - 1];
    return s.fd >= 0 ? &s : nullptr;
}

// The leftover bytes must go with the descriptor, or the next session in this slot would receive
// them as its own.
void EndSession(Session &s) {
    CloseFd(s.fd);
    s.rest.clear();
    s.restAt = 0;
}

// A session slot for fd: its number, or 0 when the table is full.
uint8_t OpenSession(int fd) {
    std::lock_guard<std::mutex> guard(g_station.lock);
    for (size_t i = 0; i < kMaxSessions; ++i) {
        if (g_station.sessions[i].fd < 0) {
            g_station.sessions[i].fd = fd;
            return static_cast<uint8_t>(i + 1);
        }
    }
    return 0;
}

// Sends header and data as one packet. A sequenced-packet socket takes a packet whole or not at
// all, so a result of zero or more needs no loop for a remainder. When the wait for room runs out,
// errno is still the EAGAIN of sendmsg, which is how Send tells a time-out from a broken session.
bool SendPacket(int fd, const uint8_t *header, const uint8_t *data, size_t length, int timeoutMs) {
    iovec parts[2] = {{const_cast<uint8_t *>(header), kHeaderSize}, {const_cast<uint8_t *>(data), length}};
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = length ? 2 : 1;
    for (;;) {
        ssize_t sent = ::sendmsg(fd, &m, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return true;
        if (errno == EINTR) continue;
        if (errno != EAGAIN || !WaitFor(fd, POLLOUT, timeoutMs)) return false;
    }
}

// Checks this process's table first, then the lock file that all processes on the LAN share. The
// slot is filled in only after the socket listens, so a failure on the way has just its own
// descriptors to close.
uint8_t AddName(Ncb &ncb) {
    std::lock_guard<std::mutex> guard(g_station.lock);
    if (FindName(ncb.name)) return kNrcDuplicateName;
    Name *slot = nullptr;
    for (Name &n : g_station.names)
        if (!n.used && slot == nullptr) slot = &n;
    if (slot == nullptr) return kNrcNameTableFull;
    std::string stem = FileStem(ncb.name);
    sockaddr_un address;
    if (!SocketAddress(stem + ".sock", address)) return kNrcSystemError;
    int lockFd = ::open((stem + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return kNrcSystemError;
    // The lock is the ownership: it goes with its process, so a station that
    // died leaves its name free.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        return kNrcNameInUse;
    }
    // Only the holder of the lock gets this far, so a socket file still at this path belongs to an
    // earlier owner. It has to go, because bind fails on an existing path.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ::unlink(address.sun_path);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 5) != 0) {
        if (fd >= 0) ::close(fd);
        ::close(lockFd);
        return kNrcSystemError;
    }
    slot->used = true;
    std::memcpy(slot->name, ncb.name, kNameSize);
    slot->lockFd = lockFd;
    slot->listenFd = fd;
    slot->socketPath = address.sun_path;
    // The first slot gives number 2, the sixteenth 17.
    ncb.num = static_cast<uint8_t>(kFirstNameNumber + (slot - g_station.names));
    return kNrcOk;
}

uint8_t DeleteName(Ncb &ncb) {
    Name *n = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_station.lock);
        n = FindName(ncb.name);
    }
    if (n == nullptr) return kNrcNameNotFound;
    // Done between the two locked sections, because the worker may need the lock to finish. The
    // socket file is then removed while the name's file lock is still held, so a new owner's
    // socket cannot be hit.
    StopListener(*n);
    std::lock_guard<std::mutex> guard(g_station.lock);
    ::unlink(n->socketPath.c_str());
    CloseFd(n->listenFd);
    CloseFd(n->lockFd);
    n->used = false;
    n->listening = nullptr;
    return kNrcOk;
}

// Answers one caller of a listening name: a session number, or 0 when the
// caller was turned away (the listen goes on).
uint8_t Answer(int fd, const Ncb &ncb) {
    // One byte more than the 36 of a valid request: a longer packet shows up as 37 and fails the
    // size test instead of being cut to a size that passes.
    uint8_t request[kRequestSize + 1];
    if (!WaitFor(fd, POLLIN, kHandshakeMs)) return 0;
    ssize_t got = ::recv(fd, request, sizeof request, MSG_DONTWAIT);
    if (got != static_cast<ssize_t>(kRequestSize) || request[0] != kSessionRequest ||
        Get16Be(request + 2) != 2 * kNameSize)
        return 0;
    const uint8_t *called = request + kHeaderSize, *calling = called + kNameSize;
    // Only the first byte counts: a callname starting with '*' accepts every caller.
    bool anyCaller = ncb.callname[0] == '*';
    // Prepared as a refusal with one byte of body. A reason still 0 after the checks means the
    // caller is accepted, and the packet shrinks to a bare positive header.
    uint8_t response[kHeaderSize + 1] = {kNegativeResponse, 0, 0, 1, 0};
    if (std::memcmp(called, ncb.name, kNameSize) != 0) response[4] = kNotListeningOnCalledName;
    else if (!anyCaller && std::memcmp(calling, ncb.callname, kNameSize) != 0) response[4] = kNotListeningForCallingName;
    if (response[4] != 0) {
        SendPacket(fd, response, response + kHeaderSize, 1, kHandshakeMs);
        return 0;
    }
    response[0] = kPositiveResponse;
    response[3] = 0;
    if (!SendPacket(fd, response, nullptr, 0, kHandshakeMs)) return 0;
    return OpenSession(fd);
}

// Waits for a caller that names this listen's names; the return code.
uint8_t RunListen(Ncb &ncb, int listenFd, const std::atomic<bool> *cancel) {
    for (;;) {
        // A waiting LISTEN passes no flag, so it returns only once a session is set up.
        if (cancel && *cancel) return kNrcCancelled;
        if (!WaitFor(listenFd, POLLIN, kListenPollMs)) continue;
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        uint8_t lsn = Answer(fd, ncb);
        if (lsn != 0) {
            ncb.lsn = lsn;
            return kNrcOk;
        }
        ::close(fd);
    }
}

// The return code, and a listen's session number, are written before the release store, so a
// thread that loads the final cmd_cplt with acquire sees them too. The post routine runs last, on
// the completing thread.
void Complete(Ncb &ncb, uint8_t rc) {
    ncb.retcode = rc;
    ncb.cmd_cplt.store(rc, std::memory_order_release);
    if (ncb.post) ncb.post(&ncb);
}

uint8_t Listen(Ncb &ncb, bool noWait) {
    Name *n = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_station.lock);
        n = FindName(ncb.name);
    }
    if (n == nullptr) return kNrcNameNotFound;
    if (!noWait) return RunListen(ncb, n->listenFd, nullptr);
    StopListener(*n);  // a finished listen's thread
    n->listening = &ncb;
    // Pending is stored before the thread starts; in the other order it could overwrite the result
    // of a listen that completed at once.
    ncb.retcode = kNrcPending;
    ncb.cmd_cplt.store(kNrcPending, std::memory_order_release);
    int listenFd = n->listenFd;
    // The worker writes to the caller's block by reference, so the block must outlive the listen.
    // n points into the fixed table.
    n->listener = std::thread([&ncb, listenFd, n] { Complete(ncb, RunListen(ncb, listenFd, &n->cancel)); });
    return kNrcOk;
}

// buffer carries the address of the block to cancel, matched by pointer against the last no-wait
// listen of each name. StopListener returns after the worker has run Complete, so the target's
// final code is already set on success.
uint8_t Cancel(Ncb &ncb) {
    Ncb *target = reinterpret_cast<Ncb *>(ncb.buffer);
    for (Name &n : g_station.names) {
        if (!n.used || n.listening != target || target == nullptr) continue;
        if (target->cmd_cplt.load(std::memory_order_acquire) != kNrcPending) return kNrcNotCancellable;
        StopListener(n);
        n.listening = nullptr;
        return kNrcOk;
    }
    return kNrcNotCancellable;
}

uint8_t Call(Ncb &ncb) {
    {
        std::lock_guard<std::mutex> guard(g_station.lock);
        if (FindName(ncb.name) == nullptr) return kNrcNameNotFound;
    }
    sockaddr_un address;
    if (!SocketAddress(FileStem(ncb.callname) + ".sock", address)) return kNrcSystemError;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return kNrcSystemError;
    // This succeeds as soon as the name's owner has its socket listening, even before a LISTEN is
    // issued; the caller then waits in the backlog.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return kNrcNoAnswer;
    }
    uint8_t request[kRequestSize] = {kSessionRequest, 0, 0, 2 * kNameSize};
    std::memcpy(request + kHeaderSize, ncb.callname, kNameSize);
    std::memcpy(request + kHeaderSize + kNameSize, ncb.name, kNameSize);
    // The answer is awaited for rto, or for sto when rto is 0, or without limit when both are 0:
    // rto 0 and sto 4 wait 2000 ms.
    int limit = ncb.sto ? MillisecondsOf(ncb.sto) : kNoLimit;
    uint8_t response[kHeaderSize + 1] = {};
    // The called station answers when its program issues a LISTEN.
    bool answered = SendPacket(fd, request, request + kHeaderSize, 2 * kNameSize, kHandshakeMs) &&
                    WaitFor(fd, POLLIN, ncb.rto ? MillisecondsOf(ncb.rto) : limit);
    ssize_t got = answered ? ::recv(fd, response, sizeof response, MSG_DONTWAIT) : -1;
    // Acceptance is exactly 4 bytes. A refusal has 5 and a connection closed unanswered reads as
    // 0, so both count as rejected.
    if (got != static_cast<ssize_t>(kHeaderSize) || response[0] != kPositiveResponse) {
        ::close(fd);
        return !answered ? kNrcTimedOut : kNrcOpenRejected;
    }
    uint8_t lsn = OpenSession(fd);
    if (lsn == 0) {
        ::close(fd);
        return kNrcSessionTableFull;
    }
    ncb.lsn = lsn;
    return kNrcOk;
}

uint8_t HangUp(Ncb &ncb) {
    std::lock_guard<std::mutex> guard(g_station.lock);
    Session *s = FindSession(ncb.lsn);
    if (s == nullptr) return kNrcNoSession;
    EndSession(*s);
    return kNrcOk;
}

uint8_t Send(Ncb &ncb) {
    Session *s = FindSession(ncb.lsn);
    if (s == nullptr) return kNrcNoSession;
    if (ncb.length && ncb.buffer == nullptr) return kNrcBufferLength;
    uint8_t header[kHeaderSize] = {kSessionMessage, 0};
    // The block's length has 16 bits, so a message is at most 65535 bytes and the flag for bit 16
    // stays clear.
    Put16Be(header + 2, ncb.length);
    if (SendPacket(s->fd, header, ncb.buffer, ncb.length, MillisecondsOf(ncb.sto))) return kNrcOk;
    // A send that fails or times out ends the session.
    bool timedOut = errno == EAGAIN;
    EndSession(*s);
    return timedOut ? kNrcTimedOut : kNrcSessionClosed;
}

// Hands out what is left of a message too long for the previous buffer.
uint8_t ReceiveRest(Ncb &ncb, Session &s) {
    // After 1500 bytes met a buffer of 1024, 476 are left. A next buffer of 200 takes 200 and
    // returns kNrcIncomplete, with 276 still to come.
    size_t left = s.rest.size() - s.restAt;
    size_t take = left < ncb.length ? left : ncb.length;
    if (take) std::memcpy(ncb.buffer, s.rest.data() + s.restAt, take);
    s.restAt += take;
    ncb.length = static_cast<uint16_t>(take);
    if (s.restAt < s.rest.size()) return kNrcIncomplete;
    s.rest.clear();
    s.restAt = 0;
    return kNrcOk;
}

uint8_t Receive(Ncb &ncb) {
    Session *s = FindSession(ncb.lsn);
    if (s == nullptr) return kNrcNoSession;
    if (ncb.length && ncb.buffer == nullptr) return kNrcBufferLength;
    // Leftovers go out before the socket is read again, which keeps the bytes in order.
    if (!s->rest.empty()) return ReceiveRest(ncb, *s);
    if (!WaitFor(s->fd, POLLIN, MillisecondsOf(ncb.rto))) return kNrcTimedOut;  // the session stays
    static thread_local uint8_t overflow[kLargestMessage];
    uint8_t header[kHeaderSize];
    // One read fills the header, then the caller's buffer, then overflow. The whole packet must be
    // taken at once, since the socket discards whatever part of it does not fit.
    iovec parts[3] = {{header, kHeaderSize}, {ncb.buffer, ncb.length}, {overflow, sizeof overflow}};
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = 3;
    ssize_t got;
    do got = ::recvmsg(s->fd, &m, MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    // Even an empty message brings its 4 header bytes, so 0 means the peer has closed.
    if (got <= 0) {
        EndSession(*s);
        return kNrcSessionClosed;
    }
    // Header bytes 00 00 05 DC give 1500; the flag bit would add 65536. The result must equal the
    // bytes received after the header, or the session ends.
    size_t length = static_cast<size_t>((header[1] & kLengthBit16) << 16 | Get16Be(header + 2));
    if (static_cast<size_t>(got) < kHeaderSize || header[0] != kSessionMessage || (m.msg_flags & MSG_TRUNC) ||
        length != static_cast<size_t>(got) - kHeaderSize) {
        EndSession(*s);
        return kNrcAbnormalEnd;
    }
    if (length <= ncb.length) {
        ncb.length = static_cast<uint16_t>(length);
        return kNrcOk;
    }
    s->rest.assign(overflow, overflow + (length - ncb.length));
    s->restAt = 0;
    return kNrcIncomplete;  // the length field keeps the buffer's size
}

uint8_t Run(Ncb &ncb) {
    bool noWait = ncb.command & kNoWait;
    // Without a LAN it may use, NetBIOS is not running: the presence test
    // says so, and every command fails.
    if (!LanProblem().empty()) return (ncb.command & ~kNoWait) == static_cast<uint8_t>(NcbCommand::Invalid) ? kNrcOk : kNrcSystemError;
    // Without the no-wait bit 0x91 becomes 0x11, Listen. Invalid has no case, so it reaches the
    // default, whose code tells the presence test that NetBIOS runs.
    switch (static_cast<NcbCommand>(ncb.command & ~kNoWait)) {
    case NcbCommand::AddName: return AddName(ncb);
    case NcbCommand::DeleteName: return DeleteName(ncb);
    case NcbCommand::Listen: return Listen(ncb, noWait);
    case NcbCommand::Call: return Call(ncb);
    case NcbCommand::HangUp: return HangUp(ncb);
    case NcbCommand::Send: return Send(ncb);
    case NcbCommand::Receive: return Receive(ncb);
    case NcbCommand::Cancel: return Cancel(ncb);
    default: return kNrcInvalidCommand;
    }
}

}  // namespace

std::string LanDirectory() {
    // A variable set to nothing counts as unset.
    if (const char *lan = std::getenv(kLanVariable); lan && *lan) return lan;
    return PrivateFolder(kDefaultLanStem);
}

std::string LanProblem() {
    // A folder named on purpose is the user's choice; the default one is
    // checked, since another user could have made it first.
    if (const char *lan = std::getenv(kLanVariable); lan && *lan) return "";
    return PrivateFolderProblem(LanDirectory());
}

bool SessionHasInput(uint8_t lsn) {
    Session *s = FindSession(lsn);
    if (s == nullptr || !s->rest.empty()) return true;
    pollfd p{s->fd, POLLIN, 0};
    // With a zero time-out poll only looks. Its error result of -1 also counts as input.
    return ::poll(&p, 1, 0) != 0;
}

uint8_t NetBIOSCall(Ncb &ncb) {
    // Worked out before Run, because a no-wait listen can complete on its worker before Run
    // returns, and its owner may then reuse the block.
    bool listenNoWait = ncb.command == (static_cast<uint8_t>(NcbCommand::Listen) | kNoWait);
    uint8_t rc = Run(ncb);
    if (listenNoWait && rc == kNrcOk) return rc;  // completes on its worker
    Complete(ncb, rc);
    return rc;
}

}  // namespace netbios
