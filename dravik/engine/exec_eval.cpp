// A recursive-descent evaluator over a text for the run commands' operands
// and break-point conditions (see exec_eval.h for the forms).
#include <cstring>
#include <string>

#include "hosting/mad_manager.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"

namespace {

// Points the scanner at a copy of the text, runs the evaluation and puts
// the scanner back.
template <class F>
void EvalOnText(const char *text, size_t length, F &&evaluate) {
    // The text may lack a terminating zero, so the scanner gets a terminated copy. It is declared
    // before the scope and so outlives it: the scanner never points at freed text.
    std::string copy(text, length);
    ScanTextScope scope(copy.c_str());
    evaluate();
    // Checked while the scanner is still on the copy, so text left over after the expression is
    // refused, not the rest of the user's command.
    RequireEndOfCommand();
}

}  // namespace

uint64_t EvalRunText(const char *text, size_t length) {
    uint64_t v = 0;
    EvalOnText(text, length, [&] { v = EvalU64(); });
    return v;
}

long double EvalRunReal(const char *text, size_t length) {
    long double v = 0;
    EvalOnText(text, length, [&] {
        EvalExpr();
        ExprStackItem *e = ExprStackTop();
        // An integer result has to become a real before v.real[0] is read, and the value is taken
        // before the entry is popped.
        ConvertEntry(e, kTypeReal, 0, 10);
        v = e->v.real[0];
        PopEntry();
    });
    return v;
}

void EvalRunToMachineType(const char *text, size_t length, const MadTypeInfoRecord &type, uint8_t *bytes) {
    EvalOnText(text, length, [&] {
        EvalExpr();
        ExprToMadValueOfInfo(type, bytes);
        PopEntry();
    });
}

AddressRecord EvalRunAddress(const char *text, size_t length, bool code) {
    AddressRecord a;
    EvalOnText(text, length, [&] { EvalAddress(&a, true); });
    // Segment zero counts as no segment given.
    if (a.segment == 0) {
        // A bare number: an offset in the code segment or the data segment.
        AddressRecord base = code ? CurrentIPAddress() : CurrentSPAddress();
        a.segment = base.segment;
    }
    return a;
}

// Works on raw characters without evaluating; *start points into the scanner's own text, not a
// copy. "f(a,b) , x" gives "f(a,b)", length 6, and leaves the scanner on the second comma.
bool ScanRunArgument(const char **start, size_t *length) {
    const char *p = ScanPos();
    const char *q = p;
    int depth = 0;
    // These end the argument at any depth, so an unclosed bracket cannot swallow the next command.
    while (*q != '\0' && *q != ';' && *q != '\r' && *q != '\n') {
        // Both bracket kinds share one count, and a stray closer leaves it at zero.
        if (*q == '(' || *q == '[') ++depth;
        else if ((*q == ')' || *q == ']') && depth > 0) --depth;
        else if (depth == 0 && (*q == ',' || *q == '{')) break;
        ++q;
    }
    const char *e = q;
    while (e > p && (e[-1] == ' ' || e[-1] == '\t')) --e;
    *start = p;
    *length = static_cast<size_t>(e - p);
    SetScanPos(q);
    return *length != 0;
}

namespace {

struct TypeSearch {
    const char *word;
    size_t length;
    MadTypeHandle found;
};

MadWalkResult MatchTypeName(MadTypeHandle type, void *data) {
    auto *s = static_cast<TypeSearch *>(data);
    char name[128];
    uint16_t n = MADNameAsWord(type, sizeof name, name);
    if (n >= sizeof name) return 0;
    // Equal lengths come first, so "int" does not match "int4".
    if (n != s->length || strncasecmp(name, s->word, n) != 0) return 0;
    s->found = type;
    return 1;
}

}  // namespace

uint16_t LookupMachineType(const char *word, size_t length) {
    TypeSearch s{word, length, kMadNoType};
    MADTypeWalk(0xFF, MatchTypeName, &s);
    return s.found;
}
