// cravish: the NetBIOS remote debug server. It loads a trap library (trelm
// by default) and answers for it to a debugger that calls its NetBIOS name.
#include "servers/common/server.h"
#include "servers/common/server_texts.h"
#include "servers/common/server_window.h"
#include "servers/netbios/netbios_link.h"

int main(int argc, char **argv) {
    static const ServerProgram program = {
        Text(ServerText::NetbiosTitle), Text(ServerText::NetbiosUsage), &NetbiosLink(), nullptr, NetbiosLinkPeerActive,
        Text(ServerText::NetbiosOptionsCaption), Text(ServerText::NetbiosOptionsLabel), ServerWindowRun,
    };
    return ServerMain(program, argc, argv);
}
