// Plug-in tasks, standing in for LoadModule, the task's message queue and
// PostAppMessage. A task is a thread that runs a module's exported start
// routine; it has a message queue of its own. Starting returns once the task
// first waits for a message or has ended, so whatever the start routine
// publishes before its first wait is there when the starter goes on.
#pragma once

#include <cstdint>
#include <string>

#include "dig/plugin_link.h"

namespace platform {

// LoadModule's results: a task handle of 32 or more, or an error below 32.
inline constexpr uint32_t kTaskFileNotFound = 2;
inline constexpr uint32_t kTaskBadFormat = 11;
inline constexpr uint32_t kTaskStartTimedOut = 31;

// Starts the module found by the module search rule (platform/module) or
// registered in-process under that name, passing the command tail. A module
// without the start routine counts as a program that ran and ended.
uint32_t LoadModuleTask(const std::string &name, const char *command_tail);

// Queues a message for a task; false when there is no such live task.
bool PostAppMessage(TaskHandle task, uint16_t message, uint16_t wparam, uint32_t lparam);

// Joins every task whose loop has ended or that was sent the quit message,
// and unloads its module. Always runs on the host's thread.
void ReapEndedTasks();

// Tasks started and not yet reaped.
int LiveTaskCount();

// The services a start routine receives.
const TaskServices *TaskSystemServices();

// Unit tests: a start routine served under a module name without a file.
void RegisterStaticModule(const std::string &name, PluginStartRoutine *start);

}  // namespace platform
