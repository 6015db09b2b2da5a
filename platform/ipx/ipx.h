// IPX datagrams and SPX connections between processes of this machine, with
// the NetWare client's calls and event control blocks. The network is a
// folder (the network folder) shared by every process that uses the same
// one: each open IPX socket is a Unix datagram socket in it, named for its
// node and socket number, and every packet travels as one datagram holding
// the packet's bytes exactly (the IPX header, the SPX header for SPX, the
// data; multi-byte header fields high-order byte first).
//
// Nothing runs behind the caller's back: the driver does its work, completes
// blocks and calls their event service routines inside IPXRelinquishControl,
// which every wait calls between polls. A service advertisement sent to the
// SAP socket is filed in the bindery (a folder of the network folder), where
// NWReadPropertyValue finds the "NET_ADDRESS" of a name.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ipx {

inline constexpr size_t kIpxHeaderSize = 30;
inline constexpr size_t kSpxHeaderSize = 42;
inline constexpr size_t kAddressSize = 12;  // network 4, node 6, socket 2
inline constexpr size_t kNodeSize = 6;
inline constexpr uint16_t kSapSocket = 0x0452;
inline constexpr uint8_t kPacketTypeIpx = 4;
inline constexpr uint8_t kPacketTypeSpx = 5;
inline constexpr uint8_t kEndOfMessage = 0x10;  // SPX connection-control bit

// Header offsets.
inline constexpr size_t kLengthAt = 2;
inline constexpr size_t kPacketTypeAt = 5;
inline constexpr size_t kDestinationAt = 6;
inline constexpr size_t kSourceAt = 18;
inline constexpr size_t kConnectionControlAt = 30;
inline constexpr size_t kDatastreamAt = 31;
inline constexpr size_t kSequenceAt = 36;

// Completion codes.
inline constexpr uint8_t kDone = 0x00;
inline constexpr uint8_t kCancelled = 0xFC;
inline constexpr uint8_t kOverflow = 0xFD;       // the packet did not fit the fragments
inline constexpr uint8_t kUndeliverable = 0xFE;  // no one at the destination
inline constexpr uint8_t kTerminatedByPeer = 0xEC;
inline constexpr uint8_t kConnectionFailed = 0xED;
inline constexpr uint8_t kNoSuchConnection = 0xEE;
inline constexpr uint8_t kSocketFailed = 0xFF;

// In-use flag values.
inline constexpr uint8_t kFree = 0x00;
inline constexpr uint8_t kListening = 0xFE;
inline constexpr uint8_t kScheduled = 0xFD;
inline constexpr uint8_t kSending = 0xFF;

// Header fields are high-order byte first.
inline uint16_t GetBig16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline void PutBig16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

struct Fragment {
    void *address = nullptr;
    uint16_t size = 0;
};

// The event control block. The socket is the host value of the number.
struct Ecb {
    Ecb *link = nullptr;
    void (*esr)(Ecb *) = nullptr;
    std::atomic<uint8_t> inUse{0};
    uint8_t completionCode = 0;
    uint16_t socket = 0;
    uint8_t ipxWorkspace[4] = {};
    uint8_t driverWorkspace[12] = {};
    uint8_t immediateAddress[kNodeSize] = {};
    uint16_t fragmentCount = 0;
    Fragment fragments[2];
    uint32_t dueTick = 0;  // the driver's: when a scheduled block completes
};

// Answers 0 and sets the task id; nonzero when the network folder is not usable.
int IPXInitialize(uint32_t &taskId, uint16_t maxEcbs, uint16_t maxPacketSize);
// Answers 0xFF (SPX present) like the driver; the outputs are set.
int SPXInitialize(uint32_t taskId, uint16_t maxEcbs, uint16_t maxPacketSize, uint8_t &major, uint8_t &minor,
                  uint16_t &maxConnections, uint16_t &available);
void IPXSPXDeinit(uint32_t taskId);
// Socket 0 asks for a free number, which is stored back.
int IPXOpenSocket(uint32_t taskId, uint16_t &socket, uint8_t socketType);
void IPXCloseSocket(uint32_t taskId, uint16_t socket);
void IPXSendPacket(uint32_t taskId, Ecb &ecb);
void IPXListenForPacket(uint32_t taskId, Ecb &ecb);
void IPXScheduleIPXEvent(uint32_t taskId, uint16_t ticks, Ecb &ecb);
int IPXCancelEvent(uint32_t taskId, Ecb &ecb);
void IPXRelinquishControl();
uint16_t IPXGetIntervalMarker(uint32_t taskId);  // ticks of 1/18.2 s
void IPXGetInternetworkAddress(uint32_t taskId, uint8_t address[10]);
int IPXGetLocalTarget(uint32_t taskId, const uint8_t destination[kAddressSize], uint8_t immediate[kNodeSize],
                      int &transportTicks);
void IPXDisconnectFromTarget(uint32_t taskId, const uint8_t address[kAddressSize]);

void SPXListenForConnection(uint32_t taskId, uint8_t retryCount, uint8_t watchdog, Ecb &ecb);
// The destination is in the block's SPX header; the id is known at once,
// the block completes when the server accepts.
int SPXEstablishConnection(uint32_t taskId, uint8_t retryCount, uint8_t watchdog, uint16_t &connectionId, Ecb &ecb);
void SPXListenForSequencedPacket(uint32_t taskId, Ecb &ecb);
void SPXSendSequencedPacket(uint32_t taskId, uint16_t connectionId, Ecb &ecb);
void SPXTerminateConnection(uint32_t taskId, uint16_t connectionId, Ecb &ecb);
void SPXAbortConnection(uint16_t connectionId);

// The bindery: 0 and the value's segment (128 bytes), or 0xFB (no such property).
int NWReadPropertyValue(uint32_t connection, const char *objectName, uint16_t objectType, const char *propertyName,
                        uint8_t segment, uint8_t value[128], uint8_t &moreSegments, uint8_t &flags);

// $KELMOR_IPX_NETWORK, else a folder of this user's own in the temporary directory (made
// with mode 0700 when missing). When $KELMOR_IPX_LOG names a file, every
// packet this process sends is appended to it as one line of hex.
std::string NetworkDirectory();
// Why the network folder cannot be used, or empty: the default one must be a
// folder of this user's own, closed to others; IPXInitialize fails while
// it cannot.
std::string NetworkProblem();

}  // namespace ipx
