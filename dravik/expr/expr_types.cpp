// Type classes, the promotion of two operands to a common type, conversions
// of an entry to another type, and values to and from raw bytes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hosting/mad_manager.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/memory.h"
#include "dravik/h/quad_real.h"
#include "hosting/mad_types.h"

namespace {

// Sorts evaluator types into conversion classes, brings two operands to one class, converts
// entries between types and moves values to and from target bytes. ConvClassOf reduces a type
// record to a class number; BalanceOperands looks both numbers up in kPromotion, and ConvertEntry
// then picks the conversion by source and target class. The methods work in place on a stack
// entry, where info says which member of v holds the value, so the two must change together.
// Integers wider than 8 bytes and 16-byte reals have no class and take paths of their own. Machine
// values go through ConvertEntry first and are then handed to the MAD conversion.
constexpr ConvClass i8 = kInt8, u8 = kUint8, i16 = kInt16, u16 = kUint16, i32 = kInt32, u32 = kUint32,
                    i64 = kInt64, u64 = kUint64, r4 = kReal4, r8 = kReal8, r10 = kReal10, c8 = kCplx8,
                    c16 = kCplx16, c20 = kCplx20, st = kString, n16 = kNear16, n32 = kNear32, f16 = kFar16,
                    f32 = kFar32, h16 = kHuge16, ot = kOther;

// Row: the left operand's class; column: the right operand's. Not symmetric.
constexpr ConvClass kPromotion[20][20] = {
    /* i8  */ {i8, u8, i16, u16, i32, u32, i64, u64, r4, r8, r10, c8, c16, c20, ot, n16, n32, f16, f32, h16},
    /* u8  */ {u8, u8, i16, u16, i32, u32, i64, u64, r4, r8, r10, c8, c16, c20, ot, n16, n32, f16, f32, h16},
    /* i16 */ {i16, i16, i16, u16, i32, u32, i64, u64, r4, r8, r10, c8, c16, c20, ot, n16, n32, f16, f32, h16},
    /* u16 */ {u16, u16, u16, u16, i32, u32, i64, u64, r4, r8, r10, c8, c16, c20, ot, n16, n32, f16, f32, h16},
    /* i32 */ {i32, i32, i32, i32, i32, u32, i64, u64, r4, r8, r10, c8, c16, c20, ot, n16, n32, f16, f32, h16},
    /* u32 */ {u32, u32, u32, u32, u32, u32, i64, u64, r4, r8, r10, c8, c16, c20, ot, n16, n32, f16, f32, h16},
    /* i64 */ {i64, i64, i64, i64, i64, u64, i64, u64, r8, r8, r10, c8, c16, c20, ot, n16, n32, f16, f32, h16},
    /* u64 */ {u64, u64, u64, u64, u64, u64, i64, u64, r8, r8, r10, c8, c16, c20, ot, n16, n32, f16, f32, h16},
    /* r4  */ {r4, r4, r4, r4, r4, r4, r8, r8, r4, r8, r10, c8, c16, c20, ot, ot, ot, ot, ot, ot},
    /* r8  */ {r8, r8, r8, r8, r8, r8, r8, r8, r8, r8, r10, c16, c16, c20, ot, ot, ot, ot, ot, ot},
    /* r10 */ {r8, r8, r8, r8, r8, r8, r8, r8, r8, r8, r10, c20, c20, c20, ot, ot, ot, ot, ot, ot},
    /* c8  */ {c8, c8, c8, c8, c8, c8, c16, c16, c8, c16, c20, c8, c16, c20, ot, ot, ot, ot, ot, ot},
    /* c16 */ {c16, c16, c16, c16, c16, c16, c16, c16, c16, c16, c20, c16, c16, c20, ot, ot, ot, ot, ot, ot},
    /* c20 */ {c20, c20, c20, c20, c20, c20, c20, c20, c20, c20, c20, c20, c20, c20, ot, ot, ot, ot, ot, ot},
    /* st  */ {ot, ot, ot, ot, ot, ot, ot, ot, ot, ot, ot, ot, ot, ot, st, ot, ot, ot, ot, ot},
    /* n16 */ {n16, n16, n16, n16, n16, n16, n16, n16, ot, ot, ot, ot, ot, ot, ot, n16, n32, f16, f32, h16},
    /* n32 */ {n32, n32, n32, n32, n32, n32, n32, n32, ot, ot, ot, ot, ot, ot, ot, n32, n32, f16, f32, h16},
    /* f16 */ {f16, f16, f16, f16, f16, f16, f16, f16, ot, ot, ot, ot, ot, ot, ot, f16, f16, f16, f32, h16},
    // (a far 16:32 address stays one beside a 16-bit integer of either sign)
    /* f32 */ {f32, f32, f32, f32, f32, f32, f32, f32, ot, ot, ot, ot, ot, ot, ot, f32, f32, f32, f32, f32},
    /* h16 */ {h16, h16, h16, h16, h16, h16, h16, h16, ot, ot, ot, ot, ot, ot, ot, h16, h16, h16, f32, h16},
};

// Indexed by ConvClass, so the rows must keep the order of the enumerators. The string row's size
// 0 is no real length: BalanceOperands returns before it would convert a string to it.
constexpr TypeInfoRecord kClassTypes[kOther] = {
    {1, kTypeInteger, kModSigned}, {1, kTypeInteger, kModUnsigned}, {2, kTypeInteger, kModSigned},
    {2, kTypeInteger, kModUnsigned}, {4, kTypeInteger, kModSigned}, {4, kTypeInteger, kModUnsigned},
    {8, kTypeInteger, kModSigned}, {8, kTypeInteger, kModUnsigned}, {4, kTypeReal, 0},
    {8, kTypeReal, 0}, {10, kTypeReal, 0}, {8, kTypeComplex, 0},
    {16, kTypeComplex, 0}, {20, kTypeComplex, 0}, {0, kTypeString, 0},
    {2, kTypePointer, kModNear}, {4, kTypePointer, kModNear}, {4, kTypePointer, kModFar},
    {6, kTypePointer, kModFar}, {4, kTypePointer, kModHuge},
};

// The x87 extended real, alone or padded to 12 bytes (the i386 long double).
// A 16-byte real of these programs is IEEE binary128 (_Float128): kept as
// its bytes, written exactly, and refused by arithmetic.
bool IsPaddedExtended(uint32_t size) { return size == 10 || size == 12; }
// Such a value sits in v.real as raw bytes, not as long doubles, so the raw-byte methods must test
// for it before their general real branch.
bool IsQuadReal(const TypeInfoRecord &info) { return info.kind == kTypeReal && info.size == kQuadRealSize; }

// The range tests from here on rest on the order of ConvClass: integers first, then reals,
// complex, string and addresses.
bool IsIntegerClass(ConvClass c) { return c <= kUint64; }
// Integer classes alternate signed and unsigned from 0, so an even number means signed.
bool IsSignedClass(ConvClass c) { return IsIntegerClass(c) && (c % 2) == 0; }
bool IsRealClass(ConvClass c) { return c >= kReal4 && c <= kReal10; }
bool IsComplexClass(ConvClass c) { return c >= kCplx8 && c <= kCplx20; }
bool IsAddressClass(ConvClass c) { return c >= kNear16 && c <= kHuge16; }
// Two classes share each width: 0 and 1 give 1 byte, 2 and 3 give 2, 4 and 5 give 4, 6 and 7 give
// 8.
unsigned IntegerClassBytes(ConvClass c) { return 1u << (c / 2); }

// Cuts v to its low bytes and refills the upper bits from the sign. With one byte, 0xFF becomes -1
// when signed and 255 when unsigned.
uint64_t Extend(uint64_t v, unsigned bytes, bool is_signed) {
    // A shift by 64 bits would be undefined, and a full-width value has nothing to cut.
    if (bytes >= 8) return v;
    unsigned bits = bytes * 8;
    uint64_t mask = (uint64_t{1} << bits) - 1;
    v &= mask;
    if (is_signed && (v >> (bits - 1)) & 1) v |= ~mask;
    return v;
}

// The source value as the host's wide real (reals and complex: the real part).
long double SourceReal(const ExprStackItem *e, ConvClass from) {
    if (IsIntegerClass(from)) {
        // All 64 bits take part: the 80-bit real holds any 64-bit integer exactly.
        return IsSignedClass(from) ? static_cast<long double>(static_cast<int64_t>(e->v.integer))
                                   : static_cast<long double>(e->v.integer);
    }
    return e->v.real[0];
}

// Entries hold reals as long double whatever their type, so a narrower target has to lose its
// extra precision here. As a 4-byte real, 16777217 becomes 16777216.
long double RoundTo(long double v, ConvClass c) {
    if (c == kReal4 || c == kCplx8) return static_cast<float>(v);
    if (c == kReal8 || c == kCplx16) return static_cast<double>(v);
    return v;
}

// Being noreturn, it lets callers use it as a final branch without returning a value afterwards.
[[noreturn]] void Refuse() { ExprFail(0, LiteralId::IllegalTypeConversion); }

// Unsigned targets take reals up to 2^64 - 1, signed ones up to 2^63 - 1.
uint64_t RealToInteger(long double v, bool is_signed) {
    // Negative values and NaN come this way for unsigned targets too. -1.0 becomes all one bits,
    // which ToInteger then cuts to 255 for a one-byte unsigned target.
    if (is_signed || !(v >= 9223372036854775808.0L)) return static_cast<uint64_t>(RealToInt64(v));
    // Casting 2^64 or more to uint64_t would be undefined, so it is clamped to the largest value
    // first.
    return v >= 18446744073709551616.0L ? ~uint64_t{0} : static_cast<uint64_t>(v);
}

// Gets a 64-bit number from the source, then fits it to the target width. Address sources give
// only their offset; the segment is dropped.
void ToInteger(ExprStackItem *e, ConvClass from, ConvClass to) {
    uint64_t v = 0;
    if (IsIntegerClass(from)) v = e->v.integer;
    else if (IsRealClass(from) || IsComplexClass(from)) v = RealToInteger(e->v.real[0], IsSignedClass(to));
    else if (from == kNear16 || from == kFar16 || from == kHuge16) v = e->v.address.offset & 0xFFFF;
    else if (from == kNear32 || from == kFar32) v = e->v.address.offset;
    else Refuse();
    // Narrowing wraps rather than clamps: 300.0 to a one-byte unsigned integer gives 300 & 0xFF =
    // 44, and 200.0 to a signed one gives -56.
    e->v.integer = Extend(v, IntegerClassBytes(to), IsSignedClass(to));
}

// Into a wide integer: another wide one keeps its bits, an integer is
// extended by its own signedness. Nothing converts out of one (that would
// cut it), and reals and addresses do not convert into one.
void ToWideInteger(ExprStackItem *e, const TypeInfoRecord &target) {
    if (!IsWideInteger(target)) Refuse();
    if (!IsWideInteger(e->info)) {
        ConvClass from = ConvClassOf(e->info);
        if (!IsIntegerClass(from)) Refuse();
        bool is_signed = IsSignedClass(from);
        // The low half must be extended before the next line, which reads its top bit as the sign
        // of the whole value.
        e->v.integer = Extend(e->v.integer, IntegerClassBytes(from), is_signed);
        // A signed -1 gets a high half of all ones. An unsigned source gets 0 even when its own
        // top bit is set.
        e->v.integer_high = is_signed && static_cast<int64_t>(e->v.integer) < 0 ? ~uint64_t{0} : 0;
    }
    e->info = target;
    // The handle describes the old type; left in place, the typed-pointer helpers would go on
    // using it.
    e->type = nullptr;
}

// Strings and addresses are refused. A complex source loses its imaginary part when the target is
// real, and a real or integer source gets an imaginary part of 0.
void ToReal(ExprStackItem *e, ConvClass from, ConvClass to) {
    if (!IsIntegerClass(from) && !IsRealClass(from) && !IsComplexClass(from)) Refuse();
    // Both parts are read before either is written, since source and result share v.
    long double re = SourceReal(e, from);
    long double im = IsComplexClass(from) ? e->v.real[1] : 0;
    if (IsRealClass(to)) im = 0;
    e->v.real[0] = RoundTo(re, to);
    e->v.real[1] = RoundTo(im, to);
}

void ToAddress(ExprStackItem *e, ConvClass from, ConvClass to, bool constant) {
    AddressRecord a;
    if (IsAddressClass(from)) {
        a = e->v.address;
    } else if (IsIntegerClass(from)) {
        // Only the low 32 bits become the offset: 0x100000010 gives 0x10.
        a.offset = static_cast<uint32_t>(e->v.integer);
        // A constant 0 is the null address; any other number lies in the
        // program's data segment, which this flat target has as segment 0.
        (void)constant;
    } else {
        Refuse();
    }
    // These classes have 16-bit offsets, so 0x12345 becomes 0x2345. A segment taken from an
    // address source is kept.
    if (to == kNear16 || to == kFar16 || to == kHuge16) a.offset &= 0xFFFF;
    e->v.address = a;
}

}  // namespace

bool IsIntegerKind(uint8_t kind) { return kind >= kTypeBoolean && kind <= kTypeInteger; }
bool IsAddressKind(uint8_t kind) { return kind == kTypeAddress || kind == kTypePointer; }
// Only the low four bits count, and whatever is not kModSigned there is taken as unsigned.
bool IsUnsignedModifier(uint8_t modifier) { return (modifier & 0x0F) != kModSigned; }
bool IsWideInteger(const TypeInfoRecord &info) { return IsIntegerKind(info.kind) && info.size == kWideIntegerSize; }

ConvClass ConvClassOf(const TypeInfoRecord &t) {
    // The largest class, kCplx20, has 20 bytes, and the raw-byte methods set the same limit. It
    // holds for strings as well.
    if (t.size > 20) return kOther;
    switch (t.kind) {
        case kTypeBoolean:
        case kTypeEnum:
        case kTypeChar:
        case kTypeInteger: {
            // Gives the signed class of each width, and the unsigned one follows it: 4 bytes give
            // 4 for signed and 5 for unsigned. Other widths have no class.
            int index = t.size == 1 ? 0 : t.size == 2 ? 2 : t.size == 4 ? 4 : t.size == 8 ? 6 : -1;
            if (index < 0) return kOther;
            return static_cast<ConvClass>(index + (IsUnsignedModifier(t.modifier) ? 1 : 0));
        }
        // Only 10 and 12 bytes count as the extended real. A 16-byte real gets kOther, which is
        // what makes BalanceOperands refuse it.
        case kTypeReal:
            // The 80-bit real padded to 12 or 16 bytes, as x86 compilers store it.
            return t.size == 4 ? kReal4 : t.size == 8 ? kReal8 : IsPaddedExtended(t.size) ? kReal10 : kOther;
        // The size covers both parts, so 8 bytes are two 4-byte reals.
        case kTypeComplex: return t.size == 8 ? kCplx8 : t.size == 16 ? kCplx16 : t.size == 20 ? kCplx20 : kOther;
        case kTypeString: return kString;
        case kTypeAddress:
        case kTypePointer:
            // Far sizes include a 2-byte segment: 4 bytes hold a 16-bit offset, 6 bytes a 32-bit
            // one.
            switch (t.modifier & 0x0F) {
                case kModNear: return t.size == 2 ? kNear16 : t.size == 4 ? kNear32 : kOther;
                case kModFar: return t.size == 4 ? kFar16 : t.size == 6 ? kFar32 : kOther;
                case kModHuge: return t.size == 4 ? kHuge16 : kOther;
                default: return kOther;
            }
        default: return kOther;
    }
}

// The order of the arguments matters: a signed 8-byte left operand with an unsigned 8-byte right
// one gives kUint64, while the reverse gives kInt64.
ConvClass PromotedClass(ConvClass left, ConvClass right) {
    // kOther is one past the last row and column, so it must not reach the table.
    if (left >= kOther || right >= kOther) return kOther;
    return kPromotion[left][right];
}

TypeInfoRecord ClassType(ConvClass c) { return c < kOther ? kClassTypes[c] : TypeInfoRecord{}; }

// Changes the entry in place, and v must already hold its value. A pair of classes with no
// conversion ends in Refuse.
void ConvertEntry(ExprStackItem *e, uint8_t kind, uint8_t modifier, uint32_t size) {
    if (size == 0 && kind == kTypeInteger) size = DefaultIntegerSize();
    // An exact match keeps the reader's type handle, which a real conversion clears at the end.
    if (e->info.kind == kind && e->info.modifier == modifier && e->info.size == size) return;
    TypeInfoRecord target{size, kind, modifier};
    // Must come before the class lookup: a wide integer has no class and would be refused further
    // down.
    if (IsWideInteger(target) || IsWideInteger(e->info)) return ToWideInteger(e, target);
    ConvClass from = ConvClassOf(e->info);
    ConvClass to = ConvClassOf(target);
    // Normalise by the current class.
    if (IsIntegerClass(from)) e->v.integer = Extend(e->v.integer, IntegerClassBytes(from), IsSignedClass(from));
    // Drops whatever lies above a 16-bit offset, so that it cannot show up in a wider target.
    if (from == kNear16 || from == kFar16) e->v.address.offset &= 0xFFFF;
    if (from == kString) {
        if (kind != kTypeString) Refuse();
        // Lengthening pads with blanks: "ab" taken to 5 bytes becomes "ab" and three blanks.
        // Shortening copies nothing and only lowers the size in info.
        if (size > e->info.size) {
            char *text = static_cast<char *>(MemAlloc(size + 1));
            if (text == nullptr) ReportError(0, LiteralId::NotEnoughMemoryToEvaluateExpression);
            LocationList to_loc;
            LocationCreateDebugger(&to_loc, text);
            // Copies through the location, since the text may still lie in the program's memory.
            // The old string_text stays allocated until this is done, as the location may point
            // into it.
            if (e->info.size > 0 && LocationCopy(to_loc, e->v.location, e->info.size, false) != 0) {
                // ReportError does not come back, so the new buffer has to be freed first.
                MemFree(text);
                ReportError(0, LiteralId::CannotReadSymbolValue);
            }
            std::memset(text + e->info.size, ' ', size - e->info.size);
            text[size] = '\0';
            MemFree(e->string_text);
            e->string_text = text;
            // The new buffer holds the text from its first byte, so the old start offset no longer
            // applies.
            e->string_start = 0;
            e->v.location = to_loc;
            e->flags &= static_cast<uint8_t>(~kExprDerefDone);
        }
    }
    if (IsIntegerClass(to)) ToInteger(e, from, to);
    else if (IsRealClass(to) || IsComplexClass(to)) ToReal(e, from, to);
    else if (to == kString) {
        // The text was already adjusted above; only the type record is left to change.
        if (from != kString) Refuse();
    } else if (IsAddressClass(to)) {
        // Reals, complex values and strings do not become addresses.
        if (!IsIntegerClass(from) && !IsAddressClass(from)) Refuse();
        ToAddress(e, from, to, (e->flags & kExprIsConstant) != 0);
    } else {
        Refuse();
    }
    // Written only after the conversion succeeded, so a refusal leaves the old type record in
    // place.
    e->info = target;
    e->type = nullptr;
}

void ConvertEntryTo(ExprStackItem *e, const TypeInfoRecord &info) { ConvertEntry(e, info.kind, info.modifier, info.size); }

// Loads both operands as values and converts whichever differs to the common type. A 2-byte signed
// -1 beside a 4-byte unsigned 1 gives kUint32, so the -1 becomes 0xFFFFFFFF.
void BalanceOperands(ExprStackItem *left, ExprStackItem *right) {
    ExprValueMode()++;
    // The destructor lowers the counter on the error exits too, keeping it in step with the
    // increment above.
    struct Lower {
        ~Lower() { ExprValueMode()--; }
    } lower;
    ExprRValueCore(left);
    ExprRValueCore(right);
    ConvClass lc = ConvClassOf(left->info);
    ConvClass rc = ConvClassOf(right->info);
    // kOther on either side means the operand has no class; the test on common below catches valid
    // classes that do not mix, such as a real and a pointer.
    if (lc == kOther || rc == kOther) ReportError(0, LiteralId::IllegalTypeForOperation);
    ConvClass common = PromotedClass(lc, rc);
    if (common == kOther) ReportError(0, LiteralId::IllegalTypeConversion);
    // An enum whose class is already the common one lends its own type to the result, the left
    // operand before the right.
    TypeInfoRecord target = left->info.kind == kTypeEnum && lc == common     ? left->info
                            : right->info.kind == kTypeEnum && rc == common ? right->info
                                                                             : ClassType(common);
    // Two strings keep their own lengths.
    if (common == kString) return;
    DipTypeHandle *left_type = left->type, *right_type = right->type;
    // Comparing kinds as well turns a character or boolean of the common class into the target's
    // kind. An operand that matches in both is left alone, with its reader type and its size, such
    // as a 12-byte real.
    if (lc != common || left->info.kind != target.kind) ConvertEntryTo(left, target);
    if (rc != common || right->info.kind != target.kind) ConvertEntryTo(right, target);
    (void)left_type;
    (void)right_type;
}

// ---- raw bytes

void ValueFromRaw(ExprStackItem *e, const uint8_t *b) {
    // The entry's info must be set beforehand, as it alone decides how the bytes are read, and b
    // must hold that many. For kinds without a branch below, such as strings, v is left as it was.
    uint32_t size = e->info.size;
    if (size > 20) ReportError(0, LiteralId::IllegalTypeConversion);
    uint8_t kind = e->info.kind;
    if (IsAddressKind(kind)) {
        AddressRecord a;
        if ((e->info.modifier & 0x0F) == kModNear) {
            // Only the low four bytes of an 8-byte near address are kept, and the entry's size is
            // lowered to match.
            if (size == 8) e->info.size = size = 4;
            a.offset = size == 2 ? static_cast<uint32_t>(b[0] | (b[1] << 8)) : 0;
            if (size == 4) std::memcpy(&a.offset, b, 4);
        } else if (size == 4) {
            // The offset comes first, then the segment: bytes 34 12 78 56 give offset 0x1234 and
            // segment 0x5678.
            a.offset = static_cast<uint32_t>(b[0] | (b[1] << 8));
            a.segment = static_cast<uint16_t>(b[2] | (b[3] << 8));
        } else {
            std::memcpy(&a.offset, b, 4);
            a.segment = static_cast<uint16_t>(b[4] | (b[5] << 8));
            // The value now fills 4 bytes of offset and 2 of segment, so the size is brought down
            // to the 6 that ConvClassOf knows.
            if (size == 8) e->info.size = 6;
        }
        e->v.address = a;
    } else if (IsWideInteger(e->info)) {
        // The low half comes first in memory.
        std::memcpy(&e->v.integer, b, 8);
        std::memcpy(&e->v.integer_high, b + 8, 8);
    } else if (IsIntegerKind(kind)) {
        if (size > 8) ReportError(0, LiteralId::IllegalTypeConversion);
        uint64_t v = 0;
        // v starts at zero and the bytes are little-endian, so odd widths work: three bytes FF FF
        // FF in a signed type extend to -1.
        std::memcpy(&v, b, size < 8 ? size : 8);
        e->v.integer = Extend(v, size, !IsUnsignedModifier(e->info.modifier));
    } else if (IsQuadReal(e->info)) {
        // Kept bit for bit; v.real does not hold a usable long double afterwards.
        std::memcpy(e->v.real, b, kQuadRealSize);
    } else if (kind == kTypeReal || kind == kTypeComplex) {
        // A complex value is two equal parts, the real one first, so each is half the size.
        unsigned part = kind == kTypeComplex ? size / 2 : size;
        for (int i = 0; i < (kind == kTypeComplex ? 2 : 1); i++) {
            const uint8_t *p = b + i * part;
            if (part == 4) {
                float f;
                std::memcpy(&f, p, 4);
                e->v.real[i] = f;
            } else if (part == 8) {
                double d;
                std::memcpy(&d, p, 8);
                e->v.real[i] = d;
            } else if (IsPaddedExtended(part)) {
                e->v.real[i] = RealFromBytes(p);
            } else {
                ReportError(0, LiteralId::IllegalTypeConversion);
            }
        }
    }
}

// The reverse of ValueFromRaw: b must have room for the bytes of the entry's type, and the value
// is written in the width that info gives, without conversion.
void ValueToRaw(const ExprStackItem *e, uint8_t *b) {
    uint32_t size = e->info.size;
    if (size > 20) ReportError(0, LiteralId::IllegalTypeConversion);
    uint8_t kind = e->info.kind;
    if (IsAddressKind(kind)) {
        const AddressRecord &a = e->v.address;
        if ((e->info.modifier & 0x0F) == kModNear) {
            std::memcpy(b, &a.offset, size < 4 ? size : 4);
        } else if (size == 4) {
            b[0] = static_cast<uint8_t>(a.offset);
            b[1] = static_cast<uint8_t>(a.offset >> 8);
            b[2] = static_cast<uint8_t>(a.segment);
            b[3] = static_cast<uint8_t>(a.segment >> 8);
        } else {
            // Writes six bytes, a 4-byte offset and then the segment.
            std::memcpy(b, &a.offset, 4);
            b[4] = static_cast<uint8_t>(a.segment);
            b[5] = static_cast<uint8_t>(a.segment >> 8);
        }
    } else if (IsWideInteger(e->info)) {
        std::memcpy(b, &e->v.integer, 8);
        std::memcpy(b + 8, &e->v.integer_high, 8);
    } else if (IsIntegerKind(kind)) {
        if (size > 8) ReportError(0, LiteralId::IllegalTypeConversion);
        // Copies the low bytes, so bits above the type's width are dropped.
        std::memcpy(b, &e->v.integer, size < 8 ? size : 8);
    } else if (IsQuadReal(e->info)) {
        std::memcpy(b, e->v.real, kQuadRealSize);
    } else if (kind == kTypeReal || kind == kTypeComplex) {
        unsigned part = kind == kTypeComplex ? size / 2 : size;
        for (int i = 0; i < (kind == kTypeComplex ? 2 : 1); i++) {
            uint8_t *p = b + i * part;
            if (part == 4) {
                float f = static_cast<float>(e->v.real[i]);
                std::memcpy(p, &f, 4);
            } else if (part == 8) {
                double d = static_cast<double>(e->v.real[i]);
                std::memcpy(p, &d, 8);
            } else if (IsPaddedExtended(part)) {
                // RealToBytes fills only 10 bytes; clearing first gives the last two of a 12-byte
                // real a fixed value.
                std::memset(p, 0, part);
                RealToBytes(e->v.real[i], p);
            }
        }
    } else if (kind == kTypeString && e->string_text != nullptr) {
        // Copies exactly size bytes from string_start and adds no terminator.
        std::memcpy(b, e->string_text + e->string_start, size);
    }
}

// ---- machine types

void ExprToMadValueOfInfo(const MadTypeInfoRecord &type, uint8_t *buffer) {
    // Converts the top entry itself to the machine type's width and kind, lays it out in a host
    // format and lets MADTypeConvert produce the target bytes. The entry stays converted
    // afterwards.
    ExprStackItem *e = ExprStackTop();
    ExprRValue(e);
    uint32_t bytes = type.bits / 8;
    MadTypeInfoRecord host;
    uint8_t value[10] = {};
    switch (type.kind) {
        case kMadTypeInteger:
            // Converting to unsigned at the target width clears the upper bits, so the value can
            // be passed as an 8-byte host integer: -1 for a 32-bit type goes in as 0xFFFFFFFF.
            ConvertEntry(e, kTypeInteger, kModUnsigned, bytes);
            MADHostTypeInfo(kMadTypeInteger, 8, &host);
            std::memcpy(value, &e->v.integer, 8);
            break;
        case kMadTypeAddress: {
            bool segmented = type.address.segment_width != 0;
            ConvertEntry(e, kTypeAddress, segmented ? kModFar : kModNear, bytes);
            // The host size matches the bytes laid out below: 4 of offset, plus 2 of segment when
            // segmented. For a flat address the segment bytes lie outside that size.
            MADHostTypeInfo(kMadTypeAddress, segmented ? 6 : 4, &host);
            std::memcpy(value, &e->v.address.offset, 4);
            std::memcpy(value + 4, &e->v.address.segment, 2);
            break;
        }
        case kMadTypeReal:
            ConvertEntry(e, kTypeReal, 0, bytes);
            // The host side is the 10-byte extended real whatever the target width, which is why
            // value has 10 bytes.
            MADHostTypeInfo(kMadTypeReal, 10, &host);
            RealToBytes(e->v.real[0], value);
            break;
        default: ReportError(0, LiteralId::IllegalTypeConversion);
    }
    // When the conversion reports failure, the entry, already of the target's size, is written in
    // its own layout instead.
    if (MADTypeConvert(&host, value, &type, buffer, 0) != 0) ValueToRaw(e, buffer);
}

void ExprToMadValue(uint16_t machine_type, uint8_t *buffer) {
    MadTypeInfoRecord type;
    MADTypeInfo(machine_type, &type);
    ExprToMadValueOfInfo(type, buffer);
}

// ---- reals

void RealToBytes(long double value, uint8_t out[10]) {
    static_assert(sizeof(long double) >= 10, "the evaluator's reals are the 80-bit extended real");
    // Only the first 10 bytes carry the number; the rest of a long double is padding.
    std::memcpy(out, &value, 10);
}

long double RealFromBytes(const uint8_t in[10]) {
    // Starting from zero gives the bytes beyond the 10 copied ones a definite value.
    long double v = 0;
    std::memcpy(&v, in, 10);
    return v;
}

// Clamps to the int64_t range and otherwise cuts toward zero, so -2.7 gives -2.
int64_t RealToInt64(long double v) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0L) return INT64_MAX;
    if (v <= -9223372036854775808.0L) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Returns 0 also when either side is NaN, since both comparisons are then false.
int RealCompare(long double a, long double b) { return a < b ? -1 : a > b ? 1 : 0; }

// Returns the length of the text in the buffer. size must be at least 1, and style must be a
// floating-point conversion letter such as g.
size_t RealToText(long double value, int digits, char style, char *buffer, size_t size) {
    char format[8] = {'%', '.', '*', 'L', style, 0};
    int n = std::snprintf(buffer, size, format, digits, value);
    if (n < 0) n = 0;
    // A bare zero is written with a point. It needs three bytes with the terminator, hence the
    // size test.
    if (std::strcmp(buffer, "0") == 0 && size > 2) {
        std::strcpy(buffer, "0.");
        n = 2;
    }
    // snprintf returns the length the full text would have had, so a cut text is reported as size
    // - 1.
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}
