// Arithmetic, bitwise, comparison, truth, address and assignment operators.
#include "dravik/h/opers_ops.h"

#include <cstring>
#include <vector>

#include "dravik/expr/expr_typed.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/memory.h"
#include "dravik/h/symlookup_names.h"
#include "hosting/dip_manager.h"

namespace {

struct Operands {
    ExprStackItem *left;
    ExprStackItem *right;
};

Operands TopTwo() { return {ExprStackEntry(1), ExprStackEntry(0)}; }

void IllegalType() { ReportError(0, LiteralId::IllegalTypeForOperation); }

bool IsInt(const ExprStackItem *e) { return IsIntegerKind(e->info.kind); }
bool IsRealOrComplex(const ExprStackItem *e) { return e->info.kind == kTypeReal || e->info.kind == kTypeComplex; }
bool IsExactlyUnsigned(const ExprStackItem *e) { return (e->info.modifier & 0x0F) == kModUnsigned; }

// Brings both to values of one type; the left entry is the result.
Operands Balanced() {
    Operands o = TopTwo();
    BalanceOperands(o.left, o.right);
    return o;
}

void Finish(const Operands &o) { ExprResultOf(o.left, o.left, o.right); }

template <class IntOp>
void IntegerOnly(IntOp op) {
    Operands o = Balanced();
    if (!IsInt(o.left)) IllegalType();
    o.left->v.integer = op(o.left->v.integer, o.right->v.integer);
    Finish(o);
}

void PushBoolResult(uint16_t value) {
    PushBool(value);
}

// Strings compare up to the longer length, blanks standing for missing characters.
int CompareStrings(const ExprStackItem *a, const ExprStackItem *b) {
    const char *x = a->string_text != nullptr ? a->string_text + a->string_start : "";
    const char *y = b->string_text != nullptr ? b->string_text + b->string_start : "";
    uint32_t n = a->info.size > b->info.size ? a->info.size : b->info.size;
    for (uint32_t i = 0; i < n; i++) {
        unsigned char c = i < a->info.size ? static_cast<unsigned char>(x[i]) : ' ';
        unsigned char d = i < b->info.size ? static_cast<unsigned char>(y[i]) : ' ';
        if (c != d) return c < d ? -1 : 1;
    }
    return 0;
}

int CompareAddresses(const AddressRecord &a, const AddressRecord &b) { return AddrComp(a, b); }

// -1, 0, 1 of two balanced values; `ordered` refuses the kinds that have no order.
int CompareValues(const Operands &o, bool ordered) {
    const ExprStackItem *l = o.left, *r = o.right;
    if (IsInt(l)) {
        if (IsExactlyUnsigned(l)) return l->v.integer < r->v.integer ? -1 : l->v.integer > r->v.integer ? 1 : 0;
        int64_t a = static_cast<int64_t>(l->v.integer), b = static_cast<int64_t>(r->v.integer);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    if (l->info.kind == kTypeReal) return RealCompare(l->v.real[0], r->v.real[0]);
    if (l->info.kind == kTypeComplex && !ordered) {
        return l->v.real[0] == r->v.real[0] && l->v.real[1] == r->v.real[1] ? 0 : 1;
    }
    if (IsAddressKind(l->info.kind)) return CompareAddresses(l->v.address, r->v.address);
    if (l->info.kind == kTypeString) return CompareStrings(l, r);
    IllegalType();
    return 0;
}

uint16_t Compare(uint16_t true_value, bool less) {
    Operands o = Balanced();
    int c = CompareValues(o, less);
    bool holds = less ? c < 0 : c == 0;
    // A real NaN is neither equal to nor less than anything.
    if (o.left->info.kind == kTypeReal && (o.left->v.real[0] != o.left->v.real[0] || o.right->v.real[0] != o.right->v.real[0]))
        holds = false;
    uint16_t value = holds ? true_value : 0;
    PopEntry();
    PopEntry();
    PushBoolResult(value);
    return value;
}

bool IsZero(const ExprStackItem *e) {
    if (IsInt(e)) return e->v.integer == 0;
    if (IsRealOrComplex(e)) return e->v.real[0] == 0 && (e->info.kind != kTypeComplex || e->v.real[1] == 0);
    if (IsAddressKind(e->info.kind)) return AddrIsNull(e->v.address);
    IllegalType();
    return false;
}

// Address plus a signed 32-bit displacement.
void MoveAddress(ExprStackItem *a, int32_t displacement, bool near_wraps) {
    if (near_wraps && (a->info.modifier & 0x0F) == kModNear) a->v.address.offset += static_cast<uint32_t>(displacement);
    else a->v.address = AddrAddHuge(a->v.address, displacement);
}

// The location an integer or address points at: default-size unsigned
// integer unless a kind is given.
void BecomeLocation(ExprStackItem *e, uint8_t kind, uint8_t modifier, uint32_t size) {
    AddressRecord at = e->v.address;
    if (IsInt(e)) at = AddressRecord{static_cast<uint32_t>(e->v.integer), 0, 0};
    LocationCreate(&e->v.location, at);
    if (kind == 0) e->info = {DefaultIntegerSize(), kTypeInteger, kModUnsigned};
    else if (kind == kTypeAddress) e->info = {6, kTypeAddress, kModFar};
    else e->info = {size, kind, modifier};
    e->type = nullptr;
    e->flags = static_cast<uint8_t>((e->flags & ~(kExprIsConstant | kExprIsName | kExprHasSymbol)) | kExprIsLocation |
                                    kExprDerefDone);
}

}  // namespace

void OpAdd() {
    Operands o = TopTwo();
    ExprRValueCore(o.left);
    ExprRValueCore(o.right);
    if (IsAddressKind(o.right->info.kind) && !IsAddressKind(o.left->info.kind)) {
        ExprSwapTop(1);
        o = TopTwo();
    }
    if (IsAddressKind(o.left->info.kind)) {
        if (!IsInt(o.right)) IllegalType();
        MoveAddress(o.left, static_cast<int32_t>(o.right->v.integer), true);
        return Finish(o);
    }
    BalanceOperands(o.left, o.right);
    if (IsInt(o.left)) o.left->v.integer += o.right->v.integer;
    else if (IsRealOrComplex(o.left)) {
        o.left->v.real[0] = static_cast<double>(o.left->v.real[0]) + static_cast<double>(o.right->v.real[0]);
        o.left->v.real[1] = static_cast<double>(o.left->v.real[1]) + static_cast<double>(o.right->v.real[1]);
    } else IllegalType();
    Finish(o);
}

void OpSub() {
    Operands o = TopTwo();
    ExprRValueCore(o.left);
    ExprRValueCore(o.right);
    if (IsAddressKind(o.left->info.kind)) {
        if (IsAddressKind(o.right->info.kind)) {
            int32_t d = AddrDiff(o.left->v.address, o.right->v.address);
            o.left->info = {8, kTypeInteger, kModSigned};
            o.left->v.integer = static_cast<uint64_t>(static_cast<int64_t>(d));
            o.left->type = nullptr;
            return Finish(o);
        }
        if (!IsInt(o.right)) IllegalType();
        o.left->v.address = AddrAddHuge(o.left->v.address, -static_cast<int32_t>(static_cast<uint32_t>(o.right->v.integer)));
        return Finish(o);
    }
    BalanceOperands(o.left, o.right);
    if (IsInt(o.left)) {
        o.left->v.integer -= o.right->v.integer;
        o.left->info.modifier = kModSigned;
    } else if (IsRealOrComplex(o.left)) {
        o.left->v.real[0] = static_cast<double>(o.left->v.real[0]) - static_cast<double>(o.right->v.real[0]);
        o.left->v.real[1] = static_cast<double>(o.left->v.real[1]) - static_cast<double>(o.right->v.real[1]);
    } else IllegalType();
    Finish(o);
}

void OpMul() {
    Operands o = Balanced();
    ExprStackItem *l = o.left, *r = o.right;
    if (IsInt(l)) l->v.integer *= r->v.integer;
    else if (l->info.kind == kTypeReal) l->v.real[0] = static_cast<double>(l->v.real[0]) * static_cast<double>(r->v.real[0]);
    else if (l->info.kind == kTypeComplex) {
        double a = static_cast<double>(l->v.real[0]), b = static_cast<double>(l->v.real[1]);
        double c = static_cast<double>(r->v.real[0]), d = static_cast<double>(r->v.real[1]);
        l->v.real[0] = a * c - b * d;
        l->v.real[1] = a * d + b * c;
    } else IllegalType();
    Finish(o);
}

void OpDiv() {
    Operands o = Balanced();
    ExprStackItem *l = o.left, *r = o.right;
    if (IsInt(l)) {
        if (r->v.integer == 0) ReportError(0, LiteralId::DivideByZero);
        if (IsExactlyUnsigned(l)) l->v.integer /= r->v.integer;
        else if (static_cast<int64_t>(r->v.integer) == -1) l->v.integer = 0 - l->v.integer;  // no overflow trap
        else l->v.integer = static_cast<uint64_t>(static_cast<int64_t>(l->v.integer) / static_cast<int64_t>(r->v.integer));
    } else if (l->info.kind == kTypeReal) {
        if (r->v.real[0] == 0) ReportError(0, LiteralId::DivideByZero);
        l->v.real[0] = static_cast<double>(l->v.real[0]) / static_cast<double>(r->v.real[0]);
    } else if (l->info.kind == kTypeComplex) {
        double a = static_cast<double>(l->v.real[0]), b = static_cast<double>(l->v.real[1]);
        double c = static_cast<double>(r->v.real[0]), d = static_cast<double>(r->v.real[1]);
        if (c == 0 && d == 0) ReportError(0, LiteralId::DivideByZero);
        double n = c * c + d * d;
        l->v.real[0] = (a * c + b * d) / n;
        l->v.real[1] = (b * c - a * d) / n;
    } else IllegalType();
    Finish(o);
}

void OpMod() {
    Operands o = Balanced();
    ExprStackItem *l = o.left, *r = o.right;
    if (!IsInt(l)) IllegalType();
    if (r->v.integer == 0) ReportError(0, LiteralId::RightOperandIsZeroForMod);
    if (IsExactlyUnsigned(l)) l->v.integer %= r->v.integer;
    else if (static_cast<int64_t>(r->v.integer) == -1) l->v.integer = 0;
    else l->v.integer = static_cast<uint64_t>(static_cast<int64_t>(l->v.integer) % static_cast<int64_t>(r->v.integer));
    Finish(o);
}

void OpAnd() { IntegerOnly([](uint64_t a, uint64_t b) { return a & b; }); }
void OpOr() { IntegerOnly([](uint64_t a, uint64_t b) { return a | b; }); }
void OpXor() { IntegerOnly([](uint64_t a, uint64_t b) { return a ^ b; }); }

void OpShift() {
    Operands o = TopTwo();
    ExprRValue(o.right);
    ConvertEntry(o.right, kTypeInteger, kModSigned, 0);
    ExprRValue(o.left);
    if (!IsInt(o.left)) IllegalType();
    int16_t count = static_cast<int16_t>(o.right->v.integer & 0xFFFF);
    uint64_t v = o.left->v.integer;
    if (count >= 0) v = count >= 64 ? 0 : v << count;
    else {
        int n = -count;
        if (IsExactlyUnsigned(o.left)) v = n >= 64 ? 0 : v >> n;
        else v = static_cast<uint64_t>(static_cast<int64_t>(v) >> (n >= 64 ? 63 : n));
    }
    o.left->v.integer = v;
    Finish(o);
}

uint16_t OpEqual(uint16_t true_value) { return Compare(true_value, false); }
uint16_t OpLess(uint16_t true_value) { return Compare(true_value, true); }

uint16_t OpTruth(uint16_t true_value) {
    ExprStackItem *e = ExprStackTop();
    ExprRValue(e);
    uint16_t value = static_cast<uint16_t>((IsZero(e) ? 1 : 0) ^ true_value);
    PopEntry();
    PushBoolResult(value);
    return value;
}

uint16_t OpDefined(uint16_t true_value) {
    ExprStackItem *e = ExprStackTop();
    bool known = !(e->flags & kExprIsName) || ExprResolveName(e);
    uint16_t value = known ? true_value : 0;
    PopEntry();
    PushBoolResult(value);
    return value;
}

void OpAddressOf() {
    ExprStackItem *e = ExprStackTop();
    ExprLoad(e);
    if (!(e->flags & kExprIsLocation) || e->v.location.count != 1 || LocationInDebugger(e->v.location.piece[0]))
        ReportError(0, LiteralId::CannotTakeTheAddressOfThe);
    ExprMakePointerTo(e, e->v.location.piece[0].address);
    e->flags &= static_cast<uint8_t>(~(kExprIsLocation | kExprDerefDone | kExprIsConstant));
}

void OpDeref(uint8_t kind, uint8_t modifier, uint32_t size) {
    ExprStackItem *e = ExprStackTop();
    ExprRValue(e);
    if (ExprTypedArray(e) && (e->flags & kExprIsLocation)) ExprDecayArray(e);
    if (!IsInt(e) && !IsAddressKind(e->info.kind)) IllegalType();
    if (ExprTypedPointer(e) && kind == 0) return ExprBecomeTypedLocation(e, e->v.address);
    BecomeLocation(e, kind, modifier, size);
}

// Pointer arithmetic steps by the pointee's size; arrays take part as
// pointers to their first element.
namespace {
void ScaleIndex(ExprStackItem *index, uint32_t size) {
    ExprRValueCore(index);
    if (!IsInt(index)) IllegalType();
    index->v.integer *= size;
}
}  // namespace

void OpPtrAdd() {
    Operands o = TopTwo();
    ExprRValueCore(o.left);
    ExprRValueCore(o.right);
    if (uint32_t size = ExprBaseTypeSize(o.left)) ScaleIndex(o.right, size);
    else if (uint32_t rsize = ExprBaseTypeSize(o.right)) ScaleIndex(o.left, rsize);
    OpAdd();
}

void OpPtrSub() {
    Operands o = TopTwo();
    ExprRValueCore(o.left);
    ExprRValueCore(o.right);
    uint32_t size = ExprBaseTypeSize(o.left);
    if (size == 0) return OpSub();
    if (!IsAddressKind(o.right->info.kind)) {
        ScaleIndex(o.right, size);
        return OpSub();
    }
    uint32_t right_size = ExprBaseTypeSize(o.right);
    if (right_size != 0 && right_size != size) IllegalType();
    OpSub();
    ExprStackItem *d = ExprStackTop();
    d->v.integer = static_cast<uint64_t>(static_cast<int64_t>(d->v.integer) / static_cast<int64_t>(size));
}

void OpSegOff() {
    Operands o = TopTwo();
    // Values first: a register ("ss:0x10") is a place until read.
    ExprRValue(o.left);
    ExprRValue(o.right);
    ConvertEntry(o.left, kTypeInteger, kModUnsigned, 2);
    ConvertEntry(o.right, kTypeInteger, kModUnsigned, 4);
    AddressRecord a{static_cast<uint32_t>(o.right->v.integer), static_cast<uint16_t>(o.left->v.integer), 0};
    o.left->info = {6, kTypeAddress, kModFar};
    o.left->v.address = a;
    o.left->type = nullptr;
    Finish(o);
}

void OpConcat() {
    Operands o = TopTwo();
    ExprRValue(o.left);
    ExprRValue(o.right);
    if (o.left->info.kind != kTypeString || o.right->info.kind != kTypeString) IllegalType();
    size_t a = o.left->info.size, b = o.right->info.size;
    char *text = static_cast<char *>(MemAlloc(a + b + 1));
    if (text == nullptr) ReportError(0, LiteralId::NotEnoughMemoryToEvaluateExpression);
    if (a > 0) std::memcpy(text, o.left->string_text + o.left->string_start, a);
    if (b > 0) std::memcpy(text + a, o.right->string_text + o.right->string_start, b);
    text[a + b] = '\0';
    MemFree(o.left->string_text);
    o.left->string_text = text;
    o.left->string_start = 0;
    o.left->info.size = static_cast<uint32_t>(a + b);
    LocationCreateDebugger(&o.left->v.location, text);
    Finish(o);
}

// A pointer to a class cast to a pointer to one of its bases points to
// that base's part of the object: the reader moves the address (through the
// object's virtual-base table for a virtual base). Other pointer casts keep
// the address; a null pointer stays null.
void AdjustClassPointer(ExprStackItem *value, const ExprStackItem *type_entry, const std::vector<uint8_t> &from) {
    constexpr DipStatus kMoved = 0;
    if (from.empty() || type_entry->type == nullptr || value->info.kind != kTypePointer ||
        type_entry->info.kind != kTypePointer || (value->v.address.offset == 0 && value->v.address.segment == 0))
        return;
    size_t bytes = DIPHandleBytes(kHandleType);
    std::vector<uint8_t> derived(bytes), base(bytes);
    auto *source = reinterpret_cast<DipTypeHandle *>(const_cast<uint8_t *>(from.data()));
    auto *d = reinterpret_cast<DipTypeHandle *>(derived.data());
    auto *b = reinterpret_cast<DipTypeHandle *>(base.data());
    TypeInfoRecord dt, bt;
    if (DIPTypeBase(source, d, value->context, nullptr) != 0 || DIPTypeBase(type_entry->type, b, value->context, nullptr) != 0 ||
        DIPTypeInfo(d, value->context, &dt) != 0 || DIPTypeInfo(b, value->context, &bt) != 0 ||
        dt.kind != kTypeStruct || bt.kind != kTypeStruct || DIPTypeCmp(d, b) == 0)
        return;
    AddressRecord moved = value->v.address;
    DipStatus status = DIPTypeThunkAdjust(d, b, value->context, &moved);
    if (status == kMoved) value->v.address = moved;
    else if (status & kDipErrorBit) ReportError(0, LiteralId::IllegalTypeConversion);
}

void OpCast() {
    Operands o = TopTwo();
    ExprRValue(o.right);
    TypeInfoRecord to = o.left->info;
    if (to.kind == kTypeStruct || to.kind == kTypeArray) ReportError(0, LiteralId::IllegalTypeConversion);
    if (ExprTypedArray(o.right) && (o.right->flags & kExprIsLocation)) ExprDecayArray(o.right);
    std::vector<uint8_t> from;
    if (o.right->type != nullptr && o.right->info.kind == kTypePointer) {
        const auto *t = reinterpret_cast<const uint8_t *>(o.right->type);
        from.assign(t, t + DIPHandleBytes(kHandleType));
    }
    ConvertEntryTo(o.right, to);
    AdjustClassPointer(o.right, o.left, from);
    ExprTakeTypeOf(o.right, o.left);
    // The result is the converted right operand in the type entry's place.
    ExprSwapTop(1);
    PopEntry();
}

void OpReinterpret() {
    Operands o = TopTwo();
    ExprLoad(o.right);
    if (!(o.right->flags & kExprIsLocation)) ReportError(0, LiteralId::IllegalTypeConversion);
    // Bytes the debugger holds end where the value does: a wider view would
    // read past them.
    const LocationList &where = o.right->v.location;
    bool in_debugger = where.count > 0 && (where.piece[where.count - 1].kind_offset & kLocationDebuggerMemory);
    if (in_debugger && o.left->info.size > o.right->info.size) ReportError(0, LiteralId::IllegalTypeConversion);
    o.right->info = o.left->info;
    o.right->type = nullptr;
    ExprTakeTypeOf(o.right, o.left);
    // The result is the location, seen as the type entry's type, in its place.
    ExprSwapTop(1);
    PopEntry();
}

void OpComplex() {
    Operands o = TopTwo();
    ExprRValue(o.left);
    ExprRValue(o.right);
    auto real_part = [](const ExprStackItem *e) {
        if (!IsRealOrComplex(e) || (e->info.kind == kTypeComplex && e->v.real[1] != 0)) IllegalType();
        return e->v.real[0];
    };
    long double re = real_part(o.left), im = real_part(o.right);
    o.left->info = {20, kTypeComplex, 0};
    o.left->type = nullptr;
    o.left->v.real[0] = re;
    o.left->v.real[1] = im;
    Finish(o);
}

void OpAssign() {
    Operands o = TopTwo();
    ExprRValue(o.right);
    ExprStackItem *l = o.left;
    if ((l->flags & kExprIsName) && !ExprResolveName(l)) {
        DebuggerVariable *var = CreateDebuggerVariable(l->v.lookup, *o.right);
        if (var == nullptr)
            ReportError(0, LiteralId::CannotCreateSymbol, CountedChars{l->v.lookup.name, l->v.lookup.name_length});
        l->flags &= static_cast<uint8_t>(~kExprIsName);
        l->flags |= kExprIsLocation;
        l->info = var->info;
        l->type = nullptr;
        LocationCreateDebugger(&l->v.location, var->value);
    }
    ExprLoad(l);
    if (!(l->flags & kExprIsLocation)) ReportError(0, LiteralId::CannotTakeTheAddressOfThe);
    uint8_t raw[24] = {};
    if (l->info.kind == kTypeString) {
        if (o.right->info.kind != kTypeString) ReportError(0, LiteralId::IllegalTypeConversion);
        uint32_t n = l->info.size;
        char *text = static_cast<char *>(MemAlloc(n + 1));
        if (text == nullptr) ReportError(0, LiteralId::NotEnoughMemoryToEvaluateExpression);
        uint32_t copy = o.right->info.size < n ? o.right->info.size : n;
        if (copy > 0) std::memcpy(text, o.right->string_text + o.right->string_start, copy);
        std::memset(text + copy, ' ', n - copy);
        LocationList from;
        LocationCreateDebugger(&from, text);
        uint16_t status = LocationAssign(l->v.location, from, n, false);
        MemFree(text);
        if (status != 0) ReportError(0, LiteralId::CannotReadSymbolValue);
    } else if (l->info.kind == kTypeStruct || l->info.kind == kTypeArray) {
        // A whole structure is copied from one of the same type; nothing
        // else has the bytes of one (an array is never assigned whole).
        const ExprStackItem *r = o.right;
        bool same_type = l->type != nullptr && r->type != nullptr && DIPTypeCmp(l->type, r->type) == 0;
        if (l->info.kind != kTypeStruct || r->info.kind != kTypeStruct || r->info.size != l->info.size ||
            !same_type || !(r->flags & kExprIsLocation))
            ReportError(0, LiteralId::IllegalTypeConversion);
        if (LocationAssign(l->v.location, r->v.location, l->info.size, false) != 0)
            ReportError(0, LiteralId::CannotReadSymbolValue);
    } else {
        ConvertEntryTo(o.right, l->info);
        ValueToRaw(o.right, raw);
        LocationList from;
        LocationCreateDebugger(&from, raw);
        if (LocationAssign(l->v.location, from, l->info.size, false) != 0) ReportError(0, LiteralId::CannotReadSymbolValue);
    }
    l->flags &= static_cast<uint8_t>(~kExprIsConstant);
    PopEntry();
}

void OpSubscript() {
    Operands o = TopTwo();
    ExprRValue(o.right);
    ConvertEntry(o.right, kTypeInteger, kModSigned, 4);
    int32_t index = static_cast<int32_t>(o.right->v.integer);
    ExprStackItem *l = o.left;
    ExprLoad(l);
    if (ExprTypedArray(l) && (l->flags & kExprIsLocation)) {
        // The array's own bounds and stride, then its element.
        DipArrayInfo array;
        if (DIPTypeArrayInfo(l->type, l->context, &array, nullptr) != 0) IllegalType();
        if (l->v.location.count != 1 || LocationInDebugger(l->v.location.piece[0])) IllegalType();
        int64_t step = (static_cast<int64_t>(index) - array.low_bound) * static_cast<int64_t>(array.stride);
        AddressRecord at = AddrAddHuge(l->v.location.piece[0].address, static_cast<int32_t>(step));
        Finish(o);
        return ExprBecomeTypedLocation(l, at);
    }
    ExprRValueCore(l);
    if (ExprTypedPointer(l)) {
        uint32_t stride = ExprBaseTypeSize(l);
        MoveAddress(l, static_cast<int32_t>(static_cast<uint32_t>(index) * stride), true);
        Finish(o);
        return ExprBecomeTypedLocation(l, l->v.address);
    }
    if (IsInt(l)) {
        l->v.address = AddressRecord{static_cast<uint32_t>(l->v.integer), 0, 0};
        l->info = {6, kTypeAddress, kModFar};
    }
    if (!IsAddressKind(l->info.kind)) IllegalType();
    uint32_t stride = DefaultIntegerSize();
    MoveAddress(l, static_cast<int32_t>(static_cast<uint32_t>(index) * stride), false);
    Finish(o);
    // The element lies in the program's memory.
    BecomeLocation(l, kTypeInteger, kModUnsigned, stride);
}
