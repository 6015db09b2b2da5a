// Types: reserved (primitive) indices, the records of the global types, and
// what the host asks of a type (information, base, procedure parameters,
// based pointers, the walk of all types). Arrays are arrays.cpp's.
#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

constexpr uint32_t kTypeRead = 24;
constexpr int kModifierChain = 64; // modifiers followed at most (bad information can loop)

// The fixed part of each leaf the reader reads (bytes from the leaf word):
// a shorter record is damaged and refused.
struct LeafLeast {
    uint16_t leaf;
    uint8_t least;
};
constexpr LeafLeast kLeafLeast[] = {
    {cv::kLfModifier, 6},  {cv::kLfPointer, 6},    {cv::kLfArray, 8},      {cv::kLfClass, 14},
    {cv::kLfStructure, 14}, {cv::kLfUnion, 10},    {cv::kLfEnum, 10},      {cv::kLfProcedure, 10},
    {cv::kLfMFunction, 18}, {cv::kLfVtShape, 4},   {cv::kLfLabel, 4},      {cv::kLfDimArray, 6},
    {cv::kLfArgList, 4},   {cv::kLfBitfield, 6},   {cv::kLfDimConU, 6},    {cv::kLfDimConLU, 6},
    {cv::kLfDimVarU, 6},   {cv::kLfDimVarLU, 6},   {cv::kLfRefSym, 6},
};

TypeInfo Reserved(uint16_t index) {
    static constexpr struct {
        uint8_t modifier;
        uint32_t size;
    } kPointerModes[] = {{0, 0}, {kind::kNear, 2}, {kind::kFar, 4}, {kind::kHuge, 4},
                         {kind::kNear, 4}, {kind::kFar, 6}, {kind::kNear, 8}};
    static constexpr uint32_t kRealSizes[] = {4, 8, 10, 16, 6};
    uint16_t mode = (index >> 8) & 7, group = (index >> 4) & 0xF, size_code = index & 7;
    if (mode >= 1 && mode <= 6) return {kPointerModes[mode].size, kind::kPointer, kPointerModes[mode].modifier};
    if (mode != 0) return {};
    uint32_t pow = 1u << (size_code & 3);
    switch (group) {
    case 0:
        switch (size_code) {
        case 1: return {6, kind::kAddress, 0};
        case 2: return {2, kind::kData, 0};
        case 3: return {0, kind::kVoid, 0};
        case 4: return {8, kind::kData, 0};
        case 5: case 6: return {0, kind::kString, 0};
        default: return {};
        }
    case 1: case 2:
        if (size_code > 3) return {};
        return {pow, pow == 1 ? kind::kChar : kind::kInteger, group == 1 ? kind::kSigned : kind::kUnsigned};
    case 3: return size_code > 3 ? TypeInfo{} : TypeInfo{pow, kind::kBool, 0};
    case 4: return size_code > 4 ? TypeInfo{} : TypeInfo{kRealSizes[size_code], kind::kReal, 0};
    case 5: return size_code > 4 ? TypeInfo{} : TypeInfo{2 * kRealSizes[size_code], kind::kComplex, 0};
    case 6: return {1, kind::kData, 0};
    case 7: {
        if (size_code < 2) return {size_code ? 2u : 1u, kind::kChar, 0};
        static constexpr uint32_t kSizes[] = {0, 0, 2, 2, 4, 4, 8, 8};
        return {kSizes[size_code], kind::kInteger, (size_code % 2) ? kind::kUnsigned : kind::kSigned};
    }
    case 15: return {pow, (index & 8) ? kind::kData : static_cast<uint8_t>(2), 0};
    default: return {};
    }
}

bool IsOpaqueLeaf(uint16_t leaf) {
    switch (leaf) {
    case 0x000B: case 0x000C: case 0x000D: case 0x000F: case 0x0010: case 0x0013: case 0x0014: case 0x0015:
    case cv::kLfArgList: case 0x0202: case 0x0203: case cv::kLfFieldList: return true;
    default: return false;
    }
}

// The pointer record's kind and size from its attribute word.
TypeInfo PointerInfo(uint16_t attr) {
    constexpr uint16_t kPointerType = 0x1F, kModeShift = 5, kModeReference = 1, kBasedWide = 0x100;
    TypeInfo out{0, kind::kPointer, 0};
    uint8_t ptype = attr & kPointerType;
    if (ptype == 0) out.size = 2, out.modifier = kind::kNear;
    else if (ptype == 1 || ptype == 2) out.size = 4, out.modifier = ptype == 1 ? kind::kFar : kind::kHuge;
    else if (ptype <= 9) out.size = (attr & kBasedWide) ? 4 : 2, out.modifier = kind::kNear;
    else if (ptype == 10) out.size = 4, out.modifier = kind::kNear;
    else if (ptype == 11) out.size = 6, out.modifier = kind::kFar;
    if (((attr >> kModeShift) & 7) == kModeReference) out.modifier = static_cast<uint8_t>(out.modifier + kind::kReference);
    return out;
}

} // namespace

TypePart GetType(const uint8_t *p) { return {get16(p), get32(p + 2), get16(p + 6)}; }
void PutType(const TypePart &t, uint8_t *p) {
    bytes::put16(p, t.index);
    bytes::put32(p + 2, t.record);
    bytes::put16(p + 6, t.level);
}

bool LeafLongEnough(uint16_t leaf, uint32_t leaf_size) {
    for (const LeafLeast &l : kLeafLeast)
        if (l.leaf == leaf) return leaf_size >= l.least;
    return true;
}

uint32_t Reader::Impl::TypeRecordOffset(Image &im, uint16_t index) {
    if (index < cv::kFirstTypeIndex || im.first_type == 0) return 0;
    uint32_t i = index - cv::kFirstTypeIndex;
    if (i >= im.type_count) return 0;
    const uint8_t *p = MapRange(im, im.first_type - 4 * im.type_count + 4 * i, 4);
    if (!p) return 0;
    uint64_t at = uint64_t{im.first_type} + get32(p);
    return at < im.block_size ? static_cast<uint32_t>(at) : 0;
}

bool Reader::Impl::MapType(Image &im, TypePart *t, Record *r) {
    if (t->record == 0) t->record = TypeRecordOffset(im, t->index);
    if (t->record == 0 || !MapRecord(im, t->record, r, kTypeRead)) return false;
    return LeafLongEnough(r->kind(), r->size - 2);
}

bool Reader::Impl::SkipModifiers(Image &im, TypePart *t, Record *r) {
    for (int i = 0; i < kModifierChain; ++i) {
        if (t->index < cv::kFirstTypeIndex) return true;
        if (!MapType(im, t, r)) return false;
        if (r->kind() != cv::kLfModifier) return true;
        *t = {r->U16(6), 0, 0};
    }
    return false;
}

uint16_t Reader::Impl::TypeInfoOf(Image &im, TypePart t, const void *context, TypeInfo *out) {
    *out = TypeInfo{};
    Record r;
    for (int depth = 0; depth < kModifierChain; ++depth) {
        if (!SkipModifiers(im, &t, &r)) return kErr | 1;
        if (t.index < cv::kFirstTypeIndex) {
            TypeInfo base = Reserved(t.index);
            out->size = base.size, out->modifier = base.modifier;
            if (out->kind == 0) out->kind = base.kind;
            return kOk;
        }
        uint16_t leaf = r.kind();
        uint32_t value;
        switch (leaf) {
        case cv::kLfPointer: *out = PointerInfo(r.U16(4)); return kOk;
        case cv::kLfArray:
            if (!ReadSize(r.p + 8, r.size - 8, &value)) return kErr | 1;
            *out = {value, kind::kArray, 0};
            return kOk;
        case cv::kLfClass: case cv::kLfStructure:
            if (!ReadSize(r.p + 14, r.size - 14, &value)) return kErr | 1;
            *out = {value, kind::kStruct, 0};
            return kOk;
        case cv::kLfUnion:
            if (!ReadSize(r.p + 10, r.size - 10, &value)) return kErr | 1;
            *out = {value, kind::kStruct, 0};
            return kOk;
        case cv::kLfEnum:
            out->kind = kind::kEnum;
            t = {r.U16(6), 0, 0};
            continue;
        case cv::kLfProcedure: case cv::kLfMFunction: *out = {0, kind::kFunction, 0}; return kOk;
        case cv::kLfLabel: *out = {r.U16(4) ? 4u : 2u, kind::kAddress, 0}; return kOk;
        case cv::kLfDimArray: {
            ArrayInfo a;
            if (uint16_t st = ArrayInfoOf(im, t, context, &a, nullptr)) return st & kErr ? st : kErr | 1;
            uint64_t size = uint64_t{a.count} * a.stride;
            if (size > UINT32_MAX) return kErr | 1;
            *out = {static_cast<uint32_t>(size), kind::kArray, 0};
            return kOk;
        }
        case cv::kLfBitfield: t = {r.U16(6), 0, 0}; continue;
        case cv::kLfRefSym: return kOk;
        default: return IsOpaqueLeaf(leaf) ? kOk : kErr | 1;
        }
    }
    return kErr | 1;
}

uint16_t Reader::TypeInfoOf(const uint8_t *image, const uint8_t *type, TypeInfo *out, const void *context) {
    *out = TypeInfo{};
    Image *im = impl_->ImageOf(image);
    return im ? impl_->TypeInfoOf(*im, GetType(type), context, out) : kErr | 1;
}

uint16_t Reader::Impl::TypeBase(Image &im, TypePart t, TypePart *out) {
    Record r;
    for (int depth = 0; depth < kModifierChain; ++depth) {
        if (!SkipModifiers(im, &t, &r)) return kErr | 1;
        if (t.index < cv::kFirstTypeIndex) {
            *out = {static_cast<uint16_t>(t.index & ~0x0700), 0, 0};
            return kOk;
        }
        uint16_t leaf = r.kind();
        switch (leaf) {
        case cv::kLfPointer: case cv::kLfEnum: *out = {r.U16(6), 0, 0}; return kOk;
        case cv::kLfArray: case cv::kLfProcedure: case cv::kLfMFunction: *out = {r.U16(4), 0, 0}; return kOk;
        case cv::kLfDimArray: {
            // One dimension stripped per step; the element behind the last.
            uint16_t element = r.U16(4);
            TypePart dims{r.U16(6), 0, 0};
            Record d;
            if (!MapType(im, &dims, &d) || !IsDimensionLeaf(d.kind())) return kErr | 1;
            uint16_t rank = d.U16(4);
            if (t.level + 1u < rank) *out = {t.index, t.record, static_cast<uint16_t>(t.level + 1)};
            else *out = {element, 0, 0};
            return kOk;
        }
        case cv::kLfBitfield: t = {r.U16(6), 0, 0}; continue;
        case cv::kLfRefSym: *out = t; return kOk;
        case cv::kLfClass: case cv::kLfStructure: case cv::kLfUnion: return kBadParameter;
        default:
            return (leaf >= 0x000B && leaf <= 0x0015) || (leaf >= cv::kLfArgList && leaf <= cv::kLfFieldList)
                       ? kBadParameter : kErr | 1;
        }
    }
    return kErr | 1;
}

uint16_t Reader::TypeBase(const uint8_t *image, const uint8_t *type, uint8_t *out) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kErr | 1;
    TypePart base;
    uint16_t st = impl_->TypeBase(*im, GetType(type), &base);
    if (st == kOk) PutType(base, out);
    return st;
}

uint16_t Reader::TypeProcInfo(const uint8_t *image, const uint8_t *type, uint8_t *out, uint16_t n) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kErr | 1;
    TypePart t = GetType(type);
    Record r;
    if (!impl_->SkipModifiers(*im, &t, &r)) return kErr | 1;
    if (t.index < cv::kFirstTypeIndex) return 1;
    uint16_t count, list;
    if (r.kind() == cv::kLfProcedure) count = r.U16(8), list = r.U16(10);
    else if (r.kind() == cv::kLfMFunction) count = r.U16(12), list = r.U16(14);
    else return 1;
    if (n == 0) {
        PutType({r.U16(4), 0, 0}, out);
        return kOk;
    }
    if (n > count) return kNoParameter;
    TypePart args{list, 0, 0};
    Record a;
    if (!impl_->MapType(*im, &args, &a) || a.kind() != cv::kLfArgList) return kErr | 1;
    if (n > a.U16(4) || 6u + 2u * n > a.size) return kErr | 1;
    PutType({a.U16(4 + 2u * n), 0, 0}, out);
    return kOk;
}

uint16_t Reader::Impl::ProcedureCallInfo(Image &im, uint16_t index, uint8_t *convention, uint16_t *count) {
    TypePart t{index, 0, 0};
    Record r;
    if (index < cv::kFirstTypeIndex) return 1;
    if (!MapType(im, &t, &r)) return kErr | 1;
    if (r.kind() == cv::kLfProcedure) *convention = r.U8(6), *count = r.U16(8);
    else if (r.kind() == cv::kLfMFunction) *convention = r.U8(10), *count = r.U16(12);
    else return 1;
    return kOk;
}

// Based pointers: the address their offsets count from.
uint16_t Reader::TypePtrAddrSpace(const uint8_t *image, const uint8_t *type, const void *context, Address *a) {
    constexpr uint8_t kBasedOnSegment = 3, kBasedOnValue = 4, kBasedOnSegmentValue = 5, kBasedOnAddress = 6,
                      kBasedOnSegmentOf = 7, kBasedOnType = 8, kBasedOnSelf = 9;
    constexpr uint32_t kVariant = 8; // the pointer record's variant part, behind its type index
    Image *im = impl_->ImageOf(image);
    if (!im) return 1;
    TypePart t = GetType(type);
    Record r;
    if (!impl_->SkipModifiers(*im, &t, &r)) return kErr | 1;
    if (t.index < cv::kFirstTypeIndex || r.kind() != cv::kLfPointer) return 1;
    uint8_t ptype = r.U16(4) & 0x1F;
    if (ptype == kBasedOnSegment) {
        if (!r.Has(kVariant + 2)) return kErr | 1;
        *a = impl_->MapSegmentAddress(*im, 0, r.U16(kVariant));
        return kOk;
    }
    if (ptype == kBasedOnType || ptype == kBasedOnSelf) return kOk;
    if (ptype < kBasedOnValue || ptype > kBasedOnSegmentOf) return 1;
    // The record carries a copy of the base symbol's record.
    NbSym base;
    base.record = t.record + kVariant;
    base.module = kGlobalModule;
    LocationList where;
    if (uint16_t st = impl_->SymbolLocation(*im, base, context, &where)) return st == 3 ? kErr | 1 : st;
    if (ptype == kBasedOnAddress || ptype == kBasedOnSegmentOf) {
        if (where.count != 1 || InDebugger(where.piece[0])) return kErr | 1;
        *a = where.piece[0].address;
        if (ptype == kBasedOnSegmentOf) a->offset = 0;
        return kOk;
    }
    uint8_t symbol_type[kTypePartSize];
    TypeInfo ti;
    if (impl_->SymbolType(*im, base, symbol_type) != kOk || impl_->TypeInfoOf(*im, GetType(symbol_type), context, &ti))
        return kErr | 1;
    uint8_t value[8] = {};
    uint32_t size = ti.kind == kind::kPointer ? ti.size : ti.size > 2 ? 2 : ti.size;
    if ((ti.kind == kind::kPointer && size != 4 && size != 6) || size == 0) return kErr | 1;
    if (uint16_t st = impl_->ReadValue(where, size, value)) {
        impl_->Status(st);
        return st;
    }
    if (ti.kind == kind::kPointer && size == 4) a->offset = get16(value), a->segment = get16(value + 2);
    else if (ti.kind == kind::kPointer) a->offset = get32(value), a->segment = get16(value + 4);
    else a->offset = 0, a->segment = get16(value);
    if (ptype == kBasedOnSegmentValue) a->offset = 0;
    return kOk;
}

int Reader::WalkTypeList(const uint8_t *image, uint16_t module, TypeWalk walk, uint8_t *type, void *data) {
    Image *im = impl_->ImageOf(image);
    if (!im || module != kGlobalModule) return 0;
    for (uint32_t i = 0; i < im->type_count && i < 0x10000u - cv::kFirstTypeIndex; ++i) {
        uint16_t index = static_cast<uint16_t>(cv::kFirstTypeIndex + i);
        uint32_t at = impl_->TypeRecordOffset(*im, index);
        if (at == 0) return 2;
        PutType({index, at, 0}, type);
        if (int r = walk(data, type)) return r;
    }
    return 0;
}

int16_t Reader::TypeCmp(const uint8_t *a, const uint8_t *b) {
    return static_cast<int16_t>(GetType(a).index - GetType(b).index);
}

} // namespace nebbin
