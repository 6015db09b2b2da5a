// The log file: everything written to the Log window can also go to a file.
// The Log command (and '>', '>>') opens and closes it; the configuration
// writers print their command lines into it.
#pragma once

#include <cstddef>

#include "dravik/h/file_layer.h"

// kLogSave: a file that a save (the configuration, the replay, the break
// points) writes through the log; its lines are the file's, not the log's.
enum LogMode { kLogStart, kLogAppend, kLogSave };

// Reads the file name at the scanner, requires the end of the command and
// opens the log. Errors: "Logging already started", "Expecting a file name",
// "Cannot open file '%s'".
void OpenLog(LogMode mode);
// "Logging not started" when none is open.
void CloseLog();
void CloseLogQuietly();
bool LogIsOpen();
// Whether the log is a file being saved (opened with kLogSave): the Log
// window keeps out what is written to it.
bool LogSavesFile();
// A save through the log for the scope's life: opened with kLogSave from
// the scanner's file name ("Logging already started" while a log file is
// open), ended however the scope is left, also when an error unwinds it.
struct LogSaveScope {
    LogSaveScope();
    ~LogSaveScope();
    LogSaveScope(const LogSaveScope &) = delete;
    LogSaveScope &operator=(const LogSaveScope &) = delete;
};
// Writes one line to the log file when one is open; a short write closes
// the log silently.
void LogWriteLine(const char *text, size_t length);
// The same for a text of several lines, split at its line feeds.
void LogWriteLines(const char *text);
void LogCommand();
