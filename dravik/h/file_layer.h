// The file layer: every file of the debugger is opened here. A file lives on
// the debugger's machine (local) or on the debugged program's machine
// (remote, through the trap's Files service). A name says which by a prefix:
// "@r" or "@R" remote, "@l" or "@L" local; "@@x" is the name "@x" with no
// prefix. Handles of both sides look alike: bits 0-14 index the handle
// table, bit 15 marks a remote file, -1 is the failed handle.
//
// Failures of the system are kept in a ring of ten error codes; an error
// word (1-10, bit 15 for the remote side) names one until ten more errors
// have been recorded, so its text can be shown later (ErrorWordText).
#pragma once

#include <cstddef>
#include <cstdint>

using FileHandle = int16_t;
inline constexpr FileHandle kNoFile = -1;

// Open flags.
inline constexpr uint8_t kOpenRead = 0x01;
inline constexpr uint8_t kOpenWrite = 0x02;
inline constexpr uint8_t kOpenCreate = 0x04;     // create when missing
inline constexpr uint8_t kOpenCreateNew = 0x08;  // with kOpenCreate: empty an existing file
inline constexpr uint8_t kOpenAppend = 0x10;     // start at the end
inline constexpr uint8_t kFileRemote = 0x20;
inline constexpr uint8_t kFileLocal = 0x40;
inline constexpr uint8_t kOpenSearchPath = 0x80;

inline constexpr unsigned kFileTableSize = 100;
inline constexpr size_t kPathWorkSize = 512;

// The conventions of names on one side.
struct FileConventions {
    char extensionSeparator;
    char pathSeparators[3];  // the first is written when one is added
    char lineEnd[2];         // second 0: a one-byte line end
    char pathListSeparator;
};
// Local: ".", "/", "/", "/", line feed, ":" (the host's conventions).
const FileConventions &LocalConventions();
const FileConventions &FileConventionsOf(const char *name, uint8_t flags);

FileHandle FileOpen(const char *name, uint8_t flags);
uint16_t FileClose(FileHandle handle);
long FileRead(FileHandle handle, void *buffer, size_t length);
long FileWrite(FileHandle handle, const void *buffer, size_t length);
long FileWriteLine(FileHandle handle, const void *buffer, size_t length);
uint32_t FileSeek(FileHandle handle, uint32_t offset, int method);
uint16_t FileRemove(const char *name, uint8_t flags);
uint8_t FileLocFlag(FileHandle handle);
void ProgramConsoleWrite(const char *text, size_t length);

// The error ring.
uint16_t RecordSystemError(uint32_t code, uint8_t side);
char *ErrorWordText(uint16_t errorWord, char *buffer, size_t size);
// The code recorded in an error word's slot (for tests and the %e text).
uint32_t ErrorWordCode(uint16_t errorWord);

// Names and their sides.
const char *StripLocationPrefix(const char *name, uint8_t *flags);
const char *SplitFileName(const char *name, uint8_t *flags);
uint8_t ChooseFileSide(uint8_t flags);
bool IsRootedPath(const char *name, uint8_t flags);
char *AppendPathSep(char *directory, uint8_t flags);
const char *PathBaseName(const char *name, uint8_t flags);
const char *PathExtension(const char *name, uint8_t flags);
size_t AddDefaultExtension(char *buffer, size_t size, const char *name, const char *extension, uint8_t flags);
size_t BuildFileName(uint8_t flags, const char *directory, size_t directoryLength, const char *name,
                     size_t nameLength, char *result, size_t size);

// The path search. The result buffer receives the completed name without
// its prefix; -1 when nothing opened.
FileHandle OpenFileOnPath(const char *name, const char *extension, char *result, size_t size);
FileHandle OpenLocalFileOnPath(const char *name, const char *extension, char *result, size_t size);
FileHandle OpenFileOnPathN(const char *name, size_t length, const char *extension);
FileHandle OpenLocalFileOnPathN(const char *name, size_t length, const char *extension);

bool FileIsWritable(const char *name, uint8_t flags);
bool FindFileViaHome(const char *name, char *result, size_t size);

// Start-up and shutdown.
void InitFileTable();
void LoadPathList();
void FreePathList();
// The directories of PATH, in order (for tests).
size_t PathListCount();
const char *PathListEntry(size_t index, size_t *length);
