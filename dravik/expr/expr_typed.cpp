// Values that carry a reader's type: the pointee and element types that
// indirection, subscripts and pointer arithmetic step by, pointers made by
// taking an address, and arrays decaying to pointers to their first element.
#include "dravik/expr/expr_typed.h"

#include <cstddef>
#include <cstring>

#include "dravik/h/errors.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/symlookup_names.h"
#include "hosting/dip_manager.h"


namespace {

// Byte size of a 32-bit flat data pointer, the only kind gcc -m32 writes.
constexpr uint16_t kFlatPointerBytes = 4;
// Room for a reader's type handle on the stack.
constexpr size_t kHandleStorage = 256;

void TypeInfoOrFail(ExprStackItem *e) {
    if (DIPTypeInfo(e->type, e->context, &e->info) != 0) ReportError(0, LiteralId::IllegalTypeConversion);
}

}  // namespace

bool ExprTypedPointer(const ExprStackItem *e) { return e->type != nullptr && e->info.kind == kTypePointer; }

bool ExprTypedArray(const ExprStackItem *e) { return e->type != nullptr && e->info.kind == kTypeArray; }

void ExprTakeBaseType(ExprStackItem *e) {
    if (e->type == nullptr) ReportError(0, LiteralId::IllegalTypeForOperation);
    if (DIPTypeBase(e->type, e->type_storage, e->context, nullptr) != 0)
        ReportError(0, LiteralId::PointerHasVoidBaseType);
    e->type = e->type_storage;
    TypeInfoOrFail(e);
    if (e->info.kind == kTypeVoid || e->info.kind == kTypeNone) ReportError(0, LiteralId::PointerHasVoidBaseType);
}

uint32_t ExprBaseTypeSize(const ExprStackItem *e) {
    if (!ExprTypedPointer(e) && !ExprTypedArray(e)) return 0;
    uint8_t storage[kHandleStorage] = {};
    if (DIPHandleBytes(kHandleType) > sizeof storage) ExprFail(0, LiteralId::IllegalTypeForOperation);
    auto *base = reinterpret_cast<DipTypeHandle *>(storage);
    TypeInfoRecord info;
    if (DIPTypeBase(e->type, base, e->context, nullptr) != 0 || DIPTypeInfo(base, e->context, &info) != 0)
        ReportError(0, LiteralId::PointerHasVoidBaseType);
    if (info.kind == kTypeVoid || info.kind == kTypeNone || info.size == 0)
        ReportError(0, LiteralId::PointerHasVoidBaseType);
    return info.size;
}

void ExprMakePointerTo(ExprStackItem *e, const AddressRecord &address) {
    e->v.address = address;
    bool typed = e->type != nullptr &&
                 DIPTypePointerTo(e->type, kModNear, kFlatPointerBytes, e->type_storage) == 0;
    if (typed) {
        e->type = e->type_storage;
        typed = DIPTypeInfo(e->type, e->context, &e->info) == 0;
    }
    if (!typed) {
        e->info = {6, kTypeAddress, kModFar};
        e->type = nullptr;
    }
}

void ExprDecayArray(ExprStackItem *e) {
    AddressRecord first = e->v.location.piece[0].address;
    ExprTakeBaseType(e);
    ExprMakePointerTo(e, first);
    e->flags &= static_cast<uint8_t>(~(kExprIsLocation | kExprDerefDone));
}

void ExprBecomeTypedLocation(ExprStackItem *e, const AddressRecord &address) {
    ExprTakeBaseType(e);
    LocationCreate(&e->v.location, address);
    e->flags = static_cast<uint8_t>((e->flags & ~(kExprIsConstant | kExprIsName | kExprHasSymbol)) | kExprIsLocation |
                                    kExprDerefDone);
}

void ExprPointerType() { ExprPointerTypeForm(kModNear, kFlatPointerBytes); }

void ExprPointerTypeForm(uint8_t modifier, uint16_t size) {
    ExprStackItem *e = ExprStackTop();
    // A pointer to a type the reader does not know could not step by its
    // pointee: it is refused rather than made a pointer to integers.
    if (e->type == nullptr) ExprReaderBaseType(e);
    if (e->type == nullptr || DIPTypePointerTo(e->type, modifier, size, e->type_storage) != 0)
        ReportError(0, LiteralId::IllegalTypeConversion);
    e->type = e->type_storage;
    TypeInfoOrFail(e);
}

void ExprBaseTypeOfTop() { ExprTakeBaseType(ExprStackTop()); }

void ExprTakeTypeOf(ExprStackItem *e, const ExprStackItem *type_entry) {
    if (type_entry->type == nullptr) return;
    std::memcpy(static_cast<void *>(e->type_storage), type_entry->type, DIPHandleBytes(kHandleType));
    e->type = e->type_storage;
    e->info = type_entry->info;
}
