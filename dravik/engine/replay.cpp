// Record and replay: the list of recorded commands, the RECord command,
// the replay through the input stack, and the replay file.
#include "dravik/h/replay.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dravik/engine/cmdloop.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/engine/exec_loop.h"
#include "dravik/engine/log_file.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/commands.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/input.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr uint8_t kMinRadix = 2, kMaxRadix = 36;
constexpr size_t kLabelSize = 513;
// The flags of the sources a replay pushes.
constexpr uint16_t kReplayCommandFlags = kInputReplayed;
constexpr uint16_t kReplayRadixFlags = kInputNoCommand | kInputReplayed;

ReplayEntry *g_head = nullptr;
// The link the next entry is appended at, and whether a replay stopped
// inside the record.
ReplayEntry **g_position = &g_head;
bool g_inside = false;
bool g_async = false;
bool g_async_pending = false;

void FreeEntry(ReplayEntry *e) {
    ReleaseCountedText(e->command);
    MemFree(e->window_texts[0]);
    MemFree(e->window_texts[1]);
    MemFree(e);
}

ReplayEntry **EndLink() {
    ReplayEntry **link = &g_head;
    while (*link != nullptr) link = &(*link)->next;
    return link;
}

// Appends an entry; the command text is copied whole, whatever its length.
void AppendEntry(const char *text, size_t length, uint8_t radix, const AddressRecord &at, bool async) {
    CountedText *command = NewCountedText(text, length);
    auto *e = static_cast<ReplayEntry *>(MemAlloc(sizeof(ReplayEntry)));
    if (e == nullptr) {
        ReleaseCountedText(command);
        ReportError(0, LiteralId::OutOfMemory30102);
    }
    *e = ReplayEntry{nullptr, at, command, radix, static_cast<uint8_t>(async ? 1 : 0), {nullptr, nullptr}};
    ReplayEntry **link = EndLink();
    *link = e;
    g_position = &e->next;
}

void AppendText(const std::string &text) {
    AppendEntry(text.data(), text.size(), CurrentRadix(), CurrentIPAddress(), g_async && g_async_pending);
}

// A source that gives one empty line and, asked for the next, puts its
// radix into effect: each replayed command runs in the radix it was typed in.
bool RadixSource(void *handle, int op) {
    if (op == kInputFirst) {
        SetScanPos("");
        return true;
    }
    if (op == kInputNext) SetCurrentRadix(static_cast<uint8_t>(reinterpret_cast<uintptr_t>(handle)));
    return false;
}

void PushRadixSource(uint8_t radix) {
    PushInput(reinterpret_cast<void *>(static_cast<uintptr_t>(radix)), RadixSource, false);
    SetInputFlags(kReplayRadixFlags);
}

// Whether a brace group around the text reads back as exactly the text:
// the scanner ends a group at the brace that balances the first one.
bool BracesBalance(const char *text) {
    int depth = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == '{') depth++;
        if (*p == '}' && --depth < 0) return false;
    }
    return depth == 0;
}

// The RECord line of an entry. A text whose braces do not balance (a
// quoted brace, `print '}'`) is written without braces: RECord then reads
// it up to the end of its line, unchanged.
std::string RecordLine(const ReplayEntry *e) {
    const char *text = CountedTextChars(e->command);
    std::string line = GetCommandName(kCmdRecord);
    line += " " + std::to_string(e->radix) + " ";
    bool bare = !BracesBalance(text) && text[0] != '{' && std::strpbrk(text, "\r\n") == nullptr;
    if (bare) return line + text;
    return line + "{" + text + "}";
}

// "RECord radix {command}": appends an entry with that radix at the
// current code address; nothing at the end of the command.
void RecordCommandHandler() {
    uint8_t old = SetRadixRescan(10);
    const char *n;
    size_t n_length;
    bool have = ScanItem(true, &n, &n_length);
    uint64_t radix = have ? EvalRunText(n, n_length) : 0;
    SetCurrentRadix(old);
    if (!have) return;
    if (radix < kMinRadix || radix > kMaxRadix) ReportError(0, LiteralId::IsAnInvalidRadix, static_cast<int>(radix));
    if (AtEndOfCommand()) return;
    const char *start;
    size_t length;
    ScanItem(false, &start, &length);
    RequireEndOfCommand();
    while (length > 0 && (start[length - 1] == ' ' || start[length - 1] == '\t')) --length;
    AppendEntry(start, length, static_cast<uint8_t>(radix), GetCodeAddress(), false);
    NotifyUpdate(kUpdReplayList);
}

// An address in radix 16 with the prefix, segment and offset, so that it
// reads back in any radix.
std::string AddressArgument(const AddressRecord &at) {
    auto hex = [](uint32_t v) {
        char text[40];
        char *p = AppendHexPrefix(text, text + sizeof text);
        std::snprintf(p, sizeof text - static_cast<size_t>(p - text), "%X", static_cast<unsigned>(v));
        return std::string(text);
    };
    return hex(at.segment) + ":" + hex(at.offset);
}

struct Registration {
    Registration() {
        SetCommandHandler(kCmdRecord, RecordCommandHandler);
        SetConfigWriter(kShowEvent, ShowEvents);
    }
} g_registration;

}  // namespace

ReplayEntry *ReplayList() { return g_head; }

ReplayPrefix ReplayPrefixNow() { return ReplayPrefix{RedoStepCount(), StackPositionLevel()}; }

void RecordCommand(const char *text) { RecordCommandAfter(text, ReplayPrefixNow()); }

void RecordCommandAfter(const char *text, const ReplayPrefix &prefix) {
    if (g_async) g_async_pending = true;
    g_inside = false;
    if (!TypedByUser()) return;
    g_position = EndLink();
    char number[24];
    if (prefix.redo != 0) {
        std::snprintf(number, sizeof number, "%d", prefix.redo);
        AppendText(std::string(GetCommandName(kCmdUndo)) + " " + number);
    }
    if (prefix.level != 0) {
        std::snprintf(number, sizeof number, "%d", prefix.level);
        AppendText(std::string(GetCommandName(kCmdStackpos)) + " " + number);
    }
    AppendText(text);
    NotifyUpdate(kUpdReplayList);
}

void RecordExecCommand(const char *text) {
    if (!g_async_pending) g_async = false;
    RecordCommand(text);
}

void RecordCommandText(const char *start, unsigned command, const ReplayPrefix &prefix) {
    const char *end = ScanPos();
    if (end < start) end = start;
    while (end > start && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
    std::string text = GetCommandName(command);
    text += " ";
    text.append(start, static_cast<size_t>(end - start));
    RecordCommandAfter(text.c_str(), prefix);
}

void MarkAsyncEntry() {
    g_async = true;
    g_async_pending = false;
}

bool CheckAsyncReplay() { return !g_async || Ui().ConfirmAsyncReplay(); }

void ReplayUpTo(ReplayEntry *entry) {
    ReplayEntry *last = entry;
    if (last == nullptr)
        for (ReplayEntry *e = g_head; e != nullptr; e = e->next) last = e;
    if (last == nullptr) return;
    if (last->async && !Ui().ConfirmAsyncReplay()) return;
    RemoveAllBreakPoints();
    // The radix in effect now comes back once the replay is done: it goes
    // to the bottom, below every entry, so it runs last.
    PushRadixSource(CurrentRadix());
    // Last in, first out: pushed from the last entry back to the first.
    std::vector<ReplayEntry *> entries;
    for (ReplayEntry *e = g_head; e != nullptr; e = e->next) {
        entries.push_back(e);
        if (e == last) break;
    }
    for (size_t i = entries.size(); i-- > 0;) {
        PushCountedText(entries[i]->command);
        SetInputFlags(kReplayCommandFlags);
        PushRadixSource(entries[i]->radix);
    }
    FreeReplay();
}

void SaveReplayFile(const char *name) {
    ScanTextScope scope(name);
    LogSaveScope save;
    for (ReplayEntry *e = g_head; e != nullptr; e = e->next) Ui().WriteLogLine(RecordLine(e).c_str());
}

void ReplayFromFile(const char *name) {
    FreeReplay();
    // Pushed as INvoke pushes a command file: its RECord lines rebuild the
    // record.
    if (name == nullptr || *name == '\0') ReportError(0, LiteralId::ExpectingAFileName);
    RunCommandFileByName(name);
    // A file that failed part way (cut off, damaged) is not replayed: a
    // partial run would look like the session it is not.
    if (RunQueuedCommands()) return;
    ReplayUpTo(nullptr);
}

void TruncateReplay() {
    if (!g_inside) return;
    ReplayEntry *e = *g_position;
    *g_position = nullptr;
    while (e != nullptr) {
        ReplayEntry *next = e->next;
        FreeEntry(e);
        e = next;
    }
    g_inside = false;
    NotifyUpdate(kUpdReplayList);
}

void ResetReplayForProgram() {
    FreeReplay();
    bool was = TypedByUser();
    SetRecording(true);
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next)
        RecordCommand(BreakCommandText(bp, kBreakTextSet).c_str());
    SetRecording(was);
}

void RecordProgramLoad() {
    ResetReplayForProgram();
    char name[2048], args[2048];
    GetProgramName(name, sizeof name);
    if (name[0] == '\0') return;
    GetProgramArgs(args, sizeof args);
    bool go_on_load = SetGoOnLoad(true);
    SetGoOnLoad(go_on_load);
    std::string text = std::string(GetCommandName(kCmdNew)) + "/program" + (go_on_load ? "" : "/nogo") + " ";
    bool quote = std::strpbrk(name, " \t") != nullptr;
    text += quote ? std::string("\"") + name + "\"" : std::string(name);
    if (args[0] != '\0') text += std::string(" ") + args;
    bool was = TypedByUser();
    SetRecording(true);
    RecordCommand(text.c_str());
    SetRecording(was);
}

void FreeReplay() {
    while (g_head != nullptr) {
        ReplayEntry *next = g_head->next;
        FreeEntry(g_head);
        g_head = next;
    }
    g_position = &g_head;
    g_inside = false;
    g_async = false;
    g_async_pending = false;
    NotifyUpdate(kUpdReplayList);
}

const char *ReplayEntryLabel(const ReplayEntry *entry) {
    static char label[kLabelSize + 1];
    const AddressRecord &at = entry->address;
    if (AddrIsNull(at)) std::strcpy(label, "????????");
    else CnvNearestAddr(at, label, kLabelSize);
    std::strcat(label, ":");
    return label;
}

void ShowEvents() {
    for (ReplayEntry *e = g_head; e != nullptr; e = e->next) Ui().WriteLogLine(RecordLine(e).c_str());
}

uint16_t RecordAndGo(bool flip) {
    std::string text = GetCommandName(kCmdGo);
    if (GoToBreak().flags & kBrkActive) text += " " + AddressArgument(GoToBreak().address);
    RecordExecCommand(text.c_str());
    return ExecProgram(0, flip);
}

void RecordTraceStep(unsigned kind, unsigned level) {
    static const char *const kLevels[] = {"source", "assembly", "mixed"};
    static const char *const kKinds[] = {"into", "over", "next"};
    if (level > kLevelMixed || kind > kKindNext) return;
    RecordExecCommand((std::string(GetCommandName(kCmdTrace)) + "/" + kLevels[level] + "/" + kKinds[kind]).c_str());
}

void SetIPRecorded(const AddressRecord &address) {
    RecordCommand((std::string(GetCommandName(kCmdSkip)) + " " + AddressArgument(address)).c_str());
    SetCurrentIP(address);
}
