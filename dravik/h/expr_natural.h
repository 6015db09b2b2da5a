// What the natural print forms of structures, arrays and enumerations need
// from a value's reader type: its members in the reader's order, its
// bounds, the names of its constants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dravik/h/expr_stack.h"

// The member symbols of the structure entry's type, in the reader's order
// (base-class members included), each as the bytes of a symbol handle.
using ExprSymbolBytes = std::vector<uint8_t>;
std::vector<ExprSymbolBytes> ExprStructMembers(const ExprStackItem *e);
// The members of a structure type as its reader walks them, with the base
// classes marked: info 1 where a base class's members begin (its handle:
// the base's type name when the reader gives one, else empty), 2 where they
// end, 0 for a member.
struct ExprStructPart {
    uint8_t info;
    ExprSymbolBytes symbol;
};
std::vector<ExprStructPart> ExprStructParts(const ExprStackItem *e);
// A member that is a function (a method of a class), not a field.
bool ExprMemberIsFunction(const ExprSymbolBytes &member, LocationContext *context);
// The member's name, zero-terminated and cut to fit.
void ExprMemberName(const ExprSymbolBytes &member, char *buffer, size_t size);
// The lower bound and element count of an array entry with a reader type;
// false when the reader gives none.
bool ExprArrayBounds(const ExprStackItem *e, int32_t *low_bound, uint32_t *count);
// The names of the enumeration constants that make up the entry's value:
// the one equal to it, or the largest-first "+" join of constants whose bits
// cover it; false (buffer empty) when they do not cover it or do not fit.
bool ExprEnumNames(const ExprStackItem *e, char *buffer, size_t size);
