// Carrying requests to the trap, and translating the newer requests for a
// trap of minor version 0 onto the older ones it knows.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "dig/trap/trap_records.h"
#include "dravik/engine/trap_stop_cache.h"
#include "dravik/h/trap_link.h"

using trap::TrapRequestCode;

namespace {

// One call of the request entry, with the failure check: the failure hook
// never returns, and the entries are looked at again afterwards because
// the hook may have unloaded the library.
uint16_t CallEntry(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount, const TrapMessagePiece *out) {
    TrapLinkState &link = TrapLink();
    // Checked here as well as in TrapSendPieces, because one request can lead to several calls: if
    // a first call fails and its hook empties the entries, the second ends here with kLinkFailed
    // instead of calling through a null pointer.
    if (link.entries.request == nullptr) return trap::kLinkFailed;
    uint16_t length = link.entries.request(inCount, in, outCount, out);
    // With no hook set, the failure travels back as the return value, so the translations below
    // still have to test for it.
    if (length == trap::kLinkFailed && link.failureHook != nullptr) link.failureHook();
    return length;
}

uint16_t CallEntry1(const void *in, size_t inLength, void *out, size_t outLength) {
    // The same piece type describes both directions, so its data pointer is not const even for a
    // request.
    TrapMessagePiece inPiece{const_cast<void *>(in), static_cast<uint16_t>(inLength)};
    TrapMessagePiece outPiece{out, static_cast<uint16_t>(outLength)};
    // With an outLength of 0 no out-piece is announced, which is what lets the register writes
    // pass a null out.
    return CallEntry(1, &inPiece, outLength ? 1 : 0, &outPiece);
}

// The request as one block (only the translated requests take this copy).
std::vector<uint8_t> Gather(uint16_t count, const TrapMessagePiece *pieces) {
    // A caller may split a request at any byte, so a field can start in one piece and end in the
    // next; joining them gives readRecord one unbroken run.
    std::vector<uint8_t> all;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t *p = static_cast<const uint8_t *>(pieces[i].data);
        all.insert(all.end(), p, p + pieces[i].length);
    }
    return all;
}

size_t TotalLength(uint16_t count, const TrapMessagePiece *pieces) {
    // Summed as size_t because the lengths are 16 bits wide: two pieces of 40000 bytes give 80000,
    // which a uint16_t would wrap.
    size_t n = 0;
    for (uint16_t i = 0; i < count; ++i) n += pieces[i].length;
    return n;
}

// Scatters a reply over the caller's out-pieces, each up to its length.
void Scatter(const uint8_t *reply, size_t length, uint16_t count, const TrapMessagePiece *pieces) {
    // A 10-byte reply over pieces of 4 and 8 bytes puts 4 in the first and 6 in the second. Bytes
    // beyond the last piece are dropped, and pieces the reply does not reach keep their contents.
    for (uint16_t i = 0; i < count && length > 0; ++i) {
        size_t n = std::min<size_t>(length, pieces[i].length);
        std::memcpy(pieces[i].data, reply, n);
        reply += n;
        length -= n;
    }
}

uint16_t AddLengths(uint16_t a, uint16_t b) {
    // kLinkFailed is a marker, not a length, so adding it to the other half would hide the failure
    // in an ordinary-looking sum.
    if (a == trap::kLinkFailed || b == trap::kLinkFailed) return trap::kLinkFailed;
    return static_cast<uint16_t>(a + b);
}

// Writes a record into a buffer of its size.
template <class Record>
void WriteRecord(const Record &record, uint8_t *buffer, size_t size) {
    bytes::ByteWriter w(buffer, size);
    record.write(w);
}

uint16_t TranslateConnect(uint16_t outCount, const TrapMessagePiece *out) {
    // The caller's own connect request is not forwarded; this one replaces it, while the reply
    // goes straight into the caller's pieces.
    uint8_t request[4];
    WriteRecord(trap::ConnectRequest{trap::kTrapMajorVersion, 0, 0}, request, sizeof request);
    TrapMessagePiece in{request, sizeof request};
    return CallEntry(1, &in, outCount, out);
}

// The older traps know only x86.
uint16_t TranslateSystemConfig(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                               const TrapMessagePiece *out) {
    // The reply is taken into a local block because the caller's pieces may cut the record
    // anywhere, and a field can only be changed in the whole record. Zeroed, so a short reply
    // reads as zeros past its end.
    uint8_t reply[trap::kSystemConfigSize] = {};
    TrapMessagePiece piece{reply, sizeof reply};
    uint16_t length = CallEntry(inCount, in, 1, &piece);
    trap::SystemConfig config;
    trap::readRecord(reply, sizeof reply, config);
    config.arch = trap::kArchX86;
    WriteRecord(config, reply, sizeof reply);
    Scatter(reply, sizeof reply, outCount, out);
    return length;
}

// The operating-system codes of SystemConfig under which an older trap's load
// reply lacks a flag the newer traps give.
constexpr uint8_t kOsWithMenuItem[] = {2, 7, 9};
constexpr uint8_t kOsRepaintingScreen[] = {6, 10, 11};

bool OsAmong(uint8_t os, std::span<const uint8_t> codes) {
    return std::find(codes.begin(), codes.end(), os) != codes.end();
}

uint16_t TranslateLoadProgram(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                              const TrapMessagePiece *out) {
    uint8_t reply[trap::kLoadProgramReplySize] = {};
    TrapMessagePiece piece{reply, sizeof reply};
    uint16_t length = CallEntry(inCount, in, 1, &piece);
    trap::LoadProgramReply answer;
    trap::readRecord(reply, sizeof reply, answer);
    // The length is tested first because the zeroed buffer of a failed or too short reply would
    // also read as error 0, which means success.
    if (length != trap::kLinkFailed && length >= sizeof answer.error && answer.error == 0) {
        uint8_t request[1];
        WriteRecord(trap::CodeOnlyRequest{TrapRequestCode::TrapReqSystemConfig}, request, sizeof request);
        uint8_t bytes[trap::kSystemConfigSize] = {};
        // Sent directly rather than through TrapSendPieces, so the after-request hooks run once
        // for the whole load. If nothing comes back, the zeroed bytes give os 0, which is in
        // neither list, and no flag is added.
        CallEntry1(request, sizeof request, bytes, sizeof bytes);
        trap::SystemConfig config;
        trap::readRecord(bytes, sizeof bytes, config);
        // The lists share no code, so at most one flag is added: os 7 gains kLoadMenuItem, os 10
        // gains kLoadRepaintScreen, os 3 gains neither.
        if (OsAmong(config.os, kOsWithMenuItem)) answer.flags |= trap::kLoadMenuItem;
        if (OsAmong(config.os, kOsRepaintingScreen)) answer.flags |= trap::kLoadRepaintScreen;
        WriteRecord(answer, reply, sizeof reply);
    }
    // Stored after a failed load too. TranslateMachineData later reads kLoadProtectedMode from
    // here, so the value must follow the latest load.
    TrapLink().loadFlags = answer.flags;
    Scatter(reply, std::min<size_t>(length, sizeof reply), outCount, out);
    return length;
}

uint16_t TranslateReadRegisters(uint16_t outCount, const TrapMessagePiece *out) {
    // Base registers first, FPU registers right behind them; TranslateWriteRegisters cuts its
    // block at the same offset.
    uint8_t block[trap::kOldBaseRegsSize + trap::kOldFpuRegsSize] = {};
    uint8_t base[1], fpu[1];
    WriteRecord(trap::CodeOnlyRequest{TrapRequestCode::TrapReqOldReadBaseRegs}, base, sizeof base);
    WriteRecord(trap::CodeOnlyRequest{TrapRequestCode::TrapReqOldReadFpuRegs}, fpu, sizeof fpu);
    // Both halves are requested even when the first fails; AddLengths then reports the failure for
    // the pair.
    uint16_t a = CallEntry1(base, sizeof base, block, trap::kOldBaseRegsSize);
    uint16_t b = CallEntry1(fpu, sizeof fpu, block + trap::kOldBaseRegsSize, trap::kOldFpuRegsSize);
    Scatter(block, std::min(TotalLength(outCount, out), sizeof block), outCount, out);
    return AddLengths(a, b);
}

uint16_t TranslateWriteRegisters(uint16_t inCount, const TrapMessagePiece *in) {
    std::vector<uint8_t> request = Gather(inCount, in);
    trap::BlockRequest whole{TrapRequestCode::TrapReqWriteRegisters, {}};
    trap::readRecord(request.data(), request.size(), whole);
    auto send = [&](TrapRequestCode code, size_t offset, size_t size) {
        // The block's part, zero-filled where the block is short.
        uint8_t data[trap::kOldFpuRegsSize] = {};
        // The test keeps the subtraction from wrapping below zero. A block ending 10 bytes into
        // the FPU part sends those 10 bytes and zeros for the rest.
        if (whole.data.size() > offset)
            std::memcpy(data, whole.data.data() + offset, std::min(size, whole.data.size() - offset));
        // Both local buffers are sized for the FPU part, so the base part must never be the larger
        // of the two.
        uint8_t part[1 + trap::kOldFpuRegsSize];
        WriteRecord(trap::BlockRequest{code, std::span<const uint8_t>(data, size)}, part, sizeof part);
        // Only the code byte and this part's data are sent, not the full buffer.
        return CallEntry1(part, 1 + size, nullptr, 0);
    };
    uint16_t a = send(TrapRequestCode::TrapReqOldWriteBaseRegs, 0, trap::kOldBaseRegsSize);
    uint16_t b = send(TrapRequestCode::TrapReqOldWriteFpuRegs, trap::kOldBaseRegsSize, trap::kOldFpuRegsSize);
    return AddLengths(a, b);
}

uint16_t TranslateMachineData(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                              const TrapMessagePiece *out) {
    std::vector<uint8_t> request = Gather(inCount, in);
    trap::MachineDataRequest asked;
    trap::readRecord(request.data(), request.size(), asked);
    uint8_t old[1 + kTargetAddressBytes];
    WriteRecord(trap::AddressRequest{TrapRequestCode::TrapReqOldSegmentKind, asked.address}, old, sizeof old);
    uint8_t kind[1] = {};
    uint16_t length = CallEntry1(old, sizeof old, kind, sizeof kind);
    // Returns before anything is scattered, so the caller's pieces stay untouched on failure.
    if (length == trap::kLinkFailed) return length;
    trap::ByteReply segmentKind;
    trap::readRecord(kind, sizeof kind, segmentKind);
    trap::ByteReply addressClass{0};
    // The two class bits are independent: a nonzero kind for a program loaded without
    // kLoadProtectedMode sets both.
    if (length >= 1 && segmentKind.value != 0) addressClass.value |= trap::kAddressClass32Bit;
    if (!(TrapLink().loadFlags & trap::kLoadProtectedMode)) addressClass.value |= trap::kAddressClassRealMode;
    uint8_t reply[trap::kMachineDataReplyHeadSize + 1];
    bytes::ByteWriter w(reply, sizeof reply);
    trap::MachineDataReplyHead{0, 0xFFFFFFFFu}.write(w);
    addressClass.write(w);
    Scatter(reply, sizeof reply, outCount, out);
    // The length of the reply built here, not of the single byte the trap answered.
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
    // Must come before the send, so that held break clears reach the trap ahead of a request that
    // may change memory. A clear passing through here itself has a code that BeforeTrapRequest
    // ignores, so this does not recurse further.
    if (inCount > 0 && in[0].length > 0) BeforeTrapRequest(*static_cast<const uint8_t *>(in[0].data));
    if (link.version.minor == 0 && inCount > 0 && in[0].length > 0)
        translated = TranslateForMinor0(*static_cast<const uint8_t *>(in[0].data), inCount, in, outCount, out, &length);
    // A false return leaves length unset, and this call fills it.
    if (!translated) length = CallEntry(inCount, in, outCount, out);
    // Runs after failed requests too, and once per caller's request even where a translation made
    // two calls. The hooks are read through the reference now, so changes made during the request
    // count.
    if (link.afterRequestHook != nullptr) link.afterRequestHook();
    if (link.entries.afterRequest != nullptr) link.entries.afterRequest();
    return length;
}

uint16_t TrapSend(uint16_t inLength, uint16_t outLength, const void *in, void *out) {
    TrapMessagePiece inPiece{const_cast<void *>(in), inLength};
    TrapMessagePiece outPiece{out, outLength};
    return TrapSendPieces(1, outLength ? 1 : 0, &inPiece, &outPiece);
}
