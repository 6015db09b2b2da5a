// The debugger's link to its trap library: loading the library and binding
// its entries, connecting, carrying requests, the translations for traps of
// the older minor version, and the built-in "dumb" trap.
//
// The debugger reaches the debugged program only through TrapSendPieces.
// A request answered with 0xFFFF ends the debugger through TrapLinkBroken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/trap/trap_binding.h"

// The default trap library, when the command line names none.
inline constexpr const char *kDefaultTrapName = "trelm";
// The name that selects the built-in trap (any case).
inline constexpr const char *kBuiltinTrapName = "dumb";

// The entries bound from the loaded library (or the built-in trap's request
// entry alone). Null entries are absent.
using TrapEntries = trap::TrapEntryPointers;

// What the engine knows of the connected trap.
struct TrapLinkState {
    TrapEntries entries;
    void *library = nullptr;        // the loaded module, null for the built-in trap
    TrapVersion version{};          // of the connected trap
    uint16_t maxMessage = 0;        // from the Connect reply
    bool remote = false;            // the engine's remote-trap flag
    bool startupFailed = false;
    bool builtin = false;
    uint8_t loadFlags = 0;          // the load reply's flags, kept for minor-0 translations
    void (*failureHook)() = nullptr;       // called when a request answers 0xFFFF
    void (*afterRequestHook)() = nullptr;  // called after every ordinary request
};
TrapLinkState &TrapLink();

// The library name and parameter text of a trap text "name[;parameter]".
// A name without an extension gets ".so"; an extension is a '.' that no
// later '/', ':' or '\' follows. Both go into caller buffers of size bytes.
void SplitTrapText(const char *trapText, char *name, size_t nameSize, const char **parameter);

// Loads the library, binds its entries, calls its init entry and checks the
// version. Null on success, else the error text (in errorBuffer, 256 bytes).
const char *LoadTrapLibrary(const char *trapText, char *errorBuffer, TrapVersion *version);
void UnloadTrapLibrary();

// The built-in trap: answers every request with a harmless default.
void BuiltinTrapInit(TrapVersion *version);
uint16_t BuiltinTrapRequest(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                            const TrapMessagePiece *out);

// Load (or choose the built-in trap), connect, set up the services. Any
// failure ends the debugger through the fatal start-up error.
void StartTrap(const char *trapText);
// The same, but returns the error text instead of ending the debugger (null
// when the trap is connected). StartTrap is this plus the fatal error.
const char *StartTrapOrError(const char *trapText, char *errorBuffer);
// Disconnect, unload, drop the machine-data cache.
void StopTrap();
// StopTrap then StartTrap; true when the new connection stands.
bool ReconnectTrap(const char *trapText);

uint16_t TrapSend(uint16_t inLength, uint16_t outLength, const void *in, void *out);
uint16_t TrapSendPieces(uint16_t inCount, uint16_t outCount, const TrapMessagePiece *in,
                        const TrapMessagePiece *out);

// Tells the trap that no window of the debugger holds the input (ordinal 6
// with 0), when the trap has that entry.
void TrapInputWindowNone();
// Hands the debugger's input hook to the trap (ordinal 5).
void TrapSetInputHook(TrapInputHookRoutine hook);

// The request-failure hook: unloads the trap and ends the debugger with
// "The remote debugging link has been broken.  Your debugging session will
// now end". Never returns.
[[noreturn]] void TrapLinkBroken();
