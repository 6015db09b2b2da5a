// How a host and a plug-in task find each other. A plug-in is a shared object
// exporting one start routine; the host runs it on a task (a thread) of its
// own with a command tail that carries the link block's address. The start
// routine writes its load and unload entries into the link block and then
// runs its message loop until the quit message arrives.
#pragma once

#include <cstdint>

// The link block: the addresses of the plug-in's two entries (16 bytes on a
// 64-bit host). The host zeroes it before it starts the task.
struct PluginLinkBlock {
    void *load_entry;
    void *unload_entry;
};

// The task and message services a plug-in task uses, handed to its start
// routine by the platform layer that runs it (the stand-in for the system's
// task and message calls).
using TaskHandle = uint32_t;
inline constexpr uint16_t kTaskQuitMessage = 0x0012;

struct TaskMessage {
    uint16_t message;
    uint16_t wparam;
    uint32_t lparam;
};

struct TaskServices {
    uint16_t size;  // sizeof(TaskServices) of the host that filled it
    TaskHandle (*current_task)();
    // Waits for the next message of the calling task; 0 when it is the quit message.
    int (*get_message)(TaskMessage *msg);
    // Queues a message for a task; false when there is no such task.
    bool (*post_app_message)(TaskHandle task, uint16_t message, uint16_t wparam, uint32_t lparam);
};

// The exported C symbol of every plug-in's start routine. The result is the
// task's exit code (1: not started by a host).
inline constexpr const char kPluginStartSymbol[] = "PluginTaskMain";
using PluginStartRoutine = int(const char *command_tail, const TaskServices *services);

// Command tail: a blank, the high 32 bits of the link block's address in
// hexadecimal, a blank, the low 32 bits, a zero byte. Lower-case digits, no
// leading zeros. Writes at most size bytes; returns the text's length.
unsigned BuildPluginCommandTail(uint32_t high, uint32_t low, char *buf, unsigned size);
// Reads the two numbers back (blanks before each are skipped); false when the
// text holds no such pair or the low half is 0.
bool ParsePluginCommandTail(const char *tail, uint32_t *high, uint32_t *low);
