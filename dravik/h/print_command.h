// The Print command and its output buffer: values in their natural form or
// through a format text with %-directives, collected into lines that go to
// the log (or to the program's screen with /Program).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dravik/h/commands.h"

void PrintCommand();
// The printer of one expression in its natural form (a command handler
// that reads the expression at the scanner); null: integers in the radix.
void SetValuePrinter(CommandHandler printer);
// The printer of values in their natural form (the expressions at the
// scanner), which the wiring hands to SetValuePrinter.
void PrintNaturalValues();

// The print buffer: a caller's buffer of size characters.
void SetPrintBuffer(char *buffer, size_t size);
void PrintPutChar(char c);
void PrintPutText(const char *text, size_t count);
void PrintFlush();
void PrintFlushIfNotEmpty();
void PrintEnsureRoom(size_t count);
// Writes the directives of a format text with the values given (one per
// directive that takes an argument) and flushes; for callers and tests
// that already hold the values. Returns the number of values used.
size_t PrintFormattedValues(const char *format, size_t length, const uint64_t *values, size_t count);
// The natural form of the value on the top of the expression stack, as
// Print writes it; the entry stays (the variable windows' value texts).
std::string NaturalValueText();
