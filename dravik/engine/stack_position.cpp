// The stack position and the call-stack walk behind the call chain (see
// stack_position.h).
#include "dravik/h/stack_position.h"

#include "dravik/engine/cmdloop.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/h/code_position.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr uint8_t kLevelAtRoutineStart = 0x08, kLevelInRoutine = 0x01;

int g_level = 0;
CallLevel g_viewed{};
// The instruction pointer when the level was chosen: once the program has
// run the innermost level is the viewed one again.
AddressRecord g_chosenAt{};

struct ChainWalk {
    bool (*add)(const CallLevel &level, void *data);
    void *data;
};

}  // namespace

// The call chain's walk: each level with the flags saying whether it stands
// at its routine's start.
void WalkForCallChain(bool (*add)(const CallLevel &level, void *data), void *data) {
    ChainWalk walk{add, data};
    WalkCallStack(
        [](const CallLevelInfo &info, void *p) {
            auto *w = static_cast<ChainWalk *>(p);
            CallLevel level{info.execution, info.frame, info.stack, kLevelInRoutine, nullptr};
            if (info.execution == RoutineStartOf(info.execution)) level.flags = kLevelAtRoutineStart;
            return w->add(level, w->data);
        },
        &walk);
}

namespace {

struct LevelSearch {
    int wanted;
    int level;
    bool reached;
    CallLevel found;
};

}  // namespace

void SetStackPosition(const CallChainEntry &entry, int level) {
    g_level = level;
    g_viewed = entry.level;
    g_chosenAt = CurrentIPAddress();
    NotifyUpdate(kUpdStackPosition);
}

int StackPositionLevel() {
    if (g_level != 0 && !(g_chosenAt == CurrentIPAddress())) g_level = 0;
    return g_level;
}

AddressRecord StackPositionAddress() { return StackPositionLevel() == 0 ? CurrentIPAddress() : g_viewed.execution; }

bool StackPositionCaller(CallLevel *level) {
    if (StackPositionLevel() == 0) return false;
    *level = g_viewed;
    return true;
}

void MoveStackPosition(int delta) {
    int wanted = StackPositionLevel() + delta;
    if (wanted > 0) {
        ShowNotice(Literal(LiteralId::BottomOfStackReached));
        return;
    }
    LevelSearch search{wanted, 1, false, {}};
    WalkForCallChain(
        [](const CallLevel &level, void *p) {
            auto *s = static_cast<LevelSearch *>(p);
            --s->level;
            if (s->level != s->wanted) return true;
            s->found = level;
            s->reached = true;
            return false;
        },
        &search);
    if (!search.reached) {
        ShowNotice(Literal(LiteralId::TopOfStackReached));
        return;
    }
    CallChainEntry entry{};
    entry.level = search.found;
    // A caller is shown at its call instruction, not where the call returns.
    uint32_t length = 0;
    const CallChainServices &s = CallChainServiceTable();
    if (wanted != 0 && s.PreviousInstructionLength != nullptr &&
        s.PreviousInstructionLength(entry.level.execution, &length))
        entry.level.execution.offset -= length;
    SetStackPosition(entry, wanted);
}

void ResetStackPosition() {
    g_level = 0;
    g_viewed = {};
}

bool ApplyStackPositionBeforeRun() {
    if (StackPositionLevel() == 0) return true;
    if (!Replaying() && !Ui().RewindStackBeforeRun()) return false;
    // Not from the viewed caller's place: the walk does not recover the
    // registers its callees saved, so that state would be a guess; and a
    // replay runs as the recorded session ran.
    ResetStackPosition();
    NotifyUpdate(kUpdStackPosition);
    return true;
}

void ReturnToExecutionState() {
    ResetStackPosition();
    RedoToNewestState();
    NotifyUpdate(kUpdExecutionPoint);
}

void StackposCommand() {
    uint8_t old = SetCurrentRadix(10);
    const char *start;
    size_t length;
    int32_t n = ScanRunArgument(&start, &length) ? static_cast<int32_t>(EvalRunText(start, length)) : 0;
    SetCurrentRadix(old);
    RequireEndOfCommand();
    MoveStackPosition(n - StackPositionLevel());
}
