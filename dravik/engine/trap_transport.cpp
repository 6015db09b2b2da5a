// Carrying requests to the trap, and translating the newer requests for a
// trap of minor version 0 onto the older ones it knows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dig/trap/trap_records.h"
#include "dravik/h/trap_link.h"

using trap::TrapRequestCode;

namespace {

// One call of the request entry, with the failure check: the failure hook
// never returns, and the entries are looked at again afterwards because
// the hook may have unloaded the library.
uint16_t CallEntry(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount, const TrapMessagePiece *out) {
    TrapLinkState &link = TrapLink();
    if (link.entries.request == nullptr) return trap::kLinkFailed;
    uint16_t length = link.entries.request(inCount, in, outCount, out);
    if (length == trap::kLinkFailed && link.failureHook != nullptr) link.failureHook();
    return length;
}

uint16_t CallEntry1(const void *in, size_t inLength, void *out, size_t outLength) {
    TrapMessagePiece inPiece{const_cast<void *>(in), static_cast<uint16_t>(inLength)};
    TrapMessagePiece outPiece{out, static_cast<uint16_t>(outLength)};
    return CallEntry(1, &inPiece, outLength ? 1 : 0, &outPiece);
}

// The request as one block (only the translated requests take this copy).
std::vector<uint8_t> Gather(uint16_t count, const TrapMessagePiece *pieces) {
    std::vector<uint8_t> all;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t *p = static_cast<const uint8_t *>(pieces[i].data);
        all.insert(all.end(), p, p + pieces[i].length);
    }
    return all;
}

size_t TotalLength(uint16_t count, const TrapMessagePiece *pieces) {
    size_t n = 0;
    for (uint16_t i = 0; i < count; ++i) n += pieces[i].length;
    return n;
}

// Scatters a reply over the caller's out-pieces, each up to its length.
void Scatter(const uint8_t *reply, size_t length, uint16_t count, const TrapMessagePiece *pieces) {
    for (uint16_t i = 0; i < count && length > 0; ++i) {
        size_t n = std::min<size_t>(length, pieces[i].length);
        std::memcpy(pieces[i].data, reply, n);
        reply += n;
        length -= n;
    }
}

uint16_t AddLengths(uint16_t a, uint16_t b) {
    if (a == trap::kLinkFailed || b == trap::kLinkFailed) return trap::kLinkFailed;
    return static_cast<uint16_t>(a + b);
}

uint16_t TranslateConnect(uint16_t outCount, const TrapMessagePiece *out) {
    uint8_t request[4] = {static_cast<uint8_t>(TrapRequestCode::TrapReqConnect), trap::kTrapMajorVersion, 0, 0};
    TrapMessagePiece in{request, sizeof request};
    return CallEntry(1, &in, outCount, out);
}

uint16_t TranslateSystemConfig(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                               const TrapMessagePiece *out) {
    uint8_t reply[trap::kSystemConfigSize] = {};
    TrapMessagePiece piece{reply, sizeof reply};
    uint16_t length = CallEntry(inCount, in, 1, &piece);
    bytes::put16(reply + 6, trap::kArchX86);
    Scatter(reply, sizeof reply, outCount, out);
    return length;
}

uint16_t TranslateLoadProgram(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                              const TrapMessagePiece *out) {
    uint8_t reply[trap::kLoadProgramReplySize] = {};
    TrapMessagePiece piece{reply, sizeof reply};
    uint16_t length = CallEntry(inCount, in, 1, &piece);
    if (length != trap::kLinkFailed && length >= 4 && bytes::get32(reply) == 0) {
        uint8_t code = static_cast<uint8_t>(TrapRequestCode::TrapReqSystemConfig);
        uint8_t config[trap::kSystemConfigSize] = {};
        CallEntry1(&code, 1, config, sizeof config);
        switch (config[4]) {
        case 2: case 7: case 9: reply[12] |= trap::kLoadMenuItem; break;
        case 6: case 10: case 11: reply[12] |= trap::kLoadRepaintScreen; break;
        default: break;
        }
    }
    TrapLink().loadFlags = reply[12];
    Scatter(reply, std::min<size_t>(length, sizeof reply), outCount, out);
    return length;
}

uint16_t TranslateReadRegisters(uint16_t outCount, const TrapMessagePiece *out) {
    uint8_t block[trap::kOldBaseRegsSize + trap::kOldFpuRegsSize] = {};
    uint8_t base = static_cast<uint8_t>(TrapRequestCode::TrapReqOldReadBaseRegs);
    uint8_t fpu = static_cast<uint8_t>(TrapRequestCode::TrapReqOldReadFpuRegs);
    uint16_t a = CallEntry1(&base, 1, block, trap::kOldBaseRegsSize);
    uint16_t b = CallEntry1(&fpu, 1, block + trap::kOldBaseRegsSize, trap::kOldFpuRegsSize);
    Scatter(block, std::min(TotalLength(outCount, out), sizeof block), outCount, out);
    return AddLengths(a, b);
}

uint16_t TranslateWriteRegisters(uint16_t inCount, const TrapMessagePiece *in) {
    std::vector<uint8_t> request = Gather(inCount, in);
    uint8_t part[1 + trap::kOldFpuRegsSize] = {};
    auto send = [&](TrapRequestCode code, size_t offset, size_t size) {
        part[0] = static_cast<uint8_t>(code);
        std::memset(part + 1, 0, size);
        if (request.size() > 1 + offset)
            std::memcpy(part + 1, request.data() + 1 + offset, std::min(size, request.size() - 1 - offset));
        return CallEntry1(part, 1 + size, nullptr, 0);
    };
    uint16_t a = send(TrapRequestCode::TrapReqOldWriteBaseRegs, 0, trap::kOldBaseRegsSize);
    uint16_t b = send(TrapRequestCode::TrapReqOldWriteFpuRegs, trap::kOldBaseRegsSize, trap::kOldFpuRegsSize);
    return AddLengths(a, b);
}

uint16_t TranslateMachineData(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                              const TrapMessagePiece *out) {
    std::vector<uint8_t> request = Gather(inCount, in);
    uint8_t old[1 + kTargetAddressBytes] = {static_cast<uint8_t>(TrapRequestCode::TrapReqOldSegmentKind)};
    if (request.size() > 2) std::memcpy(old + 1, request.data() + 2, std::min(kTargetAddressBytes, request.size() - 2));
    uint8_t kind = 0;
    uint16_t length = CallEntry1(old, sizeof old, &kind, 1);
    if (length == trap::kLinkFailed) return length;
    uint8_t reply[9];
    bytes::put32(reply, 0);
    bytes::put32(reply + 4, 0xFFFFFFFFu);
    reply[8] = 0;
    if (length >= 1 && kind != 0) reply[8] |= 0x01;
    if (!(TrapLink().loadFlags & 0x02)) reply[8] |= 0x02;
    Scatter(reply, sizeof reply, outCount, out);
    return sizeof reply;
}

// The translation of one request for a minor-0 trap; false when the request
// goes to the trap unchanged.
bool TranslateForMinor0(uint8_t code, uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                        const TrapMessagePiece *out, uint16_t *length) {
    switch (static_cast<TrapRequestCode>(code)) {
    case TrapRequestCode::TrapReqConnect: *length = TranslateConnect(outCount, out); return true;
    case TrapRequestCode::TrapReqSystemConfig: *length = TranslateSystemConfig(inCount, in, outCount, out); return true;
    case TrapRequestCode::TrapReqLoadProgram: *length = TranslateLoadProgram(inCount, in, outCount, out); return true;
    case TrapRequestCode::TrapReqReadRegisters: *length = TranslateReadRegisters(outCount, out); return true;
    case TrapRequestCode::TrapReqWriteRegisters: *length = TranslateWriteRegisters(inCount, in); return true;
    case TrapRequestCode::TrapReqMachineData: *length = TranslateMachineData(inCount, in, outCount, out); return true;
    default: return false;
    }
}

}  // namespace

uint16_t TrapSendPieces(uint16_t inCount, uint16_t outCount, const TrapMessagePiece *in, const TrapMessagePiece *out) {
    TrapLinkState &link = TrapLink();
    if (link.entries.request == nullptr) return trap::kLinkFailed;
    uint16_t length;
    bool translated = false;
    if (link.version.minor == 0 && inCount > 0 && in[0].length > 0)
        translated = TranslateForMinor0(*static_cast<const uint8_t *>(in[0].data), inCount, in, outCount, out, &length);
    if (!translated) length = CallEntry(inCount, in, outCount, out);
    if (link.afterRequestHook != nullptr) link.afterRequestHook();
    if (link.entries.afterRequest != nullptr) link.entries.afterRequest();
    return length;
}

uint16_t TrapSend(uint16_t inLength, uint16_t outLength, const void *in, void *out) {
    TrapMessagePiece inPiece{const_cast<void *>(in), inLength};
    TrapMessagePiece outPiece{out, outLength};
    return TrapSendPieces(1, outLength ? 1 : 0, &inPiece, &outPiece);
}
