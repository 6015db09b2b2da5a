// Calls of the program's functions from expressions, and the register
// locations a call's parameters may be given in.
#pragma once

#include <cstddef>

#include "dig/dip_records.h"

// A parameter location written as register names joined by ':' (the first
// the most significant part), perhaps in brackets: the registers of the
// current machine state and the unsigned type of their joined size. False
// when a name is no register.
bool CallLocationFromText(const char *text, size_t length, LocationList *out, TypeInfoRecord *type);

// Calls a function of the program from an expression: the function entry
// lies below its count arguments (the last on top). The routine's result
// replaces them; a call that did not return unwinds after its stop was
// reported.
void ExprCallFunction(unsigned count, bool descriptors);
