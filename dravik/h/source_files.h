// Source files: the source search path, finding a module's source file, and
// opening files for the shared text-file reader. Open files are shared
// between users that show the same source file of the same module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/dip.h"
#include "hosting/text_file.h"

struct DipCueHandle;
struct TextListEntry;

// The source search path, entries in search order.
void SourcePathInit();
void SourcePathFini();
void AddSourcePath(const char *text);
// The entry after the given one; the first for null.
TextListEntry *SourcePathNext(TextListEntry *entry);
const char *SourcePathEntryText(const TextListEntry *entry);
// The SOurce set option with the scanner after the option's name:
// ["/" "Add"] {directory}; without /add the path is replaced.
void SourceSetOption();
// Its configuration lines ("{dir}", "/add {dir}", ...; the bare prefix for
// an empty path).
void SourceOptionConfig();

// The source file of the module of a source-line position: the name the
// debug information gives, then along the source path; null when none opens.
TextFile *OpenModuleSource(DipCueHandle *cue);

// Opens a file for reading through the debugger's file layer, or shares the
// open one with the same owner keys (key1 the module, key2 the reader's file
// id; key1 0 never shares). The rest of the reader is the shared one.
TextFile *FileTextOpen(const char *name, uint32_t key1, uint32_t key2);
// A file named by the user (View): as named, else along the source path.
TextFile *OpenSourceFileByName(const char *name);

// True when the text equals the pattern, or its start equals the part of the
// pattern before a "*"; case counts.
bool MatchStarPattern(const char *text, const char *pattern);
