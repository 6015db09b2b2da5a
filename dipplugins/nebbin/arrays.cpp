// Arrays: the element count, stride and bounds of an array record, and of
// each dimension of a multi-dimensional array through its dimension record
// (constant bounds, or bounds kept in variables of the program).
#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

constexpr uint32_t kDimRank = 4, kDimIndexType = 6, kDimBounds = 8; // from the record's length word
constexpr uint16_t kMaxRank = 32; // dimensions followed at most (bad information can nest without end)
constexpr int kMaxNesting = 64;    // arrays of arrays followed at most
constexpr uint32_t kRealAlignment = 4;

// The distance between the elements of an array record of `length` bytes.
// A real or complex element of 80-bit parts is stored in 10 (20) bytes by
// some compilers and padded to the next 4 bytes by others (gcc -m32 keeps a
// long double in 12): the length tells which only when one of the two
// divides it, and an array whose length both divide is refused rather than
// read at a guessed stride. Any other element divides the length exactly.
bool ElementStride(uint32_t length, const TypeInfo &e, uint32_t *stride) {
    constexpr uint32_t kExtendedPart = 10;
    if (e.size == 0) {
        *stride = 0;
        return length == 0;
    }
    bool extended = (e.kind == kind::kReal || e.kind == kind::kComplex) && e.size % kExtendedPart == 0 &&
                    e.size % kRealAlignment != 0;
    if (extended && length != 0) {
        uint32_t padded = (e.size + kRealAlignment - 1) / kRealAlignment * kRealAlignment;
        bool packed_fits = length % e.size == 0, padded_fits = length % padded == 0;
        if (packed_fits == padded_fits) return false;
        *stride = padded_fits ? padded : e.size;
        return true;
    }
    *stride = e.size;
    return length % e.size == 0;
}

int32_t Extend(const uint8_t *p, uint32_t width) {
    switch (width) {
    case 1: return static_cast<int8_t>(p[0]);
    case 2: return static_cast<int16_t>(get16(p));
    default: return static_cast<int32_t>(get32(p));
    }
}

} // namespace

bool IsDimensionLeaf(uint16_t leaf) { return leaf >= cv::kLfDimConU && leaf <= cv::kLfDimVarLU; }

uint16_t Reader::Impl::ReadValue(const LocationList &from, uint32_t size, uint8_t *out) {
    if (!host.assign_location || size > 8) return kErr | 1;
    LocationList into;
    LocationMake(&into, true, Address{}, out);
    return host.assign_location(host.ctx, &into, &from, size);
}

// The value of the bound kept in the symbol of an LF_REFSYM record.
uint16_t Reader::Impl::VariableBound(Image &im, uint16_t refsym, uint32_t width, const void *context, int32_t *out) {
    TypePart t{refsym, 0, 0};
    Record r;
    if (!MapType(im, &t, &r) || r.kind() != cv::kLfRefSym) return kErr | 1;
    NbSym s;
    s.record = t.record + 4; // the symbol record behind the leaf
    s.module = kGlobalModule;
    LocationList where;
    uint16_t st = SymbolLocation(im, s, context, &where);
    if (st != kOk) return st == 3 ? kErr | 1 : st;
    uint8_t value[8] = {};
    if ((st = ReadValue(where, width, value)) != kOk) {
        Status(st);
        return st;
    }
    *out = Extend(value, width);
    return kOk;
}

uint16_t Reader::Impl::DimensionBounds(Image &im, uint16_t dimensions, uint16_t level, const void *context,
                                       int32_t *low, int32_t *high, uint16_t *rank, uint16_t *index_type) {
    TypePart t{dimensions, 0, 0};
    Record d;
    if (!MapType(im, &t, &d) || !IsDimensionLeaf(d.kind())) return kErr | 1;
    uint16_t leaf = d.kind();
    *rank = d.U16(kDimRank);
    *index_type = d.U16(kDimIndexType);
    if (*rank == 0 || *rank > kMaxRank || level >= *rank) return kErr | 1;
    bool with_lower = leaf == cv::kLfDimConLU || leaf == cv::kLfDimVarLU;
    bool variable = leaf == cv::kLfDimVarU || leaf == cv::kLfDimVarLU;
    uint32_t per_level = with_lower ? 2 : 1;
    TypeInfo index;
    uint32_t width = 0;
    uint16_t index_index = *index_type;
    uint32_t entry = kDimBounds + (variable ? 2u : 0u) * per_level * level;
    if (!variable) {
        if (TypeInfoOf(im, {index_index, 0, 0}, context, &index) != kOk) return kErr | 1;
        width = index.size;
        if (width != 1 && width != 2 && width != 4) return kErr | 1;
        entry = kDimBounds + width * per_level * level;
        if (!d.Has(entry + width * per_level)) return kErr | 1;
        // Re-map: the index type's information may have given the pages back.
        if (!MapType(im, &t, &d)) return kErr | 1;
        *low = with_lower ? Extend(d.p + entry, width) : 0;
        *high = Extend(d.p + entry + (with_lower ? width : 0), width);
        return kOk;
    }
    if (!d.Has(entry + 2 * per_level)) return kErr | 1;
    uint16_t lower_symbol = with_lower ? d.U16(entry) : 0, upper_symbol = d.U16(entry + (with_lower ? 2 : 0));
    if (TypeInfoOf(im, {index_index, 0, 0}, context, &index) != kOk) return kErr | 1;
    width = index.size;
    if (width != 1 && width != 2 && width != 4) return kErr | 1;
    *low = 0;
    if (with_lower)
        if (uint16_t st = VariableBound(im, lower_symbol, width, context, low)) return st;
    return VariableBound(im, upper_symbol, width, context, high);
}

uint16_t Reader::Impl::ArrayInfoOf(Image &im, TypePart t, const void *context, ArrayInfo *out, TypePart *index) {
    *out = ArrayInfo{};
    // The information of an array asks for that of its element, which may
    // be an array again: bad information can make that a loop.
    struct Nesting {
        int &depth;
        explicit Nesting(int &d) : depth(++d) {}
        ~Nesting() { --depth; }
    } nesting(type_depth);
    if (type_depth > kMaxNesting) return kErr | 1;
    Record r;
    if (!SkipModifiers(im, &t, &r)) return kErr | 1;
    if (t.index < cv::kFirstTypeIndex) return 1;
    uint16_t leaf = r.kind();
    if (leaf == cv::kLfArray) {
        uint32_t length;
        uint16_t element = r.U16(4), index_type = r.U16(6);
        if (!ReadSize(r.p + 8, r.size - 8, &length)) return kErr | 1;
        TypeInfo e;
        if (uint16_t st = TypeInfoOf(im, {element, 0, 0}, context, &e)) return st;
        uint32_t stride;
        if (!ElementStride(length, e, &stride)) return kErr | 1;
        out->dimensions = 1;
        out->stride = stride;
        out->count = stride ? length / stride : 0;
        if (index) *index = {index_type, 0, 0};
        return kOk;
    }
    if (leaf != cv::kLfDimArray) return 1;
    uint16_t dimensions = r.U16(6);
    int32_t low = 0, high = 0;
    uint16_t rank = 0, index_type = 0;
    if (uint16_t st = DimensionBounds(im, dimensions, t.level, context, &low, &high, &rank, &index_type)) return st;
    int64_t count = int64_t{high} - low + 1;
    if (count < 0 || count > UINT32_MAX) return kErr | 1;
    // Row-major: the elements of this level are the array of the levels
    // below it (its base type).
    TypePart base;
    TypeInfo b;
    if (TypeBase(im, t, &base) != kOk || TypeInfoOf(im, base, context, &b) != kOk) return kErr | 1;
    out->low = low;
    out->count = static_cast<uint32_t>(count);
    out->stride = b.size;
    out->dimensions = static_cast<uint16_t>(rank - t.level);
    if (index) *index = {index_type, 0, 0};
    return kOk;
}

uint16_t Reader::TypeArrayInfo(const uint8_t *image, const uint8_t *type, ArrayInfo *out, uint8_t *index_type,
                               const void *context) {
    *out = ArrayInfo{};
    Image *im = impl_->ImageOf(image);
    if (!im) return kErr | 1;
    TypePart index;
    uint16_t st = impl_->ArrayInfoOf(*im, GetType(type), context, out, &index);
    if (st == kOk && index_type) PutType(index, index_type);
    return st;
}

} // namespace nebbin
