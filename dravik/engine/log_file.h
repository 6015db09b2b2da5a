// The log file: everything written to the Log window can also go to a file.
// The Log command (and '>', '>>') opens and closes it; the configuration
// writers print their command lines into it.
#pragma once

#include <cstddef>

#include "dravik/h/file_layer.h"

enum LogMode { kLogStart, kLogAppend };

// Reads the file name at the scanner, requires the end of the command and
// opens the log. Errors: "Logging already started", "Expecting a file name",
// "Cannot open file '%s'".
void OpenLog(LogMode mode);
// "Logging not started" when none is open.
void CloseLog();
void CloseLogQuietly();
bool LogIsOpen();
// Writes one line to the log file when one is open; a short write closes
// the log silently.
void LogWriteLine(const char *text, size_t length);
// The same for a text of several lines, split at its line feeds.
void LogWriteLines(const char *text);
void LogCommand();
