// Values that carry a reader's type: pointee and element types, pointers
// made by taking an address, arrays decaying to pointers. Every failure
// reports through ReportError and unwinds.
#pragma once

#include <cstdint>

#include "dravik/h/expr_stack.h"

// A pointer or an array with a reader's type handle.
bool ExprTypedPointer(const ExprStackItem *e);
bool ExprTypedArray(const ExprStackItem *e);
// Replaces the entry's type by its base type (pointee or element):
// "Pointer has void base type" when there is none to step by.
void ExprTakeBaseType(ExprStackItem *e);
// The size of the pointee or element of a typed pointer or array; 0 for an
// entry without a reader's pointer or array type.
uint32_t ExprBaseTypeSize(const ExprStackItem *e);
// The entry becomes the address as a pointer to its type (a plain far
// address when it has no reader type).
void ExprMakePointerTo(ExprStackItem *e, const AddressRecord &address);
// An array location becomes a pointer value to its first element.
void ExprDecayArray(ExprStackItem *e);
// A typed pointer's value becomes the location it points at, of its base type.
void ExprBecomeTypedLocation(ExprStackItem *e, const AddressRecord &address);
// The type entry on the top becomes a pointer to its reader type ("Illegal
// type conversion" for a type the reader does not know).
void ExprPointerType();
// The same with the pointer's modifier and byte size given.
void ExprPointerTypeForm(uint8_t modifier, uint16_t size);
// The type entry on the top becomes its pointee or element type.
void ExprBaseTypeOfTop();
// After a cast: the entry takes the type entry's reader type as well.
void ExprTakeTypeOf(ExprStackItem *e, const ExprStackItem *type_entry);
