// The search of every source file of every module for a text: the first
// matching line of each file, one hit per file however many modules name
// it. A long search can be interrupted between lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dig/dip.h"

struct SourceSearchHit {
    std::string line;  // the matching line as the file holds it (tabs expanded)
    std::string file_name;  // as the debug information names it
    std::string module_name;
    DipModHandle module;
    uint32_t file_id;
    uint8_t flags;  // kept for the window: bit 0 the module's source is shown
};

struct SourceSearchHooks {
    // Whether the line holds the searched text.
    bool (*match)(void *data, const char *line);
    void *data;
    // The file being searched (for the status line); may be null.
    void (*showFile)(void *data, const char *name);
    // Asked between files and every few hundred lines; true stops the
    // search. May be null; a pending user interrupt always stops it.
    bool (*cancelled)(void *data);
};

// Longest line read from a source file; the rest of a longer line is not
// searched.
inline constexpr unsigned kSourceSearchLineBytes = 512;

// Searches every module with line information; the hits sorted by module
// name. False when the search was stopped (the hits found so far stay).
bool SearchAllSourceFiles(const SourceSearchHooks &hooks, std::vector<SourceSearchHit> *hits);
// Module names compared as the module list sorts them: case ignored.
bool ModuleNameBefore(const std::string &a, const std::string &b);
