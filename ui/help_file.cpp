// The help file list, line reading, header lines and finding a topic.
#include "ui/help_file.h"

#include <cstdlib>
#include <cstring>

using namespace helpfmt;

HelpFileState helpFiles;

namespace {

char* Dup(const char* text) {
    size_t n = std::strlen(text);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (p) std::memcpy(p, text, n + 1);
    return p;
}

void FreePath() {
    if (!helpFiles.path) return;
    for (HelpSearchPathEntry* e = helpFiles.path; e->kind != HelpSearchEnd; ++e) std::free(const_cast<char*>(e->text));
    std::free(helpFiles.path);
    helpFiles.path = nullptr;
}

void FreeNames() {
    for (int i = 0; i < kHelpMaxFiles && helpFiles.files[i].name; ++i) {
        std::free(helpFiles.files[i].name);
        helpFiles.files[i].name = nullptr;
    }
}

bool StartsWith(const char* line, const char* mark) { return std::strncmp(line, mark, std::strlen(mark)) == 0; }

// The wanted name against a header's name of len bytes: over the header
// name's length, a longer wanted name being greater.
int CompareHeader(const char* wanted, const char* name, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        if (wanted[i] == '\0') return -1;
        int c = CompareNames(wanted + i, name + i, 1);
        if (c != 0) return c;
    }
    return wanted[len] != '\0' ? 1 : 0;
}

// The first header line from offset on: its comparison with the wanted name
// and its offset; false at the end of the file.
bool NextHeader(HelpHandle h, const char* wanted, int* cmp, int32_t* at) {
    char line[kLineBuffer];
    for (;;) {
        int32_t here = HelpFsTell(h);
        if (here < 0 || !HelpReadLine(line, sizeof line, h)) return false;
        if (!StartsWith(line, kTopicMark)) continue;
        const char* end;
        const char* name = HelpHeaderName(line, &end);
        if (!name) continue;
        *cmp = CompareHeader(wanted, name, size_t(end - name));
        *at = here;
        return true;
    }
}

// Compare at an offset: the first header line at or after it.
bool CompareAt(HelpHandle h, int32_t offset, const char* wanted, int* cmp, int32_t* at) {
    if (helpFs.seek(h, HelpSeekStart, offset) < 0) return false;
    return NextHeader(h, wanted, cmp, at);
}

}  // namespace

// ---- the file list ----

int HelpInit(const char* const* names, const HelpSearchPathEntry* path) {
    FreePath();
    if (path) {
        size_t n = 0;
        while (path[n].kind != HelpSearchEnd) ++n;
        helpFiles.path = static_cast<HelpSearchPathEntry*>(std::calloc(n + 1, sizeof(HelpSearchPathEntry)));
        if (helpFiles.path) {
            for (size_t i = 0; i <= n; ++i) {
                helpFiles.path[i].kind = path[i].kind;
                helpFiles.path[i].text = path[i].text && i < n ? Dup(path[i].text) : nullptr;
            }
        }
    }
    return HelpOpenFiles(names, helpFiles.path);
}

bool HelpFindFile(char* out, size_t size, const char* name, const HelpSearchPathEntry* path) {
    auto take = [&](const std::string& found) {
        if (found.size() >= size) return false;
        std::memcpy(out, found.c_str(), found.size() + 1);
        return true;
    };
    if (HelpFsExists(name)) return take(name);
    for (; path && path->kind != HelpSearchEnd; ++path) {
        if (path->kind != HelpSearchPrefix || !path->text) continue;
        std::string candidate = std::string(path->text) + name;
        if (HelpFsExists(candidate.c_str())) return take(candidate);
    }
    return false;
}

int HelpOpenFiles(const char* const* names, const HelpSearchPathEntry* path) {
    FreeNames();
    int found = 0;
    char where[kHelpNameSize];
    for (int i = 0; names && names[i] && found < kHelpMaxFiles; ++i) {
        if (!HelpFindFile(where, sizeof where, names[i], path)) continue;
        char* copy = Dup(where);
        if (!copy) break;
        helpFiles.files[found++] = HelpFileEntry{copy, kHelpNotOpened, nullptr};
    }
    helpFiles.files[found] = HelpFileEntry{nullptr, kHelpNotOpened, nullptr};
    return found;
}

int HelpSetFile(char* name, size_t size) {
    const char* base = std::strrchr(name, '/');
    base = base ? base + 1 : name;
    size_t len = std::strlen(name);
    if (!std::strchr(base, '.') && len + sizeof kExtension <= size) std::memcpy(name + len, kExtension, sizeof kExtension);
    const char* names[] = {name, nullptr};
    return HelpOpenFiles(names, helpFiles.path);
}

void HelpFini() {
    FreeNames();
    FreePath();
}

void HelpCloseFiles() {
    for (HelpFileEntry* e = helpFiles.files; e->name; ++e) {
        if (e->handle != kHelpNotOpened && e->handle != kHelpOpenFailed) helpFs.close(e->handle);
        HelpIndexFree(e->index);
        e->handle = kHelpNotOpened;
        e->index = nullptr;
    }
}

// ---- lines ----

char* HelpReadLine(char* buffer, size_t size, HelpHandle handle) {
    if (size < 2) return nullptr;
    int32_t at = HelpFsTell(handle);
    if (at < 0) return nullptr;
    int n = helpFs.read(handle, size - 1, buffer);
    if (n <= 0) return nullptr;
    const void* lf = std::memchr(buffer, '\n', size_t(n));
    size_t len = lf ? size_t(static_cast<char*>(const_cast<void*>(lf)) - buffer) + 1 : size_t(n);
    // A line longer than the buffer: a piece that leaves room for the two
    // bytes its caller cuts, and the rest starts the next piece.
    if (!lf && size_t(n) == size - 1 && len > 2) len -= 2;
    helpFs.seek(handle, HelpSeekStart, at + int32_t(len));
    buffer[len] = '\0';
    return buffer;
}

bool HelpNextLine() {
    if (!HelpReadLine(helpFiles.line, sizeof helpFiles.line, helpFiles.current)) return false;
    // Only the line end itself goes: a last line without CR LF, or a piece
    // of a long line, keeps all its characters.
    size_t len = std::strlen(helpFiles.line);
    if (len > 0 && helpFiles.line[len - 1] == '\n') helpFiles.line[--len] = '\0';
    if (len > 0 && helpFiles.line[len - 1] == '\r') helpFiles.line[--len] = '\0';
    return true;
}

const char* HelpHeaderName(const char* line, const char** end) {
    if (!StartsWith(line, kTopicMark)) return nullptr;
    const char* p = line + kTopicMarkLength;
    if (*p == '"') {
        const char* start = ++p;
        while (*p && *p != '"') p += (uint8_t(*p) == kEsc && p[1]) ? 2 : 1;
        *end = p;
        return start;
    }
    if (*p) ++p;  // the separator
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\r' && *p != '\n') ++p;
    *end = p;
    return start;
}

void HelpHeaderNumbers(const char* line, int numbers[kHeaderNumbers]) {
    for (int i = 0; i < kHeaderNumbers; ++i) numbers[i] = 0;
    const char* end;
    if (!HelpHeaderName(line, &end)) return;
    const char* p = *end == '"' ? end + 1 : end;
    for (int i = 0; i < kHeaderNumbers; ++i) {
        while (*p == ' ') ++p;
        if (*p < '0' || *p > '9') break;
        long v = 0;
        while (*p >= '0' && *p <= '9') {
            if (v < 100000) v = v * 10 + (*p - '0');
            ++p;
        }
        numbers[i] = int(v);
    }
}

// ---- topics ----

int32_t HelpBisectTopic(HelpHandle h, const char* name) {
    int32_t lo = 0, step = HelpFsLength(h), at;
    int cmp;
    for (;;) {
        step /= 2;
        if (step <= 8) break;
        if (!CompareAt(h, lo + step, name, &cmp, &at)) continue;  // past the last header: look lower
        if (cmp == 0) return at;
        if (cmp > 0) lo += step;
    }
    // The last probes can step over a short topic: walk the few headers
    // from lo on until the name is reached or passed.
    if (helpFs.seek(h, HelpSeekStart, lo) < 0) return -1;
    while (NextHeader(h, name, &cmp, &at)) {
        if (cmp == 0) return at;
        if (cmp < 0) return -1;
    }
    return -1;
}

bool HelpFindTopicInFile(HelpFileEntry* entry, const char* name, char* line) {
    if (entry->handle == kHelpOpenFailed) return false;
    int32_t at = entry->index ? HelpIndexLookup(entry->index, name) : HelpBisectTopic(entry->handle, name);
    if (at < 0 || helpFs.seek(entry->handle, HelpSeekStart, at) < 0) return false;
    return HelpReadLine(line, kLineBuffer, entry->handle) != nullptr;
}

HelpFileEntry* HelpFindTopic(std::string* name, char* line) {
    for (HelpFileEntry* e = helpFiles.files; e->name; ++e) {
        if (e->handle == kHelpNotOpened) {
            e->handle = helpFs.open(e->name, kHelpOpenRead, 0);
            if (e->handle != kHelpOpenFailed) e->index = HelpIndexOpen(e->handle);
        }
        if (name->empty()) *name = HelpIndexContentsName(e->index);
        if (HelpFindTopicInFile(e, name->c_str(), line)) return e;
    }
    return nullptr;
}
