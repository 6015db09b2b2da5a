// The debugger's trap library for a remote server, whatever the link: every
// request record goes to the server unchanged, in one packet; a request that
// expects no reply has bit 7 of its code set, so the server sends none. A
// broken link answers 0xFFFF. Each client trap library compiles this file
// with its link module and one definition of ThisClientLink.
#pragma once

#include "servers/common/link.h"

struct ClientLink {
    const LinkInterface *link;
    // Opens the link and reaches the server: null, or the error text.
    const char *(*open)(const char *parameter);
    // Reaches the server again after a Suspend hung up: false when it cannot.
    bool (*reconnect)(const char *parameter);
};

// The link of this trap library.
const ClientLink &ThisClientLink();
