// The expression language: loading a syntax file, running its grammar
// program against the scanner's tokens, and the entry points through which
// commands evaluate expressions. Every error reports and unwinds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"

void SyntaxTablesInit();
void SyntaxTablesFini();
// The scanner left without a language's tables (after an error).
void ClearParseTables();
// Opens the file on the local search path with the default extension "prs",
// checks it and makes it the current language. False when it cannot be read
// or fails its check; the tables in use then stay as they were.
bool LoadSyntaxFile(const char *name);
// The same from bytes in memory (tests, fuzzing).
bool LoadSyntaxImage(const uint8_t *data, size_t size);
bool SyntaxTablesLoaded();
// Whether the language's keywords and operators match with case (the
// grammar's language case flag); rescans the current token when it changes.
void SetLanguageCaseSensitive(bool on);
// The text of a token number in the current language's tables (keywords
// first), or null.
const char *LanguageTokenText(uint16_t number, size_t *length);

void ParseExpression();
void SetParseModes(int value_mode);
void ParseWithMode(int value_mode);
void EvalWithMode(int value_mode);
void EvalExpr();
void ParseExprNoEval();
uint64_t EvalU64();
uint32_t EvalULong();
uint16_t EvalUnsigned();
uint16_t EvalOptionalUnsigned(uint16_t default_value);
// Address evaluation: a location gives its first piece's address; an address
// is taken as it is; anything else is an offset.
void EvalAddress(AddressRecord *out, bool pop);
// The same conversion of the value already on the top (not popped).
void ExprTopToAddress(AddressRecord *out);

// Parses an expression and requires the end of the command.
void ParseWholeCommand();
// Evaluates a text under an error frame, showing no error; true when no
// error occurred, and then the value is on the stack for the caller.
bool TryEvalText(const char *text);
// The text as an address expression in the current radix, with no calls
// into the program; the scanner's place and the expression stack are as
// before. False, with the message in the shared work buffer and nothing
// shown, when it does not evaluate.
bool EvalTextAsAddress(const char *text, AddressRecord *out);
// A text of one or two punctuation characters is evaluated as the operator
// function of that name ("[" as "operator[]", "(" as "operator()"); any other
// text as it is. True when no error occurred; the value is popped when asked.
bool EvalTextAsOperator(const char *text, bool pop);
// The top as a code or data address: 0 code (a function, or an address in
// a code symbol), 1 a debugger variable's place, 2 data. Pops the top.
int ExprTopCodeAddr(AddressRecord *out);
