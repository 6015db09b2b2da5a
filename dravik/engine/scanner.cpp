// The command scanner.
#include "dravik/h/scanner.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dig/ascii_case.h"
#include "dravik/h/errors.h"
#include "dravik/h/memory.h"
#include "dravik/h/ui_services.h"

namespace {

// AddRadixPrefix keeps this list longest prefix first, so TryNumber meets a longer prefix before a
// shorter one that begins it. The text has no terminating zero and must be used with `length`,
// which as one byte limits a prefix to 255 characters.
struct RadixPrefixEntry {
    RadixPrefixEntry *next;
    uint8_t radix;
    uint8_t length;
    char text[1];  // allocated with room for exactly `length` characters
};

// The current token is the text from `start` up to `pos`, and the next scan begins at `pos`. Both
// point into the caller's text, which is not copied, so that text has to stay alive while the
// scanner stands in it.
struct ScannerState {
    const char *pos = "";
    const char *start = "";
    uint8_t token = kTokEndOfLine;
    uint64_t integer = 0;
    // A number token beyond 64 bits keeps its quoted start here while its
    // error waits for an error frame (see ReadDigits).
    bool integer_too_large = false;
    // Holds the 40 characters ReadDigits quotes, the "..." and the terminating zero, 44 bytes at
    // the longest.
    char too_large_text[48] = {};
    uint8_t real[10] = {};
    uint8_t radix = 10;
    uint8_t default_radix = 10;
    const SyntaxTables *tables = nullptr;
    bool char_constants = true;
    RadixPrefixEntry *prefixes = nullptr;
    bool quoted = false;
    char *string = nullptr;  // the string constant being collected
    size_t string_length = 0;
    size_t string_capacity = 0;
};

ScannerState g;

size_t DefaultReadReal(const char *text, uint8_t out[10]);
ScannerHooks g_hooks{DefaultReadReal};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes of multi-byte UTF-8 characters are name characters: C takes letters
// beyond ASCII in identifiers ("num_€"), and the texts here are UTF-8.
bool IsNameChar(char c) {
    // The cast comes first because isalnum is undefined for negative values, which a plain char
    // holds for bytes from 0x80 up where char is signed.
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

// The highest letter value is 35 for 'z', so 99 is no digit in any radix up to 36. Loops comparing
// the result with the radix therefore also stop at the terminating zero.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// Set while a number beyond 64 bits is being reported: the error handling
// scans the line again, and meets the same number.
bool g_reporting_too_large = false;

void ReportTooLargeInteger() {
    // The mark goes before the report, so one token is reported once even if TokenInteger is asked
    // for it again.
    g.integer_too_large = false;
    if (g_reporting_too_large) return;
    // The destructor clears the flag on a normal return and also when an exception passes through.
    struct Reporting {
        Reporting() { g_reporting_too_large = true; }
        ~Reporting() { g_reporting_too_large = false; }
    } reporting;
    // A local copy is needed because the rescan during error handling can run ReadDigits again,
    // which writes to g.too_large_text.
    char text[sizeof g.too_large_text];
    std::memcpy(text, g.too_large_text, sizeof text);
    ReportError(0, LiteralId::NumberTooLargeNear, text);
}

// Reads digits of a radix at p (written from start, its radix prefix);
// returns the number of digits read. A number beyond 64 bits is refused,
// never taken as its low bits: its token is marked and TokenInteger reports it.
size_t ReadDigits(const char *start, const char *p, unsigned radix, uint64_t *value) {
    uint64_t v = 0;
    size_t n = 0;
    for (; DigitValue(p[n]) < static_cast<int>(radix); n++) {
        auto d = static_cast<unsigned>(DigitValue(p[n]));
        // Tests before multiplying whether v * radix + d still fits. In radix 16 with digit 15 the
        // limit is 0x0FFFFFFFFFFFFFFF: that v passes and gives 0xFFFFFFFFFFFFFFFF, while a v one
        // higher is refused.
        if (v > (UINT64_MAX - d) / radix) {
            while (DigitValue(p[n]) < static_cast<int>(radix)) n++;
            *value = UINT64_MAX;
            // The message quotes the number's start: it may run for a page.
            constexpr size_t kQuotedDigits = 40;
            // The length counts from `start`, so the quoted text includes the radix prefix, while
            // the returned n counts digits alone.
            size_t length = static_cast<size_t>(p + n - start);
            size_t quoted = length < kQuotedDigits ? length : kQuotedDigits;
            std::memcpy(g.too_large_text, start, quoted);
            std::strcpy(g.too_large_text + quoted, length > kQuotedDigits ? "..." : "");
            g.integer_too_large = true;
            // Under a frame the error unwinds at once, as any scanning error
            // does; without one (or when errors return) it would free the
            // text still being scanned, so it waits for TokenInteger.
            if (InnermostFrame() != nullptr && !ErrorState().continue_after) ReportTooLargeInteger();
            return n;
        }
        v = v * radix + d;
    }
    *value = v;
    return n;
}

// Measures the real by hand first and converts afterwards. The result is the number of characters
// used, 0 when no real starts here; "1." and ".5" both count as reals.
size_t DefaultReadReal(const char *text, uint8_t out[10]) {
    const char *p = text;
    while (IsDigit(*p)) p++;
    bool mantissa = p != text;
    if (*p == '.') {
        const char *frac = p + 1;
        while (IsDigit(*frac)) frac++;
        if (!mantissa && frac == p + 1) return 0;  // a '.' with no digit on either side
        p = frac;
    } else if (!mantissa) {
        return 0;
    }
    // The exponent is taken only when a digit follows the optional sign. For "2.5e+" p stays
    // behind the 5, the result is 3, and "e+" is left for the next token.
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        if (*q == '+' || *q == '-') q++;
        if (IsDigit(*q)) {
            while (IsDigit(*q)) q++;
            p = q;
        }
    }
    size_t n = static_cast<size_t>(p - text);
    char copy[128];
    size_t c = n < sizeof copy - 1 ? n : sizeof copy - 1;
    std::memcpy(copy, text, c);
    copy[c] = '\0';
    long double v = std::strtold(copy, nullptr);
    // Clearing first leaves the last two bytes zero where long double has 8 bytes. Where its
    // storage is larger than ten bytes, the first ten are kept.
    std::memset(out, 0, 10);
    std::memcpy(out, &v, sizeof v < 10 ? sizeof v : 10);
    return n;
}

// Entries of a syntax table: a zero-terminated text and a 16-bit token number.
template <class Visit>
bool WalkTable(const uint8_t *table, Visit visit) {
    // A missing table counts as one without a match. Otherwise entries are visited in table order
    // until `visit` returns true, and the result tells whether one did.
    if (table == nullptr) return false;
    for (const uint8_t *p = table; *p != 0;) {
        const char *text = reinterpret_cast<const char *>(p);
        size_t n = std::strlen(text);
        // The number follows the text's zero, low byte first: bytes 0x34 0x12 give 0x1234. One
        // entry thus takes n + 3 bytes, 6 for a text of three characters.
        uint16_t number = static_cast<uint16_t>(p[n + 1] | (p[n + 2] << 8));
        if (visit(text, n, number)) return true;
        p += n + 3;
    }
    return false;
}

// Compares n characters; a text that ends early differs at its zero, so no
// caller has to measure the rest of a (possibly very long) line.
bool SameText(const char *a, const char *b, size_t n, bool case_sensitive) {
    for (size_t i = 0; i < n; i++) {
        if (a[i] == '\0' || b[i] == '\0') return false;
        if (!text::SameChars(a + i, b + i, 1, case_sensitive)) return false;
    }
    return true;
}

// The first entry that fits wins, not the longest, so the table has to list an operator ahead of
// any shorter one that begins it. On a match g.pos moves behind the operator, while g.start is
// left to the caller.
bool TryOperator() {
    if (g.tables == nullptr) return false;
    return WalkTable(g.tables->operators, [](const char *text, size_t n, uint16_t number) {
        if (n == 0 || !SameText(text, g.pos, n, g.tables->case_sensitive)) return false;
        g.pos += n;
        g.token = static_cast<uint8_t>(number);
        return true;
    });
}

bool TryNumber() {
    // 'a' with its quotes becomes the integer 97 and takes three characters. The tests run left to
    // right and stop at a zero, so nothing is read past the end of the text.
    if (g.char_constants && g.pos[0] == '\'' && g.pos[1] != '\0' && g.pos[2] == '\'') {
        g.integer = static_cast<unsigned char>(g.pos[1]);
        g.pos += 3;
        g.token = kTokInteger;
        return true;
    }
    // A prefix overrides the radix in effect: "0x1F" in radix 10 gives n = 2, moves g.pos by 4 and
    // yields 31.
    for (RadixPrefixEntry *e = g.prefixes; e != nullptr; e = e->next) {
        if (!SameText(e->text, g.pos, e->length, false)) continue;
        size_t n = ReadDigits(g.pos, g.pos + e->length, e->radix, &g.integer);
        // A prefix without a digit after it is no number by itself. With "0xg" the plain case
        // below then reads "0" and leaves "xg".
        if (n == 0) continue;
        g.pos += e->length + n;
        g.token = kTokInteger;
        return true;
    }
    // Without a prefix a number has to begin with 0 to 9, even in radix 16: there "ff" becomes a
    // name, while "0ff" is 255.
    if (!IsDigit(*g.pos)) return false;
    size_t n = ReadDigits(g.pos, g.pos, g.radix, &g.integer);
    if (n == 0) return false;  // a decimal digit not valid in this radix
    g.pos += n;
    g.token = kTokInteger;
    return true;
}

// Gives the name between g.start and g.pos the number of a keyword of exactly the same length. It
// has to run after g.pos reached the token's end; without a match the token class stays as it was.
void TakeKeywordClass() {
    if (g.tables == nullptr) return;
    size_t n = static_cast<size_t>(g.pos - g.start);
    WalkTable(g.tables->keywords, [n](const char *text, size_t len, uint16_t number) {
        if (len != n || !SameText(text, g.start, n, g.tables->case_sensitive)) return false;
        g.token = static_cast<uint8_t>(number);
        return true;
    });
}

// Here blanks count as characters and g.pos ends where the token begins, so the token text is
// empty and ScanToken would not advance. The operator lookup serves for its class alone; the
// Quoted functions do the moving.
void ScanQuoted(const char *p) {
    g.pos = g.start = p;
    if (*p == '\0') {
        g.token = kTokEndOfLine;
        return;
    }
    g.token = kTokOther;
    TryOperator();
    g.pos = g.start;  // the grammar takes the characters itself
}

void ScanFrom(const char *p) {
    // A size error still waiting belongs to the token being left, so it goes with it unless
    // TokenInteger asked for the value.
    g.integer_too_large = false;
    if (g.quoted) {
        ScanQuoted(p);
        return;
    }
    while (IsBlank(*p)) p++;
    g.pos = p;
    g.start = p;
    // A '.' with a digit after it begins a real, not the member operator.
    bool real_ahead = p[0] == '.' && IsDigit(p[1]);
    if (!real_ahead && TryOperator()) return;
    char c = *g.pos;
    // The zero has to be caught before the strchr below, which would find the terminator of
    // kDelimiters and return it as a delimiter.
    if (c == '\0') {
        g.token = kTokEndOfLine;
        return;
    }
    // A carriage return is where a command list that a command file joined
    // across lines had its line break: it ends the command like ';'.
    if (c == '\r') {
        g.pos++;
        g.token = kTokSemicolon;
        return;
    }
    // A delimiter's token class is its index in kDelimiters; TokenClassText relies on the same
    // rule to get the character back.
    if (const char *d = std::strchr(kDelimiters, c)) {
        g.pos++;
        g.token = static_cast<uint8_t>(d - kDelimiters);
        return;
    }
    // Looks past the decimal digits for a '.' before TryNumber runs, or "1.5" would be read as the
    // integer 1. Without a '.' no real is tried, so "1e5" in radix 10 gives the integer 1 and then
    // a name.
    const char *digits = g.pos;
    while (IsDigit(*digits)) digits++;
    if (*digits == '.') {
        size_t n = g_hooks.ReadReal(g.pos, g.real);
        if (n > 0) {
            g.pos += n;
            g.token = kTokReal;
            return;
        }
        // A '.' that begins no real: the name "." and what follows it.
        g.pos++;
        while (IsNameChar(*g.pos)) g.pos++;
        g.token = kTokName;
        TakeKeywordClass();
        return;
    }
    if (TryNumber()) return;
    // A backquoted name runs to the closing quote, or to the end of the text if there is none. It
    // skips the keyword lookup, so a keyword in backquotes stays a name.
    if (c == '`') {
        const char *close = std::strchr(g.pos + 1, '`');
        g.pos = close != nullptr ? close + 1 : g.pos + std::strlen(g.pos);
        g.token = kTokName;
        return;
    }
    if (IsNameChar(c)) {
        while (IsNameChar(*g.pos)) g.pos++;
        g.token = kTokName;
        TakeKeywordClass();
        return;
    }
    g.pos++;
    g.token = kTokOther;
}

}  // namespace

ScannerHooks &ScannerHookTable() { return g_hooks; }

void InitScanner() {
    // Releases what an earlier initialization left, so the scanner can be set up again. Radix,
    // syntax tables and the character constant switch keep their values.
    FiniScanner();
    g.pos = g.start = "";
    g.token = kTokEndOfLine;
    AddRadixPrefix("0x", 2, 16, false);
    AddRadixPrefix("0n", 2, 10, false);
}

void FiniScanner() {
    FreeQuotedString();
    g.quoted = false;
    while (g.prefixes != nullptr) {
        RadixPrefixEntry *next = g.prefixes->next;
        MemFree(g.prefixes);
        g.prefixes = next;
    }
}

// Returns the start of the token current so far; passing it back later scans that token anew,
// under the radix and tables then in effect. Null asks for the position without moving.
const char *SetScanPos(const char *text) {
    const char *previous = g.start;
    if (text != nullptr) ScanFrom(text);
    return previous;
}

const char *ScanPos() { return g.start; }

namespace {
unsigned g_input_drops = 0;
}
unsigned ScanInputDrops() { return g_input_drops; }
void NoteScanInputDropped() { g_input_drops++; }
const char *ScanCursor() { return g.pos; }
uint8_t CurrentToken() { return g.token; }
// The text is a piece of the scanned line with no zero after it, and it is empty in quoted mode
// and after UnscanToken.
CountedChars CurrentTokenText() { return {g.start, static_cast<size_t>(g.pos - g.start)}; }
void ScanToken() { ScanFrom(g.pos); }

// Puts the cursor back on the token's first character, for reading with CurrentChar and SkipChar.
// RescanFromPos then returns to whole tokens.
void UnscanToken() {
    g.pos = g.start;
    g.token = kTokOther;
}

bool AtEndOfCommand() { return g.token == kTokSemicolon || g.token == kTokEndOfLine; }

void RequireEndOfCommand() {
    if (!AtEndOfCommand()) ReportError(kErrLocation, LiteralId::ExpectingEndOfCommand);
}

// A matching token is consumed. Should ReportError return on a mismatch, the scanner still stands
// on the offending token.
void RequireToken(uint8_t token_class) {
    if (g.token != token_class) {
        ReportError(kErrLocation, LiteralId::Expecting, TokenClassText(token_class));
        return;
    }
    ScanToken();
}

// Goes by tokens, so a ';' inside a backquoted name does not end the command. Quoted mode has to
// be off, as ScanToken does not advance there.
void SkipToEndOfCommand() {
    while (!AtEndOfCommand()) ScanToken();
}

CountedChars TokenClassText(uint8_t token_class) {
    auto literal = [](LiteralId id) {
        const char *text = Literal(id);
        return CountedChars{text, std::strlen(text)};
    };
    switch (token_class) {
        case kTokEndOfLine: return literal(LiteralId::EndOfLine);
        case kTokInteger:
        case kTokReal: return literal(LiteralId::Number);
        case kTokName: return literal(LiteralId::Name);
        default: break;
    }
    // The `- 1` leaves out the terminating zero of kDelimiters, which is no token class.
    if (token_class < sizeof kDelimiters - 1) return {kDelimiters + token_class, 1};
    if (token_class <= kTokOther || g.tables == nullptr) return {};
    CountedChars found{};
    auto match = [&](const char *text, size_t n, uint16_t number) {
        // Compares the low byte because that is all a token class keeps of a table number.
        if (static_cast<uint8_t>(number) != token_class) return false;
        found = {text, n};
        return true;
    };
    if (!WalkTable(g.tables->keywords, match)) WalkTable(g.tables->operators, match);
    return found;
}

// Returns the text between the braces, nested groups included, and scans the token after them:
// "{a{b}c} d" yields "a{b}c" and leaves the scanner on d. The current token has to be the '{',
// otherwise the result is null with length 0.
void ScanBraceGroup(const char **start, size_t *length) {
    *start = nullptr;
    *length = 0;
    if (g.token != kTokLeftBrace) return;
    const char *p = g.pos;  // just after the '{'
    int depth = 1;
    for (const char *q = p;; q++) {
        // The scanner moves to the end of the text before the error, so no later scan starts again
        // inside the open group.
        if (*q == '\0') {
            g.pos = q;
            g.start = q;
            g.token = kTokEndOfLine;
            ReportError(kErrLocation, LiteralId::Expecting, CountedChars{"}", 1});
            return;
        }
        if (*q == '{') depth++;
        if (*q == '}' && --depth == 0) {
            *start = p;
            *length = static_cast<size_t>(q - p);
            ScanFrom(q + 1);
            return;
        }
    }
}

// False means that the command has no further item. True can come with length 0, as for "{}", so
// callers that need text check the length too.
bool ScanItem(bool stop_at_blank, const char **start, size_t *length) {
    *start = nullptr;
    *length = 0;
    if (AtEndOfCommand()) return false;
    if (g.token == kTokLeftBrace) {
        ScanBraceGroup(start, length);
        return true;
    }
    // Takes raw characters from the token's start, so an item may span several tokens: "a-b.c d"
    // gives "a-b.c" when it stops at blanks, and the whole text when it does not.
    const char *p = g.start;
    const char *q = p;
    while (*q != '\0' && *q != ';' && *q != '\r' && !(stop_at_blank && IsBlank(*q))) q++;
    *start = p;
    *length = static_cast<size_t>(q - p);
    ScanFrom(q);
    return true;
}

const char *NameTokenStart() { return *g.start == '`' ? g.start + 1 : g.start; }

size_t NameTokenLength() {
    size_t n = static_cast<size_t>(g.pos - g.start);
    if (n > 0 && *g.start == '`') {
        n--;
        // The second test of n keeps a lone '`' from counting as its own closing quote. "`ab`"
        // gives 4 - 2 = 2 and the unclosed "`ab" gives 3 - 1 = 2.
        if (n > 0 && g.pos[-1] == '`') n--;
    }
    return n;
}

char CurrentChar() { return *g.pos; }
void SkipChar() {
    if (*g.pos != '\0') g.pos++;
}
void RescanFromPos() { ScanFrom(g.pos); }

void SetSyntaxTables(const SyntaxTables *tables) {
    g.tables = tables;
    // The current token was classified with the previous tables, so it is scanned again. The
    // tables are kept by pointer and have to outlive their use.
    ScanFrom(g.start);
}
const SyntaxTables *CurrentSyntaxTables() { return g.tables; }
void SetCharConstantSwitch(bool on) { g.char_constants = on; }

uint8_t CurrentRadix() { return g.radix; }
uint8_t DefaultRadix() { return g.default_radix; }

// Leaves the current token as already read; SetRadixRescan is for a number that is waiting at the
// scanner.
uint8_t SetCurrentRadix(uint8_t radix) {
    uint8_t old = g.radix;
    g.radix = radix;
    return old;
}

uint8_t SetRadixRescan(uint8_t radix) {
    uint8_t old = SetCurrentRadix(radix);
    ScanFrom(g.start);
    return old;
}

void RestoreRadix() { SetRadixRescan(g.default_radix); }

void SetDefaultRadix(uint8_t radix) {
    g.default_radix = radix;
    g.radix = radix;
    NotifyUpdate(kUpdRadix);
}

void AddRadixPrefix(const char *text, size_t length, uint8_t radix, bool remove) {
    RadixPrefixEntry **link = &g.prefixes;
    // `link` trails one step behind e and addresses the pointer that leads to it, so the head and
    // a middle entry are unlinked the same way.
    for (RadixPrefixEntry *e = g.prefixes; e != nullptr; link = &e->next, e = e->next) {
        if (e->length != length || !SameText(e->text, text, length, false)) continue;
        if (remove) {
            *link = e->next;
            MemFree(e);
        } else {
            e->radix = radix;
        }
        return;
    }
    // An empty prefix would match any text, and more than 255 characters do not fit the length
    // byte. Removing an unknown prefix does nothing.
    if (remove || length == 0 || length > 255) return;
    // Inserts behind the entries of the same or greater length. With a prefix "0" added, "0x"
    // still comes first and "0x1F" is not read as "0" and a rest.
    link = &g.prefixes;
    while (*link != nullptr && (*link)->length >= length) link = &(*link)->next;
    auto *entry = static_cast<RadixPrefixEntry *>(MemAllocOrFail(sizeof(RadixPrefixEntry) + length));
    entry->radix = radix;
    entry->length = static_cast<uint8_t>(length);
    std::memcpy(entry->text, text, length);
    entry->next = *link;
    *link = entry;
}

// The text belongs to the list entry and is valid until that prefix is removed; it has no zero
// after it.
CountedChars FindRadixPrefix(uint8_t radix) {
    for (RadixPrefixEntry *e = g.prefixes; e != nullptr; e = e->next)
        if (e->radix == radix) return {e->text, e->length};
    return {};
}

// Returns the position of the terminating zero, where the digits can follow. In radix 16 no prefix
// is written, and a short buffer cuts the prefix to keep room for the zero.
char *AppendHexPrefix(char *buffer, const char *end) {
    if (buffer >= end) return buffer;
    if (g.radix != 16) {
        CountedChars p = FindRadixPrefix(16);
        for (size_t i = 0; i < p.length && buffer + 1 < end; i++) *buffer++ = p.text[i];
    }
    *buffer = '\0';
    return buffer;
}

// The whole text has to be digits of the current radix, with no prefix: "1f" is 31 in radix 16 and
// refused in radix 10. On false *value is untouched.
bool ParseNumberText(const char *text, size_t length, uint64_t *value) {
    if (length == 0) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < length; i++) {
        int d = DigitValue(text[i]);
        if (d >= g.radix) return false;
        if (v > (UINT64_MAX - static_cast<unsigned>(d)) / g.radix) return false;  // beyond 64 bits: no number
        v = v * g.radix + static_cast<unsigned>(d);
    }
    *value = v;
    return true;
}

void SetQuotedMode(bool on) {
    g.quoted = on;
    ScanFrom(g.start);
}

bool QuotedMode() { return g.quoted; }

void FreeQuotedString() {
    MemFree(g.string);
    g.string = nullptr;
    g.string_length = g.string_capacity = 0;
}

// The buffer stays the scanner's own. The next append may move it and FreeQuotedString releases
// it, so keep no pointer across those calls.
CountedChars QuotedString() { return {g.string != nullptr ? g.string : "", g.string_length}; }

namespace {

void AppendToString(char c) {
    // One byte beyond the characters is reserved for the zero: the first append allocates 16
    // bytes, and the sixteenth character grows them to 32.
    if (g.string_length + 1 >= g.string_capacity) {
        // Doubling keeps a long string constant linear to collect.
        size_t capacity = g.string_capacity < 16 ? 16 : 2 * g.string_capacity;
        // The result goes into its own variable so that g.string still points to the old block,
        // which the failure path frees.
        char *bigger = static_cast<char *>(MemRealloc(g.string, capacity));
        if (bigger == nullptr) {
            FreeQuotedString();
            ReportError(0, LiteralId::NotEnoughMemoryToEvaluateExpression);
            return;
        }
        g.string = bigger;
        g.string_capacity = capacity;
    }
    g.string[g.string_length++] = c;
    g.string[g.string_length] = '\0';
}

// Past the token's characters in quoted mode.
void SkipQuotedToken() {
    const char *p = g.start;
    if (g.token != kTokOther && g.token != kTokEndOfLine && g.tables != nullptr) {
        // ScanQuoted put g.pos back, so the length of the token has to be found again. Number and
        // text are both compared, as two operators may share a number.
        WalkTable(g.tables->operators, [&p](const char *text, size_t n, uint16_t number) {
            if (static_cast<uint8_t>(number) != g.token || !SameText(text, p, n, g.tables->case_sensitive)) return false;
            p += n;
            return true;
        });
    }
    // Without an operator the token is one character. The current character must not be the
    // terminating zero, or p would leave the text; the callers test for it.
    if (p == g.start) p++;
    ScanQuoted(p);
}

void ClosingQuoteMissing() {
    // The string and quoted mode go before the error is raised, so scanning after it works with
    // ordinary tokens.
    FreeQuotedString();
    g.quoted = false;
    ReportError(0, LiteralId::ExpectingClosingQuote);
}

}  // namespace

void QuotedAppendCurrent() {
    if (*g.start == '\0') {
        ClosingQuoteMissing();
        return;
    }
    // Takes a single character even where the token is a longer operator, and scans again right
    // behind it.
    AppendToString(*g.start);
    ScanQuoted(g.start + 1);
}

void QuotedAppendEscape() {
    static const char kEscapes[] = {10, 9, 11, 8, 13, 12, 7, 92, 63, 39, 34};
    if (*g.start == '\0') {
        ClosingQuoteMissing();
        return;
    }
    // The low seven bits of the token class are the index into kEscapes: class 0x81 gives index 1
    // and appends 9. An index past the table appends nothing, yet the token is still skipped.
    unsigned k = g.token & 0x7Fu;
    if (k < sizeof kEscapes) AppendToString(kEscapes[k]);
    SkipQuotedToken();
}

void QuotedSkipToken() {
    if (*g.start == '\0') {
        ClosingQuoteMissing();
        return;
    }
    SkipQuotedToken();
}

uint64_t TokenInteger() {
    // A number that was too large is reported when its value is asked for. Should the report
    // return, g.integer holds the UINT64_MAX that ReadDigits stored.
    if (g.integer_too_large) ReportTooLargeInteger();
    return g.integer;
}
const uint8_t *TokenReal() { return g.real; }
