// Types: reserved (primitive) indices, the records of the global types, and
// what the host asks of a type (information, base, walk of all types).
#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

constexpr uint8_t kKindData = 1, kKindAddress = 3, kKindVoid = 4, kKindBool = 5, kKindEnum = 6, kKindChar = 7,
                  kKindInteger = 8, kKindReal = 9, kKindComplex = 10, kKindString = 11, kKindPointer = 12,
                  kKindStruct = 13, kKindArray = 14, kKindFunction = 15;
constexpr uint8_t kNear = 1, kFar = 2, kHuge = 3, kSignedMod = 1, kUnsignedMod = 2, kReferenceMod = 0x10;
constexpr uint32_t kTypeRead = 24;
constexpr int kModifierChain = 64; // modifiers followed at most (bad information can loop)

struct TypePart {
    uint16_t index = 0;
    uint32_t record = 0;
    uint16_t level = 0;
};
TypePart GetType(const uint8_t *p) { return {get16(p), get32(p + 2), get16(p + 6)}; }
void PutType(const TypePart &t, uint8_t *p) {
    bytes::put16(p, t.index);
    bytes::put32(p + 2, t.record);
    bytes::put16(p + 6, t.level);
}

TypeInfo Reserved(uint16_t index) {
    static constexpr struct {
        uint8_t modifier;
        uint32_t size;
    } kPointerModes[] = {{0, 0}, {kNear, 2}, {kFar, 4}, {kHuge, 4}, {kNear, 4}, {kFar, 6}, {kNear, 8}};
    static constexpr uint32_t kRealSizes[] = {4, 8, 10, 16, 6};
    uint16_t mode = (index >> 8) & 7, group = (index >> 4) & 0xF, size_code = index & 7;
    if (mode >= 1 && mode <= 6) return {kPointerModes[mode].size, kKindPointer, kPointerModes[mode].modifier};
    if (mode != 0) return {};
    uint32_t pow = 1u << (size_code & 3);
    switch (group) {
    case 0:
        switch (size_code) {
        case 1: return {6, kKindAddress, 0};
        case 2: return {2, kKindData, 0};
        case 3: return {0, kKindVoid, 0};
        case 4: return {8, kKindData, 0};
        case 5: case 6: return {0, kKindString, 0};
        default: return {};
        }
    case 1: case 2:
        if (size_code > 3) return {};
        return {pow, pow == 1 ? kKindChar : kKindInteger, group == 1 ? kSignedMod : kUnsignedMod};
    case 3: return size_code > 3 ? TypeInfo{} : TypeInfo{pow, kKindBool, 0};
    case 4: return size_code > 4 ? TypeInfo{} : TypeInfo{kRealSizes[size_code], kKindReal, 0};
    case 5: return size_code > 4 ? TypeInfo{} : TypeInfo{2 * kRealSizes[size_code], kKindComplex, 0};
    case 6: return {1, kKindData, 0};
    case 7: {
        if (size_code < 2) return {size_code ? 2u : 1u, kKindChar, 0};
        static constexpr uint32_t kSizes[] = {0, 0, 2, 2, 4, 4, 8, 8};
        return {kSizes[size_code], kKindInteger, (size_code % 2) ? kUnsignedMod : kSignedMod};
    }
    case 15: return {pow, (index & 8) ? kKindData : static_cast<uint8_t>(2), 0};
    default: return {};
    }
}

} // namespace

// A numeric field: its value and its size in bytes; false for leaves the
// format does not define here.
bool ReadNumeric(const uint8_t *p, uint32_t *value, uint32_t *size) {
    uint16_t leaf = get16(p);
    if (leaf < cv::kLfNumeric) return *value = leaf, *size = 2, true;
    switch (leaf) {
    case cv::kLfChar: *value = static_cast<uint32_t>(static_cast<int8_t>(p[2])), *size = 3; return true;
    case cv::kLfShort: *value = static_cast<uint32_t>(static_cast<int16_t>(get16(p + 2))), *size = 4; return true;
    case cv::kLfUShort: *value = get16(p + 2), *size = 4; return true;
    case cv::kLfLong: case cv::kLfULong: *value = get32(p + 2), *size = 6; return true;
    default: return false;
    }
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

namespace {

// The record behind any modifiers; false when it cannot be read.
bool SkipModifiers(Reader::Impl &m, Image &im, TypePart *t, Record *r) {
    for (int i = 0; i < kModifierChain; ++i) {
        if (t->index < cv::kFirstTypeIndex) return true;
        if (t->record == 0) t->record = m.TypeRecordOffset(im, t->index);
        if (t->record == 0 || !m.MapRecord(im, t->record, r, kTypeRead)) return false;
        if (r->kind() != cv::kLfModifier) return true;
        t->index = get16(r->p + 6);
        t->record = 0;
    }
    return false;
}

} // namespace

uint16_t Reader::TypeInfoOf(const uint8_t *image, const uint8_t *type, TypeInfo *out) {
    *out = TypeInfo{};
    Image *im = impl_->ImageOf(image);
    if (!im) return kErr | 1;
    TypePart t = GetType(type);
    Record r;
    for (int depth = 0; depth < kModifierChain; ++depth) {
        if (!SkipModifiers(*impl_, *im, &t, &r)) return kErr | 1;
        if (t.index < cv::kFirstTypeIndex) {
            TypeInfo base = Reserved(t.index);
            out->size = base.size, out->modifier = base.modifier;
            if (out->kind == 0) out->kind = base.kind;
            return kOk;
        }
        const uint8_t *p = r.p + 2; // fields count from the leaf
        uint32_t value, size;
        switch (r.kind()) {
        case cv::kLfPointer: {
            uint16_t attr = get16(p + 2);
            uint8_t ptype = attr & 0x1F;
            out->kind = kKindPointer;
            if (ptype == 0) out->size = 2, out->modifier = kNear;
            else if (ptype == 1 || ptype == 2) out->size = 4, out->modifier = ptype == 1 ? kFar : kHuge;
            else if (ptype <= 9) out->size = (attr & 0x100) ? 4 : 2, out->modifier = kNear;
            else if (ptype == 10) out->size = 4, out->modifier = kNear;
            else if (ptype == 11) out->size = 6, out->modifier = kFar;
            if (((attr >> 5) & 7) == 1) out->modifier = static_cast<uint8_t>(out->modifier + kReferenceMod);
            return kOk;
        }
        case cv::kLfArray:
            if (!ReadNumeric(p + 6, &value, &size)) return kErr | 1;
            *out = {value, kKindArray, 0};
            return kOk;
        case cv::kLfClass: case cv::kLfStructure:
            if (!ReadNumeric(p + 12, &value, &size)) return kErr | 1;
            *out = {value, kKindStruct, 0};
            return kOk;
        case cv::kLfUnion:
            if (!ReadNumeric(p + 8, &value, &size)) return kErr | 1;
            *out = {value, kKindStruct, 0};
            return kOk;
        case cv::kLfEnum:
            out->kind = kKindEnum;
            t = {get16(p + 4), 0, 0};
            continue;
        case cv::kLfProcedure: case cv::kLfMFunction: *out = {0, kKindFunction, 0}; return kOk;
        case cv::kLfLabel: *out = {get16(p + 2) ? 4u : 2u, kKindAddress, 0}; return kOk;
        case cv::kLfBitfield: t = {get16(p + 4), 0, 0}; continue;
        case 0x000B: case 0x000C: case 0x000D: case 0x000F: case 0x0010: case 0x0013: case 0x0014: case 0x0015:
        case cv::kLfArgList: case 0x0202: case 0x0203: case cv::kLfFieldList: case 0x020C: return kOk;
        default: return kErr | 1;
        }
    }
    return kErr | 1;
}

uint16_t Reader::TypeBase(const uint8_t *image, const uint8_t *type, uint8_t *out) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kErr | 1;
    TypePart t = GetType(type);
    Record r;
    for (int depth = 0; depth < kModifierChain; ++depth) {
        if (!SkipModifiers(*impl_, *im, &t, &r)) return kErr | 1;
        if (t.index < cv::kFirstTypeIndex) {
            PutType({static_cast<uint16_t>(t.index & ~0x0700), 0, 0}, out);
            return kOk;
        }
        const uint8_t *p = r.p + 2; // fields count from the leaf
        switch (r.kind()) {
        case cv::kLfPointer: case cv::kLfEnum: PutType({get16(p + 4), 0, 0}, out); return kOk;
        case cv::kLfArray: case cv::kLfProcedure: case cv::kLfMFunction: PutType({get16(p + 2), 0, 0}, out); return kOk;
        case cv::kLfBitfield: t = {get16(p + 4), 0, 0}; continue;
        case 0x020C: PutType(t, out); return kOk;
        case cv::kLfClass: case cv::kLfStructure: case cv::kLfUnion: return kBadParameter;
        default: return (r.kind() >= 0x000B && r.kind() <= 0x0015) || (r.kind() >= 0x0201 && r.kind() <= 0x0204)
                            ? kBadParameter : kErr | 1;
        }
    }
    return kErr | 1;
}

uint16_t Reader::TypeArrayInfo(const uint8_t *image, const uint8_t *type, ArrayInfo *out, uint8_t *index_type) {
    *out = ArrayInfo{};
    Image *im = impl_->ImageOf(image);
    if (!im) return kErr | 1;
    TypePart t = GetType(type);
    Record r;
    if (!SkipModifiers(*impl_, *im, &t, &r)) return kErr | 1;
    if (t.index < cv::kFirstTypeIndex || r.kind() != cv::kLfArray) return 1;
    const uint8_t *p = r.p + 2;
    uint32_t length, size;
    if (!ReadNumeric(p + 6, &length, &size)) return kErr | 1;
    uint8_t element[kTypePartSize] = {};
    bytes::put16(element, get16(p + 2));
    TypeInfo e;
    if (uint16_t st = TypeInfoOf(image, element, &e)) return st;
    out->dimensions = 1;
    out->stride = e.size;
    out->count = e.size ? length / e.size : 0;
    if (index_type) PutType({get16(p + 4), 0, 0}, index_type);
    return kOk;
}

uint16_t Reader::TypeProcInfo(const uint8_t *image, const uint8_t *type, uint8_t *out, uint16_t n) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kErr | 1;
    TypePart t = GetType(type);
    Record r;
    if (!SkipModifiers(*impl_, *im, &t, &r)) return kErr | 1;
    if (t.index < cv::kFirstTypeIndex) return 1;
    const uint8_t *p = r.p + 2;
    uint16_t count, list;
    if (r.kind() == cv::kLfProcedure) count = get16(p + 6), list = get16(p + 8);
    else if (r.kind() == cv::kLfMFunction) count = get16(p + 10), list = get16(p + 12);
    else return 1;
    if (n == 0) {
        PutType({get16(p + 2), 0, 0}, out);
        return kOk;
    }
    if (n > count) return kNoParameter;
    uint32_t at = impl_->TypeRecordOffset(*im, list);
    Record a;
    if (at == 0 || !impl_->MapRecord(*im, at, &a, 8) || a.kind() != cv::kLfArgList) return kErr | 1;
    if (n > get16(a.p + 4) || 6u + 2u * n > a.size) return kErr | 1;
    PutType({get16(a.p + 4 + 2u * n), 0, 0}, out);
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
