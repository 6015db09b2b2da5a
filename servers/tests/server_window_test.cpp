// The servers' window under a private Xvfb: real server processes driven
// with xdotool, their window tree read from the layer's dump, a debugger
// played by a raw client over the real link.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/parport/parport.h"
#include "platform/wl/tests/ask_to_close.h"
#include "platform/wl/tests/icon_check.h"
#include "tests/support/xvfb_fixture.h"
#include "servers/tests/server_process.h"
#include "tests/support/shell.h"

namespace {

const Bytes kConnect = {0x00, 17, 1, 0};
const Bytes kDisconnect = {0x01};
const char *kRules = "reply 00 => w:4000 00\nreply 06 => r:300\n";

// Where the bar's items and the first item of a popup are, in the window
// (which sits at the screen's corner: there is no window manager).
constexpr int kBarY = 10, kPopupFirstY = 40;
constexpr int kFileX = 20, kConnectX = 90, kOptionsX = 175, kDisconnectX = 270, kHelpX = 350;

std::string ScriptedTrap(const ScriptFile &script) { return "-Trap=" + BuildDir() + "/tests/traps/scripted.so;" + script.path; }

bool Shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

void Click(int x, int y) { ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1")); }
void Key(const std::string &key) { ASSERT_TRUE(Shell("xdotool key " + key)); }

std::string Read(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t Count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// True when the X server shows a window of that title.
bool Listed(const std::string &title) {
    return ShellOutput("xwininfo -root -tree").find("\"" + title + "\"") != std::string::npos;
}

// The menu as the state table has it: which of Exit, Connect, Options and
// Disconnect are grey.
struct MenuState {
    const char *name;
    bool exitGrey, connectGrey, optionsGrey, disconnectGrey;
};
constexpr MenuState kIdle{"idle", false, false, false, true};
constexpr MenuState kWaiting{"waiting", false, true, true, false};
constexpr MenuState kConnected{"connected", true, true, true, true};

std::string MenuLine(int id, const char *text, bool grey) {
    return "menu " + std::to_string(id) + " \"" + text + "\"" + (grey ? " grey\n" : "\n");
}

class ServerWindow : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) return;
        if (!Shell("command -v xdotool") || !Shell("command -v xwininfo")) GTEST_SKIP() << "xdotool or xwininfo missing";
        ASSERT_NE(mkdtemp(dir_), nullptr);
        made_ = true;
        dump_ = std::string(dir_) + "/dump";
        setenv("WL_DUMP", dump_.c_str(), 1);
        setenv("KELMOR_NETBIOS_LAN", dir_, 1);
    }
    void TearDown() override {
        unsetenv("WL_DUMP");
        unsetenv("KELMOR_NETBIOS_LAN");
        if (made_) {
            EXPECT_TRUE(Shell(std::string("rm -rf ") + dir_));
        }
    }
    // Waits until the dump holds (or, with absent, no longer holds) a text.
    bool DumpHas(const std::string &text, bool absent = false) {
        for (int i = 0; i < 400; ++i) {
            if ((Read(dump_).find(text) != std::string::npos) != absent) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << (absent ? "still " : "no ") << text << " in\n" << Read(dump_);
        return false;
    }
    void ExpectMenu(const MenuState &m) {
        std::string want = MenuLine(2, "E&xit...", m.exitGrey) + "  " + MenuLine(3, "&Connect!", m.connectGrey) + "  " +
                           MenuLine(5, "&Options!", m.optionsGrey) + "  " + MenuLine(4, "&Disconnect!", m.disconnectGrey);
        EXPECT_TRUE(DumpHas(want)) << m.name;
    }
    // Opens a popup of the bar and chooses an item; Exit leaves no dump to wait on.
    void Choose(int barX, int itemY, bool ends = false) {
        Click(barX, kBarY);
        ASSERT_TRUE(DumpHas("popup owner="));
        Click(barX + 5, itemY);
        if (!ends) {
            ASSERT_TRUE(DumpHas("popup owner=", true));
        }
    }
    char dir_[64] = "/tmp/server_window_XXXXXX";
    bool made_ = false;
    std::string dump_;
};

void Handshake(RawClient &c, int port) {
    Bytes reply;
    ASSERT_TRUE(c.Connect("127.0.0.1", port));
    ASSERT_TRUE(c.SendPacket(kConnect));
    ASSERT_TRUE(c.ReceivePacket(reply));
    EXPECT_EQ(Hex(reply), "00 04 00");
}

void LongReply(RawClient &c) {
    Bytes reply;
    ASSERT_TRUE(c.SendPacket({0x06}));
    ASSERT_TRUE(c.ReceivePacket(reply));
    EXPECT_EQ(reply.size(), 300u);
}

// dostrel's whole cycle: the menu through its states, a close refused while
// a debugger is connected, Options changing the port the next Connect
// listens on, the About box, and File/Exit.
TEST_F(ServerWindow, DostrelCycle) {
    ScriptFile script(kRules);
    ServerProcess server;
    ASSERT_TRUE(server.Start({ScriptedTrap(script), "-Window", "{port}"})) << server.Output();
    ASSERT_TRUE(DumpHas("class=\"ServerClass\" title=\"TCP/IP Debug Server\""));
    EXPECT_TRUE(DumpHas("  menu 0 \"&File\"\n    menu 2 \"E&xit...\"\n"));
    EXPECT_TRUE(DumpHas("  menu 0 \"&Help\"\n    menu 1 \"&About...\"\n"));
    ExpectMenu(kWaiting);

    {
        RawClient debugger;
        Handshake(debugger, server.port);
        ASSERT_TRUE(server.WaitFor("debugger connected"));
        ExpectMenu(kConnected);
        EXPECT_TRUE(DumpHas("rect=0,0,420,160 minimised\n"));
        AskToClose("TCP/IP Debug Server");
        // Two requests: the close is taken between them, and refused.
        LongReply(debugger);
        LongReply(debugger);
        EXPECT_TRUE(Listed("TCP/IP Debug Server"));
        // About, still offered, opens no box that would hold the debugger.
        Click(kHelpX, kBarY);
        LongReply(debugger);
        ASSERT_TRUE(DumpHas("popup owner="));
        Click(kHelpX + 5, kPopupFirstY);
        LongReply(debugger);
        LongReply(debugger);
        EXPECT_FALSE(Listed("About..."));
        ASSERT_TRUE(debugger.SendPacket(kDisconnect));
    }
    ASSERT_TRUE(server.WaitFor("debugger disconnected"));
    // Waiting again without being asked.
    for (int i = 0; i < 200 && Count(server.Output(), "waiting for the debugger") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Count(server.Output(), "waiting for the debugger"), 2u);
    EXPECT_TRUE(Listed("TCP/IP Debug Server"));
    ExpectMenu(kWaiting);
    EXPECT_TRUE(DumpHas("rect=0,0,420,160\n"));

    Click(kDisconnectX, kBarY);
    ASSERT_TRUE(server.WaitFor("idle: choose Connect"));
    ExpectMenu(kIdle);

    Click(kOptionsX, kBarY);
    ASSERT_TRUE(DumpHas("class=\"WlDialog\" title=\"TCP/IP Options\""));
    EXPECT_TRUE(DumpHas("\"Socket Number:\""));
    // The parameter fills the field, all of it selected.
    EXPECT_TRUE(DumpHas("fg=#ffffff bg=#000080 \"" + std::to_string(server.port) + "\""));
    int port = FreePort();
    ASSERT_TRUE(Shell("xdotool type " + std::to_string(port)));
    EXPECT_TRUE(DumpHas("\"" + std::to_string(port) + "\""));
    Key("Return");
    ASSERT_TRUE(DumpHas("TCP/IP Options", true));
    Click(kConnectX, kBarY);
    {
        RawClient debugger;
        for (int i = 0; i < 200 && Count(server.Output(), "waiting for the debugger") < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Handshake(debugger, port);
        ASSERT_TRUE(debugger.SendPacket(kDisconnect));
    }
    ASSERT_TRUE(server.WaitFor("debugger disconnected"));
    ExpectMenu(kWaiting);

    Choose(kHelpX, kPopupFirstY);
    ASSERT_TRUE(DumpHas("class=\"WlDialog\" title=\"About...\""));
    EXPECT_TRUE(DumpHas("\"Kelmor Remote Debug Server\""));
    EXPECT_TRUE(DumpHas("\"Version 1.0\""));
    EXPECT_TRUE(DumpHas("\"OK\""));
    EXPECT_TRUE(IconShownInWindow(Read(dump_), "About...",
                                  IconOfText(std::string(SUITE_SOURCE_DIR) + "/servers/common/server_icon.txt"), 0xC0C0C0));
    Key("Return");
    ASSERT_TRUE(DumpHas("title=\"About...\"", true));

    Choose(kFileX, kPopupFirstY, true);
    EXPECT_EQ(server.Wait(), 0) << server.Output();
    EXPECT_FALSE(Listed("TCP/IP Debug Server"));
}

// cravish and hurvell have the same window with their own titles and
// Options dialogs; Cancel keeps the name, and a close while no debugger is
// connected ends the server.
TEST_F(ServerWindow, NamedServersOptionsCancelAndClose) {
    struct Row {
        const char *program, *title, *caption;
    };
    const Row rows[] = {
        {"cravish", "NetBIOS Debug Server", "NetBIOS Options"},
        {"hurvell", "Novell Debug Server", "IPX/SPX Options"},
    };
    std::string network = std::string(dir_) + "/ipx";
    ASSERT_EQ(mkdir(network.c_str(), 0700), 0);
    setenv("KELMOR_IPX_NETWORK", network.c_str(), 1);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.program);
        unlink(dump_.c_str());
        ScriptFile script(kRules);
        ServerProcess server;
        server.program = r.program;
        ASSERT_TRUE(server.Start({ScriptedTrap(script), "-Window", "ab"})) << server.Output();
        ASSERT_TRUE(DumpHas("class=\"ServerClass\" title=\"" + std::string(r.title) + "\""));
        std::vector<uint32_t> icon = IconOfText(std::string(SUITE_SOURCE_DIR) + "/servers/common/server_icon.txt");
        ASSERT_EQ(icon.size(), 2u + 32 * 32);
        EXPECT_EQ(WindowIcon(r.title), icon);
        ExpectMenu(kWaiting);
        Click(kDisconnectX, kBarY);
        ExpectMenu(kIdle);
        Click(kOptionsX, kBarY);
        ASSERT_TRUE(DumpHas("title=\"" + std::string(r.caption) + "\""));
        EXPECT_TRUE(DumpHas("\"Server Name:\""));
        EXPECT_TRUE(DumpHas("bg=#000080 \"ab\""));
        // A name takes the keys every edit field of the layer types,
        // punctuation and shifted digits too.
        ASSERT_TRUE(Shell("xdotool type 'z-z_2!'"));
        EXPECT_TRUE(DumpHas("\"z-z_2!\""));
        // The bar's Connect is not taken while the dialog is open.
        Click(kConnectX, kBarY);
        Key("Escape");
        ASSERT_TRUE(DumpHas(r.caption, true));
        ExpectMenu(kIdle);
        EXPECT_EQ(Count(server.Output(), "waiting for the debugger"), 1u);
        Click(kOptionsX, kBarY);
        EXPECT_TRUE(DumpHas("bg=#000080 \"ab\""));
        Key("Escape");
        ASSERT_TRUE(DumpHas(r.caption, true));
        AskToClose(r.title);
        EXPECT_EQ(server.Wait(), 0) << server.Output();
        EXPECT_FALSE(Listed(r.title));
    }
    unsetenv("KELMOR_IPX_NETWORK");
}

// plombet's own Options dialog on a machine with two printer ports: the
// third is offered grey, each port shows its address, and a chosen address
// of one's own is the parameter the dialog offers next time.
TEST_F(ServerWindow, PlombetOptionsChoosesPortOrAddress) {
    std::string cable = std::string(dir_) + "/cable";
    ASSERT_TRUE(parport::MakeCable(cable, parport::kCableByte, 2));
    setenv("KELMOR_PARALLEL_CABLE", cable.c_str(), 1);
    ScriptFile script(kRules);
    ServerProcess server;
    server.program = "plombet";
    bool started = server.Start({ScriptedTrap(script), "-Window", "1"});
    unsetenv("KELMOR_PARALLEL_CABLE");
    ASSERT_TRUE(started) << server.Output();
    ASSERT_TRUE(DumpHas("class=\"ServerClass\" title=\"Parallel Debug Server\""));
    Click(kDisconnectX, kBarY);
    ExpectMenu(kIdle);
    Click(kOptionsX, kBarY);
    ASSERT_TRUE(DumpHas("title=\"Parallel Port Options\""));
    EXPECT_TRUE(DumpHas("fg=#000000 bg=#c0c0c0 \"(*) LPT1\""));
    EXPECT_TRUE(DumpHas("fg=#000000 bg=#c0c0c0 \"( ) LPT2\""));
    EXPECT_TRUE(DumpHas("fg=#808080 bg=#c0c0c0 \"( ) LPT3\""));
    EXPECT_TRUE(DumpHas("fg=#808080 bg=#ffffff \"378\""));  // disabled: the port's own address
    // The dialog is centred on the 800 x 600 screen; its rows are 17 pixels.
    constexpr int kLeft = (800 - 34 * 8) / 2 + 24, kTop = (600 - 10 * 17) / 2;
    Click(kLeft, kTop + 2 * 17 + 8);
    EXPECT_TRUE(DumpHas("\"(*) LPT2\""));
    EXPECT_TRUE(DumpHas("\"278\""));
    Click(kLeft, kTop + 3 * 17 + 8);  // LPT3 is grey: nothing changes
    EXPECT_TRUE(DumpHas("\"(*) LPT2\""));
    Click(kLeft, kTop + 4 * 17 + 8);
    EXPECT_TRUE(DumpHas("\"(*) Specify address\""));
    ASSERT_TRUE(Shell("xdotool type 2bc"));
    EXPECT_TRUE(DumpHas("fg=#000000 bg=#ffffff \"2bc\""));
    Key("Return");
    ASSERT_TRUE(DumpHas("Parallel Port Options", true));
    Click(kOptionsX, kBarY);
    EXPECT_TRUE(DumpHas("\"(*) Specify address\""));
    EXPECT_TRUE(DumpHas("fg=#000000 bg=#ffffff \"2bc\""));
    Key("Escape");
    ASSERT_TRUE(DumpHas("Parallel Port Options", true));
    Choose(kFileX, kPopupFirstY, true);
    EXPECT_EQ(server.Wait(), 0) << server.Output();
}

// A trap that does not load is told in the framework's message box, and
// the server ends without a window once it is answered.
TEST_F(ServerWindow, TrapErrorInAMessageBox) {
    std::string program = BuildDir() + "/binw/dostrel";
    const char *argv[] = {program.c_str(), "-Window", "-Trap=no_such_trap", "1", nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &quiet, nullptr, const_cast<char **>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    if (!DumpHas("class=\"WlMessageBox\" title=\"The Open Kelmor Debugger\"")) kill(pid, SIGKILL);
    EXPECT_TRUE(DumpHas("\"Unable to load trap file\""));
    EXPECT_FALSE(Listed("TCP/IP Debug Server"));
    Key("Return");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// With -Once the window goes after the first debugger.
TEST_F(ServerWindow, OnceEndsAfterTheFirstDebugger) {
    ScriptFile script(kRules);
    ServerProcess server;
    ASSERT_TRUE(server.Start({ScriptedTrap(script), "-Window", "-Once", "{port}"})) << server.Output();
    ASSERT_TRUE(DumpHas("title=\"TCP/IP Debug Server\""));
    {
        RawClient debugger;
        Handshake(debugger, server.port);
        ASSERT_TRUE(debugger.SendPacket(kDisconnect));
    }
    EXPECT_EQ(server.Wait(), 0) << server.Output();
    EXPECT_FALSE(Listed("TCP/IP Debug Server"));
}

// SIGTERM ends a windowed server too, waiting or idle, with its window.
TEST_F(ServerWindow, SignalEndsTheWindow) {
    for (bool idle : {false, true}) {
        unlink(dump_.c_str());  // the first server's last dump
        ScriptFile script(kRules);
        ServerProcess server;
        ASSERT_TRUE(server.Start({ScriptedTrap(script), "-Window", "{port}"})) << server.Output();
        ASSERT_TRUE(DumpHas("title=\"TCP/IP Debug Server\""));
        if (idle) {
            Click(kDisconnectX, kBarY);
            ASSERT_TRUE(server.WaitFor("idle: choose Connect"));
        }
        kill(server.pid, SIGTERM);
        EXPECT_EQ(server.Wait(), 0) << idle;
        EXPECT_FALSE(Listed("TCP/IP Debug Server")) << idle;
    }
}

// Without a display the window cannot open: the server says so and fails.
TEST_F(ServerWindow, NoDisplay) {
    std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    ScriptFile script(kRules);
    ServerProcess server;
    server.Start({ScriptedTrap(script), "-Window", "{port}"});
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(server.Wait(), 1);
    EXPECT_NE(server.Output().find("unable to open the display"), std::string::npos) << server.Output();
}

}  // namespace
