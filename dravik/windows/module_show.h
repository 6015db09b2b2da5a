// Showing a module (or an image) in the windows that fit it: its source,
// its routines, its globals, an image's modules. Each finds the open window
// of the class and switches it, or opens one.
#pragma once

#include "aui/aui.h"
#include "dig/address.h"
#include "dig/dip.h"

// Where the module's code starts: its first line's address when it has
// lines, else the reader's start of the module; nil when neither is known.
AddressRecord ModuleStartAddress(DipModHandle module);
// The module source window (the open one, else a new one on the module's
// first line) moved to the module's start; null when none shows it.
AUIWindow *ShowModuleSource(DipModHandle module);
void ShowModuleFunctions(DipModHandle module);
// An image's debug-information handle stands for all of its modules.
void ShowModuleGlobalFunctions(DipModHandle module);
void ShowModuleGlobals(DipModHandle module);
void ShowImageModules(DipModHandle image);
