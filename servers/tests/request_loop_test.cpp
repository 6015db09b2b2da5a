// The request loop in-process: a link that replays scripted packets and
// records what the server sends, and the scripted trap (<build>/tests/traps/scripted.so)
// recording what reaches the trap.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "servers/common/server.h"
#include "servers/tests/server_process.h"

namespace {

struct FakeLink {
    std::deque<std::deque<Bytes>> connections;  // packets of each connection to come
    std::deque<Bytes> current;
    std::vector<Bytes> sent;
    int hangUps = 0;
    int accepts = 0;
} g_link;

const LinkInterface kFakeLink = {
    [](const char *, bool) -> const char * { return nullptr; },
    []() {
        if (g_link.connections.empty()) return false;
        g_link.current = g_link.connections.front();
        g_link.connections.pop_front();
        ++g_link.accepts;
        return true;
    },
    []() { ++g_link.hangUps; },
    []() {},
    [](uint8_t *buffer, uint16_t maximum) -> uint16_t {
        if (g_link.current.empty()) return kLinkError;  // the debugger went away
        Bytes p = g_link.current.front();
        g_link.current.pop_front();
        if (p.size() > maximum) return kLinkError;
        std::copy(p.begin(), p.end(), buffer);
        return static_cast<uint16_t>(p.size());
    },
    [](const uint8_t *buffer, uint16_t length) -> uint16_t {
        g_link.sent.emplace_back(buffer, buffer + length);
        return length;
    },
};

const ServerProgram kProgram = {"test server", "usage", &kFakeLink, nullptr, nullptr, nullptr, nullptr, nullptr};

struct RequestLoop : ::testing::Test {
    ServerState s;
    std::vector<std::string> boxes;
    std::unique_ptr<ScriptFile> script;
    static RequestLoop *current;

    void Load(const std::string &rules) {
        current = this;
        UnloadServerTrap(s);
        g_link = FakeLink{};
        s.program = &kProgram;
        s.showBox = [](const char *text) { current->boxes.push_back(text); };
        script = std::make_unique<ScriptFile>(rules);
        std::string trap_text = BuildDir() + "/tests/traps/scripted.so;" + script->path;
        char error[256];
        const char *e = LoadServerTrap(s, trap_text.c_str(), error, sizeof error);
        ASSERT_EQ(e, nullptr) << e;
    }
    // One connection with these packets, served from its first request.
    uint8_t Serve(std::deque<Bytes> packets) {
        g_link.current = std::move(packets);
        return ServerRequestLoop(s);
    }
    // The requests that reached the trap, one per line.
    std::string TrapRequests() const {
        std::string all = script->Log(), out;
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            if (all.compare(at, 2, "> ") == 0) out += all.substr(at + 2, end - at - 2) + "\n";
            at = end + 1;
        }
        return out;
    }
    void TearDown() override { UnloadServerTrap(s); }
};
RequestLoop *RequestLoop::current = nullptr;

const Bytes kConnect = {0x00, 17, 1, 0};
const Bytes kDisconnect = {0x01};

}  // namespace

TEST_F(RequestLoop, NoReplyBitIsClearedAndLoadProgramAlwaysGetsItsReply) {
    Load("reply 05 => d:7\nreply 14 => d:0 d:1 d:2 00\nreply 06 => r:8\n");
    EXPECT_EQ(Serve({kConnect, {0x85, 0xaa}, {0x94, 0x00, 'p', 0, 0}, {0x06}, {0x86}, kDisconnect}), 1);
    EXPECT_EQ(TrapRequests(), "00 11 01 00\n05 aa\n14 00 70 00 00\n06\n06\n01\n");
    ASSERT_EQ(g_link.sent.size(), 3u);  // Connect, LoadProgram, the first SystemConfig
    EXPECT_EQ(g_link.sent[1].size(), 13u);
    EXPECT_EQ(Hex(g_link.sent[2]), "00 01 02 03 04 05 06 07");
}

TEST_F(RequestLoop, ConnectReplyIsClampedToThePacketSize) {
    struct Row {
        const char *rule;
        const char *reply;
    } rows[] = {
        {"reply 00 => w:4000 00", "00 04 00"},   // 4000 becomes 1024
        {"reply 00 => w:512 00", "00 02 00"},    // 512 stays
        {"reply 00 => w:1024 00", "00 04 00"},
    };
    for (const Row &r : rows) {
        Load(std::string(r.rule) + "\n");
        Serve({kConnect, kDisconnect});
        ASSERT_FALSE(g_link.sent.empty()) << r.rule;
        EXPECT_EQ(Hex(g_link.sent[0]), r.reply) << r.rule;
        UnloadServerTrap(s);
    }
}

TEST_F(RequestLoop, DebuggerOfAnotherVersionIsRefusedWithoutAskingTheTrap) {
    Load("version 17 1 0\n");
    std::fill(std::begin(s.reply), std::end(s.reply), 0xEE);  // stale bytes must not leak
    EXPECT_EQ(Serve({{0x00, 17, 2, 0}}), 1);
    ASSERT_EQ(g_link.sent.size(), 1u);
    const Bytes &reply = g_link.sent[0];
    ASSERT_EQ(reply.size(), 38u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reply.data() + 2)), "Incorrect version of debug server");
    for (size_t i = 2 + 34; i < reply.size(); ++i) EXPECT_EQ(reply[i], 0) << i;
    EXPECT_EQ(reply[0] | reply[1], 0);
    EXPECT_EQ(TrapRequests(), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(s.errorShown);  // one peer does not take the server out of service
    // A major of 16 is refused the same way; a minor of 0 is accepted.
    Load("version 17 1 0\n");
    EXPECT_EQ(Serve({{0x00, 16, 1, 0}}), 1);
    EXPECT_EQ(TrapRequests(), "");
    Load("version 17 1 0\n");
    Serve({{0x00, 17, 0, 0}, kDisconnect});
    EXPECT_EQ(TrapRequests(), "00 11 00 00\n01\n");
}

TEST_F(RequestLoop, TrapThatRefusesTheConnectionEndsIt) {
    Load("reply 00 => w:1024 \"no program here\" 00\n");
    EXPECT_EQ(Serve({kConnect, {0x06}}), 1);
    EXPECT_EQ(TrapRequests(), "00 11 01 00\n");  // nothing after the refusal
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "no program here");
}

TEST_F(RequestLoop, SuspendWaitsForTheDebuggerToResume) {
    Load("reply 06 => r:8\n");
    // The suspended connection hangs up; a second debugger connects and
    // disconnects; a third resumes, and the first session goes on.
    g_link.connections = {{kConnect, kDisconnect}, {{0x03}, {0x06}, kDisconnect}};
    EXPECT_EQ(Serve({kConnect, {0x02}}), 1);
    EXPECT_EQ(TrapRequests(), "00 11 01 00\n02\n00 11 01 00\n01\n03\n06\n01\n");
    EXPECT_EQ(g_link.accepts, 2);
    EXPECT_EQ(g_link.hangUps, 2);
    EXPECT_EQ(g_link.sent.size(), 3u);  // two Connect replies and the SystemConfig
}

TEST_F(RequestLoop, BrokenLinkEmptyPacketAndFailingTrapEndTheSessionAsADisconnect) {
    Load("fail 07\n");
    EXPECT_EQ(Serve({kConnect}), 1);  // the link breaks after Connect
    EXPECT_EQ(TrapRequests(), "00 11 01 00\n01\n");
    Load("");
    EXPECT_EQ(Serve({kConnect, {}}), 1);  // an empty packet has no request code
    EXPECT_EQ(TrapRequests(), "00 11 01 00\n01\n");
    Load("fail 07\n");
    g_link.sent.clear();
    EXPECT_EQ(Serve({kConnect, {0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x06}}), 1);
    EXPECT_EQ(TrapRequests(), "00 11 01 00\n07 00 00 00 00 00 00 00 00 00 00\n01\n");
    EXPECT_EQ(g_link.sent.size(), 1u);  // no reply for the failed request: the hang-up says it
}

TEST_F(RequestLoop, CommandsAreRefusedUnlessAllowed) {
    // The trap's Files service has id 9; the peer calls it without looking it up.
    Load("reply 04 \"Files\" => d:0 d:9\nreply 05 => d:0\n");
    Bytes run = {0x05, 9, 0, 0, 0, 9, 0, 0, 'l', 's', 0};
    Bytes read = {0x05, 9, 0, 0, 0, 3, 1, 0, 0, 0, 16, 0};
    Serve({kConnect, run, read, kDisconnect});
    EXPECT_EQ(TrapRequests(), "00 11 01 00\n04 46 69 6c 65 73 00\n05 09 00 00 00 03 01 00 00 00 10 00\n01\n");
    ASSERT_EQ(g_link.sent.size(), 3u);
    EXPECT_EQ(Hex(g_link.sent[1]), "05 00 00 00");  // access denied
    Load("reply 04 \"Files\" => d:0 d:9\nreply 05 => d:0\n");
    s.allowCommands = true;
    Serve({kConnect, run, kDisconnect});
    EXPECT_EQ(TrapRequests(), "00 11 01 00\n05 09 00 00 00 09 00 00 6c 73 00\n01\n");
}

// Without -AllowCommands a debugger writes and erases files only inside the
// server's working folder: opens that write or create, erases, and the
// redirection of the program's output elsewhere are refused (access
// denied); reads, and anything inside, reach the trap.
TEST_F(RequestLoop, WritesOutsideTheWorkingFolderAreRefusedUnlessAllowed) {
    char folder[] = "/tmp/server_folder_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string dir = folder;
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/tmp", (dir + "/out").c_str()), 0);               // a folder outside
    ASSERT_EQ(symlink("/tmp/nowhere_xyz", (dir + "/dangling").c_str()), 0);  // would create outside
    ASSERT_EQ(symlink("sub", (dir + "/in").c_str()), 0);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    auto text = [](const std::string &t) { return Bytes(t.begin(), t.end() + 1); };
    auto open = [&](uint8_t mode, const std::string &name) {
        Bytes b = {0x05, 9, 0, 0, 0, 1, mode};
        Bytes n = text(name);
        b.insert(b.end(), n.begin(), n.end());
        return b;
    };
    auto erase = [&](const std::string &name) {
        Bytes b = {0x05, 9, 0, 0, 0, 7};
        Bytes n = text(name);
        b.insert(b.end(), n.begin(), n.end());
        return b;
    };
    auto redirect = [&](const std::string &name) {
        Bytes b = {0x22};
        Bytes n = text(name);
        b.insert(b.end(), n.begin(), n.end());
        return b;
    };
    struct Row {
        Bytes packet;
        bool refused;
    } rows[] = {
        {open(0x02, "/etc/kelmor_never"), true},    // write, absolute, outside
        {open(0x06, "../escape.txt"), true},        // create, up and out
        {open(0x06, "out/escape.txt"), true},       // through a link to a folder outside
        {open(0x06, "dangling"), true},             // a link whose target would be made outside
        {open(0x01, "/etc/passwd"), false},         // reading is a debugger's right
        {open(0x06, "new.txt"), false},
        {open(0x06, "sub/../in/new.txt"), false},
        {open(0x06, dir + "/sub/new.txt"), false},  // absolute, inside
        {erase("/etc/kelmor_never"), true},
        {erase("sub/old.txt"), false},
        {redirect("/tmp/kelmor_output"), true},
        {redirect("output.txt"), false},
    };
    for (bool allowed : {false, true}) {
        for (const Row &r : rows) {
            Load("reply 04 \"Files\" => d:0 d:9\nreply 05 => d:0 d:3\nreply 22 => d:0\n");
            s.allowCommands = allowed;
            Serve({kConnect, r.packet, kDisconnect});
            bool reached = TrapRequests().find(Hex(r.packet)) != std::string::npos;
            bool refused = r.refused && !allowed;
            EXPECT_EQ(reached, !refused) << Hex(r.packet) << (allowed ? " allowed" : "");
            ASSERT_EQ(g_link.sent.size(), 2u);
            if (refused) {
                EXPECT_EQ(Hex(g_link.sent[1]).substr(0, 11), "05 00 00 00") << Hex(r.packet);
            }
        }
    }
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}
