// Calls of the program's functions from expressions, and the parameter
// locations of the Call command written as register lists.
#include <cstring>

#include "dig/ascii_case.h"
#include "dravik/expr/plugin_internal_reader.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_call.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/program_call.h"
#include "dravik/h/prs_actions.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/symlookup_names.h"
#include "hosting/dip_manager.h"

namespace {

constexpr size_t kHandleStorage = 256;
// Bits of the routine information's 16-bit flags word at byte 1.
constexpr uint16_t kInfoFarRoutine = 0x0040;
constexpr uint16_t kInfoHiddenReturn = 0x0080;
constexpr unsigned kInfoReturnPointerShift = 8;  // bits 8-10: the result is reached through a pointer
constexpr uint16_t kInfoReturnPointerMask = 0x0700;
constexpr uint16_t kStatusErrorBit = 0x4000;
constexpr uint32_t kExtendedRealBits = 80;

struct Handles {
    alignas(8) uint8_t symbol[kHandleStorage] = {};
    alignas(8) uint8_t function_type[kHandleStorage] = {};
    alignas(8) uint8_t return_type[kHandleStorage] = {};
    alignas(8) uint8_t parameter_type[kHandleStorage] = {};
    alignas(8) uint8_t referenced_type[kHandleStorage] = {};
    alignas(8) uint8_t object_type[kHandleStorage] = {};
    DipSymHandle *sym() { return reinterpret_cast<DipSymHandle *>(symbol); }
    DipTypeHandle *referenced() { return reinterpret_cast<DipTypeHandle *>(referenced_type); }
    DipTypeHandle *object() { return reinterpret_cast<DipTypeHandle *>(object_type); }
    DipTypeHandle *fn() { return reinterpret_cast<DipTypeHandle *>(function_type); }
    DipTypeHandle *ret() { return reinterpret_cast<DipTypeHandle *>(return_type); }
    DipTypeHandle *parm() { return reinterpret_cast<DipTypeHandle *>(parameter_type); }
};

// The routine's address from the function entry: a far address as it is, a
// near one or an integer in the code segment of the viewed level.
AddressRecord RoutineAddress(ExprStackItem *fn) {
    ExprRValue(fn);
    const TypeInfoRecord &t = fn->info;
    AddressRecord code = StackPositionAddress();
    if (IsAddressKind(t.kind)) {
        uint8_t distance = t.modifier & 0x0F;
        if (distance == kModFar || distance == 3) return fn->v.address;
        code.offset = fn->v.address.offset;
        return code;
    }
    if (IsIntegerKind(t.kind)) {
        code.offset = static_cast<uint32_t>(fn->v.integer);
        return code;
    }
    ReportError(0, LiteralId::IllegalTypeForOperation);
    return code;
}

// The scope a parameter's place is worked out in: the caller's registers,
// which the call changes, at the routine's entry.
LocationContext CallContext(const AddressRecord &routine) {
    LocationContext context;
    context.execution = routine;
    context.stack = CurrentSPAddress();
    context.frame = CurrentFPAddress();
    context.registers = CurrentRegisters();
    context.flags = kContextStackValid;
    return context;
}

// Where parameter n (0 the result) goes, from the reader; the stack when it
// gives none. False for the result without a place.
bool ParameterPlace(Handles &h, LocationContext *context, uint16_t n, LocationList *out) {
    DipStatus status = DIPSymParmLocation(h.sym(), context, out, n);
    if (status & kStatusErrorBit) ReportError(0, LiteralId::FunctionCallsAreNotAllowedIn);
    if (status == 0) return true;
    EmptyCallLocation(out);
    return false;
}

void GiveType(ExprStackItem *e, DipTypeHandle *type) {
    std::memcpy(static_cast<void *>(e->type_storage), type, DIPHandleBytes(kHandleType));
    e->type = e->type_storage;
}

bool AllInTarget(const LocationList &l) {
    if (l.count == 0) return false;
    for (unsigned i = 0; i < l.count; ++i)
        if (LocationInDebugger(l.piece[i])) return false;
    return true;
}

// An address passed for a reference (or the object of a member function):
// a value of the pointer's size without a reader type.
void BecomeAddressArgument(ExprStackItem *arg, const AddressRecord &at, const TypeInfoRecord &pointer) {
    arg->info = {pointer.size != 0 ? pointer.size : 4, kTypePointer,
                 static_cast<uint8_t>(pointer.modifier & ~kModReference)};
    if (arg->info.modifier == 0) arg->info.modifier = kModNear;
    arg->v.address = at;
    arg->type = nullptr;
    arg->flags = 0;
}

// Passing by reference: an argument that lies in the program's memory
// passes its address; any other (a value, or one the debugger holds, as a
// register's) is copied onto the program's stack, in the referenced type
// when the reader gives it, and that copy's address passes.
void PassByReference(ExprStackItem *arg, DipTypeHandle *reference, const TypeInfoRecord &pointer) {
    ExprLoad(arg);
    if ((arg->flags & kExprIsLocation) && AllInTarget(arg->v.location) && arg->v.location.piece[0].kind_offset == 0) {
        BecomeAddressArgument(arg, arg->v.location.piece[0].address, pointer);
        return;
    }
    ExprRValue(arg);
    alignas(8) uint8_t base_storage[kHandleStorage] = {};
    auto *base = reinterpret_cast<DipTypeHandle *>(base_storage);
    TypeInfoRecord want;
    if (reference != nullptr && DIPTypeBase(reference, base, nullptr, nullptr) == 0 &&
        DIPTypeInfo(base, nullptr, &want) == 0 && want.size != 0 && want.kind != kTypeStruct && want.kind != kTypeArray)
        ConvertEntryTo(arg, want);
    uint32_t size = arg->info.size;
    if (size == 0 || size > 256) ReportError(0, LiteralId::IllegalTypeForOperation);
    uint8_t raw[256] = {};
    if (arg->info.kind == kTypeStruct || arg->info.kind == kTypeArray) ReportError(0, LiteralId::IllegalTypeConversion);
    ValueToRaw(arg, raw);
    LocationList from;
    LocationCreateDebugger(&from, raw);
    BecomeAddressArgument(arg, PushBytesToTargetStack(from, size), pointer);
}

// An argument takes its parameter's type where the reader gives one; one
// without (the variable part of a list) is promoted as C does: integers to
// int at least, float to double.
void CastArgument(ExprStackItem *arg, Handles &h, uint16_t n) {
    if (DIPTypeProcInfo(h.fn(), h.parm(), n) == 0) {
        TypeInfoRecord want;
        if (DIPTypeInfo(h.parm(), nullptr, &want) == 0 && (want.modifier & kModReference) && want.kind == kTypePointer) {
            PassByReference(arg, h.parm(), want);
            return;
        }
    }
    ExprRValue(arg);
    // An array argument is the address of its first element, as in C.
    if (arg->info.kind == kTypeArray) ExprRValueCore(arg);
    if (DIPTypeProcInfo(h.fn(), h.parm(), n) == 0) {
        TypeInfoRecord want;
        if (DIPTypeInfo(h.parm(), nullptr, &want) != 0) return;
        if (want.kind == kTypeStruct || want.kind == kTypeArray) {
            if (want.kind != arg->info.kind) ReportError(0, LiteralId::IllegalTypeConversion);
            return;
        }
        ConvertEntryTo(arg, want);
        GiveType(arg, h.parm());
        return;
    }
    unsigned int_size = DefaultIntegerSize();
    if (IsIntegerKind(arg->info.kind) && arg->info.size < int_size)
        ConvertEntry(arg, kTypeInteger, IsUnsignedModifier(arg->info.modifier) ? kModUnsigned : kModSigned, int_size);
    else if (arg->info.kind == kTypeReal && arg->info.size < 8)
        ConvertEntry(arg, kTypeReal, 0, 8);
}

uint32_t LocationBits(const LocationList &l) {
    uint32_t bits = 0;
    for (unsigned i = 0; i < l.count; ++i) {
        if (l.piece[i].bit_length == 0) return 0;
        bits += l.piece[i].bit_length;
    }
    return bits;
}

// The result, read while the routine's registers are still in place: a
// real comes back in the extended-precision register and is converted.
void PushResult(Handles &, const TypeInfoRecord &type, const LocationList &where, DipTypeHandle *handle) {
    if (type.kind == kTypeReal && LocationBits(where) == kExtendedRealBits && type.size != 10) {
        uint8_t raw[16] = {};
        LocationList to;
        LocationCreateDebugger(&to, raw);
        if (LocationCopy(to, where, 10, false) != 0) ReportError(0, LiteralId::CannotReadSymbolValue);
        PushReal(RealFromBytes(raw));
        ExprStackItem *e = ExprStackTop();
        ConvertEntry(e, kTypeReal, 0, type.size);
        GiveType(e, handle);
        return;
    }
    if (LocationBits(where) != 0 && LocationBits(where) < type.size * 8) ReportError(0, LiteralId::IllegalTypeConversion);
    PushLocation(&type, where);
    ExprStackItem *e = ExprStackTop();
    GiveType(e, handle);
    // A structure stays where it lies (in the program's memory, for a
    // result through the hidden pointer, which the call leaves in place
    // until the command ends); everything else is read at once.
    if (type.kind != kTypeStruct) ExprRValue(e);
}

struct RegisterName {
    const char *text;
    size_t length;
};

}  // namespace

bool CallLocationFromText(const char *text, size_t length, LocationList *out, TypeInfoRecord *type) {
    if (length >= 2 && text[0] == '[' && text[length - 1] == ']') {
        ++text;
        length -= 2;
    }
    MadRegisterBlock *registers = CurrentRegisters();
    if (length == 0 || registers == nullptr) return false;
    RegisterName names[kLocationMaxPieces];
    size_t count = 0;
    for (size_t at = 0; at <= length;) {
        size_t end = at;
        while (end < length && text[end] != ':') ++end;
        if (end == at || count == kLocationMaxPieces) return false;
        names[count++] = {text + at, end - at};
        at = end + 1;
    }
    // The first name is the most significant part: the pieces run from the
    // last one, whose bits are the value's lowest.
    *out = LocationList();
    uint32_t bits = 0;
    for (size_t i = count; i-- > 0;) {
        LookupItem item;
        item.name = names[i].text;
        item.name_length = static_cast<uint16_t>(names[i].length);
        const MadRegInfo *reg = FindRegisterByName(item);
        LocationList one;
        if (reg == nullptr || MachineRegisterLocation(registers, reg, &one) != 0) return false;
        LocationAppend(out, one);
        bits += reg->bit_size;
    }
    out->flags |= 0x02;  // involves the machine state's registers
    uint32_t size = bits / 8;
    *type = {size, kTypeInteger, kModUnsigned};
    if (size == 6) *type = {size, kTypeAddress, kModFar};
    return size > 0;
}

namespace {

// ---- overloads: several routines of one name, the call's arguments choose

// The class of a type kind for matching an argument against a parameter.
int KindClass(uint8_t kind) {
    if (IsIntegerKind(kind) || kind == kTypeEnum || kind == kTypeChar || kind == kTypeBoolean) return 1;
    if (kind == kTypeReal || kind == kTypeComplex) return 2;
    if (IsAddressKind(kind) || kind == kTypePointer || kind == kTypeArray) return 3;
    return kind;
}

struct Overloads {
    unsigned count;      // arguments written
    ExprStackItem *fn;   // the function entry; the arguments lie above it
};

// How well a candidate fits the call: -1 when it cannot take the arguments
// (another number of parameters), else the number of arguments whose kind
// class equals its parameter's.
int Fit(SymLookupResultEntry *candidate, const Overloads &call) {
    LocationList where;
    Handles h;
    DipSymInfo info;
    if (DIPSymLocation(SymLookupResultHandle(candidate), call.fn->context, &where) != 0 || where.count == 0 ||
        LocationInDebugger(where.piece[0]) || AddrToSym(where.piece[0].address, h.sym()) == kSearchNone ||
        DIPSymInfo(h.sym(), nullptr, &info) != 0 || info.kind() != kSymKindFunction ||
        DIPSymType(h.sym(), h.fn()) != 0)
        return -1;
    TypeInfoRecord object{};
    bool member = DIPSymObjType(h.sym(), h.object(), &object) == 0 && object.kind == kTypePointer;
    unsigned first = member ? 2 : 1;
    unsigned parameters = 0;
    while (parameters < 64 && DIPTypeProcInfo(h.fn(), h.parm(), static_cast<uint16_t>(first + parameters)) == 0) ++parameters;
    if (parameters != call.count) return -1;
    int score = 0;
    for (unsigned i = 0; i < call.count; ++i) {
        TypeInfoRecord want;
        ExprStackItem *arg = ExprStackEntry(static_cast<int>(call.count - 1 - i));
        if (DIPTypeProcInfo(h.fn(), h.parm(), static_cast<uint16_t>(first + i)) != 0 ||
            DIPTypeInfo(h.parm(), nullptr, &want) != 0)
            continue;
        if (want.modifier & kModReference) want = arg->info;  // any place will do
        if (KindClass(want.kind) == KindClass(arg->info.kind)) ++score;
    }
    return score;
}

SymLookupResultEntry *BestOverload(SymLookupResultEntry *results, void *data) {
    const Overloads &call = *static_cast<Overloads *>(data);
    for (unsigned i = 0; i < call.count; ++i) ExprLoad(ExprStackEntry(static_cast<int>(i)));
    SymLookupResultEntry *best = nullptr;
    int best_fit = -1;
    for (SymLookupResultEntry *r = results; r != nullptr; r = r->next) {
        int fit = Fit(r, call);
        if (fit > best_fit) {
            best = r;
            best_fit = fit;
        }
    }
    return best;
}

// The object of a member function, from the function entry's context (its
// member qualification), passed by reference as the first parameter.
void PushObjectArgument(ExprStackItem *fn, const TypeInfoRecord &pointer) {
    LocationList object;
    if (!ContextObject(fn->context, &object)) ReportError(0, LiteralId::CannotCallMemberFunctionWithoutAn);
    TypeInfoRecord none{};
    PushLocation(&none, object);
    ExprStackItem *arg = ExprStackTop();
    if (AllInTarget(object) && object.piece[0].kind_offset == 0) {
        BecomeAddressArgument(arg, object.piece[0].address, pointer);
        return;
    }
    // An object the debugger holds (a structure a call returned) goes onto
    // the program's stack first.
    ReportError(0, LiteralId::CannotTakeTheAddressOfThe);
}

void PushArgumentPlace(Handles &h, LocationContext *context, uint16_t parameter) {
    LocationList where;
    ParameterPlace(h, context, parameter, &where);
    TypeInfoRecord none{};
    PushLocation(&none, where);
}

}  // namespace

void ExprCallFunction(unsigned count, bool descriptors) {
    (void)descriptors;  // no string functions: none of our languages returns one
    if (!FunctionCallsAllowed() || ParseOnlyCounter() > 0) ReportError(0, LiteralId::FunctionCallsAreNotAllowedIn);
    Handles h;
    if (DIPHandleBytes(kHandleSymbol) > kHandleStorage || DIPHandleBytes(kHandleType) > kHandleStorage)
        ReportError(0, LiteralId::IllegalTypeForOperation);
    ExprStackItem *fn = ExprStackEntry(static_cast<int>(count));
    Overloads call{count, fn};
    if ((fn->flags & kExprIsName) && !ExprResolveNameChoosing(fn, BestOverload, &call))
        ReportError(0, LiteralId::UnknownSymbol, CountedChars{fn->v.lookup.name, fn->v.lookup.name_length});
    AddressRecord routine = RoutineAddress(fn);
    DipSymInfo info;
    LocationList start;
    bool found = AddrToSym(routine, h.sym()) != kSearchNone && DIPSymLocation(h.sym(), nullptr, &start) == 0 &&
                 start.count > 0 && !LocationInDebugger(start.piece[0]) && AddrSameSegment(start.piece[0].address, routine) &&
                 AddrComp(start.piece[0].address, routine) == 0 && DIPSymInfo(h.sym(), nullptr, &info) == 0 &&
                 info.kind() == kSymKindFunction;
    if (!found) ReportError(0, LiteralId::NoFunctionFoundAtAddress, routine);
    TypeInfoRecord result_type{0, kTypeVoid, 0};
    bool typed = DIPSymType(h.sym(), h.fn()) == 0 && DIPTypeProcInfo(h.fn(), h.ret(), 0) == 0 &&
                 DIPTypeInfo(h.ret(), nullptr, &result_type) == 0;
    if (!typed) result_type = {0, kTypeVoid, 0};
    // A reference result is the place it refers to: its type is the referenced one.
    bool by_reference = result_type.kind == kTypePointer && (result_type.modifier & kModReference);
    TypeInfoRecord pointer_type = result_type;
    if (by_reference) {
        if (DIPTypeBase(h.ret(), h.referenced(), nullptr, nullptr) != 0 || DIPTypeInfo(h.referenced(), nullptr, &result_type) != 0)
            ReportError(0, LiteralId::IllegalTypeForOperation);
        if (result_type.kind == kTypeString) ReportError(0, LiteralId::CharacterFunctionsAreNotSupported);
    }
    TypeInfoRecord object{};
    bool member = DIPSymObjType(h.sym(), h.object(), &object) == 0 && object.kind == kTypePointer;
    uint16_t flags = info.u16_at(1);
    bool hidden = (flags & kInfoHiddenReturn) != 0;
    LocationList object_place;
    if (member && !ContextObject(fn->context, &object_place)) ReportError(0, LiteralId::CannotCallMemberFunctionWithoutAn);
    if (hidden && (result_type.size == 0 || by_reference)) ReportError(0, LiteralId::IllegalTypeForOperation);

    // Each explicit argument gets its place directly above it, from the last
    // one down (the reader numbers them after the object); then the object
    // and the hidden result pointer go below them, each with its place, so
    // that the hidden pointer is the first argument and the object the next.
    LocationContext context = CallContext(routine);
    uint16_t first = member ? 2 : 1;
    for (unsigned i = count; i >= 1; --i) {
        uint16_t parameter = static_cast<uint16_t>(i - 1 + first);
        CastArgument(ExprStackTop(), h, parameter);
        PushArgumentPlace(h, &context, parameter);
        if (i > 1) ExprMoveTop(2);
    }
    unsigned pairs = count;
    int above = count > 0 ? 2 * static_cast<int>(count - 1) : 0;
    if (count > 0) {
        ExprMoveTop(2);  // down to the function entry
        above += 2;
    }
    AddressRecord result_at = NullAddress;
    if (hidden) {
        result_at = PushTargetStack(result_type.size);
        TypeInfoRecord pointer{static_cast<uint32_t>((flags >> 11) & 0x0F), kTypePointer,
                               static_cast<uint8_t>((flags & kInfoReturnPointerMask) >> kInfoReturnPointerShift)};
        PushAddr(result_at);
        BecomeAddressArgument(ExprStackTop(), result_at, pointer);
        PushArgumentPlace(h, &context, 0);
        ++pairs;
    }
    if (member) {
        PushObjectArgument(fn, object);
        PushArgumentPlace(h, &context, 1);
        ++pairs;
    }
    ExprMoveTop(-above);

    SnapshotMachineState();
    LocationList result_place;
    bool has_place = hidden || ParameterPlace(h, &context, 0, &result_place);
    if (!has_place && result_type.kind != kTypeVoid) {
        // A result the reader cannot place is refused rather than read from
        // a guessed place.
        RestoreMachineState();
        ReportError(0, LiteralId::IllegalTypeForOperation);
    }
    bool returned = CallProgramRoutine(routine, (flags & kInfoFarRoutine) != 0, pairs);
    if (!returned) {
        // The stop was reported; the evaluation cannot go on without a value.
        RestoreMachineState();
        ReleaseTargetStackPushes(false);
        ExprStackReset();
        ExprUnwind();
    }
    uint16_t through_pointer = static_cast<uint16_t>((flags & kInfoReturnPointerMask) >> kInfoReturnPointerShift);
    if (!hidden && through_pointer != 0 && result_type.kind != kTypeVoid) ReportError(0, LiteralId::IllegalTypeForOperation);
    if (result_type.kind == kTypeVoid) {
        PushTypeInfo(result_type);
        ExprStackTop()->flags = 0;
    } else if (hidden) {
        // The routine wrote its result where the hidden pointer pointed.
        LocationList where;
        LocationCreate(&where, result_at);
        PushResult(h, result_type, where, h.ret());
    } else if (by_reference) {
        // The result is the place it refers to (a reference is followed as
        // it loads), read while the routine's registers are still in place.
        PushResult(h, pointer_type, result_place, h.ret());
    } else {
        PushResult(h, result_type, result_place, h.ret());
    }
    ExprStackItem *result = ExprStackTop();
    result->flags &= static_cast<uint8_t>(~(kExprIsConstant | kExprDerefDone));
    // The function entry goes; the result takes its place.
    ExprSwapTop(1);
    PopEntry();
    RestoreMachineState();
    ReleaseTargetStackPushes(false);
}
