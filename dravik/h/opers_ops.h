// The operators of the expression evaluator. Each takes its operands from
// the top of the value stack (the left one below the right one) and leaves
// one result there; the comparison, truth and defined operators take a true
// value and return the result's value.
#pragma once

#include <cstdint>

void OpAdd();
void OpSub();
void OpMul();
void OpDiv();
void OpMod();
void OpAnd();
void OpOr();
void OpXor();
void OpShift();
uint16_t OpEqual(uint16_t true_value);
uint16_t OpLess(uint16_t true_value);
uint16_t OpTruth(uint16_t true_value);
uint16_t OpDefined(uint16_t true_value);
void OpAssign();
void OpAddressOf();
// Indirection: kind 0 is the default (an unsigned integer of the default size).
void OpDeref(uint8_t kind, uint8_t modifier, uint32_t size);
void OpPtrAdd();
void OpPtrSub();
void OpSegOff();
void OpConcat();
void OpCast();
// The location on the top is seen as the type entry below it.
void OpReinterpret();
// Two reals (or complex values without an imaginary part) make one complex.
void OpComplex();
// left[right]: an untyped address or pointer indexes unsigned integers of
// the default size; a reader's pointer or array type its elements.
void OpSubscript();
