// The session every link's server test runs through a client of its own:
// Connect, a request without a reply, one with a long reply, Disconnect,
// against a server whose scripted trap follows kSessionRules.
#pragma once

#include <gtest/gtest.h>

#include "servers/tests/server_process.h"

inline const char *const kSessionRules = "reply 00 => w:4000 00\nreply 06 => r:300\n";

// The client has Send(Bytes), Receive(Bytes &) and EndedByServer().
template <class Client>
void ExpectFullSession(Client &c) {
    const Bytes connect = {0x00, 17, 1, 0}, disconnect = {0x01};
    Bytes reply;
    ASSERT_TRUE(c.Send(connect));
    ASSERT_TRUE(c.Receive(reply));
    EXPECT_EQ(Hex(reply), "00 04 00");
    ASSERT_TRUE(c.Send({0x85, 0xaa}));
    ASSERT_TRUE(c.Send({0x06}));
    ASSERT_TRUE(c.Receive(reply));
    ASSERT_EQ(reply.size(), 300u);
    for (size_t i = 0; i < reply.size(); ++i) ASSERT_EQ(reply[i], static_cast<uint8_t>(i));
    ASSERT_TRUE(c.Send(disconnect));
    EXPECT_TRUE(c.EndedByServer());
}
