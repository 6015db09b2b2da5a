// The shared text-file reader (see text_file.h).
//
// The reader keeps its place as file offsets rather than pointers into its
// buffer, so a line that starts exactly where a buffer ends stays reachable.
// Line numbers are 32-bit: generated sources pass 65,535 lines.
//
// Each open file keeps the offsets of the line starts it has passed, so a
// line read once more (a stop on line 10,000 of a long file, at every step)
// costs one seek instead of a walk from the nearest known place.
#include "hosting/text_file.h"

#include <cstring>

struct TextFile {
    TextFile *next;
    int64_t position;      // offset of the next character
    int64_t buffer_offset; // offset of the buffer's first byte; -1 when nothing was read
    uint32_t buffer_used;  // bytes the buffer holds
    uint32_t base;         // the file position at opening (offsets count from it)
    uint32_t length;       // where the file ends (lowered when a read fails)
    uint32_t line;         // the line starting at line_start (1 = the first)
    int64_t line_start;
    char *name;
    const TextFileAccess *access;
    int32_t handle;
    uint32_t key1, key2;
    uint16_t uses;
    // starts[i] is the offset of line i + 1; `known` of them are filled.
    uint32_t *starts;
    uint32_t known, capacity;
    uint8_t buffer[512];
};

namespace {

constexpr uint32_t kBufferSize = sizeof(TextFile::buffer);
constexpr int kLineFeed = 10, kCarriageReturn = 13, kTab = 9;
constexpr int kEndOfFile = -1;
constexpr int kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2;
constexpr uint32_t kFirstStarts = 256;  // line starts held before the first growth
constexpr uint32_t kMostStarts = 0xFFFFFFFF;

TextFile *g_openFiles = nullptr;
unsigned g_tabInterval = kDefaultTabInterval;

bool Fill(TextFile &f, int64_t offset) {
    if (offset < 0 || offset >= f.length) return false;
    uint32_t want = f.length - static_cast<uint32_t>(offset);
    if (want > kBufferSize) want = kBufferSize;
    uint32_t at = f.base + static_cast<uint32_t>(offset);
    long got = f.access->seek(f.handle, at, kSeekStart) == at ? f.access->read(f.handle, f.buffer, want) : -1;
    if (got <= 0) {
        // The file ends here now (a read error, or another program shortened it).
        f.length = static_cast<uint32_t>(offset);
        return false;
    }
    f.buffer_offset = offset;
    f.buffer_used = static_cast<uint32_t>(got);
    return true;
}

bool Holds(const TextFile &f, int64_t offset) {
    return f.buffer_offset >= 0 && offset >= f.buffer_offset && offset < f.buffer_offset + f.buffer_used;
}

int NextChar(TextFile &f) {
    if (!Holds(f, f.position) && !Fill(f, f.position)) return kEndOfFile;
    return f.buffer[f.position++ - f.buffer_offset];
}

// The line after the current one starts at the read position: noted when
// it is the first line past the known ones. Without memory for more the
// file is still read right, by walking from the last known line.
void NoteLineStart(TextFile &f) {
    if (f.line != f.known + 1) return;
    if (f.known == f.capacity && f.capacity > kMostStarts / 2) return;
    if (f.known == f.capacity) {
        uint32_t more = f.capacity * 2;
        auto *grown = static_cast<uint32_t *>(f.access->alloc(sizeof(uint32_t) * more));
        if (grown == nullptr) return;
        std::memcpy(grown, f.starts, sizeof(uint32_t) * f.known);
        f.access->release(f.starts);
        f.starts = grown;
        f.capacity = more;
    }
    f.starts[f.known++] = static_cast<uint32_t>(f.line_start);
}

bool NextLine(TextFile &f) {
    bool any = false, ended = false;
    for (;;) {
        int c = NextChar(f);
        if (c == kEndOfFile) break;
        any = true;
        if (c == kLineFeed) {
            ended = true;
            break;
        }
    }
    if (!any) return false;
    ++f.line;
    f.line_start = f.position;
    if (ended) NoteLineStart(f);
    return true;
}

// Moves to the start of the line; false when the file has no such line.
bool SeekLine(TextFile &f, uint32_t line) {
    if (line == 0) return false;
    if (line <= f.known) {
        f.line = line;
        f.line_start = f.starts[line - 1];
        f.position = f.line_start;
        return true;
    }
    f.line = f.known;
    f.line_start = f.starts[f.known - 1];
    f.position = f.line_start;
    while (f.line < line)
        if (!NextLine(f)) return false;
    return true;
}

TextFile *SharedFile(uint32_t key1, uint32_t key2) {
    if (key1 == 0) return nullptr;
    for (TextFile *f = g_openFiles; f != nullptr; f = f->next)
        if (f->key1 == key1 && f->key2 == key2) return f;
    return nullptr;
}

}  // namespace

TextFile *TextFileOpen(const TextFileAccess &access, const char *name, uint32_t key1, uint32_t key2) {
    if (TextFile *shared = SharedFile(key1, key2)) {
        ++shared->uses;
        return shared;
    }
    int32_t handle = access.open(name);
    if (handle == kNoTextFileHandle) return nullptr;
    auto *f = static_cast<TextFile *>(access.alloc(sizeof(TextFile)));
    size_t n = std::strlen(name);
    char *copy = f != nullptr ? static_cast<char *>(access.alloc(n + 1)) : nullptr;
    auto *starts = copy != nullptr ? static_cast<uint32_t *>(access.alloc(sizeof(uint32_t) * kFirstStarts)) : nullptr;
    if (starts == nullptr) {
        if (copy != nullptr) access.release(copy);
        if (f != nullptr) access.release(f);
        access.close(handle);
        return nullptr;
    }
    std::memcpy(copy, name, n + 1);
    std::memset(f, 0, sizeof *f);
    starts[0] = 0;  // the first line starts the file
    f->starts = starts;
    f->known = 1;
    f->capacity = kFirstStarts;
    f->access = &access;
    f->handle = handle;
    f->name = copy;
    f->base = access.seek(handle, 0, kSeekCurrent);
    f->length = access.seek(handle, 0, kSeekEnd) - f->base;
    f->buffer_offset = -1;
    f->line = 1;
    f->key1 = key1;
    f->key2 = key2;
    f->uses = 1;
    f->next = g_openFiles;
    g_openFiles = f;
    return f;
}

void FileTextClose(TextFile *file) {
    if (file == nullptr || --file->uses != 0) return;
    for (TextFile **link = &g_openFiles; *link != nullptr; link = &(*link)->next) {
        if (*link == file) {
            *link = file->next;
            break;
        }
    }
    const TextFileAccess &access = *file->access;
    access.close(file->handle);
    access.release(file->starts);
    access.release(file->name);
    access.release(file);
}

void FileTextForgetOwners() {
    for (TextFile *f = g_openFiles; f != nullptr; f = f->next) f->key1 = 0;
}

uint32_t FileTextSize(TextFile *file) { return file->access->seek(file->handle, 0, kSeekEnd) - file->base; }
uint32_t FileTextTell(const TextFile *file) { return static_cast<uint32_t>(file->position); }
bool FileTextIsRemote(const TextFile *file) { return file->access->isRemote(file->handle); }
const char *FileTextName(const TextFile *file) { return file->name; }
uint32_t FileTextCurrLine(const TextFile *file) { return file->line; }

long FileTextReadLine(TextFile *file, uint32_t line, unsigned first_column, char *buffer, size_t size) {
    TextFile &f = *file;
    if (!SeekLine(f, line)) return -1;
    if (size == 0) return 0;
    size_t written = 0;
    unsigned column = 0;
    bool any = false, full = false, ended = false;
    auto put = [&](char c) {
        if (column++ < first_column) return;
        buffer[written++] = c;
        full = written == size;
    };
    while (!full) {
        int c = NextChar(f);
        if (c == kEndOfFile) {
            if (!any) return -1;
            break;
        }
        any = true;
        if (c == kLineFeed) {
            ended = true;
            break;
        }
        if (c == kCarriageReturn) continue;
        if (c != kTab) {
            put(static_cast<char>(c));
        } else if (g_tabInterval != 0) {
            unsigned next = (column / g_tabInterval + 1) * g_tabInterval;
            while (column < next && !full) put(' ');
        }
    }
    if (full && !ended) {
        for (;;) {
            int c = NextChar(f);
            // The line ends with the file: it stays the current line.
            if (c == kEndOfFile) return static_cast<long>(written);
            if (c == kLineFeed) break;
        }
        ended = true;
    }
    f.line = line + 1;
    f.line_start = f.position;
    if (ended) NoteLineStart(f);
    return static_cast<long>(written);
}

void SetSourceTabInterval(unsigned interval) { g_tabInterval = interval; }

