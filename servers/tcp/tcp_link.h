// The TCP/IP link: packets framed by a 16-bit little-endian length over one
// TCP connection. The server end listens (on 127.0.0.1 unless told another
// address) and accepts one debugger at a time; the client end, in the
// debugger's trap library, connects to it. Both set TCP_NODELAY.
#pragma once

#include <cstdint>
#include <string>

#include "servers/common/link.h"

const LinkInterface &TcpLink();

// The address the server listens on; empty means 127.0.0.1.
void TcpLinkSetBindAddress(const char *address);
// Serves a socket that is already connected (one handed over by a socket
// activator, or by a test) as the current connection.
void TcpLinkAdoptConnection(int fd);
// True when the debugger sent something, or went away (a server's watch
// while the program runs).
bool TcpLinkPeerActive();

// The port a link parameter names: a service of /etc/services, else its
// leading digits, else (or for 0) 3563. -1 for a number beyond 65535.
int TcpLinkPort(const char *parameter);

// The client's parameter "host[:port]", "[v6-host]:port" or "port": where
// the server is. False when the text has no usable form.
bool TcpLinkSplitAddress(const std::string &parameter, std::string &host, std::string &port);
