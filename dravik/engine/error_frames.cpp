// Error frames, the error routine, notices and system error texts.
#include <cerrno>
#include <cstring>

#include "dravik/engine/cmdloop.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/input.h"
#include "dravik/h/scanner.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"

namespace {

// Turns a reported error into text, shows or captures it, and unwinds to the innermost frame.
// Spawn and its variants run a routine under a frame linked through g_innermost; UnwindToSpawn
// throws to that frame, and the Spawn call then returns 1. In between, ReportErrorV resets the
// evaluator and scanner and drops pending input, with g_switches choosing between startup,
// capture, continuing and the plain unwind. Its order matters: the error's location is read before
// the reset, and the command file lines before the input stack is popped.
SpawnFrame *g_innermost = nullptr;
ErrorSwitches g_switches;
ErrorResetHooks g_reset_hooks{};
bool g_bell = true;
unsigned g_reprompt_depth = 0;

// Puts the previous innermost frame back however the frame's routine ends.
struct FrameScope {
    SpawnFrame frame;
    FrameScope() {
        frame.previous = g_innermost;
        g_innermost = &frame;
    }
    ~FrameScope() { g_innermost = frame.previous; }
};

// Returns 0 when the routine ends by itself and 1 when an error unwound to this frame. The scope
// stands outside the try block, so the frame is still alive when the handler compares its address.
template <class Run>
int RunUnderFrame(Run run) {
    FrameScope scope;
    try {
        run();
    } catch (const SpawnUnwind &unwind) {
        // An unwind aimed at another frame passes on outward; the scope's destructor still unlinks
        // this one.
        if (unwind.frame != &scope.frame) throw;
        return 1;
    }
    return 0;
}

// Hooks start out null, so one that was not installed is skipped.
void Call(void (*routine)()) {
    if (routine != nullptr) routine();
}

struct Text {
    // Where the next piece of text goes; each add moves it on, so pieces append within the one
    // buffer.
    char *pos;
    char *end;  // one past the last byte (the zero included)
    void add(const char *format, const FormatArg *args = nullptr, size_t count = 0) {
        pos = FormatStringV(pos, static_cast<size_t>(end - pos), format, args, count);
    }
    template <class... A>
    void addf(const char *format, const A &...a) {
        // The extra element keeps the array from having size zero when there are no arguments; the
        // count passed on leaves it out.
        const FormatArg list[sizeof...(A) + 1] = {FormatArg(a)..., FormatArg(0)};
        add(format, list, sizeof...(A));
    }
};

void AppendLocation(Text &t) {
    t.add("\n    ");
    uint8_t token = CurrentToken();
    if (token == kTokSemicolon) {
        t.add(Literal(LiteralId::ErrorOccurredNearEndOfCommand));
    } else if (token == kTokEndOfLine) {
        t.add(Literal(LiteralId::ErrorOccurredNearEndOfLine));
    } else {
        // With no token text yet, one token is scanned so that the message has something to quote.
        if (CurrentTokenText().length == 0) ScanToken();
        t.addf(Literal(LiteralId::ErrorOccurredNear), CurrentTokenText());
    }
}

void AppendCommandFileLines(Text &t) {
    bool first = true;
    const char *pos = ScanPos();
    // The top entry is located by the scan position, each lower one by the position PositionBelow
    // derives from the entry above it. The step therefore computes pos before e moves on.
    for (InputStackEntry *e = InputTop(); e != nullptr; pos = PositionBelow(e, pos), e = e->next) {
        unsigned line;
        const char *name;
        if (!CommandFileLocation(e, pos, &line, &name)) continue;
        t.add("\n    ");
        t.addf(Literal(first ? LiteralId::ExecutingAtLineInFile : LiteralId::CalledFromLineInFile), line, name);
        first = false;
    }
}

void ResetQuietState() {
    Call(g_reset_hooks.SetGoOnLoad);
    Call(g_reset_hooks.RestoreCallState);
    // An error inside a string constant must not leave the scanner reading
    // every later command as string characters.
    if (QuotedMode()) {
        // The string is freed while quoted mode is still on; only then is the mode cleared.
        FreeQuotedString();
        SetQuotedMode(false);
    }
    SetSyntaxTables(nullptr);
    Call(g_reset_hooks.ClearSyntaxTables);
    Call(g_reset_hooks.ExprStackReset);
    Call(g_reset_hooks.FreeLookupResults);
    Call(g_reset_hooks.CancelReaders);
    Call(g_reset_hooks.ResetLookupNesting);
    // Commands such as Undo switch to radix 10 and put the old radix back after evaluating. An
    // error in between skips that step, so the default is restored here unless keep_radix asks
    // otherwise.
    if (!g_switches.keep_radix) SetCurrentRadix(DefaultRadix());
    g_switches.eval_mark = false;
    CommandPendingState() = 0;
}

}  // namespace

int Spawn(void (*routine)()) {
    return RunUnderFrame([&] { routine(); });
}
int SpawnP(void (*routine)(void *), void *argument) {
    return RunUnderFrame([&] { routine(argument); });
}
int SpawnPP(void (*routine)(void *, void *), void *first, void *second) {
    return RunUnderFrame([&] { routine(first, second); });
}

SpawnFrame *InnermostFrame() { return g_innermost; }

// Does not return while a frame exists. Without one it shows a startup error box and returns, so
// callers need a path for that case.
void UnwindToSpawn() {
    if (g_innermost == nullptr) {
        StartupErrorBox(Literal(LiteralId::InternalErrorMissingSpawn));
        return;
    }
    throw SpawnUnwind{g_innermost};
}

ErrorSwitches &ErrorState() { return g_switches; }
ErrorResetHooks &ErrorResetHookTable() { return g_reset_hooks; }

void ReportErrorV(unsigned flags, const char *message, const FormatArg *args, size_t count) {
    char buffer[kErrorTextSize];
    Text t{buffer, buffer + sizeof buffer};
    buffer[0] = '\0';
    if (flags & kErrInternal) t.add(Literal(LiteralId::INTERNALError));
    t.add(message, args, count);
    // A message that ends its sentence itself ("... in this module.") gets
    // no second full stop.
    if (t.pos == buffer || t.pos[-1] != '.') t.add(".");
    if (flags & kErrLocation) AppendLocation(t);

    ResetQuietState();

    if (g_switches.startup) Ui().FatalStartupError(buffer);

    // A captured error is left in the shared work buffer for the code that set the switch; no box
    // is shown, and the prompt is not reopened.
    if (g_switches.capture) {
        PopToBarrier();
        std::memcpy(SharedWorkBuffer(), buffer, kWorkBufferSize);
        SharedWorkBuffer()[kWorkBufferSize - 1] = '\0';
        Ui().ResetStatusLine();
        UnwindToSpawn();
        return;
    }

    // A silent error skips only the display: input is still dropped and the unwind still happens.
    if (!(flags & kErrSilent)) {
        AppendCommandFileLines(t);
        Ui().FlushKeyboard();
        ShowErrorText(buffer);
    }

    // The flags must be collected while the entries are still on the input stack, hence before
    // PopToBarrier.
    bool prompt = false;
    for (InputStackEntry *e = InputTop(); e != nullptr; e = e->next) {
        if (e->flags & kInputBreakCommands) Call(g_reset_hooks.MarkBreakCommandsFailed);
        if (e->flags & kInputCapture) ClearCaptureMark();
        if (e->flags & kInputPrompt) prompt = true;
    }
    PopToBarrier();

    // Reopening the prompt runs the command typed there before the unwind;
    // a second error at that prompt does not open it again, so repeated
    // errors cannot nest without bound.
    if (prompt && message != Literal(LiteralId::DebuggerInterruptedByUser) && g_reprompt_depth == 0) {
        // The depth stays raised while the reopened prompt's command runs, which is what makes the
        // test above fail for an error raised there.
        g_reprompt_depth++;
        Ui().PromptForCommand();
        RunInputUnderFrame();
        g_reprompt_depth--;
    }

    // Here the error returns to whoever reported it, and the code after that call goes on running.
    if (g_switches.continue_after) return;
    Ui().ResetStatusLine();
    UnwindToSpawn();
}

void ShowErrorText(const char *text) {
    Ui().SwitchToDebuggerScreen();
    RingBell();
    Ui().ShowErrorBox(text);
}

void ShowNotice(const char *text) {
    Ui().ShowInfoBox(text);
    Ui().FlushKeyboard();
    RingBell();
}

void RingBell() {
    if (g_bell) Ui().WarningBeep();
}
bool BellEnabled() { return g_bell; }
void SetBellEnabled(bool on) { g_bell = on; }

char *SystemErrorText(uint32_t code, char *buffer, size_t size) {
    static const LiteralId kTexts[18] = {
        LiteralId::Id30001,
        LiteralId::InvalidFunctionNumber,
        LiteralId::FileNotFound,
        LiteralId::PathNotFound,
        LiteralId::TooManyOpenFiles,
        LiteralId::AccessDenied,
        LiteralId::InvalidHandle,
        LiteralId::MemoryControlBlocksDestroyed,
        LiteralId::InsufficientMemory,
        LiteralId::InvalidMemoryBlockAddress,
        LiteralId::InvalidEnvironment,
        LiteralId::InvalidFormat,
        LiteralId::InvalidAccessCode,
        LiteralId::InvalidData,
        LiteralId::Id30001,
        LiteralId::InvalidDriveWasSpecified,
        LiteralId::AttemptToRemoveCurrentDirectory,
        LiteralId::NotSameDevice,
    };
    // Codes 0 to 17 index the table; 17, which EXDEV maps to, picks the last entry. Anything from
    // 18 up is shown by number. The "%s" keeps the literal from being read as a format.
    if (code < 18) return FormatString(buffer, size, "%s", Literal(kTexts[code]));
    return FormatString(buffer, size, Literal(LiteralId::Error), static_cast<unsigned>(code));
}

uint32_t DosErrorFromErrno(int err) {
    switch (err) {
        case 0: return 0;
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case EACCES:
        case EPERM:
        case EROFS: return 5;
        case EBADF: return 6;
        case ENOMEM: return 8;
        case EINVAL: return 1;
        case EXDEV: return 17;
        case EBUSY: return 16;
        // The offset keeps unmapped errno values clear of the table's codes: 28 becomes 65564,
        // which SystemErrorText prints as a number instead of taking it for a known code.
        default: return 0x10000u + static_cast<uint32_t>(err);
    }
}
