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

// The record's limit: the oldest entries go first, as the execution
// history's oldest steps do.
constexpr size_t kReplayLimit = size_t{16} << 20;

ReplayEntry *g_head = nullptr;
// The last entry's next link: an entry is appended in constant time.
ReplayEntry **g_tail = &g_head;
// Inside the record: a replay up to an entry short of the end left the
// entries after it waiting at the replay position; the replayed commands
// record themselves again in front of them. A command of the user's own
// from there on drops them (the session goes another way).
ReplayEntry **g_position = &g_head;
bool g_inside = false;
// The entry recorded last: an interrupt marks it as the run that was
// stopped asynchronously.
ReplayEntry *g_last = nullptr;
size_t g_bytes = 0;
bool g_drop_noticed = false;
bool g_async = false;
bool g_async_pending = false;

size_t EntryBytes(const ReplayEntry *e) { return sizeof(ReplayEntry) + std::strlen(CountedTextChars(e->command)) + 8; }

void FreeEntry(ReplayEntry *e) {
    g_bytes -= EntryBytes(e);
    if (e == g_last) g_last = nullptr;
    ReleaseCountedText(e->command);
    MemFree(e->window_texts[0]);
    MemFree(e->window_texts[1]);
    MemFree(e);
}

void FreeChain(ReplayEntry *e) {
    while (e != nullptr) {
        ReplayEntry *next = e->next;
        FreeEntry(e);
        e = next;
    }
}

// Keeps the record within its limit: the oldest entries go, and the user
// is told once that the record no longer starts at the beginning.
void DropOldest() {
    while (g_bytes > kReplayLimit && g_head != nullptr && g_head->next != nullptr) {
        ReplayEntry *e = g_head;
        if (g_position == &e->next) g_position = &g_head;
        g_head = e->next;
        FreeEntry(e);
        if (!g_drop_noticed) {
            g_drop_noticed = true;
            ShowNotice(Literal(LiteralId::TheOldestRecordedCommandsWereDropped));
        }
    }
}

// Links an entry in at the replay position inside the record, else at the end.
void LinkEntry(ReplayEntry *e) {
    ReplayEntry **at = g_inside ? g_position : g_tail;
    e->next = *at;
    *at = e;
    if (at == g_tail) g_tail = &e->next;
    if (g_inside) g_position = &e->next;
    g_last = e;
    g_bytes += EntryBytes(e);
    DropOldest();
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
    LinkEntry(e);
}

// The entries recorded before the replay position go; those waiting after
// it stay (a replayed program load starts the record again in front of them).
void FreeBeforePosition() {
    ReplayEntry *rest = *g_position;
    *g_position = nullptr;
    FreeChain(g_head);
    g_head = rest;
    g_position = &g_head;
    if (rest == nullptr) g_tail = &g_head;
    g_last = nullptr;
}

bool AsyncUpTo(const ReplayEntry *last) {
    for (const ReplayEntry *e = g_head; e != nullptr; e = e->next) {
        if (e->async) return true;
        if (e == last) break;
    }
    return false;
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

}  // namespace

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

namespace {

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

}  // namespace

ReplayEntry *ReplayList() { return g_head; }

ReplayPrefix ReplayPrefixNow() { return ReplayPrefix{RedoStepCount(), StackPositionLevel()}; }

void RecordCommand(const char *text) { RecordCommandAfter(text, ReplayPrefixNow()); }

void RecordCommandAfter(const char *text, const ReplayPrefix &prefix) {
    if (g_async) g_async_pending = true;
    // A command that is not replayed goes on from inside the record: what
    // waited there is no longer where the session goes.
    if (!Replaying()) TruncateReplay();
    if (!TypedByUser()) return;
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

void RecordExecCommand(const char *text) { RecordExecCommandAfter(text, ReplayPrefixNow()); }

void RecordExecCommandAfter(const char *text, const ReplayPrefix &prefix) {
    if (!g_async_pending) g_async = false;
    RecordCommandAfter(text, prefix);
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
    // The run that was stopped is the entry recorded last: replayed, it
    // cannot stop where the interrupt stopped it.
    if (g_last != nullptr) {
        g_last->async = 1;
        NotifyUpdate(kUpdReplayList);
    }
}

bool CheckAsyncReplay() { return !(g_async || AsyncUpTo(nullptr)) || Ui().ConfirmAsyncReplay(); }

void ReplayUpTo(ReplayEntry *entry) {
    ReplayEntry *last = entry;
    if (last == nullptr)
        for (ReplayEntry *e = g_head; e != nullptr; e = e->next) last = e;
    if (last == nullptr) return;
    // Asked once, before anything runs, when any entry to be replayed was
    // recorded around an asynchronous entry (not only the last one).
    if (AsyncUpTo(last) && !Ui().ConfirmAsyncReplay()) return;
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
    // The replayed entries record themselves again as they run, in front
    // of the entries after the last one, which wait at the replay position.
    g_position = &last->next;
    g_inside = true;
    FreeBeforePosition();
    g_inside = g_head != nullptr;
    g_async = g_async_pending = false;
    NotifyUpdate(kUpdReplayList);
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
    g_tail = g_position;
    FreeChain(e);
    g_inside = false;
    NotifyUpdate(kUpdReplayList);
}

bool ReplayInsideRecord() { return g_inside; }

void ResetReplayForProgram() {
    // A replayed load keeps the entries still waiting to be replayed.
    if (Replaying() && g_inside) {
        FreeBeforePosition();
        g_inside = g_head != nullptr;
        g_async = g_async_pending = false;
        NotifyUpdate(kUpdReplayList);
    } else {
        FreeReplay();
    }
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
    FreeChain(g_head);
    g_head = nullptr;
    g_tail = g_position = &g_head;
    g_last = nullptr;
    g_drop_noticed = false;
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
    // Recorded once the run goes ahead: a refused run leaves no entry.
    return ExecProgramRecorded(0, flip, text.c_str());
}

std::string TraceStepText(unsigned kind, unsigned level) {
    static const char *const kLevels[] = {"source", "assembly", "mixed"};
    static const char *const kKinds[] = {"into", "over", "next"};
    if (level > kLevelMixed || kind > kKindNext) return std::string();
    return std::string(GetCommandName(kCmdTrace)) + "/" + kLevels[level] + "/" + kKinds[kind];
}

void RecordTraceStep(unsigned kind, unsigned level) {
    std::string text = TraceStepText(kind, level);
    if (!text.empty()) RecordExecCommand(text.c_str());
}

void SetIPRecorded(const AddressRecord &address) {
    RecordCommand((std::string(GetCommandName(kCmdSkip)) + " " + AddressArgument(address)).c_str());
    SetCurrentIP(address);
}
