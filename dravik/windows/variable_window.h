// What the variable window module gives the other windows.
#pragma once

struct AUIWindow;

// Adds an expression as a new root of a variable window (watches, or an
// inspected expression's window).
void VariableWindowAddExpression(AUIWindow *w, const char *expression);
