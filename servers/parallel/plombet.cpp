// plombet: the parallel-port remote debug server. It loads a trap library
// (trelm by default) and answers for it to a debugger at the other end of a
// printer-port cable.
#include "servers/common/server.h"
#include "servers/common/server_texts.h"
#include "servers/common/server_window.h"
#include "servers/parallel/par_link.h"
#include "servers/parallel/par_options.h"

int main(int argc, char **argv) {
    static const ServerProgram program = {
        Text(ServerText::ParTitle), Text(ServerText::ParUsage), &ParLink(), nullptr, ParLinkPeerActive,
        nullptr, nullptr, ServerWindowRun,
    };
    SetServerOptionsDialog(ParOptionsDialog);
    return ServerMain(program, argc, argv);
}
