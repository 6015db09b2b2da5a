// ipxlink.so: the debugger's trap library for a hurvell server. Its trap
// text is "ipxlink;server_name" (the server's default name when empty).
#include "servers/common/client_trap.h"
#include "servers/ipx/ipx_link.h"

namespace {

const char *Open(const char *parameter) {
    const char *error = IpxLink().LinkOpen(parameter, false);
    if (error) return error;
    error = IpxLinkCall();
    if (error) IpxLink().LinkClose();
    return error;
}
bool Reconnect(const char *) { return IpxLinkCall() == nullptr; }

const ClientLink kClient = {"ipxlink", &IpxLink(), Open, Reconnect};

}  // namespace

const ClientLink &ThisClientLink() { return kClient; }
