// Hooks: command lists the debugger runs when an event of the debugging run
// happens (HOok command), and the images to break on when they are loaded
// (Break/IMage). Events that happen while commands may not run are queued
// and run one at a time when the command loop has no other input.
#pragma once

#include <cstddef>

enum HookEvent : unsigned {
    kHookProgStart = 0,
    kHookProgEnd,
    kHookDllStart,
    kHookDllEnd,
    kHookExecStart,
    kHookExecEnd,
    kHookSourceInfo,
    kHookAssemblyInfo,
    kHookModuleChange,
    kHookQuit,
    kHookEvents
};

void InitHooks();
void FreeHooks();
void HookCommand();
void WriteHookConfig();
// Runs the event's commands now (run_now, or while the set-up file runs),
// else queues the event.
void RunHook(bool run_now, HookEvent event);
// EXECStart and EXECEnd around a run: not while a hook's own run is in
// progress.
void RunExecutionHook(HookEvent event);
// Queues the lowest pending event's commands; false when none was pending.
bool RunPendingHook();
// The bit mask of events not run yet (bit n: event n).
unsigned PendingHooks();

// The images to break on: name texts matched anywhere in an image's name,
// case ignored; an entry beginning with '*' matches every image.
void InitImageBreaks();
void FiniImageBreaks();
bool ShouldBreakOnImageLoad(const char *image_name);
void SetImageBreak(const char *name, size_t length, bool clear);
void AddImageBreak(const char *name);
struct TextListEntry;
const char *ImageBreakText(const TextListEntry *entry);
TextListEntry *NextImageBreak(const TextListEntry *entry);
// "break/image name" (with "/clear" when asked).
void ImageBreakCommandText(const char *name, bool clear, char *buffer, size_t size);
// Break/IMage [/Clear] name: the scanner stands after the IMage word.
void ImageBreakCommand();
// Writes the set form of every entry to the log (the break listing).
void ListImageBreaks();
