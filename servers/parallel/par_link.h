// The parallel-port link: bytes moved by programmed port I/O with
// handshakes over one of four cable wirings, packets framed by a one- or
// two-byte length. The server end detects the cable from the debugger's
// synchronisation pattern, answers it, and tests the link; the client end,
// in the debugger's trap library, starts that exchange and echoes the test.
#pragma once

#include <cstdint>

#include "servers/common/link.h"

const LinkInterface &ParLink();

// True when the other end of the cable has been let go (a server's watch
// while the program runs: a debugger that went away).
bool ParLinkPeerActive();

// The client's start of a session, after LinkOpen with the server flag
// clear: synchronise with the server and echo its link test. Null, or the
// error text.
const char *ParLinkConnect();

// Sends bytes with no framing, as a peer out of step would: false when one
// is not taken in time.
bool ParLinkSendRaw(const uint8_t *bytes, uint16_t count);

// The length prefix of a packet: its one or two bytes into prefix, and their
// count.
int ParLinkLengthPrefix(uint16_t length, uint8_t prefix[2]);
