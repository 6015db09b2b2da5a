// The commands that steer the command language itself: DO (and '/'),
// ASsign, IF with ELSEIF and ELSE, While and ERror; and Flip, which shows
// the program's screen or switches screen flipping.
//
// IF and While run a command list by pushing a copy of it on the input
// stack: the list runs before anything else that was pending, and a While
// puts the scanner back on itself first, so that input returns to the While
// when the list is used up and its condition is evaluated again.
#include "dravik/engine/control_commands.h"

#include <cstring>

#include "dravik/engine/exec_eval.h"
#include "dravik/engine/host_screen.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/input.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/replay.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr KeywordList kFlipWords = "ON\0OFf\0";
enum { kFlipOn = 1, kFlipOff = 2 };

bool g_flipping = true;

constexpr KeywordList kIfOptions = "ELSEIF\0ELSE\0";
enum { kIfElseIf = 1, kIfElse = 2 };

// The size of the shared text buffer an ERror message is copied into.
constexpr size_t kErrorItemSize = 513;

// Evaluates one expression for its side effects and drops its value.
void EvalAndDiscard() {
    EvalExpr();
    PopEntry();
}

}  // namespace

void DoExpressionCommand() {
    EvalAndDiscard();
    RequireEndOfCommand();
}

void AssignCommand() {
    ReplayPrefix prefix = ReplayPrefixNow();
    if (!BeginStateChange(kStepAssignment)) {
        SkipToEndOfCommand();
        return;
    }
    const char *start = ScanPos();
    EvalAndDiscard();
    RequireEndOfCommand();
    RecordCommandText(start, kCmdAssign, prefix);
}

namespace {

// The condition as an unsigned 64-bit value. When it is not to be
// evaluated (a list is chosen already), its text is stepped over up to the
// list, so none of its side effects or errors can happen; its value is zero.
uint64_t Condition(bool evaluate) {
    if (evaluate) return EvalU64();
    const char *start;
    size_t length;
    ScanRunArgument(&start, &length);
    return 0;
}

// The command list that must follow; reports when there is none.
void RequireCommandList(const char **start, size_t *length) {
    ScanBraceGroup(start, length);
    if (*start == nullptr) ReportError(kErrLocation, LiteralId::ExpectingACommandList);
}

}  // namespace

void IfCommand() {
    const char *chosen = nullptr;
    size_t chosen_length = 0;
    uint64_t condition = Condition(true);
    unsigned word;
    for (;;) {
        const char *list;
        size_t length;
        RequireCommandList(&list, &length);
        if (condition != 0 && chosen == nullptr) {
            chosen = list;
            chosen_length = length;
        }
        word = ScanKeyword(kIfOptions);
        if (word != kIfElseIf) break;
        // Once a list is chosen, later conditions are parsed only, so their
        // side effects do not happen.
        condition = Condition(chosen == nullptr);
    }
    if (word == kIfElse) {
        const char *list;
        size_t length;
        ScanBraceGroup(&list, &length);
        if (list != nullptr && chosen == nullptr) {
            chosen = list;
            chosen_length = length;
        }
    }
    RequireEndOfCommand();
    if (chosen != nullptr && chosen_length != 0) PushCommandList(chosen, chosen_length);
}

void WhileCommand() {
    uint64_t condition = EvalU64();
    const char *list;
    size_t length;
    ScanBraceGroup(&list, &length);
    if (list == nullptr || length == 0) ReportError(kErrLocation, LiteralId::ExpectingACommandList);
    RequireEndOfCommand();
    if (condition == 0) return;
    SetScanPos(CommandStart());
    PushCommandList(list, length);
}

void ErrorCommand() {
    const char *start;
    size_t length;
    ScanItem(false, &start, &length);
    RequireEndOfCommand();
    char text[kErrorItemSize];
    if (length >= sizeof text) length = sizeof text - 1;
    if (length > 0) std::memcpy(text, start, length);
    text[length] = '\0';
    ReportError(0, LiteralId::Id30084, text);
}

void FlipCommand() {
    switch (ScanKeyword(kFlipWords)) {
        case kFlipOn: g_flipping = true; break;
        case kFlipOff: g_flipping = false; break;
        default: {
            uint16_t wait = EvalOptionalUnsigned(0);
            RequireEndOfCommand();
            ViewProgramScreen(wait);
            return;
        }
    }
    RequireEndOfCommand();
}

void WriteFlip() {
    char line[32];
    char *end = StrCopyEndBounded(GetCommandName(kCmdFlip), line, line + sizeof line);
    end = StrCopyEndBounded(" ", end, line + sizeof line);
    GetKeywordName(kFlipWords, g_flipping ? kFlipOn : kFlipOff, end);
    Ui().WriteLogLine(line);
}

bool ScreenFlipping() { return g_flipping; }

void ViewProgramScreen(uint16_t wait) {
    Ui().SwitchToProgramScreen();
    // With a monitor of its own the debugger's screen stays in view: there
    // is nothing to wait on.
    if (HostScreen().displayMode != kDisplayTwo) TrapReqReadUserKey(wait);
}
