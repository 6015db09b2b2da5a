// Where a procedure's parameters and result are: the result by the
// procedure's return-description record when it has one, else in the
// registers its result type chooses (register pairs for values wider than a
// register); the parameters on the stack the call service fills.
#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

constexpr uint16_t kNoValue = 0x0013;
constexpr uint16_t kBadConvention = kErr | 0x12;
constexpr uint16_t kBadReturn = kErr | 0x13;

// CodeView register numbers of the results.
constexpr uint16_t kAl = 1, kAx = 9, kDx = 11, kEax = 17, kSt0 = 128, kSt1 = 129;
constexpr uint16_t kAlphaR0 = 42, kAlphaF0 = 10;

// Return-description styles: no value, values in the registers listed.
constexpr uint8_t kReturnVoid = 0, kReturnRegisters = 1;
constexpr uint32_t kReturnStyle = 6, kReturnCount = 7, kReturnList = 8;

bool IsScalar(uint8_t k) {
    return k == kind::kBool || k == kind::kEnum || k == kind::kChar || k == kind::kInteger || k == kind::kPointer;
}

// The registers of a result by its type; the count written, or an error.
uint16_t ResultRegisters(uint16_t family, bool is32, const TypeInfo &t, uint16_t regs[2], uint8_t *count) {
    if (t.kind == kind::kVoid) return kNoValue;
    if (family == 2) {
        if (t.kind == kind::kReal) regs[0] = kAlphaF0;
        else if (IsScalar(t.kind)) regs[0] = kAlphaR0;
        else return kErr | 1;
        *count = 1;
        return kOk;
    }
    if (family != 1) return kErr | 1;
    *count = 1;
    if (t.kind == kind::kReal) {
        regs[0] = kSt0;
        return kOk;
    }
    if (t.kind == kind::kComplex) {
        regs[0] = kSt1, regs[1] = kSt0, *count = 2;
        return kOk;
    }
    if (!IsScalar(t.kind)) return kErr | 1;
    switch (t.size) {
    case 1: regs[0] = kAl; return kOk;
    case 2: regs[0] = kAx; return kOk;
    case 4:
        if (is32) regs[0] = kEax;
        else regs[0] = kDx, regs[1] = kAx, *count = 2;
        return kOk;
    case 6: regs[0] = kDx, regs[1] = kEax, *count = 2; return kOk;
    default: return kErr | 1;
    }
}

} // namespace

// Registers listed most significant first become pieces from the last one,
// which holds the value's lowest bits.
uint16_t Reader::Impl::RegisterList(Image &im, const uint16_t *regs, uint8_t count, const void *context,
                                    LocationList *out) {
    *out = LocationList{};
    if (count == 0 || count > kMaxPieces) return kErr | 1;
    for (uint8_t i = count; i-- > 0;) {
        LocationList one;
        if (uint16_t st = RegisterLocation(im, regs[i], context, &one)) return st;
        if (one.count != 1) return kErr | 1;
        out->piece[out->count++] = one.piece[0];
        out->flags |= one.flags;
    }
    return kOk;
}

uint16_t Reader::SymParmLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out,
                                 uint16_t n) {
    Image *im = impl_->ImageOf(image);
    NbSym s = GetSym(sym);
    Record r;
    if (!im || s.field_list != 0 || !impl_->MapSymbol(*im, s.record, &r) || !IsProcedureKind(r.kind()))
        return kErr | 1;
    bool is32 = (r.kind() & 0xFF00) == 0x0200;
    uint16_t type = r.U16(is32 ? cv::kProc32Type : 26);
    uint32_t behind = s.record + r.size;
    uint8_t convention = 0;
    uint16_t count = 0;
    if (uint16_t st = impl_->ProcedureCallInfo(*im, type, &convention, &count)) return st;
    if (n > count) return kNoParameter;
    if (n >= 1) return convention <= 1 ? kNoParameter : kBadConvention;
    // The result: a return description right behind the procedure decides.
    Record d;
    if (!impl_->MapRecord(*im, behind, &d, kReturnList) ) return kErr | 1;
    if (d.kind() == cv::kSReturn) {
        uint8_t style = d.U8(kReturnStyle);
        if (style == kReturnVoid) return kNoParameter;
        if (style != kReturnRegisters) return kBadReturn;
        uint8_t listed = d.U8(kReturnCount);
        if (listed == 0 || listed > kMaxPieces || !d.Has(kReturnList + listed)) return kBadReturn;
        uint16_t regs[kMaxPieces];
        for (uint8_t i = 0; i < listed; ++i) regs[i] = d.U8(kReturnList + i);
        return impl_->RegisterList(*im, regs, listed, context, out);
    }
    TypePart result;
    TypeInfo ti;
    if (uint16_t st = impl_->TypeBase(*im, {type, 0, 0}, &result)) return st;
    if (uint16_t st = impl_->TypeInfoOf(*im, result, context, &ti)) return st;
    // A structure comes back in memory the caller provides: the call service
    // passes its address first on the stack (the symbol information says so).
    if (ti.kind == kind::kStruct && im->family == 1) return kNoParameter;
    uint16_t regs[2];
    uint8_t listed = 0;
    if (uint16_t st = ResultRegisters(im->family, is32, ti, regs, &listed)) return st;
    return impl_->RegisterList(*im, regs, listed, context, out);
}

} // namespace nebbin
