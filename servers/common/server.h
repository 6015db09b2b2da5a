// The server framework shared by every remote debug server: command line,
// trap loading, the request loop and the connection cycle. A server program
// is this framework, one link module and a ServerProgram description.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dig/trap/trap_binding.h"
#include "servers/common/link.h"

// Packets larger than this are never received or sent.
inline constexpr uint16_t kServerPacketSize = 1024;

// What differs between the servers.
struct ServerProgram {
    const char *title;   // the window title, e.g. "TCP/IP Debug Server"
    const char *usage;   // shown for "?"
    const LinkInterface *link;
    // Where the link listens, from -Bind=; null for links without an address.
    void (*setBindAddress)(const char *address);
    // True when the debugger sent something or went away: asked while its
    // program runs, so that the program is stopped for it.
    bool (*watchLink)();
    // The generic Options dialog's caption and label; null: the link has none.
    const char *optionsCaption;
    const char *optionsLabel;
    // Runs the server in its window (-Window) and answers the exit code;
    // null where the program has no window.
    int (*runWindow)(struct ServerState &s);
};

// The trap library as the server binds it.
struct ServerTrap : trap::TrapEntryPointers {
    void *library = nullptr;
    TrapVersion version{0, 0, 0};
};

// How the menu would stand: which commands may be given now.
struct ServerMenuState {
    bool linkBusy = false;
    bool connected = false;
};

// Program-wide state: one instance per server process.
struct ServerState {
    const ServerProgram *program = nullptr;
    std::string linkParameter;
    std::string trapSpec;  // empty: the default trap
    std::string bindAddress;
    bool once = false;
    bool allowCommands = false;  // Files may run commands on this machine
    bool windowed = false;       // -Window: the menu is a window's, not the terminal's
    bool connected = false;
    bool errorShown = false;
    bool linkOpen = false;
    bool stopRequested = false;
    bool quitRequested = false;
    volatile std::sig_atomic_t interrupted = 0;  // SIGINT or SIGTERM arrived
    ServerMenuState menu;
    ServerTrap trap;
    TrapVersion version{0, 0, 1};  // the remote byte is 1 in a server
    uint8_t receive[kServerPacketSize];
    uint16_t received = 0;
    uint8_t reply[kServerPacketSize];
    // The trap's id of the Files service, asked for when first needed.
    uint32_t filesService = 0;
    bool filesServiceKnown = false;
    // Where message boxes go (stderr by default; tests catch them).
    void (*showBox)(const char *text) = nullptr;
    // Told after each change of the menu state (the window greys its menu).
    void (*menuChanged)(ServerState &s) = nullptr;
    // Called before each request of a connection (the window repaints).
    void (*betweenRequests)(ServerState &s) = nullptr;
};

ServerState &Server();

// --- command line -------------------------------------------------------
bool ParseServerCommandLine(ServerState &s, const char *commandLine);

// --- trap library -------------------------------------------------------
// Null on success, else the error text (copied into error, at most errorSize).
const char *LoadServerTrap(ServerState &s, const char *trap_text, char *error, size_t errorSize);
void UnloadServerTrap(ServerState &s);
uint16_t ServerTrapRequest(ServerState &s, uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                           const TrapMessagePiece *out);
// The trap file name a trap text loads (".so" added without an extension).
std::string ServerTrapFileName(const std::string &trap_text, std::string *parameter);

// --- request loop -------------------------------------------------------
uint16_t MaxPacketSize();
// The watch over the link while the debugger's program runs (a trap that
// takes one): installed once the trap is loaded, started and stopped around
// each Go and Step.
void InstallRunWatch(ServerState &s);
void StartRunWatch();
void StopRunWatch();
// Serves one debugger connection: 1 when it ended (Disconnect, a refused
// Connect, a broken link), 0 when a Resume request arrived.
uint8_t ServerRequestLoop(ServerState &s);
bool ServerConnect(ServerState &s);

// --- messages and the connection cycle ---------------------------------
// An error box: the text, and the error-shown flag set.
void ShowServerError(ServerState &s, const char *text);
void ShowServerMessage(ServerState &s, const char *text);
void SetServerMenuState(ServerState &s, bool linkBusy, bool connected);
// The menu's commands, by id, and whether the menu offers one in a state.
enum ServerCommand { kServerNone = 0, kServerAbout = 1, kServerExit = 2, kServerConnect = 3, kServerDisconnect = 4,
                     kServerOptions = 5, kServerInterrupt = 6 };
bool ServerCommandEnabled(const ServerMenuState &m, int command);
// A line on standard error about the connection ("<title>: <text>").
void ShowServerStatus(const ServerState &s, const char *text);
// The start of a Connect command: the flags cleared, the link opened when
// it is closed, the menu waiting. Null, or the link's error text.
const char *BeginServerConnect(ServerState &s);
// Serves one debugger from LinkAccept to its hang-up; with the once option
// it asks for the end (stop and quit requested).
void ServeServerConnection(ServerState &s);
// At the first listen on an address that other machines reach: the warning.
void WarnWhenReachable(ServerState &s);

// Loads the trap library and checks the options against the link; false
// after an error box saying why.
bool StartServer(ServerState &s);
// The program: parse, load the trap, serve until Exit. Returns the exit code.
int ServerMain(const ServerProgram &program, int argc, char **argv);
