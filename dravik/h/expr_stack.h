// The expression value stack, its entries, and the type classes with the
// conversions between them.
//
// Every expression is worked out on one doubly linked stack of heap entries
// above a static base mark. The grammar's actions push operands and the
// operators combine the top entries into one. Integers are held extended to
// 64 bits by their type's signedness; reals as the 80-bit extended real.
// Every failure reports through ReportError and unwinds; the error handling
// resets the stack, so no entry outlives a failed evaluation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/dip_records.h"
#include "dravik/h/literals.h"

struct DipTypeHandle;
struct DipSymHandle;

enum ExprFlags : uint8_t {
    kExprIsLocation = 0x01,
    kExprIsName = 0x02,
    kExprHasSymbol = 0x04,
    kExprIsMark = 0x08,
    kExprDerefDone = 0x10,
    kExprNameQualified = 0x20,
    kExprIsConstant = 0x40,
};

// The only integer wider than 64 bits: a vector register taken whole. It is
// copied, assigned and printed whole, and refused by every operator and
// conversion that would have to cut it.
inline constexpr uint32_t kWideIntegerSize = 16;

struct ExprValue {
    uint64_t integer = 0;
    uint64_t integer_high = 0;  // bits 64 to 127 of a wide integer
    long double real[2] = {0, 0};  // complex: real part first
    AddressRecord address;
    LocationList location;
    LookupItem lookup;
    struct ExprStackItem *saved_top = nullptr;  // a mark's top
};

struct ExprStackItem {
    ExprStackItem *down = nullptr;
    ExprStackItem *up = nullptr;
    DipTypeHandle *type = nullptr;  // type_storage, or null without a reader type
    TypeInfoRecord info;
    uint8_t flags = 0;
    ExprValue v;
    uint32_t string_start = 0;
    char *string_text = nullptr;  // characters the entry owns
    LocationContext *context = nullptr;
    DipTypeHandle *type_storage = nullptr;
    DipSymHandle *symbol_storage = nullptr;
};

// Unwinds an evaluation after its error was reported (the error routine
// returns only under its continue switch; the evaluation ends all the same).
[[noreturn]] void ExprUnwind();
// Reports a message without arguments and unwinds.
[[noreturn]] void ExprFail(unsigned flags, LiteralId id);

// ---- the stack
ExprStackItem *ExprStackTop();
ExprStackItem *ExprStackBase();
void PushInt(int32_t value);
void PushLiteral64(uint64_t value);
void PushReal(long double value);
void PushI64(int64_t value);
void PushBool(uint16_t value);
void PushAddr(AddressRecord address);
void PushLocation(const TypeInfoRecord *info, const LocationList &location);
void PushString();  // the scanner's collected string
void PushStringText(const char *text, size_t length);
void PushTypeInfo(const TypeInfoRecord &info);
ExprStackItem *PushEmpty();
ExprStackItem *ExprStackEntry(int n);
void ExprMoveTop(int n);
void ExprSwapTop(int n);
void ExprDupTop();
void PopEntry();
void ExprMark();
void ExprUnmark(bool discard);
void ExprStackReset();
// Entries between the base and the top (marks included).
size_t ExprStackDepth();

// Literal typing by size and sign; default_int is the scope's default
// integer size.
TypeInfoRecord LiteralType(uint64_t value, unsigned default_int);
// The default integer size of the current scope in bytes.
unsigned DefaultIntegerSize();
void SetDefaultIntegerSize(unsigned bytes);  // 0: ask the architecture

// ---- loading and values
void ExprLoad(ExprStackItem *entry);
void ExprLoadTop();
void ExprRValue(ExprStackItem *entry);
// Step 1 of the rvalue conversion, without the address-mode test.
void ExprRValueCore(ExprStackItem *entry);
void ExprResultOf(ExprStackItem *result, ExprStackItem *left, ExprStackItem *right);
// The entry `to` takes the context of `from` (shared, one more user),
// releasing the context it had (freed with its last user).
void ShareContext(ExprStackItem *from, ExprStackItem *to);
// The program-wide value-mode counter: 0 is address evaluation.
int &ExprValueMode();

// ---- type classes and conversions
enum ConvClass : uint8_t {
    kInt8, kUint8, kInt16, kUint16, kInt32, kUint32, kInt64, kUint64,
    kReal4, kReal8, kReal10, kCplx8, kCplx16, kCplx20, kString,
    kNear16, kNear32, kFar16, kFar32, kHuge16, kOther,
    kConvClasses
};
ConvClass ConvClassOf(const TypeInfoRecord &info);
ConvClass PromotedClass(ConvClass left, ConvClass right);
TypeInfoRecord ClassType(ConvClass c);
void ConvertEntry(ExprStackItem *entry, uint8_t kind, uint8_t modifier, uint32_t size);
void ConvertEntryTo(ExprStackItem *entry, const TypeInfoRecord &info);
void BalanceOperands(ExprStackItem *left, ExprStackItem *right);
bool IsIntegerKind(uint8_t kind);
bool IsAddressKind(uint8_t kind);
bool IsUnsignedModifier(uint8_t modifier);
bool IsWideInteger(const TypeInfoRecord &info);
// Raw bytes of the entry's type; false for sizes above 20 bytes.
void ValueFromRaw(ExprStackItem *entry, const uint8_t *bytes);
void ValueToRaw(const ExprStackItem *entry, uint8_t *bytes);
// Converts the top to a machine type and writes its bytes into buffer: the
// value is first made an integer, address or real of the type's size, then
// converted from the host's form by the architecture (or written raw when
// it refuses). The top stays.
struct MadTypeInfoRecord;
void ExprToMadValue(uint16_t machine_type, uint8_t *buffer);
void ExprToMadValueOfInfo(const MadTypeInfoRecord &type, uint8_t *buffer);
// The 10-byte form of the evaluator's reals.
void RealToBytes(long double value, uint8_t out[10]);
long double RealFromBytes(const uint8_t in[10]);
// A real to an integer: truncated toward zero; NaN gives 0 and values out
// of range saturate, so no conversion is undefined.
int64_t RealToInt64(long double value);
int RealCompare(long double a, long double b);
// Formats a real with `digits` significant digits; "0" becomes "0.".
size_t RealToText(long double value, int digits, char style, char *buffer, size_t size);
