// Evaluating texts that are not the command being read: break-point
// conditions, window expressions, operator names.
#include <cstring>

#include "hosting/dip_manager.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/program_call.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"

namespace {

// The longest text built here is "operator" plus two characters, 8 + 2 + 1 for the terminator = 11
// bytes. A longer operator prefix or text must still fit this size, because strcpy and strcat do
// not check it.
constexpr size_t kOperatorTextSize = 16;

bool IsPunctuation(char c) { return c > ' ' && c < 0x7F && !(c == '_' || c == '$' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')); }

// Runs routine(data) on a text with error boxes held back; restores the
// scanner and the switches whatever happens.
bool QuietEvalWith(const char *text, void (*routine)(void *), void *data) {
    // The previous capture value is saved rather than assumed false, so a quiet evaluation started
    // inside another one leaves the outer one still capturing.
    ErrorSwitches &state = ErrorState();
    bool capture = state.capture;
    state.capture = true;
    bool ok;
    {
        // The inner block ends the scan scope before capture is put back, so the scanner has its
        // own text again by the time errors can show.
        ScanTextScope scope(text);
        ok = SpawnP(routine, data) == 0;
    }
    state.capture = capture;
    return ok;
}

bool QuietEval(const char *text) {
    return QuietEvalWith(text, [](void *) {
        EvalExpr();
        RequireEndOfCommand();
    }, nullptr);
}

}  // namespace

void ParseWholeCommand() {
    ParseExpression();
    RequireEndOfCommand();
}

bool TryEvalText(const char *text) {
    // A tentative evaluation never runs the program.
    FunctionCallGuard no_calls;
    // On success the value stays on the expression stack, and the caller has to pop it.
    return QuietEval(text);
}

bool EvalTextAsAddress(const char *text, AddressRecord *out) {
    FunctionCallGuard no_side_effects;
    ExprMark();
    bool ok = QuietEvalWith(text, [](void *o) {
        EvalAddress(static_cast<AddressRecord *>(o), true);
        RequireEndOfCommand();
    }, out);
    // A failure reset the stack only down to the mark: the mark goes
    // too, so the outer evaluation's top is its own again.
    ExprUnmark(!ok);
    return ok;
}

bool EvalTextAsOperator(const char *text, bool pop) {
    size_t n = std::strlen(text);
    char buffer[kOperatorTextSize];
    const char *evaluated = text;
    // One or two punctuation characters are taken as an operator's symbol: "+" is evaluated as
    // "operator+", while "a+" or a three-character text is evaluated as written.
    if ((n == 1 || n == 2) && IsPunctuation(text[0]) && (n == 1 || IsPunctuation(text[1]))) {
        std::strcpy(buffer, "operator");
        std::strcat(buffer, text);
        // The comparison is with the whole text, so "[" becomes "operator[]", while "[]" already
        // gets both characters from the line above.
        if (std::strcmp(text, "[") == 0) std::strcat(buffer, "]");
        if (std::strcmp(text, "(") == 0) std::strcat(buffer, ")");
        evaluated = buffer;
    }
    if (!QuietEval(evaluated)) return false;
    if (pop) PopEntry();
    return true;
}

// Pops the top entry on every path. Returns 0 when the address is a routine's or label's or lies
// in code, 1 when the value lives in the debugger itself (the address stays null), and 2
// otherwise.
int ExprTopCodeAddr(AddressRecord *out) {
    ExprLoadTop();
    ExprStackItem *e = ExprStackTop();
    *out = NullAddress;
    if (e->info.kind == kTypeFunction || e->info.kind == kTypeLabel) {
        ExprRValue(e);
        *out = e->v.address;
        PopEntry();
        return 0;
    }
    // A location gives the address where the object lies, not its contents; the next branch uses
    // the contents, as the value is itself an address.
    if ((e->flags & kExprIsLocation) && e->v.location.count > 0) {
        bool in_debugger = LocationInDebugger(e->v.location.piece[0]);
        if (!in_debugger) *out = e->v.location.piece[0].address;
        PopEntry();
        if (in_debugger) return 1;
    } else if (IsAddressKind(e->info.kind)) {
        ExprRValue(e);
        *out = e->v.address;
        PopEntry();
    } else {
        ExprRValue(e);
        ExprTopToAddress(out);
        PopEntry();
        return 2;
    }
    uint8_t storage[256] = {};
    auto *symbol = reinterpret_cast<DipSymHandle *>(storage);
    DipSymInfo info;
    // The handle size is tested before AddrToSym writes into the fixed storage, so the order of
    // these conditions matters.
    if (!AddrIsNull(*out) && DIPHandleBytes(kHandleSymbol) <= sizeof storage && AddrToSym(*out, symbol) != kSearchNone &&
        DIPSymInfo(symbol, nullptr, &info) == 0 && (info.kind() == kSymKindCode || info.kind() == kSymKindFunction))
        return 0;
    return 2;
}
