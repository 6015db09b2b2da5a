// dostrel: the TCP/IP remote debug server. It loads a trap library (trelm
// by default) and answers for it to a debugger that connects over TCP.
#include "servers/common/server.h"
#include "servers/common/server_texts.h"
#include "servers/common/server_window.h"
#include "servers/tcp/tcp_link.h"

int main(int argc, char **argv) {
    static const ServerProgram program = {
        Text(ServerText::TcpTitle), Text(ServerText::TcpUsage), &TcpLink(), TcpLinkSetBindAddress, TcpLinkPeerActive,
        Text(ServerText::TcpOptionsCaption), Text(ServerText::TcpOptionsLabel), ServerWindowRun,
    };
    return ServerMain(program, argc, argv);
}
