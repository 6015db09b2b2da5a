// The kept reads and the held-back break clears of a stopped program.
#include "dravik/engine/trap_stop_cache.h"

#include <cstring>
#include <vector>

#include "dig/trap/trap_records.h"
#include "dravik/h/trap_requests.h"

using trap::TrapRequestCode;

namespace {

// Requests after which every read of memory answers what it answered before
// (the trap hides its break bytes, so setting and clearing them counts as no
// change; registers are not memory). Anything not listed, a service call or
// a code this list does not know included, counts as a change.
bool LeavesMemoryAlone(uint8_t code) {
    switch (static_cast<TrapRequestCode>(code)) {
    case TrapRequestCode::TrapReqSystemConfig:
    case TrapRequestCode::TrapReqMapAddr:
    case TrapRequestCode::TrapReqOldSegmentKind:
    case TrapRequestCode::TrapReqChecksumMem:
    case TrapRequestCode::TrapReqReadMem:
    case TrapRequestCode::TrapReqOldReadBaseRegs:
    case TrapRequestCode::TrapReqOldReadFpuRegs:
    case TrapRequestCode::TrapReqOldWriteBaseRegs:
    case TrapRequestCode::TrapReqOldWriteFpuRegs:
    case TrapRequestCode::TrapReqSetWatch:
    case TrapRequestCode::TrapReqClearWatch:
    case TrapRequestCode::TrapReqSetBreak:
    case TrapRequestCode::TrapReqClearBreak:
    case TrapRequestCode::TrapReqNextAlias:
    case TrapRequestCode::TrapReqLibraryName:
    case TrapRequestCode::TrapReqErrorText:
    case TrapRequestCode::TrapReqMessageText:
    case TrapRequestCode::TrapReqReadRegisters:
    case TrapRequestCode::TrapReqWriteRegisters:
    case TrapRequestCode::TrapReqMachineData: return true;
    default: return false;
    }
}

// A few recent reads: planning a step and recording it each decode the
// instruction at the execution point, and the plug-in reads ahead of it.
constexpr unsigned kKeptReads = 4;
struct KeptBlock {
    bool held = false;
    TargetAddress address;
    size_t asked = 0, got = 0;
    uint8_t bytes[kKeptReadMax];
};
KeptBlock g_kept[kKeptReads];
unsigned g_nextKept = 0;

void DropKeptReads() {
    for (KeptBlock &k : g_kept) k.held = false;
}

// What the trap holds of one break point: set and not cleared since, and
// whether a clear of it is held back (with the byte its set answered). A
// trap holds a break point once however often it is set, as ours does; the
// run loop sets each address once a run.
struct BreakState {
    TargetAddress address;
    uint32_t previous = 0;
    bool inTrap = false;
    bool clearHeld = false;
};
std::vector<BreakState> g_breaks;
bool g_anyHeld = false;

BreakState *Find(const TargetAddress &address) {
    for (BreakState &b : g_breaks)
        if (b.address.offset == address.offset && b.address.segment == address.segment) return &b;
    return nullptr;
}

// Forgets the entries that stand for nothing in the trap.
void DropIdle() {
    std::erase_if(g_breaks, [](const BreakState &b) { return !b.inTrap && !b.clearHeld; });
}

}  // namespace

void BeforeTrapRequest(uint8_t code) {
    if (LeavesMemoryAlone(code)) return;
    DropKeptReads();
    // A new connection may be another trap or another program: what was held
    // for the last one is not sent to it.
    TrapRequestCode request = static_cast<TrapRequestCode>(code);
    if (request != TrapRequestCode::TrapReqConnect) SendHeldBreakClears();
    // A program loaded or killed holds none of the old break points.
    if (request == TrapRequestCode::TrapReqConnect || request == TrapRequestCode::TrapReqLoadProgram ||
        request == TrapRequestCode::TrapReqKillProgram) {
        g_breaks.clear();
        g_anyHeld = false;
    }
}

bool KeptRead(TargetAddress address, void *buffer, size_t length, size_t *got) {
    for (const KeptBlock &k : g_kept) {
        if (!k.held || k.address.segment != address.segment) continue;
        uint32_t from = address.offset - k.address.offset;
        // Within what the trap gave, or up to where it stopped giving: a read
        // that came back short ends where the readable memory ends.
        if (from > k.got || length > k.asked - from) continue;
        size_t n = length <= k.got - from ? length : k.got - from;
        std::memcpy(buffer, k.bytes + from, n);
        *got = n;
        return true;
    }
    return false;
}

void KeepRead(TargetAddress address, const void *buffer, size_t length, size_t got) {
    if (length > kKeptReadMax || got > length) return;
    KeptBlock &k = g_kept[g_nextKept];
    g_nextKept = (g_nextKept + 1) % kKeptReads;
    k.held = true;
    k.address = address;
    k.asked = length;
    k.got = got;
    std::memcpy(k.bytes, buffer, got);
}

uint32_t SetBreakKeeping(TargetAddress address) {
    BreakState *b = Find(address);
    if (b != nullptr && b->clearHeld) {
        b->clearHeld = false;  // it never left the trap
        return b->previous;
    }
    uint32_t previous = TrapReqSetBreak(address);
    if (b == nullptr) {
        g_breaks.push_back({address});
        b = &g_breaks.back();
    }
    b->previous = previous;
    b->inTrap = true;
    return previous;
}

void ClearBreakLater(TargetAddress address, uint32_t previous) {
    BreakState *b = Find(address);
    if (b != nullptr && b->inTrap) {
        // A second clear of a held one clears nothing more.
        b->clearHeld = true;
        b->previous = previous;
        g_anyHeld = true;
    } else {
        TrapReqClearBreak(address, previous);  // not in the trap: nothing to hold
    }
}

void SendHeldBreakClears() {
    if (!g_anyHeld) return;
    g_anyHeld = false;
    // Each is marked sent before it goes: a broken link ends the session from
    // inside a send, and nothing held for it may be sent to the next one.
    for (size_t i = 0; i < g_breaks.size(); ++i) {
        BreakState &b = g_breaks[i];
        if (!b.clearHeld) continue;
        b.clearHeld = b.inTrap = false;
        TrapReqClearBreak(b.address, b.previous);
    }
    DropIdle();
}
