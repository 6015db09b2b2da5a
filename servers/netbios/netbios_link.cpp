// The NetBIOS link over the platform's NetBIOS call.
#include "servers/netbios/netbios_link.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/netbios/netbios.h"
#include "servers/common/link_wait.h"
#include "servers/common/server_texts.h"

namespace {

using netbios::Ncb;
using netbios::NcbCommand;

constexpr const char *kDefaultName = "VavIrar";
constexpr char kServerPrefix = 'S';
constexpr char kClientPrefix = 'C';
constexpr size_t kNameCharacters = netbios::kNameSize - 1;
constexpr int kAcceptPollMs = 10;
// Time-outs count half seconds. The server serves one debugger at a time, so
// no peer may hold it: a new session's first request other than Connect and
// every reply must go through in time. A debugger between requests may stay
// quiet (its user is reading). A call that no listen answers gives up after
// the call limit. Receives wait a half second at a time, so that an
// interrupt or the end of a deadline is seen between two.
constexpr uint8_t kReplyTakenLimit = 6;
constexpr uint8_t kCallLimit = 20;
constexpr uint8_t kNoLimit = 0;
constexpr uint8_t kReceiveSlice = 1;
constexpr uint8_t kLongestTimeOut = 255;
constexpr int kFirstRequestMs = 3000;
constexpr int kHalfSecondMs = 500;

using linkwait::Clock;

struct NetbiosLinkState {
    Ncb ncb;
    bool server = false;
    bool onProbation = false;  // no request but Connect has come in this session yet
    Clock::time_point probationEnd;
};
NetbiosLinkState g_nb;

uint8_t Issue(Ncb &ncb, NcbCommand command, bool noWait = false) {
    ncb.command = static_cast<uint8_t>(static_cast<uint8_t>(command) | (noWait ? netbios::kNoWait : 0));
    return netbios::NetBIOSCall(ncb);
}

bool ListenPending() { return g_nb.ncb.cmd_cplt.load(std::memory_order_acquire) == netbios::kNrcPending; }

// "S" or "C", then the first 15 characters of the name, blank-padded.
void MakeName(uint8_t *field, char prefix, const char *text) {
    std::memset(field, ' ', netbios::kNameSize);
    field[0] = static_cast<uint8_t>(prefix);
    size_t n = std::strlen(text);
    std::memcpy(field + 1, text, n < kNameCharacters ? n : kNameCharacters);
}

void ResetBlock(Ncb &ncb) {
    ncb.command = ncb.retcode = ncb.lsn = ncb.num = 0;
    ncb.buffer = nullptr;
    ncb.length = 0;
    std::memset(ncb.callname, 0, sizeof ncb.callname);
    std::memset(ncb.name, 0, sizeof ncb.name);
    ncb.rto = ncb.sto = kNoLimit;
    ncb.post = nullptr;
    ncb.lana_num = 0;
    ncb.cmd_cplt.store(0);
}

const char *LinkOpen(const char *parameter, bool server) {
    Ncb &ncb = g_nb.ncb;
    ResetBlock(ncb);
    g_nb.server = server;
    const char *text = parameter && *parameter ? parameter : kDefaultName;
    MakeName(ncb.name, server ? kServerPrefix : kClientPrefix, text);
    if (Issue(ncb, NcbCommand::Invalid) == netbios::kNrcOk)
        return WithReason(Text(ServerText::NetbiosNotRunning), netbios::LanProblem());
    if (Issue(ncb, NcbCommand::AddName) != netbios::kNrcOk) return Text(ServerText::NetbiosNameInUse);
    std::memcpy(ncb.callname, ncb.name, netbios::kNameSize);
    ncb.callname[0] = static_cast<uint8_t>(server ? kClientPrefix : kServerPrefix);
    if (server && Issue(ncb, NcbCommand::Listen, true) != netbios::kNrcOk) {
        // The name goes again, so that the next Connect can add it anew.
        Issue(ncb, NcbCommand::DeleteName);
        return Text(ServerText::NetbiosCannotStart);
    }
    return nullptr;
}

bool LinkAccept() {
    // The listen completes on its own; a short wait keeps the polling loop idle.
    for (int waited = 0; ListenPending() && waited < kAcceptPollMs; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ListenPending()) return false;
    if (g_nb.ncb.retcode == netbios::kNrcOk) {
        g_nb.onProbation = true;
        g_nb.probationEnd = linkwait::DeadlineIn(kFirstRequestMs);
        return true;
    }
    Issue(g_nb.ncb, NcbCommand::Listen, true);
    return false;
}

void LinkHangUp() {
    Issue(g_nb.ncb, NcbCommand::HangUp);
    if (g_nb.server) Issue(g_nb.ncb, NcbCommand::Listen, true);
}

void LinkClose() {
    if (ListenPending()) {
        Ncb cancel;
        cancel.buffer = reinterpret_cast<uint8_t *>(&g_nb.ncb);
        Issue(cancel, NcbCommand::Cancel);
    } else {
        Issue(g_nb.ncb, NcbCommand::HangUp);  // a session still open ends with the name
    }
    Issue(g_nb.ncb, NcbCommand::DeleteName);
}

// The send time-out that ends where the deadline does (none without one).
uint8_t HalfSecondsUntil(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) return kNoLimit;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    long halves = ms / kHalfSecondMs + 1;
    return static_cast<uint8_t>(halves > kLongestTimeOut ? kLongestTimeOut : halves);
}

// Every failure ends the session: a message longer than the buffer leaves
// nothing of itself to be taken as the next request.
uint16_t LinkReceive(uint8_t *buffer, uint16_t maximum) {
    Ncb &ncb = g_nb.ncb;
    Clock::time_point deadline = !g_nb.server       ? linkwait::ExchangeDeadline()
                                 : g_nb.onProbation ? g_nb.probationEnd
                                                    : Clock::time_point::max();
    uint8_t rc = netbios::kNrcTimedOut;
    while (rc == netbios::kNrcTimedOut) {
        if (linkwait::Over(deadline)) return linkwait::Interrupted() ? kLinkInterrupted : kLinkError;
        ncb.buffer = buffer;
        ncb.length = maximum;
        ncb.rto = kReceiveSlice;
        rc = Issue(ncb, NcbCommand::Receive);
    }
    ncb.rto = kNoLimit;
    if (rc != netbios::kNrcOk || ncb.length > kLinkLongestPacket) return kLinkError;
    if (!IsConnectPacket(buffer, ncb.length)) g_nb.onProbation = false;
    return ncb.length;
}

uint16_t LinkSend(const uint8_t *buffer, uint16_t length) {
    if (length > kLinkLongestPacket || linkwait::Interrupted()) return kLinkError;
    Ncb &ncb = g_nb.ncb;
    ncb.buffer = const_cast<uint8_t *>(buffer);
    ncb.length = length;
    ncb.sto = g_nb.server ? kReplyTakenLimit : HalfSecondsUntil(linkwait::ExchangeDeadline());
    uint8_t rc = Issue(ncb, NcbCommand::Send);
    ncb.sto = kNoLimit;
    return rc == netbios::kNrcOk ? length : kLinkError;
}

constexpr LinkInterface kNetbiosLink = {LinkOpen, LinkAccept, LinkHangUp, LinkClose, LinkReceive, LinkSend};

}  // namespace

const LinkInterface &NetbiosLink() { return kNetbiosLink; }

bool NetbiosLinkPeerActive() { return netbios::SessionHasInput(g_nb.ncb.lsn); }

const char *NetbiosLinkCall() {
    Ncb &ncb = g_nb.ncb;
    ncb.rto = kCallLimit;
    uint8_t rc = Issue(ncb, NcbCommand::Call);
    ncb.rto = kNoLimit;
    return rc == netbios::kNrcOk ? nullptr : Text(ServerText::NetbiosNoServer);
}
