// The callback tables the debugger hands to its plug-ins. Every callback
// answers with a status or a count: no error of the engine may unwind
// through a plug-in's frames, so the few that can meet one catch it.
#include <cstring>
#include <string>
#include <vector>

#include "dig/bytes.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/memory.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "hosting/dip_manager.h"
#include "hosting/host_services.h"
#include "hosting/mad_types.h"

namespace {

MadStatus last_mad_status = 0;

// Runs a callback body that may meet an engine error; the error has been
// shown already, the plug-in only sees the failure value.
template <typename R, typename F>
R Guarded(R failed, F &&body) {
    try {
        return body();
    } catch (const SpawnUnwind &) {
        return failed;
    }
}

TargetAddress Target(const AddressRecord &a) { return AddrToTarget(a); }

// ---- shared by both tables

void *Alloc(uint32_t size) { return MemAlloc(size); }
void *Realloc(void *block, uint32_t size) { return MemRealloc(block, size); }
void Free(void *block) {
    if (block != nullptr) MemFree(block);
}
PluginFile Open(const char *name, PluginOpenMode mode) {
    return Guarded<PluginFile>(kPluginNoFile, [&] { return static_cast<PluginFile>(FileOpen(name, mode)); });
}
uint32_t Seek(PluginFile file, uint32_t offset, uint8_t method) {
    return Guarded<uint32_t>(0xffffffffu, [&] { return FileSeek(static_cast<FileHandle>(file), offset, method); });
}
uint32_t Read(PluginFile file, void *buf, uint32_t length) {
    return Guarded<uint32_t>(0, [&] {
        long n = FileRead(static_cast<FileHandle>(file), buf, length);
        return n < 0 ? 0u : static_cast<uint32_t>(n);
    });
}
uint32_t Write(PluginFile file, const void *buf, uint32_t length) {
    return Guarded<uint32_t>(0, [&] {
        long n = FileWrite(static_cast<FileHandle>(file), buf, length);
        return n < 0 ? 0u : static_cast<uint32_t>(n);
    });
}
void Close(PluginFile file) {
    Guarded<int>(0, [&] { return static_cast<int>(FileClose(static_cast<FileHandle>(file))); });
}
void Remove(const char *name, PluginOpenMode mode) {
    Guarded<int>(0, [&] { return static_cast<int>(FileRemove(name, mode)); });
}
uint16_t MachineData(AddressRecord addr, uint16_t kind, uint16_t in_size, const void *in, uint16_t out_size,
                     void *out) {
    return Guarded<uint16_t>(0, [&] {
        return static_cast<uint16_t>(
            TrapReqMachineData(Target(addr), static_cast<uint8_t>(kind), in, in_size, out, out_size));
    });
}
// The section form of an address against the program's overlay state (the
// real form itself where the program has no overlays).
PluginEngineHooks g_engine_hooks{};

void AddrSection(AddressRecord *address) {
    if (address != nullptr && g_engine_hooks.AddrToSectionForm != nullptr) g_engine_hooks.AddrToSectionForm(address);
}

// ---- reader callbacks

// A reader's addresses are the image's own (link-time) ones; the image entry
// handed to the reader at map-info time maps them to where the image lies.
void MapAddr(AddressRecord *address, void *image_data) {
    if (address != nullptr && image_data != nullptr) MapImageAddress(static_cast<ImageEntry *>(image_data), address);
}

DipStatus OnePiece(LocationList *out, const AddressRecord &addr) {
    *out = LocationList();
    out->count = 1;
    out->piece[0].address = addr;
    return 0;
}

// Where a symbol's value lies, when that is one place in the program's memory.
bool MemoryStart(DipSymHandle *sym, AddressRecord *start) {
    LocationList where;
    if (DIPSymLocation(sym, nullptr, &where) != 0 || where.count == 0 ||
        (where.piece[0].kind_offset & kLocationDebuggerMemory))
        return false;
    *start = where.piece[0].address;
    return true;
}

// The information of the routine that starts at `start`. A reader may answer
// an address with the public symbol there, which knows nothing of the
// routine's prologue and epilogue; the routine of that name in the same
// module does.
bool RoutineInfo(DipSymHandle *sym, const AddressRecord &start, DipSymInfo *info) {
    constexpr uint8_t kSourceName = 1;
    if (info->kind() == kSymKindFunction) return true;
    if (info->kind() != kSymKindCode) return false;
    char name[256];
    uint16_t length = DIPSymName(sym, nullptr, kSourceName, name, sizeof name);
    if (length == 0 || length >= sizeof name) return false;
    LookupItem request;
    request.name = name;
    request.name_length = length;
    request.flags = kLookupCaseSensitive;
    DipModHandle module = DIPSymMod(sym);
    SymLookupResultEntry *results = nullptr;
    bool found = false;
    if (DIPLookupSym(kScopeModule, &module, &request, nullptr, &results) == kSearchExact)
        for (SymLookupResultEntry *r = results; r != nullptr && !found; r = r->next) {
            DipSymHandle *routine = SymLookupResultHandle(r);
            DipSymInfo routine_info;
            AddressRecord at;
            if (DIPSymInfo(routine, nullptr, &routine_info) != 0 || routine_info.kind() != kSymKindFunction ||
                !MemoryStart(routine, &at) || !AddrSameSegment(at, start) || AddrComp(at, start) != 0)
                continue;
            *info = routine_info;
            found = true;
        }
    DIPFreeLookupResults(&results);
    return found;
}

// The routine at or before the address: its information (the routine's own
// where the reader answered with the public name there, and it has one) and
// how far into it the address lies.
bool RoutineBefore(const AddressRecord &address, DipSymInfo *info, uint32_t *into) {
    std::vector<uint8_t> handle(DIPHandleBytes(kHandleSymbol));
    auto *sym = reinterpret_cast<DipSymHandle *>(handle.data());
    if (AddrToSym(address, sym) == kSearchNone) return false;
    if (DIPSymInfo(sym, nullptr, info) != 0) return false;
    if (info->kind() != kSymKindCode && info->kind() != kSymKindFunction) return false;
    AddressRecord start;
    if (!MemoryStart(sym, &start)) return false;
    if (!AddrSameSegment(start, address) || AddrComp(start, address) > 0) return false;
    RoutineInfo(sym, start, info);
    *into = static_cast<uint32_t>(AddrDiff(address, start));
    return true;
}

// Whether the address lies past the end of the routine before it, or into
// a routine whose extent the readers do not give (a public name alone).
bool OutsideRoutineBefore(const AddressRecord &address) {
    DipSymInfo info;
    uint32_t into = 0;
    return RoutineBefore(address, &info, &into) && into != 0 && into >= info.u32_at(kSymInfoSize);
}

// Whether the routine at the execution address has set up its frame there:
// the address lies behind the routine's prologue and before its epilogue.
bool FrameIsSetUp(const AddressRecord &execution) {
    DipSymInfo info;
    uint32_t into = 0;
    if (!RoutineBefore(execution, &info, &into) || info.kind() != kSymKindFunction) return false;
    uint32_t size = info.u32_at(kSymInfoSize);
    // The epilogue counts the return instruction too: it runs with the
    // caller's frame already back. (The return-address offset says where the
    // return address lies from the frame, not a place in the code.)
    uint32_t epilogue = info.u32_at(kSymInfoEpilogue);
    return into >= info.u32_at(kSymInfoPrologue) && size >= epilogue && into < size - epilogue;
}

// The object the member function at the execution address works on (where
// its `this` points), fetched into the context; false outside a member
// function or where the reader cannot place it.
bool ObjectOfRoutineAt(LocationContext *context) {
    std::vector<uint8_t> handle(DIPHandleBytes(kHandleSymbol));
    auto *sym = reinterpret_cast<DipSymHandle *>(handle.data());
    AddressRecord start;
    if (AddrToSym(context->execution, sym) == kSearchNone || !MemoryStart(sym, &start) ||
        !AddrSameSegment(start, context->execution) || AddrComp(start, context->execution) > 0)
        return false;
    LocationList object;
    if (DIPSymObjLocation(sym, context, &object) != 0) return false;
    context->object = object;
    return true;
}

constexpr DipModHandle kImagePartOfModule = 0xFFFF0000u;  // the image's handle: module number 0

DipStatus ItemLocation(LocationContext *context, uint16_t item, LocationList *out) {
    if (context == nullptr) return DipError(kDipNoContext);
    const DipStatus unavailable = DipError(kDipRegisterInvalid);
    switch (item) {
    case 0:
        if (context->flags & kContextFramePending) {
            context->flags &= static_cast<uint8_t>(~kContextFramePending);
            if (FrameIsSetUp(context->execution)) context->flags |= kContextFrameValid;
        }
        return (context->flags & kContextFrameValid) ? OnePiece(out, context->frame) : unavailable;
    case 1:
        return (context->flags & kContextStackValid) ? OnePiece(out, context->stack) : unavailable;
    case 2:
        return OnePiece(out, context->execution);
    case 3:
        if (context->flags & kContextObjectPending) {
            context->flags &= static_cast<uint8_t>(~kContextObjectPending);
            if (ObjectOfRoutineAt(context)) context->flags |= kContextObjectValid;
        }
        if ((context->flags & kContextObjectValid) == 0) return unavailable;
        *out = context->object;
        return 0;
    case 4: {
        // The default address space: the data base of the image whose module
        // holds the execution address, else of the first image with
        // information (the program's own).
        DipModHandle module = 0;
        bool in_module = AddrToMod(context->execution, &module) != kSearchNone;
        for (const ImageEntry *e = ImageList(); e != nullptr; e = e->next)
            if (in_module && e->dip_image != 0 && e->dip_image == (module & kImagePartOfModule))
                return OnePiece(out, e->data_base);
        for (const ImageEntry *e = ImageList(); e != nullptr; e = e->next)
            if (e->dip_image != 0) return OnePiece(out, e->data_base);
        return unavailable;
    }
    default: {
        const MadRegInfo *reg = MADRegFromContextItem(item);
        if (reg == nullptr || context->registers == nullptr) return unavailable;
        *out = LocationList();
        out->count = 1;
        out->flags = 2;  // involves registers
        out->piece[0].kind_offset = static_cast<uint16_t>(kLocationDebuggerMemory | (reg->bit_start << 1));
        out->piece[0].bit_length = reg->bit_size;
        out->piece[0].memory = context->registers;
        return 0;
    }
    }
}

// Copies whole bytes from one place (program memory, or the debugger's own,
// as registers are) into the debugger's memory: what a reader needs to
// follow a pointer in a location expression. Other copies are refused.
DipStatus AssignLocation(LocationList *dst, LocationList *src, uint32_t bytes) {
    const DipStatus refused = DipError(kDipMemoryReadFailed);
    if (dst == nullptr || src == nullptr || dst->count != 1 || src->count != 1) return refused;
    const LocationEntry &to = dst->piece[0], &from = src->piece[0];
    uint16_t from_bits = static_cast<uint16_t>(from.kind_offset >> 1);
    if (!(to.kind_offset & kLocationDebuggerMemory) || (to.kind_offset >> 1) != 0 || from_bits % 8 != 0) return refused;
    if (from.kind_offset & kLocationDebuggerMemory) {
        std::memcpy(to.memory, static_cast<const uint8_t *>(from.memory) + from_bits / 8, bytes);
        return 0;
    }
    return Guarded<DipStatus>(refused, [&] {
        return TrapReqReadMem(Target(from.address), to.memory, bytes) == bytes ? DipStatus{0} : refused;
    });
}

uint16_t CompareAddrSpace(AddressRecord a, AddressRecord b) {
    AddrShareSections(a, b);
    return AddrSectionNumber(a) == AddrSectionNumber(b) && a.segment == b.segment ? 0 : 1;
}

MadArchCode CurrentMad() { return TrapSystemConfig().arch; }

// ---- architecture callbacks

uint16_t ReadMem(AddressRecord addr, uint16_t length, void *buf) {
    return Guarded<uint16_t>(0, [&] { return static_cast<uint16_t>(TrapReqReadMem(Target(addr), buf, length)); });
}
uint16_t WriteMem(AddressRecord addr, uint16_t length, const void *buf) {
    return Guarded<uint16_t>(0, [&] {
        uint16_t n = static_cast<uint16_t>(TrapReqWriteMem(Target(addr), buf, length));
        if (n != 0) NotifyUpdate(kUpdMemoryWritten);
        return n;
    });
}
uint16_t String(MadHostTextId id, uint16_t size, char *buf) {
    const char *text = id < kMadTextCount ? kMadHostTexts[id] : "";
    return CopyPluginText(text, static_cast<uint16_t>(strlen(text)), buf, size);
}
uint16_t AddString(MadHostTextId, const char *) { return 1; }
uint16_t RadixPrefix(uint16_t radix, uint16_t size, char *buf) {
    if (radix == CurrentRadix()) return 0;
    CountedChars prefix = FindRadixPrefix(static_cast<uint8_t>(radix));
    if (prefix.text == nullptr) return 0;
    return CopyPluginText(prefix.text, static_cast<uint16_t>(prefix.length), buf, size);
}
MadStatus Notify(uint8_t kind, void *data) {
    switch (kind) {
    case kMadNotifyStatus:
        last_mad_status = data ? *static_cast<MadStatus *>(data) : 0;
        return last_mad_status;
    case kMadNotifyRegisters: NotifyUpdate(kUpdRegisters); break;
    case kMadNotifyExecution: NotifyUpdate(kUpdExecutionPoint); break;
    case kMadNotifyDisasmDisplay: NotifyUpdate(kUpdDisasmDisplay); break;
    case kMadNotifyRegisterDisplay: NotifyUpdate(kUpdRegisterDisplay); break;
    case kMadNotifyScreenTouched:
        if (g_engine_hooks.SetRunningFlag != nullptr) g_engine_hooks.SetRunningFlag();
        break;
    case kMadNotifyFreeRun:
        if (g_engine_hooks.SetFreeRunFlag != nullptr) g_engine_hooks.SetFreeRunFlag();
        break;
    default: break;
    }
    return 0;
}
// The symbolic text, answered 0: the nearest symbol and displacement when
// the plug-in asks for one, else only a symbol at the address itself; a
// target past the end of the routine before it (code no reader describes),
// or into one of unknown extent, is not named after that routine. Otherwise
// the plain numeric form in the plug-in's address type, answered 1.
uint16_t AddrToString(AddressRecord addr, MadTypeHandle form, uint8_t symbolic, char *buf, uint16_t size) {
    if (size != 0 && !OutsideRoutineBefore(addr) &&
        SymbolicAddressText(addr, symbolic ? kSymNearest : kSymExact, 0, buf, size) != nullptr)
        return 0;
    MadTypeInfoRecord from, to;
    MADHostTypeInfo(kMadTypeAddress, 6, &from);
    uint8_t value[6], converted[16] = {};
    bytes::put32(value, addr.offset);
    bytes::put16(value + 4, addr.segment);
    MADTypeInfo(form, &to);
    uint16_t length = size;
    if (MADTypeConvert(&from, value, &to, converted, addr.segment) != 0 ||
        MADTypeToString(16, &to, converted, &length, buf) != 0)
        CopyPluginText("", 0, buf, size);
    return 1;
}
// The plug-in's text (exactly `length` characters, not terminated) as an
// address expression in the radix, under an error frame of its own: an
// error is reported as every error is, and the plug-in gets a failure
// status, never an unwind through its own frames. The scanner's place and
// the radix in effect are as they were afterwards.
MadStatus EvalExpr(const char *text, uint16_t length, uint16_t radix, AddressRecord *out) {
    *out = NullAddress;
    if (text == nullptr || radix < 2 || radix > 36) return MadError(kMadFailed);
    std::string copy(text, length);
    AddressRecord result = NullAddress;
    int failed = SpawnCall([&] {
        ScanTextScope scope(copy.c_str());
        struct Radix {
            uint8_t saved;
            ~Radix() { SetCurrentRadix(saved); }
        } kept{SetCurrentRadix(static_cast<uint8_t>(radix))};
        EvalAddress(&result, true);
        if (!AtEndOfCommand()) ReportError(kErrLocation, LiteralId::ExpectingEndOfCommand);
    });
    if (failed != 0) return MadError(kMadFailed);
    *out = result;
    return 0;
}
// 0 when the address lies in an overlay section (then in its section
// form), else 1 with the address in section form as usual.
uint16_t AddrTest(AddressRecord *addr) {
    addr->section = 0;
    AddrSection(addr);
    return AddrSectionNumber(*addr) != 0 ? 0 : 1;
}
const uint8_t *SystemConfigBytes() {
    static uint8_t bytes[8];
    bytes::ByteWriter w(bytes, sizeof bytes);
    TrapSystemConfig().write(w);
    return bytes;
}
uint16_t TypeInfo(uint8_t type_class, int16_t size, MadTypeInfoRecord *out) {
    return MADHostTypeInfo(type_class, size, out);
}
// The host's own conversion only: a plug-in that calls back here for a type
// the host cannot handle must not be asked again by the host.
MadStatus TypeConvert(const MadTypeInfoRecord *st, const void *s, const MadTypeInfoRecord *dt, void *d, uint16_t seg) {
    return HostTypeConvert(*st, s, *dt, d, seg) ? 0 : 2;
}
MadStatus TypeToString(uint16_t radix, const MadTypeInfoRecord *t, const void *v, uint16_t *length, char *buf) {
    return HostTypeToString(radix, *t, v, length, buf, RadixPrefix);
}

// The heap and the files the readers and the architectures share: the
// debugger's own, whose files may lie on the remote machine.
const PluginHostServices kServices = {Alloc, Realloc, Free, Open, Seek, Read, Write, Close, Remove};

DipHostTable MakeDipTable() {
    DipHostTable t = DipHostTableWith(kServices);
    t.map_addr = MapAddr;
    t.new_sym_handle = DIPHostNewSymHandle;
    t.item_location = ItemLocation;
    t.assign_location = AssignLocation;
    t.compare_addr_space = CompareAddrSpace;
    t.addr_section = AddrSection;
    t.status = DIPHostStatus;
    t.current_mad = CurrentMad;
    t.machine_data = MachineData;
    return t;
}

MadHostTable MakeMadTable() {
    MadHostTable t = MadHostTableWith(kServices);
    t.read_mem = ReadMem;
    t.write_mem = WriteMem;
    t.string = String;
    t.add_string = AddString;
    t.radix_prefix = RadixPrefix;
    t.notify = Notify;
    t.machine_data = MachineData;
    t.addr_to_string = AddrToString;
    t.eval_expr = EvalExpr;
    t.addr_section = AddrSection;
    t.addr_test = AddrTest;
    t.system_config = SystemConfigBytes;
    t.type_info = TypeInfo;
    t.type_convert = TypeConvert;
    t.type_to_string = TypeToString;
    return t;
}

}  // namespace

const DipHostTable &DebuggerDipHostTable() {
    static const DipHostTable table = MakeDipTable();
    return table;
}
const MadHostTable &DebuggerMadHostTable() {
    static const MadHostTable table = MakeMadTable();
    return table;
}
PluginEngineHooks &PluginEngineHookTable() { return g_engine_hooks; }
bool ContextObject(LocationContext *context, LocationList *out) {
    return context != nullptr && ItemLocation(context, 3, out) == 0;
}
MadStatus LastMadStatus() { return last_mad_status; }

void InstallDebuggerHostTables() {
    DIPSetManagerHost({&DebuggerDipHostTable(), nullptr});
    MADSetManagerHost(&DebuggerMadHostTable());
}
