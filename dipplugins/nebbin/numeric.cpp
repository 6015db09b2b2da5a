// Numeric fields: the values embedded in type and symbol records (sizes,
// offsets, enumerators, constants), plain u16 below 0x8000 and numeric
// leaves above.
#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

// One numeric leaf: the kind and size of the value that follows it.
struct NumericLeaf {
    uint16_t leaf;
    uint8_t kind;
    uint8_t size;
    bool is_signed;
};
constexpr uint16_t kLfVarString = 0x8010;
constexpr NumericLeaf kLeaves[] = {
    {0x8000, kind::kInteger, 1, true},   {0x8001, kind::kInteger, 2, true},   {0x8002, kind::kInteger, 2, false},
    {0x8003, kind::kInteger, 4, true},   {0x8004, kind::kInteger, 4, false},  {0x8005, kind::kReal, 4, false},
    {0x8006, kind::kReal, 8, false},     {0x8007, kind::kReal, 10, false},    {0x8008, kind::kReal, 16, false},
    {0x8009, kind::kInteger, 8, true},   {0x800A, kind::kInteger, 8, false},  {0x800B, kind::kReal, 6, false},
    {0x800C, kind::kComplex, 8, false},  {0x800D, kind::kComplex, 16, false}, {0x800E, kind::kComplex, 20, false},
    {0x800F, kind::kComplex, 32, false},
};

// Bytes are joined little-endian. A signed value narrower than 8 bytes gets its sign copied
// upward: the single byte 0xFE has bit 7 set, so the or with ~0 << 8 gives 0xFFFFFFFFFFFFFFFE,
// which is -2. The size test also keeps that shift below 64 bits, where it would be undefined.
uint64_t Integer(const uint8_t *p, uint32_t size, bool is_signed) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < size; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    if (is_signed && size < 8 && (v >> (8 * size - 1)) & 1) v |= ~uint64_t{0} << (8 * size);
    return v;
}

} // namespace

// On failure out stays an empty Numeric, since nothing is stored before the room checks pass. On
// success its field member counts the leaf too, so adding it to p steps to whatever follows.
bool ReadNumeric(const uint8_t *p, uint32_t room, Numeric *out) {
    *out = Numeric{};
    if (room < 2) return false;
    uint16_t leaf = get16(p);
    if (leaf < cv::kLfNumeric) {
        *out = {kind::kInteger, 2, 2, p, leaf, false};
        return true;
    }
    if (leaf == kLfVarString) {
        // Testing for 4 bytes first keeps room - 4 from wrapping. A string of length 5 needs room
        // 9 and takes a field of 9.
        if (room < 4 || room - 4 < get16(p + 2)) return false;
        *out = {kind::kString, get16(p + 2), 4u + get16(p + 2), p + 4, 0, false};
        return true;
    }
    for (const NumericLeaf &l : kLeaves) {
        if (l.leaf != leaf) continue;
        if (room - 2 < l.size) return false;
        out->kind = l.kind;
        out->size = l.size;
        out->field = 2u + l.size;
        out->bytes = p + 2;
        out->is_signed = l.is_signed;
        // Reals and complex numbers keep value 0; their content is reached through bytes and size.
        if (l.kind == kind::kInteger) out->value = Integer(p + 2, l.size, l.is_signed);
        return true;
    }
    return false;
}

bool ReadSize(const uint8_t *p, uint32_t room, uint32_t *value, uint32_t *field) {
    Numeric n;
    // Negative numbers fail here as well: leaf 0x8001 with bytes FF FF is sign-extended to
    // 0xFFFFFFFFFFFFFFFF, above UINT32_MAX. A failure leaves *value and *field untouched.
    if (!ReadNumeric(p, room, &n) || n.kind != kind::kInteger || n.value > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(n.value);
    if (field) *field = n.field;
    return true;
}

} // namespace nebbin
