// The NetBIOS link: one network control block for every command. The server
// owns the name "S" + the server name and listens for calls from "C" + the
// same name; each packet is one NetBIOS session message.
#pragma once

#include "servers/common/link.h"

const LinkInterface &NetbiosLink();

// The client's call to its server, after LinkOpen with the server flag clear:
// null, or the error text.
const char *NetbiosLinkCall();

// True when the debugger sent something, or its session ended (a server's
// watch while the program runs).
bool NetbiosLinkPeerActive();
