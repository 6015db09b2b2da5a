// The Print command, its print buffer and its format directives.
#include <cstdio>
#include <cstring>
#include <string>

#include "dravik/engine/cmdloop.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/print_command.h"
#include "dravik/h/scanner.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/trap_service_calls.h"
#include "dravik/h/ui_services.h"

namespace {

// Carries out the Print command by splitting its text into items: a brace group is a format whose
// directives take the arguments after it, and anything else is an expression shown in its natural
// form. Output collects in g_print, which points at a local array of the function that is
// printing, so SetPrintBuffer must come before the first character and a flush before that
// function returns. A flush sends one line to the log or to the program's screen, as to_program
// says. PrintFormattedValues runs the same formatter on a list of values instead of scanned
// arguments.
constexpr size_t kPrintSize = 512;
constexpr KeywordList kPrintOptions = "Program\0Window\0";
// Numbered from 1 in the order of kPrintOptions, because ScanKeyword's 0 means that no option
// matched.
enum { kPrintProgram = 1, kPrintWindow };

// The array behind start holds size characters plus one for the terminator. While pos equals
// start, a nonzero first character means that an empty line is still owed.
struct PrintBuffer {
    char *start = nullptr;
    char *pos = nullptr;
    size_t size = 0;
    bool to_program = false;
    // Set right after a brace group: the first value follows it without a comma, while later
    // values have theirs skipped.
    bool first_argument = false;
};
PrintBuffer g_print;

// The source of the next value: the scanner (a command) or a list.
struct ValueSource {
    const uint64_t *values = nullptr;
    size_t count = 0;
    size_t used = 0;
};

// The next argument's text at the scanner, evaluated by the given routine.
template <class T>
T NextArgumentAs(T (*evaluate)(const char *, size_t)) {
    // Only one comma is skipped, and none before the first value after a brace group.
    if (!g_print.first_argument && CurrentToken() == kTokComma) ScanToken();
    g_print.first_argument = false;
    const char *start;
    size_t length;
    if (!ScanRunArgument(&start, &length)) ReportError(kErrLocation, LiteralId::ExpectingEndOfCommand);
    T v = evaluate(start, length);
    // After a value only a comma, another brace group or the end of the command may follow.
    if (CurrentToken() != kTokComma && CurrentToken() != kTokLeftBrace && !AtEndOfCommand())
        ReportError(kErrLocation, LiteralId::ExpectingEndOfCommand);
    return v;
}

uint64_t NextArgument(ValueSource *source) {
    // A list that runs out yields 0 and leaves the used count alone, so the count never exceeds
    // the list's length.
    if (source != nullptr) return source->used < source->count ? source->values[source->used++] : 0;
    return NextArgumentAs(EvalRunText);
}

// Real directives take the value as a real: a float is not cut to an integer.
long double NextRealArgument(ValueSource *source) {
    // List values are taken as signed integers: all 64 bits set becomes -1.0.
    if (source != nullptr) return static_cast<long double>(static_cast<int64_t>(NextArgument(source)));
    return NextArgumentAs(EvalRunReal);
}

// Digits come out lowest first and are then turned round: 26 in radix 16 gives A, then 1, and
// prints 1A. The loop runs at least once so that 0 prints a digit, and 72 characters hold the 64
// digits of radix 2.
void PutDigits(uint64_t v, unsigned radix, bool upper) {
    char reversed[72];
    size_t n = 0;
    do {
        unsigned d = static_cast<unsigned>(v % radix);
        reversed[n++] = static_cast<char>(d < 10 ? '0' + d : (upper ? 'A' : 'a') + d - 10);
        v /= radix;
    } while (v != 0);
    char text[72];
    for (size_t i = 0; i < n; ++i) text[i] = reversed[n - 1 - i];
    PrintPutText(text, n);
}

void PutPrefix(unsigned radix) {
    CountedChars prefix = FindRadixPrefix(static_cast<uint8_t>(radix));
    PrintPutText(prefix.text, prefix.length);
}

// An integer: "-" and the magnitude when signed and negative; the radix's
// own prefix first when it differs from the user's radix setting.
void PutInteger(uint64_t v, unsigned radix, bool is_signed, bool upper, bool force_prefix) {
    if (is_signed && static_cast<int64_t>(v) < 0) {
        PrintPutChar('-');
        // Unsigned negation also works for the most negative value, whose magnitude
        // 9223372036854775808 does not fit a signed integer.
        v = 0 - v;
    }
    if (force_prefix || radix != DefaultRadix()) PutPrefix(radix);
    PutDigits(v, radix, upper);
}

// Prints with precision 16 and then drops trailing zeros of the fraction: 2.5000000000000000
// becomes 2.5. An exponent is kept, so 1.5000000000000000e+00 becomes 1.5e+00.
void PutReal(long double v, char style) {
    char text[64];
    char format[8] = {'%', '.', '1', '6', 'L', style, 0};
    if (style == 'f' || style == 'F') std::strcpy(format, "%.16Lf");
    std::snprintf(text, sizeof text, format, v);
    std::string s = text;
    size_t dot = s.find('.');
    if (dot != std::string::npos) {
        size_t exponent = s.find_first_of("eE", dot);
        size_t stop = exponent == std::string::npos ? s.size() : exponent;
        size_t last = stop;
        while (last > dot + 1 && s[last - 1] == '0') --last;
        // When only zeros followed the point, last stands just behind it, and stepping back once
        // removes it too: 3.0000000000000000 prints as 3.
        if (last == dot + 1) --last;  // no fraction left: no point either
        s.erase(last, stop - last);
    }
    PrintPutText(s.data(), s.size());
}

// %a: the nearest symbol and offset (a bare number is a data offset); %l:
// the source position of a code address, or what %a writes without one.
void PutAddress(uint64_t v, bool code) {
    // In a flat address space every selector reaches the same memory, and
    // the readers place an image's data with its code: a data offset is
    // looked up there too.
    AddressRecord a = code || TrapProgram().flatAddressSpace ? CurrentIPAddress() : CurrentSPAddress();
    // Only the offset is replaced, with the low 32 bits of the value; the segment stays that of
    // the current instruction or stack address.
    a.offset = static_cast<uint32_t>(v);
    // The current address may carry a section number that has nothing to do with the given offset.
    a.section = 0;
    char text[kPrintSize + 1];
    if (!code || CnvAddrLine(a, text, sizeof text) == nullptr) CnvNearestAddr(a, text, sizeof text);
    PrintPutText(text, std::strlen(text));
}

void PutString(uint64_t v) {
    AddressRecord a = CurrentSPAddress();
    a.offset = static_cast<uint32_t>(v);
    a.section = 0;
    char text[100];
    // A null pointer is not read at all and ends in the same message as unreadable memory.
    size_t got = v == 0 ? 0 : TrapReqReadMem(AddrToTarget(a), text, sizeof text);
    size_t n = 0;
    while (n < got && text[n] != '\0') ++n;
    // A string counts only if its terminator lies within the bytes read, so at most 99 characters
    // print. An empty string passes and prints nothing.
    if (got == 0 || n == got) ReportError(0, LiteralId::NoPrintableStringFoundAtLocation, a);
    PrintPutText(text, n);
}

// Copies a format text, replacing each directive with the next value.
void Format(const char *format, size_t length, ValueSource *source) {
    for (size_t i = 0; i < length; ++i) {
        char c = format[i];
        // A percent sign that ends the format has no directive letter and is copied as it is.
        if (c != '%' || i + 1 == length) {
            PrintPutChar(c);
            continue;
        }
        char d = format[++i];
        switch (d) {
        case '%': PrintPutChar('%'); break;
        case 'd':
        case 'i': PutInteger(NextArgument(source), 10, true, false, false); break;
        case 'u': PutInteger(NextArgument(source), 10, false, false, false); break;
        case 'o': PutInteger(NextArgument(source), 8, false, false, false); break;
        case 'x': PutInteger(NextArgument(source), 16, false, false, false); break;
        case 'X': PutInteger(NextArgument(source), 16, false, true, false); break;
        case 'p': PutInteger(NextArgument(source), 16, false, true, true); break;
        // Negative numbers get a minus sign only in radix 10; in other radixes the 64-bit pattern
        // is shown.
        case 'r': PutInteger(NextArgument(source), CurrentRadix(), CurrentRadix() == 10, true, false); break;
        case 'c': {
            char text[3] = {'\'', static_cast<char>(NextArgument(source)), '\''};
            PrintPutText(text, 3);
            break;
        }
        case 's': PutString(NextArgument(source)); break;
        case 'a': PutAddress(NextArgument(source), false); break;
        case 'l': PutAddress(NextArgument(source), true); break;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': PutReal(NextRealArgument(source), d); break;
        case 'z':
        case 'Z': {
            char style = 'G';
            // A style letter after the z is taken as part of the directive: %zf uses f, while in
            // %zx the x stays ordinary text and the style is G.
            if (i + 1 < length && std::strchr("efgEFG", format[i + 1])) style = format[++i];
            long double real = NextRealArgument(source);
            PrintPutChar('(');
            PutReal(real, style);
            PrintPutText(", ", 2);
            // The second part is a constant zero, so one argument of 2.5 prints as (2.5, 0).
            PutReal(0, style);
            PrintPutChar(')');
            break;
        }
        default:
            // Not a directive: the '%' stands and the character is copied.
            PrintPutChar('%');
            // No argument is used up here, so the following directives still get their own values.
            PrintPutChar(d);
        }
    }
}

// The natural form of a value belongs to the expression layer's printer
// when it has one: each plain expression is handed to it as a command.
CommandHandler g_valuePrinter = nullptr;

void PrintExpression() {
    if (g_valuePrinter != nullptr) {
        if (CurrentToken() == kTokComma) ScanToken();
        const char *start;
        size_t length;
        if (!ScanRunArgument(&start, &length)) ReportError(kErrLocation, LiteralId::ExpectingEndOfCommand);
        // The argument is a slice of the command without its own end, so it is copied to get a
        // terminated text. The copy is declared before the scope and so outlives it.
        std::string copy(start, length);
        ScanTextScope scope(copy.c_str());
        g_valuePrinter();
        return;
    }
    char buffer[kPrintSize + 1];
    // Without a value printer the expression prints as an integer in the current radix.
    SetPrintBuffer(buffer, kPrintSize);
    g_print.first_argument = false;
    uint64_t v = NextArgument(nullptr);
    PutInteger(v, CurrentRadix(), CurrentRadix() == 10, true, false);
    PrintFlushIfNotEmpty();
}

void PrintFormattedGroup() {
    const char *format;
    size_t length;
    // The group is scanned first, which leaves the scanner at the arguments that Format then
    // fetches one by one.
    ScanBraceGroup(&format, &length);
    char buffer[kPrintSize + 1];
    SetPrintBuffer(buffer, kPrintSize);
    g_print.first_argument = true;
    Format(format, length, nullptr);
    // An empty group still writes an empty line, because SetPrintBuffer marked one as owed.
    PrintFlushIfNotEmpty();
}

void PrintItems(bool to_program) {
    // The destination is shared state, so the earlier one is put back for a print that was already
    // under way.
    bool previous = g_print.to_program;
    g_print.to_program = to_program;
    // Each brace group starts its own buffer and flushes it, so two groups in one command print on
    // separate lines.
    while (!AtEndOfCommand()) {
        if (CurrentToken() == kTokComma) ScanToken();
        if (CurrentToken() == kTokLeftBrace) PrintFormattedGroup();
        else PrintExpression();
    }
    g_print.to_program = previous;
}

}  // namespace

void SetPrintBuffer(char *buffer, size_t size) {
    g_print.start = g_print.pos = buffer;
    g_print.size = size;
    buffer[0] = 'F';  // the next FlushIfNotEmpty writes a line even when nothing was printed
}

void PrintFlush() {
    *g_print.pos = '\0';
    if (g_print.start[0] == 'F' && g_print.pos == g_print.start) g_print.start[0] = '\0';
    if (g_print.to_program) {
        Ui().SwitchToProgramScreen();
        // The program's screen gets its line end here; the log takes the text as a whole line
        // without one.
        std::string line = std::string(g_print.start) + "\n";
        RemoteConsoleWrite(line.data(), line.size());
    } else {
        Ui().WriteLogLine(g_print.start);
    }
    g_print.pos = g_print.start;
    // Clears the owed-line mark, so PrintFlushIfNotEmpty writes nothing more until new text
    // arrives.
    g_print.start[0] = '\0';
}

void PrintFlushIfNotEmpty() {
    if (g_print.pos == g_print.start && g_print.start[0] == '\0') return;
    PrintFlush();
}

void PrintPutChar(char c) {
    size_t held = static_cast<size_t>(g_print.pos - g_print.start);
    // A full buffer is written out as a line and the character starts the next one: with size 512,
    // the 513th character does this.
    if (held >= g_print.size) PrintFlush();
    else if (held >= kPrintSize) return;
    *g_print.pos++ = c;
}

// Moves a text to a new line as a whole if it no longer fits: 500 characters held plus 20 exceed
// 512. A text longer than the buffer is still split by PrintPutChar.
void PrintEnsureRoom(size_t count) {
    if (static_cast<size_t>(g_print.pos - g_print.start) + count > g_print.size) PrintFlush();
}

void PrintPutText(const char *text, size_t count) {
    PrintEnsureRoom(count);
    for (size_t i = 0; i < count; ++i) PrintPutChar(text[i]);
}

size_t PrintFormattedValues(const char *format, size_t length, const uint64_t *values, size_t count) {
    char buffer[kPrintSize + 1];
    SetPrintBuffer(buffer, kPrintSize);
    ValueSource source{values, count, 0};
    Format(format, length, &source);
    PrintFlushIfNotEmpty();
    // Tells the caller how many values the directives took; surplus values stay unread, and
    // missing ones were printed as 0.
    return source.used;
}

// Null brings back the plain integer output of PrintExpression.
void SetValuePrinter(CommandHandler printer) { g_valuePrinter = printer; }

void PrintCommand() {
    bool to_program = false;
    if (CurrentToken() == kTokSlash) {
        ScanToken();
        unsigned n = ScanKeyword(kPrintOptions);
        if (n == 0) {
            ReportError(kErrLocation, LiteralId::MissingOrInvalidOption, "print");
            return;
        }
        if (n == kPrintWindow) {
            Ui().PrintToVariableWindow();
            // The window option takes no expression, so the rest of the command is passed over.
            SkipToEndOfCommand();
            return;
        }
        to_program = true;
    }
    if (AtEndOfCommand()) {
        char answer[kPrintSize] = "";
        Ui().PromptForText(Literal(LiteralId::EnterNewExpression), answer, sizeof answer);
        // An empty answer ends the command without printing.
        if (answer[0] == '\0') return;
        // The scanner reads from this string, so it must live as long as the scope declared after
        // it.
        std::string line = answer;
        ScanTextScope scope(line.c_str());
        SpawnCall([&] { PrintItems(to_program); });
        return;
    }
    // The log window opens only for a command the user typed, and not when the output goes to the
    // program's screen.
    if (!to_program && TypedByUser()) Ui().OpenLogWindow();
    PrintItems(to_program);
}
