// The parallel-port link over the platform's printer ports.
#include "servers/parallel/par_link.h"

#include <cstring>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/parport/parport.h"
#include "servers/common/link_wait.h"
#include "servers/common/server_texts.h"

namespace {

using parport::CableKind;

// Deadlines in time units; the two smallest values mean "no limit".
constexpr uint32_t kWaitYielding = 0;
constexpr uint32_t kWaitBusy = 1;
constexpr uint32_t kTestByteUnits = 20;
constexpr uint32_t kPeerReadyUnits = 40;
constexpr int kSyncRounds = 20;
constexpr int kAcceptPollMs = 10;
// Limits left open by the protocol, so that no peer holds the server: within
// a packet each byte must follow the one before, a new session must send a
// request other than Connect, and a reply must be taken, each within about a
// second (a byte takes microseconds; a loaded machine may stretch that to
// milliseconds). A wait with no limit of its own still ends when the other
// end of the cable is let go (its process ended) or on an interrupt.
constexpr uint32_t kByteGapUnits = 10;
constexpr uint32_t kFirstRequestUnits = 10;
constexpr uint32_t kReplyTakenUnits = 10;
constexpr auto kPeerCheckInterval = std::chrono::milliseconds(50);

constexpr uint8_t kIdleData = 0x18;
constexpr uint8_t kIdleControl = 0x01;
constexpr uint8_t kSyncData = 0x1A;
constexpr uint8_t kReceiverReady = 0x08;
constexpr uint8_t kLinesLow = 0x00;
constexpr uint8_t kByteStrobe = 0x0C;
constexpr uint8_t kByteRelease = 0x04;
constexpr uint8_t kNibbleStrobeControl = 0x01;
constexpr uint8_t kNibbleStrobeData = 0x10;
constexpr uint8_t kCrossedNibbleStrobe = 0x40;
constexpr uint8_t kLastTestByte = 0xFF;
constexpr uint8_t kLongLengthBit = 0x80;
constexpr uint16_t kLongestPacket = 0x7FFF;
constexpr uint16_t kShortLengthLimit = 0x80;
constexpr int kTimedOut = -1;

constexpr int kBit3 = 3, kBit6 = 6, kBit7 = 7;
constexpr int kControlBit3 = 3;

struct ParLinkState {
    uint16_t base = 0;
    uint8_t kind = 0;
    bool seen = false;
    uint8_t changes = 0;
    bool server = false;
    bool onProbation = false;   // no request but Connect has come in this session yet
    uint32_t probationEnd = 0;  // in time units
    std::chrono::steady_clock::time_point peerCheckedAt;
    bool peerGone = false;
};
ParLinkState g_par;

uint16_t DataPort() { return g_par.base; }
uint16_t StatusPort() { return static_cast<uint16_t>(g_par.base + parport::kStatusOffset); }
uint16_t ControlPort() { return static_cast<uint16_t>(g_par.base + parport::kControlOffset); }
void Data(uint8_t v) { parport::Out(DataPort(), v); }
void Control(uint8_t v) { parport::Out(ControlPort(), v); }
bool StatusBit(int bit) { return (parport::In(StatusPort()) >> bit) & 1; }
bool ControlBit(int bit) { return (parport::In(ControlPort()) >> bit) & 1; }

uint8_t LineValue() {
    uint8_t status = parport::In(StatusPort()), control = parport::In(ControlPort());
    return static_cast<uint8_t>(((status ^ 0x80) & 0xF8) | ((control ^ 0x03) & 0x07));
}

// now + units; never one of the unlimited values.
uint32_t Deadline(uint32_t units) {
    uint32_t d = parport::TimeUnits() + units;
    return d <= kWaitBusy ? kWaitBusy + 1 : d;
}

bool Passed(uint32_t deadline) {
    return deadline > kWaitBusy && static_cast<int32_t>(parport::TimeUnits() - deadline) > 0;
}

// True once the other end of the cable has been let go: its process ended.
// Looked at now and then, not on every poll.
bool PeerGone() {
    auto now = std::chrono::steady_clock::now();
    if (!g_par.peerGone && now - g_par.peerCheckedAt >= kPeerCheckInterval) {
        g_par.peerCheckedAt = now;
        g_par.peerGone = !parport::PeerAttached();
    }
    return g_par.peerGone;
}

// Whether a wait with this deadline must end: it passed, an interrupt came,
// the peer went, or (at the debugger's end) the exchange ran out.
bool WaitOver(uint32_t deadline) {
    if (Passed(deadline) || linkwait::Interrupted() || PeerGone()) return true;
    return !g_par.server && linkwait::Over(linkwait::ExchangeDeadline());
}

// Waits until the bit reads the wanted value: false when the wait is over.
template <typename Read>
bool WaitUntil(Read read, bool wanted, uint32_t deadline) {
    while (read() != wanted) {
        if (WaitOver(deadline)) return false;
        parport::Pause();
    }
    return true;
}
bool WaitStatus(int bit, bool wanted, uint32_t deadline) {
    return WaitUntil([bit] { return StatusBit(bit); }, wanted, deadline);
}
bool WaitControl(int bit, bool wanted, uint32_t deadline) {
    return WaitUntil([bit] { return ControlBit(bit); }, wanted, deadline);
}

void IdleLines() {
    Data(kIdleData);
    Control(kIdleControl);
    g_par.seen = false;
    g_par.changes = 0;
}

bool IsCablePattern(uint8_t l) {
    return l == parport::kCableByte || l == parport::kCableByteCrossed || l == parport::kCableNibble ||
           l == parport::kCableNibbleInverted;
}

// True once the other end's pattern has been seen to change twice.
bool DetectCable() {
    uint8_t l = LineValue();
    if (!g_par.seen) {
        if (IsCablePattern(l)) {
            g_par.seen = true;
            if (l != g_par.kind) {
                g_par.changes = 0;
                g_par.kind = l;
            }
        }
        return false;
    }
    if (l == g_par.kind) return false;
    g_par.seen = false;
    return ++g_par.changes >= 2;
}

bool PeerReady() {
    switch (g_par.kind) {
    case parport::kCableByte:
    case parport::kCableByteCrossed: return !StatusBit(kBit3);
    case parport::kCableNibble: return !StatusBit(kBit7);
    case parport::kCableNibbleInverted: return StatusBit(kBit7);
    default: return false;
    }
}

bool Poll(bool detection) { return detection ? DetectCable() : PeerReady(); }

// Toggles the synchronisation pattern, watching the other end.
bool Sync(bool detection) {
    for (int round = 0; round < kSyncRounds; ++round) {
        for (uint8_t pattern : {kSyncData, kIdleData}) {
            Data(pattern);
            uint32_t start = parport::TimeUnits();
            while (parport::TimeUnits() == start) {
                if (linkwait::Interrupted()) return false;
                if (Poll(detection)) return true;
                parport::Pause();
            }
        }
    }
    return false;
}

void ReceiveReadyLines() {
    switch (g_par.kind) {
    case parport::kCableByte:
    case parport::kCableByteCrossed: Control(kByteRelease), Data(kLinesLow); break;
    case parport::kCableNibbleInverted: Data(kLinesLow); break;
    case parport::kCableNibble: Control(kLinesLow); break;
    default: break;
    }
}

bool WaitPeerReady(uint32_t deadline) {
    while (!PeerReady()) {
        if (WaitOver(deadline)) return false;
        parport::Pause();
    }
    return true;
}

// The byte cable's 42 wiring crosses data bits 4 and 5.
uint8_t Uncross(uint8_t l) { return static_cast<uint8_t>((l & 0xCF) | ((l & 0x10) << 1) | ((l & 0x20) >> 1)); }

int ReceiveWholeByte(uint32_t deadline) {
    Data(kReceiverReady);
    if (!WaitControl(kControlBit3, true, deadline)) return kTimedOut;
    uint8_t byte = LineValue();
    Data(kLinesLow);
    if (!WaitControl(kControlBit3, false, deadline)) return kTimedOut;
    return byte;
}

// One nibble: ready, wait for the strobe on `bit` (set when `strobeSet`),
// read, release, wait for the strobe to end.
int ReceiveNibble(int bit, bool strobeSet, uint32_t deadline, uint8_t (*read)()) {
    Data(kReceiverReady);
    if (!WaitStatus(bit, strobeSet, deadline)) return kTimedOut;
    uint8_t nibble = read();
    Data(kLinesLow);
    if (!WaitStatus(bit, !strobeSet, deadline)) return kTimedOut;
    return nibble;
}

uint8_t LineNibble() { return LineValue() & 0x0F; }
uint8_t StatusNibble() { return (parport::In(StatusPort()) >> 3) & 0x0F; }

int ReceiveNibbles(int bit, bool strobeSet, uint32_t deadline, uint8_t (*read)()) {
    int low = ReceiveNibble(bit, strobeSet, deadline, read);
    if (low < 0) return kTimedOut;
    int high = ReceiveNibble(bit, strobeSet, deadline, read);
    if (high < 0) return kTimedOut;
    return low | high << 4;
}

int ParReceiveByte(uint32_t deadline) {
    switch (g_par.kind) {
    case parport::kCableByte: return ReceiveWholeByte(deadline);
    case parport::kCableByteCrossed:
        // The debugger's end takes whole bytes over this cable; the server nibbles.
        if (!g_par.server) {
            int byte = ReceiveWholeByte(deadline);
            return byte < 0 ? byte : Uncross(static_cast<uint8_t>(byte));
        }
        return ReceiveNibbles(kBit6, true, deadline, LineNibble);
    case parport::kCableNibble: return ReceiveNibbles(kBit7, true, deadline, StatusNibble);
    case parport::kCableNibbleInverted: return ReceiveNibbles(kBit7, false, deadline, StatusNibble);
    default: return kTimedOut;
    }
}

int SendWholeByte(uint8_t byte, uint32_t deadline) {
    if (!WaitStatus(kBit3, true, deadline)) return kTimedOut;
    Data(byte);
    Control(kByteStrobe);
    if (!WaitStatus(kBit3, false, deadline)) return kTimedOut;
    Control(kByteRelease);
    return 0;
}

// One nibble, acknowledged on status bit `ack`: put it out with its strobe
// (strobe), wait for the acknowledgement, take the strobe back (release).
template <typename Strobe, typename Release>
int SendNibble(int ack, uint32_t deadline, Strobe strobe, Release release) {
    if (!WaitStatus(ack, true, deadline)) return kTimedOut;
    strobe();
    if (!WaitStatus(ack, false, deadline)) return kTimedOut;
    release();
    return 0;
}

int SendNibbles(uint8_t byte, uint32_t deadline) {
    for (uint8_t nibble : {static_cast<uint8_t>(byte & 0x0F), static_cast<uint8_t>(byte >> 4)}) {
        int r = kTimedOut;
        switch (g_par.kind) {
        case parport::kCableNibble:
            r = SendNibble(kBit6, deadline, [nibble] { Data(nibble), Control(kNibbleStrobeControl); },
                           [] { Control(kLinesLow); });
            break;
        case parport::kCableNibbleInverted:
            r = SendNibble(kBit6, deadline, [nibble] { Data(nibble | kNibbleStrobeData); }, [] { Data(kLinesLow); });
            break;
        case parport::kCableByteCrossed:
            r = SendNibble(kBit3, deadline, [nibble] { Data(nibble | kCrossedNibbleStrobe); }, [] { Data(kLinesLow); });
            break;
        default: break;
        }
        if (r < 0) return kTimedOut;
    }
    return 0;
}

int ParSendByte(uint8_t byte, uint32_t deadline) {
    switch (g_par.kind) {
    case parport::kCableByte: return SendWholeByte(byte, deadline);
    case parport::kCableByteCrossed: return g_par.server ? SendWholeByte(byte, deadline) : SendNibbles(byte, deadline);
    case parport::kCableNibble:
    case parport::kCableNibbleInverted: return SendNibbles(byte, deadline);
    default: return kTimedOut;
    }
}

bool AllHex(const char *p) {
    for (; *p && *p != ' ' && *p != '\t'; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

const char *LinkOpen(const char *parameter, bool server) {
    g_par = ParLinkState{};
    g_par.server = server;
    if (const char *problem = parport::CableProblem()) return problem;
    const char *p = parameter ? parameter : "";
    int index = 0;
    uint16_t address = 0;
    if (*p == 'p' || *p == 'P') {
        if (!AllHex(p + 1)) return Text(ServerText::ParInvalidPort);
        unsigned long value = std::strtoul(p + 1, nullptr, 16);
        if (value > 0xFFFF) return Text(ServerText::ParInvalidPort);
        address = static_cast<uint16_t>(value);
    } else if (*p != '\0') {
        if (p[0] < '1' || p[0] > '3' || p[1] != '\0') return Text(ServerText::ParInvalidPort);
        index = p[0] - '1';
    }
    if (address == 0) {
        if (index >= parport::PrinterPortCount()) return Text(ServerText::ParPortNotPresent);
        address = parport::PrinterPortBase(index);
    }
    if (!parport::Access(address)) return Text(ServerText::ParNoAccess);
    g_par.base = address;
    IdleLines();
    return nullptr;
}

// Sends 1, 2, 4, ... 128 and expects each back, then sends 255.
bool LinkTest() {
    for (unsigned b = 1; b <= 0x80; b <<= 1) {
        if (ParSendByte(static_cast<uint8_t>(b), Deadline(kTestByteUnits)) < 0) return false;
        if (ParReceiveByte(Deadline(kTestByteUnits)) != static_cast<int>(b)) return false;
    }
    return ParSendByte(kLastTestByte, Deadline(kTestByteUnits)) == 0;
}

// Watches the lines for a while on each poll: the other end's pattern may
// last only a moment, and an idle server should not spin.
bool DetectCableFor(int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!linkwait::Interrupted() && std::chrono::steady_clock::now() < end) {
        if (DetectCable()) return true;
        parport::Pause();
    }
    return false;
}

bool LinkAccept() {
    if (g_par.base == 0) return false;
    // The lines of an end no one holds are what its last process left on
    // them: nothing is detected there.
    g_par.peerGone = false;
    g_par.peerCheckedAt = {};
    if (PeerGone()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPollMs));
        return false;
    }
    if (!DetectCableFor(kAcceptPollMs)) return false;
    bool synchronised = Sync(false);
    ReceiveReadyLines();
    if (!synchronised && !WaitPeerReady(Deadline(kPeerReadyUnits))) return false;
    if (!LinkTest()) return false;
    g_par.onProbation = true;
    g_par.probationEnd = Deadline(kFirstRequestUnits);
    return true;
}

void LinkHangUp() {
    uint32_t start = parport::TimeUnits();
    while (parport::TimeUnits() == start && !linkwait::Interrupted()) parport::Pause();
    IdleLines();
    g_par.kind = parport::kCableNone;
}

void LinkClose() { g_par.base = 0; }

uint16_t LinkReceive(uint8_t *buffer, uint16_t maximum) {
    if (g_par.base == 0) return kLinkError;
    uint32_t first = g_par.server && g_par.onProbation ? g_par.probationEnd : kWaitYielding;
    int head = ParReceiveByte(first);
    if (head < 0) return kLinkError;
    uint16_t length = static_cast<uint16_t>(head);
    if (head & kLongLengthBit) {
        int low = ParReceiveByte(Deadline(kByteGapUnits));
        if (low < 0) return kLinkError;
        length = static_cast<uint16_t>((head & ~kLongLengthBit) << 8 | low);
    }
    // A packet that cannot fit is a peer out of step: the session ends.
    if (length > maximum) return kLinkError;
    for (uint16_t i = 0; i < length; ++i) {
        int byte = ParReceiveByte(Deadline(kByteGapUnits));
        if (byte < 0) return kLinkError;
        buffer[i] = static_cast<uint8_t>(byte);
    }
    if (!IsConnectPacket(buffer, length)) g_par.onProbation = false;
    return length;
}

uint16_t LinkSend(const uint8_t *buffer, uint16_t length) {
    if (g_par.base == 0 || length > kLongestPacket) return kLinkError;
    // The packet as it crosses the cable, kept whole for the packet log.
    uint8_t framed[kLongestPacket + 2];
    int n = ParLinkLengthPrefix(length, framed);
    std::memcpy(framed + n, buffer, length);
    uint32_t head = g_par.server ? Deadline(kReplyTakenUnits) : kWaitYielding;
    for (int i = 0; i < n; ++i)
        if (ParSendByte(framed[i], head) < 0) return kLinkError;
    for (uint16_t i = 0; i < length; ++i)
        if (ParSendByte(buffer[i], Deadline(kByteGapUnits)) < 0) return kLinkError;
    parport::LogPacket(framed, static_cast<size_t>(n) + length);
    return length;
}

constexpr LinkInterface kParLink = {LinkOpen, LinkAccept, LinkHangUp, LinkClose, LinkReceive, LinkSend};

}  // namespace

const LinkInterface &ParLink() { return kParLink; }

bool ParLinkPeerActive() { return !parport::PeerAttached(); }

int ParLinkLengthPrefix(uint16_t length, uint8_t prefix[2]) {
    if (length < kShortLengthLimit) {
        prefix[0] = static_cast<uint8_t>(length);
        return 1;
    }
    prefix[0] = static_cast<uint8_t>(length >> 8 | kLongLengthBit);
    prefix[1] = static_cast<uint8_t>(length);
    return 2;
}

const char *ParLinkConnect() {
    if (g_par.base == 0) return Text(ServerText::ParNoServer);
    g_par.peerGone = false;
    g_par.peerCheckedAt = {};
    IdleLines();
    g_par.kind = parport::kCableNone;
    // The server answers the pattern with its own; once it is seen, this end
    // is ready to receive and waits until the server is ready too. Its data
    // lines stay low meanwhile (over the nibble cable as well), so the server
    // does not start its test before this end has seen it ready.
    if (!Sync(true)) return Text(ServerText::ParNoServer);
    ReceiveReadyLines();
    Data(kLinesLow);
    if (!WaitPeerReady(Deadline(kPeerReadyUnits))) return Text(ServerText::ParNoServer);
    for (unsigned b = 1; b <= 0x80; b <<= 1) {
        int got = ParReceiveByte(Deadline(kTestByteUnits));
        if (got < 0 || ParSendByte(static_cast<uint8_t>(got), Deadline(kTestByteUnits)) < 0)
            return Text(ServerText::ParNoServer);
    }
    if (ParReceiveByte(Deadline(kTestByteUnits)) != kLastTestByte) return Text(ServerText::ParNoServer);
    return nullptr;
}

bool ParLinkSendRaw(const uint8_t *bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i)
        if (ParSendByte(bytes[i], Deadline(kByteGapUnits)) < 0) return false;
    return true;
}
