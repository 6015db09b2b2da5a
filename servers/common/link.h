// The six operations through which the server framework (and the client
// trap) see a link. Each link module fills one table.
#pragma once

#include <cstdint>
#include <string>

// What LinkReceive and LinkSend answer when the link is broken.
inline constexpr uint16_t kLinkError = 0xFFFF;
// What LinkReceive answers when an interrupt ended its wait before any byte
// of a packet came: the link is still in step.
inline constexpr uint16_t kLinkInterrupted = 0xFFFE;
// The longest packet a link carries; longer lengths are the two values above.
inline constexpr uint16_t kLinkLongestPacket = 0xFFFD;

// True for a packet that asks to Connect (whatever its no-reply bit says). A
// server's limit on a new session's first request holds until a request
// other than Connect came: a peer that connects and then idles is let go.
inline bool IsConnectPacket(const uint8_t *packet, uint16_t length) {
    constexpr uint8_t kCodeBits = 0x7F;
    return length > 0 && (packet[0] & kCodeBits) == 0;
}

struct LinkInterface {
    // Opens the link with its parameter text; server is true in the server,
    // false in the debugger's client trap. Null on success, else an error
    // text owned by the link module.
    const char *(*LinkOpen)(const char *parameter, bool server);
    // True when a debugger is now connected (polls briefly).
    bool (*LinkAccept)();
    // Ends the current connection.
    void (*LinkHangUp)();
    // Closes the link entirely.
    void (*LinkClose)();
    // Receives one packet of at most maximum bytes: its length, kLinkError
    // when the link broke, a wait ran out or the packet does not fit, or
    // kLinkInterrupted.
    uint16_t (*LinkReceive)(uint8_t *buffer, uint16_t maximum);
    // Sends one packet: its length, or kLinkError.
    uint16_t (*LinkSend)(const uint8_t *buffer, uint16_t length);
};

// A link's error text with the reason after it, when there is one: kept
// until the next such text (the framework shows it before it asks again).
inline const char *WithReason(const char *text, const std::string &reason) {
    static std::string kept;
    kept = reason.empty() ? text : std::string(text) + ": " + reason;
    return kept.c_str();
}
