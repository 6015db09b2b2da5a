// Where an address lies at the source level: the routine holding it, the
// source file and line of the readers' line information, and the text of
// that line from the source file (found along the source path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dig/address.h"

struct SourcePosition {
    char routine[256];  // the routine's name, or the plain address
    char file[512];     // empty without line information
    uint32_t line;      // 0 without line information
    bool has_text;      // the source file was found and holds the line
    char text[512];
};

// Fills the position; false when no reader has line information there.
// The source file read stays open until the next position in another file.
bool FindSourcePosition(const AddressRecord &address, SourcePosition *out);
// Closes the file the last position was read from (at shutdown).
void CloseStopSourceFile();
// "routine file:line: text", or "routine" alone without line information.
void FormatSourcePosition(const SourcePosition &position, char *buffer, size_t size);
// The line of the file at the address, tabs expanded, as a heap text
// (MemAlloc); null without line information or source file.
char *SourceLineTextAt(const AddressRecord &address);
// The routine holding the address (or the plain address) as a heap text.
char *RoutineTextAt(const AddressRecord &address);

// The source line an address lies on, as the stepping logic compares it.
struct SourceLineKey {
    uint32_t module;  // the reader's module handle
    uint32_t file;    // the reader's file id
    uint32_t line;
    bool at_start;    // the address is where the reader's line entry begins
    AddressRecord start;  // where that line entry begins
};
bool SourceLineAt(const AddressRecord &address, SourceLineKey *out);
bool SameSourceLine(const SourceLineKey &a, const SourceLineKey &b);
// Where the line of the module's own source file begins (the first entry
// of the line); null when the module has no such line.
AddressRecord ModuleLineAddress(uint32_t module, uint32_t line);
// The module of the readers with that name; 0 when none has it.
uint32_t ModuleNamed(const char *name);
// The start of the routine holding the address; null when no reader knows one.
AddressRecord RoutineStartOf(const AddressRecord &address);
// Where the body of the routine starting at the address begins (after the
// prologue the reader names); the null address when the address is not a
// routine's start or the reader knows no prologue.
AddressRecord RoutineBodyStart(const AddressRecord &address);
// The module's source files that have lines of code, as (reader's file id,
// name): the files the reader's walk lists, and the further files its lines
// name (a header's lines carry that file's id; ids run from 1).
using SourceFileName = std::pair<uint32_t, std::string>;
std::vector<SourceFileName> ModuleSourceFiles(uint32_t module);
