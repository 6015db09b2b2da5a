// The built-in "dumb" trap: the debugger starts without a program. Every
// request gets a harmless fixed answer, written into the first out-piece.
#include <algorithm>
#include <cstring>

#include "dig/trap/trap_records.h"
#include "dravik/h/trap_link.h"

namespace {

struct BuiltinAnswer {
    uint8_t code;
    uint16_t replyLength;  // what the request entry returns
    uint8_t bytes[14];     // written into the first out-piece
    uint8_t written;       // how many of them
};

// Codes without a row answer nothing (length 0).
constexpr BuiltinAnswer kAnswers[] = {
    {0, 2, {0xFF, 0xFF}, 2},                                    // Connect: maximum message size 0xFFFF
    {4, 8, {0, 0, 0, 0, 0, 0, 0, 0}, 8},                        // FindService: no service
    {7, 14, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 14},  // MapAddr: 0:0, 0..0xFFFFFFFF
    {9, 4, {0, 0, 0, 0}, 4},                                    // ChecksumMem
    {20, 13, {2, 0, 0, 0}, 4},                                  // LoadProgram: error 2, rest untouched
    {21, 4, {0, 0, 0, 0}, 4},                                   // KillProgram
    {22, 8, {1, 0, 0, 0, 0xA0, 0x86, 0x01, 0x00}, 8},           // SetWatch: error 1, multiplier 100000
    {24, 4, {0, 0, 0, 0}, 4},                                   // SetBreak
    {26, 4, {0, 0, 0, 0}, 4},                                   // NextAlias: no aliases
    {29, 1, {' '}, 1},                                          // ReadUserKey: a blank
    {30, 4, {0, 0, 0, 0}, 4},                                   // LibraryName: no more
    {33, 4, {1, 0, 0, 0}, 4},                                   // RedirectInput
    {34, 4, {1, 0, 0, 0}, 4},                                   // RedirectOutput
    {35, 4, {0, 0, 0, 0}, 4},                                   // SplitCommand
};

}  // namespace

void BuiltinTrapInit(TrapVersion *version) {
    *version = TrapVersion{trap::kTrapMajorVersion, trap::kTrapMinorVersion, 0};
    TrapLinkState &link = TrapLink();
    link.entries = TrapEntries{};
    link.entries.request = BuiltinTrapRequest;
    link.library = nullptr;
    link.builtin = true;
}

uint16_t BuiltinTrapRequest(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                            const TrapMessagePiece *out) {
    if (inCount == 0 || in[0].length == 0) return 0;
    uint8_t code = *static_cast<const uint8_t *>(in[0].data);
    for (const BuiltinAnswer &a : kAnswers) {
        if (a.code != code) continue;
        if (outCount > 0) std::memcpy(out[0].data, a.bytes, std::min<size_t>(a.written, out[0].length));
        return a.replyLength;
    }
    return 0;
}
