// The IPX/SPX link. The server advertises its name (SAP, service type
// 0x0093), answers a query on its IPX socket with the number of its SPX
// socket, and serves one SPX connection at a time; a message travels as
// 512-byte packets and a last shorter one (empty when the length is a
// multiple of 512), each with the end-of-message bit.
#pragma once

#include <cstddef>
#include <string>

#include "servers/common/link.h"

const LinkInterface &IpxLink();

// The client's way to its server, after LinkOpen with the server flag clear:
// the bindery's address of the name, the query for the SPX socket, the
// connection. Null, or the error text.
const char *IpxLinkCall();

// True when the debugger sent something, or its connection ended (a
// server's watch while the program runs).
bool IpxLinkPeerActive();

// The name as it is advertised: the default when empty, without the
// characters / \ : ; , * ? + -, in capitals, at most 47 characters.
std::string IpxServerName(const char *parameter);
