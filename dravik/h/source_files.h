// Source files: the source search path, finding a module's source file, and
// the text-file reader that moves forward and backward by lines through a
// small buffer without reading the whole file. Open files are shared between
// users that show the same source file of the same module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/dip.h"

struct DipCueHandle;
struct TextListEntry;
struct TextFile;

// The source search path, entries in search order.
void SourcePathInit();
void SourcePathFini();
void AddSourcePath(const char *text);
// The entry after the given one; the first for null.
TextListEntry *SourcePathNext(TextListEntry *entry);
const char *SourcePathEntryText(const TextListEntry *entry);

// The source file of the module of a source-line position: the name the
// debug information gives, then along the source path; null when none opens.
TextFile *OpenModuleSource(DipCueHandle *cue);

// Opens a file for reading, or shares the open one with the same owner keys
// (key1 the module, key2 the reader's file id; key1 0 never shares).
TextFile *FileTextOpen(const char *name, uint32_t key1, uint32_t key2);
void FileTextClose(TextFile *file);
// No open file is shared again (the program's symbols were loaded anew).
void FileTextForgetOwners();
uint32_t FileTextSize(TextFile *file);
uint32_t FileTextTell(const TextFile *file);
bool FileTextIsRemote(const TextFile *file);
const char *FileTextName(const TextFile *file);
uint32_t FileTextCurrLine(const TextFile *file);
// Copies line `line` (from 1) from column first_column (from 0) on, tabs
// expanded, into the buffer, not zero-terminated: the number of characters
// written, or -1 when the file has no such line.
long FileTextReadLine(TextFile *file, uint32_t line, unsigned first_column, char *buffer, size_t size);

// The tab interval of source display (0 drops tabs).
inline constexpr unsigned kDefaultTabInterval = 8;
void SetSourceTabInterval(unsigned interval);

// True when the text equals the pattern, or its start equals the part of the
// pattern before a "*"; case counts.
bool MatchStarPattern(const char *text, const char *pattern);
