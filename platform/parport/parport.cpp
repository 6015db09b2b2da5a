// The simulated cable: a small shared file holding the wiring and, for each
// end, the data and control registers that end last wrote. What an end reads
// on its status and control ports is computed from the other end's registers
// through the wiring, as the lines of a real cable would carry them.
#include "platform/parport/parport.h"
#include "platform/packet_log/packet_log.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace parport {
namespace {

constexpr const char *kCableVariable = "KELMOR_PARALLEL_CABLE";
constexpr const char *kPacketLogVariable = "KELMOR_PARALLEL_LOG";
constexpr uint32_t kCableMagic = 0x4C424143;  // "CABL"
constexpr int kPorts = 3;
constexpr uint16_t kPortBases[kPorts] = {0x378, 0x278, 0x3BC};
constexpr int kUnitMicroseconds = 109864;  // two ticks of 18.2 per second
constexpr int kSpinsBeforeSleep = 200;

struct End {
    std::atomic<uint8_t> data;
    std::atomic<uint8_t> control;
};

struct CableFile {
    uint32_t magic;
    uint8_t kind;
    uint8_t ports;
    End ends[2];
};

struct Attachment {
    bool tried = false;
    CableFile *cable = nullptr;
    int end = 0;
    int fd = -1;
};
Attachment g_port;

std::string g_problem;  // why the named cable file cannot be used

// The lock of an end: one byte of the file, held through the descriptor of
// the process at that end. Locks of the open file itself, not of the
// process: another descriptor of the same file that the process opens and
// closes (to rewire the cable, say) does not let the end go.
struct flock EndLock(short type, int end) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1 + end;
    lock.l_len = 1;
    return lock;
}

// The file must be a regular one, long enough to hold the cable: a shorter
// one would fault on the first access of the mapping.
bool UsableCableFile(int fd, const char *path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        g_problem = std::string("the cable file ") + path + " cannot be read: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        g_problem = std::string("the cable file ") + path + " is not a regular file";
        return false;
    }
    if (st.st_size < static_cast<off_t>(sizeof(CableFile))) {
        g_problem = std::string("the cable file ") + path + " is too short to be a cable (" +
                    std::to_string(st.st_size) + " bytes)";
        return false;
    }
    return true;
}

// Opens the cable once and takes a free end (a lock on its byte of the file).
CableFile *Cable() {
    if (g_port.tried) return g_port.cable;
    g_port.tried = true;
    const char *path = std::getenv(kCableVariable);
    if (path == nullptr || *path == '\0') return nullptr;
    int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    if (!UsableCableFile(fd, path)) {
        ::close(fd);
        return nullptr;
    }
    void *map = ::mmap(nullptr, sizeof(CableFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    auto *cable = static_cast<CableFile *>(map);
    if (cable->magic != kCableMagic) g_problem = std::string("the cable file ") + path + " is not a cable";
    for (int end = 0; end < 2 && g_port.cable == nullptr; ++end) {
        struct flock lock = EndLock(F_WRLCK, end);
        if (cable->magic == kCableMagic && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) g_port.cable = cable, g_port.end = end;
    }
    if (g_port.cable == nullptr) {
        ::munmap(map, sizeof(CableFile));
        ::close(fd);
        return nullptr;
    }
    g_port.fd = fd;
    return g_port.cable;
}

bool Bit(uint8_t value, int bit) { return (value >> bit) & 1; }
uint8_t Put(bool on, int bit) { return static_cast<uint8_t>(on ? 1u << bit : 0u); }

// The status register as this end reads it from the other end's registers.
uint8_t StatusFrom(CableKind kind, uint8_t data, uint8_t control) {
    switch (kind) {
    case kCableByte:
    case kCableByteCrossed: {
        // Status 3-6 carry data 3-6 (4 and 5 crossed in the 42 cable), busy
        // carries data 7 inverted.
        bool crossed = kind == kCableByteCrossed;
        return static_cast<uint8_t>(Put(Bit(data, 3), 3) | Put(Bit(data, crossed ? 5 : 4), 4) |
                                    Put(Bit(data, crossed ? 4 : 5), 5) | Put(Bit(data, 6), 6) | Put(!Bit(data, 7), 7));
    }
    case kCableNibble:
    case kCableNibbleInverted: {
        uint8_t status = static_cast<uint8_t>((data & 0x0F) << 3);
        bool busy = kind == kCableNibble ? Bit(control, 0) : !Bit(data, 4);
        return static_cast<uint8_t>(status | Put(busy, 7));
    }
    default: return 0;
    }
}

// The control register as read: in the byte cables, lines 0-2 carry data 0-2
// (0 and 1 inverted, as their outputs are) and line 3 the other end's line 3;
// in the nibble cables the control lines are not connected and read back as
// written.
uint8_t ControlFrom(CableKind kind, uint8_t data, uint8_t control, uint8_t own) {
    if (kind != kCableByte && kind != kCableByteCrossed) return own;
    return static_cast<uint8_t>(Put(!Bit(data, 0), 0) | Put(!Bit(data, 1), 1) | Put(Bit(data, 2), 2) |
                                Put(Bit(control, 3), 3));
}

}  // namespace

bool MakeCable(const std::string &path, CableKind kind, int ports) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    CableFile cable{};
    cable.magic = kCableMagic;
    cable.kind = kind;
    cable.ports = static_cast<uint8_t>(ports < 0 ? 0 : ports > kPorts ? kPorts : ports);
    for (End &e : cable.ends) e.data = 0, e.control = 0;
    bool ok = ::pwrite(fd, &cable, sizeof cable, 0) == static_cast<ssize_t>(sizeof cable);
    ::close(fd);
    return ok;
}

int PrinterPortCount() {
    CableFile *cable = Cable();
    return cable ? cable->ports : 0;
}

uint16_t PrinterPortBase(int index) { return index >= 0 && index < kPorts ? kPortBases[index] : 0; }

bool Access(uint16_t) { return Cable() != nullptr; }

const char *CableProblem() {
    Cable();
    return g_problem.empty() ? nullptr : g_problem.c_str();
}

bool PeerAttached() {
    if (Cable() == nullptr) return false;
    struct flock lock = EndLock(F_WRLCK, 1 - g_port.end);
    return ::fcntl(g_port.fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

uint8_t In(uint16_t port) {
    CableFile *cable = Cable();
    if (cable == nullptr) return 0xFF;
    const End &mine = cable->ends[g_port.end], &other = cable->ends[1 - g_port.end];
    uint16_t offset = static_cast<uint16_t>(port & 3);
    auto kind = static_cast<CableKind>(cable->kind);
    uint8_t data = other.data.load(std::memory_order_acquire), control = other.control.load(std::memory_order_acquire);
    if (offset == kStatusOffset) return StatusFrom(kind, data, control);
    if (offset == kControlOffset) return ControlFrom(kind, data, control, mine.control.load());
    return mine.data.load();
}

void Out(uint16_t port, uint8_t value) {
    CableFile *cable = Cable();
    if (cable == nullptr) return;
    End &mine = cable->ends[g_port.end];
    uint16_t offset = static_cast<uint16_t>(port & 3);
    if (offset == 0) mine.data.store(value, std::memory_order_release);
    else if (offset == kControlOffset) mine.control.store(value, std::memory_order_release);
}

uint32_t TimeUnits() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count() / kUnitMicroseconds);
}

void Pause() {
    static thread_local int spins = 0;
    if (++spins < kSpinsBeforeSleep) {
        sched_yield();
        return;
    }
    spins = 0;
    timespec t{0, 20000};
    nanosleep(&t, nullptr);
}

void LogPacket(const uint8_t *bytes, size_t count) { AppendPacketLog(kPacketLogVariable, bytes, count); }

}  // namespace parport
