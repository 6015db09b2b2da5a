// The ring of machine states: each node is one step of the execution
// history with the registers after it and the memory it changed (old and
// new bytes), newest change first. Undo walks back writing old bytes; redo
// walks forward writing new bytes in the order they were made.
#include <cstring>
#include <vector>

#include "hosting/mad_manager.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/engine/overlays.h"
#include "dravik/h/errors.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/threads.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"

namespace {

struct MemoryChange {
    MemoryChange *next;
    AddressRecord address;
    uint8_t length;
    uint8_t flags;  // bit 0 new bytes recorded, bit 1 keep when equal
    uint8_t bytes[];  // old bytes, then new bytes
};
constexpr uint8_t kChangeNewBytes = 0x01;
constexpr uint8_t kChangeKeep = 0x02;

struct Node {
    Node *previous;
    Node *next;
    uint8_t flags;  // bit 0 in use, bit 1 not fully undoable
    MemoryChange *changes;
    uint16_t kind;
    MachineState state;
};
constexpr uint8_t kNodeInUse = 0x01;
constexpr uint8_t kNodePartial = 0x02;

Node *g_current = nullptr;
Node *g_newest = nullptr;
MachineState *g_state = nullptr;
MachineState *g_previous = nullptr;
uint16_t g_regSize = 0;
uint16_t g_overlaySize = 0;  // bytes of each state's overlay state
AddressRecord g_code;
AddressRecord g_data;
bool g_dataSet = false;
size_t g_historyBytes = 0;  // every node and change the ring holds
bool g_stepsDropped = false;  // the limit took steps since the last reset

// The registers the trap holds for the thread, in host order, as last read
// from it or written to it: writing the same block again is left out, so a
// step that changed no register costs no write.
struct TrapRegisters {
    uint8_t *block = nullptr;
    uint16_t size = 0;
    uint32_t thread = 0;
    bool known = false;
} g_trapRegs;

void ForgetTrapRegisters() { g_trapRegs.known = false; }

void RememberTrapRegisters() {
    if (g_trapRegs.size != g_regSize) {
        MemFree(g_trapRegs.block);
        g_trapRegs.block = static_cast<uint8_t *>(MemAlloc(g_regSize ? g_regSize : 1));
        g_trapRegs.size = g_trapRegs.block ? g_regSize : 0;
    }
    g_trapRegs.known = g_trapRegs.block != nullptr && g_trapRegs.size == g_regSize;
    if (!g_trapRegs.known) return;
    std::memcpy(g_trapRegs.block, g_state->registers, g_regSize);
    g_trapRegs.thread = g_state->thread;
}

bool TrapHoldsCurrentRegisters() {
    return g_trapRegs.known && g_trapRegs.size == g_regSize && g_trapRegs.thread == g_state->thread &&
           std::memcmp(g_trapRegs.block, g_state->registers, g_regSize) == 0;
}

size_t NodeBytes() { return sizeof(Node) + (g_regSize ? g_regSize : 1u) + g_overlaySize; }
size_t ChangeBytes(size_t length) { return sizeof(MemoryChange) + 2 * length; }

void FreeChange(MemoryChange *c) {
    g_historyBytes -= ChangeBytes(c->length);
    MemFree(c);
}

void FreeChanges(Node *n) {
    for (MemoryChange *c = n->changes; c != nullptr;) {
        MemoryChange *next = c->next;
        FreeChange(c);
        c = next;
    }
    n->changes = nullptr;
}

// The standalone states alive, which a larger register block must reach too.
std::vector<MachineState *> g_standalone;

uint8_t *NewRegisterBlock() {
    auto *block = static_cast<uint8_t *>(MemAllocOrFail(g_regSize ? g_regSize : 1));
    std::memset(block, 0, g_regSize ? g_regSize : 1);
    return block;
}

// Gives the state a register block of the new size, its registers kept.
void ResizeRegisters(MachineState &state, uint16_t size) {
    auto *block = static_cast<uint8_t *>(MemAllocOrFail(size ? size : 1));
    std::memset(block, 0, size ? size : 1);
    std::memcpy(block, state.registers, size < g_regSize ? size : g_regSize);
    MemFree(state.registers);
    state.registers = block;
}

// A zeroed overlay state of the size in effect; null without overlays.
uint8_t *NewOverlayBlock() {
    if (g_overlaySize == 0) return nullptr;
    auto *block = static_cast<uint8_t *>(MemAllocOrFail(g_overlaySize));
    std::memset(block, 0, g_overlaySize);
    return block;
}

Node *NewNode() {
    Node *n = static_cast<Node *>(MemAllocOrFail(sizeof(Node)));
    std::memset(static_cast<void *>(n), 0, sizeof *n);
    n->state.registers = NewRegisterBlock();
    n->state.overlay = NewOverlayBlock();
    n->state.thread = 1;
    g_historyBytes += NodeBytes();
    return n;
}

void FreeNode(Node *n) {
    FreeChanges(n);
    MemFree(n->state.registers);
    MemFree(n->state.overlay);
    MemFree(n);
    g_historyBytes -= NodeBytes();
}

// Whether the oldest step may go: never the current one, the one before it,
// the newest, nor a node of a ring of two (the ring needs them).
bool MayDrop(const Node *oldest) {
    return oldest != g_current && oldest != g_newest && &oldest->state != g_previous && oldest->next != g_newest;
}

// Keeps the history within its limit once a step's changes are in: spare
// nodes go first, then the oldest steps.
void TrimHistory() {
    while (g_historyBytes > kHistoryByteLimit) {
        Node *oldest = g_newest->next;  // spare nodes, then the oldest step, follow the newest
        if (!MayDrop(oldest)) break;
        if (oldest->flags & kNodeInUse) g_stepsDropped = true;
        oldest->previous->next = oldest->next;
        oldest->next->previous = oldest->previous;
        FreeNode(oldest);
    }
}

void PointAt(Node *n) {
    g_current = n;
    g_state = &n->state;
    g_previous = (n->previous->flags & kNodeInUse) && n->previous != g_newest ? &n->previous->state : g_state;
}

MemoryChange *AddChange(const AddressRecord &address, uint8_t length) {
    auto *c = static_cast<MemoryChange *>(MemAlloc(sizeof(MemoryChange) + 2u * length));
    if (c == nullptr) return nullptr;
    g_historyBytes += ChangeBytes(length);
    c->address = address;
    c->length = length;
    c->flags = 0;
    c->next = g_current->changes;
    g_current->changes = c;
    return c;
}

// Writes the old (undo) or the new (redo) bytes of one step. Undo goes
// newest first; redo replays the changes in the order they were made.
void WriteChanges(MemoryChange *c, bool redo) {
    if (c == nullptr) return;
    if (redo) WriteChanges(c->next, redo);
    if (!redo || (c->flags & kChangeNewBytes))
        TrapReqWriteMem(AddrToTarget(c->address), c->bytes + (redo ? c->length : 0), c->length);
    if (!redo) WriteChanges(c->next, redo);
}

}  // namespace

const char *StepKindText(uint16_t kind) {
    if (kind == kStepNone) return nullptr;
    if (kind > kStepVariable) return "";
    return Literal(static_cast<uint16_t>(static_cast<uint16_t>(LiteralId::ProgramExecution) + kind - 1));
}

const char *UndoStepText() { return UndoStepCount() > 0 ? StepKindText(g_current->kind) : nullptr; }
const char *RedoStepText() { return RedoStepCount() > 0 ? StepKindText(g_current->next->kind) : nullptr; }

void CopyMachineState(MachineState &to, const MachineState &from) {
    to.thread = from.thread;
    to.arch = from.arch;
    if (to.registers != nullptr && from.registers != nullptr) std::memcpy(to.registers, from.registers, g_regSize);
    if (to.overlay != nullptr && from.overlay != nullptr) std::memcpy(to.overlay, from.overlay, g_overlaySize);
}

MachineState *NewStandaloneState() {
    auto *state = static_cast<MachineState *>(MemAllocOrFail(sizeof(MachineState)));
    state->thread = 1;
    state->arch = 0;
    state->registers = static_cast<uint8_t *>(MemAlloc(g_regSize ? g_regSize : 1));
    if (state->registers == nullptr) {
        MemFree(state);
        ReportError(0, LiteralId::OutOfMemory30102);
    }
    std::memset(state->registers, 0, g_regSize ? g_regSize : 1);
    state->overlay = NewOverlayBlock();
    g_standalone.push_back(state);
    return state;
}

void FreeStandaloneState(MachineState *state) {
    if (state == nullptr) return;
    std::erase(g_standalone, state);
    MemFree(state->registers);
    MemFree(state->overlay);
    MemFree(state);
}

uint16_t RegisterBlockSize() { return g_regSize; }
uint16_t OverlayStateBytes() { return g_overlaySize; }

void SetOverlayStateBytes(uint16_t size) {
    uint16_t old = g_overlaySize;
    g_overlaySize = size;
    auto renew = [](MachineState &state) {
        MemFree(state.overlay);
        state.overlay = NewOverlayBlock();
    };
    if (g_current != nullptr) {
        Node *n = g_current;
        do {
            renew(n->state);
            g_historyBytes = g_historyBytes - old + size;
            n = n->next;
        } while (n != g_current);
    }
    for (MachineState *state : g_standalone) renew(*state);
}
MachineState &CurrentMachineState() { return *g_state; }
MachineState &PreviousMachineState() { return *g_previous; }
MadRegisterBlock *CurrentRegisters() { return g_state ? reinterpret_cast<MadRegisterBlock *>(g_state->registers) : nullptr; }

void InitMachineStates() {
    FiniMachineStates();  // a second start begins afresh instead of leaking the first
    g_regSize = MADRegistersSize();
    Node *a = NewNode();
    Node *b = NewNode();
    a->next = a->previous = b;
    b->next = b->previous = a;
    g_current = a;
    ResetHistory();
}

void ResetHistory() {
    if (g_current == nullptr) return;
    Node *keep = g_current->next;
    for (Node *n = keep->next; n != g_current;) {
        Node *next = n->next;
        FreeNode(n);
        n = next;
    }
    g_current->previous = keep;
    keep->next = g_current;
    for (Node *n : {g_current, keep}) {
        FreeChanges(n);
        n->flags = 0;
        n->kind = kStepNone;
        n->state.thread = 1;
        n->state.arch = 0;
    }
    g_current->flags = kNodeInUse;
    g_stepsDropped = false;
    ForgetTrapRegisters();
    g_newest = g_current;
    g_state = g_previous = &g_current->state;
}

void FiniMachineStates() {
    if (g_current == nullptr) return;
    ResetHistory();
    Node *other = g_current->next;
    FreeNode(other);
    FreeNode(g_current);
    MemFree(g_trapRegs.block);
    g_trapRegs = TrapRegisters{};
    g_current = g_newest = nullptr;
    g_state = g_previous = nullptr;
}

void ResizeMachineStates() {
    uint16_t size = MADRegistersSize();
    if (size == g_regSize || g_current == nullptr) return;
    Node *n = g_current;
    size_t nodes = 0;
    do {
        ++nodes;
        ResizeRegisters(n->state, size);
        n = n->next;
    } while (n != g_current);
    for (MachineState *state : g_standalone) ResizeRegisters(*state, size);
    g_historyBytes -= nodes * NodeBytes();
    g_regSize = size;
    g_historyBytes += nodes * NodeBytes();
    ForgetTrapRegisters();
}

bool BeginStateChange(uint16_t kind) {
    if (g_current != g_newest) {
        bool partial = false;
        for (Node *n = g_current->next;; n = n->next) {
            if (n->flags & kNodePartial) partial = true;
            if (n == g_newest) break;
        }
        // A replayed command asks nothing: the session it repeats agreed.
        if (!Replaying() && !Ui().ConfirmDiscardRedo(partial)) return false;
        // The user may have had every undone step redone first: then there
        // is nothing left to drop (the walk would go round the whole ring).
        for (Node *n = g_current->next; g_current != g_newest; n = n->next) {
            n->flags &= static_cast<uint8_t>(~kNodeInUse);
            if (n == g_newest) break;
        }
    }
    Node *from = g_current;
    from->flags |= kNodeInUse;
    Node *to = from->next;
    // At the limit the oldest step's node takes the new one: no allocation
    // per step once the history is full.
    if ((to->flags & kNodeInUse) && g_historyBytes + NodeBytes() > kHistoryByteLimit && MayDrop(to)) {
        FreeChanges(to);
        to->flags = 0;
        g_stepsDropped = true;
    }
    if (to->flags & kNodeInUse) {
        to = NewNode();
        to->previous = from;
        to->next = from->next;
        from->next->previous = to;
        from->next = to;
    }
    to->kind = kind;
    FreeChanges(to);
    to->flags = kNodeInUse;
    CopyMachineState(to->state, from->state);
    g_newest = to;
    PointAt(to);
    g_previous = &from->state;
    TrimHistory();
    return true;
}

void CollapseUnchangedState() {
    Node *n = g_current;
    Node *p = n->previous;
    if (!(n->flags & kNodeInUse) || n->changes != nullptr || !(p->flags & kNodeInUse) || p == n ||
        p->changes != nullptr || p->state.thread != n->state.thread || p->state.arch != n->state.arch ||
        std::memcmp(p->state.registers, n->state.registers, g_regSize) != 0 ||
        (g_overlaySize != 0 && std::memcmp(p->state.overlay, n->state.overlay, g_overlaySize) != 0))
        return;
    if (n != g_newest) return;
    n->flags &= static_cast<uint8_t>(~kNodeInUse);
    g_newest = p;
    PointAt(p);
}

size_t WriteMemoryUndoable(const AddressRecord &address, const void *bytes, size_t length) {
    const auto *data = static_cast<const uint8_t *>(bytes);
    for (size_t done = 0; done < length;) {
        uint8_t piece = static_cast<uint8_t>(length - done > 255 ? 255 : length - done);
        AddressRecord at = address;
        at.offset += static_cast<uint32_t>(done);
        MemoryChange *c = AddChange(at, piece);
        if (c == nullptr) {
            g_current->flags |= kNodePartial;
        } else {
            if (TrapReqReadMem(AddrToTarget(at), c->bytes, piece) != piece) g_current->flags |= kNodePartial;
            std::memcpy(c->bytes + piece, data + done, piece);
            c->flags |= kChangeNewBytes;
        }
        done += piece;
    }
    FreeMemoryCache();
    return TrapReqWriteMem(TrapAddressOf(address), bytes, length);
}

namespace {

MadWalkResult RecordReference(AddressRecord address, MadTypeHandle type, uint16_t kind, void *data) {
    if (!(kind & (0x2 | 0x8))) return 0;
    MadTypeInfoRecord info;
    MADTypeInfo(type, &info);
    unsigned size = info.bits / 8u;
    MemoryChange *c = size == 0 || size > 255 ? nullptr : AddChange(address, static_cast<uint8_t>(size));
    if (c == nullptr) {
        *static_cast<bool *>(data) = false;
        return 1;
    }
    if (kind & 0x8) c->flags |= kChangeKeep;
    c->length = static_cast<uint8_t>(TrapReqReadMem(TrapAddressOf(address), c->bytes, size));
    g_historyBytes -= 2 * (size - c->length);  // a short read holds fewer bytes
    return 0;
}

}  // namespace

void PrepareStepRecording(bool single_step) {
    bool recorded = false;
    if (single_step) {
        uint16_t size = MADDisasmDataSize();
        auto *dd = static_cast<uint8_t *>(MemAlloc(size ? size : 1));
        if (dd != nullptr) {
            AddressRecord ip = CurrentIPAddress();
            recorded = true;
            if (MADDisasm(dd, &ip, 0) != 0 || MADDisasmMemRefWalk(dd, RecordReference, CurrentRegisters(), &recorded) > 1)
                recorded = false;
            MemFree(dd);
        }
    }
    if (!recorded) g_current->flags |= kNodePartial;
}

void FinishStepRecording(bool single_step) {
    if (!single_step || (g_current->flags & kNodePartial)) return;
    MemoryChange **link = &g_current->changes;
    while (*link != nullptr && !((*link)->flags & kChangeNewBytes)) {
        MemoryChange *c = *link;
        if (TrapReqReadMem(AddrToTarget(c->address), c->bytes + c->length, c->length) != c->length)
            g_current->flags |= kNodePartial;
        c->flags |= kChangeNewBytes;
        if (!(c->flags & kChangeKeep) && std::memcmp(c->bytes, c->bytes + c->length, c->length) == 0) {
            *link = c->next;
            FreeChange(c);
            continue;
        }
        link = &c->next;
    }
}

int UndoStepCount() {
    int n = 0;
    for (Node *p = g_current; (p->previous->flags & kNodeInUse) && p->previous != g_newest; p = p->previous) ++n;
    return n;
}

int RedoStepCount() {
    int n = 0;
    for (Node *p = g_current; p != g_newest; p = p->next) ++n;
    return n;
}

void MoveUndoPosition(int n) {
    int available = n < 0 ? UndoStepCount() : RedoStepCount();
    int wanted = n < 0 ? -n : n;
    if (wanted > available) {
        bool dropped = n < 0 && g_stepsDropped;
        ShowNotice(Literal(dropped ? LiteralId::NoMoreUndosOlderStepsWere : LiteralId::NoMoreUndos));
        wanted = available;
    }
    if (wanted == 0) return;
    if (n < 0) {
        bool partial = false;
        Node *p = g_current;
        for (int i = 0; i < wanted; ++i, p = p->previous)
            if (p->flags & kNodePartial) partial = true;
        // Answering No leaves everything as it was: moving the registers
        // back without the memory would show a state that never existed.
        // A replayed undo was agreed to in the session it repeats (one the
        // user declined changed nothing and left no record).
        if (partial && !Replaying() && !Ui().ConfirmPartialUndo()) return;
        for (int i = 0; i < wanted; ++i) {
            WriteChanges(g_current->changes, false);
            PointAt(g_current->previous);
        }
    } else {
        for (int i = 0; i < wanted; ++i) {
            PointAt(g_current->next);
            WriteChanges(g_current->changes, true);
        }
    }
    SelectStateThread();
    TrapWriteRegisterBlock(g_state->registers, g_regSize);
    ForgetTrapRegisters();
    FreeMemoryCache();
    NotifyUpdate(kUpdMemoryWritten | kUpdExecutionPoint | kUpdRegisters);
    SetCodeAddress(CurrentIPAddress());
}

size_t HistoryBytes() { return g_historyBytes; }

void RedoToNewestState() { MoveUndoPosition(RedoStepCount()); }

void ReadMachineState() {
    if (g_state == nullptr) return;
    uint16_t got = TrapReadRegisterBlock(g_state->registers, g_regSize);
    MADRegistersHost(reinterpret_cast<MadRegisterBlock *>(g_state->registers));
    g_state->arch = TrapSystemConfig().arch;
    if (got == g_regSize)
        RememberTrapRegisters();
    else
        ForgetTrapRegisters();
}

void WriteMachineState() {
    if (g_state == nullptr || g_regSize == 0 || TrapHoldsCurrentRegisters()) return;
    auto *copy = static_cast<uint8_t *>(MemAllocOrFail(g_regSize));
    std::memcpy(copy, g_state->registers, g_regSize);
    MADRegistersTarget(reinterpret_cast<MadRegisterBlock *>(copy));
    TrapWriteRegisterBlock(copy, g_regSize);
    MemFree(copy);
    RememberTrapRegisters();
}

namespace {
AddressRecord Special(uint16_t which) {
    AddressRecord a;
    if (g_state != nullptr) MADRegSpecialGet(which, reinterpret_cast<MadRegisterBlock *>(g_state->registers), &a);
    RegisterAddressToSectionForm(&a);
    return a;
}
}  // namespace

AddressRecord CurrentIPAddress() { return Special(kMadRegIP); }
AddressRecord CurrentSPAddress() { return Special(kMadRegSP); }
AddressRecord CurrentFPAddress() { return Special(kMadRegFP); }
// The code an address in an overlay section names is there only while its
// section is loaded: setting the instruction pointer into it loads it.
void SetCurrentIP(const AddressRecord &address) {
    if (g_state == nullptr) return;
    LoadSectionInState(AddrSectionNumber(address));
    AddressRecord real = address;
    AddrSectionToReal(&real);
    MADRegSpecialSet(kMadRegIP, reinterpret_cast<MadRegisterBlock *>(g_state->registers), &real);
}

void SetCodeAddress(const AddressRecord &address) {
    g_code = address;
    g_dataSet = false;
    NotifyUpdate(kUpdCodePosition);
}
void SetCodeAddressOnly(const AddressRecord &address) {
    g_code = address;
    NotifyUpdate(kUpdCodePosition);
}
void SetDataAddress(const AddressRecord &address) {
    g_data = address;
    g_dataSet = true;
}
AddressRecord GetCodeAddress() { return g_code; }
AddressRecord GetDataAddress() { return g_data; }
AddressRecord GetDataOrCodeAddress() { return g_dataSet ? g_data : g_code; }
