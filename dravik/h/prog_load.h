// The program being debugged: its command text, its images (the executable
// and the libraries it loads), loading, killing and restarting it, and the
// NEW command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"

// One remembered mapping of an image's section: image-relative addresses of
// the key segment within [low, high] map to the mapped segment, offset plus
// displacement.
struct SectionMapEntry {
    SectionMapEntry *next;
    uint32_t low, high;
    TargetAddress key;     // offset 0: only the segment counts
    TargetAddress mapped;  // the offset field holds the displacement
    uint8_t first_use_pending;
};

struct ImageEntry {
    ImageEntry *next;
    SectionMapEntry *sections;
    char *symbol_file;
    uint32_t module_handle;  // the trap's handle of the image
    uint32_t dip_image;      // the readers' handle of its debug information; 0 none
    AddressRecord data_base;
    uint8_t flags;
    char name[1];  // the image's name, NUL-terminated, allocated with the record
};
ImageEntry *ImageList();

// Builds the program command text (name, NUL, arguments, NUL, 0xFF) from
// the words after the debugger's options; false only when memory runs out.
bool SplitStartupCommandLine();
// Replaces the command text: name and argument text.
void SetProgramCommand(const char *name, const char *arguments);
void LoadStartupProgram();
// The load of start-up (at_startup: no report when no program is named)
// and of every restart.
void ReloadProgram(bool at_startup);
// 0 no program, 1 load failed (error word in *error), 2 loaded.
int LoadProgramImage(const char *command_text, uint16_t *error);
void KillProgram(bool forget_symbol_file);
void RestartProgram();
void NewProgram(const char *name, const char *arguments);
size_t GetProgramName(char *buffer, size_t size);
size_t GetProgramArgs(char *buffer, size_t size);
bool SetGoOnLoad(bool on);
void ReportLoadResult(int kind, uint16_t error);
// Asks the trap for every library loaded or unloaded since the last walk.
bool WalkLibraries(bool stopping);
ImageEntry *AddImageEntry(const char *name, const char *symbol_file);
// Turns an image-relative address (segment = the image's n-th section) into
// the program's address, asking the trap once per section.
void MapImageAddress(ImageEntry *entry, AddressRecord *address);
void DeleteImageEntry(ImageEntry *entry);
bool ProgramLoaded();

// Offers the image's file to the debug-information readers in the order of
// their priorities; true when one took it.
bool LoadImageSymbols(ImageEntry *entry);
void UnloadImageSymbols(ImageEntry *entry);
// The readers' process of the program: created at each load, destroyed at
// each kill.
void CreateSymbolProcess();
void DestroySymbolProcess();

// Where the program's "present" flag lies, when the debug information
// knows it: a reader fills this seam (the default finds nothing).
struct ProgramSymbolLookup {
    bool (*FindData)(const char *name, ImageEntry *image, AddressRecord *out);
};
ProgramSymbolLookup &ProgramSymbolLookupTable();
// Writes the byte 1 into the program's present flag, when it has one.
void MarkProgramPresent(ImageEntry *image);
