// The variable windows: Variable (one inspected expression list), Watches,
// Locals and File Variables, each a view of a tree of the variables model.
// Besides the class openers (window_openers.h) the module gives what the
// show services and the engine's walks over every variable window need.
#pragma once

struct AUIWindow;
struct UiServices;

enum VarWindowKind : unsigned char { kVarWindowVariable = 0, kVarWindowWatches = 1, kVarWindowLocals = 2, kVarWindowFile = 3 };

AUIWindow *OpenVariableWindowOfKind(VarWindowKind kind);
// Adds an expression as a new root of a variable window (watches, or an
// inspected expression's window), evaluated when its row is first painted.
void VariableWindowAddExpression(AUIWindow *w, const char *expression);
// Drops the window's evaluations and repaints it whole.
void VarWindowInvalidate(AUIWindow *w);

// The engine's walks over every variable window.
void ResetVariableWindows();
bool ReleaseVariableWindowMemory();
void ApplyVariableOptions();
// The Print command's window option, with the scanner on the expressions.
void PrintToVariableWindow();
// The engine services these windows answer: watches, the memory and code
// of a value, the Print command's window, a new program's reset and the
// variable and symbol windows' options (other classes' options go to the
// routine the table held before).
void FillVariableWindowServices(UiServices &services);
