// The client trap's entry points (see client_trap.h).
#include "servers/common/client_trap.h"

#include <cstring>
#include <string>

#include "dig/trap/trap_records.h"

namespace {

using trap::TrapRequestCode;

constexpr uint8_t kNoReplyBit = 0x80;
constexpr size_t kPacketMax = 0xFFFE;

struct ClientState {
    std::string parameter;
    bool connected = false;
    uint8_t packet[kPacketMax];
    uint8_t reply[kPacketMax];
} g_client;

const LinkInterface &Link() { return *ThisClientLink().link; }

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

}  // namespace

extern "C" {

__attribute__((visibility("default"))) TrapVersion TrapOrdinal2(const char *parameter, char *error256, uint16_t) {
    TrapVersion v{trap::kTrapMajorVersion, trap::kTrapMinorVersion, 1};
    if (error256) error256[0] = '\0';
    g_client.parameter = parameter ? parameter : "";
    const char *error = ThisClientLink().open(g_client.parameter.c_str());
    g_client.connected = error == nullptr;
    if (error && error256) trap::copyText(error, error256, trap::kTrapErrorSize);
    return v;
}

__attribute__((visibility("default"))) void TrapOrdinal3(void) {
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
    // After a Suspend the server waits for this debugger to call again.
    if (!Reconnect()) return trap::kLinkFailed;
    if (Link().LinkSend(g_client.packet, static_cast<uint16_t>(length)) == kLinkError) {
        HangUp();
        return trap::kLinkFailed;
    }
    auto request = static_cast<TrapRequestCode>(code);
    if (request == TrapRequestCode::TrapReqSuspend || request == TrapRequestCode::TrapReqDisconnect) HangUp();
    if (!replies) return 0;
    uint16_t got = Link().LinkReceive(g_client.reply, kPacketMax);
    if (got == kLinkError) {
        HangUp();
        return trap::kLinkFailed;
    }
    return Scatter(g_client.reply, got, outCount, out);
}

__attribute__((visibility("default"))) void TrapOrdinal5(TrapInputHookRoutine) {}
__attribute__((visibility("default"))) void TrapOrdinal6(uint16_t) {}
__attribute__((visibility("default"))) uint16_t TrapOrdinal7(void) { return 0; }
__attribute__((visibility("default"))) void TrapOrdinal8(void) {}
__attribute__((visibility("default"))) void TrapOrdinal12(TrapRunWatchRoutine) {}
__attribute__((visibility("default"))) void TrapOrdinal13(void) {}

}  // extern "C"
