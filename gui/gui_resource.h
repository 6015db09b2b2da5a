// The reader of the resource block appended to a program: finds the block
// through the trailer chain at the end of the file, reads its directory once
// and then loads single strings and raw MENU / DIALOG templates on demand.
// All input goes through a table of file callbacks, so the same reader runs
// on the program file and, in tests, on bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Error codes passed to the error hook.
enum ResError : int {
    ResErrNone = 0,
    ResErrIdRange = 1,
    ResErrDuplicate = 2,
    ResErrBadMagic = 3,
    ResErrVersion = 4,
    ResErrOpen = 5,
    ResErrClose = 6,
    ResErrWrite = 7,
    ResErrRead = 8,
    ResErrSeek = 9,
    ResErrTell = 10,
    ResErrNoMemory = 13,
    ResErrShortRead = 14,
};

enum ResSeekFrom : int { ResSeekSet = 0, ResSeekCur = 1, ResSeekEnd = 2 };

// The file callbacks: all input and memory of the reader.
struct ResFileIO {
    int (*open)(const char *name);                 // read-only, binary; handle or -1
    int (*close)(int handle);                      // 0 or -1
    long (*write)(int handle, const void *buffer, size_t count);
    long (*read)(int handle, void *buffer, size_t count);  // count read, 0 at end, -1
    int64_t (*seek)(int handle, int64_t offset, int whence);  // new position or -1
    int64_t (*tell)(int handle);
    void *(*alloc)(size_t size);
    void (*free)(void *pointer);
};

// The callbacks over the host's files (standard C streams, malloc and free).
const ResFileIO &ResHostFileIO();

// A name or a number, as resources and types are named.
struct ResId {
    bool isName = false;
    uint16_t number = 0;
    std::string name;  // 8-bit characters
};
ResId ResNumber(uint16_t number);
ResId ResName(const std::string &name);
bool ResIdEqual(const ResId &a, const ResId &b);

struct ResInfo {
    uint16_t memoryFlags = 0;
    uint32_t dataOffset = 0;  // block offset
    uint32_t dataLength = 0;
};

// Lists keep insertion order.
struct ResDirEntry {
    uint16_t primaryLanguage = 0;
    uint8_t subLanguage = 0;
    ResInfo info;
};
struct ResNameNode {
    ResId id;
    std::vector<ResDirEntry> entries;
};
struct ResTypeNode {
    ResId id;
    std::vector<ResNameNode> names;
};
struct ResDirectory {
    uint16_t resourceCount = 0;
    uint16_t typeCount = 0;
    uint16_t flavour = 1;
    std::vector<ResTypeNode> types;
};

// The open resource file: callbacks, handle, where the block lies in it, its
// directory once read, and the last error reported.
struct ResFileRecord {
    const ResFileIO *io = nullptr;
    std::string fileName;
    int handle = -1;
    int64_t blockBase = 0;
    int64_t blockSize = 0;  // bytes from the block base to the end of its piece
    ResDirectory *directory = nullptr;
    int lastError = ResErrNone;
    void (*errorHook)(int error) = nullptr;
};

struct ResFound {
    const ResNameNode *name = nullptr;
    const ResTypeNode *type = nullptr;
    const ResDirEntry *entry = nullptr;
};

struct ResLanguage {
    uint16_t primary = 0;
    uint8_t sub = 0;
};

// 0, or -1 when the file cannot be opened (error 5). The block spans the
// whole file until ResFindBlock finds an appended one.
int ResOpenFile(ResFileRecord &rec);
// 0 when a resource block was found and the block base is set, 1 otherwise.
int ResFindBlock(ResFileRecord &rec);
// 0 on success; non-zero on failure (the directory is then partly built or null).
int ResReadDirectory(ResFileRecord &rec);
ResFound ResFindResource(const ResDirectory *dir, const ResId &type, const ResId &name,
                         const ResLanguage *language);
// Copies string id, cut to size-1 characters and NUL-terminated; 0 or -1.
int ResLoadString(ResFileRecord &rec, unsigned id, char *buffer, size_t size);
// Reads a whole resource into a buffer from the alloc callback; 0 or -1.
int ResLoadData(ResFileRecord &rec, uint16_t type, uint16_t id, void **data, uint16_t *length);
// Frees the directory and closes the file.
int ResCloseFile(ResFileRecord &rec);
