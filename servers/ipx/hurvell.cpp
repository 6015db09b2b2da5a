// hurvell: the IPX/SPX remote debug server. It loads a trap library (trelm
// by default) and answers for it to a debugger that finds it by name.
#include "servers/common/server.h"
#include "servers/common/server_texts.h"
#include "servers/common/server_window.h"
#include "servers/ipx/ipx_link.h"

int main(int argc, char **argv) {
    static const ServerProgram program = {
        Text(ServerText::IpxTitle), Text(ServerText::IpxUsage), &IpxLink(), nullptr, IpxLinkPeerActive,
        Text(ServerText::IpxOptionsCaption), Text(ServerText::IpxOptionsLabel), ServerWindowRun,
    };
    return ServerMain(program, argc, argv);
}
