// The handle table, the two sides of a file and the error ring.
#include "dravik/h/file_layer.h"

#include <algorithm>
#include <cstring>

#include "dig/text_copy.h"
#include "dravik/engine/host_files.h"
#include "dravik/h/errors.h"
#include "dravik/h/input.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/trap_service_calls.h"
#include "dravik/h/ui_services.h"

namespace {

// Opens, reads, writes, seeks, closes and removes files on the local host or on the remote side,
// through one handle type. FileOpen settles the side from a name prefix, the flags or the options,
// then stores the system's own handle in g_table. The handle it returns is the table index, with
// the top bit set for a remote file, and the other calls go back through EntryOf to find the entry
// and pick the side. Failures noted by RecordSystemError go into g_errors, and the word it returns
// can later be turned into a code or a text.
constexpr uint32_t kFreeEntry = 0xFFFFFFFFu;
constexpr uint16_t kRemoteHandleBit = 0x8000;
constexpr uint16_t kRemoteErrorBit = 0x8000;

struct FileTable {
    uint32_t entries[kFileTableSize];
    FileTable() { Reset(); }
    void Reset() {
        std::fill(std::begin(entries), std::end(entries), kFreeEntry);
        // Entries 0 to 2 start out with the system's standard handles, so the first file opened
        // after a reset gets index 3 while these stay open.
        for (int i = 0; i < 3; ++i) entries[i] = static_cast<uint32_t>(SystemHandle(i));
    }
} g_table;

struct ErrorRing {
    uint32_t codes[10] = {};
    unsigned last = 0;  // the first error after start-up goes to slot 1
} g_errors;

const FileConventions kLocal = {'.', {'/', '/', '/'}, {'\n', 0}, ':'};

bool IsRemoteHandle(FileHandle h) { return (static_cast<uint16_t>(h) & kRemoteHandleBit) != 0; }

// The table entry of a handle, null for a handle that names no open file.
uint32_t *EntryOf(FileHandle h) {
    // Tested before the masking below, which would turn the no-file value into an ordinary index.
    if (h == kNoFile) return nullptr;
    // The cast to 16 bits drops any sign extension; 0x8003 then gives index 3, in the same table
    // that local handles use.
    unsigned index = static_cast<uint16_t>(h) & ~kRemoteHandleBit;
    if (index >= kFileTableSize || g_table.entries[index] == kFreeEntry) return nullptr;
    return &g_table.entries[index];
}

uint16_t BadHandle() { return RecordSystemError(6, kFileLocal); }  // invalid handle

// The mode of the Files service for the open flags. "Keep" is asked only
// for an append without create-anew, so a file created anew is emptied on
// the remote side as it is locally.
uint8_t ServiceModeOf(uint8_t flags) {
    uint8_t mode = trap::kFileModeRead;
    if (flags & kOpenWrite) mode |= trap::kFileModeWrite;
    if (flags & kOpenCreate) mode |= trap::kFileModeCreate;
    if ((flags & kOpenCreate) && (flags & kOpenAppend) && !(flags & kOpenCreateNew)) mode |= trap::kFileModeKeep;
    return mode;
}

FileConventions RemoteAsConventions() {
    const trap::RemoteFileConventions &r = RemoteConventions();
    // The remote conventions supply everything except the path list separator, which stays local
    // because the PATH list is read from the local environment.
    return FileConventions{r.extensionSeparator,
                           {r.pathSeparators[0], r.pathSeparators[1], r.pathSeparators[2]},
                           {r.lineEnd[0], r.lineEnd[1]},
                           kLocal.pathListSeparator};
}

}  // namespace

const FileConventions &LocalConventions() { return kLocal; }

const FileConventions &FileConventionsOf(const char *name, uint8_t flags) {
    // Remote results share this one object, which is refilled on each remote lookup, so a
    // reference kept by a caller sees the later values.
    static FileConventions remote;
    SplitFileName(name, &flags);
    if (!(flags & kFileRemote)) return kLocal;
    remote = RemoteAsConventions();
    return remote;
}

// Entries are forgotten, not closed: system handles stored by FileOpen have to be closed before
// this if they are to be released.
void InitFileTable() { g_table.Reset(); }

// The error code of a write the program's request may not make (EACCES).
constexpr uint32_t kDosAccessDenied = 5;

FileHandle FileOpen(const char *name, uint8_t flags) {
    // The path search opens for reading, and the other flags are not passed on to it.
    if (flags & kOpenSearchPath) return OpenFileOnPathN(name, std::strlen(name), "");
    const char *bare = SplitFileName(name, &flags);
    // Behind the refused commands: nothing that runs for the debugged
    // program (a window dump, a save) writes a file of the user's.
    if ((flags & (kOpenWrite | kOpenCreate)) && InputFromProgram()) {
        RecordSystemError(kDosAccessDenied, static_cast<uint8_t>(flags & kFileRemote ? kFileRemote : kFileLocal));
        return kNoFile;
    }
    // The free entry is found before either side is asked to open anything, so a full table leaves
    // no system handle to give back.
    unsigned index = 0;
    while (index < kFileTableSize && g_table.entries[index] != kFreeEntry) ++index;
    if (index == kFileTableSize) return kNoFile;
    uint32_t system;
    FileHandle handle;
    if (flags & kFileRemote) {
        int64_t h = RemoteFileOpen(bare, ServiceModeOf(flags));
        if (h < 0) return kNoFile;
        system = static_cast<uint32_t>(h);
        handle = static_cast<FileHandle>(index | kRemoteHandleBit);
    } else {
        int fd = HostOpen(bare, flags);
        if (fd < 0) return kNoFile;
        system = static_cast<uint32_t>(fd);
        handle = static_cast<FileHandle>(index);
    }
    g_table.entries[index] = system;
    // The entry must be filled in first, since FileSeek looks the handle up in the table. Method 2
    // counts from the end of the file.
    if (flags & kOpenAppend) FileSeek(handle, 0, 2);
    return handle;
}

uint16_t FileClose(FileHandle handle) {
    uint32_t *entry = EntryOf(handle);
    if (entry == nullptr) return BadHandle();
    // The system handle is copied out because the entry is freed before the close; the index can
    // be used again even when the close reports an error.
    uint32_t system = *entry;
    *entry = kFreeEntry;
    if (IsRemoteHandle(handle)) return RemoteFileClose(system);
    return HostClose(static_cast<int>(system));
}

long FileRead(FileHandle handle, void *buffer, size_t length) {
    uint32_t *entry = EntryOf(handle);
    // The comma records the bad handle in the ring and still returns -1, which callers can tell
    // from a count of 0.
    if (entry == nullptr) return BadHandle(), -1;
    if (IsRemoteHandle(handle)) return static_cast<long>(RemoteFileRead(*entry, buffer, length));
    return HostRead(static_cast<int>(*entry), buffer, length);
}

long FileWrite(FileHandle handle, const void *buffer, size_t length) {
    uint32_t *entry = EntryOf(handle);
    if (entry == nullptr) return BadHandle(), -1;
    if (IsRemoteHandle(handle)) return static_cast<long>(RemoteFileWrite(*entry, buffer, length));
    return HostWrite(static_cast<int>(*entry), buffer, length);
}

long FileWriteLine(FileHandle handle, const void *buffer, size_t length) {
    long first = FileWrite(handle, buffer, length);
    // The bare prefix "@r" serves as a name here, just to select the remote conventions.
    const FileConventions &c = IsRemoteHandle(handle) ? FileConventionsOf("@r", 0) : kLocal;
    // A zero second character means a one-character line end: {'\n', 0} writes one byte, a pair
    // writes two. The result returned is that of the text alone.
    FileWrite(handle, c.lineEnd, c.lineEnd[1] != 0 ? 2 : 1);
    return first;
}

uint32_t FileSeek(FileHandle handle, uint32_t offset, int method) {
    uint32_t *entry = EntryOf(handle);
    if (entry == nullptr) return BadHandle(), 0xFFFFFFFFu;
    if (IsRemoteHandle(handle)) {
        int64_t position = RemoteFileSeek(*entry, static_cast<uint8_t>(method), offset);
        return position < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(position);
    }
    return HostSeek(static_cast<int>(*entry), offset, method);
}

uint16_t FileRemove(const char *name, uint8_t flags) {
    const char *bare = SplitFileName(name, &flags);
    if (flags & kFileRemote) return RemoteFileErase(bare);
    return HostDelete(bare);
}

// Judged by the top bit of the handle alone; the table is not asked whether the file is open.
uint8_t FileLocFlag(FileHandle handle) { return IsRemoteHandle(handle) ? kFileRemote : kFileLocal; }

void ProgramConsoleWrite(const char *text, size_t length) {
    Ui().SwitchToProgramScreen();
    if (TrapServices().files != 0) RemoteConsoleWrite(text, length);
}

uint16_t RecordSystemError(uint32_t code, uint8_t side) {
    if (code == 0) return 0;
    // The ring keeps the last ten codes, so an error word is good until ten more errors have been
    // recorded.
    g_errors.last = (g_errors.last + 1) % 10;
    g_errors.codes[g_errors.last] = code;
    // Slots are numbered from 1 in the word so that 0 can mean no error. The first error goes to
    // slot 1 and gives word 2, or 0x8002 for the remote side.
    uint16_t word = static_cast<uint16_t>(g_errors.last + 1);
    return side == kFileRemote ? static_cast<uint16_t>(word | kRemoteErrorBit) : word;
}

uint32_t ErrorWordCode(uint16_t errorWord) {
    // Word 0 wraps round to a huge unsigned slot, fails the range test below and so yields code 0.
    unsigned slot = (errorWord & ~kRemoteErrorBit) - 1u;
    return slot < 10 ? g_errors.codes[slot] : 0;
}

char *ErrorWordText(uint16_t errorWord, char *buffer, size_t size) {
    if (size == 0) return buffer;
    uint32_t code = ErrorWordCode(errorWord);
    if (errorWord & kRemoteErrorBit) {
        // The remote text arrives in a buffer of its own full size and is then cut to the
        // caller's; the return value points at the end of the stored text.
        char text[trap::kErrorTextMax];
        TrapReqErrorText(code, text);
        return buffer + text::StoredLength(text::CopyText(text, buffer, size), size);
    }
    return SystemErrorText(code, buffer, size);
}

const char *StripLocationPrefix(const char *name, uint8_t *flags) {
    *flags &= static_cast<uint8_t>(~(kFileRemote | kFileLocal));
    if (name[0] != '@') return name;
    // A doubled sign stands for a plain one: "@@x" becomes "@x" with no side chosen.
    if (name[1] == '@') return name + 1;
    if (name[1] == 'r' || name[1] == 'R') {
        *flags |= kFileRemote;
        return name + 2;
    }
    if (name[1] == 'l' || name[1] == 'L') {
        *flags |= kFileLocal;
        return name + 2;
    }
    return name;
}

const char *SplitFileName(const char *name, uint8_t *flags) {
    // The prefix gets its own flag byte because StripLocationPrefix clears the side bits, which
    // would lose the caller's choice when the name has no prefix. With a prefix, the prefix wins
    // over the flags.
    uint8_t prefix = 0;
    const char *bare = StripLocationPrefix(name, &prefix);
    if (prefix & (kFileRemote | kFileLocal)) *flags = static_cast<uint8_t>((*flags & ~(kFileRemote | kFileLocal)) | prefix);
    *flags = ChooseFileSide(*flags);
    return bare;
}

uint8_t ChooseFileSide(uint8_t flags) {
    if (!(flags & (kFileRemote | kFileLocal))) flags |= Options().remote_files ? kFileRemote : kFileLocal;
    // Without a Files service a remote request turns into a local one, even when it came from an
    // "@r" prefix.
    if ((flags & kFileRemote) && TrapServices().files == 0)
        flags = static_cast<uint8_t>((flags & ~kFileRemote) | kFileLocal);
    return flags;
}
