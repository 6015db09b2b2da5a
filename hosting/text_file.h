// The text-file reader that the programs hosting debug-information readers
// give their users: it reads lines through a small buffer without reading
// the whole file, keeping the offsets of the line starts it has passed (any
// line read before is one seek away), and a file open for the same owner
// keys (a module and the reader's file id) is shared by every user. Each
// program reaches its files through its own access table.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextFile;

// How a program opens, reads and closes the files the reader shows, and
// where the reader's records come from.
struct TextFileAccess {
    int32_t (*open)(const char *name);  // a handle, or kNoTextFileHandle
    long (*read)(int32_t handle, void *buffer, size_t length);
    uint32_t (*seek)(int32_t handle, uint32_t offset, int method);  // 0 start, 1 current, 2 end
    void (*close)(int32_t handle);
    bool (*isRemote)(int32_t handle);  // the file lies on the debugged program's machine
    void *(*alloc)(size_t size);
    void (*release)(void *block);
};
inline constexpr int32_t kNoTextFileHandle = -1;

// Opens a file for reading through the access table, or shares the open one
// with the same owner keys (key1 0 never shares); null when it cannot be
// opened.
TextFile *TextFileOpen(const TextFileAccess &access, const char *name, uint32_t key1, uint32_t key2);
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
