// The input stack: commands come from a stack of sources (the typed line, a
// command file with parameters, a command list of a break point or hook, a
// replayed command), each giving one line at a time to the scanner. The
// command loop runs the top source until it is exhausted, pops it, and goes
// on down to a barrier.
#pragma once

#include <cstddef>
#include <cstdint>

// A shared command text: break points, hooks, accelerators and replay entries
// keep their command lists as counted texts so a list can go on running while
// its owner is deleted.
struct CountedText;
CountedText *NewCountedText(const char *text, size_t length);
void RetainCountedText(CountedText *text);
void ReleaseCountedText(CountedText *text);
const char *CountedTextChars(const CountedText *text);
uint32_t CountedTextUsers(const CountedText *text);

enum InputOp : int { kInputFirst = 0, kInputNext = 1, kInputRelease = 2 };
// op 0 first line, op 1 next line (true: the scanner points at it; false: the
// source is exhausted), op 2 releases the source.
using InputSourceRoutine = bool (*)(void *handle, int op);

enum InputFlag : uint16_t {
    kInputBreakCommands = 0x0001,
    kInputCapture = 0x0002,
    kInputPrompt = 0x0004,
    kInputLanguageFromModule = 0x0008,
    kInputBarrier = 0x0010,
    kInputCommandFile = 0x0020,
    kInputNoCommand = 0x0040,
    kInputNoAdvance = 0x0080,
    kInputNotFromUser = 0x0100,
    kInputReplayed = 0x0200,
    // A line the debugged program asked for ("!EXECUTE "), or a command text
    // made while one ran (a key binding, hook or break point list it set).
    kInputProgramRequest = 0x0400,
};

struct InputStackEntry {
    InputStackEntry *next;
    const char *saved_scan;
    void *handle;
    InputSourceRoutine routine;
    uint16_t flags;
    char *saved_language;
    // A command list copied out of the text of the entry below: where the
    // copy began there (null for any other source).
    const char *origin;
};

InputStackEntry *InputTop();
void PushInput(void *handle, InputSourceRoutine routine, bool save_language);
void PopInput();
// Pops to the nearest barrier: false when one stops it, true when the stack
// is empty.
bool PopToBarrier();
void PopAllInput();
void PushCountedText(CountedText *text);
// The same, taking over the caller's use of the text (released even when
// the push fails).
void PushOwnedCountedText(CountedText *text);
void PushInputBarrier();
// Pushes a command line the debugged program asked for: not the user's, and
// marked as the program's.
void PushProgramRequest(const char *text, size_t length);
// Whether a command now runs for the program: an entry of the stack holds
// its request (or a text made while one ran). Such a command may not reach
// the user's files or a shell.
bool InputFromProgram();
// Pushes a copy of a command list that lies in the text the scanner reads
// now (IF, While): the list runs next, and an error in it is placed on the
// line of the command file it came from.
void PushCommandList(const char *text, size_t length);
// Where the position pos in the text of entry stands in the text of the
// entry below it.
const char *PositionBelow(const InputStackEntry *entry, const char *pos);
void SetInputFlags(uint16_t bits);
void ClearInputFlags(uint16_t bits);
uint16_t SwapInputFlags(uint16_t value);
void InheritInputMarks();

// Parameters of a command file: <1> is the first.
struct TextListEntry {
    TextListEntry *next;
    char text[1];  // allocated with room for the whole zero-terminated text
};
TextListEntry *NewTextListEntry(const char *text, size_t length);
void FreeTextList(TextListEntry *list);

// Opens a command file (default extension "dbg", searched along the path)
// and pushes it; takes ownership of the parameters. Errors: "Cannot open file
// '%s'", "Out of memory".
void InvokeCommandFile(const char *name, size_t length, TextListEntry *parameters);
// The default set-up file (qz.dbg) when the name is empty.
void RunCommandFileByName(const char *name);
// For the error routine: the line and full name of an entry that reads a
// command file, pos standing in its current line (a line joined across
// braces names the physical line of pos; a pos outside it, the last one).
bool CommandFileLocation(const InputStackEntry *entry, const char *pos, unsigned *line, const char **name);

// The deepest nesting of command files: a file that invokes itself without
// end stops here with "Too many nested subroutine calls"-style error.
inline constexpr unsigned kMaxCommandFileDepth = 64;

// The INvoke and CAPture commands.
void InvokeCommand();
void CaptureCommand();
bool CaptureMarkSet();
void ClearCaptureMark();

// What CAPture needs of program loading and the trap (the trap's
// RedirectOutput request by default; null: no redirection, task id 0, '.' as
// the extension separator).
struct CaptureAccess {
    // Redirects the program's standard output to the file; an empty name
    // puts it back. False when the trap refused.
    bool (*RedirectOutput)(const char *name);
    uint32_t (*TaskId)();
    char (*ExtensionSeparator)();
    // Removes the capture file once its view has been shown (null: kept).
    uint16_t (*RemoveFile)(const char *name, uint8_t flags);
};
CaptureAccess &CaptureAccessTable();

// Where command files are found and read. The file layer installs its own;
// the default reads local files (a name with '/' as given, else the current
// directory, then the PATH entries).
struct CommandFileAccess {
    // Opens the file; writes its full name into full_name. Returns a handle
    // or -1.
    int (*OpenOnPath)(const char *name, const char *default_ext, char *full_name, size_t size);
    // Reads up to size bytes; returns the count, 0 at the end, negative on error.
    long (*Read)(int handle, void *buffer, size_t size);
    void (*Close)(int handle);
};
CommandFileAccess &CommandFileAccessTable();
// A folder looked in after the path for command files (the folder a front
// end ships its set-up and key files in); null for none. The text is kept.
void SetShippedCommandFolder(const char *folder);

// The current expression language's name, saved and restored around command
// files (Part of the set options; null slots: nothing saved).
struct LanguageAccess {
    const char *(*CurrentName)();
    void (*Select)(const char *name);
};
LanguageAccess &LanguageAccessTable();
