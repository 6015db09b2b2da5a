// One break point for each instance of a routine: the routines of one name
// in one module (a template's instances, a name's overloads) all stop where
// the first break point stops, at their entry or at the same source line.
#include "dravik/h/brk_points.h"

#include <cstring>
#include <string>
#include <vector>

#include "hosting/dip_manager.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/input.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/replay.h"

namespace {

constexpr uint8_t kSourceName = 1;
// A routine is scanned byte by byte for a line's start: at most this far.
constexpr uint32_t kMaxRoutineScan = 0x10000;

struct Handle {
    std::vector<uint8_t> bytes;
    explicit Handle(DipHandleKind kind) : bytes(DIPHandleBytes(kind)) {}
    DipSymHandle *sym() { return reinterpret_cast<DipSymHandle *>(bytes.data()); }
    DipCueHandle *cue() { return reinterpret_cast<DipCueHandle *>(bytes.data()); }
};

struct Routine {
    AddressRecord start;
    uint32_t size = 0;
};

// The routine that starts at or before the address and holds it.
bool RoutineAt(const AddressRecord &at, Handle &sym, Routine *out) {
    DipSymInfo info;
    LocationList where;
    if (AddrToSym(at, sym.sym()) == kSearchNone || DIPSymInfo(sym.sym(), nullptr, &info) != 0 ||
        info.kind() != kSymKindFunction || DIPSymLocation(sym.sym(), nullptr, &where) != 0 || where.count == 0 ||
        LocationInDebugger(where.piece[0]))
        return false;
    out->start = where.piece[0].address;
    out->size = info.u32_at(kSymInfoSize);
    return AddrSameSegment(out->start, at) && AddrComp(out->start, at) <= 0;
}

// A name without the template arguments of its last component:
// "twice<int>" names the template "twice"; "geo::scale" stays.
std::string WithoutArguments(const std::string &name) {
    size_t last = name.rfind("::");
    size_t from = last == std::string::npos ? 0 : last + 2;
    if (name.compare(from, 8, "operator") == 0) return name;
    size_t open = name.find('<', from);
    return open == std::string::npos ? name : name.substr(0, open);
}

// Where the source line begins inside the routine: the first address that
// starts a line of that file and number; false when the routine has none.
bool LineStartIn(const Routine &r, DipModHandle module, uint32_t line, uint32_t file, AddressRecord *out) {
    Handle cue(kHandleCue);
    uint32_t size = r.size < kMaxRoutineScan ? r.size : kMaxRoutineScan;
    for (uint32_t k = 0; k < size; ++k) {
        AddressRecord a = AddrAdd(r.start, static_cast<int32_t>(k));
        if (DIPAddrCue(module, a, cue.cue()) != kSearchExact) continue;
        if (DIPCueLine(cue.cue()) == line && DIPCueFileId(cue.cue()) == file && AddrComp(DIPCueAddr(cue.cue()), a) == 0) {
            *out = a;
            return true;
        }
    }
    return false;
}

// Another break point like the first one at the address.
void Copy(const BreakPointRecord *first, const AddressRecord &at) {
    BreakPointRecord *bp = NewBreakPoint(at, kCodeBreakType, false);
    if (bp == nullptr) return;
    SetSymbolicLocation(bp);
    if (first->commands != nullptr) {
        RetainCountedText(first->commands);
        bp->commands = first->commands;
        bp->flags3 |= kBrkHasCommands;
    }
    if (first->condition != nullptr) SetBreakCondition(bp, first->condition, std::strlen(first->condition));
    SetBreakCount(bp, first->count);
    bp->flags1 = static_cast<uint8_t>((bp->flags1 & ~(kBrkResume | kBrkActive)) | (first->flags1 & (kBrkResume | kBrkActive)));
    RecordCommand(BreakCommandText(bp, kBreakTextSet).c_str());
}

}  // namespace

void BreakAtOtherInstances(const BreakPointRecord *first) {
    Handle sym(kHandleSymbol);
    Routine routine;
    if (first == nullptr || first->watch_type != kCodeBreakType || !RoutineAt(first->address, sym, &routine)) return;
    DipModHandle module = DIPSymMod(sym.sym());
    char name[512];
    uint16_t length = DIPSymName(sym.sym(), nullptr, kSourceName, name, sizeof name);
    if (length == 0 || length >= sizeof name) return;
    // At the routine's entry every instance stops at its entry; inside it,
    // at the start of the same source line.
    uint32_t line = 0, file = 0;
    bool at_entry = AddrComp(routine.start, first->address) == 0;
    if (!at_entry) {
        Handle cue(kHandleCue);
        if (DIPAddrCue(module, first->address, cue.cue()) != kSearchExact ||
            AddrComp(DIPCueAddr(cue.cue()), first->address) != 0)
            return;
        line = DIPCueLine(cue.cue());
        file = DIPCueFileId(cue.cue());
    }
    std::string base = WithoutArguments(std::string(name, length));
    LookupItem item;
    item.name = base.c_str();
    item.name_length = static_cast<uint16_t>(base.size());
    item.flags = kLookupCaseSensitive;
    SymLookupResultEntry *results = nullptr;
    if (DIPLookupSym(kScopeModule, &module, &item, nullptr, &results) == kSearchExact) {
        std::vector<AddressRecord> places;
        for (SymLookupResultEntry *r = results; r != nullptr; r = r->next) {
            LocationList where;
            Handle other(kHandleSymbol);
            Routine instance;
            if (DIPSymLocation(SymLookupResultHandle(r), nullptr, &where) != 0 || where.count == 0 ||
                LocationInDebugger(where.piece[0]) || !RoutineAt(where.piece[0].address, other, &instance) ||
                AddrComp(instance.start, routine.start) == 0)
                continue;
            AddressRecord at = instance.start;
            if (!at_entry && !LineStartIn(instance, module, line, file, &at)) continue;
            bool seen = FindBreakPoint(at) != nullptr;
            for (const AddressRecord &p : places) seen = seen || AddrComp(p, at) == 0;
            if (!seen) places.push_back(at);
        }
        for (const AddressRecord &at : places) Copy(first, at);
    }
    DIPFreeLookupResults(&results);
}
