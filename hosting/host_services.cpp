// The callback slots both tables share, and the local services.
#include "hosting/host_services.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Also the answer for a position that does not fit below it, so a caller can test for this one
// value.
constexpr uint32_t kSeekFailed = 0xFFFFFFFFu;

// malloc(0) may return null, so one byte is asked for and null can only mean failure.
void *LocalAlloc(uint32_t size) { return std::malloc(size == 0 ? 1 : size); }
// Size zero could free the block, hence the one byte. On failure the result is null and the old
// block still belongs to the caller.
void *LocalRealloc(void *block, uint32_t size) { return std::realloc(block, size == 0 ? 1 : size); }
void LocalFree(void *block) { std::free(block); }

// Files the plug-ins opened, by the number they were given. Plug-in calls
// come from the host's thread only.
std::vector<std::FILE *> g_files;

// Negative, out of range and closed numbers all give null, the one case the callers test for.
std::FILE *FileOf(PluginFile file) {
    if (file < 0 || static_cast<size_t>(file) >= g_files.size()) return nullptr;
    return g_files[static_cast<size_t>(file)];
}

// The descriptors are close-on-exec ('e'), so a program the host starts
// inherits none.
const char *ModeText(PluginOpenMode mode) {
    // The order decides when bits are combined: append wins over empty, and empty over write, so
    // append with write gives "abe".
    if (mode & kPluginOpenAppend) return "abe";
    if (mode & kPluginOpenEmpty) return "wbe";
    // "r+" keeps the contents and fails on a missing file, which LocalOpen relies on for its
    // second try.
    if (mode & (kPluginOpenWrite | kPluginOpenCreate)) return "r+be";
    return "rbe";
}

PluginFile LocalOpen(const char *name, PluginOpenMode mode) {
    std::FILE *f = std::fopen(name, ModeText(mode));
    // Writing to a file that is not there yet creates it.
    if (f == nullptr && (mode & (kPluginOpenWrite | kPluginOpenCreate))) f = std::fopen(name, "w+be");
    if (f == nullptr) return kPluginNoFile;
    // Entries are reused but never moved, so the numbers of open files stay valid. With 0, 1 and 2
    // open, closing 1 makes the next open return 1.
    for (size_t i = 0; i < g_files.size(); ++i)
        if (g_files[i] == nullptr) {
            g_files[i] = f;
            return static_cast<PluginFile>(i);
        }
    g_files.push_back(f);
    return static_cast<PluginFile>(g_files.size() - 1);
}

uint32_t LocalSeek(PluginFile file, uint32_t offset, uint8_t method) {
    std::FILE *f = FileOf(file);
    if (f == nullptr) return kSeekFailed;
    int whence = method == kSeekFromCurrent ? SEEK_CUR : method == kSeekFromEnd ? SEEK_END : SEEK_SET;
    // Relative moves are signed; a move from the start is an unsigned offset.
    long delta = method == kSeekFromStart ? static_cast<long>(offset) : static_cast<long>(static_cast<int32_t>(offset));
    // A move from the current position with offset 0xFFFFFFF0 arrives here as -16.
    if (std::fseek(f, delta, whence) != 0) return kSeekFailed;
    long at = std::ftell(f);
    // A position too large to report counts as failure, although the stream has already moved.
    return at < 0 || at >= static_cast<long>(kSeekFailed) ? kSeekFailed : static_cast<uint32_t>(at);
}

uint32_t LocalRead(PluginFile file, void *buf, uint32_t length) {
    std::FILE *f = FileOf(file);
    // With an item size of 1 the result is a byte count, short at the end of the file.
    return f == nullptr ? 0 : static_cast<uint32_t>(std::fread(buf, 1, length, f));
}

uint32_t LocalWrite(PluginFile file, const void *buf, uint32_t length) {
    std::FILE *f = FileOf(file);
    return f == nullptr ? 0 : static_cast<uint32_t>(std::fwrite(buf, 1, length, f));
}

void LocalClose(PluginFile file) {
    if (std::FILE *f = FileOf(file)) {
        std::fclose(f);
        // Frees the number for reuse and makes a second close do nothing.
        g_files[static_cast<size_t>(file)] = nullptr;
    }
}

void LocalRemove(const char *name, PluginOpenMode) { std::remove(name); }

const PluginHostServices kLocal = {LocalAlloc, LocalRealloc, LocalFree,  LocalOpen,  LocalSeek,
                                   LocalRead,  LocalWrite,   LocalClose, LocalRemove};

}  // namespace

// Slots not assigned below keep their initial values from t{}.
DipHostTable DipHostTableWith(const PluginHostServices &s) {
    DipHostTable t{};
    t.major = kPluginHostMajor;
    t.minor = kPluginHostMinor;
    t.size = kDipHostTableSize;
    t.alloc = s.alloc;
    t.realloc = s.realloc;
    t.free = s.free;
    t.open = s.open;
    t.seek = s.seek;
    t.read = s.read;
    t.write = s.write;
    t.close = s.close;
    t.remove = s.remove;
    return t;
}

// Unlike the other table, this one does not take over write and remove.
MadHostTable MadHostTableWith(const PluginHostServices &s) {
    MadHostTable t{};
    t.major = kPluginHostMajor;
    t.minor = kPluginHostMinor;
    t.size = kMadHostTableSize;
    t.alloc = s.alloc;
    t.realloc = s.realloc;
    t.free = s.free;
    t.open = s.open;
    t.seek = s.seek;
    t.read = s.read;
    t.close = s.close;
    return t;
}

const PluginHostServices &LocalPluginHostServices() { return kLocal; }
