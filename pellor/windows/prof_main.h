// The profiler's program in its window: its entry under the GUI library,
// its main menu's commands and keys, and how it shows an error and shuts
// down. WireProfiler hands them to the libraries that call them.
#pragma once

struct AUIWindow;

// The application's entry, called by the GUI library once it runs.
void ProfMain();
// The main menu's commands (false for the sample window's own).
bool ProfMenuCommand(AUIWindow *w, int id);
// Keys of any list window: the sample window's zooming keys.
bool ProfAcceleratorKey(AUIWindow *w, int key);
void ProfErrorBox(const char *text);
void ProfShutDown();

// The profiler's wiring table: which part fills each hook of the GUI
// library, the list windows' library and the error reporting.
void WireProfiler();
