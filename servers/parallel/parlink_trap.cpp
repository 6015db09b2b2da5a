// parlink.so: the debugger's trap library for a plombet server. Its trap
// text is "parlink;port" with the server's port rule (empty: LPT1).
#include "servers/common/client_trap.h"
#include "servers/parallel/par_link.h"

namespace {

const char *Open(const char *parameter) {
    const char *error = ParLink().LinkOpen(parameter, false);
    return error ? error : ParLinkConnect();
}
bool Reconnect(const char *) { return ParLinkConnect() == nullptr; }

const ClientLink kClient = {"parlink", &ParLink(), Open, Reconnect};

}  // namespace

const ClientLink &ThisClientLink() { return kClient; }
