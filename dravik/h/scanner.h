// The command scanner: one global scanner cuts a command line into tokens.
//
// Token classes: 0-15 the delimiters "<>*/(),{}!?;[]~#" in that order, 16 end
// of line, 17 integer, 18 real, 20 name, 22 any other character, above 22 a
// token number of the current expression language's tables. Numbers are read
// in the radix in effect, with the prefixes "0x" (16) and "0n" (10).
// Commands that must read another text save ScanPos(), point the scanner
// elsewhere with SetScanPos and restore it afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dravik/h/format.h"

enum TokenClass : uint8_t {
    kTokLess = 0,
    kTokGreater = 1,
    kTokStar = 2,
    kTokSlash = 3,
    kTokLeftParen = 4,
    kTokRightParen = 5,
    kTokComma = 6,
    kTokLeftBrace = 7,
    kTokRightBrace = 8,
    kTokBang = 9,
    kTokQuestion = 10,
    kTokSemicolon = 11,
    kTokLeftBracket = 12,
    kTokRightBracket = 13,
    kTokTilde = 14,
    kTokHash = 15,
    kTokEndOfLine = 16,
    kTokInteger = 17,
    kTokReal = 18,
    kTokName = 20,
    kTokOther = 22,
};

inline constexpr char kDelimiters[] = "<>*/(),{}!?;[]~#";

// A language's tables, in the byte format of the syntax files: entries of a
// zero-terminated text and a little-endian 16-bit token number, ended by an
// empty text.
struct SyntaxTables {
    const uint8_t *operators = nullptr;
    const uint8_t *keywords = nullptr;
    bool case_sensitive = false;
};

void InitScanner();
void FiniScanner();

// Points the scanner at text and scans its first token; returns the previous
// token start. A null text only sets the position.
const char *SetScanPos(const char *text);
// The current token's start.
const char *ScanPos();

// Dropping an input from the input stack frees its text and puts the scanner
// back where it was before that input; saved positions taken before then may
// point into freed text. The count of drops tells a saver whether its
// position is still good.
unsigned ScanInputDrops();
void NoteScanInputDropped();

// Points the scanner at another text for its lifetime and puts it back at
// the end, unless an input was dropped meanwhile (an error drops the
// command's input): then the scanner stays where the input stack left it.
class ScanTextScope {
public:
    explicit ScanTextScope(const char *text) : drops_(ScanInputDrops()), saved_(SetScanPos(text)) {}
    ~ScanTextScope() {
        if (ScanInputDrops() == drops_) SetScanPos(saved_);
    }
    ScanTextScope(const ScanTextScope &) = delete;
    ScanTextScope &operator=(const ScanTextScope &) = delete;

private:
    unsigned drops_;
    const char *saved_;
};
// The position after the current token (the next character to read).
const char *ScanCursor();
uint8_t CurrentToken();
// The current token's characters.
CountedChars CurrentTokenText();
void ScanToken();
void UnscanToken();
bool AtEndOfCommand();
void RequireEndOfCommand();
void RequireToken(uint8_t token_class);
void SkipToEndOfCommand();
CountedChars TokenClassText(uint8_t token_class);
// The next argument as raw text: a brace group (braces excluded), or the text
// up to ';', the end of the line or (stop_at_blank) the first blank. False
// and a null start at ';' or the end of the line.
bool ScanItem(bool stop_at_blank, const char **start, size_t *length);
void ScanBraceGroup(const char **start, size_t *length);
const char *NameTokenStart();
size_t NameTokenLength();

// Character access for routines that scan by themselves.
char CurrentChar();
void SkipChar();
void RescanFromPos();
void SetSyntaxTables(const SyntaxTables *tables);
const SyntaxTables *CurrentSyntaxTables();
void SetCharConstantSwitch(bool on);

// Quoted mode, on while the expression grammar reads a string constant:
// blanks are not skipped, the token is class 22 (or an operator-table entry:
// the closing quote, an escape sequence) and stays at its start, because the
// grammar takes the characters itself. At the end of the text the class is
// 16; taking that end as a character reports "Expecting closing quote".
void SetQuotedMode(bool on);
bool QuotedMode();
// Appends the current character to the string buffer and moves past it.
void QuotedAppendCurrent();
// Appends the code of an escape token (its class without bit 0x80 indexes
// new line, tab, vertical tab, backspace, carriage return, form feed, bell,
// backslash, question mark, apostrophe, double quote) and moves past it.
void QuotedAppendEscape();
// Moves past the current token (the closing quote) without appending it.
void QuotedSkipToken();
CountedChars QuotedString();
void FreeQuotedString();

// Radix.
uint8_t CurrentRadix();
uint8_t DefaultRadix();
uint8_t SetCurrentRadix(uint8_t radix);
uint8_t SetRadixRescan(uint8_t radix);
void RestoreRadix();
void SetDefaultRadix(uint8_t radix);
void AddRadixPrefix(const char *text, size_t length, uint8_t radix, bool remove);
// The first prefix of a radix; length 0 when none.
CountedChars FindRadixPrefix(uint8_t radix);
// Unless 16 is the radix in effect, appends the prefix of radix 16 within
// [buffer, end) and returns the new (zero-terminated) end.
char *AppendHexPrefix(char *buffer, const char *end);
// True when the text is exactly one number in the radix in effect.
bool ParseNumberText(const char *text, size_t length, uint64_t *value);

// The value of the last number token: the 64-bit integer of class 17 or the
// 10-byte extended real of class 18.
uint64_t TokenInteger();
const uint8_t *TokenReal();

// Reads the longest decimal real at text into a 10-byte extended real and
// returns the characters it read (0: none). Set by the expression layer; the
// default reads the same syntax with the C library.
struct ScannerHooks {
    size_t (*ReadReal)(const char *text, uint8_t out[10]);
};
ScannerHooks &ScannerHookTable();
