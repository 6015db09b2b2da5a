// Names and sessions of the NetBIOS emulation inside one process: a name has
// one owner, a listen answers only the caller it names, messages keep their
// bytes and bounds, and a message longer than the buffer says so.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/netbios/netbios.h"

namespace {

using netbios::Ncb;
using netbios::NcbCommand;

void SetName(uint8_t *field, const char *text) {
    std::memset(field, ' ', netbios::kNameSize);
    std::memcpy(field, text, std::strlen(text));
}

uint8_t Command(Ncb &ncb, NcbCommand c, bool noWait = false) {
    ncb.command = static_cast<uint8_t>(static_cast<uint8_t>(c) | (noWait ? netbios::kNoWait : 0));
    return netbios::NetBIOSCall(ncb);
}

struct NetbiosTest : testing::Test {
    char lan[64] = "/tmp/netbios_test_XXXXXX";
    void SetUp() override {
        ASSERT_NE(mkdtemp(lan), nullptr);
        setenv("KELMOR_NETBIOS_LAN", lan, 1);
    }
    void TearDown() override {
        std::string clean = std::string("rm -rf ") + lan;
        EXPECT_EQ(system(clean.c_str()), 0);
        unsetenv("KELMOR_NETBIOS_LAN");
    }
};

}  // namespace

TEST_F(NetbiosTest, SessionCarriesMessagesAndRefusesStrangers) {
    Ncb server, client, stranger;
    EXPECT_EQ(Command(server, NcbCommand::Invalid), netbios::kNrcInvalidCommand);  // NetBIOS runs
    SetName(server.name, "Sab");
    ASSERT_EQ(Command(server, NcbCommand::AddName), netbios::kNrcOk);
    Ncb again;
    SetName(again.name, "Sab");
    EXPECT_EQ(Command(again, NcbCommand::AddName), netbios::kNrcDuplicateName);

    SetName(server.callname, "Cab");
    ASSERT_EQ(Command(server, NcbCommand::Listen, true), netbios::kNrcOk);
    EXPECT_EQ(server.cmd_cplt.load(), netbios::kNrcPending);

    SetName(stranger.name, "Cxy");
    SetName(stranger.callname, "Sab");
    ASSERT_EQ(Command(stranger, NcbCommand::AddName), netbios::kNrcOk);
    EXPECT_EQ(Command(stranger, NcbCommand::Call), netbios::kNrcOpenRejected);
    EXPECT_EQ(server.cmd_cplt.load(), netbios::kNrcPending);

    SetName(client.name, "Cab");
    SetName(client.callname, "Sab");
    ASSERT_EQ(Command(client, NcbCommand::AddName), netbios::kNrcOk);
    ASSERT_EQ(Command(client, NcbCommand::Call), netbios::kNrcOk);
    for (int i = 0; i < 200 && server.cmd_cplt.load() == netbios::kNrcPending; ++i) usleep(10000);
    ASSERT_EQ(server.cmd_cplt.load(), netbios::kNrcOk);

    uint8_t message[1500], got[1024];
    for (size_t i = 0; i < sizeof message; ++i) message[i] = static_cast<uint8_t>(i * 7);
    client.buffer = message, client.length = 300;
    ASSERT_EQ(Command(client, NcbCommand::Send), netbios::kNrcOk);
    server.buffer = got, server.length = sizeof got;
    ASSERT_EQ(Command(server, NcbCommand::Receive), netbios::kNrcOk);
    ASSERT_EQ(server.length, 300);
    EXPECT_EQ(std::memcmp(got, message, 300), 0);

    // Longer than the buffer: the buffer's worth, "incomplete", then the rest.
    client.length = sizeof message;
    ASSERT_EQ(Command(client, NcbCommand::Send), netbios::kNrcOk);
    server.length = sizeof got;
    EXPECT_EQ(Command(server, NcbCommand::Receive), netbios::kNrcIncomplete);
    EXPECT_EQ(server.length, 1024);
    server.length = sizeof got;
    EXPECT_EQ(Command(server, NcbCommand::Receive), netbios::kNrcOk);
    EXPECT_EQ(server.length, sizeof message - 1024);
    EXPECT_EQ(std::memcmp(got, message + 1024, server.length), 0);

    // An empty message, then a receive that finds nothing in its time.
    client.length = 0;
    ASSERT_EQ(Command(client, NcbCommand::Send), netbios::kNrcOk);
    server.length = sizeof got;
    EXPECT_EQ(Command(server, NcbCommand::Receive), netbios::kNrcOk);
    EXPECT_EQ(server.length, 0);
    server.rto = 1;
    server.length = sizeof got;
    EXPECT_EQ(Command(server, NcbCommand::Receive), netbios::kNrcTimedOut);

    // The caller hangs up: the other end's receive says the session closed.
    EXPECT_EQ(Command(client, NcbCommand::HangUp), netbios::kNrcOk);
    EXPECT_EQ(Command(server, NcbCommand::Receive), netbios::kNrcSessionClosed);
    EXPECT_EQ(Command(server, NcbCommand::HangUp), netbios::kNrcNoSession);

    // A pending listen is cancelled; the name then goes, and is free again.
    ASSERT_EQ(Command(server, NcbCommand::Listen, true), netbios::kNrcOk);
    Ncb cancel;
    cancel.buffer = reinterpret_cast<uint8_t *>(&server);
    EXPECT_EQ(Command(cancel, NcbCommand::Cancel), netbios::kNrcOk);
    EXPECT_EQ(server.cmd_cplt.load(), netbios::kNrcCancelled);
    EXPECT_EQ(Command(server, NcbCommand::DeleteName), netbios::kNrcOk);
    EXPECT_EQ(Command(client, NcbCommand::Call), netbios::kNrcNoAnswer);
    EXPECT_EQ(Command(again, NcbCommand::AddName), netbios::kNrcOk);
    for (Ncb *n : {&again, &client, &stranger}) EXPECT_EQ(Command(*n, NcbCommand::DeleteName), netbios::kNrcOk);
}
