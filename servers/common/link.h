// The six operations through which the server framework (and the client
// trap) see a link. Each link module fills one table.
#pragma once

#include <cstdint>

// What LinkReceive and LinkSend answer when the link is broken.
inline constexpr uint16_t kLinkError = 0xFFFF;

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
    // Receives one packet of at most maximum bytes: its length, or
    // kLinkError when the link broke or the packet does not fit.
    uint16_t (*LinkReceive)(uint8_t *buffer, uint16_t maximum);
    // Sends one packet: its length, or kLinkError.
    uint16_t (*LinkSend)(const uint8_t *buffer, uint16_t length);
};
