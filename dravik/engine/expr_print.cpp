// The natural forms of values for the Print command: each expression is
// evaluated and written through the print buffer in the form its type
// gives, structures and arrays member by member.
#include <cstring>
#include <string>

#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_natural.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/format.h"
#include "dravik/h/opers_ops.h"
#include "dravik/h/print_command.h"
#include "dravik/h/quad_real.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"
#include "dravik/h/startup.h"
#include "dravik/h/symlookup_names.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr size_t kPrintBufferSize = 512;
// The language's token whose text (without its first character) names the
// null pointer.
constexpr uint16_t kNullPointerToken = 0x1006;

// Digits of an integer in a radix, high to low, "A" to "Z" above 9.
char *Digits(char *p, const char *end, uint64_t v, unsigned radix) {
    char reversed[72];
    size_t n = 0;
    do {
        unsigned d = static_cast<unsigned>(v % radix);
        reversed[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        v /= radix;
    } while (v != 0 && n < sizeof reversed);
    while (n > 0 && p + 1 < end) *p++ = reversed[--n];
    *p = '\0';
    return p;
}

// An integer in the radix in effect, signed when that radix is 10 and the
// type is signed.
char *NumberText(char *p, const char *end, uint64_t v, bool signed_type) {
    unsigned radix = CurrentRadix();
    bool is_signed = radix == 10 && signed_type;
    if (is_signed && static_cast<int64_t>(v) < 0) {
        if (p + 1 < end) *p++ = '-';
        v = 0 - v;
    }
    if (radix != DefaultRadix()) {
        CountedChars prefix = FindRadixPrefix(static_cast<uint8_t>(radix));
        for (size_t i = 0; i < prefix.length && p + 1 < end; i++) *p++ = prefix.text[i];
    }
    return Digits(p, end, v, radix);
}

// A wide integer in the radix in effect, as NumberText: its two halves
// divided down digit by digit, so every one of its 128 bits shows.
char *WideNumberText(char *p, const char *end, uint64_t low, uint64_t high, bool signed_type) {
    unsigned radix = CurrentRadix();
    if (radix == 10 && signed_type && static_cast<int64_t>(high) < 0) {
        if (p + 1 < end) *p++ = '-';
        low = 0 - low;
        high = ~high + (low == 0 ? 1 : 0);
    }
    if (radix != DefaultRadix()) {
        CountedChars prefix = FindRadixPrefix(static_cast<uint8_t>(radix));
        for (size_t i = 0; i < prefix.length && p + 1 < end; i++) *p++ = prefix.text[i];
    }
    constexpr unsigned kHalfBits = 32;
    char reversed[136];
    size_t n = 0;
    do {
        // Four 32-bit limbs, high to low; each step leaves the remainder.
        uint64_t limbs[4] = {high >> kHalfBits, high & 0xFFFFFFFFu, low >> kHalfBits, low & 0xFFFFFFFFu};
        uint64_t rest = 0;
        for (uint64_t &limb : limbs) {
            uint64_t part = rest << kHalfBits | limb;
            limb = part / radix;
            rest = part % radix;
        }
        high = limbs[0] << kHalfBits | limbs[1];
        low = limbs[2] << kHalfBits | limbs[3];
        unsigned d = static_cast<unsigned>(rest);
        reversed[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    } while ((low != 0 || high != 0) && n < sizeof reversed);
    while (n > 0 && p + 1 < end) *p++ = reversed[--n];
    *p = '\0';
    return p;
}

char *IntegerText(char *p, const char *end, const ExprStackItem *e) {
    if (IsWideInteger(e->info)) return WideNumberText(p, end, e->v.integer, e->v.integer_high, !IsUnsignedModifier(e->info.modifier));
    return NumberText(p, end, e->v.integer, !IsUnsignedModifier(e->info.modifier));
}

// A real with 16 significant digits; zeros at the end of a fraction go.
char *RealText(char *p, const char *end, long double v) {
    char text[64];
    RealToText(v, 16, 'G', text, sizeof text);
    char *dot = std::strchr(text, '.');
    if (dot != nullptr) {
        char *exponent = std::strchr(text, 'E');
        char *stop = exponent != nullptr ? exponent : text + std::strlen(text);
        char *last = stop;
        while (last > dot + 1 && last[-1] == '0') last--;
        std::memmove(last, stop, std::strlen(stop) + 1);
    }
    return StrCopyEndBounded(text, p, end);
}

// An array prints at most this many elements, then " ...": a damaged or
// huge bound cannot keep the debugger printing without end.
constexpr uint32_t kMaxArrayElements = 200;
// Structures and arrays nest at most this deep: damaged information that
// makes a structure contain itself ends in an error, not in exhausted memory.
constexpr int kMaxNesting = 32;
int g_nesting = 0;

struct Nested {
    Nested() {
        if (g_nesting >= kMaxNesting) ExprFail(0, LiteralId::ExpressionTooComplexToEvaluate);
        g_nesting++;
    }
    ~Nested() { g_nesting--; }
};

// A pointer: radix 16 with its prefix; null as the language names it.
void PointerText(std::string &out, const ExprStackItem *e) {
    if (e->v.address.offset == 0 && e->v.address.segment == 0) {
        size_t length = 0;
        const char *null_name = LanguageTokenText(kNullPointerToken, &length);
        if (null_name != nullptr && length > 1) {
            out.append(null_name + 1, length - 1);
            return;
        }
    }
    CountedChars prefix = FindRadixPrefix(16);
    out.append(prefix.text, prefix.length);
    char digits[72];
    Digits(digits, digits + sizeof digits, e->v.address.offset, 16);
    out += digits;
}

void NaturalText(std::string &out);

// Each member of the structure on the top: "name=value", in the reader's order.
void StructText(std::string &out) {
    Nested level;
    ExprStackItem *s = ExprStackTop();
    out += "{";
    bool first = true;
    for (const ExprSymbolBytes &member : ExprStructMembers(s)) {
        // A class's member functions are no fields of its objects.
        if (ExprMemberIsFunction(member, s->context)) continue;
        char name[256];
        ExprMemberName(member, name, sizeof name);
        if (!first) out += ", ";
        first = false;
        // An unnamed structure or union shows as its value alone, as C writes it.
        if (name[0] != '\0') {
            out += name;
            out += "=";
        }
        ExprDupTop();
        ExprPushMember(reinterpret_cast<const DipSymHandle *>(member.data()));
        NaturalText(out);
        PopEntry();
    }
    out += "}";
}

// Each element of the array on the top from its lower bound: "[i]=value".
void ArrayText(std::string &out) {
    Nested level;
    int32_t low = 0;
    uint32_t count = 0;
    if (!ExprArrayBounds(ExprStackTop(), &low, &count)) ReportError(0, LiteralId::IllegalTypeForOperation);
    out += "{";
    for (uint32_t i = 0; i < count; i++) {
        if (i == kMaxArrayElements) {
            out += ", ...";
            break;
        }
        CheckUserInterrupt();
        if (i > 0) out += ", ";
        int32_t index = static_cast<int32_t>(static_cast<int64_t>(low) + i);
        char digits[80];
        NumberText(digits, digits + sizeof digits, static_cast<uint64_t>(static_cast<int64_t>(index)), true);
        out += "[";
        out += digits;
        out += "]=";
        ExprDupTop();
        PushInt(index);
        OpSubscript();
        NaturalText(out);
        PopEntry();
    }
    out += "}";
}

// The value on the top in the natural form of its type.
void NaturalText(std::string &out) {
    ExprStackItem *e = ExprStackTop();
    ExprRValue(e);
    char text[kPrintBufferSize];
    char *p = text;
    const char *end = text + sizeof text;
    *p = '\0';
    switch (e->info.kind) {
        case kTypeEnum:
            if (!ExprEnumNames(e, text, sizeof text)) IntegerText(p, end, e);
            break;
        case kTypeBoolean:
        case kTypeChar:
        case kTypeInteger: IntegerText(p, end, e); break;
        case kTypeReal:
            if (e->info.size == kQuadRealSize) {
                uint8_t bytes[kQuadRealSize];
                std::memcpy(bytes, e->v.real, sizeof bytes);
                QuadRealToText(bytes, kQuadRealDigits, p, static_cast<size_t>(end - p));
            } else {
                RealText(p, end, e->v.real[0]);
            }
            break;
        case kTypeComplex:
            p = StrCopyEndBounded("(", p, end);
            p = RealText(p, end, e->v.real[0]);
            p = StrCopyEndBounded(", ", p, end);
            p = RealText(p, end, e->v.real[1]);
            StrCopyEndBounded(")", p, end);
            break;
        case kTypeAddress: CnvNearestAddr(e->v.address, p, sizeof text); break;
        case kTypePointer: PointerText(out, e); return;
        case kTypeString: {
            const char *chars = e->string_text != nullptr ? e->string_text + e->string_start : "";
            FormatString(p, sizeof text, "'%t'", CountedChars{chars, strnlen(chars, e->info.size)});
            break;
        }
        case kTypeStruct: StructText(out); return;
        case kTypeArray: ArrayText(out); return;
        case kTypeVoid: break;
        default: ReportError(0, LiteralId::IllegalTypeForOperation);
    }
    out += text;
}

// Through the print buffer, so that /Program reaches the program's screen
// and a long value wraps: the character that would pass the buffer's size
// begins a new line.
void WriteWrapped(const std::string &text) {
    char buffer[kPrintBufferSize + 1];
    SetPrintBuffer(buffer, kPrintBufferSize);
    for (char c : text) PrintPutChar(c);
    PrintFlushIfNotEmpty();
}

void PrintExpression() {
    if (CurrentToken() == kTokComma) ScanToken();
    EvalExpr();
    if (!AtEndOfCommand() && CurrentToken() != kTokComma && CurrentToken() != kTokLeftBrace)
        ReportError(kErrLocation, LiteralId::ExpectingEndOfCommand);
    std::string text;
    NaturalText(text);
    PopEntry();
    WriteWrapped(text);
}

}  // namespace

// The value printer of the Print command: the expressions at the scanner
// in their natural form.
void PrintNaturalValues() {
    if (CurrentToken() == kTokSlash) ReportError(kErrLocation, LiteralId::MissingOrInvalidOption, "print");
    if (AtEndOfCommand()) {
        char answer[kPrintBufferSize] = {};
        Ui().PromptForText(Literal(LiteralId::EnterNewExpression), answer, sizeof answer);
        if (answer[0] == '\0') return;
        ScanTextScope scope(answer);
        while (!AtEndOfCommand()) PrintExpression();
        return;
    }
    while (!AtEndOfCommand()) PrintExpression();
}

std::string NaturalValueText() {
    ExprDupTop();
    std::string text;
    NaturalText(text);
    PopEntry();
    return text;
}
