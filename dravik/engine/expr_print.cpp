// The least Print command: each expression of the command is evaluated and
// its value written to the log in its natural form, one line each.
#include <cstring>

#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/format.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr size_t kPrintBufferSize = 512;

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

char *IntegerText(char *p, const char *end, const ExprStackItem *e) {
    unsigned radix = CurrentRadix();
    uint64_t v = e->v.integer;
    bool is_signed = radix == 10 && !IsUnsignedModifier(e->info.modifier);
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

void ValueText(char *buffer, size_t size) {
    ExprStackItem *e = ExprStackTop();
    const char *end = buffer + size;
    char *p = buffer;
    *p = '\0';
    switch (e->info.kind) {
        case kTypeBoolean:
        case kTypeEnum:
        case kTypeChar:
        case kTypeInteger: IntegerText(p, end, e); break;
        case kTypeReal: RealText(p, end, e->v.real[0]); break;
        case kTypeComplex:
            p = StrCopyEndBounded("(", p, end);
            p = RealText(p, end, e->v.real[0]);
            p = StrCopyEndBounded(", ", p, end);
            p = RealText(p, end, e->v.real[1]);
            StrCopyEndBounded(")", p, end);
            break;
        case kTypeAddress: CnvNearestAddr(e->v.address, p, size); break;
        case kTypePointer: FormatString(p, size, "%a", e->v.address); break;
        case kTypeString: {
            const char *text = e->string_text != nullptr ? e->string_text + e->string_start : "";
            FormatString(p, size, "'%t'", CountedChars{text, strnlen(text, e->info.size)});
            break;
        }
        case kTypeVoid: break;
        default: ReportError(0, LiteralId::IllegalTypeForOperation);
    }
}

void PrintExpression() {
    if (CurrentToken() == kTokComma) ScanToken();
    EvalExpr();
    if (!AtEndOfCommand() && CurrentToken() != kTokComma && CurrentToken() != kTokLeftBrace)
        ReportError(kErrLocation, LiteralId::ExpectingEndOfCommand);
    char line[kPrintBufferSize];
    ValueText(line, sizeof line);
    PopEntry();
    Ui().WriteLogLine(line);
}

void PrintCommand() {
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

struct Registration {
    Registration() { SetCommandHandler(kCmdPrint, PrintCommand); }
} g_registration;

}  // namespace
