#include "hosting/plugin_start.h"

#include <cstdint>
#include <cstring>

#include "platform/task/task.h"

namespace {

// The name buffer of the module file: the given name and ".so".
constexpr size_t kNameBuffer = 256;
constexpr char kPluginExtension[] = ".so";

void CallUnload(void *unload) {
    if (unload != nullptr) reinterpret_cast<void (*)()>(unload)();
    platform::ReapEndedTasks();
}

// Ends a rejected task: through its unload entry, or, when it wrote none, by
// posting the quit message to it directly so that no task is left waiting.
void EndRejectedTask(TaskHandle task, void *unload) {
    if (unload == nullptr) platform::PostAppMessage(task, kTaskQuitMessage, 0, 0);
    CallUnload(unload);
}

// The common body; the two starters differ in the status for a missing load
// entry and in the types of their tables.
template <typename Table, typename Host, typename Status>
Status StartTask(const char *name, const Host *host, const Table **out_table, void (**out_unload)(),
                 Status no_load_entry) {
    *out_unload = nullptr;
    size_t length = name ? strnlen(name, kNameBuffer) : kNameBuffer;
    if (length + sizeof kPluginExtension > kNameBuffer) return kPluginStartFailed;
    char file[kNameBuffer];
    memcpy(file, name, length);
    memcpy(file + length, kPluginExtension, sizeof kPluginExtension);

    PluginLinkBlock link{};
    auto where = reinterpret_cast<uintptr_t>(&link);
    char tail[24];
    BuildPluginCommandTail(static_cast<uint32_t>(static_cast<uint64_t>(where) >> 32), static_cast<uint32_t>(where),
                           tail, sizeof tail);
    uint32_t task = platform::LoadModuleTask(file, tail);
    if (task < 32) return kPluginStartFailed;

    *out_unload = reinterpret_cast<void (*)()>(link.unload_entry);
    if (link.load_entry == nullptr) {
        EndRejectedTask(task, link.unload_entry);
        *out_unload = nullptr;  // the task has ended: its entry must not be called again
        return no_load_entry;
    }
    using LoadEntry = const Table *(Status *, const Host *);
    Status status = 0;
    const Table *table = reinterpret_cast<LoadEntry *>(link.load_entry)(&status, host);
    *out_table = table;
    if (table != nullptr) return 0;
    EndRejectedTask(task, link.unload_entry);
    *out_unload = nullptr;
    // No table with a status that says success would pass for a running
    // plug-in: report it as the plug-in's generic failure instead.
    return (status & kDipErrorBit) ? status : static_cast<Status>(kDipErrorBit | kDipFailed);
}

}  // namespace

DipStatus StartDipTask(const char *name, const DipHostTable *host, const DipRoutineTable **out_table,
                       DipUnloadEntry **out_unload) {
    return StartTask<DipRoutineTable, DipHostTable, DipStatus>(name, host, out_table, out_unload, kDipNoLoadEntry);
}

MadStatus StartMadTask(const char *name, const MadHostTable *host, const MadRoutineTable **out_table,
                       MadUnloadEntry **out_unload) {
    return StartTask<MadRoutineTable, MadHostTable, MadStatus>(name, host, out_table, out_unload,
                                                               MadError(kMadNoLoadEntry));
}

void CallDipUnload(DipUnloadEntry *unload) { CallUnload(reinterpret_cast<void *>(unload)); }
void CallMadUnload(MadUnloadEntry *unload) { CallUnload(reinterpret_cast<void *>(unload)); }

int LivePluginTasks() { return platform::LiveTaskCount(); }
