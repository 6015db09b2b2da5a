// The log file and the Log command.
#include "dravik/engine/log_file.h"

#include <cstring>

#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/scanner.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr KeywordList kLogOptions = "Append\0Start\0";
enum { kLogOptAppend = 1, kLogOptStart = 2 };

// The longest file name taken from the command.
constexpr size_t kLogNameSize = 512;

FileHandle g_log = kNoFile;
// The log is the file a save writes (its lines are the file's alone).
bool g_saving = false;

}  // namespace

bool LogIsOpen() { return g_log != kNoFile; }

bool LogSavesFile() { return g_saving; }

void OpenLog(LogMode mode) {
    // A save writes through the log: with a log file open it cannot.
    if (LogIsOpen()) ReportError(0, LiteralId::LoggingAlreadyStarted);
    const char *start;
    size_t length;
    if (!ScanItem(true, &start, &length) || length == 0) ReportError(0, LiteralId::ExpectingAFileName);
    RequireEndOfCommand();
    char name[kLogNameSize + 1];
    if (length > kLogNameSize) length = kLogNameSize;
    std::memcpy(name, start, length);
    name[length] = '\0';
    uint8_t flags = kOpenWrite | kOpenCreate | (mode == kLogAppend ? kOpenAppend : kOpenCreateNew);
    FileHandle handle = FileOpen(name, flags);
    if (handle == kNoFile) ReportError(0, LiteralId::CannotOpenFile, name);
    g_log = handle;
    g_saving = mode == kLogSave;
}

void CloseLogQuietly() {
    g_saving = false;
    if (!LogIsOpen()) return;
    FileClose(g_log);
    g_log = kNoFile;
}

void CloseLog() {
    if (!LogIsOpen()) ReportError(0, LiteralId::LoggingNotStarted);
    CloseLogQuietly();
}

LogSaveScope::LogSaveScope() { OpenLog(kLogSave); }

// An error in a writer ends the save too: the log does not stay on its file.
LogSaveScope::~LogSaveScope() {
    if (g_saving) CloseLogQuietly();
}

void LogWriteLine(const char *text, size_t length) {
    if (!LogIsOpen()) return;
    if (FileWriteLine(g_log, text, length) == static_cast<long>(length)) return;
    // A short write ends the file silently; a save's later lines still
    // stay out of the Log window until the save ends.
    FileClose(g_log);
    g_log = kNoFile;
}

void LogWriteLines(const char *text) {
    for (;;) {
        const char *end = std::strchr(text, '\n');
        size_t length = end != nullptr ? static_cast<size_t>(end - text) : std::strlen(text);
        LogWriteLine(text, length);
        if (end == nullptr) return;
        text = end + 1;
    }
}

// Log, Log file, Log /Start file, Log > file, Log /Append file; the
// delimiter forms '>' file and '>>' file come here with the '>' scanned.
void LogCommand() {
    if (CurrentToken() == kTokGreater) {
        ScanToken();
        OpenLog(kLogAppend);
        return;
    }
    // "log /tmp/trace.txt": a slash that begins no option words begins the
    // file name.
    if (SlashStartsOptions(kLogOptions)) {
        ScanToken();
        switch (ScanKeyword(kLogOptions)) {
            case kLogOptAppend: OpenLog(kLogAppend); return;
            case kLogOptStart: OpenLog(kLogStart); return;
            default: ReportError(kErrLocation, LiteralId::MissingOrInvalidOption, GetCommandName(kCmdLog));
        }
    }
    if (AtEndOfCommand()) {
        CloseLog();
        return;
    }
    OpenLog(kLogStart);
}

