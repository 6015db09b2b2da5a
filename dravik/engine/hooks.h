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
// The module of the execution point asked again; a change runs the
// Modulechange hook (an update reaction).
void RecomputeCurrentModule();
// The bit mask of events not run yet (bit n: event n).
unsigned PendingHooks();

