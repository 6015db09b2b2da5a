// The built-in "dumb" trap: the debugger starts without a program. Every
// request gets a harmless fixed answer, written into the first out-piece.
#include <algorithm>
#include <cstring>

#include "dig/trap/trap_records.h"
#include "dravik/h/trap_link.h"

namespace {

using trap::TrapRequestCode;

struct BuiltinAnswer {
    TrapRequestCode code;
    uint16_t replyLength;               // what the request entry returns
    void (*write)(bytes::ByteWriter &); // the reply, of which at most replyLength bytes are placed
};

// Codes without a row answer nothing (length 0).
constexpr BuiltinAnswer kAnswers[] = {
    // Connect: maximum message size 0xFFFF; the caller's error text stays empty.
    {TrapRequestCode::TrapReqConnect, 2, [](bytes::ByteWriter &w) { trap::ConnectReply{0xFFFF, {}}.write(w); }},
    // FindService: no service.
    {TrapRequestCode::TrapReqFindService, 8, [](bytes::ByteWriter &w) { trap::FindServiceReply{0, 0}.write(w); }},
    {TrapRequestCode::TrapReqMapAddr, 14,
     [](bytes::ByteWriter &w) { trap::MapAddrReply{{0, 0}, 0, 0xFFFFFFFFu}.write(w); }},
    {TrapRequestCode::TrapReqChecksumMem, 4, [](bytes::ByteWriter &w) { trap::WordReply{0}.write(w); }},
    // LoadProgram: error 2 (no such file); the rest of the caller's reply stays as it was.
    {TrapRequestCode::TrapReqLoadProgram, trap::kLoadProgramReplySize,
     [](bytes::ByteWriter &w) { trap::ErrorReply{2}.write(w); }},
    {TrapRequestCode::TrapReqKillProgram, 4, [](bytes::ByteWriter &w) { trap::ErrorReply{0}.write(w); }},
    // SetWatch: refused, and a watch checked by stepping would run 100000 times slower.
    {TrapRequestCode::TrapReqSetWatch, 8, [](bytes::ByteWriter &w) { trap::SetWatchReply{1, 100000}.write(w); }},
    {TrapRequestCode::TrapReqSetBreak, 4, [](bytes::ByteWriter &w) { trap::WordReply{0}.write(w); }},
    // NextAlias: no aliases.
    {TrapRequestCode::TrapReqNextAlias, 4, [](bytes::ByteWriter &w) { trap::NextAliasReply{0, 0}.write(w); }},
    {TrapRequestCode::TrapReqReadUserKey, 1, [](bytes::ByteWriter &w) { trap::ByteReply{' '}.write(w); }},
    // LibraryName: no more libraries (the handle alone).
    {TrapRequestCode::TrapReqLibraryName, 4, [](bytes::ByteWriter &w) { trap::LibraryNameReply{0, {}}.write(w); }},
    {TrapRequestCode::TrapReqRedirectInput, 4, [](bytes::ByteWriter &w) { trap::ErrorReply{1}.write(w); }},
    {TrapRequestCode::TrapReqRedirectOutput, 4, [](bytes::ByteWriter &w) { trap::ErrorReply{1}.write(w); }},
    {TrapRequestCode::TrapReqSplitCommand, 4, [](bytes::ByteWriter &w) { trap::SplitCommandReply{0, 0}.write(w); }},
};

// The largest reply above (MapAddr), with room for a text's NUL.
constexpr size_t kAnswerRoom = 16;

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
    auto code = static_cast<TrapRequestCode>(*static_cast<const uint8_t *>(in[0].data));
    for (const BuiltinAnswer &a : kAnswers) {
        if (a.code != code) continue;
        uint8_t reply[kAnswerRoom];
        bytes::ByteWriter w(reply, sizeof reply);
        a.write(w);
        size_t placed = std::min<size_t>(w.pos(), a.replyLength);
        if (outCount > 0) std::memcpy(out[0].data, reply, std::min<size_t>(placed, out[0].length));
        return a.replyLength;
    }
    return 0;
}
