// The client trap's entry points (see client_trap.h).
#include "servers/common/client_trap.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dig/trap/trap_records.h"
#include "dig/trap/trap_services.h"
#include "servers/common/link_wait.h"

namespace {

using trap::TrapRequestCode;

constexpr uint8_t kNoReplyBit = 0x80;
constexpr size_t kPacketMax = kLinkLongestPacket;
// Every reply must come within this many seconds, unless KELMOR_LINK_LIMIT
// names another number; the requests that run the program or a command on
// the server's machine wait as long as those run.
constexpr const char *kLimitVariable = "KELMOR_LINK_LIMIT";
constexpr int kDefaultLimitSeconds = 15;
constexpr int kMillisecondsPerSecond = 1000;
// A Go or Step reply is two addresses and the condition word: anything
// shorter is no reply to it (and the debugger would only run again).
constexpr size_t kGoReplySize = trap::kGoReplySize;
// What the debugger sends while its program runs when the user asks for it
// to stop: a request that needs no reply and changes nothing (the server
// stops the program when anything arrives during the run).
constexpr uint8_t kStopTheProgram = static_cast<uint8_t>(TrapRequestCode::TrapReqDebugScreen) | kNoReplyBit;

struct ClientState {
    std::string parameter;
    bool connected = false;
    int limitMs = kDefaultLimitSeconds * kMillisecondsPerSecond;
    uint32_t filesService = 0;  // the server's id of Files, once the debugger asked for it
    uint8_t packet[kPacketMax];
    uint8_t reply[kPacketMax];
} g_client;

const LinkInterface &Link() { return *ThisClientLink().link; }

int LimitFromEnvironment() {
    const char *text = std::getenv(kLimitVariable);
    long seconds = text && *text ? std::strtol(text, nullptr, 10) : 0;
    return seconds > 0 && seconds < 24 * 3600 ? static_cast<int>(seconds) * kMillisecondsPerSecond
                                                : kDefaultLimitSeconds * kMillisecondsPerSecond;
}

// Ctrl+C while the trap waits on the server: the wait ends, and the
// debugger's own handler is told as well (the program's stop reports it).
struct sigaction g_previous {};

void OnInterrupt(int signal) {
    linkwait::Interrupt();
    if (!(g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN)
        g_previous.sa_handler(signal);
}

// The interrupt handler for the length of one exchange.
struct InterruptWatch {
    bool installed = false;
    InterruptWatch() {
        linkwait::Resume();
        struct sigaction a {};
        a.sa_handler = OnInterrupt;
        sigemptyset(&a.sa_mask);
        // Without SA_RESTART the signal ends a blocking call, not resumes it.
        installed = sigaction(SIGINT, &a, &g_previous) == 0;
        // A debugger that let Ctrl+C end it keeps that: the trap only listens.
        if (installed && (g_previous.sa_flags & SA_SIGINFO || g_previous.sa_handler == SIG_DFL)) {
            sigaction(SIGINT, &g_previous, nullptr);
            installed = false;
        }
    }
    ~InterruptWatch() {
        if (installed) sigaction(SIGINT, &g_previous, nullptr);
    }
};

bool Reconnect() {
    if (!g_client.connected) g_client.connected = ThisClientLink().reconnect(g_client.parameter.c_str());
    return g_client.connected;
}

void HangUp() {
    Link().LinkHangUp();
    g_client.connected = false;
}

// Whether the server answers this request: Connect and LoadProgram always,
// Disconnect, Suspend and Resume never, the rest when the debugger asked.
bool ServerReplies(uint8_t code, uint16_t outCount) {
    switch (static_cast<TrapRequestCode>(code)) {
    case TrapRequestCode::TrapReqConnect:
    case TrapRequestCode::TrapReqLoadProgram: return true;
    case TrapRequestCode::TrapReqDisconnect:
    case TrapRequestCode::TrapReqSuspend:
    case TrapRequestCode::TrapReqResume: return false;
    default: return outCount > 0;
    }
}

// Requests whose reply takes as long as something on the server's machine
// runs: the program (Go, Step), a command (Files' RunCommand), a wait for
// a key there.
bool WaitsAsLongAsItRuns(const uint8_t *packet, size_t length) {
    bytes::ByteReader r(packet, length);
    switch (static_cast<TrapRequestCode>(packet[0] & ~kNoReplyBit)) {
    case TrapRequestCode::TrapReqGo:
    case TrapRequestCode::TrapReqStep: return true;
    case TrapRequestCode::TrapReqReadUserKey: {
        trap::ShortRequest q{TrapRequestCode::TrapReqReadUserKey, 0};
        q.read(r);
        return r.ok() && q.value != 0;
    }
    case TrapRequestCode::TrapReqCallService: {
        trap::ServiceHead head;
        head.read(r);
        return r.ok() && g_client.filesService != 0 && head.serviceId == g_client.filesService &&
               head.sub == static_cast<uint8_t>(trap::FilesSub::RunCommand);
    }
    default: return false;
    }
}

// A Connect reply is the message size and a text: a NUL ends it, and it is
// words for the user (a server's refusal), not bytes of something else.
bool IsConnectReply(const uint8_t *reply, size_t length) {
    constexpr size_t kSizeWord = 2, kTab = '\t', kFirstPrintable = 0x20, kDelete = 0x7F;
    for (size_t i = kSizeWord; i < length && i <= kSizeWord + trap::kTrapErrorSize; ++i) {
        if (reply[i] == 0) return true;
        if ((reply[i] < kFirstPrintable && reply[i] != kTab) || reply[i] == kDelete) return false;
    }
    return false;
}

// Remembers the server's id of the Files service from a FindService exchange.
void NoteService(const uint8_t *packet, size_t length, const uint8_t *reply, size_t replyLength) {
    bytes::ByteReader r(packet, length);
    trap::FindServiceRequest q;
    q.read(r);
    if (!r.ok() || q.name != trap::kServiceFiles) return;
    trap::FindServiceReply a;
    if (trap::readRecord(reply, replyLength, a)) g_client.filesService = a.error == 0 ? a.serviceId : 0;
}

uint16_t Scatter(const uint8_t *reply, size_t length, uint16_t outCount, const TrapMessagePiece *out) {
    size_t placed = 0;
    for (uint16_t i = 0; i < outCount && placed < length; ++i) {
        if (out[i].data == nullptr) continue;
        size_t n = out[i].length < length - placed ? out[i].length : length - placed;
        std::memcpy(out[i].data, reply + placed, n);
        placed += n;
    }
    return static_cast<uint16_t>(placed);
}

// Why the exchange failed, in words for the user.
std::string Reason(bool sending) {
    if (linkwait::Interrupted()) return "the wait for the debug server was interrupted";
    if (linkwait::Over(linkwait::ExchangeDeadline()))
        return std::string("the debug server did not ") + (sending ? "take the request" : "answer") + " within " +
               std::to_string(g_client.limitMs / kMillisecondsPerSecond) + " s";
    return sending ? "the link to the debug server broke" : "the debug server broke the link or answered out of step";
}

// The exchange failed: the link is hung up. A Connect answers the reason as
// its error text (the debugger shows it and ends); every other request
// answers the link's failure, after a line that says why.
uint16_t Fail(uint8_t code, const std::string &reason, uint16_t outCount, const TrapMessagePiece *out) {
    HangUp();
    if (static_cast<TrapRequestCode>(code) == TrapRequestCode::TrapReqConnect) {
        uint8_t answer[2 + trap::kTrapErrorSize] = {};
        trap::copyText(reason.c_str(), reinterpret_cast<char *>(answer + 2), trap::kTrapErrorSize);
        return Scatter(answer, 2 + std::strlen(reinterpret_cast<char *>(answer + 2)) + 1, outCount, out);
    }
    std::fprintf(stderr, "%s: %s\n", ThisClientLink().name, reason.c_str());
    return trap::kLinkFailed;
}

// The server's reply, however long the program it runs takes: the first
// interrupt asks the server to stop the program, and the reply must then
// come within the limit; a second interrupt gives up.
uint16_t ReceiveReply(bool untilItEnds) {
    bool stopAsked = false;
    for (;;) {
        uint16_t got = Link().LinkReceive(g_client.reply, kPacketMax);
        if (got != kLinkInterrupted || !untilItEnds || stopAsked) return got;
        stopAsked = true;
        linkwait::Resume();
        linkwait::SetExchangeLimit(g_client.limitMs);
        if (Link().LinkSend(&kStopTheProgram, 1) == kLinkError) return kLinkError;
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) TrapVersion TrapOrdinal2(const char *parameter, char *error256, uint16_t) {
    TrapVersion v{trap::kTrapMajorVersion, trap::kTrapMinorVersion, 1};
    if (error256) error256[0] = '\0';
    g_client.parameter = parameter ? parameter : "";
    g_client.limitMs = LimitFromEnvironment();
    g_client.filesService = 0;
    linkwait::Resume();
    linkwait::SetExchangeLimit(g_client.limitMs);
    const char *error = ThisClientLink().open(g_client.parameter.c_str());
    g_client.connected = error == nullptr;
    if (error && error256) trap::copyText(error, error256, trap::kTrapErrorSize);
    return v;
}

__attribute__((visibility("default"))) void TrapOrdinal3(void) {
    linkwait::SetExchangeLimit(g_client.limitMs);
    Link().LinkClose();
    g_client.connected = false;
}

__attribute__((visibility("default"))) uint16_t TrapOrdinal4(uint16_t inCount, const TrapMessagePiece *in,
                                                             uint16_t outCount, const TrapMessagePiece *out) {
    size_t length = 0;
    for (uint16_t i = 0; i < inCount; ++i) {
        if (in[i].length > kPacketMax - length) return trap::kLinkFailed;
        if (in[i].length) std::memcpy(g_client.packet + length, in[i].data, in[i].length);
        length += in[i].length;
    }
    if (length == 0) return trap::kLinkFailed;
    uint8_t code = g_client.packet[0] & static_cast<uint8_t>(~kNoReplyBit);
    bool replies = ServerReplies(code, outCount);
    if (!replies) g_client.packet[0] = code | kNoReplyBit;
    InterruptWatch interrupts;
    bool untilItEnds = WaitsAsLongAsItRuns(g_client.packet, length);
    linkwait::SetExchangeLimit(g_client.limitMs);
    // After a Suspend the server waits for this debugger to call again.
    if (!Reconnect()) return Fail(code, "the debug server cannot be reached again", outCount, out);
    if (Link().LinkSend(g_client.packet, static_cast<uint16_t>(length)) == kLinkError)
        return Fail(code, Reason(true), outCount, out);
    auto request = static_cast<TrapRequestCode>(code);
    if (request == TrapRequestCode::TrapReqSuspend || request == TrapRequestCode::TrapReqDisconnect) HangUp();
    if (!replies) return 0;
    linkwait::SetExchangeLimit(untilItEnds ? linkwait::kNoLimit : g_client.limitMs);
    uint16_t got = ReceiveReply(untilItEnds);
    if (got > kPacketMax) return Fail(code, Reason(false), outCount, out);
    bool runs = request == TrapRequestCode::TrapReqGo || request == TrapRequestCode::TrapReqStep;
    if (runs && got < kGoReplySize)
        return Fail(code, "the debug server answered the run with " + std::to_string(got) + " bytes, not a stop",
                    outCount, out);
    if (request == TrapRequestCode::TrapReqConnect && !IsConnectReply(g_client.reply, got))
        return Fail(code, "the debug server answered Connect with something else", outCount, out);
    if (request == TrapRequestCode::TrapReqFindService) NoteService(g_client.packet, length, g_client.reply, got);
    return Scatter(g_client.reply, got, outCount, out);
}

__attribute__((visibility("default"))) void TrapOrdinal5(TrapInputHookRoutine) {}
__attribute__((visibility("default"))) void TrapOrdinal6(uint16_t) {}
__attribute__((visibility("default"))) uint16_t TrapOrdinal7(void) { return 0; }
__attribute__((visibility("default"))) void TrapOrdinal8(void) {}
__attribute__((visibility("default"))) void TrapOrdinal12(TrapRunWatchRoutine) {}
__attribute__((visibility("default"))) void TrapOrdinal13(void) {}

}  // extern "C"
