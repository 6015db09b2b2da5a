// The task frame every plug-in runs (the plug-in side of the link-block
// handshake), and the small pieces the reader and architecture frames share.
#pragma once

#include "dig/dip.h"
#include "dig/mad.h"
#include "dig/plugin_link.h"

// What one plug-in keeps about its own tasks; each plug-in has one of these.
// A host that starts the same module twice gets two tasks over one copy of
// the module's data (the module is loaded once), so the frame keeps every
// task it runs and each unload ends one of them, the newest first.
inline constexpr int kPluginMaxTasks = 64;
struct PluginFrame {
    const TaskServices *services = nullptr;
    TaskHandle tasks[kPluginMaxTasks] = {};
    int task_count = 0;
};

// The body of a plug-in's start routine: reads the link block's address from
// the command tail (none, or a zero: returns 1 at once and writes nothing),
// keeps its own task, writes the two entries into the link block and runs
// the message loop until the quit message; then returns 0.
int RunPluginTask(PluginFrame &frame, const char *command_tail, const TaskServices *services, void *load_entry,
                  void *unload_entry);

// The body of an unload entry: posts the quit message to the plug-in's own
// (newest) task.
void PostPluginQuit(PluginFrame &frame);

// The body of a reader's load entry: runs its start-up routine, stores that
// status and hands out the table unless the status is an error.
inline const DipRoutineTable *DipFrameLoad(const DipRoutineTable *table, DipStatus (*startup)(), DipStatus *status) {
    DipStatus s = startup ? startup() : 0;
    *status = s;
    return DipIsError(s) ? nullptr : table;
}

// The body of an architecture plug-in's load entry.
inline const MadRoutineTable *MadFrameLoad(const MadRoutineTable *table, MadStatus *status) {
    *status = 0;
    return table;
}

// Whether a host table of that size word has the slot at that logical offset.
inline bool HostTableHas(uint16_t size_word, uint16_t offset) { return size_word > offset; }

// The export line of a plug-in's start routine: default visibility while
// everything else of the plug-in stays hidden.
#define PLUGIN_START_EXPORT extern "C" __attribute__((visibility("default")))
