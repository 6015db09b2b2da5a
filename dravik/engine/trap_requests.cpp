// The client routines of the trap requests, the memory cache and the
// machine-data cache, and the trap side of loading and killing.
#include "dravik/h/trap_requests.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dravik/engine/overlays.h"
#include "dravik/engine/trap_stop_cache.h"
#include "dravik/engine/trap_transfer.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_service_calls.h"
#include "dravik/h/ui_services.h"

using trap::TrapRequestCode;

namespace {

// Turns each debugger operation into a request record, sends it in one or more pieces, and decodes
// the answer into plain values. Reply buffers are mostly zeroed beforehand, so a trap that answers
// nothing yields zeros rather than leftovers. Two caches save round trips: a block of program
// memory and one machine-data answer. The existence of the machine-data cache is also the mark
// that services have been looked up, so loading and killing a program free it before they call
// InitTrapServices. Large transfers are cut to the message size agreed at Connect.
trap::SystemConfig g_config;
TrapProgramState g_program;
TrapLoadHooks g_loadHooks{};

// Requests with fixed fields fit here; texts travel as a piece of their own.
constexpr size_t kHeadRoom = 32;

// The reply length that can be trusted: a failed link gives 0, and a trap
// never gets credit for more than the caller's room.
size_t Received(uint16_t length, size_t room) {
    // Tested before the clamp, because afterwards the failure mark could not be told from a real
    // length.
    if (length == trap::kLinkFailed) return 0;
    return std::min<size_t>(length, room);
}

// Sends a fixed-field request; the reply goes into reply (room bytes).
template <class Request>
size_t Send(const Request &request, void *reply, size_t room) {
    // The record must fit in kHeadRoom bytes. Requests without an answer pass a null reply and a
    // room of 0, which makes the result 0.
    uint8_t head[kHeadRoom];
    bytes::ByteWriter w(head, sizeof head);
    request.write(w);
    return Received(TrapSend(static_cast<uint16_t>(w.pos()), static_cast<uint16_t>(room), head, reply), room);
}

// Sends a request record that ends in a text of textLength bytes (its NUL
// included). The record is written whole into a buffer of its own (such
// requests are rare, and texts do not fit the fixed head); the text goes
// as a second in-piece, as traps have always received it.
template <class Request>
size_t SendWithText(const Request &request, size_t textLength, void *reply, size_t room) {
    std::vector<uint8_t> buffer(kHeadRoom + textLength);
    bytes::ByteWriter w(buffer.data(), buffer.size());
    request.write(w);
    if (!w.ok()) return 0;  // the buffer holds any head and its text: not reached
    // The record ends in its texts, so subtracting their length gives the point where the buffer
    // is cut in two. For a load of "a.exe" with arguments "-v" the texts take 5 + 1 + 2 + 1 = 9
    // bytes, and the head is all that stands before them.
    size_t head = w.pos() - textLength;
    TrapMessagePiece in[2] = {{buffer.data(), static_cast<uint16_t>(head)},
                              {buffer.data() + head, static_cast<uint16_t>(textLength)}};
    TrapMessagePiece out{reply, static_cast<uint16_t>(room)};
    // With no room for a reply no out-piece is offered at all, rather than one of length 0.
    return Received(TrapSendPieces(2, room ? 1 : 0, in, &out), room);
}

// Sends a request head written by its record (its data left empty), then the
// data as a second piece; the reply goes into reply (room bytes).
template <class Request>
size_t SendWithData(const Request &head, const void *data, size_t length, void *reply, size_t room) {
    // The data is not copied: the second piece points at the caller's bytes, which must stay valid
    // during the call. The cast drops const because one piece type serves both directions.
    uint8_t bytes[kHeadRoom];
    bytes::ByteWriter w(bytes, sizeof bytes);
    head.write(w);
    TrapMessagePiece in[2] = {{bytes, static_cast<uint16_t>(w.pos())},
                              {const_cast<void *>(data), static_cast<uint16_t>(length)}};
    TrapMessagePiece out{reply, static_cast<uint16_t>(room)};
    return Received(TrapSendPieces(2, room ? 1 : 0, in, &out), room);
}

void SendCodeOnly(TrapRequestCode code) { Send(trap::CodeOnlyRequest{code}, nullptr, 0); }

// The length of a command text, up to its 0xFF terminator.
size_t CommandLength(const char *commandText) {
    // NULs lie inside the text, so strlen would stop after the program name. "a.exe", NUL, "-v",
    // NUL, 0xFF gives 9. The caller must supply the 0xFF, since the scan has no other end; the
    // limit is applied after it.
    size_t length = 0;
    while (commandText[length] != '\xff') ++length;
    return std::min(length, kRequestTextMax);
}

// The machine-data cache: one answer, for [low, high) of one segment and kind.
struct MachineDataRecord {
    // Says that the cache is in use, not that it holds an answer. A fresh or reset record has high
    // 0, and as no offset lies below 0, it matches nothing.
    bool exists = false;
    TargetAddress address;  // offset: the low bound
    uint32_t high = 0;
    uint16_t kind = 0;
    std::vector<uint8_t> data;
} g_machineData;

// The memory cache: one block for a window.
struct MemoryCache {
    AddressRecord address;
    std::vector<uint8_t> data;  // the bytes actually read
    // Stays true even when the trap delivered no bytes; the size of data then keeps reads from
    // being served here.
    bool held = false;
} g_memoryCache;

uint16_t MaxMessage() { return TrapLink().maxMessage; }

}  // namespace

trap::SystemConfig &TrapSystemConfig() { return g_config; }
TrapProgramState &TrapProgram() { return g_program; }
TrapLoadHooks &TrapLoadHookTable() { return g_loadHooks; }

void TrapGetSysConfig() {
    // The result of Send is not looked at: without an answer, as from the built-in trap, the
    // configuration is read from zeros and replaces the old one.
    uint8_t reply[trap::kSystemConfigSize] = {};
    Send(trap::CodeOnlyRequest{TrapRequestCode::TrapReqSystemConfig}, reply, sizeof reply);
    bytes::ByteReader r(reply, sizeof reply);
    g_config.read(r);
}

void TrapSuspend() { SendCodeOnly(TrapRequestCode::TrapReqSuspend); }
void TrapResume() { SendCodeOnly(TrapRequestCode::TrapReqResume); }

// Returns 0 for a service that is absent, refused or answered too briefly; the service calls take
// an id of 0 as a sign to use their fallback.
uint32_t TrapReqFindService(const char *name) {
    trap::FindServiceRequest request{ClippedRequestText(name)};
    uint8_t reply[8] = {};
    size_t got = SendWithText(request, request.name.size(), reply, sizeof reply);
    trap::FindServiceReply answer;
    if (!trap::readRecord(reply, got, answer)) return 0;
    return answer.error == 0 ? answer.serviceId : 0;
}

// Returns the number of bytes obtained, which may be less than length. A program that has ended
// has no memory to read, so the trap is not asked. Reads already kept are answered first, and a
// fresh result is handed to KeepRead with the count that really arrived.
size_t TrapReqReadMem(TargetAddress address, void *buffer, size_t length) {
    if (g_program.ended) return 0;
    size_t got = 0;
    if (KeptRead(address, buffer, length, &got)) return got;
    uint8_t *out = static_cast<uint8_t *>(buffer);
    got = TransferInParts(length, MaxMessage(), [&](size_t done, size_t part) {
        // The same distance moves both the target address and the place in the buffer: with done
        // at 1024, the part is read from offset + 1024 into out + 1024.
        TargetAddress at{address.offset + static_cast<uint32_t>(done), address.segment};
        return Send(trap::MemoryRequest{TrapRequestCode::TrapReqReadMem, at, static_cast<uint16_t>(part)}, out + done,
                    part);
    });
    KeepRead(address, buffer, length, got);
    return got;
}

size_t TrapReqWriteMem(TargetAddress address, const void *buffer, size_t length) {
    const uint8_t *in = static_cast<const uint8_t *>(buffer);
    // Head and data share one message, so the head's size comes off the limit. The comparison
    // keeps the unsigned subtraction from wrapping to a huge room when the limit is smaller than
    // the head.
    size_t room = MaxMessage() > trap::kWriteMemHeadSize ? MaxMessage() - trap::kWriteMemHeadSize : 0;
    return TransferInParts(length, room, [&](size_t done, size_t part) -> size_t {
        trap::WriteMemRequest head{{address.offset + static_cast<uint32_t>(done), address.segment}, {}};
        uint8_t reply[2] = {};
        size_t got = SendWithData(head, in + done, part, reply, sizeof reply);
        trap::CountReply answer;
        // The trap's own count is what was written; a reply too short to hold it counts as nothing
        // written.
        return trap::readRecord(reply, got, answer) ? answer.count : 0;
    });
}

uint32_t TrapReqChecksumMem(TargetAddress address, uint16_t length) {
    uint8_t reply[4] = {};
    Send(trap::MemoryRequest{TrapRequestCode::TrapReqChecksumMem, address, length}, reply, sizeof reply);
    trap::WordReply answer;
    trap::readRecord(reply, sizeof reply, answer);
    return answer.value;
}

void FillMemoryCache(const AddressRecord &address, size_t length) {
    // The old block goes first, so a failed allocation leaves an empty cache and not the former
    // window.
    FreeMemoryCache();
    try {
        g_memoryCache.data.resize(length);
    } catch (const std::bad_alloc &) {
        return;  // nothing is cached
    }
    g_memoryCache.address = address;
    size_t got = TrapReqReadMem(AddrToTarget(address), g_memoryCache.data.data(), length);
    // Cuts the block to what was read, so ReadProgramMemory cannot serve bytes that never came.
    g_memoryCache.data.resize(got);
    g_memoryCache.held = true;
}

void FreeMemoryCache() {
    g_memoryCache.data.clear();
    // Clearing alone would keep the memory reserved.
    g_memoryCache.data.shrink_to_fit();
    g_memoryCache.held = false;
}

size_t ReadProgramMemory(const AddressRecord &address, void *buffer, size_t length) {
    const MemoryCache &c = g_memoryCache;
    size_t count = c.data.size();
    // The order matters: the offset is known to be at or above the base before the unsigned
    // subtraction, and the sum is made in 64 bits so it cannot wrap. With 256 bytes held from
    // 0x1000, a read of 16 at 0x10F0 ends at 0xF0 + 16 = 256 and is a hit; at 0x10F1 it would end
    // at 257, and the whole read goes to the trap. No read is put together from both sources.
    if (c.held && address.segment == c.address.segment && length <= count && address.offset >= c.address.offset &&
        static_cast<uint64_t>(address.offset - c.address.offset) + length <= count) {
        std::memcpy(buffer, c.data.data() + (address.offset - c.address.offset), length);
        return length;
    }
    return TrapReqReadMem(TrapAddressOf(address), buffer, length);
}

// Returns the bytes received, so 0 tells a failed link from a port that was read.
uint16_t TrapReadIOPort(uint32_t port, void *buffer, uint8_t size) {
    return static_cast<uint16_t>(Send(trap::ReadPortRequest{port, size}, buffer, size));
}

// Returns the byte the trap answered, or 0 from the zeroed reply when none came.
uint8_t TrapWriteIOPort(uint32_t port, const void *buffer, uint8_t size) {
    uint8_t reply[1] = {};
    SendWithData(trap::WritePortRequest{port, {}}, buffer, size, reply, sizeof reply);
    trap::ByteReply answer;
    trap::readRecord(reply, sizeof reply, answer);
    return answer.value;
}

uint16_t TrapReadRegisterBlock(void *block, uint16_t size) {
    return static_cast<uint16_t>(Send(trap::CodeOnlyRequest{TrapRequestCode::TrapReqReadRegisters}, block, size));
}

// No reply is requested, so a caller cannot learn here whether the registers were taken.
void TrapWriteRegisterBlock(const void *block, uint16_t size) {
    SendWithData(trap::BlockRequest{TrapRequestCode::TrapReqWriteRegisters, {}}, block, size, nullptr, 0);
}

// Runs or steps the program and returns why it stopped. If no reply came, the record is decoded
// from zeros and thus carries no conditions.
trap::GoReply TrapReqGoStep(bool step) {
    uint8_t reply[trap::kGoReplySize] = {};
    Send(trap::CodeOnlyRequest{step ? TrapRequestCode::TrapReqStep : TrapRequestCode::TrapReqGo}, reply, sizeof reply);
    trap::GoReply answer;
    trap::readRecord(reply, sizeof reply, answer);
    TrapInputWindowNone();
    if (answer.conditions & trap::kCondSystemConfig) {
        // The configuration is read before the architecture is chosen again, so the selector runs
        // with the new values; reselecting also empties the cached machine-data range.
        TrapGetSysConfig();
        ReselectTrapArchitecture();
    }
    return answer;
}

uint16_t TrapReqLoadProgram(const char *commandText, bool argumentFlag, uint32_t *moduleHandle) {
    ResetMachineDataCache();
    // Besides dropping old answers, this lets InitTrapServices below run in full; it returns at
    // once while the cache exists.
    FreeMachineDataCache();
    // The command text is the program name and the argument text, each ended by a NUL.
    bytes::ByteReader text(commandText, CommandLength(commandText));
    trap::LoadProgramRequest request;
    request.flag = argumentFlag ? 1 : 0;
    // Both reads take from the same reader, so the second starts behind the NUL of the program
    // name.
    request.name = trap::readReplyText(text).text;
    request.arguments = trap::readReplyText(text).text;
    uint8_t reply[trap::kLoadProgramReplySize] = {};
    // The 2 stands for the NULs behind the name and the arguments.
    SendWithText(request, request.name.size() + request.arguments.size() + 2, reply, sizeof reply);
    trap::LoadProgramReply answer;
    // A trap may fill in the error alone, as the built-in one does with error 2; task, module and
    // flags then come from the zeroed buffer.
    trap::readRecord(reply, sizeof reply, answer);

    InitTrapServices();
    TrapInputWindowNone();
    TrapGetSysConfig();
    if (g_loadHooks.AfterLoad) g_loadHooks.AfterLoad();

    // The task keeps the low 16 bits and the process id the full word: 0x12345 gives 0x2345 and
    // 0x12345.
    g_program.taskId = static_cast<uint16_t>(answer.taskId);
    g_program.processId = answer.taskId;
    g_program.notStartedByDebugger = answer.flags & trap::kLoadNotStartedByDebugger;
    g_program.flatAddressSpace = answer.flags & trap::kLoadFlatAddressSpace;
    g_program.menuItem = answer.flags & trap::kLoadMenuItem;
    // A remote trap does not draw on this machine's screen, so its repaint flag is passed over.
    if ((answer.flags & trap::kLoadRepaintScreen) && !TrapLink().remote) Ui().RepaintAllWindows();
    // A failed load does not touch these two, though the ids and flags above have been replaced
    // already.
    if (answer.error == 0) {
        g_program.programLoaded = true;
        g_program.ended = false;
    }
    *moduleHandle = answer.module;
    return RecordSystemError(answer.error, kFileRemote);
}

// The program counts as gone whatever the trap says; the result tells whether the trap confirmed
// it. The cache is freed before the services are set up again, for the same reason as in a load,
// and reset at the end so that no answer gathered on the way survives.
bool TrapReqKillProgram() {
    g_program.notStartedByDebugger = false;
    FreeMachineDataCache();
    uint8_t reply[4] = {};
    size_t got = Send(trap::WordRequest{TrapRequestCode::TrapReqKillProgram, g_program.taskId}, reply, sizeof reply);
    trap::ErrorReply answer;
    bool answered = trap::readRecord(reply, got, answer);
    InitTrapServices();
    g_program.programLoaded = false;
    TrapInputWindowNone();
    if (g_loadHooks.AfterKill) g_loadHooks.AfterKill();
    TrapGetSysConfig();
    ResetMachineDataCache();
    return answered && answer.error == 0;
}

// One word of the reply carries two things: the kWatchInHardware bit becomes the return value, and
// the rest is the slowdown factor. error may be null. Without a reply the factor is 0 and the
// result false.
bool TrapReqSetWatch(TargetAddress address, uint8_t size, uint32_t *multiplier, uint32_t *error) {
    uint8_t reply[8] = {};
    Send(trap::WatchRequest{TrapRequestCode::TrapReqSetWatch, address, size}, reply, sizeof reply);
    trap::SetWatchReply answer;
    trap::readRecord(reply, sizeof reply, answer);
    *multiplier = answer.multiplier & ~trap::kWatchInHardware;
    if (error) *error = answer.error;
    return (answer.multiplier & trap::kWatchInHardware) != 0;
}

void TrapReqClearWatch(TargetAddress address, uint8_t size) {
    Send(trap::WatchRequest{TrapRequestCode::TrapReqClearWatch, address, size}, nullptr, 0);
}

// Returns the word the trap answered, or 0 when nothing came back.
uint32_t TrapReqSetBreak(TargetAddress address) {
    uint8_t reply[4] = {};
    Send(trap::AddressRequest{TrapRequestCode::TrapReqSetBreak, address}, reply, sizeof reply);
    trap::WordReply answer;
    trap::readRecord(reply, sizeof reply, answer);
    return answer.value;
}

void TrapReqClearBreak(TargetAddress address, uint32_t previous) {
    Send(trap::ClearBreakRequest{address, previous}, nullptr, 0);
}

// The address is both question and answer. On false, the address and both bounds keep their former
// values, because they are stored after the reply has been read whole.
bool TrapReqMapAddr(TargetAddress *address, uint32_t module, uint32_t *low, uint32_t *high) {
    uint8_t reply[trap::kMapAddrReplySize] = {};
    size_t got = Send(trap::MapAddrRequest{*address, module}, reply, sizeof reply);
    trap::MapAddrReply answer;
    if (!trap::readRecord(reply, got, answer)) return false;
    *address = answer.address;
    *low = answer.low;
    *high = answer.high;
    return true;
}

void TrapReqNextAlias(void (*remap)(uint16_t segment, uint16_t alias)) {
    uint16_t segment = 0;
    // A segment is 16 bits: a trap that never answers 0 is cut off after
    // every segment has come once.
    for (unsigned n = 0; n <= 0xFFFF; ++n) {
        uint8_t reply[4] = {};
        size_t got = Send(trap::ShortRequest{TrapRequestCode::TrapReqNextAlias, segment}, reply, sizeof reply);
        trap::NextAliasReply answer;
        if (!trap::readRecord(reply, got, answer)) return;
        segment = answer.segment;
        if (segment == 0) return;
        if (remap) remap(segment, answer.alias);
    }
}

void TrapSetUserScreen() { SendCodeOnly(TrapRequestCode::TrapReqUserScreen); }
void TrapSetDebugScreen() { SendCodeOnly(TrapRequestCode::TrapReqDebugScreen); }

uint8_t TrapReqReadUserKey(uint16_t wait) {
    uint8_t reply[1] = {};
    Send(trap::ShortRequest{TrapRequestCode::TrapReqReadUserKey, wait}, reply, sizeof reply);
    trap::ByteReply answer;
    trap::readRecord(reply, sizeof reply, answer);
    return answer.value;
}

uint32_t TrapReqLibraryName(uint32_t handle, char *name, size_t size) {
    // Four bytes hold the next handle. The cap keeps the sum within a 16-bit piece length: 0xFFF0
    // + 4 = 0xFFF4.
    std::vector<uint8_t> reply(4 + std::min<size_t>(size, 0xFFF0));
    size_t got = Send(trap::WordRequest{TrapRequestCode::TrapReqLibraryName, handle}, reply.data(), reply.size());
    trap::LibraryNameReply answer;
    bool answered = trap::readRecord(reply.data(), got, answer);
    trap::copyText(answer.name.text, name, size);
    // A missing answer gives 0, which ends a walk over the libraries.
    return answered ? answer.next : 0;
}

// The reply lands straight in the caller's buffer, which therefore needs kErrorTextMax bytes. The
// text is limited to one less so that the NUL has a place; no reply gives an empty text.
void TrapReqErrorText(uint32_t code, char *buffer) {
    size_t got = Send(trap::WordRequest{TrapRequestCode::TrapReqErrorText, code}, buffer, trap::kErrorTextMax);
    bytes::ByteReader r(buffer, got);
    size_t length = trap::readReplyText(r, trap::kErrorTextMax - 1).text.size();
    buffer[length] = '\0';
}

uint8_t TrapReqMessageText(char *buffer, size_t size) {
    // One byte for the flags stands before the text; the cap keeps the total within 16 bits.
    std::vector<uint8_t> reply(1 + std::min<size_t>(size, 0xFFF0));
    size_t got = Send(trap::CodeOnlyRequest{TrapRequestCode::TrapReqMessageText}, reply.data(), reply.size());
    trap::MessageTextReply answer;
    trap::readRecord(reply.data(), got, answer);
    trap::copyText(answer.text.text, buffer, size);
    return answer.flags;
}

namespace {
bool SendRedirect(TrapRequestCode code, const char *name) {
    // Filled by the prefix helper and then dropped: the trap gets the bare name. Success needs a
    // complete reply with error 0, so the built-in trap's 1 is a refusal.
    uint8_t flags = 0;
    trap::NameRequest request{code, ClippedRequestText(StripLocationPrefix(name, &flags))};
    uint8_t reply[4] = {};
    size_t got = SendWithText(request, request.name.size(), reply, sizeof reply);
    trap::ErrorReply answer;
    return trap::readRecord(reply, got, answer) && answer.error == 0;
}
}  // namespace

bool TrapReqRedirectInput(const char *name) { return SendRedirect(TrapRequestCode::TrapReqRedirectInput, name); }
bool TrapReqRedirectOutput(const char *name) { return SendRedirect(TrapRequestCode::TrapReqRedirectOutput, name); }

// The results point into the caller's text, so they live as long as it does. For a text of 9
// bytes, an answer of 5 gives commandText + 5, while 20 is cut to 9.
void TrapReqSplitCommand(const char *commandText, const char **nameEnd, const char **parameters) {
    size_t length = CommandLength(commandText);
    uint8_t reply[4] = {};
    SendWithData(trap::BlockRequest{TrapRequestCode::TrapReqSplitCommand, {}}, commandText, length, reply,
                 sizeof reply);
    trap::SplitCommandReply answer;
    trap::readRecord(reply, sizeof reply, answer);
    // Offsets past the text would point outside it: clamp them to its end.
    size_t end = std::min<size_t>(answer.nameEnd, length);
    size_t start = std::min<size_t>(answer.parametersStart, length);
    *nameEnd = commandText + end;
    *parameters = commandText + start;
}

// InitTrapServices uses this as its test for work already done.
bool MachineDataCacheExists() { return g_machineData.exists; }

void CreateMachineDataCache() {
    g_machineData = MachineDataRecord{};
    g_machineData.exists = true;
    g_machineData.data.reserve(1);
}

// Empties the range but leaves the cache in existence, so the services are not looked up again.
// The old bytes remain but cannot be reached while high is 0.
void ResetMachineDataCache() {
    g_machineData.address = TargetAddress{};
    g_machineData.high = 0;
}

// Also clears the existence mark, so the next InitTrapServices does its full round.
void FreeMachineDataCache() { g_machineData = MachineDataRecord{}; }

size_t TrapReqMachineData(TargetAddress address, uint8_t kind, const void *input, size_t inputLength, void *output,
                          size_t outputLength) {
    MachineDataRecord &m = g_machineData;
    // The trap itself set the range an answer holds for. With a low bound of 0x2000 and a high
    // bound of 0x3000, offset 0x2FFF is answered from here and 0x3000 goes to the trap. Segment
    // and kind must match too.
    if (m.exists && m.kind == kind && address.segment == m.address.segment && address.offset >= m.address.offset &&
        address.offset < m.high) {
        std::memcpy(output, m.data.data(), std::min(outputLength, m.data.size()));
        return m.data.size();
    }
    uint8_t head[trap::kMachineDataHeadSize];
    bytes::ByteWriter w(head, sizeof head);
    trap::MachineDataRequest{kind, address, {}}.write(w);
    // The reply's bounds head and its answer land in two out-pieces.
    uint8_t bounds[trap::kMachineDataReplyHeadSize] = {};
    // Leaves room for the bounds, so the length of the whole reply still fits in 16 bits.
    outputLength = std::min<size_t>(outputLength, 0xFFF0);
    TrapMessagePiece in[2] = {{head, sizeof head}, {const_cast<void *>(input), static_cast<uint16_t>(inputLength)}};
    TrapMessagePiece out[2] = {{bounds, sizeof bounds}, {output, static_cast<uint16_t>(outputLength)}};
    size_t got = Received(TrapSendPieces(2, 2, in, out), sizeof bounds + outputLength);
    // A reply shorter than its bounds carries no answer.
    trap::MachineDataReplyHead bound;
    if (!trap::readRecord(bounds, std::min(got, sizeof bounds), bound)) return 0;
    // Cannot go below zero, since a reply shorter than the bounds has returned above.
    size_t answer = got - sizeof bounds;
    // Before the cache has been created, answers are passed on but not kept.
    if (m.exists) {
        m.data.assign(static_cast<uint8_t *>(output), static_cast<uint8_t *>(output) + answer);
        m.address = TargetAddress{bound.low, address.segment};
        m.high = bound.high;
        m.kind = kind;
    }
    return answer;
}
