// The server's window: the menu bar with Connect, Options and Disconnect,
// the File and Help popups, the About box and the Options dialog, on the
// window layer. Chosen with -Window; the terminal form needs no display.
#pragma once

#include "servers/common/server.h"

// Loads the trap, opens the window and runs until Exit; answers the exit
// code (1 when no display answers or the trap does not load).
int ServerWindowRun(ServerState &s);
// A link's own Options dialog, run in place of the generic one (the link
// is already closed); it leaves the new parameter in s.linkParameter.
void SetServerOptionsDialog(void (*dialog)(ServerState &s));
