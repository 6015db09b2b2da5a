// The IPX/SPX link over the platform's IPX/SPX driver.
#include "servers/ipx/ipx_link.h"

#include <cstring>

#include "platform/ipx/ipx.h"
#include "servers/common/link_wait.h"
#include "servers/common/server_texts.h"

namespace {

using ipx::Ecb;

// Carries debug messages over SPX for both ends, with all state in g_ipx and its control blocks,
// which belong to the driver from the call that posts them until inUse reads free. LinkOpen starts
// the driver and opens the sockets; a server then checks its name and starts two chains of
// completion routines, one answering queries and one advertising. LinkAccept is polled until a
// debugger connects, while the debugger's end uses IpxLinkCall instead. LinkReceive and LinkSend
// then split and join messages, LinkHangUp ends the session and LinkClose the link. Waits give the
// driver its turn through IPXRelinquishControl.
constexpr const char *kDefaultName = "RevOvur";
constexpr const char *kDroppedCharacters = "/\\:;,*?+-";
// The name field of the advertisement runs from 34 to 82, 48 bytes, so 47 characters leave room
// for a closing zero.
constexpr size_t kNameCharacters = 47;
constexpr uint16_t kServiceType = 0x0093;
constexpr uint16_t kMaxEcbs = 20;
constexpr uint16_t kMaxPacket = 576;
constexpr uint16_t kChunk = 512;
constexpr size_t kReceiveBlocks = 5;
constexpr uint16_t kAnswerSize = 2;
constexpr uint8_t kQueryByte = 1;
constexpr uint8_t kShortLived = 0;
constexpr uint8_t kDriverDefault = 0;

// Waits, in ticks of 1/18.2 s.
constexpr uint16_t kAdvertisingInterval = 1080;
constexpr uint16_t kNameCheckWait = 36;
constexpr uint16_t kAcceptPollWait = 3;
constexpr uint16_t kHangUpWait = 9;
// The server serves one debugger at a time, so no peer may hold it: a new
// session's first request other than Connect, each packet after a message's
// first, and every send must go through in time. A debugger between
// requests may stay quiet (its user is reading); one that goes away is seen
// by the driver. The debugger's call gives up after the call limit, and its
// other waits when their exchange runs out. An interrupt ends every wait.
constexpr uint16_t kFirstRequestLimit = 55;
constexpr uint16_t kNextPacketLimit = 55;
constexpr uint16_t kSendLimit = 55;
constexpr uint16_t kCallLimit = 90;

// The advertising packet's fields.
constexpr size_t kAdvertisingSize = 96;
constexpr size_t kSapOperationAt = 30;
constexpr size_t kSapTypeAt = 32;
constexpr size_t kSapNameAt = 34;
constexpr size_t kSapAddressAt = 82;
// The socket is the last two bytes of the 12-byte address at 82: 4 of network, 6 of node, then 82
// + 10 = 92.
constexpr size_t kSapSocketAt = 92;
constexpr size_t kSapHopsAt = 94;
constexpr uint16_t kSapGeneralResponse = 2;
constexpr uint16_t kHopsOn = 1;
constexpr uint16_t kHopsGone = 16;
constexpr uint8_t kBroadcast[ipx::kNodeSize] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr size_t kPropertySize = 128;
constexpr uint16_t kQueryLength = ipx::kIpxHeaderSize;
constexpr uint16_t kQueryLengthWithByte = ipx::kIpxHeaderSize + 1;

// One posted listen. The driver fills header and data after the posting call has returned, so the
// block must outlive that call; these live in g_ipx.
struct ReceiveBlock {
    Ecb ecb;
    uint8_t header[ipx::kSpxHeaderSize];
    uint8_t data[kChunk];
};

struct IpxLinkState {
    bool server = false;
    uint32_t task = 0;
    uint16_t spxSocket = 0;
    uint16_t ipxSocket = 0;
    uint16_t connection = 0;
    // Set while the connect block is posted for, or has taken, a connection, so that repeated
    // LinkAccept calls share one listen.
    bool listening = false;
    bool connected = false;
    bool onProbation = false;  // no request but Connect has come in this session yet
    uint16_t probationStart = 0;
    std::string name;
    ReceiveBlock receive[kReceiveBlocks];
    Ecb send;
    uint8_t sendHeader[ipx::kSpxHeaderSize];
    Ecb connect;
    uint8_t connectHeader[ipx::kSpxHeaderSize];
    // The two query blocks change roles. In NameInUse and IpxLinkCall queryListen sends the query
    // and queryAnswer listens for the reply; once StartAdvertising has run, queryListen listens
    // and queryAnswer sends.
    Ecb queryListen;
    uint8_t queryHeader[ipx::kIpxHeaderSize];
    uint8_t queryByte;
    Ecb queryAnswer;
    uint8_t answerHeader[ipx::kIpxHeaderSize];
    uint8_t answer[kAnswerSize];
    // This server's own SPX socket, big-endian, as sent in answers; the field answer above
    // receives another server's.
    uint8_t spxSocketNumber[kAnswerSize];
    Ecb advertising;
    uint8_t advertisement[kAdvertisingSize];
};
IpxLinkState g_ipx;

// Marks the block free without telling the driver, so a block still posted must be cancelled
// first.
void ClearBlock(Ecb &ecb) {
    ecb.link = nullptr;
    ecb.esr = nullptr;
    ecb.inUse.store(ipx::kFree);
    ecb.completionCode = 0;
    ecb.socket = 0;
    std::memset(ecb.ipxWorkspace, 0, sizeof ecb.ipxWorkspace);
    std::memset(ecb.driverWorkspace, 0, sizeof ecb.driverWorkspace);
    std::memset(ecb.immediateAddress, 0, sizeof ecb.immediateAddress);
    ecb.fragmentCount = 0;
    ecb.fragments[0] = ecb.fragments[1] = ipx::Fragment{};
}

// A block with its header (packet type and length set) and an optional second fragment.
void Prepare(Ecb &ecb, uint8_t *header, size_t headerSize, uint8_t type, uint16_t socket, void *data = nullptr,
             uint16_t dataSize = 0) {
    // This wipes the socket, immediate address and completion routine, and the next line the
    // header, so callers fill in the destination, immediate address and esr after Prepare, not
    // before.
    ClearBlock(ecb);
    std::memset(header, 0, headerSize);
    header[ipx::kPacketTypeAt] = type;
    // Counts the header alone, even with a second fragment; SendPacket puts in the full length
    // itself.
    ipx::PutBig16(header + ipx::kLengthAt, static_cast<uint16_t>(headerSize));
    ecb.socket = socket;
    ecb.fragments[0] = {header, static_cast<uint16_t>(headerSize)};
    ecb.fragmentCount = 1;
    if (data) {
        ecb.fragments[1] = {data, dataSize};
        ecb.fragmentCount = 2;
    }
}

// The subtraction is modulo 65536, so a wait survives the marker's wrap: start 65530 and now 4
// give 10 ticks.
uint16_t TicksSince(uint16_t start) { return static_cast<uint16_t>(ipx::IPXGetIntervalMarker(g_ipx.task) - start); }

// Whether a wait must end before its own limit: an interrupt, or (at the
// debugger's end) its exchange ran out.
bool CutShort() {
    return linkwait::Interrupted() || (!g_ipx.server && linkwait::Over(linkwait::ExchangeDeadline()));
}

void WaitTicks(uint16_t ticks) {
    uint16_t start = ipx::IPXGetIntervalMarker(g_ipx.task);
    while (TicksSince(start) < ticks && !linkwait::Interrupted()) ipx::IPXRelinquishControl();
}

// True when the block completed with code 0 within the limit.
bool WaitForBlock(Ecb &ecb, uint16_t limit, bool cancel) {
    // The block is looked at once at least, even when the limit is 0 or an interrupt is already
    // pending. The acquire load keeps the reads of the completion code and the packet behind the
    // free mark.
    uint16_t start = ipx::IPXGetIntervalMarker(g_ipx.task);
    do {
        ipx::IPXRelinquishControl();
        if (ecb.inUse.load(std::memory_order_acquire) == ipx::kFree) return ecb.completionCode == ipx::kDone;
    } while (TicksSince(start) < limit && !CutShort());
    // Without the cancel the driver would still hold a block that the caller is about to prepare
    // again.
    if (cancel) ipx::IPXCancelEvent(g_ipx.task, ecb);
    return false;
}

void PostReceiveBlocks() {
    for (ReceiveBlock &r : g_ipx.receive) {
        // A block still posted is the driver's and must not be prepared again. A completed one is
        // reposted and its packet lost, so this is called only before a session's data is read: in
        // LinkAccept's polls and just after IpxLinkCall connects.
        if (r.ecb.inUse.load() != ipx::kFree) continue;
        Prepare(r.ecb, r.header, sizeof r.header, ipx::kPacketTypeSpx, g_ipx.spxSocket, r.data, kChunk);
        ipx::SPXListenForSequencedPacket(g_ipx.task, r.ecb);
    }
}

void ServerResponse(Ecb *ecb);
void SapBroadcast(Ecb *ecb);
void SapWait(Ecb *ecb);

// The query-listen block completed: answer a bare query, then listen again.
void ServerResponse(Ecb *ecb) {
    uint16_t length = ipx::GetBig16(g_ipx.queryHeader + ipx::kLengthAt);
    // A query that comes while the last answer is still being sent gets no answer; the block can't
    // be reused until it is free.
    if (ecb->completionCode == ipx::kDone && (length == kQueryLength || length == kQueryLengthWithByte) &&
        g_ipx.queryAnswer.inUse.load() == ipx::kFree) {
        Prepare(g_ipx.queryAnswer, g_ipx.answerHeader, sizeof g_ipx.answerHeader, ipx::kPacketTypeIpx, g_ipx.ipxSocket,
                g_ipx.spxSocketNumber, kAnswerSize);
        // The reply goes to the query's source, through the node it came from. Both are copied
        // after Prepare, which zeroes them, and before the listen below, after which a new query
        // may overwrite them.
        std::memcpy(g_ipx.answerHeader + ipx::kDestinationAt, g_ipx.queryHeader + ipx::kSourceAt, ipx::kAddressSize);
        std::memcpy(g_ipx.queryAnswer.immediateAddress, ecb->immediateAddress, ipx::kNodeSize);
        ipx::IPXSendPacket(g_ipx.task, g_ipx.queryAnswer);
    }
    ecb->esr = ServerResponse;
    ipx::IPXListenForPacket(g_ipx.task, *ecb);
}

// Runs when an advertisement has been sent: the same block becomes a timer of 1080 ticks, about 59
// s, and SapWait sends it again when that runs out. The two routines keep each other going until
// LinkClose cancels the block.
void SapBroadcast(Ecb *ecb) {
    ecb->esr = SapWait;
    ipx::IPXScheduleIPXEvent(g_ipx.task, kAdvertisingInterval, *ecb);
}

void SapWait(Ecb *ecb) {
    ecb->esr = SapBroadcast;
    ipx::IPXSendPacket(g_ipx.task, *ecb);
}

// Another server answers the query at the bindery's address of the name.
bool NameInUse() {
    uint8_t value[kPropertySize];
    uint8_t more = 0, flags = 0;
    // No bindery entry means that nobody advertises the name. An entry alone proves nothing, as it
    // may outlast its server; hence the query that follows.
    if (ipx::NWReadPropertyValue(0, g_ipx.name.c_str(), kServiceType, "NET_ADDRESS", 1, value, more, flags) != 0)
        return false;
    std::memcpy(g_ipx.queryHeader + ipx::kDestinationAt, value, ipx::kAddressSize);
    int ticks = 0;
    if (ipx::IPXGetLocalTarget(g_ipx.task, value, g_ipx.queryListen.immediateAddress, ticks) != 0) return false;
    // The listen goes out before the query, or a quick answer would find nothing posted.
    ipx::IPXListenForPacket(g_ipx.task, g_ipx.queryAnswer);
    ipx::IPXSendPacket(g_ipx.task, g_ipx.queryListen);
    WaitForBlock(g_ipx.queryListen, kSendLimit, true);
    // Only an answer within 36 ticks, about 2 s, makes the name taken; silence counts as free.
    return WaitForBlock(g_ipx.queryAnswer, kNameCheckWait, true);
}

void StartAdvertising() {
    // Turns the block from NameInUse's sender into the listener, with one byte of room for the
    // longer form of query. The completion routine is set afterwards because Prepare clears it.
    Prepare(g_ipx.queryListen, g_ipx.queryHeader, sizeof g_ipx.queryHeader, ipx::kPacketTypeIpx, g_ipx.ipxSocket,
            &g_ipx.queryByte, 1);
    g_ipx.queryListen.esr = ServerResponse;
    ipx::IPXListenForPacket(g_ipx.task, g_ipx.queryListen);

    uint8_t *p = g_ipx.advertisement;
    std::memset(p, 0, kAdvertisingSize);
    ipx::PutBig16(p + ipx::kLengthAt, kAdvertisingSize);
    p[ipx::kPacketTypeAt] = ipx::kPacketTypeIpx;
    // The 4 bytes skipped are the network number, left 0 for the local network; the socket follows
    // the 6-byte node at offset 10.
    std::memcpy(p + ipx::kDestinationAt + 4, kBroadcast, ipx::kNodeSize);
    ipx::PutBig16(p + ipx::kDestinationAt + 10, ipx::kSapSocket);
    ipx::PutBig16(p + kSapOperationAt, kSapGeneralResponse);
    ipx::PutBig16(p + kSapTypeAt, kServiceType);
    std::memcpy(p + kSapNameAt, g_ipx.name.data(), g_ipx.name.size());
    ipx::IPXGetInternetworkAddress(g_ipx.task, p + kSapAddressAt);
    // Written after the address call, so that the query socket stands in the address's last two
    // bytes whatever the call left there.
    ipx::PutBig16(p + kSapSocketAt, g_ipx.ipxSocket);
    ipx::PutBig16(p + kSapHopsAt, kHopsOn);
    ClearBlock(g_ipx.advertising);
    g_ipx.advertising.socket = g_ipx.ipxSocket;
    // Header and service fields are one buffer and so one fragment, which is why this block is not
    // set up by Prepare.
    g_ipx.advertising.fragments[0] = {p, kAdvertisingSize};
    g_ipx.advertising.fragmentCount = 1;
    std::memcpy(g_ipx.advertising.immediateAddress, kBroadcast, ipx::kNodeSize);
    g_ipx.advertising.esr = SapBroadcast;
    ipx::IPXSendPacket(g_ipx.task, g_ipx.advertising);
}

void CancelIfInUse(Ecb &ecb) {
    if (ecb.inUse.load() != ipx::kFree) ipx::IPXCancelEvent(g_ipx.task, ecb);
}

void LinkClose() {
    ipx::IPXCloseSocket(g_ipx.task, g_ipx.spxSocket);
    if (g_ipx.server) {
        CancelIfInUse(g_ipx.queryListen);
        CancelIfInUse(g_ipx.queryAnswer);
        CancelIfInUse(g_ipx.advertising);
        // The last advertisement says the server is gone.
        ipx::PutBig16(g_ipx.advertisement + kSapHopsAt, kHopsGone);
        // With SapBroadcast still in place, the end of this send would schedule the next
        // advertisement.
        g_ipx.advertising.esr = nullptr;
        ipx::IPXSendPacket(g_ipx.task, g_ipx.advertising);
        // The packet leaves through ipxSocket, so the socket may be closed only once the send is
        // done or given up.
        WaitForBlock(g_ipx.advertising, kSendLimit, true);
    }
    ipx::IPXCloseSocket(g_ipx.task, g_ipx.ipxSocket);
    ipx::IPXSPXDeinit(g_ipx.task);
    g_ipx.task = 0;
    g_ipx.connected = g_ipx.listening = false;
}

const char *LinkOpen(const char *parameter, bool server) {
    g_ipx.server = server;
    g_ipx.connected = g_ipx.listening = false;
    g_ipx.task = 0;
    if (ipx::IPXInitialize(g_ipx.task, kMaxEcbs, kMaxPacket) != 0) return WithReason(Text(ServerText::IpxNotInitialized), ipx::NetworkProblem());
    g_ipx.name = IpxServerName(parameter);
    uint8_t major, minor;
    uint16_t connections, available;
    // Here 0 means failure (SPX is not there), unlike the other driver calls in this function,
    // where 0 is success.
    if (ipx::SPXInitialize(g_ipx.task, kMaxEcbs, kMaxPacket, major, minor, connections, available) == 0) {
        ipx::IPXSPXDeinit(g_ipx.task);
        return Text(ServerText::IpxNoSpx);
    }
    // Socket number 0 asks the driver to choose one; the chosen numbers are read back from these
    // fields below.
    g_ipx.spxSocket = g_ipx.ipxSocket = 0;
    if (ipx::IPXOpenSocket(g_ipx.task, g_ipx.spxSocket, kShortLived) != 0 ||
        ipx::IPXOpenSocket(g_ipx.task, g_ipx.ipxSocket, kShortLived) != 0) {
        ipx::IPXSPXDeinit(g_ipx.task);
        return Text(ServerText::IpxNoSocket);
    }
    ipx::PutBig16(g_ipx.spxSocketNumber, g_ipx.spxSocket);
    for (ReceiveBlock &r : g_ipx.receive) ClearBlock(r.ecb);
    ClearBlock(g_ipx.send);
    ClearBlock(g_ipx.connect);
    Prepare(g_ipx.queryListen, g_ipx.queryHeader, sizeof g_ipx.queryHeader, ipx::kPacketTypeIpx, g_ipx.ipxSocket);
    Prepare(g_ipx.queryAnswer, g_ipx.answerHeader, sizeof g_ipx.answerHeader, ipx::kPacketTypeIpx, g_ipx.ipxSocket,
            g_ipx.answer, kAnswerSize);
    // The debugger's end stops here, ready but not connected; IpxLinkCall does the rest.
    if (!server) return nullptr;
    if (NameInUse()) {
        LinkClose();
        return Text(ServerText::IpxNameInUse);
    }
    StartAdvertising();
    return nullptr;
}

// The listen is posted before any wait: a request that arrives with no
// listen posted is dropped.
bool LinkAccept() {
    PostReceiveBlocks();
    if (!g_ipx.listening) {
        Prepare(g_ipx.connect, g_ipx.connectHeader, sizeof g_ipx.connectHeader, ipx::kPacketTypeSpx, g_ipx.spxSocket);
        ipx::SPXListenForConnection(g_ipx.task, kDriverDefault, 0, g_ipx.connect);
        g_ipx.listening = true;
    }
    // Each poll lasts about a sixth of a second (3 / 18.2), and a caller that gets false calls
    // again.
    WaitTicks(kAcceptPollWait);
    if (g_ipx.connect.inUse.load() == ipx::kFree && g_ipx.connect.completionCode == ipx::kDone) {
        // The driver leaves the connection's number in the first two bytes of the workspace,
        // big-endian.
        g_ipx.connection = ipx::GetBig16(g_ipx.connect.ipxWorkspace);
        // The probation clock starts here, not at the first receive, so time the server spends in
        // between counts against the peer.
        g_ipx.connected = g_ipx.onProbation = true;
        g_ipx.probationStart = ipx::IPXGetIntervalMarker(g_ipx.task);
        return true;
    }
    ipx::IPXRelinquishControl();
    return false;
}

void LinkHangUp() {
    if (g_ipx.server) WaitTicks(kHangUpWait);
    g_ipx.listening = false;
    Prepare(g_ipx.connect, g_ipx.connectHeader, sizeof g_ipx.connectHeader, ipx::kPacketTypeSpx, g_ipx.spxSocket);
    ipx::SPXTerminateConnection(g_ipx.task, g_ipx.connection, g_ipx.connect);
    ipx::IPXCancelEvent(g_ipx.task, g_ipx.connect);
    // Cancelling must come before the clearing below: ClearBlock marks a block free, and
    // CancelIfInUse would then pass over one the driver still holds.
    for (size_t i = kReceiveBlocks; i-- > 0;) CancelIfInUse(g_ipx.receive[i].ecb);
    CancelIfInUse(g_ipx.send);
    for (ReceiveBlock &r : g_ipx.receive) {
        ClearBlock(r.ecb);
        std::memset(r.header, 0, sizeof r.header);
    }
    ClearBlock(g_ipx.connect);
    std::memset(g_ipx.connectHeader, 0, sizeof g_ipx.connectHeader);
    ClearBlock(g_ipx.send);
    std::memset(g_ipx.sendHeader, 0, sizeof g_ipx.sendHeader);
    // From here LinkReceive and LinkSend return kLinkError until a new connection is made.
    g_ipx.connected = false;
}

// The received packet with the lowest sequence number, waiting up to the
// limit (none when 0): null when none came, the wait was cut short, or the
// session broke. Packets
// that came before the session broke are handed out first: a peer that
// sends its last request and hangs up at once (a Suspend) may have both
// arrive in one poll, and the blocks the end completes carry no sequence.
ReceiveBlock *NextPacket(uint16_t limit) {
    uint16_t start = ipx::IPXGetIntervalMarker(g_ipx.task);
    for (;;) {
        ReceiveBlock *best = nullptr;
        bool broken = false;
        for (ReceiveBlock &r : g_ipx.receive) {
            if (r.ecb.inUse.load(std::memory_order_acquire) != ipx::kFree) continue;
            // A block that completed with an error marks the end of the session, but the scan goes
            // on, since another block may hold a good packet.
            if (r.ecb.completionCode != ipx::kDone) {
                broken = true;
                continue;
            }
            // The signed 16-bit difference keeps the order across the wrap: 0xFFFF against 0x0001
            // gives -2, so 0xFFFF is handed out first.
            if (!best || static_cast<int16_t>(ipx::GetBig16(r.header + ipx::kSequenceAt) -
                                              ipx::GetBig16(best->header + ipx::kSequenceAt)) < 0)
                best = &r;
        }
        if (best) return best;
        if (broken || CutShort()) return nullptr;
        // Limits are tested after the scan, so a packet already there is returned even when the
        // time is up.
        if (limit && TicksSince(start) >= limit) return nullptr;
        ipx::IPXRelinquishControl();
    }
}

// Every failure ends the session: a broken connection, a peer that stops
// inside a message, a message longer than the buffer.
uint16_t LinkReceive(uint8_t *buffer, uint16_t maximum) {
    if (!g_ipx.connected) return kLinkError;
    size_t total = 0;
    uint16_t limit = 0;
    if (g_ipx.server && g_ipx.onProbation) {
        uint16_t spent = TicksSince(g_ipx.probationStart);
        // What is left of the 55 ticks: 40 spent leave 15. Once they are used up the limit is 1,
        // because 0 would mean waiting without limit.
        limit = spent < kFirstRequestLimit ? static_cast<uint16_t>(kFirstRequestLimit - spent) : 1;
    }
    for (;;) {
        ReceiveBlock *r = NextPacket(limit);
        // An interrupt is reported as such only between messages. After a first packet it is an
        // error, as the rest of that message would otherwise be read as a new one.
        if (!r) return total == 0 && linkwait::Interrupted() ? kLinkInterrupted : kLinkError;
        uint16_t length = ipx::GetBig16(r->header + ipx::kLengthAt);
        // The length comes from the peer: below the header size the subtraction would wrap, and
        // above 512 bytes of data the copy would run past the block.
        if (length < ipx::kSpxHeaderSize || length - ipx::kSpxHeaderSize > kChunk) return kLinkError;
        size_t data = length - ipx::kSpxHeaderSize;
        // Checked before each copy: with a maximum of 1000, 512 bytes fit, but 500 more make 1012
        // and end the session.
        if (total + data > maximum) return kLinkError;
        std::memcpy(buffer + total, r->data, data);
        total += data;
        // The data has been copied by now; once posted again, the block may be overwritten by the
        // next packet.
        Prepare(r->ecb, r->header, sizeof r->header, ipx::kPacketTypeSpx, g_ipx.spxSocket, r->data, kChunk);
        ipx::SPXListenForSequencedPacket(g_ipx.task, r->ecb);
        // A packet below 512 bytes ends the message, so one of 1024 arrives as 512, 512 and 0.
        if (data < kChunk) break;
        limit = kNextPacketLimit;
    }
    // A Connect leaves the probation and its start as they are, so a peer that sends nothing else
    // gains no time.
    if (!IsConnectPacket(buffer, static_cast<uint16_t>(total))) g_ipx.onProbation = false;
    return static_cast<uint16_t>(total);
}

bool SendPacket(const uint8_t *data, uint16_t length) {
    Prepare(g_ipx.send, g_ipx.sendHeader, sizeof g_ipx.sendHeader, ipx::kPacketTypeSpx, g_ipx.spxSocket,
            const_cast<uint8_t *>(data), length);
    ipx::PutBig16(g_ipx.sendHeader + ipx::kLengthAt, static_cast<uint16_t>(ipx::kSpxHeaderSize + length));
    g_ipx.sendHeader[ipx::kConnectionControlAt] = ipx::kEndOfMessage;
    ipx::SPXSendSequencedPacket(g_ipx.task, g_ipx.connection, g_ipx.send);
    // Waiting for completion lets the next packet use the same send block and the caller reuse its
    // buffer.
    return WaitForBlock(g_ipx.send, kSendLimit, true);
}

uint16_t LinkSend(const uint8_t *buffer, uint16_t length) {
    // A message of length kLinkError is refused, since its returned length could not be told from
    // a failure.
    if (!g_ipx.connected || length == kLinkError) return kLinkError;
    uint16_t at = 0;
    // 1300 bytes go out as 512, 512 and 276; 1024 as 512, 512 and an empty packet; 0 as a single
    // empty packet.
    for (; length - at >= kChunk; at = static_cast<uint16_t>(at + kChunk))
        if (!SendPacket(buffer + at, kChunk)) return kLinkError;
    return SendPacket(buffer + at, static_cast<uint16_t>(length - at)) ? length : kLinkError;
}

constexpr LinkInterface kIpxLink = {LinkOpen, LinkAccept, LinkHangUp, LinkClose, LinkReceive, LinkSend};

}  // namespace

const LinkInterface &IpxLink() { return kIpxLink; }

bool IpxLinkPeerActive() {
    // Without a session the answer is true, so a caller watching for activity does not wait on a
    // link that is gone.
    if (!g_ipx.connected) return true;
    ipx::IPXRelinquishControl();  // the driver takes in what came, and notices a peer that went
    // A completed block counts whether it holds a packet or an error. It is left as it is for
    // LinkReceive to take.
    for (const ReceiveBlock &r : g_ipx.receive)
        if (r.ecb.inUse.load(std::memory_order_acquire) == ipx::kFree) return true;
    return false;
}

std::string IpxServerName(const char *parameter) {
    const char *text = parameter && *parameter ? parameter : kDefaultName;
    std::string name;
    // The limit counts kept characters, so dropped ones use up no room: "my/srv-1" becomes
    // "MYSRV1". A text of dropped characters alone gives an empty name, not the default.
    for (const char *c = text; *c && name.size() < kNameCharacters; ++c) {
        if (std::strchr(kDroppedCharacters, *c)) continue;
        name += *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
    }
    return name;
}

// Also serves to reconnect, so each block is prepared anew and nothing is carried over from an
// earlier call but the open sockets and the name.
const char *IpxLinkCall() {
    uint8_t value[kPropertySize];
    uint8_t more = 0, flags = 0;
    if (ipx::NWReadPropertyValue(0, g_ipx.name.c_str(), kServiceType, "NET_ADDRESS", 1, value, more, flags) != 0)
        return Text(ServerText::IpxNoServer);
    // The query: a bare header to the server's IPX socket; its answer names the SPX socket.
    Prepare(g_ipx.queryListen, g_ipx.queryHeader, sizeof g_ipx.queryHeader, ipx::kPacketTypeIpx, g_ipx.ipxSocket);
    std::memcpy(g_ipx.queryHeader + ipx::kDestinationAt, value, ipx::kAddressSize);
    int ticks = 0;
    if (ipx::IPXGetLocalTarget(g_ipx.task, value, g_ipx.queryListen.immediateAddress, ticks) != 0)
        return Text(ServerText::IpxNoServer);
    Prepare(g_ipx.queryAnswer, g_ipx.answerHeader, sizeof g_ipx.answerHeader, ipx::kPacketTypeIpx, g_ipx.ipxSocket,
            g_ipx.answer, kAnswerSize);
    ipx::IPXListenForPacket(g_ipx.task, g_ipx.queryAnswer);
    ipx::IPXSendPacket(g_ipx.task, g_ipx.queryListen);
    // The length check makes sure that the answer really brought the two bytes of the socket
    // number used below.
    if (!WaitForBlock(g_ipx.queryAnswer, kCallLimit, true) ||
        ipx::GetBig16(g_ipx.answerHeader + ipx::kLengthAt) != ipx::kIpxHeaderSize + kAnswerSize)
        return Text(ServerText::IpxNoServer);

    Prepare(g_ipx.connect, g_ipx.connectHeader, sizeof g_ipx.connectHeader, ipx::kPacketTypeSpx, g_ipx.spxSocket);
    // The bindery's address gives network and node, 10 bytes; its last two name the IPX socket and
    // are replaced by the SPX socket from the answer, which is big-endian already.
    std::memcpy(g_ipx.connectHeader + ipx::kDestinationAt, value, ipx::kAddressSize - 2);
    std::memcpy(g_ipx.connectHeader + ipx::kDestinationAt + ipx::kAddressSize - 2, g_ipx.answer, kAnswerSize);
    std::memcpy(g_ipx.connect.immediateAddress, g_ipx.queryListen.immediateAddress, ipx::kNodeSize);
    if (ipx::SPXEstablishConnection(g_ipx.task, kDriverDefault, 0, g_ipx.connection, g_ipx.connect) != 0)
        return Text(ServerText::IpxNoServer);
    // SPXEstablishConnection only starts the call; the block's completion tells whether the server
    // took it. If not, the connection number already given out is aborted.
    if (!WaitForBlock(g_ipx.connect, kCallLimit, true)) {
        ipx::SPXAbortConnection(g_ipx.connection);
        return Text(ServerText::IpxNoServer);
    }
    g_ipx.connected = true;
    PostReceiveBlocks();
    return nullptr;
}
