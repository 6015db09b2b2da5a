// The headless user interface (see headless_ui.h for the line tags).
#include "dravik/batch/headless_ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "dig/address.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/engine/hooks.h"
#include "dravik/engine/host_screen.h"
#include "dravik/engine/instructions.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/code_position.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/input.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/replay.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"

namespace {

// Plays the part of the debugger's screen: what the engine wants to show becomes tagged output
// lines, and what it asks is answered from queues filled in advance. InstallHeadlessUi puts
// callbacks into a table of services, and these share the variables below with HeadlessDirective,
// which handles input lines starting with #!. An answer must therefore be queued before the
// command that asks for it. An update notice only records that execution moved; the source line is
// printed when HeadlessShowStop is called after the command.
std::deque<bool> g_answers;
// Both queues are used first in, first out, and entries a command leaves over wait for the next
// question.
std::deque<std::string> g_prompts;
bool g_quit = false;
// Set by update notices and cleared by ShowStopSource, so several notices during one command give
// at most one SOURCE line.
bool g_executionMoved = false;
// Stays set once an error was shown, so one failed command decides the exit code even if later
// ones succeed.
bool g_error_shown = false;

// Writes text as tagged lines: the first with first_tag, the others with
// more_tag.
void Tagged(FILE *out, const char *first_tag, const char *more_tag, const char *text) {
    const char *tag = first_tag;
    for (const char *p = text;;) {
        // The last line needs no newline. The text "a\nb" prints "a" behind first_tag and "b"
        // behind more_tag; an empty text still prints one tagged line.
        const char *nl = std::strchr(p, '\n');
        size_t n = nl != nullptr ? static_cast<size_t>(nl - p) : std::strlen(p);
        std::fprintf(out, "%s %.*s\n", tag, static_cast<int>(n), p);
        if (nl == nullptr) break;
        p = nl + 1;
        tag = more_tag;
    }
}

bool Ask(const char *text) {
    bool yes = false;
    // Without a queued answer the reply is no, so a script must agree explicitly to anything the
    // debugger asks.
    if (!g_answers.empty()) {
        yes = g_answers.front();
        g_answers.pop_front();
    }
    std::printf("QUESTION: %s -> %s\n", text, yes ? "yes" : "no");
    return yes;
}

// The assembly view: the instructions from the address on, each with its
// address in symbolic form.
constexpr unsigned kAssemblyViewLines = 16;

void ShowAssembly(const AddressRecord &address) {
    char where[256];
    CnvNearestAddr(address, where, sizeof where);
    std::printf("WINDOW: assembly %s\n", where);
    // Steps through a copy, since the loop moves the offset forward by each instruction's length.
    AddressRecord at = address;
    for (unsigned i = 0; i < kAssemblyViewLines; ++i) {
        uint32_t length = 0;
        // Ends the view early where no instruction can be measured; a length of 0 would repeat the
        // same address.
        if (!InstructionLengthAt(at, &length) || length == 0) break;
        char instruction[512];
        FormatInstruction(at, instruction, sizeof instruction);
        CnvNearestAddr(at, where, sizeof where);
        std::printf("ASM: %s %s\n", where, instruction);
        at.offset += length;
    }
}

void ShowSourceView(const AddressRecord &address) {
    SourcePosition position;
    // Without line information for the address, the window line names it in symbolic form.
    if (!FindSourcePosition(address, &position)) {
        char where[256];
        CnvNearestAddr(address, where, sizeof where);
        std::printf("WINDOW: source %s\n", where);
        return;
    }
    std::printf("WINDOW: source %s:%u\n", position.file, static_cast<unsigned>(position.line));
}

// A file view: its name, then its text, each line behind "FILE| ".
void ShowFileView(const char *name) {
    // Printed before the file is opened, so a file that cannot be read still shows that its view
    // was requested.
    std::printf("WINDOW: source %s\n", name);
    FileHandle file = FileOpen(name, kOpenRead);
    if (file == kNoFile) return;
    // The whole text is gathered before printing, because a line may cross the border between two
    // 512-byte chunks.
    std::string text;
    char chunk[512];
    for (long n; (n = FileRead(file, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    FileClose(file);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::printf("FILE| %.*s\n", static_cast<int>(end - at), text.c_str() + at);
        at = end + 1;
    }
}

}  // namespace

bool HeadlessQuitRequested() { return g_quit; }
bool HeadlessErrorShown() { return g_error_shown; }

namespace {

// The break point dialog opened for a failed condition or command list:
// which break point, and what failed (its error text is then dropped, as
// the dialog drops it once shown).
void ShowBreakPointDialog(const AddressRecord &address) {
    BreakPointRecord *bp = FindBreakPoint(address);
    // The break point may no longer exist at this address; then nothing is shown.
    if (bp == nullptr) return;
    char where[256];
    CnvNearestAddr(address, where, sizeof where);
    std::printf("WINDOW: break point %u %s\n", static_cast<unsigned>(bp->index), where);
    if (bp->condition_error != nullptr) {
        Tagged(stdout, "DIALOG:", "DIALOG|", bp->condition_error);
        MemFree(bp->condition_error);
        // Cleared after the free, so that the same error is neither shown nor freed again.
        bp->condition_error = nullptr;
    } else {
        // No stored condition error means that the command list was what failed; a break point
        // without commands prints empty braces.
        std::printf("DIALOG: the command list {%s} failed\n", bp->commands != nullptr ? CountedTextChars(bp->commands) : "");
    }
}

void ShowStopSource() {
    if (!g_executionMoved) return;
    // Cleared before the checks below, so a move that cannot be shown now is dropped and does not
    // appear after a later command.
    g_executionMoved = false;
    if (!ProgramLoaded()) return;
    // The source line is this front end's source view; without the source
    // check a stop does not switch to it.
    if (!Options().source_check) return;
    SourcePosition position;
    // Without line information the stop's own report names the address.
    if (!FindSourcePosition(StackPositionAddress(), &position)) return;
    char text[1400];
    FormatSourcePosition(position, text, sizeof text);
    std::printf("SOURCE: %s\n", text);
}

}  // namespace

// Called after each typed command. The source line comes first, so anything printed for break
// point errors follows the position of the stop.
void HeadlessShowStop() {
    ShowStopSource();
    ShowBreakPointErrors();
}

// Returns true for any line starting with #!, even one it does not know, and the caller then does
// not run it as a debugger command.
bool HeadlessDirective(const std::string &line) {
    if (line.rfind("#!", 0) != 0) return false;
    if (line.rfind("#!answer ", 0) == 0) {
        // Position 9 is just past "#!answer ". Only the exact text "yes" agrees; "Yes", or "yes"
        // with a space after it, counts as no.
        g_answers.push_back(line.compare(9, std::string::npos, "yes") == 0);
    } else if (line.rfind("#!prompt ", 0) == 0) {
        g_prompts.push_back(line.substr(9));
    } else if (line.rfind("#!env ", 0) == 0) {
        const char *value = std::getenv(line.c_str() + 6);
        std::printf("ENV: %s=%s\n", line.c_str() + 6, value != nullptr ? value : "(unset)");
    } else if (line == "#!screen") {
        // The screen the start-up options chose: the full-screen front end
        // takes it; here it is only shown.
        const HostScreenState &screen = HostScreen();
        std::printf("SCREEN: mode %u lines %u columns %u video %u fastswap %s popups %s colour %s mouse %s\n",
                    screen.displayMode, screen.lines, screen.columns, screen.videoKind, screen.fastSwap ? "on" : "off",
                    screen.popups ? "on" : "off", screen.monoScreen ? "off" : "on", Options().mouse ? "on" : "off");
    } else if (line.rfind("#!save-replay ", 0) == 0) {
        // The Run menu's replay save and restore, for a front end without
        // one: after an asynchronous entry the user agrees first.
        std::string name = line.substr(14);
        // The question about asynchronous entry comes first, and a refusal leaves the file
        // unwritten.
        if (CheckAsyncReplay()) SpawnCall([&] { SaveReplayFile(name.c_str()); });
    } else if (line.rfind("#!replay ", 0) == 0) {
        std::string name = line.substr(9);
        // Queued commands run only if the user agreed and SpawnCall returned 0. The stop is shown
        // in either case, as after a typed command.
        if (CheckAsyncReplay() && SpawnCall([&] { ReplayFromFile(name.c_str()); }) == 0) RunQueuedCommands();
        HeadlessShowStop();
    } else if (line.rfind("#!replay-goto ", 0) == 0) {
        // The Replay window's Goto on a row (counted from 1).
        long row = std::strtol(line.c_str() + 14, nullptr, 10);
        ReplayEntry *e = ReplayList();
        // Row 1 is the head of the list and row 3 follows two links. Zero, a negative number or
        // text that is no number also leaves e at the head, while a row past the end makes it null
        // and nothing is replayed.
        for (long n = 1; e != nullptr && n < row; ++n) e = e->next;
        if (e != nullptr && SpawnCall([&] { ReplayUpTo(e); }) == 0) RunQueuedCommands();
        HeadlessShowStop();
    } else if (line == "#!replay-list") {
        for (ReplayEntry *e = ReplayList(); e != nullptr; e = e->next)
            std::printf("REPLAY: %s %s\n", ReplayEntryLabel(e), CountedTextChars(e->command));
    } else if (line == "#!flags") {
        std::printf("FLAGS: 0x%X\n", static_cast<unsigned>(PendingUpdateFlags()));
    }
    return true;
}

void InstallHeadlessUi() {
    // Zero-initialized, so services not assigned below stay null.
    UiServices s{};
    s.FatalStartupError = [](const char *text) {
        // Flushing standard output first keeps earlier lines ahead of the fatal message when both
        // streams go to one place.
        std::fflush(stdout);
        if (*text != '\0') Tagged(stderr, "FATAL:", "FATAL|", text);
        std::fflush(stderr);
        // Does not return to the start-up code. An empty text ends the run with code 1 and no
        // message.
        std::exit(1);
    };
    s.RequestQuit = []() {
        // The quit hook runs before the flag is set. The flag only ends the input loop, so the
        // command in progress finishes and the end routine still runs.
        RunHook(true, kHookQuit);
        g_quit = true;
        return true;
    };
    s.PreallocateHeapForUI = []() { PreallocateHeap(); };
    s.UpdateNotified = [](UpdateFlags flags) {
        // Either flag is enough. Nothing is printed here, because more updates may follow before
        // the command is done.
        if (flags & (kUpdExecutionPoint | kUpdStackPosition)) g_executionMoved = true;
    };
    s.ShowErrorBox = [](const char *text) { Tagged(stdout, "ERROR:", "ERROR|", text); };
    s.ShowErrorBox = [](const char *text) {
        g_error_shown = true;
        Tagged(stdout, "ERROR:", "ERROR|", text);
    };
    s.ShowInfoBox = [](const char *text) { Tagged(stdout, "NOTICE:", "NOTICE|", text); };
    // Cuts the text to 80 bytes, unlike the boxes, which print it in full.
    s.ShowStatusText = [](const char *text) { std::printf("STATUS: %.80s\n", text); };
    // Both tags are the same, so each line of a longer text can be recognized as log output by its
    // beginning alone.
    s.WriteLogLine = [](const char *text) { Tagged(stdout, "LOG:", "LOG:", text); };
    s.ReportMessageText = [](const char *text) { Tagged(stdout, "LOG:", "LOG:", text); };
    s.ConfirmAsyncReplay = []() {
        return Ask("The debugger has been entered asynchronously. Replay information may not be reliable. Process anyway?");
    };
    s.ConfirmDiscardRedo = [](bool) { return Ask("This operation will delete all redo information.  Proceed anyway?"); };
    s.ConfirmPartialUndo = []() { return Ask("Undo cannot completely restore program state.  Proceed with partial undo?"); };
    s.AskOutOfDebugRegisters = [](uint32_t) {
        return Ask("Not enough hardware debug registers for required operation.");
    };
    s.ChooseSymbolDialog = [](LookupResultRecord *, int count) {
        // The first row, as a user who accepts the default would choose.
        std::printf("QUESTION: Pick a symbol (%d rows) -> 0\n", count);
        // Row 0 is returned whatever the count, which keeps scripts from waiting for input.
        return 0;
    };
    s.PromptForText = [](const char *title, char *buffer, size_t size) {
        std::string answer;
        if (!g_prompts.empty()) {
            answer = g_prompts.front();
            g_prompts.pop_front();
        }
        // Cuts the answer to the caller's buffer and ends it with a zero byte; with no queued
        // prompt the buffer becomes an empty string. The line below prints what was stored, so a
        // shortened answer is visible.
        std::snprintf(buffer, size, "%s", answer.c_str());
        std::printf("PROMPT: %s -> %s\n", title, buffer);
    };
    // The logical screen is the one the options chose (dbg$bottom, dbg$right
    // and dbg$monitor read it).
    s.LogicalScreenHeight = []() { return static_cast<int>(HostScreenLines()); };
    s.LogicalScreenWidth = []() { return static_cast<int>(HostScreen().columns); };
    s.IsColourScreen = []() { return !HostScreen().monoScreen; };
    s.ShowFileInSource = ShowFileView;
    s.EditBreakPointDialog = ShowBreakPointDialog;
    s.OpenAssemblyView = ShowAssembly;
    s.OpenSourceView = ShowSourceView;
    s.OpenMemoryView = [](const AddressRecord &at, uint32_t type, const char *follow, unsigned count) {
        std::printf("WINDOW: memory %04X:%08X type %u follow {%s} count %u\n", at.segment, at.offset, type,
                    follow != nullptr ? follow : "", count);
    };
    s.OpenIoPortView = [](const AddressRecord &port, uint32_t type) {
        std::printf("WINDOW: io ports %08X type %u\n", port.offset, type);
    };
    // Comes last, when the table is completely filled in.
    InstallUiServices(s);
}
