// The source path, the search for a module's source file, and the
// debugger's files for the shared line reader (see source_files.h).
#include "dravik/h/source_files.h"

#include <cstring>
#include <string>
#include <vector>

#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/input.h"
#include "dravik/h/keywords.h"
#include "dravik/h/memory.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/ui_services.h"
#include "hosting/dip_manager.h"

namespace {

// Head of a singly linked list kept in search order; null means an empty path.
TextListEntry *g_sourcePath = nullptr;

// The directory with one path separator after it.
std::string DirectoryWithSeparator(const char *directory) {
    // Two spare bytes hold the separator and the terminator: "src" gets 5 bytes, of which 3 are
    // copied.
    std::vector<char> text(std::strlen(directory) + 2, '\0');
    std::memcpy(text.data(), directory, text.size() - 2);
    char *end = AppendPathSep(text.data(), 0);
    return std::string(text.data(), end);
}

// The part after the last path separator by either machine's conventions.
const char *LastNamePart(const char *name) {
    // Both pointers point into the same name, so the greater one follows the last separator that
    // either convention recognises.
    const char *remote = PathBaseName(name, kFileRemote), *local = PathBaseName(name, kFileLocal);
    return remote > local ? remote : local;
}

// Tries the entries in list order and returns the first file that opens, or null when none does.
// With no module, the module name stays empty and each '*' is replaced by nothing.
TextFile *OpenAlongSourcePath(const char *file, DipModHandle mod, uint32_t id) {
    char module[256] = {};
    if (mod != 0) DIPModName(mod, module, sizeof module);
    for (TextListEntry *e = g_sourcePath; e != nullptr; e = e->next) {
        if (std::strchr(e->text, '*') != nullptr) {
            // The entry names the file through the module's name.
            std::string name;
            for (const char *p = e->text; *p; ++p) name += *p == '*' ? std::string(module) : std::string(1, *p);
            if (TextFile *f = FileTextOpen(name.c_str(), mod, id)) return f;
            continue;
        }
        std::string directory = DirectoryWithSeparator(e->text);
        // For the entry "/src" and the file "lib/a.c" this tries "/src/lib/a.c" and then
        // "/src/a.c". A rooted name cannot be appended to a directory, so only its last part is
        // tried.
        if (!IsRootedPath(file, 0))
            if (TextFile *f = FileTextOpen((directory + file).c_str(), mod, id)) return f;
        if (TextFile *f = FileTextOpen((directory + LastNamePart(file)).c_str(), mod, id)) return f;
    }
    return nullptr;
}

}  // namespace

void SourcePathInit() { g_sourcePath = nullptr; }

// The head is cleared after the list is freed because SourceSetOption calls this in mid-session
// and then appends to the same list.
void SourcePathFini() {
    FreeTextList(g_sourcePath);
    g_sourcePath = nullptr;
}

// Appends at the tail, so entries are searched in the order they were added. Walking the links
// rather than the entries lets an empty list need no case of its own.
void AddSourcePath(const char *text) {
    size_t n = std::strlen(text);
    if (n == 0) return;
    TextListEntry **link = &g_sourcePath;
    while (*link != nullptr) link = &(*link)->next;
    *link = NewTextListEntry(text, n);
}

namespace {

constexpr KeywordList kSourceOptions = "Add\0";

// "/" and "Add" as a word of its own ("/a" too): a '/' that begins no
// option word begins an absolute directory.
bool ScanAddOption() {
    if (CurrentToken() != kTokSlash) return false;
    const char *slash = ScanPos();
    ScanToken();
    const char *end = ScanPos();
    while ((*end >= 'a' && *end <= 'z') || (*end >= 'A' && *end <= 'Z')) ++end;
    // In "/add dir" the word ends at a blank and can be the option. In "/a/src" it ends at '/', so
    // the text is a directory.
    bool word_alone = *end == '\0' || *end == ' ' || *end == '\t' || *end == ';' || *end == '\r' || *end == '\n';
    if (word_alone && ScanKeyword(kSourceOptions) == 1) return true;
    // Goes back to the slash, so that ScanItem reads the directory from its first character.
    SetScanPos(slash);
    return false;
}

}  // namespace

void SourceSetOption() {
    // Without the option the old path is dropped before any item is read, so a command with no
    // items leaves the path empty.
    bool add = ScanAddOption();
    if (!add) SourcePathFini();
    const char *start = nullptr;
    size_t length = 0;
    while (ScanItem(true, &start, &length)) {
        // Leading blanks are trimmed from the item, and one that holds nothing else adds no entry.
        while (length > 0 && (*start == ' ' || *start == '\t')) {
            ++start;
            --length;
        }
        if (length == 0) continue;
        TextListEntry **link = &g_sourcePath;
        while (*link != nullptr) link = &(*link)->next;
        *link = NewTextListEntry(start, length);
    }
    RequireEndOfCommand();
    NotifyUpdate(kUpdSourcePath);
}

void SourceOptionConfig() {
    if (g_sourcePath == nullptr) {
        WriteConfigLine("");
        return;
    }
    for (TextListEntry *e = g_sourcePath; e != nullptr; e = e->next) {
        // The first line has no "/add" and so replaces the path; the later ones extend it. Entries
        // a and b are written as "{a}" and "/add {b}", which read back in the same order.
        std::string text = std::string(e == g_sourcePath ? "" : "/add ") + "{" + e->text + "}";
        WriteConfigLine(text.c_str());
    }
}

// Passing null starts the walk at the first entry, and a null result ends it.
TextListEntry *SourcePathNext(TextListEntry *entry) { return entry == nullptr ? g_sourcePath : entry->next; }
const char *SourcePathEntryText(const TextListEntry *entry) { return entry->text; }

TextFile *OpenModuleSource(DipCueHandle *cue) {
    // The first call, without a buffer, only asks for the name's length; the second fills a zeroed
    // buffer with one byte more for the terminator.
    uint16_t n = DIPCueFile(cue, nullptr, 0);
    std::vector<char> file(static_cast<size_t>(n) + 1, '\0');
    DIPCueFile(cue, file.data(), static_cast<uint16_t>(file.size()));
    DipModHandle mod = DIPCueMod(cue);
    uint32_t id = DIPCueFileId(cue);
    // A cue without a file name ends here, before the source path is tried, even if an entry with
    // '*' could have named a file.
    if (file[0] == '\0') return nullptr;
    // The name as recorded comes first; the source path is searched only when that does not open.
    if (TextFile *f = FileTextOpen(file.data(), mod, id)) return f;
    return OpenAlongSourcePath(file.data(), mod, id);
}

// The debugger's files: through its file layer (so on either machine), its
// records from its allocator.
const TextFileAccess kDebuggerFiles = {
    [](const char *name) -> int32_t { return FileOpen(name, kOpenRead); },
    [](int32_t handle, void *buffer, size_t length) { return FileRead(static_cast<FileHandle>(handle), buffer, length); },
    [](int32_t handle, uint32_t offset, int method) { return FileSeek(static_cast<FileHandle>(handle), offset, method); },
    [](int32_t handle) { FileClose(static_cast<FileHandle>(handle)); },
    [](int32_t handle) { return FileLocFlag(static_cast<FileHandle>(handle)) == kFileRemote; },
    MemAlloc,
    MemFree,
};

TextFile *FileTextOpen(const char *name, uint32_t key1, uint32_t key2) {
    return TextFileOpen(kDebuggerFiles, name, key1, key2);
}

// No module is known here, so both keys are 0.
TextFile *OpenSourceFileByName(const char *name) {
    if (TextFile *f = FileTextOpen(name, 0, 0)) return f;
    return OpenAlongSourcePath(name, 0, 0);
}

// A '*' accepts the rest of the text, even an empty rest, and ends the comparison: "ma*" matches
// "main" and "ma". Without one the two must be equal, case included. The mismatch test comes
// before the end test, so neither string is read past its terminator.
bool MatchStarPattern(const char *text, const char *pattern) {
    for (;; ++text, ++pattern) {
        if (*pattern == '*') return true;
        if (*text != *pattern) return false;
        if (*text == '\0') return true;
    }
}
