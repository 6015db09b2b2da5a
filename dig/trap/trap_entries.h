// The entry table of a trap library: one exported C symbol per ordinal.
// The debugger loads a trap library with dlopen and binds these names with
// dlsym; a missing symbol is a missing ordinal. A trap library defines the
// functions declared here (with C linkage) and nothing else is looked up.
#pragma once

#include <cstdint>

extern "C" {

// The version a trap reports from its init entry: major must be 17; minor 0
// marks an older trap whose requests the debugger translates; remote is
// non-zero when the trap forwards every request to a server over a link.
struct TrapVersion {
    uint8_t major;
    uint8_t minor;
    uint8_t remote;
};

// One piece of a request or reply, in memory only. A request is the
// concatenation of its in-pieces; a reply is scattered over the out-pieces
// in order, each filled up to its length.
struct TrapMessagePiece {
    void *data;
    uint16_t length;
};

// The debugger's input hook, handed to the trap once at start-up. Its
// argument list belongs to the user-interface layer; the trap only keeps it.
typedef void (*TrapInputHookRoutine)(void);

typedef TrapVersion (*TrapInitEntryFn)(const char *parameter, char *error256, uint16_t remote);
typedef void (*TrapFiniEntryFn)(void);
typedef uint16_t (*TrapRequestEntryFn)(uint16_t inCount, const TrapMessagePiece *in,
                                       uint16_t outCount, const TrapMessagePiece *out);
typedef void (*TrapInputHookEntryFn)(TrapInputHookRoutine hook);
typedef void (*TrapInputWindowEntryFn)(uint16_t window);
typedef uint16_t (*TrapAfterRequestEntryFn)(void);
typedef void (*TrapSpareEntryFn)(void);

// A server's watch over its link while the program runs. The trap calls it
// when a wait for the running program is interrupted by a signal; non-zero
// asks the trap to stop the program at once and answer the Go or Step with
// the user-interrupt condition (the debugger went away, sent something, or
// the server is ending).
typedef int (*TrapRunWatchRoutine)(void);
typedef void (*TrapRunWatchEntryFn)(TrapRunWatchRoutine watch);

// Ordinal 2: called once after loading. Writes an error text (at most 255
// characters and a NUL) into error256 when the trap cannot start.
TrapVersion TrapOrdinal2(const char *parameter, char *error256, uint16_t remote);
// Ordinal 3: called once before the library is unloaded.
void TrapOrdinal3(void);
// Ordinal 4: every request. Returns the reply length, 0xFFFF when the link failed.
uint16_t TrapOrdinal4(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                      const TrapMessagePiece *out);
// Ordinal 5: the debugger's input hook.
void TrapOrdinal5(TrapInputHookRoutine hook);
// Ordinal 6 (optional): which window of the debugger holds the input; always 0.
void TrapOrdinal6(uint16_t window);
// Ordinal 7 (optional): called after every request; the result is kept, not read.
uint16_t TrapOrdinal7(void);
// Ordinals 8, 13: spare entries that must exist; never called.
void TrapOrdinal8(void);
void TrapOrdinal13(void);
// Ordinal 12: must exist; a remote server installs its run watch here (the
// debugger never calls it).
void TrapOrdinal12(TrapRunWatchRoutine watch);

}  // extern "C"

namespace trap {

// The error value of the request entry: the link to the trap's peer is gone.
inline constexpr uint16_t kLinkFailed = 0xFFFF;
// The only major version this debugger speaks.
inline constexpr uint8_t kTrapMajorVersion = 17;
// The minor version it asks for in Connect; traps of minor 0 are translated.
inline constexpr uint8_t kTrapMinorVersion = 1;
// Size of every error buffer crossing the entry table.
inline constexpr unsigned kTrapErrorSize = 256;

struct TrapEntryName {
    unsigned ordinal;
    const char *symbol;
    bool required;
};

// Every ordinal the debugger resolves, in the order it resolves them.
inline constexpr TrapEntryName kTrapEntryNames[] = {
    {2, "TrapOrdinal2", true},   {3, "TrapOrdinal3", true},   {4, "TrapOrdinal4", true},
    {5, "TrapOrdinal5", true},   {6, "TrapOrdinal6", false},  {7, "TrapOrdinal7", false},
    {12, "TrapOrdinal12", true}, {13, "TrapOrdinal13", true}, {8, "TrapOrdinal8", true},
};

}  // namespace trap
