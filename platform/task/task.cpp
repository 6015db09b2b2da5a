/*
 * Runs plug-in start routines, each on its own thread, and passes messages to them through a queue
 * per task. LoadModuleTask finds the routine, enters a Task in the registry, launches RunTask and
 * blocks until the routine first asks for a message, ends or times out. Posting looks the task up
 * by handle and wakes its thread, which takes messages out through the services table. An ended
 * task keeps its registry entry until ReapEndedTasks joins its thread and unloads its module.
 */
#include "platform/task/task.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/module/module.h"

namespace platform {
namespace {

// How long a start routine may take before its first wait for a message.
constexpr auto kStartTimeout = std::chrono::seconds(20);

// The handle, module, start and tail are set before the thread starts, so the thread reads them
// without the lock.
struct Task {
    TaskHandle handle = 0;
    ModuleHandle module = nullptr;
    PluginStartRoutine *start = nullptr;
    std::string tail;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TaskMessage> queue;
    bool waited = false;       // reached its first wait for a message
    bool ended = false;        // the start routine returned
    bool quit_posted = false;
};

// Null on a thread that RunTask did not start; there CurrentTask and GetMessage both return 0.
thread_local Task *current_task = nullptr;

struct Registry {
    // Where both locks are held, this one is taken before a task's mutex; the reverse order could
    // deadlock.
    std::mutex mutex;
    std::map<TaskHandle, std::unique_ptr<Task>> tasks;
    std::map<std::string, PluginStartRoutine *> static_modules;
    TaskHandle next_handle = 32;

    // A process that ends with plug-ins still running stops them first, so no
    // thread outlives the registry.
    ~Registry() {
        std::map<TaskHandle, std::unique_ptr<Task>> left;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Emptying the map first lets the joins run without the lock: a task that posts on its
            // way out finds no entry and gets false instead of blocking.
            left.swap(tasks);
        }
        for (auto &[handle, task] : left) {
            bool stuck;
            {
                std::lock_guard<std::mutex> lock(task->mutex);
                stuck = !task->waited && !task->ended;
                task->queue.push_back({kTaskQuitMessage, 0, 0});
                task->quit_posted = true;
            }
            task->changed.notify_all();
            // A start routine that never reached its loop cannot be stopped.
            if (stuck)
                task->thread.detach();
            else if (task->thread.joinable())
                task->thread.join();
        }
    }
};

Registry &registry() {
    static Registry r;
    return r;
}

TaskHandle CurrentTask() { return current_task ? current_task->handle : 0; }

int GetMessage(TaskMessage *msg) {
    Task *t = current_task;
    if (t == nullptr) return 0;
    std::unique_lock<std::mutex> lock(t->mutex);
    if (!t->waited) {
        // Releases the starter, which waits in LoadModuleTask for this flag or for the end.
        t->waited = true;
        t->changed.notify_all();
    }
    // The predicate catches messages queued before the wait as well as spurious wakeups.
    t->changed.wait(lock, [t] { return !t->queue.empty(); });
    *msg = t->queue.front();
    t->queue.pop_front();
    return msg->message == kTaskQuitMessage ? 0 : 1;
}

bool PostMessage(TaskHandle task, uint16_t message, uint16_t wparam, uint32_t lparam) {
    return PostAppMessage(task, message, wparam, lparam);
}

const TaskServices kServices{sizeof(TaskServices), CurrentTask, GetMessage, PostMessage};

void RunTask(Task *t) {
    current_task = t;
    t->start(t->tail.c_str(), &kServices);
    current_task = nullptr;
    std::lock_guard<std::mutex> lock(t->mutex);
    t->ended = true;
    t->changed.notify_all();
}

void JoinAndFree(std::unique_ptr<Task> &t) {
    // The join comes before the unload because the thread runs code inside the module. In-process
    // routines have a null module.
    if (t->thread.joinable()) t->thread.join();
    if (t->module) FreeLibrary(t->module);
}

}  // namespace

uint32_t LoadModuleTask(const std::string &name, const char *command_tail) {
    auto task = std::make_unique<Task>();
    Registry &reg = registry();
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        auto it = reg.static_modules.find(name);
        // A registered name wins over a module file of the same name.
        if (it != reg.static_modules.end()) task->start = it->second;
    }
    if (task->start == nullptr) {
        if (FindModuleFile(name).empty()) return kTaskFileNotFound;
        task->module = LoadLibrary(name);
        if (task->module == nullptr) return kTaskBadFormat;
        task->start = reinterpret_cast<PluginStartRoutine *>(GetProcAddress(task->module, kPluginStartSymbol));
    }
    Task *t = task.get();
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        t->handle = reg.next_handle++;
        // Results below 32 are error codes, so a counter that wraps to 0 restarts at 32.
        if (reg.next_handle < 32) reg.next_handle = 32;  // wrapped
    }
    if (t->start == nullptr) {
        // Not a plug-in: it "ran" and wrote nothing.
        FreeLibrary(t->module);
        return t->handle;
    }
    t->tail = command_tail ? command_tail : "";
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        // Entered before the thread starts, so the routine can already post to its own handle. The
        // map owns the Task from here and t stays a plain pointer to it.
        reg.tasks[t->handle] = std::move(task);
    }
    t->thread = std::thread(RunTask, t);
    bool started;
    {
        std::unique_lock<std::mutex> lock(t->mutex);
        started = t->changed.wait_for(lock, kStartTimeout, [t] { return t->waited || t->ended; });
    }
    if (!started) return kTaskStartTimedOut;  // stays live: it may still reach its loop
    // Copied first, because reaping destroys the Task behind t.
    TaskHandle handle = t->handle;
    if (t->ended) ReapEndedTasks();
    return handle;
}

bool PostAppMessage(TaskHandle task, uint16_t message, uint16_t wparam, uint32_t lparam) {
    Registry &reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.tasks.find(task);
    if (it == reg.tasks.end()) return false;
    Task *t = it->second.get();
    {
        std::lock_guard<std::mutex> task_lock(t->mutex);
        // An ended task stays in the map until reaped, but nobody would read the message.
        if (t->ended) return false;
        t->queue.push_back({message, wparam, lparam});
        if (message == kTaskQuitMessage) t->quit_posted = true;
    }
    t->changed.notify_all();
    return true;
}

void ReapEndedTasks() {
    std::vector<std::unique_ptr<Task>> done;
    Registry &reg = registry();
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        for (auto it = reg.tasks.begin(); it != reg.tasks.end();) {
            Task *t = it->second.get();
            bool finished;
            {
                std::lock_guard<std::mutex> task_lock(t->mutex);
                // A task sent quit before its first wait is left for a later call, as joining it
                // could block on a routine that never reaches its loop.
                finished = t->ended || (t->quit_posted && t->waited);
            }
            if (finished) {
                done.push_back(std::move(it->second));
                it = reg.tasks.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the registry's lock: a task on its way out may still post.
    for (auto &t : done) JoinAndFree(t);
}

int LiveTaskCount() {
    Registry &reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return static_cast<int>(reg.tasks.size());
}

const TaskServices *TaskSystemServices() { return &kServices; }

void RegisterStaticModule(const std::string &name, PluginStartRoutine *start) {
    Registry &reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // Replaces an earlier entry for the name; tasks already started keep the pointer they copied.
    reg.static_modules[name] = start;
}

}  // namespace platform
