// Go, Trace, SKip, run-to and return-to-caller, the step planner of the run
// loop, and the walk over the call stack.
#include <cstring>

#include "hosting/mad_manager.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/engine/exec_loop.h"
#include "dravik/engine/overlays.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/code_position.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/replay.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/threads.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr KeywordList kGoOptions = "Keep\0Noflip\0Until\0";
enum { kGoKeep = 1, kGoNoflip, kGoUntil };
constexpr KeywordList kTraceOptions = "Source\0Assembly\0Mixed\0Into\0Over\0Next\0";
constexpr unsigned kGoUntilLimit = 100;

struct TraceState {
    unsigned kind = kKindOver;
    unsigned level = kLevelAssembly;
    bool call_pending = false;
    bool return_pending = false;
    AddressRecord saved_sp;
    uint8_t *disasm = nullptr;
    uint16_t disasm_size = 0;
    uint8_t *trace = nullptr;
    uint16_t trace_size = 0;
    AddressRecord disasm_at;
    bool disasm_valid = false;
    uint16_t control = 0;
    // A source-level step runs until the program reaches another line.
    bool source = false;
    bool run_free = false;  // a step out of code without line information
    bool check_recursion = false;
    SourceLineKey start_line{};
    uint32_t start_thread = 0;
    // Another thread reached the step's break: the traced thread runs alone.
    bool own_thread_only = false;
};
TraceState g_trace;

// The loop's trace kinds (1 Into, 2 Over, 3 Next) and the plug-in's types.
unsigned g_runKind = 0;

uint8_t *Grow(uint8_t *&block, uint16_t &have, uint16_t want) {
    if (want <= have && block != nullptr) return block;
    auto *bigger = static_cast<uint8_t *>(MemRealloc(block, want ? want : 1));
    if (bigger == nullptr) ReportError(0, LiteralId::OutOfMemory30102);
    block = bigger;
    have = want;
    std::memset(block, 0, want);
    return block;
}

uint16_t MadTypeOfKind(unsigned loop_kind) {
    switch (loop_kind) {
    case 1: return kTraceInto;
    case 3: return kTraceNext;
    default: return kTraceOver;
    }
}

bool DecodeAtIP() {
    AddressRecord ip = CurrentIPAddress();
    if (g_trace.disasm_valid && ip == g_trace.disasm_at) return true;
    AddressRecord at = ip;
    g_trace.disasm_valid = MADDisasm(g_trace.disasm, &at, 0) == 0;
    g_trace.disasm_at = ip;
    if (g_trace.disasm_valid) g_trace.control = MADDisasmControl(g_trace.disasm, CurrentRegisters());
    return g_trace.disasm_valid;
}

bool CallLike(uint16_t control) {
    unsigned cls = control & 0x70;
    return cls == 0x20 || cls == 0x30;
}

bool ReturnLike(uint16_t control) {
    unsigned cls = control & 0x70;
    return cls == 0x40 || cls == 0x50;
}

// Over a call the break may be reached by a recursive call first; runs to
// a routine's body or to a caller's return are not checked so.
void ArmStepBreak(const AddressRecord &at, bool check_recursion = true) {
    StepBreak().address = at;
    StepBreak().flags = kBrkActive;
    g_trace.saved_sp = CurrentSPAddress();
    g_trace.check_recursion = check_recursion;
}

AddressRecord ScanAddressArgument(bool code) {
    const char *start;
    size_t length;
    if (!ScanRunArgument(&start, &length)) return NullAddress;
    return EvalRunAddress(start, length, code);
}

void OptionError(unsigned command) {
    ReportError(kErrLocation, LiteralId::MissingOrInvalidOption, GetCommandName(command));
}

constexpr uint16_t kCondTraceDone = 0x0040;
constexpr uint16_t kStopBits = 0x2FC0;
constexpr unsigned kLoopInto = 1;

// Judges a finished instruction step of a source-level trace: done on
// another line; after a step into a routine without line information the
// trace steps out again; a step into a routine with a prologue runs on to
// the routine's body, where its frame is set up (as a C programmer expects
// a step into a function to stop).
// Whether the routine holding the address is one the user named a support
// routine (set supportroutine): a source step into it steps out again, as
// into a routine without line information. A static routine is matched
// by its own name, not its module's.
bool InSupportRoutine(const AddressRecord &address) {
    char *text = RoutineTextAt(address);
    if (text == nullptr) return false;
    const char *at = std::strchr(text, '@');
    bool support = IsSupportRoutine(at != nullptr ? at + 1 : text);
    MemFree(text);
    return support;
}

uint16_t JudgeSourceStep(uint16_t condition) {
    auto keep_going = [&] { return static_cast<uint16_t>(condition & ~kCondTraceDone); };
    AddressRecord ip = CurrentIPAddress();
    SourceLineKey now;
    bool has_line = SourceLineAt(ip, &now);
    if (g_runKind == kLoopInto && g_trace.call_pending) {
        g_trace.call_pending = false;
        if (!has_line || InSupportRoutine(ip)) {
            g_trace.return_pending = true;
            return keep_going();
        }
        AddressRecord body = RoutineBodyStart(ip);
        if (!AddrIsNull(body)) {
            ArmStepBreak(body, false);
            return keep_going();
        }
    }
    if (!has_line && ReturnLike(g_trace.control)) {
        // Returned into a caller without line information (the start-up
        // code below main): on to where that caller returns, or freely.
        AddressRecord back = GetReturnAddress();
        if (AddrIsNull(back)) g_trace.run_free = true;
        else ArmStepBreak(back, false);
        return keep_going();
    }
    if (has_line && !SameSourceLine(now, g_trace.start_line)) {
        if (now.at_start) return condition;
        // In the middle of another line (back from a call): that line is
        // the one to leave now, as a C programmer's debugger steps.
        g_trace.start_line = now;
    }
    return keep_going();
}

struct ReturnSearch {
    unsigned level;
    AddressRecord found;
};

}  // namespace

void TraceInit() {
    Grow(g_trace.disasm, g_trace.disasm_size, MADDisasmDataSize());
    Grow(g_trace.trace, g_trace.trace_size, MADTraceSize());
    MADTraceInit(g_trace.trace, CurrentRegisters());
    g_trace.disasm_valid = false;
    g_trace.return_pending = false;
    g_trace.run_free = false;
    g_trace.start_thread = CurrentMachineState().thread;
    g_trace.own_thread_only = false;
    StepBreak().flags = 0;
}

unsigned TracePlan(bool resuming) {
    (void)resuming;
    if (g_trace.run_free) {
        g_trace.run_free = false;
        return kTraceRunFree;
    }
    if (!DecodeAtIP()) return kTraceStep;
    g_trace.call_pending = CallLike(g_trace.control);
    uint16_t type = MadTypeOfKind(g_runKind);
    if (g_trace.return_pending) {
        g_trace.return_pending = false;
        type = kTraceOut;
    }
    AddressRecord target;
    MadTraceAnswer answer = MADTraceOne(g_trace.trace, g_trace.disasm, type, CurrentRegisters(), &target);
    if (answer == 0) {
        // A plug-in without trace planning: step, and step over a call or
        // to the next instruction by running to the one that follows it.
        uint16_t size = MADDisasmInsSize(g_trace.disasm);
        bool over = (type == kTraceOver && CallLike(g_trace.control)) || type == kTraceNext;
        if (!over || size == 0) return kTraceStep;
        target = AddrAdd(CurrentIPAddress(), size);
        answer = kTraceRunFree;
    }
    if (answer == kTraceRunToBreak || answer == kTraceRunFree) {
        ArmStepBreak(target);
        return kTraceRunToBreak;
    }
    return answer;
}

bool TraceSimulate() {
    if (!DecodeAtIP()) return false;
    uint16_t size = RegisterBlockSize();
    auto *out = static_cast<uint8_t *>(MemAllocOrFail(size ? size : 1));
    bool done = MADTraceSimulate(g_trace.trace, g_trace.disasm, CurrentRegisters(),
                                 reinterpret_cast<MadRegisterBlock *>(out)) == 0;
    if (done) std::memcpy(CurrentMachineState().registers, out, size);
    MemFree(out);
    return done;
}

uint16_t TraceJudge(uint16_t condition) {
    constexpr uint16_t kStops = 0x2FC0;
    // A step that ended in another thread (one running the same code reached
    // the step's break) is not the traced thread's step: the trace goes back
    // to its own thread, which from now on runs alone, the break still armed.
    if ((condition & kStops) == kCondTraceDone && CurrentMachineState().thread != g_trace.start_thread &&
        ReturnToThread(g_trace.start_thread)) {
        g_trace.own_thread_only = true;
        return static_cast<uint16_t>(condition & ~kCondTraceDone);
    }
    bool armed = StepBreak().flags & kBrkActive;
    if (armed && (condition & kStops)) {
        if (StepBreak().flags & kBrkHit) {
            condition = static_cast<uint16_t>((condition & ~0x00C0) | 0x0040);
            // Over a routine that called itself: the break was reached by an
            // inner call, so the trace runs on to the outer one's return.
            bool check = g_trace.check_recursion && RecursionEnabled();
            if (check && MADTraceHaveRecursed(g_trace.saved_sp, CurrentRegisters()) == 0) {
                condition &= static_cast<uint16_t>(~0x0040);
                return condition;
            }
        }
        StepBreak().flags = 0;
    }
    // A step into an overlay vector or the overlay manager is not the
    // program's own code: the trace runs on through it.
    if ((condition & kStopBits) == kCondTraceDone && InOverlayMachinery(CurrentIPAddress()))
        return static_cast<uint16_t>(condition & ~kCondTraceDone);
    if (g_trace.source && (condition & kStopBits) == kCondTraceDone) condition = JudgeSourceStep(condition);
    return condition;
}

bool TraceFreezesOtherThreads() { return !g_trace.source || g_trace.own_thread_only; }

void TraceFini() {
    MADTraceFini(g_trace.trace);
    StepBreak().flags = 0;
}

uint16_t TraceStep(unsigned kind, unsigned level) { return TraceStepFrom(kind, level, CurrentIPAddress()); }

uint16_t TraceStepFrom(unsigned kind, unsigned level, const AddressRecord &start) {
    g_trace.source = level == kLevelSource && SourceLineAt(start, &g_trace.start_line);
    g_runKind = kind + 1;
    uint16_t condition = ExecProgramRecorded(g_runKind, ScreenFlipping(), TraceStepText(kind, level).c_str());
    g_runKind = 0;
    g_trace.source = false;
    return condition;
}

void GoToAddress(const AddressRecord &address) {
    if (AddrIsNull(address)) return;
    GoToBreak().address = address;
    GoToBreak().flags = 0x41;
    RecordAndGo(ScreenFlipping());
    GoToBreak().flags = 0;
}

void GoToAddressText(const char *text) { GoToAddress(EvalRunAddress(text, std::strlen(text), true)); }

void SkipToAddress(const AddressRecord &address) {
    if (AddrIsNull(address)) return;
    if (!BeginStateChange(kStepInstructionPointer)) return;
    SetIPRecorded(address);
    SetCodeAddress(address);
    NotifyUpdate(kUpdExecutionPoint | kUpdRegisters);
}

unsigned WalkCallStack(bool (*routine)(const CallLevelInfo &level, void *data), void *data) {
    uint16_t size = MADCallUpStackSize();
    auto *cd = static_cast<uint8_t *>(MemAllocOrFail(size ? size : 1));
    std::memset(cd, 0, size ? size : 1);
    unsigned levels = 0;
    const MadRegisterBlock *regs = CurrentRegisters();
    if (MADCallUpStackInit(cd, regs) == 0) {
        CallLevelInfo level{CurrentIPAddress(), CurrentSPAddress(), CurrentFPAddress()};
        for (unsigned guard = 0; guard < 4096; ++guard) {
            ++levels;
            if (!routine(level, data)) break;
            // The readers name the routine's start, from which the
            // architecture finds its frame and return address; without one
            // the walk of 32-bit code ends here.
            AddressRecord start = RoutineStartOf(level.execution);
            const MadRegisterBlock *out = nullptr;
            if (MADCallUpStackLevel(cd, AddrIsNull(start) ? nullptr : &start, 0, -1, regs, &level.execution,
                                    &level.frame, &level.stack, &out) != 0)
                break;
            if (out != nullptr) regs = out;
            if (AddrIsNull(level.execution)) break;
        }
    }
    MemFree(cd);
    return levels;
}

AddressRecord GetReturnAddress() {
    ReturnSearch s{0, NullAddress};
    WalkCallStack(
        [](const CallLevelInfo &level, void *data) {
            auto *search = static_cast<ReturnSearch *>(data);
            if (search->level++ == 0) return true;
            search->found = level.execution;
            return false;
        },
        &s);
    return s.found;
}

void GoToReturnAddress() {
    AddressRecord at = GetReturnAddress();
    if (AddrIsNull(at)) {
        ReportError(0, LiteralId::CannotFindReturnAddress);
        return;
    }
    GoToAddress(at);
}

void GoCommand() {
    bool keep = false, until = false, flip = ScreenFlipping();
    while (CurrentToken() == kTokSlash) {
        ScanToken();
        switch (ScanKeyword(kGoOptions)) {
        case kGoKeep: keep = true; break;
        case kGoNoflip: flip = false; break;
        case kGoUntil: until = true; break;
        default: OptionError(kCmdGo); return;
        }
    }
    AddressRecord start = NullAddress, stop = ScanAddressArgument(true);
    if (CurrentToken() == kTokComma) {
        start = stop;
        ScanToken();
        stop = ScanAddressArgument(true);
    }
    RequireEndOfCommand();
    BuiltinBreak &go = GoToBreak();
    if (!AddrIsNull(stop)) {
        if (keep) ReportError(0, LiteralId::AnAddressAndKeepMayNot);
        go.address = stop;
        go.flags = 0x41;
    } else if (keep) {
        if (go.flags & 0x40) go.flags |= 0x01;
    } else {
        go.flags = 0;
    }
    if (!AddrIsNull(start)) {
        SetIPRecorded(start);
        NotifyUpdate(kUpdExecutionPoint | kUpdRegisters);
    }
    unsigned runs = 0;
    for (;;) {
        uint16_t condition = runs == 0 ? RecordAndGo(flip) : ExecProgram(0, flip);
        go.flags = static_cast<uint8_t>((go.flags & 0x40) | ((go.flags & 0x40) && until ? 0x01 : 0));
        ++runs;
        if (!until || !(condition & 0x0080) || runs >= kGoUntilLimit) break;
        if (AddrComp(CurrentIPAddress(), go.address) == 0) break;
    }
    go.flags &= 0x40;
}

void TraceCommand() {
    unsigned level = TraceLevelSetting(), kind = kKindOver;
    while (CurrentToken() == kTokSlash) {
        ScanToken();
        unsigned n = ScanKeyword(kTraceOptions);
        if (n == 0) {
            OptionError(kCmdTrace);
            return;
        }
        if (n <= 3) level = n - 1;
        else kind = n - 4;
    }
    // The step starts from the line of the address (the current code
    // position without one, where a source window may have put it).
    AddressRecord at = ScanAddressArgument(true);
    RequireEndOfCommand();
    TraceAtLevel(kind, level, at);
}

void TraceAtLevel(unsigned kind, unsigned level, AddressRecord at) {
    if (AddrIsNull(at)) at = GetCodeAddress();
    if (AddrIsNull(at)) at = CurrentIPAddress();
    // Source needs line information at that position; Mixed is the source
    // level there unless the trace level in effect is Assembly.
    SourceLineKey here;
    bool has_line = SourceLineAt(at, &here);
    if (level == kLevelSource && !has_line) {
        ReportError(0, LiteralId::CannotTraceAtTheSourceLevel);
        return;
    }
    bool source = level == kLevelSource || (level == kLevelMixed && has_line && TraceLevelSetting() != kLevelAssembly);
    TraceStepFrom(kind, source ? kLevelSource : kLevelAssembly, at);
}

void StartTrace(unsigned kind) { TraceAtLevel(kind, TraceLevelSetting(), NullAddress); }

void SkipCommand() {
    AddressRecord at = ScanAddressArgument(true);
    RequireEndOfCommand();
    SkipToAddress(at);
}
