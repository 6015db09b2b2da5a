// The debugger's trap library for a remote server, whatever the link: every
// request record goes to the server unchanged, in one packet; a request that
// expects no reply has bit 7 of its code set, so the server sends none.
//
// No wait on the server is unbounded: every reply must come within the
// reply limit (KELMOR_LINK_LIMIT seconds, 15 when unset), except those of
// requests that run the program or a command on the server's machine, and
// Ctrl+C ends any wait. While the program runs, the first Ctrl+C asks the
// server to stop it, the second gives up. A failed exchange hangs up and
// answers 0xFFFF after a line on standard error that says why; a failed
// Connect answers the reason as its error text, which the debugger shows.
// Each client trap library compiles this file with its link module and one
// definition of ThisClientLink.
#pragma once

#include "servers/common/link.h"

struct ClientLink {
    const char *name;  // the trap library's name, on its messages
    const LinkInterface *link;
    // Opens the link and reaches the server: null, or the error text.
    const char *(*open)(const char *parameter);
    // Reaches the server again after a Suspend hung up: false when it cannot.
    bool (*reconnect)(const char *parameter);
};

// The link of this trap library.
const ClientLink &ThisClientLink();
