// Calls of the program's routines (see program_call.h): the saved machine
// state, the space reserved on the program's stack, the run to the return,
// and the Call command with its defaults.
#include "dravik/h/program_call.h"

#include <cstring>
#include <new>
#include <string>

#include "dravik/engine/exec_loop.h"
#include "dravik/engine/machine_words.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_call.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/opers_ops.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/prs_actions.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"

namespace {

// Bounds g_defaults.parms and the local texts array in ParseCallDefaults, so both parsers test
// their count against it before using a new slot.
constexpr unsigned kMaxCallParameters = 10;
constexpr int kMaxStackLevels = 10;
// Condition bits that end a run. It includes kCondTraceDone, which callers mask off after a single
// step: 0x2FC0 without 0x0040 leaves 0x2F80.
constexpr uint16_t kStopMask = 0x2FC0;
constexpr uint16_t kCondTraceDone = 0x0040;
constexpr uint16_t kCondBreak = 0x0080;
// Stands for "print nothing after the call". CallCommand tests the first character of the return
// items for it, and WriteCallConfig writes it when no return text is set.
constexpr char kNoReturnText[] = "/";

// A saved machine state; snapshots nest when a call's return items call
// again.
struct Snapshot {
    Snapshot *outer;
    MachineState state;
    SpawnFrame *frame;  // the error frame in force when it was taken
    // StackPositionLevel() at the time of saving; the restore moves back by the difference.
    int stack_level;
};
// Newest snapshot first, linked through outer; null means that no state is saved.
Snapshot *g_snapshots = nullptr;

// Bytes reserved on the program's stack, counted per nesting level so that a level can give back
// its own share. Level 0 is in use without being opened.
struct TargetStack {
    uint32_t pushed[kMaxStackLevels] = {};
    int level = 0;
    SpawnFrame *frame = nullptr;  // in force when the outermost level opened
};
TargetStack g_stack;

// Number of live FunctionCallGuard objects. A count rather than a flag lets guards nest: calls are
// allowed again when the last one goes.
int g_guard = 0;

struct CallDefaults {
    uint16_t call_type = 0;  // an architecture text id; 0 the first of its list
    char *parms[kMaxCallParameters] = {};
    unsigned count = 0;
    char *return_text = nullptr;
    // Set by SetCallOption. While it is false, CallCommand rebuilds the parameter and return texts
    // for each routine it calls.
    bool given = false;
};
CallDefaults g_defaults;

void DropText(char *&text) {
    MemFree(text);
    text = nullptr;
}

void SetCurrentSP(const AddressRecord &sp) { MADRegSpecialSet(kMadRegSP, CurrentRegisters(), &sp); }

// Whether an error caught by the frame `catcher` unwinds past `taken`, the
// frame in force when the state was saved: the catcher is that frame or one
// outside it. An error caught inside the call (a break-point condition that
// failed while the routine ran) leaves the call running.
bool UnwindsPast(const SpawnFrame *catcher, const SpawnFrame *taken) {
    // Walks outward from the frame of the saved state. With frame B inside A and the state taken
    // in B, a catch in A or B gives true, and a catch in a frame opened later inside B gives
    // false.
    for (const SpawnFrame *f = taken; f != nullptr; f = f->previous)
        if (f == catcher) return true;
    // With no catching frame left, everything has been unwound, so the state counts as passed.
    return catcher == nullptr;
}

}  // namespace

// An error that unwinds past a call gives back the call's saved machine
// states and stack space (the error frames' reset hook).
void RestoreCallAfterError() {
    // The machine states go back first: a restored SP still includes what was pushed before the
    // snapshot, and the stack release then moves that SP.
    SpawnFrame *catcher = InnermostFrame();
    while (g_snapshots != nullptr && UnwindsPast(catcher, g_snapshots->frame)) RestoreMachineState();
    if (g_stack.level > 0 && UnwindsPast(catcher, g_stack.frame)) ReleaseTargetStackPushes(true);
}

namespace {

// One instruction with no break points in: the routine's entry holds the
// return's break point, and a recursive activation stops on it again.
uint16_t StepOffEntry() {
    // The registers prepared for the call must reach the machine before the step, and are read
    // back after it so that CurrentRegisters() shows where the step ended.
    WriteMachineState();
    uint16_t condition = TrapReqGoStep(true).conditions;
    ReadMachineState();
    return condition;
}

// Keeps the expression stack of the call below a mark while the program
// runs: an error caught inside the run resets the stack only down to it.
struct StackMark {
    StackMark() { ExprMark(); }
    ~StackMark() { ExprUnmark(true); }
};

// Runs the prepared call until it comes back to the routine's own entry, which CallRoutine also
// gave as the return address. True means the routine returned; for any other stop the condition is
// reported and the result is false.
bool RunUntilReturn(const AddressRecord &routine) {
    // Taken after the call frame is built and before the first step; it is the mark that tells a
    // return from a deeper activation.
    AddressRecord start_sp = CurrentSPAddress();
    StackMark mark;
    bool returned = false;
    uint16_t condition = StepOffEntry();
    // The finished step itself is no reason to stop, so its bit is masked out; any other stop bit
    // ends the call here.
    if (condition & kStopMask & ~kCondTraceDone) {
        ReportStop(condition, true);
        return false;
    }
    for (;;) {
        // Armed again on each pass, because the flags are cleared after every run.
        StepBreak().address = routine;
        StepBreak().flags = kBrkActive;
        condition = ExecLoop(0, false, false);
        // Both tests are needed: the condition tells that some break point stopped the run, the
        // hit flag that it was this one. A stop at another break point is reported as an ordinary
        // stop.
        bool at_return = (condition & kCondBreak) && (StepBreak().flags & kBrkHit);
        StepBreak().flags = 0;
        if (!at_return) {
            ReportStop(condition, true);
            break;
        }
        // The entry is reached both by the return and by a recursive call. A nonzero answer,
        // judged from the SP at the start, is taken as the return; zero means a deeper activation,
        // and the run goes on.
        if (MADTraceHaveRecursed(start_sp, CurrentRegisters()) != 0) {
            returned = true;
            break;
        }
        // A recursive activation entered: on past its first instruction.
        condition = StepOffEntry();
        if (condition & kStopMask & ~kCondTraceDone) {
            ReportStop(condition, true);
            break;
        }
    }
    return returned;
}

// ---- the call defaults

void FreeParameterTexts() {
    for (unsigned i = 0; i < g_defaults.count; ++i) {
        DropText(g_defaults.parms[i]);
        g_defaults.parms[i] = nullptr;
    }
    g_defaults.count = 0;
}

// The text of a parameter location at the scanner: register names joined
// by ':', perhaps in brackets. False when there is none.
bool ScanLocationText(std::string *out) {
    // Reads raw characters from the scan position, which moves only if something was taken. From
    // "dx:ax,bx" it takes "dx:ax" and leaves the scanner at the comma.
    const char *start = ScanPos();
    const char *p = start;
    auto part = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
               c == '[' || c == ']';
    };
    while (part(*p)) ++p;
    out->assign(start, static_cast<size_t>(p - start));
    if (p != start) SetScanPos(p);
    return !out->empty();
}

// Matches the word at the scanner against the architecture's call types. The dereference below
// relies on ReportError not coming back.
uint16_t ScanCallType() {
    const MadHostTextId *type = ScanMachineWord(MADCallTypeList());
    if (type == nullptr) ReportError(0, LiteralId::MissingOrInvalidCallType);
    return *type;
}

// Reads three optional parts in order: "/" and a call type, a parameter list in parentheses, and
// the return items. A part left out keeps its earlier default, while "()" empties the parameter
// list.
void ParseCallDefaults() {
    if (CurrentToken() == kTokSlash) {
        ScanToken();
        g_defaults.call_type = ScanCallType();
    }
    if (CurrentToken() == kTokLeftParen) {
        ScanToken();
        // Collected locally first, so an error inside the list leaves the previous parameter
        // defaults whole.
        std::string texts[kMaxCallParameters];
        unsigned count = 0;
        if (CurrentToken() != kTokRightParen) {
            for (;;) {
                std::string text;
                if (!ScanLocationText(&text)) ReportError(0, LiteralId::ExpectingARegisterName);
                if (count == kMaxCallParameters) ReportError(0, LiteralId::MaximumNumberOfParametersExceededIn);
                // Checked now, so that a wrong name is refused where it was written.
                LocationList where;
                TypeInfoRecord type;
                if (!CallLocationFromText(text.c_str(), text.size(), &where, &type))
                    ReportError(0, LiteralId::ExpectingARegisterName);
                texts[count++] = text;
                if (CurrentToken() != kTokComma) break;
                ScanToken();
            }
        }
        RequireToken(kTokRightParen);
        // The old texts are freed only once the closing parenthesis has been accepted.
        FreeParameterTexts();
        for (unsigned i = 0; i < count; ++i) g_defaults.parms[i] = DupString(texts[i].c_str());
        g_defaults.count = count;
    }
    // A slash at this point means no return value. "(ax,dx)/" therefore sets two parameters and no
    // return, whereas a slash at the very start is read as introducing a call type.
    if (CurrentToken() == kTokSlash) {
        ScanToken();
        DropText(g_defaults.return_text);
        g_defaults.return_text = DupString(kNoReturnText);
    } else if (!AtEndOfCommand()) {
        // Kept as raw text: CallCommand hands it to the print command after the routine has run,
        // so it is evaluated then and not here.
        const char *start = ScanPos();
        SkipToEndOfCommand();
        DropText(g_defaults.return_text);
        g_defaults.return_text = DupStringN(start, static_cast<size_t>(ScanPos() - start));
    }
    RequireEndOfCommand();
}

// The defaults from the architecture's convention for the routine:
// "(" its parameter registers ")" and its return register.
void RebuildDefaults(uint16_t call_type, const AddressRecord &routine) {
    FreeParameterTexts();
    // Must be cleared here: without a return register the text ends at ")", and ParseCallDefaults
    // would leave the previous routine's return text in place.
    DropText(g_defaults.return_text);
    g_defaults.return_text = nullptr;
    std::string text = "(";
    const MadRegInfo *const *parms = MADCallParmRegList(call_type, routine);
    // The register list ends with a null pointer; a null list gives "()".
    for (unsigned i = 0; parms != nullptr && parms[i] != nullptr; ++i) {
        if (i > 0) text += ",";
        text += parms[i]->name;
    }
    text += ")";
    const MadRegInfo *ret = MADCallReturnReg(call_type, routine);
    if (ret != nullptr) text += ret->name;
    uint16_t kept = g_defaults.call_type;
    ScanTextScope scope(text.c_str());
    ParseCallDefaults();
    g_defaults.call_type = kept;
}

// An argument of the Call command: its place, then its value, swapped so
// that the place lies above the value.
void PushCallArgument(unsigned position) {
    LocationList where;
    TypeInfoRecord type{};
    // Starts as the empty marker, which CallRoutine turns into stack space unless a place is found
    // below.
    EmptyCallLocation(&where);
    if (CurrentToken() == kTokSlash) {
        ScanToken();
        // A second slash asks for the stack even where this position has a default register.
        if (CurrentToken() == kTokSlash) {
            ScanToken();
        } else {
            std::string text;
            if (!ScanLocationText(&text) || !CallLocationFromText(text.c_str(), text.size(), &where, &type))
                ReportError(0, LiteralId::ExpectingARegisterName);
            // The place ends at a blank: the argument's expression follows it.
        }
    } else if (position < g_defaults.count && g_defaults.parms[position] != nullptr) {
        const char *text = g_defaults.parms[position];
        if (!CallLocationFromText(text, std::strlen(text), &where, &type)) ReportError(0, LiteralId::ExpectingARegisterName);
    }
    PushLocation(&type, where);
    EvalExpr();
    ExprSwapTop(1);
}

// Holds the register operand switch on for one scope. The destructor sets it to false rather than
// to its earlier value, so these scopes must not be nested.
struct RegisterOperands {
    RegisterOperands() { SetRegisterOperandSwitch(true); }
    ~RegisterOperands() { SetRegisterOperandSwitch(false); }
};

}  // namespace

// Uses a debugger location with a null pointer as the marker for "no place chosen";
// IsEmptyCallLocation tests for exactly this form.
void EmptyCallLocation(LocationList *out) { LocationCreateDebugger(out, nullptr); }

bool IsEmptyCallLocation(const LocationList &location) {
    return location.count == 1 && LocationInDebugger(location.piece[0]) && location.piece[0].memory == nullptr;
}

// ---- the saved state

void SnapshotMachineState() {
    // Pushes a copy of the current machine state on the snapshot list. Each call needs one
    // matching RestoreMachineState, made by the caller or by the error hook.
    auto *s = static_cast<Snapshot *>(MemAllocOrFail(sizeof(Snapshot)));
    new (s) Snapshot{g_snapshots, MachineState(), InnermostFrame(), StackPositionLevel()};
    uint16_t size = RegisterBlockSize();
    s->state.registers = static_cast<uint8_t *>(MemAlloc(size ? size : 1));
    if (s->state.registers == nullptr) {
        // Not linked in yet, so nothing else would free it.
        MemFree(s);
        ReportError(0, LiteralId::OutOfMemory30102);
    }
    CopyMachineState(s->state, CurrentMachineState());
    // Linked last, when the copy is complete, so that an error on the way cannot lead
    // RestoreCallAfterError to a half-filled state.
    g_snapshots = s;
}

// Pops the newest snapshot and puts it back; does nothing when there is none.
void RestoreMachineState() {
    Snapshot *s = g_snapshots;
    if (s == nullptr) return;
    // Unlinked before the state is written, so an error raised further down does not find the same
    // snapshot again.
    g_snapshots = s->outer;
    CopyMachineState(CurrentMachineState(), s->state);
    if (ProgramLoaded()) WriteMachineState();
    MemFree(s->state.registers);
    int level = s->stack_level;
    MemFree(s);
    NotifyUpdate(kUpdMemoryWritten | kUpdRegisters);
    // Moves by the difference: saved at level 2 and now at 0, it moves by 2. The level was copied
    // out because the snapshot is already freed.
    if (level != StackPositionLevel() && ProgramLoaded()) MoveStackPosition(level - StackPositionLevel());
}

bool CallSnapshotTaken() { return g_snapshots != nullptr; }

// ---- the program's stack

AddressRecord PushTargetStack(uint32_t bytes) {
    AddressRecord sp = CurrentSPAddress();
    // Counted on the current level, so that ReleaseTargetStackPushes can undo the move later.
    g_stack.pushed[g_stack.level < kMaxStackLevels ? g_stack.level : kMaxStackLevels - 1] += bytes;
    AddressRecord at = sp;
    if (StackGrowsDown()) {
        sp = AddrAdd(sp, -static_cast<int32_t>(bytes));
        at = sp;
    } else {
        sp = AddrAdd(sp, static_cast<int32_t>(bytes));
    }
    SetCurrentSP(sp);
    return at;
}

// Reserves the space, then copies the bytes into it. If the copy fails the space stays counted,
// and goes back when its level is released.
AddressRecord PushBytesToTargetStack(const LocationList &from, uint32_t bytes) {
    AddressRecord at = PushTargetStack(bytes);
    LocationList to;
    LocationCreate(&to, at);
    if (LocationAssign(to, from, bytes, false) != 0) ReportError(0, LiteralId::CannotWriteToLocation, at);
    return at;
}

// Later pushes are counted apart from those of the outer levels. The frame is recorded at the
// outermost opening, for RestoreCallAfterError to compare with.
void OpenTargetStackLevel() {
    if (g_stack.level == 0) g_stack.frame = InnermostFrame();
    if (g_stack.level < kMaxStackLevels - 1) g_stack.pushed[++g_stack.level] = 0;
}

// Gives back the current level's bytes, or those of all levels. With 8 bytes on level 0 and 4 on
// level 1, the move is 4 or 12.
void ReleaseTargetStackPushes(bool all) {
    int lowest = all ? 0 : g_stack.level;
    uint32_t bytes = 0;
    for (int i = lowest; i <= g_stack.level; ++i) {
        bytes += g_stack.pushed[i];
        g_stack.pushed[i] = 0;
    }
    if (all) g_stack.level = 0;
    // The counts are already cleared, so bytes reserved in a program that is gone are not taken
    // off the next one's SP.
    if (bytes == 0 || !ProgramLoaded()) return;
    int32_t move = static_cast<int32_t>(bytes);
    SetCurrentSP(AddrAdd(CurrentSPAddress(), StackGrowsDown() ? move : -move));
}

void CloseTargetStackLevel() {
    // Must come before the level drops, since the release works on the current level.
    ReleaseTargetStackPushes(false);
    if (g_stack.level > 0) --g_stack.level;
}

// ---- the call

FunctionCallGuard::FunctionCallGuard() { ++g_guard; }
FunctionCallGuard::~FunctionCallGuard() { --g_guard; }
bool FunctionCallsAllowed() { return g_guard == 0; }

// Expects count pairs on the expression stack, each place above its value, with the last argument
// on top. Arguments are therefore handled last to first: on a stack growing down, the first
// argument without a place gets the lowest address.
bool CallRoutine(const AddressRecord &routine, uint16_t call_type, unsigned count) {
    if (!ProgramLoaded()) ReportError(0, LiteralId::NoTaskWasLoaded);
    AddressRecord sp = CurrentSPAddress();
    uint32_t slot = DefaultIntegerSize();
    if (slot == 0) slot = 4;
    bool down = StackGrowsDown();
    for (unsigned i = 0; i < count; ++i) {
        ExprStackItem *place = ExprStackTop();
        ExprStackItem *value = ExprStackEntry(1);
        // The value is fetched first, because its size decides how much stack it needs.
        ExprRValue(value);
        if (IsEmptyCallLocation(place->v.location)) {
            uint32_t size = value->info.size;
            if (size == 0) ReportError(0, LiteralId::IllegalTypeForOperation);
            // Rounds up to whole slots: 5 bytes with a slot of 4 give (5 + 3) / 4 * 4 = 8.
            size = (size + slot - 1) / slot * slot;
            // Growing down, SP moves before the argument's address is taken; growing up, after it.
            // This is the local copy: the register itself changes once all arguments are stored.
            if (down) sp = AddrAdd(sp, -static_cast<int32_t>(size));
            LocationCreate(&place->v.location, sp);
            if (!down) sp = AddrAdd(sp, static_cast<int32_t>(size));
            place->info = value->info;
            place->type = nullptr;
            if (value->type != nullptr) {
                // The type handle is copied into the place's own storage, so the place does not
                // point into the value's entry.
                std::memcpy(static_cast<void *>(place->type_storage), value->type, DIPHandleBytes(kHandleType));
                place->type = place->type_storage;
            }
        }
        // The assignment takes the place below the value.
        ExprSwapTop(1);
        OpAssign();
        // Drops what the assignment left, which brings the next pair to the top.
        PopEntry();
    }
    SetCurrentSP(sp);
    uint16_t size = RegisterBlockSize();
    // A separate copy serves as input, because the frame is built into CurrentRegisters() itself.
    auto *in = static_cast<uint8_t *>(MemAllocOrFail(size ? size : 1));
    std::memcpy(in, CurrentRegisters(), size);
    // The routine is passed as the return address too, so its return lands on its own entry, where
    // RunUntilReturn waits.
    MadStatus status = MADCallBuildFrame(call_type, routine, routine, reinterpret_cast<MadRegisterBlock *>(in),
                                         CurrentRegisters());
    MemFree(in);
    if (status != 0) ReportError(0, LiteralId::CannotWriteToLocation, sp);
    return RunUntilReturn(routine);
}

bool CallProgramRoutine(const AddressRecord &routine, bool far_call, unsigned count) {
    const MadHostTextId *types = MADCallTypeList();
    uint16_t type = types != nullptr ? types[0] : 0;
    // The list ends with 0. A far call takes the second type if there is one, else the first;
    // testing type first also keeps a null list from being read.
    if (far_call && type != 0 && types[1] != 0) type = types[1];
    return CallRoutine(routine, type, count);
}

// ---- the command

void CallCommand() {
    // The type comes from the defaults, else from the first of the architecture's list; a "/type"
    // in the command overrides it for this call without changing the defaults.
    uint16_t call_type = g_defaults.call_type;
    if (call_type == 0) {
        const MadHostTextId *types = MADCallTypeList();
        call_type = types != nullptr ? types[0] : 0;
    }
    if (CurrentToken() == kTokSlash) {
        ScanToken();
        call_type = ScanCallType();
    }
    AddressRecord routine;
    {
        RegisterOperands registers;
        EvalAddress(&routine, true);
    }
    // Must precede the arguments, which look up their default places by position.
    if (!g_defaults.given) RebuildDefaults(call_type, routine);
    unsigned count = 0;
    if (CurrentToken() == kTokLeftParen) {
        ScanToken();
        if (CurrentToken() != kTokRightParen) {
            for (;;) {
                if (count == kMaxCallParameters) ReportError(0, LiteralId::MaximumNumberOfParametersExceededIn);
                PushCallArgument(count++);
                if (CurrentToken() != kTokComma) break;
                ScanToken();
            }
        }
        RequireToken(kTokRightParen);
    }
    std::string items;
    if (CurrentToken() == kTokSlash) {
        ScanToken();
        items = kNoReturnText;
    } else if (AtEndOfCommand()) {
        if (g_defaults.return_text != nullptr) items = g_defaults.return_text;
    } else {
        const char *start = ScanPos();
        SkipToEndOfCommand();
        items.assign(start, static_cast<size_t>(ScanPos() - start));
    }
    RequireEndOfCommand();
    // Taken after all parsing and argument evaluation, and before CallRoutine stores arguments in
    // registers.
    SnapshotMachineState();
    bool returned = CallRoutine(routine, call_type, count);
    // Printed only after a completed return, and before the restore below, while the registers
    // still hold the routine's results.
    if (returned && !items.empty() && items[0] != '/') {
        CommandHandler print = GetCommandHandler(kCmdPrint);
        SpawnCall([&] {
            ScanTextScope scope(items.c_str());
            if (print != nullptr) print();
        });
    }
    RestoreMachineState();
    // Follows the restore because the saved SP still includes space pushed while the arguments
    // were evaluated.
    ReleaseTargetStackPushes(false);
}

void SetCallOption() {
    ParseCallDefaults();
    // Set after the parse, so a refused option does not switch off the architecture's own
    // conventions.
    g_defaults.given = true;
}

// Writes the defaults in the form ParseCallDefaults reads, such as "(ax,dx)ax"; nothing is written
// unless the user gave them.
void WriteCallConfig() {
    if (!g_defaults.given) return;
    std::string line;
    if (g_defaults.call_type != 0) {
        char word[41] = "";
        MachineWordText(g_defaults.call_type, word, sizeof word);
        line += "/";
        line += word;
        line += " ";
    }
    line += "(";
    for (unsigned i = 0; i < g_defaults.count; ++i) {
        if (i > 0) line += ",";
        line += g_defaults.parms[i];
    }
    line += ")";
    // An unset return text is written as "/", which reads back as no return value.
    line += g_defaults.return_text != nullptr ? g_defaults.return_text : kNoReturnText;
    WriteConfigLine(line.c_str());
}

void FreeCallDefaults() {
    FreeParameterTexts();
    DropText(g_defaults.return_text);
    g_defaults.return_text = nullptr;
}
