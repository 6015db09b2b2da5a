/*
 * Adapts the plug-in host's file services to the callback table that the shared line reader works
 * through. Opening passes this table on with the name and keys; later reads, seeks and closes come
 * back through it by handle.
 */
#include "pellor/source_text.h"

#include "pellor/plugin_clients.h"
#include "pellor/prof_heap.h"

namespace {

constexpr PluginOpenMode kOpenForReading = 0;

// No source file lies on another machine: the profiler has no program
// running anywhere.
const TextFileAccess kProfilerFiles = {
    [](const char *name) -> int32_t {
        PluginFile f = ProfDipHostTable.open(name, kOpenForReading);
        // A failed open is translated to the reader's own marker; other handles pass unchanged.
        return f == kPluginNoFile ? kNoTextFileHandle : f;
    },
    [](int32_t handle, void *buffer, size_t length) -> long {
        return static_cast<long>(ProfDipHostTable.read(handle, buffer, static_cast<uint32_t>(length)));
    },
    [](int32_t handle, uint32_t offset, int method) {
        return ProfDipHostTable.seek(handle, offset, static_cast<uint8_t>(method));
    },
    [](int32_t handle) { ProfDipHostTable.close(handle); },
    [](int32_t) { return false; },
    ProfAlloc,
    ProfFree,
};

}  // namespace

TextFile *FileTextOpen(const char *name, uint32_t key1, uint32_t key2) {
    return TextFileOpen(kProfilerFiles, name, key1, key2);
}
