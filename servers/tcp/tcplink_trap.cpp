// tcplink.so: the debugger's trap library for a dostrel server. Its trap
// text is "tcplink;host:port" (host defaults to 127.0.0.1, the port follows
// the server's rule).
#include "servers/common/client_trap.h"
#include "servers/tcp/tcp_link.h"

namespace {

const char *Open(const char *parameter) { return TcpLink().LinkOpen(parameter, false); }
bool Reconnect(const char *parameter) { return Open(parameter) == nullptr; }

const ClientLink kClient = {"tcplink", &TcpLink(), Open, Reconnect};

}  // namespace

const ClientLink &ThisClientLink() { return kClient; }
