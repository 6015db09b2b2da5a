// Source positions of addresses (see code_position.h).
#include "dravik/h/code_position.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dravik/h/expr_texts.h"
#include "dravik/h/memory.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/source_files.h"
#include "hosting/dip_manager.h"

namespace {

// Room for one cue handle on the stack. How large a handle is gets known at run time from
// DIPHandleBytes, so each function using such storage compares the two first and gives up if the
// handle does not fit.
constexpr size_t kCueStorage = 64;
// What a walk callback returns: zero asks for the next item, anything else ends the walk.
constexpr DipWalkResult kWalkGoOn = 0, kWalkDone = 1;

// The source file of the last stop stays open: its reader keeps the line
// starts it has passed, so the next stop in the same file seeks straight to
// its line instead of reading the file from its start again.
TextFile *g_stopFile = nullptr;

// Takes over the file and closes the one held before; null just closes. Do not pass the pointer
// already held, as it would be closed and then kept.
void KeepStopFile(TextFile *file) {
    if (g_stopFile != nullptr) FileTextClose(g_stopFile);
    g_stopFile = file;
}

// Copies the terminator too, hence n + 1 bytes. Returns null when the memory cannot be had;
// otherwise the caller owns the copy.
char *HeapCopy(const char *text) {
    size_t n = std::strlen(text);
    auto *copy = static_cast<char *>(MemAlloc(n + 1));
    if (copy != nullptr) std::memcpy(copy, text, n + 1);
    return copy;
}

}  // namespace

// Fills in as much as can be found. The routine text is set before the line is looked up, so it is
// there even when the result is false. In that case line is 0, which is what FormatSourcePosition
// tests to print the routine alone.
bool FindSourcePosition(const AddressRecord &address, SourcePosition *out) {
    std::memset(out, 0, sizeof *out);
    CnvAddrSymbol(address, out->routine, sizeof out->routine);
    alignas(8) uint8_t storage[kCueStorage] = {};
    // A larger handle would be written past the end of storage by AddrToCue.
    if (DIPHandleBytes(kHandleCue) > sizeof storage) return false;
    auto *cue = reinterpret_cast<DipCueHandle *>(storage);
    if (AddrToCue(address, cue) == kSearchNone) return false;
    out->line = DIPCueLine(cue);
    if (out->line == 0) return false;
    DIPCueFile(cue, out->file, sizeof out->file);
    if (TextFile *file = OpenModuleSource(cue)) {
        // One byte is held back for the terminator. A negative count means the line could not be
        // read and leaves has_text false; 0 is an empty line, which does count as text. A count of
        // 5 puts the terminator at text[5].
        long n = FileTextReadLine(file, out->line, 0, out->text, sizeof out->text - 1);
        out->has_text = n >= 0;
        out->text[n > 0 ? n : 0] = '\0';
        // The previous file is closed here, after the new one was opened and read, so its reader
        // is still alive while the same file is being opened again.
        KeepStopFile(file);
    }
    return true;
}

void CloseStopSourceFile() { KeepStopFile(nullptr); }

// With a line the result looks like "main test.c:12: x = 1;"; without one it is "main" alone.
// snprintf cuts a text too long for the buffer and still terminates it, provided size is not 0.
void FormatSourcePosition(const SourcePosition &position, char *buffer, size_t size) {
    if (position.line == 0)
        std::snprintf(buffer, size, "%s", position.routine);
    else
        std::snprintf(buffer, size, "%s %s:%u: %s", position.routine, position.file,
                      static_cast<unsigned>(position.line), position.text);
}

// Null means no source line, an unreadable source file or no memory. An empty source line gives an
// empty string, so test for null and not for length. The caller owns the text.
char *SourceLineTextAt(const AddressRecord &address) {
    SourcePosition position;
    if (!FindSourcePosition(address, &position) || !position.has_text) return nullptr;
    return HeapCopy(position.text);
}

char *RoutineTextAt(const AddressRecord &address) {
    char text[256];
    CnvAddrSymbol(address, text, sizeof text);
    return HeapCopy(text);
}

bool SourceLineAt(const AddressRecord &address, SourceLineKey *out) {
    alignas(8) uint8_t storage[kCueStorage] = {};
    if (DIPHandleBytes(kHandleCue) > sizeof storage) return false;
    auto *cue = reinterpret_cast<DipCueHandle *>(storage);
    if (AddrToCue(address, cue) == kSearchNone) return false;
    AddressRecord start = DIPCueAddr(cue);
    *out = {DIPCueMod(cue), DIPCueFileId(cue), DIPCueLine(cue), start.offset == address.offset, start};
    return out->line != 0;
}

// The start address and the at-start flag are left out on purpose of the comparison: two addresses
// inside one line, or in separate stretches of code made from it, count as the same line.
bool SameSourceLine(const SourceLineKey &a, const SourceLineKey &b) {
    return a.module == b.module && a.file == b.file && a.line == b.line;
}

AddressRecord ModuleLineAddress(uint32_t module, uint32_t line) {
    alignas(8) uint8_t storage[kCueStorage] = {};
    if (DIPHandleBytes(kHandleCue) > sizeof storage) return NullAddress;
    auto *cue = reinterpret_cast<DipCueHandle *>(storage);
    // Anything less than an exact match is refused, so a line without code gives NullAddress and
    // not the address of some neighbouring line.
    if (DIPLineCue(module, 0, line, 0, cue) != kSearchExact) return NullAddress;
    return DIPCueAddr(cue);
}

// Compares whole names with case and stops at the first match. The result stays 0 if no module has
// the name.
uint32_t ModuleNamed(const char *name) {
    struct Search {
        const char *name;
        DipModHandle found;
    } search{name, 0};
    DIPWalkModList(0,
                   [](DipModHandle mod, void *data) -> DipWalkResult {
                       auto *s = static_cast<Search *>(data);
                       char text[256] = {};
                       DIPModName(mod, text, sizeof text);
                       if (std::strcmp(text, s->name) != 0) return kWalkGoOn;
                       s->found = mod;
                       return kWalkDone;
                   },
                   &search);
    return search.found;
}

namespace {

// The routine's symbol and its start; false when no reader knows one.
bool RoutineAt(const AddressRecord &address, DipSymHandle *symbol, AddressRecord *start) {
    // Just a complete miss is refused. A closest match is accepted, which is how an address in the
    // middle of a routine leads to its symbol.
    if (AddrToSym(address, symbol) == kSearchNone) return false;
    LocationList location;
    if (DIPSymLocation(symbol, nullptr, &location) != 0 || location.count == 0) return false;
    *start = location.piece[0].address;
    return true;
}

}  // namespace

AddressRecord RoutineStartOf(const AddressRecord &address) {
    alignas(8) uint8_t storage[256] = {};
    AddressRecord start = NullAddress;
    // The size test must stay first: the || keeps RoutineAt from writing a handle that does not
    // fit in storage.
    if (DIPHandleBytes(kHandleSymbol) > sizeof storage ||
        !RoutineAt(address, reinterpret_cast<DipSymHandle *>(storage), &start))
        return NullAddress;
    return start;
}

// Answers only for the first address of a routine whose prologue length is known, and otherwise
// returns NullAddress. With a routine at offset 0x1000 and a prologue of 6 bytes, 0x1000 gives
// 0x1006, while 0x1002 gives NullAddress.
AddressRecord RoutineBodyStart(const AddressRecord &address) {
    alignas(8) uint8_t storage[256] = {};
    if (DIPHandleBytes(kHandleSymbol) > sizeof storage) return NullAddress;
    auto *symbol = reinterpret_cast<DipSymHandle *>(storage);
    AddressRecord start;
    DipSymInfo info;
    if (!RoutineAt(address, symbol, &start) || start.offset != address.offset ||
        DIPSymInfo(symbol, nullptr, &info) != 0)
        return NullAddress;
    uint32_t prologue = info.u32_at(kSymInfoPrologue);
    if (prologue == 0) return NullAddress;
    AddressRecord body = address;
    body.offset += prologue;
    return body;
}

// Collects the files in two passes: those the module's file list names, then those found by asking
// for a line of each file id in turn. The second pass adds files the list left out, and entries
// stay in the order they were found.
std::vector<SourceFileName> ModuleSourceFiles(uint32_t module) {
    std::vector<SourceFileName> files;
    // Both passes add through this, so an id is listed once and keeps the first name given for it.
    // Its address travels through the walk's untyped data pointer, so the cast in the callback
    // must name exactly this type.
    auto take = [&files](DipCueHandle *cue) {
        uint32_t id = DIPCueFileId(cue);
        for (const auto &f : files)
            if (f.first == id) return;
        char name[512] = {};
        DIPCueFile(cue, name, sizeof name);
        files.emplace_back(id, name);
    };
    DIPWalkFileList(module,
                    [](DipCueHandle *cue, void *data) -> DipWalkResult {
                        (*static_cast<decltype(take) *>(data))(cue);
                        return 0;
                    },
                    &take);
    alignas(8) uint8_t storage[kCueStorage] = {};
    if (DIPHandleBytes(kHandleCue) > sizeof storage) return files;
    auto *cue = reinterpret_cast<DipCueHandle *>(storage);
    constexpr uint32_t kMaxFileId = 4096, kMissesThatEnd = 16, kAnyLine = 0xFFFF;
    // File ids may have gaps, so one miss does not end the search; 16 in a row do. If ids 1 to 3
    // exist and 4 to 19 do not, the loop stops after 19.
    for (uint32_t id = 1, misses = 0; id < kMaxFileId && misses < kMissesThatEnd; ++id) {
        // The lookup need not be exact, so it may answer with a cue from another file. Comparing
        // the id makes that a miss instead of listing a file under the wrong number.
        if (DIPLineCue(module, id, kAnyLine, 0, cue) == kSearchNone || DIPCueFileId(cue) != id) {
            ++misses;
            continue;
        }
        misses = 0;
        take(cue);
    }
    return files;
}
