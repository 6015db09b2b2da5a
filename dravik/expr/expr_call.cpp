// Calls of the program's functions from expressions, and the parameter
// locations of the Call command written as register lists.
#include <cstring>

#include "dig/ascii_case.h"
#include "dravik/expr/plugin_internal_reader.h"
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
    DipSymHandle *sym() { return reinterpret_cast<DipSymHandle *>(symbol); }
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

// An argument takes its parameter's type where the reader gives one; one
// without (the variable part of a list) is promoted as C does: integers to
// int at least, float to double.
void CastArgument(ExprStackItem *arg, Handles &h, uint16_t n) {
    ExprRValue(arg);
    // An array argument is the address of its first element, as in C.
    if (arg->info.kind == kTypeArray) ExprRValueCore(arg);
    if (DIPTypeProcInfo(h.fn(), h.parm(), n) == 0) {
        TypeInfoRecord want;
        if (DIPTypeInfo(h.parm(), nullptr, &want) != 0) return;
        if (want.kind == kTypeStruct || want.kind == kTypeArray || (want.modifier & kModReference)) {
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
void PushResult(Handles &h, const TypeInfoRecord &type, const LocationList &where) {
    if (type.kind == kTypeReal && LocationBits(where) == kExtendedRealBits && type.size != 10) {
        uint8_t raw[16] = {};
        LocationList to;
        LocationCreateDebugger(&to, raw);
        if (LocationCopy(to, where, 10, false) != 0) ReportError(0, LiteralId::CannotReadSymbolValue);
        PushReal(RealFromBytes(raw));
        ExprStackItem *e = ExprStackTop();
        ConvertEntry(e, kTypeReal, 0, type.size);
        GiveType(e, h.ret());
        return;
    }
    if (LocationBits(where) != 0 && LocationBits(where) < type.size * 8) ReportError(0, LiteralId::IllegalTypeConversion);
    PushLocation(&type, where);
    ExprStackItem *e = ExprStackTop();
    GiveType(e, h.ret());
    ExprRValue(e);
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

void ExprCallFunction(unsigned count, bool descriptors) {
    (void)descriptors;  // no string functions: none of our languages returns one
    if (!FunctionCallsAllowed() || ParseOnlyCounter() > 0) ReportError(0, LiteralId::FunctionCallsAreNotAllowedIn);
    Handles h;
    if (DIPHandleBytes(kHandleSymbol) > kHandleStorage || DIPHandleBytes(kHandleType) > kHandleStorage)
        ReportError(0, LiteralId::IllegalTypeForOperation);
    ExprStackItem *fn = ExprStackEntry(static_cast<int>(count));
    AddressRecord routine = RoutineAddress(fn);
    DipSymInfo info;
    LocationList start;
    bool found = AddrToSym(routine, h.sym()) != kSearchNone && DIPSymLocation(h.sym(), nullptr, &start) == 0 &&
                 start.count > 0 && start.piece[0].address == routine && DIPSymInfo(h.sym(), nullptr, &info) == 0 &&
                 info.kind() == kSymKindFunction;
    if (!found) ReportError(0, LiteralId::NoFunctionFoundAtAddress, routine);
    TypeInfoRecord result_type{0, kTypeVoid, 0};
    bool typed = DIPSymType(h.sym(), h.fn()) == 0 && DIPTypeProcInfo(h.fn(), h.ret(), 0) == 0 &&
                 DIPTypeInfo(h.ret(), nullptr, &result_type) == 0;
    if (!typed) result_type = {0, kTypeVoid, 0};
    if (result_type.modifier & kModReference) ReportError(0, LiteralId::IllegalTypeForOperation);
    alignas(8) uint8_t object_storage[kHandleStorage] = {};
    TypeInfoRecord object{};
    if (DIPHandleBytes(kHandleType) <= sizeof object_storage &&
        DIPSymObjType(h.sym(), reinterpret_cast<DipTypeHandle *>(object_storage), &object) == 0 &&
        object.kind == kTypePointer)
        ReportError(0, LiteralId::CannotCallMemberFunctionWithoutAn);
    uint16_t flags = info.u16_at(1);
    if (flags & kInfoHiddenReturn) ReportError(0, LiteralId::IllegalTypeForOperation);

    // Each argument gets its place directly above it, from the last one
    // down; the top then goes back to the newest entry.
    LocationContext context = CallContext(routine);
    for (unsigned i = count; i >= 1; --i) {
        CastArgument(ExprStackTop(), h, static_cast<uint16_t>(i));
        LocationList where;
        ParameterPlace(h, &context, static_cast<uint16_t>(i), &where);
        TypeInfoRecord none{};
        PushLocation(&none, where);
        if (i > 1) ExprMoveTop(2);
    }
    if (count > 1) ExprMoveTop(-2 * static_cast<int>(count - 1));

    SnapshotMachineState();
    LocationList result_place;
    bool has_place = ParameterPlace(h, &context, 0, &result_place);
    if (!has_place && result_type.kind != kTypeVoid) {
        // A result the reader cannot place (a structure returned in memory)
        // is refused rather than read from a guessed place.
        RestoreMachineState();
        ReportError(0, LiteralId::IllegalTypeForOperation);
    }
    bool returned = CallProgramRoutine(routine, (flags & kInfoFarRoutine) != 0, count);
    if (!returned) {
        // The stop was reported; the evaluation cannot go on without a value.
        RestoreMachineState();
        ReleaseTargetStackPushes(false);
        ExprStackReset();
        ExprUnwind();
    }
    uint16_t through_pointer = static_cast<uint16_t>((flags & kInfoReturnPointerMask) >> kInfoReturnPointerShift);
    if (through_pointer != 0 && result_type.kind != kTypeVoid) ReportError(0, LiteralId::IllegalTypeForOperation);
    if (result_type.kind == kTypeVoid) {
        PushTypeInfo(result_type);
        ExprStackTop()->flags = 0;
    } else {
        PushResult(h, result_type, result_place);
    }
    ExprStackItem *result = ExprStackTop();
    result->flags &= static_cast<uint8_t>(~(kExprIsConstant | kExprDerefDone));
    // The function entry goes; the result takes its place.
    ExprSwapTop(1);
    PopEntry();
    RestoreMachineState();
    ReleaseTargetStackPushes(false);
}
