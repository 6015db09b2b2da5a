// The expression evaluator in process: literal typing, type classes and
// conversions, the value stack, the location copier, operators, and the
// dbg$ and created variables through the Print command and the default
// language's syntax file.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "hosting/mad_types.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/memory.h"
#include "dravik/h/opers_ops.h"
#include "dravik/h/prs_actions.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/symlookup_names.h"
#include "dravik/tests/engine_fixture.h"
#include "dravik/tests/prs_files.h"

namespace {

// Two types match when size, kind and modifier all agree, so a 4-byte signed integer differs from
// a 4-byte unsigned one.
bool SameType(const TypeInfoRecord &a, const TypeInfoRecord &b) {
    return a.size == b.size && a.kind == b.kind && a.modifier == b.modifier;
}

// Gives a test the "cpp" syntax image, a default integer size of 4 and no created variables. The
// base class is set up first and torn down last, so the stack and variable calls here run inside
// its lifetime. Print goes through the whole command path, while ErrorOf runs a piece of code
// directly and catches the error it raises.
class ExprTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::vector<uint8_t> prs = ReadPrs("cpp");
        // If the image is refused, the assert leaves SetUp at once and the two settings below are
        // not made.
        ASSERT_TRUE(LoadSyntaxImage(prs.data(), prs.size()));
        SetDefaultIntegerSize(4);
        FreeCreatedVariables();
    }
    void TearDown() override {
        // The value stack outlives a test. Entries left behind would upset the next test's depth
        // checks, which count from an empty stack.
        ExprStackReset();
        FreeCreatedVariables();
        SetDefaultIntegerSize(0);
        EngineTest::TearDown();
    }
    // The log line or error text one print command gives.
    std::string Print(const std::string &expression) {
        // Cleared first, so that a line or error from an earlier command cannot be taken for this
        // one's result.
        TestShown() = {};
        Run("print " + expression);
        // An error wins over any log line. Only the first error counts, cut at its first line
        // break; without a break, find gives npos and substr keeps the whole text.
        if (!Errors().empty()) return "error: " + Errors().front().substr(0, Errors().front().find('\n'));
        // One print command can log several values, as in "a = a + 1, a"; the last one is
        // returned.
        return TestShown().log.empty() ? "" : TestShown().log.back();
    }
    // Runs f under an error frame; the error text, or "" when none.
    template <class F>
    std::string ErrorOf(F f) {
        TestShown() = {};
        SpawnCall([&f] { f(); });
        // Unlike Print, this gives the first error whole and without the "error: " prefix.
        return Errors().empty() ? "" : Errors().front();
    }
};


// The rows follow one rule: start at the default size, widen until the value fits, and take
// unsigned when the top bit of that width is set. 40000 is above 32767 but fits in 16 bits, so a
// default of 2 gives a 2-byte unsigned and a default of 4 gives a 4-byte signed. 0x10000 no longer
// fits in 2 bytes and becomes a 4-byte signed.
TEST(LiteralType, BySizeAndSign) {
    struct Case {
        uint64_t value;
        unsigned default_int;
        TypeInfoRecord type;
    } cases[] = {
        {40000, 2, {2, kTypeInteger, kModUnsigned}},
        {40000, 4, {4, kTypeInteger, kModSigned}},
        {0x7FFF, 2, {2, kTypeInteger, kModSigned}},
        {0x10000, 2, {4, kTypeInteger, kModSigned}},
        {0x7FFFFFFF, 4, {4, kTypeInteger, kModSigned}},
        {0x80000000u, 4, {4, kTypeInteger, kModUnsigned}},
        {uint64_t{1} << 40, 4, {8, kTypeInteger, kModSigned}},
        {~uint64_t{0}, 4, {8, kTypeInteger, kModUnsigned}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(SameType(LiteralType(c.value, c.default_int), c.type)) << c.value << " with " << c.default_int;
}

TEST(TypeClasses, ClassesAndTheAsymmetricPromotion) {
    // A size that has no class of its own falls to kOther, here a 3-byte integer and below a
    // 24-byte complex.
    EXPECT_EQ(ConvClassOf({3, kTypeInteger, kModSigned}), kOther);
    // Six bytes are a 4-byte offset and a 2-byte segment, hence the 32-bit far class.
    EXPECT_EQ(ConvClassOf({6, kTypePointer, kModFar}), kFar32);
    EXPECT_EQ(ConvClassOf({10, kTypeReal, 0}), kReal10);
    EXPECT_EQ(ConvClassOf({24, kTypeComplex, 0}), kOther);
    EXPECT_EQ(ConvClassOf({1, kTypeBoolean, 0}), kUint8);
    // The order of the arguments matters. With kInt64 first the result is unsigned, and with the
    // same two classes swapped it is signed, so a caller must not exchange its operands before
    // asking.
    EXPECT_EQ(PromotedClass(kInt64, kUint32), kUint64);
    EXPECT_EQ(PromotedClass(kUint32, kInt64), kInt64);
    // The same asymmetry for reals: a 10-byte real on the left of an integer drops to 8 bytes, on
    // the right it keeps its width.
    EXPECT_EQ(PromotedClass(kReal10, kInt32), kReal8);
    EXPECT_EQ(PromotedClass(kInt32, kReal10), kReal10);
    EXPECT_EQ(PromotedClass(kFar32, kUint16), kFar32);  // as with every other integer
    EXPECT_EQ(PromotedClass(kFar16, kUint16), kFar16);
    // A string and an integer have no common class.
    EXPECT_EQ(PromotedClass(kString, kInt8), kOther);
}

// An extended real has a 64-bit significand, so it holds these integers without rounding and the
// comparisons can be exact. A double, with 53 bits, would turn 0x8000000000000001 into
// 0x8000000000000000.
TEST_F(ExprTest, SixtyFourBitIntegersBecomeRealsExactly) {
    for (uint64_t v : {uint64_t{0x8000000000000001u}, uint64_t{0x123456789ABCDEF1u}, ~uint64_t{0}}) {
        PushLiteral64(v);
        ConvertEntry(ExprStackTop(), kTypeReal, 0, 10);
        EXPECT_EQ(ExprStackTop()->v.real[0], static_cast<long double>(v));
        // The way back must be unsigned: all three values have more than 62 bits, and two of them
        // have the top bit set, which a signed conversion could not represent.
        ConvertEntry(ExprStackTop(), kTypeInteger, kModUnsigned, 8);
        EXPECT_EQ(ExprStackTop()->v.integer, v);
        PopEntry();
    }
    // The negative case takes the signed path. Its magnitude is below 2^63, so it fits both the
    // integer and the significand.
    PushI64(-0x7123456789ABCDEF);
    ConvertEntry(ExprStackTop(), kTypeReal, 0, 10);
    EXPECT_EQ(ExprStackTop()->v.real[0], -0x7123456789ABCDEF);
    PopEntry();
}

TEST_F(ExprTest, NanStaysNanThroughEveryRealWidthAndGivesZeroAsAnInteger) {
    PushReal(std::numeric_limits<long double>::quiet_NaN());
    // Each conversion starts from the result of the one before, so the NaN goes through 8, then 4,
    // then 10 bytes. The order also leaves the entry 10 bytes wide, which is the size of the raw
    // buffer below.
    for (uint32_t size : {8u, 4u, 10u}) {
        ConvertEntry(ExprStackTop(), kTypeReal, 0, size);
        EXPECT_TRUE(std::isnan(ExprStackTop()->v.real[0])) << size;
    }
    uint8_t raw[10];
    ValueToRaw(ExprStackTop(), raw);
    // Reads the bytes back into the entry they came from, so the NaN has to survive its memory
    // form too.
    ValueFromRaw(ExprStackTop(), raw);
    EXPECT_TRUE(std::isnan(ExprStackTop()->v.real[0]));
    // C++ leaves the conversion of a NaN to an integer undefined, so the zero has to be a
    // deliberate result and not whatever the processor gives.
    ConvertEntry(ExprStackTop(), kTypeInteger, kModSigned, 4);
    EXPECT_EQ(ExprStackTop()->v.integer, 0u);
    // A real zero prints with its point and no digits after it, which sets it apart from the
    // integer 0.
    EXPECT_EQ(Print("(1.5 - 1.5) * 2"), "0.");
}

TEST_F(ExprTest, StringsGrowWithBlanks) {
    PushStringText("ab", 2);
    // Growing from 2 to 5 characters adds three blanks at the end; the text already there stays in
    // front.
    ConvertEntry(ExprStackTop(), kTypeString, 0, 5);
    EXPECT_EQ(std::string(ExprStackTop()->string_text, 5), "ab   ");
    // The command holds a backslash and a t, which the language's string syntax turns into one
    // tab. Print shows strings in single quotes whatever quotes were typed.
    EXPECT_EQ(Print("\"x\\ty\""), "'x\ty'");
    // Trailing blanks do not count in a comparison, which agrees with the padding above.
    EXPECT_EQ(Print("\"ab\" == \"ab  \""), "1");
    EXPECT_EQ(Print("\"open"), "error: Expecting closing quote.");
}

TEST_F(ExprTest, StackEntriesMarksAndDuplicates) {
    // Entries are counted from the top, with 0 as the top itself. Asking for one that is not there
    // raises an internal error and returns no pointer.
    EXPECT_EQ(ErrorOf([] { ExprStackEntry(1); }), "*** INTERNAL *** error:Internal error #3.");
    PushStringText("abc", 3);
    ExprDupTop();
    ExprStackItem *copy = ExprStackTop();
    // The duplicate needs its own text. If both entries pointed at one buffer, popping the first
    // would leave the second with a dangling pointer.
    ASSERT_NE(copy->string_text, ExprStackEntry(1)->string_text);
    // Brings the original to the top, so the pop removes it and the checks below read the copy
    // after its source is gone.
    ExprSwapTop(1);
    PopEntry();
    EXPECT_EQ(std::string(ExprStackTop()->string_text), "abc");
    // The copy's location must point at the copy's own text, not at the text of the popped
    // original.
    EXPECT_EQ(ExprStackTop()->v.location.piece[0].memory, ExprStackTop()->string_text);
    PopEntry();

    PushInt(1);
    ExprMark();
    PushInt(2);
    PushInt(3);
    // With false the mark goes but the entries pushed since it stay, so 3, 2 and 1 are again
    // reachable from the top down.
    ExprUnmark(false);
    EXPECT_EQ(ExprStackEntry(0)->v.integer, 3u);
    EXPECT_EQ(ExprStackEntry(1)->v.integer, 2u);
    EXPECT_EQ(ExprStackEntry(2)->v.integer, 1u);
    ExprMark();
    PushInt(4);
    // With true the entries above the mark go with it: the 4 is dropped and the 3 is on top again.
    ExprUnmark(true);
    EXPECT_EQ(ExprStackTop()->v.integer, 3u);
    EXPECT_EQ(ExprStackDepth(), 3u);
}

// Entries share a context by counting its users: the target's own context
// goes with its last user, the shared one with the last entry holding it
// (the sanitizer build sees a leak or a double free).
LocationContext *GiveNewContext(ExprStackItem *e) {
    // The memory comes from MemAlloc and the object is built in place, because the engine, not
    // this test, releases the context when its last user goes.
    auto *c = static_cast<LocationContext *>(MemAlloc(sizeof(LocationContext)));
    new (c) LocationContext();
    // The count starts at one for the entry that receives it. That entry must not hold a context
    // already, since the pointer is simply overwritten.
    c->references = 1;
    e->context = c;
    return c;
}

TEST_F(ExprTest, EntriesShareAContextAndReleaseTheirOwn) {
    PushInt(1);
    LocationContext *shared = GiveNewContext(ExprStackTop());
    PushInt(2);
    LocationContext *own = GiveNewContext(ExprStackTop());
    ASSERT_NE(own, shared);
    // The top entry gives up its own context, whose only user it was, and joins the one below: the
    // count goes from 1 to 2. The pointer own must not be read after this.
    ShareContext(ExprStackEntry(1), ExprStackTop());
    EXPECT_EQ(ExprStackTop()->context, shared);
    EXPECT_EQ(shared->references, 2);
    ShareContext(ExprStackEntry(1), ExprStackTop());  // already shared: no change
    EXPECT_EQ(shared->references, 2);
    // A duplicate is one more user of the same context, not a copy of it.
    ExprDupTop();
    EXPECT_EQ(shared->references, 3);
    PopEntry();
    PopEntry();
    // Two pops took the count from 3 to 1. The next pop removes the last user, so shared may not
    // be read after it.
    EXPECT_EQ(shared->references, 1);
    PopEntry();
}

// Reinterpret views a location's bytes as the type below it, never wider
// than bytes the debugger holds; complex takes two reals.
TEST_F(ExprTest, ReinterpretAndComplexTakeTheirOperandsAsTheyAre) {
    // As a double, 1.5 is 0x3FF8000000000000: the upper four bytes carry the value and the lower
    // four are zero, which the 4-byte view further down relies on.
    double one_and_half = 1.5;
    uint8_t bytes[8];
    std::memcpy(bytes, &one_and_half, sizeof bytes);
    // Pushes a location that refers to the bytes array itself, typed as an 8-byte unsigned
    // integer, so the array has to outlive the entry.
    auto push_bytes = [&bytes] {
        LocationList where;
        LocationCreateDebugger(&where, bytes);
        TypeInfoRecord raw{8, kTypeInteger, kModUnsigned};
        PushLocation(&raw, where);
    };
    // The type goes on first and the location above it. The operator uses up both and leaves one
    // entry, as the depth check shows.
    PushTypeInfo({8, kTypeReal, 0});
    push_bytes();
    OpReinterpret();
    // The operator changes only how the bytes are viewed; the value is fetched here.
    ExprRValue(ExprStackTop());
    EXPECT_TRUE(SameType(ExprStackTop()->info, {8, kTypeReal, 0}));
    EXPECT_EQ(ExprStackTop()->v.real[0], 1.5L);
    EXPECT_EQ(ExprStackDepth(), 1u);
    PopEntry();
    PushTypeInfo({4, kTypeInteger, kModUnsigned});
    push_bytes();
    OpReinterpret();
    ExprRValue(ExprStackTop());
    EXPECT_EQ(ExprStackTop()->v.integer, 0u);  // the low half of 1.5's bits
    PopEntry();
    // Ten bytes are asked of a location that holds eight, so the wider view is refused.
    EXPECT_EQ(ErrorOf([&] {
                  PushTypeInfo({10, kTypeReal, 0});
                  push_bytes();
                  OpReinterpret();
              }),
              "Illegal type conversion.");
    // The integer 3 is a plain value with no location behind it, so there are no bytes to view.
    EXPECT_EQ(ErrorOf([] {
                  PushTypeInfo({4, kTypeReal, 0});
                  PushInt(3);
                  OpReinterpret();
              }),
              "Illegal type conversion.");

    // The real part is pushed first and the imaginary part lies on top. The result is 20 bytes,
    // two 10-byte reals side by side.
    PushReal(1.5);
    PushReal(-2);
    OpComplex();
    EXPECT_TRUE(SameType(ExprStackTop()->info, {20, kTypeComplex, 0}));
    EXPECT_EQ(ExprStackTop()->v.real[0], 1.5L);
    EXPECT_EQ(ExprStackTop()->v.real[1], -2.0L);
    PushReal(0.25);
    EXPECT_EQ(ErrorOf([] { OpComplex(); }), "Illegal type for operation.");  // -2 is not a zero imaginary part
    ExprStackReset();
    // Complex does not convert its operands: an integer in the place of the real part is an error,
    // even though its value would fit.
    EXPECT_EQ(ErrorOf([] {
                  PushInt(1);
                  PushReal(2);
                  OpComplex();
              }),
              "Illegal type for operation.");
}

// outer::inner::name: each scope operator gives the right name the text
// from the left's own scope to the end of the left's name; only names take it.
TEST_F(ExprTest, TheScopeOperatorGivesTheRightNameTheLeftsScope) {
    // The names pushed below are pointers into this one text: outer at 0, inner at 7 and name at
    // 14. The operator can form a scope only because both names lie in the same text.
    static const char text[] = "outer::inner::name";
    constexpr uint8_t kScopeAction = 0x3F;
    // A name is a pointer and a length. It is not ended by a zero, so nothing may read it as a C
    // string.
    auto push_name = [](const char *name, uint16_t length) {
        ExprStackItem *e = PushEmpty();
        e->flags = kExprIsName;
        e->v.lookup.name = name;
        e->v.lookup.name_length = length;
    };
    push_name(text, 5);
    push_name(text + 7, 5);
    RunAction(kScopeAction, 0, 0);
    ASSERT_EQ(ExprStackDepth(), 1u);
    push_name(text + 14, 4);
    RunAction(kScopeAction, 0, 0);
    ASSERT_EQ(ExprStackDepth(), 1u);
    const LookupItem &item = ExprStackTop()->v.lookup;
    EXPECT_EQ(std::string(item.name, item.name_length), "name");
    // The scope runs from the left's own scope, at 0, to the end of inner, at 7 + 5 = 12. It
    // therefore includes the "::" between the two, with no text being built.
    EXPECT_EQ(std::string(item.scope, item.scope_length), "outer::inner");
    EXPECT_NE(ExprStackTop()->flags & kExprNameQualified, 0);
    ExprStackReset();
    // The right operand is a proper name here; the left one is an integer without the name flag,
    // and that alone brings the error.
    EXPECT_EQ(ErrorOf([] {
                  PushInt(1);
                  ExprStackItem *e = PushEmpty();
                  e->flags = kExprIsName;
                  RunAction(kScopeAction, 0, 0);
              }),
              "Expecting a name.");
}

TEST(Location, AdvancingDropsAndShortensPieces) {
    uint8_t a[8] = {}, b[8] = {};
    LocationList one;
    LocationCreateDebugger(&one, a);
    // The distance is in bits: 12 is one whole byte, which moves the pointer, and 4 bits, which
    // stay as the bit offset.
    LocationAdd(&one, 12);
    EXPECT_EQ(one.piece[0].memory, a + 1);
    EXPECT_EQ(LocationBitOffset(one.piece[0]), 4u);

    LocationList two, second;
    LocationCreateDebugger(&two, a);
    LocationSetField(&two, 0, 16);
    LocationCreateDebugger(&second, b);
    LocationSetField(&second, 0, 16);
    LocationAppend(&two, second);
    // The 16 bits use up the first piece exactly. It is removed, not kept with length zero, so the
    // second piece becomes number 0.
    LocationAdd(&two, 16);
    EXPECT_EQ(two.count, 1);
    EXPECT_EQ(two.piece[0].memory, b);

    LocationList mixed, wide;
    LocationCreateDebugger(&mixed, a);
    LocationSetField(&mixed, 0, 8);
    LocationCreateDebugger(&wide, b);
    LocationSetField(&wide, 0, 32);
    LocationAppend(&mixed, wide);
    // The first 8 bits drop the short piece and the other 8 come off the wide one: its pointer
    // moves one byte and its length goes from 32 to 24.
    LocationAdd(&mixed, 16);
    ASSERT_EQ(mixed.count, 1);
    EXPECT_EQ(mixed.piece[0].memory, b + 1);
    EXPECT_EQ(mixed.piece[0].bit_length, 24);
}

TEST(Location, BitFieldsCopyExactly) {
    // A 5-bit field at bit 2 holding 0b10110 (negative as signed).
    uint8_t field[2] = {static_cast<uint8_t>(0b10110 << 2 | 0b11), 0};
    uint8_t out[4] = {};
    LocationList src, dst;
    LocationCreateDebugger(&src, field);
    LocationSetField(&src, 2, 5);
    LocationCreateDebugger(&dst, out);
    // The copy is 3 bytes long and sign extended. 0b10110 is -10 in 5 bits, so the 24 bits read F6
    // FF FF, and the fourth byte of out stays as it was.
    ASSERT_EQ(LocationCopy(dst, src, 3, true), 0);
    EXPECT_EQ(out[0], 0xF6);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0xFF);
    EXPECT_EQ(out[3], 0x00);
    // The same field without sign is 22, or 0x16. The upper bytes must be written as zeros, since
    // the signed copy left them at 0xFF.
    ASSERT_EQ(LocationCopy(dst, src, 3, false), 0);
    EXPECT_EQ(out[0], 0x16);
    EXPECT_EQ(out[1], 0x00);

    // One byte into bit offset 3 keeps the 3 low bits and the 5 high bits.
    uint8_t target[2] = {0xFF, 0xFF};
    uint8_t zero = 0;
    LocationList from, into;
    LocationCreateDebugger(&from, &zero);
    LocationCreateDebugger(&into, target);
    // A length of 0 moves the start without limiting the field; the byte count given to the copy
    // decides how many bits are written.
    LocationSetField(&into, 3, 0);
    ASSERT_EQ(LocationCopy(into, from, 1, false), 0);
    // Eight zero bits from bit 3 clear bits 3 to 7 of the first byte and bits 0 to 2 of the
    // second.
    EXPECT_EQ(target[0], 0x07);
    EXPECT_EQ(target[1], 0xF8);
}

// A negative count shifts right and a positive one left. The type decides what comes in at the
// top: signed -8 by one gives -4, while the unsigned 64-bit value gets a zero bit. 3 by 4 is 48.
TEST_F(ExprTest, ShiftsAndSignedSubtraction) {
    struct Case {
        uint64_t value;
        TypeInfoRecord type;
        int count;
        uint64_t result;
    } cases[] = {
        {1, {4, kTypeInteger, kModSigned}, -1, 0},
        {static_cast<uint64_t>(-8), {4, kTypeInteger, kModSigned}, -1, static_cast<uint64_t>(-4)},
        {0xFFFFFFFFFFFFFFF8u, {8, kTypeInteger, kModUnsigned}, -1, 0x7FFFFFFFFFFFFFFCu},
        {3, {4, kTypeInteger, kModSigned}, 4, 48},
    };
    for (const Case &c : cases) {
        // The entry is filled by hand so that it has exactly the row's type, not one derived from
        // the size of the value.
        ExprStackItem *e = PushEmpty();
        e->info = c.type;
        e->v.integer = c.value;
        PushInt(c.count);
        OpShift();
        EXPECT_EQ(ExprStackTop()->v.integer, c.result) << c.value << " by " << c.count;
        PopEntry();
    }
    ExprStackItem *e = PushEmpty();
    e->info = {2, kTypeInteger, kModUnsigned};
    e->v.integer = 65535;
    ExprStackItem *one = PushEmpty();
    one->info = {2, kTypeInteger, kModUnsigned};
    one->v.integer = 1;
    OpSub();
    // Subtraction gives a signed type even for two unsigned operands, while the value 65534 is
    // kept and does not turn into -2.
    EXPECT_EQ(ExprStackTop()->info.modifier, kModSigned);
    EXPECT_EQ(ExprStackTop()->v.integer, 65534u);
}

TEST_F(ExprTest, ErrorTextsAreExact) {
    EXPECT_EQ(Print("nosuch + 1"), "error: Unknown symbol 'nosuch'.");
    // Division and remainder each have their own text for a zero right operand.
    EXPECT_EQ(Print("7 / 0"), "error: Divide by zero.");
    EXPECT_EQ(Print("7 % 0"), "error: Right operand is zero for mod operator.");
    EXPECT_EQ(Print("1 +"), "error: Expecting an operand.");
    EXPECT_EQ(Print("(1 + 2"), "error: Expecting ')'.");
    EXPECT_EQ(Print("\"a\" + 1"), "error: Illegal type conversion.");
    // The 1 is a complete expression, so the error is about the text left after it and not about a
    // missing operator.
    EXPECT_EQ(Print("1 2"), "error: Expecting end of command.");
    // Nothing of a failed evaluation stays on the stack.
    EXPECT_EQ(ExprStackDepth(), 0u);
}

TEST_F(ExprTest, RadixPrefixesAndNamesThatReadAsNumbers) {
    // The prefixes fix the radix of one number whatever the default is: 16 + 10 = 26.
    EXPECT_EQ(Print("0x10 + 0n10"), "26");
    EXPECT_EQ(Print("'A' + 1"), "66");
    // The default radix governs both reading and printing. In hexadecimal, ff is a number and not
    // a name.
    SetDefaultRadix(16);
    EXPECT_EQ(Print("ff"), "FF");
    EXPECT_EQ(Print("ff == 0n255"), "1");
    // A plain 16 would be read as 22 here, so the comparison needs the decimal prefix.
    EXPECT_EQ(Print("dbg$radix == 0n16"), "1");
    // 10 is read as 16, and twice that, 32, prints as 20.
    EXPECT_EQ(Print("10 * 2"), "20");
    EXPECT_EQ(Print("0n10"), "A");
    // Put back to decimal, where ff is a name again. The TearDown above does not reset the radix
    // itself.
    SetDefaultRadix(10);
    EXPECT_EQ(Print("ff"), "error: Unknown symbol 'ff'.");
}

TEST_F(ExprTest, DebuggerVariables) {
    EXPECT_EQ(Print("dbg$radix"), "10");
    EXPECT_EQ(Print("dbg$top + dbg$left"), "0");
    EXPECT_EQ(Print("dbg$DRAVIK_TNG"), "1");
    // The language's null keyword stands for dbg$NIL.
    EXPECT_EQ(Print("NULL == dbg$NIL"), "1");
    // The null value is a far address and prints as segment and offset.
    EXPECT_EQ(Print("NULL"), "0000:00000000");
    EXPECT_EQ(Print("#NULL"), "error: Expecting an operand.");
    // The language compares names with case.
    EXPECT_EQ(Print("DBG$RADIX"), "error: Unknown symbol 'DBG$RADIX'.");
    LookupItem item;
    item.name = "DBG$RADIX";
    item.name_length = 9;
    // Without the flag case is ignored, and the upper-case spelling finds entry 0. With the flag
    // set below the same name gives -1, which is how a lookup reports no match.
    EXPECT_EQ(FindDebuggerVariable(item), 0);
    item.flags = kLookupCaseSensitive;
    EXPECT_EQ(FindDebuggerVariable(item), -1);
}

TEST_F(ExprTest, AssignmentCreatesVariablesByTheValuesType) {
    // An assignment is itself an expression, so print shows the value just stored.
    EXPECT_EQ(Print("a = 5"), "5");
    EXPECT_EQ(Print("a * 3"), "15");
    EXPECT_EQ(Print("r = 1.5"), "1.5");
    EXPECT_EQ(Print("a = a + 1, a"), "6");
    LookupItem item;
    item.name = "a";
    item.name_length = 1;
    ASSERT_NE(FindCreatedVariable(item), nullptr);
    // The variable took the type of the value assigned: 5 is a 4-byte signed integer at the
    // default size the fixture sets.
    EXPECT_TRUE(SameType(FindCreatedVariable(item)->info, {4, kTypeInteger, kModSigned}));
    item.name = "r";
    ASSERT_NE(FindCreatedVariable(item), nullptr);
    // A real constant is held at 10 bytes, and the variable keeps that width.
    EXPECT_TRUE(SameType(FindCreatedVariable(item)->info, {10, kTypeReal, 0}));
    EXPECT_EQ(Print("\"s\" = 1"), "error: Cannot take the address of the operand.");
}

}  // namespace

namespace {

// Program memory for the memory items: 16 bytes at offset 0x1000.
uint8_t g_memory[16];
// A transfer is all or nothing: 4 bytes at 0x100E would end at 0x1012 and give 0, although the
// first two lie inside. The segment is not looked at, so any selector reaches the same bytes.
size_t FakeRead(const AddressRecord &a, void *buffer, size_t length) {
    if (a.offset < 0x1000 || a.offset + length > 0x1010) return 0;
    std::memcpy(buffer, g_memory + (a.offset - 0x1000), length);
    return length;
}
// Keeps the same bounds as the read, and g_memory is unchanged when the range is refused.
size_t FakeWrite(const AddressRecord &a, const void *buffer, size_t length) {
    if (a.offset < 0x1000 || a.offset + length > 0x1010) return 0;
    std::memcpy(g_memory + (a.offset - 0x1000), buffer, length);
    return length;
}

TEST_F(ExprTest, MemoryItemsMoveAndReportAsAsked) {
    // The hooks are shared by the whole process, so the ones in place are kept and put back at the
    // end.
    LocationMemoryHooks saved = LocationMemory();
    LocationMemory() = {FakeRead, FakeWrite};
    // Each byte holds its own index, so a value read shows where it came from.
    for (int i = 0; i < 16; i++) g_memory[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(MemItemIndexForSize(1), 1);
    EXPECT_EQ(MemItemIndexForSize(2), 3);
    EXPECT_EQ(MemItemIndexForSize(8), 7);
    // No item has 3 bytes, and index 0 says so.
    EXPECT_EQ(MemItemIndexForSize(3), 0);
    EXPECT_EQ(MemItemSize(0x0815), 4);
    // Machine types to item codes: integers by size, addresses by width and
    // segment part, reals by width; a type of no item size has none.
    struct TypeCase {
        uint8_t kind;
        int16_t size;
        uint16_t code;
    } types[] = {{kMadTypeInteger, 1, 1}, {kMadTypeInteger, -2, 3}, {kMadTypeInteger, 4, 5}, {kMadTypeInteger, -8, 7},
                 {kMadTypeInteger, 3, 0}, {kMadTypeAddress, 4, 15}, {kMadTypeAddress, 8, 16}, {kMadTypeReal, 4, 9},
                 {kMadTypeReal, 8, 10}, {kMadTypeReal, 10, 11}};
    // The sign of an integer's size makes no difference to the code: -2 gives 3 and -8 gives 7,
    // the codes for widths 2 and 8.
    for (const TypeCase &c : types) {
        MadTypeInfoRecord info;
        MADHostTypeInfo(c.kind, c.size, &info);
        EXPECT_EQ(MemItemCodeForTypeInfo(info), c.code) << int(c.kind) << " " << c.size;
    }
    MadTypeInfoRecord near;
    MADHostTypeInfo(kMadTypeAddress, 4, &near);
    // With no segment part the address is a near one and its width alone decides: 13 as set up for
    // 4 bytes, 12 once it is cut to 16 bits.
    near.address.segment_width = 0;
    EXPECT_EQ(MemItemCodeForTypeInfo(near), 13);
    near.bits = 16;
    EXPECT_EQ(MemItemCodeForTypeInfo(near), 12);
    AddressRecord at{0x1004, 0x23, 0};
    uint32_t v = 0;
    // The 0x0800 bit moves the address past the item after the read, from 0x1004 to 0x1008.
    ASSERT_TRUE(MemItemRead(0x0805, &at, &v));
    EXPECT_EQ(v, 0x07060504u);
    EXPECT_EQ(at.offset, 0x1008u);
    // The 0x0400 bit steps back before reading. The address returns to 0x1004 and gives the same
    // four bytes; a read before the step would have given 0x0B0A0908.
    ASSERT_TRUE(MemItemRead(0x0405, &at, &v));
    EXPECT_EQ(v, 0x07060504u);
    EXPECT_EQ(at.offset, 0x1004u);
    uint16_t w = 0xBEEF;
    // With neither bit set the address stays where it is.
    ASSERT_TRUE(MemItemWrite(0x0003, &at, &w));
    EXPECT_EQ(g_memory[4], 0xEF);
    EXPECT_EQ(at.offset, 0x1004u);
    AddressRecord outside{0x2000, 0x23, 0};
    EXPECT_FALSE(MemItemRead(0x0005, &outside, &v));
    // Without the 0x0100 bit a failed read just returns false; with it the failure is raised as an
    // error. The 30 characters compared end right after the segment.
    EXPECT_EQ(ErrorOf([&] { MemItemRead(0x0105, &outside, &v); }).substr(0, 30), "Cannot read from location 0023");
    // The copier writes through the same program memory.
    EXPECT_EQ(Print("*0x1000 = 0x11223344"), "287454020");
    EXPECT_EQ(g_memory[0], 0x44);
    // The bytes 0C 0D 0E 0F read low byte first make 0x0F0E0D0C, which is 252579084.
    EXPECT_EQ(Print("*0x100C"), "252579084");
    // An index on a plain number counts 4-byte items: 0x1004 + 2 * 4 = 0x100C, the address just
    // read.
    EXPECT_EQ(Print("0x1004[2]"), "252579084");
    // A negative index goes back: 0x1008 - 4 is 0x1004.
    EXPECT_EQ(Print("(0x23:0x1008)[-1] == *0x1004"), "1");
    EXPECT_EQ(Print("0x1000[1] = 5"), "5");
    EXPECT_EQ(g_memory[4], 5);
    // 0x1000 + 4 * 4 is 0x1010, the first byte past the memory, so the read hook returns 0.
    EXPECT_EQ(Print("0x1000[4]"), "error: Cannot read symbol value.");
    LocationMemory() = saved;
}

}  // namespace

namespace {

TEST_F(ExprTest, TextsEvaluatedQuietly) {
    // Stands for a command being scanned. Evaluating another text moves the scanner, so its
    // position has to be restored afterwards.
    SetScanPos("print 1");
    // On success the value is left on the stack and the caller must pop it.
    EXPECT_TRUE(TryEvalText("2 * 21"));
    EXPECT_EQ(ExprStackTop()->v.integer, 42u);
    PopEntry();
    TestShown() = {};
    EXPECT_FALSE(TryEvalText("1 / 0"));
    // A text must be used up completely: the 1 evaluates, but the 2 left over makes the whole a
    // failure.
    EXPECT_FALSE(TryEvalText("1 2"));
    EXPECT_TRUE(Errors().empty());  // nothing shown
    EXPECT_EQ(ExprStackDepth(), 0u);
    // The scanner is back where it was.
    EXPECT_EQ(std::string(ScanPos()), "print 1");
    // "[" is the operator function "operator[]", which no reader knows here.
    EXPECT_FALSE(EvalTextAsOperator("[", true));
    EXPECT_TRUE(EvalTextAsOperator("3", true));
    EXPECT_EQ(ExprStackDepth(), 0u);
    AddressRecord at;
    PushLiteral64(0x1234);
    // Takes the entry off the stack as it fills in the address.
    EXPECT_EQ(ExprTopCodeAddr(&at), 2);
    EXPECT_EQ(at.offset, 0x1234u);
    EXPECT_EQ(ExprStackDepth(), 0u);
}

TEST_F(ExprTest, TextsEvaluatedAsAddresses) {
    SetScanPos("print 1");
    PushLiteral64(7);  // an evaluation under way keeps its operand
    AddressRecord at{};
    EXPECT_TRUE(EvalTextAsAddress("0x1000 + 10", &at));
    // The unprefixed 10 is decimal here, so the sum is 0x100A.
    EXPECT_EQ(at.offset, 0x100Au);
    EXPECT_EQ(ExprStackDepth(), 1u);
    PopEntry();
    // In the radix in force, not the one typed address fields use.
    uint8_t radix = SetCurrentRadix(16);
    EXPECT_TRUE(EvalTextAsAddress("0x1000 + 10", &at));
    EXPECT_EQ(at.offset, 0x1010u);
    SetCurrentRadix(radix);
    TestShown() = {};
    EXPECT_FALSE(EvalTextAsAddress("0x1000 junk", &at));
    // An empty text is a failure, not address zero.
    EXPECT_FALSE(EvalTextAsAddress("", &at));
    EXPECT_TRUE(Errors().empty());  // nothing shown
    EXPECT_EQ(std::string(ScanPos()), "print 1");
}

}  // namespace

namespace {

TEST_F(ExprTest, ValuesToMachineTypes) {
    MadTypeInfoRecord word, real4, address;
    MADHostTypeInfo(kMadTypeInteger, 2, &word);
    MADHostTypeInfo(kMadTypeReal, 4, &real4);
    MADHostTypeInfo(kMadTypeAddress, 6, &address);
    uint8_t out[8] = {};
    PushLiteral64(0x12345);
    ExprToMadValueOfInfo(word, out);
    // A 2-byte target keeps the low 16 bits of 0x12345 and drops the rest without an error.
    EXPECT_EQ(out[0] | (out[1] << 8), 0x2345);
    PushReal(1.5);
    ExprToMadValueOfInfo(real4, out);
    float f;
    // The buffer holds raw bytes, so they are copied into a float and not read through a cast
    // pointer. 1.5 is exact in 4 bytes, which permits the equality.
    std::memcpy(&f, out, 4);
    EXPECT_EQ(f, 1.5f);
    PushAddr(AddressRecord{0x1000, 0x23, 0});
    ExprToMadValueOfInfo(address, out);
    // The offset takes the first four bytes and the segment follows at byte 4, so 0x23 shifted by
    // 16 joins 0x1000.
    EXPECT_EQ(out[0] | (out[1] << 8) | (out[4] << 16), 0x231000);
}

}  // namespace

namespace {

// A text that fails to evaluate inside an evaluation under way (a break
// point set while a command still holds its operands) leaves the outer
// operands as they were: the same top, the same depth, and no mark behind
// that a later error's reset would stop at.
TEST_F(ExprTest, AFailedTextKeepsTheOuterStack) {
    SetScanPos("print 1");
    PushLiteral64(7);
    AddressRecord at{};
    // The texts fail at different points: after a complete value, before any, at an unknown name
    // and at a missing operand. Whatever had been pushed by then must be gone again.
    for (const char *text : {"0x1000 junk", "", "no_such_name_at_all", "1 +"}) {
        EXPECT_FALSE(EvalTextAsAddress(text, &at)) << text;
        EXPECT_EQ(ExprStackDepth(), 1u) << text;
        EXPECT_EQ(ExprStackTop()->v.integer, 7u) << text;
    }
    // The outer evaluation's own error then resets the stack to empty.
    ExprStackReset();
    EXPECT_EQ(ExprStackDepth(), 0u);
}

}  // namespace
