// Error frames and the one error routine of the debugger.
//
// A unit of work that must survive an error runs under Spawn. ReportError
// formats the message, shows it (with the location in the command and the
// command files being executed), puts the engine back into a quiet state and
// unwinds to the innermost frame. The unwind is a C++ exception of type
// SpawnUnwind that only Spawn catches: never catch it elsewhere, and never let
// it cross a plug-in table or a trap entry (catch there and return a status).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dravik/h/format.h"
#include "dravik/h/literals.h"

struct SpawnFrame {
    SpawnFrame *previous = nullptr;
};

// The exception that carries an unwind to the frame it names.
struct SpawnUnwind {
    SpawnFrame *frame;
};

// Error flags, the first argument of ReportError.
enum ErrorFlag : unsigned {
    kErrLocation = 1,  // add where the scanner stands and which command files run
    kErrInternal = 2,  // prefix "*** INTERNAL *** error:"
    kErrSilent = 4,    // formatted, but neither location lines nor the error box
};

// Runs routine under a new frame: 0 when it returned, 1 when an error unwound
// to this frame. The previous innermost frame is back in place either way.
int Spawn(void (*routine)());
int SpawnP(void (*routine)(void *), void *argument);
int SpawnPP(void (*routine)(void *, void *), void *first, void *second);
// The same for any callable (a lambda).
template <class F>
int SpawnCall(F &&routine) {
    return SpawnP([](void *f) { (*static_cast<F *>(f))(); }, static_cast<void *>(&routine));
}

SpawnFrame *InnermostFrame();
// Jumps to the innermost frame. With no frame it shows "Internal Error:
// missing Spawn" as a start-up error box and returns.
void UnwindToSpawn();

// The engine switches that ReportError reads.
struct ErrorSwitches {
    bool capture = false;     // show nothing; leave the text in the shared work buffer
    bool continue_after = false;  // return to the caller after showing the error
    bool startup = false;     // every error is fatal (exit code 1)
    bool keep_radix = false;  // do not reset the radix in effect
    bool eval_mark = false;   // cleared by the quiet-state reset
};
ErrorSwitches &ErrorState();

// The error routine. message is a format text of the formatter; arguments
// follow its directives. Returns only under the continue switch (or when no
// frame exists, which is an internal error).
void ReportErrorV(unsigned flags, const char *message, const FormatArg *args, size_t count);

template <class... Args>
void ReportError(unsigned flags, const char *message, const Args &...args) {
    const FormatArg list[sizeof...(Args) + 1] = {FormatArg(args)..., FormatArg(0)};
    ReportErrorV(flags, message, list, sizeof...(Args));
}
template <class... Args>
void ReportError(unsigned flags, LiteralId id, const Args &...args) {
    ReportError(flags, Literal(id), args...);
}

// Shows an error text in the error box on the debugger's screen (bell when
// the Bell option is on). Does not unwind.
void ShowErrorText(const char *text);
// Shows a notice in an information box; drops pending keys; rings the bell.
void ShowNotice(const char *text);
void RingBell();
bool BellEnabled();
void SetBellEnabled(bool on);

// The text of a DOS-style error code ("file not found" for 2, ...; "error #N"
// beyond 17). Writes into buffer (size bytes) and returns the end.
char *SystemErrorText(uint32_t code, char *buffer, size_t size);
// The DOS-style code of a C library errno value.
uint32_t DosErrorFromErrno(int err);

// Parts of the quiet-state reset that other parts of the engine own, run in
// this order by ReportError before it shows anything (null: skipped). The
// scanner's syntax tables and radix are reset by the error routine itself.
struct ErrorResetHooks {
    void (*SetGoOnLoad)();
    void (*RestoreCallState)();
    void (*ClearSyntaxTables)();
    void (*ExprStackReset)();
    void (*FreeLookupResults)();
    void (*CancelReaders)();
    void (*ResetLookupNesting)();
    // After an error in a break point's command list.
    void (*MarkBreakCommandsFailed)();
};
ErrorResetHooks &ErrorResetHookTable();

// Size of the message buffer of ReportError.
inline constexpr size_t kErrorTextSize = 512;
