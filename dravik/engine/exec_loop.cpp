// The run loop, the report of a stop, and the program's request lines.
#include <cstring>
#include <string>

#include "dravik/h/brk_points.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/engine/exec_loop.h"
#include "dravik/engine/hooks.h"
#include "dravik/engine/overlays.h"
#include "dravik/engine/run_refresh.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/input.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/replay.h"
#include "dravik/h/scanner.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/startup.h"
#include "dravik/h/threads.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"

namespace {

// The run loop's screen bookkeeping: the running flag (the program's screen
// is to show at the next pass) and the free-run flag (this pass is a run,
// not a step).
bool g_running = false;
bool g_free_run = false;

constexpr uint16_t kStopMask = 0x2FC0;
unsigned g_depth = 0;
bool g_stop_on_debug_message = false;
std::string g_messages;


// The text after a prefix, with line ends turned into blanks.
std::string Operand(const char *text, size_t prefix) {
    std::string s = text + prefix;
    for (char &c : s)
        if (c == '\r' || c == '\n') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool EvalQuietly(const std::string &text, bool address, AddressRecord *out, uint64_t *value) {
    ErrorState().capture = true;
    int failed = SpawnCall([&] {
        if (address) *out = EvalRunAddress(text.data(), text.size(), true);
        else *value = EvalRunText(text.data(), text.size());
    });
    ErrorState().capture = false;
    return failed == 0;
}

// "!SYMLOOKUP address,buffer,size": the symbolic text of the address
// written into the program's buffer, never more than size bytes.
bool SymLookup(const std::string &operand) {
    size_t c1 = operand.find(','), c2 = c1 == std::string::npos ? c1 : operand.find(',', c1 + 1);
    if (c2 == std::string::npos) return false;
    AddressRecord what, buffer;
    uint64_t size = 0;
    if (!EvalQuietly(operand.substr(0, c1), true, &what, nullptr) ||
        !EvalQuietly(operand.substr(c1 + 1, c2 - c1 - 1), true, &buffer, nullptr) ||
        !EvalQuietly(operand.substr(c2 + 1), false, nullptr, &size))
        return false;
    size &= 0xFFFFFFFFu;
    if (size == 0) return true;
    char text[513];
    FormatString(text, sizeof text, "%a", what);
    size_t length = std::strlen(text) + 1;
    if (size <= length) {
        length = static_cast<size_t>(size);
        text[length - 1] = '\0';
    }
    TrapReqWriteMem(AddrToTarget(buffer), text, length);
    return true;
}

}  // namespace

const char *MessageBufferText() { return g_messages.c_str(); }

bool StopOnDebugMessage() { return g_stop_on_debug_message; }
void SetStopOnDebugMessage(bool on) { g_stop_on_debug_message = on; }

void FlushMessages() {
    if (g_messages.empty()) return;
    while (!g_messages.empty() && g_messages.back() == '\n') g_messages.pop_back();
    Ui().WriteLogLine(g_messages.c_str());
    g_messages.clear();
}

bool HandleRequestLine(const char *text, uint16_t *condition) {
    auto is = [&](const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; };
    auto operand = [&](const char *prefix) { return Operand(text, std::strlen(prefix)); };
    if (is("!THREADID ")) {
        ThreadIdRequest(operand("!THREADID ").c_str());
        return false;
    }
    if (is("!SETTRUE ")) {
        uint8_t old = SetCurrentRadix(16);
        AddressRecord at;
        bool ok = EvalQuietly(operand("!SETTRUE "), true, &at, nullptr);
        SetCurrentRadix(old);
        if (ok) {
            static const uint8_t kOne = 1;
            TrapReqWriteMem(AddrToTarget(at), &kOne, 1);
        }
        return false;
    }
    if (is("!EXECUTE ")) {
        // The program's line runs as the program's: the commands that reach
        // the user's files or a shell refuse to run for it (commands.cpp),
        // in it, in what it nests, and in what it leaves to run later.
        std::string line = operand("!EXECUTE ");
        if (g_depth == 0) {
            PushOwnedCountedText(NewCountedText("go/keep", 7));
            SetInputFlags(kInputNotFromUser);
        }
        PushProgramRequest(line.data(), line.size());
        *condition |= 0x2000;
        return false;
    }
    if (is("!MESSAGE ")) {
        g_messages += operand("!MESSAGE ");
        g_messages += '\n';
        return false;
    }
    if (is("!SYMLOOKUP ")) return !SymLookup(operand("!SYMLOOKUP "));
    if (is("!BREAKRETURN ")) {
        uint64_t v;
        return !EvalQuietly(operand("!BREAKRETURN "), false, nullptr, &v);
    }
    if (is("!LOADMODULE ")) {
        std::string rest = operand("!LOADMODULE ");
        size_t comma = rest.find(',');
        AddressRecord at;
        if (!EvalQuietly(rest.substr(0, comma), true, &at, nullptr)) return true;
        size_t name = comma == std::string::npos ? comma : rest.find_first_not_of(" \t", comma + 1);
        if (name != std::string::npos) AddImageAt(rest.c_str() + name, nullptr, &at, 1);
        return false;
    }
    if (is("!UNLOADMODULE ")) {
        DropImageSymbolsNamed(operand("!UNLOADMODULE ").c_str());
        return false;
    }
    g_messages += text;
    return true;
}

bool FetchProgramMessages(uint16_t *condition) {
    bool not_handled = true;
    char buffer[513];
    for (int guard = 0; guard < 10000; ++guard) {
        uint8_t flags = TrapReqMessageText(buffer, sizeof buffer - 1);
        buffer[sizeof buffer - 1] = '\0';
        char *out = buffer;
        for (const char *p = buffer; *p; ++p)
            if (*p != '\r' && *p != '\n') *out++ = *p;
        *out = '\0';
        // Each line reaches the log before the next one is handled.
        FlushMessages();
        std::strcat(buffer, "\n");
        not_handled = HandleRequestLine(buffer, condition);
        if (!(flags & trap::kMessageMoreText)) break;
    }
    return !not_handled;
}

void SetEngineRunningFlag() { g_running = true; }
void SetEngineFreeRunFlag() { g_free_run = true; }

uint16_t ExecLoop(unsigned trace_kind, bool flip, bool command_run) {
    if (!command_run) ++g_depth;
    unsigned phase = 0;
    uint16_t accumulated = 0;
    uint16_t condition = 0;
    if (trace_kind != 0) TraceInit();
    Ui().SetProgramRunningFlag(1);
    const uint32_t start_thread = CurrentMachineState().thread;
    for (;;) {
        unsigned action;
        if (trace_kind == 0) action = kTraceRunFree;
        else if (phase == 1) action = kTraceStep;
        else if (StepBreak().flags & kBrkActive) action = kTraceRunToBreak;
        else action = TracePlan(phase != 0);
        if (action == kTraceEnd) break;
        if (action == kTraceRunFree) {
            NotifyUpdate(kUpdProgramStopped);
            g_running = true;
            g_free_run = true;
        }
        // A free run, or a traced instruction that may draw (the architecture
        // plug-in says so), shows the program's screen while it runs.
        if (g_running || g_free_run) {
            if (flip) Ui().SwitchToProgramScreenIfFlipping();
            g_running = false;
        }
        bool at_ip = InsertBreakPoints(phase == 2);
        RefreshWatchValues();
        InsertWatchPoints();
        if (action == kTraceRunFree && at_ip) {
            // Step off the break point first, with the breaks out.
            RemoveBreakPoints();
            InsertWatchPoints();
            phase = 1;
            action = kTraceStep;
        }
        bool single = action <= kTraceStep;
        ApplyThreadStates(trace_kind != 0 && !single && TraceFreezesOtherThreads(), start_thread);
        if (command_run) PrepareStepRecording(single);
        WriteMachineState();
        WriteOverlayState();
        if (action == kTraceSimulate && TraceSimulate()) {
            condition = trap::kCondTrace;
        } else {
            condition = TrapReqGoStep(single).conditions;
        }
        NoteThreadOfStop(condition);
        g_free_run = false;
        ReadMachineState();
        accumulated = static_cast<uint16_t>((accumulated & ~0x0100) | condition);
        RemoveBreakPoints();
        if (command_run) FinishStepRecording(single);
        if (condition & 0x1000) {
            if (FetchProgramMessages(&condition)) condition &= static_cast<uint16_t>(~0x1000);
        }
        // A watch the trap saw but whose value did not change is no stop.
        condition = CheckBreakPoints(static_cast<uint16_t>(condition & ~0x0100));
        // A message that was no handled request is still marked: it stops.
        if (g_stop_on_debug_message && (condition & 0x1000)) condition |= 0x2000;
        if (action == kTraceRunToBreak && (condition & 0x0080) && (StepBreak().flags & kBrkHit))
            condition = static_cast<uint16_t>((condition & ~0x0080) | 0x0040);
        if (condition & 0x0004) {
            bool stop = false;
            bool loaded = WalkLibraries((condition & kStopMask) != 0, &stop);
            condition &= static_cast<uint16_t>(~0x0004);
            if (loaded && stop) condition |= 0x2004;
        }
        // After the break points are out: their addresses were made real with
        // the sections where they lay during the run.
        OverlaysAfterPass(condition);
        if (phase == 1) condition &= static_cast<uint16_t>(~0x0040);
        if (trace_kind != 0) condition = TraceJudge(condition);
        if (!(condition & kStopMask) && PendingInterrupt()) condition |= 0x0200;
        if (condition & kStopMask) break;
        phase = phase == 1 ? 2 : 0;
    }
    if (trace_kind != 0) TraceFini();
    RefreshAfterRun(accumulated);
    FreeMemoryCache();  // what the windows held of memory is stale now
    Ui().SetProgramRunningFlag(0);
    if (!command_run) --g_depth;
    return condition;
}

uint16_t ExecProgram(unsigned trace_kind, bool flip) { return ExecProgramRecorded(trace_kind, flip, nullptr); }

uint16_t ExecProgramRecorded(unsigned trace_kind, bool flip, const char *record) {
    if (!ProgramLoaded()) {
        ShowErrorText(Literal(LiteralId::NoTaskWasLoaded));
        return 0x0200;
    }
    // The undone steps and the viewed level the command was given in: both
    // are gone once the run is agreed to.
    ReplayPrefix prefix = ReplayPrefixNow();
    if (!ApplyStackPositionBeforeRun() || !BeginStateChange(kStepExecution)) return 0x0200;
    if (record != nullptr && *record != '\0') RecordExecCommandAfter(record, prefix);
    RunExecutionHook(kHookExecStart);
    uint16_t condition = ExecLoop(trace_kind, flip, true);
    SetCodeAddress(CurrentIPAddress());
    ReportStop(condition, !(trace_kind != 0 && (condition & 0x0080)));
    RunExecutionHook(kHookExecEnd);
    if (condition & 0x0400) RunHook(false, kHookProgEnd);
    return condition;
}

bool ReportStop(uint16_t condition, bool show_break_point) {
    char text[1024];
    if (condition & 0x0800) {
        uint16_t ignored = 0;
        FetchProgramMessages(&ignored);
        std::string box = Literal(LiteralId::ATaskExceptionHasOccurred);
        box += g_messages;
        while (!box.empty() && box.back() == '\n') box.pop_back();
        Ui().ShowInfoBox(box.c_str());
    }
    if (condition & (0x0400 | 0x0800)) {
        RingBell();
        FlushMessages();
    }
    if (condition & 0x0200) {
        Ui().ReportMessageText(Literal(LiteralId::AUserInterruptWasDetected));
        // The interrupt that stopped the program reached the debugger as
        // well: it is answered here, not again by the next command. The
        // pending commands go, and a replay with them.
        PendingInterrupt();
        PopToBarrier();
        // Entered asynchronously: a replay of the record cannot stop where
        // this interrupt did, and says so before it runs.
        MarkAsyncEntry();
    } else if (condition & 0x0400) {
        Ui().ReportMessageText(Literal(LiteralId::TheTaskHasCompletedRunning));
        TrapProgram().programLoaded = false;
        TrapProgram().ended = true;
    } else if (condition & 0x0004) {
        // The library that asked for the stop, not the last of those loaded with it.
        FormatString(text, sizeof text, "%s '%s'", Literal(LiteralId::BreakpointDueToDLLLoad), LibraryStopName());
        Ui().ReportMessageText(text);
    } else {
        Ui().ResetStatusLine();
    }
    FlushMessages();
    ReportThreadOfStop();
    if (show_break_point) ReportBreakPointHits(true);
    NotifyUpdate(0x0623);
    return (condition & kStopMask) != 0;
}
