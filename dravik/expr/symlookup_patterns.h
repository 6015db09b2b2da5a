// Symbol lookup patterns: compilers decorate names, so a name is tried
// through a list of texts in which "*" stands for it ("*_", "_*", "*" at
// start-up), and the first pattern under which a reader finds something
// wins. The SYmbol set option edits the list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/dip_records.h"

struct SymLookupResultEntry;

void InitLookupPatterns();
void FreeLookupPatterns();
// The pattern with each "*" replaced by the name; returns the end (the
// buffer holds size bytes, the text is cut to fit).
char *ExpandPattern(const char *pattern, const char *name, size_t length, char *buffer, size_t size);
void SetLookupCaseAll(bool respect_case);
// The default lookup case: the last pattern's.
bool DefaultLookupRespectsCase();
size_t LookupPatternCount();
const char *LookupPatternText(size_t n);

// Looks the item up in the scope through the patterns (or once as written
// when plain is set or the list is empty); the first pattern that finds
// something ends the search. The item's name and case are restored.
bool LookupSymbolWithPatterns(uint8_t scope_kind, void *scope, bool plain, LookupItem *item, LocationContext *context,
                              SymLookupResultEntry **results);

// The SYmbol set option with the scanner after the option's name:
// ["/" "Add"] ["/" "Ignore" | "/" "Respect"] { ["/" case] pattern }.
void SymbolSetOption();
// Its configuration lines ("/ignore {*_}", "/add /ignore {_*}", ...; one
// empty line for an empty list), one call each.
void SymbolOptionConfig(void (*line)(const char *text, void *data), void *data);
// The same lines written as the option's configuration (WriteConfigLine).
void ConfigSymbolOption();
// The module of that name (compared without case, at most 40 characters of
// the reader's name) in the image of the module handle, or in every image
// for 0; 0 when there is none.
uint32_t FindModuleByName(uint32_t image, const char *name, size_t length);
// The readers' handle of the image whose file name, without its folders and
// extension, is that name (compared without case); 0 when there is none.
uint32_t FindImageByName(const char *name, size_t length);
