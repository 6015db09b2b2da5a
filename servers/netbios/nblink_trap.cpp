// nblink.so: the debugger's trap library for a cravish server. Its trap text
// is "nblink;server_name" (the server's default name when empty): it adds
// the name "C" + the server name and calls "S" + the server name.
#include "servers/common/client_trap.h"
#include "servers/netbios/netbios_link.h"

namespace {

const char *Open(const char *parameter) {
    const char *error = NetbiosLink().LinkOpen(parameter, false);
    if (error) return error;
    error = NetbiosLinkCall();
    if (error) NetbiosLink().LinkClose();  // the name goes, so that a later try can add it
    return error;
}
bool Reconnect(const char *) { return NetbiosLinkCall() == nullptr; }

const ClientLink kClient = {"nblink", &NetbiosLink(), Open, Reconnect};

}  // namespace

const ClientLink &ThisClientLink() { return kClient; }
