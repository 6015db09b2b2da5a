// The run commands read their operands as texts (an address, a value, a
// break-point condition kept for later) and evaluate them through the
// expression language on a copy of the text.
//
// Every failure reports through ReportError and unwinds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"

// Evaluates the text (length bytes, not necessarily zero-terminated).
uint64_t EvalRunText(const char *text, size_t length);
// The same, as a real: for the real format directives.
long double EvalRunReal(const char *text, size_t length);
// The value converted to a machine type (an integer, address or real of its
// size, in the machine's form), written as the type's bytes.
struct MadTypeInfoRecord;
void EvalRunToMachineType(const char *text, size_t length, const MadTypeInfoRecord &type, uint8_t *bytes);
// A code address (code true: the segment of the instruction pointer) or a
// data address (the segment of the stack).
AddressRecord EvalRunAddress(const char *text, size_t length, bool code);

// Reads one argument at the scanner: the text up to a ',' or '{' at the
// outer level, or the end of the command. Leaves the scanner after it.
// False when there is no text.
bool ScanRunArgument(const char **start, size_t *length);

// The machine type whose name is the word (case ignored, blanks of the
// name written as '_'); kMadNoType when none.
uint16_t LookupMachineType(const char *word, size_t length);
// A machine type name after '/' (the scanner stands on the word); an unknown
// one reports "Missing or invalid '%s' option" with the command's name.
uint16_t ScanTypeOption(unsigned command);
