/*
 * Ties a plug-in's tasks to its host: one function records the task, hands over the two entries
 * and waits for messages, the other ends the newest recorded task by posting the quit message.
 */
#include "dig/plugin_frame.h"

#include <cstdint>

int RunPluginTask(PluginFrame &frame, const char *command_tail, const TaskServices *services, void *load_entry,
                  void *unload_entry) {
    uint32_t high = 0, low = 0;
    if (services == nullptr || !ParsePluginCommandTail(command_tail, &high, &low)) return 1;
    if (frame.task_count == kPluginMaxTasks) return 1;
    auto *link = reinterpret_cast<PluginLinkBlock *>((static_cast<uint64_t>(high) << 32) | low);
    // The frame is filled before the entries go out, because PostPluginQuit does nothing while no
    // task is recorded.
    frame.services = services;
    frame.tasks[frame.task_count++] = services->current_task();
    link->load_entry = load_entry;
    link->unload_entry = unload_entry;
    TaskMessage msg;
    while (services->get_message(&msg) != 0) {
        // A hidden plug-in task has no windows: nothing to translate or dispatch.
    }
    return 0;
}

void PostPluginQuit(PluginFrame &frame) {
    if (frame.services == nullptr || frame.task_count == 0) return;
    frame.services->post_app_message(frame.tasks[--frame.task_count], kTaskQuitMessage, 0, 0);
}
