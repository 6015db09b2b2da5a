// A window's contents as text lines: to a file, to the log.
#pragma once

struct AUIWindow;

// Writes the title line, then one line per row from the first title row
// until the first row without pieces.
void DumpWindow(AUIWindow *w, void (*writer)(void *handle, const char *line), void *handle);
// Reports "Cannot open file '%s'" when the file cannot be created.
void DumpWindowToFile(AUIWindow *w, const char *name);
void DumpWindowToLog(AUIWindow *w);
// Asks for the file's name ("Enter File Name") and dumps when one is given.
void PromptDumpWindowToFile(AUIWindow *w);
