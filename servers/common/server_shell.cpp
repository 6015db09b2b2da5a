// The server's window in a terminal: the menu's commands arrive as lines on
// standard input (connect, disconnect, options, about, interrupt, exit),
// message boxes and the state of the connection are lines on standard error.
// SIGINT and SIGTERM act as Exit. Standard input that ends leaves the server
// serving; only Exit, a signal or the once option end it.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "servers/common/link_wait.h"
#include "servers/common/server.h"
#include "servers/common/server_texts.h"

namespace {

using Command = ServerCommand;
constexpr Command kNone = kServerNone, kAbout = kServerAbout, kExit = kServerExit, kConnect = kServerConnect,
                  kDisconnect = kServerDisconnect, kOptions = kServerOptions, kInterrupt = kServerInterrupt;

struct ShellCommandName {
    const char *word;
    Command command;
};
constexpr ShellCommandName kShellCommands[] = {
    {"about", kAbout},   {"exit", kExit},       {"quit", kExit},          {"connect", kConnect},
    {"disconnect", kDisconnect}, {"options", kOptions}, {"interrupt", kInterrupt},
};

// The options dialog keeps at most this many characters of the parameter.
constexpr size_t kOptionsFieldSize = 256;

struct Shell {
    // Commands the program gives itself: the Connect at start-up and the one that listens again.
    // ServerMain takes these before it reads a typed line.
    std::deque<Command> posted;
    bool quitPosted = false;
    bool inputEnded = false;
    std::string pending;  // input read but not yet a whole line
    std::string argument; // of the last command read
};
Shell g_shell;

// Once set it stays set, so each loop that looks at it later still sees the signal, even one that
// was not waiting when it came.
volatile std::sig_atomic_t g_signalled = 0;

// What the server's process ends with: a server that could not start (a bad
// command line, a trap that does not load, a link that cannot open) fails.
constexpr int kExitServed = 0;
constexpr int kExitStartFailed = 1;
bool g_firstConnect = true;  // the Connect posted at start-up, not one typed
// Changes to a failure when the start-up Connect cannot open the link; a later Connect that fails
// leaves it alone.
int g_exitStatus = kExitServed;

bool IsLoopback(const sockaddr *a) {
    if (a->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in *>(a)->sin_addr.s_addr) >> 24) == 127;
    if (a->sa_family != AF_INET6) return false;
    const in6_addr &v6 = reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

// True when a listening address lets other machines reach the server: the
// peer gets this user's rights, so the user is told at start.
bool ReachesBeyondThisMachine(const std::string &address) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *list = nullptr;
    if (getaddrinfo(address.c_str(), nullptr, &hints, &list) != 0) return false;  // the link reports it
    bool beyond = false;
    for (const addrinfo *a = list; a != nullptr; a = a->ai_next) beyond = beyond || !IsLoopback(a->ai_addr);
    freeaddrinfo(list);
    return beyond;
}

// Each flag ends a different wait: g_signalled the command loops here, interrupted the request
// loop and the run watch, and the linkwait flag the waits on the peer. ServerMain calls Server()
// before it installs this handler, so the static state is already built when a signal comes.
void OnSignal(int) {
    g_signalled = 1;
    Server().interrupted = 1;
    linkwait::Interrupt();
}

void DefaultBox(const char *text) { std::fprintf(stderr, "%s: %s\n", Text(ServerText::BoxCaption), text); }

void Status(const ServerState &s, const std::string &text) { ShowServerStatus(s, text.c_str()); }

// Words match exactly, in lower case. The argument is the rest of the line with its inner blanks
// kept: "options  host 2000" gives kOptions and "host 2000". A blank line returns before the old
// argument is cleared.
Command Parse(const std::string &line, std::string &argument) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return kNone;
    size_t end = line.find_first_of(" \t", start);
    std::string word = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    argument.clear();
    if (end != std::string::npos) {
        size_t a = line.find_first_not_of(" \t", end);
        if (a != std::string::npos) argument = line.substr(a);
    }
    for (const auto &c : kShellCommands)
        if (word == c.word) return c.command;
    std::fprintf(stderr, "%s%s\n", Text(ServerText::ShellUnknownCommand), Text(ServerText::ShellHelp));
    return kNone;
}

// The next command typed, waiting at most timeout milliseconds (-1: until a
// command or a signal). kNone when there is none.
Command ReadCommand(int timeout) {
    for (;;) {
        // Lines already read come before any poll, which cannot see them: when one read brings
        // "about" and "exit", the first is returned now and the second by the next call.
        size_t nl = g_shell.pending.find('\n');
        if (nl != std::string::npos) {
            std::string line = g_shell.pending.substr(0, nl);
            g_shell.pending.erase(0, nl + 1);
            Command c = Parse(line, g_shell.argument);
            if (c != kNone) return c;
            continue;
        }
        if (g_signalled) return kNone;
        if (g_shell.inputEnded) {
            if (timeout < 0) pause();  // nothing but a signal can come now
            return kNone;
        }
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int r = poll(&p, 1, timeout);
        if (r <= 0) return kNone;  // time out, or a signal
        char chunk[512];
        ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            g_shell.inputEnded = true;
            // A last line without a newline still counts: the added one lets the next pass parse
            // it before inputEnded is looked at.
            if (!g_shell.pending.empty()) g_shell.pending += '\n';
            continue;
        }
        g_shell.pending.append(chunk, static_cast<size_t>(n));
        // Input has come, so the long wait is over. If it held no whole command, the part line
        // stays in pending, the call returns kNone and the caller's loop asks again.
        timeout = 0;
    }
}

void PostQuit() { g_shell.quitPosted = true; }

// Declared ahead because the two call each other: ConnectCommand runs typed commands while it
// waits. It cannot nest, since a Connect is refused while the menu state says the link is busy.
void RunCommand(ServerState &s, Command c);

// Serves at most one debugger, then posts the next Connect instead of looping, so control returns
// to ServerMain between sessions.
void ConnectCommand(ServerState &s) {
    const LinkInterface *link = s.program->link;
    const char *error = BeginServerConnect(s);
    bool atStart = g_firstConnect;
    g_firstConnect = false;
    if (error != nullptr) {
        ShowServerError(s, error);
        if (atStart) {
            g_exitStatus = kExitStartFailed;
            // Without a link at start-up the process ends with a failure. A later error sets no
            // stop here: errorShown keeps the server from trying again by itself, and it idles
            // until a command comes.
            s.stopRequested = s.quitRequested = true;
        }
    } else {
        s.linkOpen = true;
        if (atStart) WarnWhenReachable(s);
        Status(s, Text(ServerText::ShellWaiting));
        while (!s.stopRequested) {
            // A timeout of 0 never blocks, so the pause in this loop is the brief poll inside
            // LinkAccept.
            Command c = ReadCommand(0);
            if (g_signalled) s.stopRequested = s.quitRequested = true;
            if (c != kNone) RunCommand(s, c);
            if (s.stopRequested) break;
            if (link->LinkAccept()) {
                ServeServerConnection(s);
                break;
            }
        }
    }
    SetServerMenuState(s, false, false);
    if (g_signalled) s.stopRequested = s.quitRequested = true;
    // After a normal session this listens again. A typed disconnect sets stopRequested without
    // quitRequested, so the server goes idle; BeginServerConnect clears the flag at the next
    // connect.
    if (!s.stopRequested && !s.errorShown && !g_shell.quitPosted) g_shell.posted.push_back(kConnect);
    else if (!s.quitRequested && !g_shell.quitPosted) Status(s, Text(ServerText::ShellIdle));
    if (s.quitRequested) PostQuit();
}

void RunCommand(ServerState &s, Command c) {
    if (!ServerCommandEnabled(s.menu, c)) {
        Status(s, Text(ServerText::ShellCommandNotNow));
        return;
    }
    switch (c) {
    case kAbout:
        ShowServerMessage(s, (std::string(Text(ServerText::AboutLine1)) + ", " + Text(ServerText::AboutLine2)).c_str());
        break;
    case kExit:
        // Both flags are needed when Exit is typed during a wait: stopRequested leaves the loop in
        // ConnectCommand, and quitRequested keeps it from reporting an idle server.
        s.stopRequested = s.quitRequested = true;
        PostQuit();
        break;
    case kConnect: ConnectCommand(s); break;
    // The link stays open, so the next Connect listens on it without calling LinkOpen again.
    case kDisconnect: s.stopRequested = true; break;
    case kOptions:
        // BeginServerConnect passes the parameter on just when it opens a closed link, so an open
        // one is closed here for a new parameter to take effect. Without an argument the old
        // parameter is kept and shown.
        if (s.linkOpen) {
            s.program->link->LinkClose();
            s.linkOpen = false;
        }
        if (!g_shell.argument.empty()) s.linkParameter = g_shell.argument.substr(0, kOptionsFieldSize);
        Status(s, std::string(Text(ServerText::ShellLinkParameter)) + " " + s.linkParameter);
        break;
    case kInterrupt: ShowServerMessage(s, Text(ServerText::InterruptHint)); break;
    default: break;
    }
}

// The parser reads one string, so the arguments are joined again without the program name. Shell
// quoting is lost: an argument that held a blank is no longer one word.
std::string JoinArguments(int argc, char **argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

void InstallSignals() {
    struct sigaction a {};
    a.sa_handler = OnSignal;
    sigemptyset(&a.sa_mask);
    a.sa_flags = 0;  // no restart: a blocking call returns so the server can end
    sigaction(SIGINT, &a, nullptr);
    sigaction(SIGTERM, &a, nullptr);
    // Sending to a peer that has gone then fails with an error the link can report, instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

ServerState &Server() {
    static ServerState state;
    return state;
}

void ShowServerMessage(ServerState &s, const char *text) { (s.showBox ? s.showBox : DefaultBox)(text); }

// The flag also stops the automatic reconnect in ConnectCommand; use ShowServerMessage for a
// notice after which the server should go on listening.
void ShowServerError(ServerState &s, const char *text) {
    s.errorShown = true;
    ShowServerMessage(s, text);
}

void SetServerMenuState(ServerState &s, bool linkBusy, bool connected) {
    s.menu = ServerMenuState{linkBusy, connected};
    if (s.menuChanged) s.menuChanged(s);
}

// The flags give three states. Idle allows Connect, Options and Exit; waiting (busy, not
// connected) allows Disconnect and Exit; connected allows Interrupt. About falls to the default
// and is always allowed.
bool ServerCommandEnabled(const ServerMenuState &m, int command) {
    switch (command) {
    case kExit: return !m.connected;
    case kConnect:
    case kOptions: return !m.linkBusy;
    case kDisconnect: return m.linkBusy && !m.connected;
    case kInterrupt: return m.connected;
    default: return true;
    }
}

void ShowServerStatus(const ServerState &s, const char *text) { std::fprintf(stderr, "%s: %s\n", s.program->title, text); }

// The bind address must be set before LinkOpen. linkOpen is left to the caller, which sets it when
// the answer is null, and the menu is marked busy even after an error, so the caller must reset
// it.
const char *BeginServerConnect(ServerState &s) {
    s.stopRequested = false;
    s.errorShown = false;
    const char *error = nullptr;
    if (!s.linkOpen) {
        if (s.program->setBindAddress) s.program->setBindAddress(s.bindAddress.c_str());
        error = s.program->link->LinkOpen(s.linkParameter.c_str(), true);
    }
    SetServerMenuState(s, true, false);
    return error;
}

void ServeServerConnection(ServerState &s) {
    s.connected = true;
    SetServerMenuState(s, true, true);
    ShowServerStatus(s, Text(ServerText::ShellConnected));
    // The result is not needed: a Resume that comes with no session suspended ends the connection
    // just as a Disconnect does.
    ServerRequestLoop(s);
    SetServerMenuState(s, true, false);
    s.program->link->LinkHangUp();
    s.connected = false;
    ShowServerStatus(s, Text(ServerText::ShellDisconnected));
    if (s.once) s.stopRequested = s.quitRequested = true;
}

void WarnWhenReachable(ServerState &s) {
    if (!s.bindAddress.empty() && ReachesBeyondThisMachine(s.bindAddress))
        ShowServerMessage(s, (std::string(Text(ServerText::BindBeyondThisMachine)) + s.bindAddress).c_str());
}

bool StartServer(ServerState &s) {
    char error[trap::kTrapErrorSize];
    const char *failure = nullptr;
    if (LoadServerTrap(s, s.trapSpec.empty() ? nullptr : s.trapSpec.c_str(), error, sizeof error) != nullptr)
        failure = error;
    else if (!s.bindAddress.empty() && s.program->setBindAddress == nullptr)
        failure = Text(ServerText::LinkTakesNoAddress);
    if (failure == nullptr) return true;
    ShowServerError(s, failure);
    // The trap may already be loaded when the bind address is what failed, and ServerMain returns
    // at once after a false, so it is unloaded here.
    UnloadServerTrap(s);
    return false;
}

int ServerMain(const ServerProgram &program, int argc, char **argv) {
    ServerState &s = Server();
    s.program = &program;
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    std::string line = JoinArguments(argc, argv);
    if (!ParseServerCommandLine(s, line.c_str())) {
        // The parser answers false both for "?" and for a bad option; the first character tells
        // them apart, so asking for the usage exits with 0.
        size_t first = line.find_first_not_of(' ');
        bool usageAsked = first != std::string::npos && line[first] == '?';
        return usageAsked ? kExitServed : kExitStartFailed;
    }
    if (s.windowed) {
        // The window shows the errors of the start in message boxes.
        InstallSignals();
        int code = kExitStartFailed;
        if (program.runWindow) code = program.runWindow(s);
        else ShowServerError(s, Text(ServerText::NoDisplay));
        if (s.linkOpen) program.link->LinkClose();
        UnloadServerTrap(s);
        return code;
    }
    if (!StartServer(s)) return kExitStartFailed;
    // Installed after the trap is loaded, so until then a signal has its earlier effect and is not
    // merely noted in a flag.
    InstallSignals();
    g_shell.posted.push_back(kConnect);
    while (!g_shell.quitPosted) {
        Command c = kNone;
        if (!g_shell.posted.empty()) {
            c = g_shell.posted.front();
            g_shell.posted.pop_front();
        } else {
            c = ReadCommand(-1);
        }
        // A signal outranks the command just taken, which is dropped; the link is then closed and
        // the trap unloaded as after Exit.
        if (g_signalled) break;
        if (c != kNone) RunCommand(s, c);
    }
    if (s.linkOpen) program.link->LinkClose();
    UnloadServerTrap(s);
    return g_exitStatus;
}
