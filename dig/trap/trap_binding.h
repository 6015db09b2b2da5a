// Binding a loaded trap library: the file name a trap text stands for, and
// its entries looked up by ordinal. The debugger and the remote servers load
// trap libraries by the same rules; each brings its own symbol lookup so this
// header stays free of the module layer.
#pragma once

#include <cstddef>
#include <cstring>

#include "dig/trap/trap_entries.h"

namespace trap {

// Appended to a trap file name that has no extension of its own.
inline constexpr char kTrapFileExtension[] = ".so";

// A trap text is a file name, optionally followed by ';' and the parameter
// text handed to the trap's init entry (the parameter may hold more ';').
struct TrapTextParts {
    size_t nameLength;      // of the file name at the start of the text
    const char *parameter;  // within the text; empty when there is none
    bool addExtension;      // the name has no extension: append kTrapFileExtension
};

inline TrapTextParts SplitTrapText(const char *text) {
    const char *semicolon = std::strchr(text, ';');
    TrapTextParts parts{};
    parts.nameLength = semicolon ? static_cast<size_t>(semicolon - text) : std::strlen(text);
    parts.parameter = semicolon ? semicolon + 1 : text + parts.nameLength;
    // Only a dot in the last path component marks an extension.
    bool extension = false;
    for (size_t i = 0; i < parts.nameLength; ++i) {
        if (text[i] == '.') extension = true;
        if (text[i] == '/' || text[i] == ':' || text[i] == '\\') extension = false;
    }
    parts.addExtension = !extension;
    return parts;
}

// Every entry of a trap library; null where the library lacks it.
struct TrapEntryPointers {
    TrapInitEntryFn init = nullptr;
    TrapFiniEntryFn fini = nullptr;
    TrapRequestEntryFn request = nullptr;
    TrapInputHookEntryFn inputHook = nullptr;
    TrapInputWindowEntryFn inputWindow = nullptr;
    TrapAfterRequestEntryFn afterRequest = nullptr;
    TrapSpareEntryFn spare8 = nullptr, spare13 = nullptr;
    TrapRunWatchEntryFn runWatch = nullptr;
};

// The address of an exported symbol of a loaded library, null when absent.
using TrapSymbolLookup = void *(*)(void *library, const char *symbol);

// Looks up every entry of kTrapEntryNames, in its order, into entries. False
// when a required entry is missing; the entries found are bound all the same.
inline bool BindTrapEntries(void *library, TrapSymbolLookup lookup, TrapEntryPointers &entries) {
    bool complete = true;
    for (const TrapEntryName &name : kTrapEntryNames) {
        void *p = lookup(library, name.symbol);
        if (p == nullptr && name.required) complete = false;
        switch (name.ordinal) {
        case 2: entries.init = reinterpret_cast<TrapInitEntryFn>(p); break;
        case 3: entries.fini = reinterpret_cast<TrapFiniEntryFn>(p); break;
        case 4: entries.request = reinterpret_cast<TrapRequestEntryFn>(p); break;
        case 5: entries.inputHook = reinterpret_cast<TrapInputHookEntryFn>(p); break;
        case 6: entries.inputWindow = reinterpret_cast<TrapInputWindowEntryFn>(p); break;
        case 7: entries.afterRequest = reinterpret_cast<TrapAfterRequestEntryFn>(p); break;
        case 8: entries.spare8 = reinterpret_cast<TrapSpareEntryFn>(p); break;
        case 12: entries.runWatch = reinterpret_cast<TrapRunWatchEntryFn>(p); break;
        case 13: entries.spare13 = reinterpret_cast<TrapSpareEntryFn>(p); break;
        default: break;
        }
    }
    return complete;
}

}  // namespace trap
