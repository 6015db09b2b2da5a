// Loading of dynamic modules (trap libraries and plug-ins), standing in for
// LoadLibrary, GetProcAddress and FreeLibrary. Modules are ELF shared objects
// found by one rule: a name holding '/' is used as given; any other name is
// looked for in $KELMOR/binw, then in each absolute entry of PATH in order.
// The current directory and relative PATH entries are never searched, so a
// file planted where the debugger happens to run is never loaded.
#pragma once

#include <string>

namespace platform {

using ModuleHandle = void *;

// The install directory: $KELMOR, else the directory above the one holding
// the running program.
std::string InstallDirectory();

// The file a module name resolves to by the search rule, or "" when none exists.
std::string FindModuleFile(const std::string &name);

// Loads a module; null on failure, with the reason in *error when given.
ModuleHandle LoadLibrary(const std::string &name, std::string *error = nullptr);
// The address of an exported symbol, null when the module lacks it.
void *GetProcAddress(ModuleHandle module, const char *symbol);
void FreeLibrary(ModuleHandle module);

}  // namespace platform
