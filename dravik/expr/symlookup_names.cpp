// Resolving names of expressions: created variables first, then the built-in
// "dbg$" variables, then the debug-information readers.
#include "dravik/h/symlookup_names.h"
#include "dravik/h/symlookup_patterns.h"

#include <cstring>
#include <new>

#include "dig/ascii_case.h"
#include "dig/hosting/dip_manager.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/prs_parse.h"

namespace {

DebuggerVariable *g_created = nullptr;
constexpr uint16_t kNullKeywordToken = 0x1006;
constexpr int kDbgVarNil = 24;

bool SameName(const char *a, size_t n, const DebuggerVariable &v) {
    return v.name_length == n && std::memcmp(a, v.name, n) == 0;
}

void BindCreated(ExprStackItem *e, DebuggerVariable *var) {
    e->flags = static_cast<uint8_t>((e->flags & kExprIsConstant) | kExprIsLocation);
    e->flags &= static_cast<uint8_t>(~kExprIsConstant);
    e->info = var->info;
    e->type = nullptr;
    LocationCreateDebugger(&e->v.location, var->value);
}

// The scope of the current position: the viewed execution, stack and frame
// addresses and the machine registers, shared by the entries made from it.
LocationContext *EnsureOwnContext(ExprStackItem *e) {
    if (e->context != nullptr) return e->context;
    auto *c = static_cast<LocationContext *>(MemAlloc(sizeof(LocationContext)));
    if (c == nullptr) ReportError(0, LiteralId::NotEnoughMemoryToEvaluateExpression);
    new (c) LocationContext();
    c->execution = CurrentIPAddress();
    c->stack = CurrentSPAddress();
    c->frame = CurrentFPAddress();
    c->registers = CurrentRegisters();
    c->flags = kContextFrameValid | kContextStackValid | kContextFramePending | kContextObjectPending;
    c->references = 1;
    e->context = c;
    return c;
}

// A reader's symbol: searched from the scope of the execution address
// outward, then in every image.
bool LookupInReaders(ExprStackItem *e) {
    LookupItem item = e->v.lookup;
    SymLookupResultEntry *results = nullptr;
    LocationContext *context = EnsureOwnContext(e);
    AddressRecord at = context->execution;
    bool found = LookupSymbolWithPatterns(kScopeAddress, &at, false, &item, context, &results);
    if (!found) {
        DIPFreeLookupResults(&results);
        return false;
    }
    // Several matches: the most recent answer is the one taken.
    std::memcpy(static_cast<void *>(e->symbol_storage), SymLookupResultHandle(results), DIPHandleBytes(kHandleSymbol));
    DIPFreeLookupResults(&results);
    e->flags = static_cast<uint8_t>((e->flags & ~kExprIsName) | kExprHasSymbol);
    if (DIPSymType(e->symbol_storage, e->type_storage) == 0) {
        e->type = e->type_storage;
        DIPTypeInfo(e->type, context, &e->info);
    } else {
        e->type = nullptr;
    }
    return true;
}

// The language's name of the null pointer: the text of its token 0x1006
// without the first character (which keeps the scanner from taking it as a
// keyword of its own).
bool IsNullKeyword(const LookupItem &item) {
    size_t length = 0;
    const char *text = LanguageTokenText(kNullKeywordToken, &length);
    if (text == nullptr || length < 2 || length - 1 != item.name_length) return false;
    return text::SameChars(text + 1, item.name, item.name_length, (item.flags & kLookupCaseSensitive) != 0);
}

}  // namespace

bool ExprResolveName(ExprStackItem *e) {
    if (!(e->flags & kExprIsName)) return true;
    const LookupItem &item = e->v.lookup;
    if (item.item_kind == 0 && item.scope == nullptr && item.qualifiers == 0) {
        if (DebuggerVariable *var = FindCreatedVariable(item)) {
            BindCreated(e, var);
            return true;
        }
        int number = FindDebuggerVariable(item);
        if (number < 0 && IsNullKeyword(item)) number = kDbgVarNil;
        if (number >= 0) {
            DebuggerVariableValue(number, e);
            return true;
        }
    }
    return LookupInReaders(e) || BindRegister(e);
}

void ExprBindSymbolValue(ExprStackItem *e) {
    if (!(e->flags & kExprHasSymbol)) return;
    e->flags &= static_cast<uint8_t>(~(kExprIsLocation | kExprIsName | kExprHasSymbol));
    LocationList location;
    if (DIPSymLocation(e->symbol_storage, e->context, &location) == 0 && location.count > 0) {
        e->v.location = location;
        e->flags |= kExprIsLocation;
        if (!LocationInDebugger(location.piece[0])) e->flags |= kExprDerefDone;
        return;
    }
    uint8_t raw[24] = {};
    if (e->info.size > 20 || DIPSymValue(e->symbol_storage, e->context, raw) != 0)
        ReportError(0, LiteralId::CannotReadSymbolValue);
    if (e->info.kind == kTypeLabel || e->info.kind == kTypeAddress) {
        e->info = {6, kTypeAddress, kModFar};
        e->type = nullptr;
    }
    ValueFromRaw(e, raw);
}

DebuggerVariable *FindCreatedVariable(const LookupItem &item) {
    for (DebuggerVariable *v = g_created; v != nullptr; v = v->next)
        if (SameName(item.name, item.name_length, *v)) return v;
    return nullptr;
}

DebuggerVariable *CreateDebuggerVariable(const LookupItem &item, const ExprStackItem &value) {
    if (item.scope != nullptr || item.qualifiers != 0 || item.name_length == 0 || item.name_length > 255) return nullptr;
    TypeInfoRecord t;
    switch (value.info.kind) {
        case kTypeAddress:
        case kTypePointer: t = {6, kTypeAddress, kModFar}; break;
        case kTypeEnum:
        case kTypeChar:
        case kTypeInteger:
        case kTypeBoolean:
            t = {4, kTypeInteger, static_cast<uint8_t>(IsUnsignedModifier(value.info.modifier) ? kModUnsigned : kModSigned)};
            break;
        case kTypeReal: t = {10, kTypeReal, 0}; break;
        case kTypeComplex: t = {20, kTypeComplex, 0}; break;
        default: return nullptr;
    }
    auto *var = static_cast<DebuggerVariable *>(MemAlloc(sizeof(DebuggerVariable)));
    if (var == nullptr) ReportError(0, LiteralId::NotEnoughMemoryToEvaluateExpression);
    std::memset(static_cast<void *>(var), 0, sizeof *var);
    var->info = t;
    var->name_length = static_cast<uint8_t>(item.name_length);
    std::memcpy(var->name, item.name, item.name_length);
    var->next = g_created;
    g_created = var;
    return var;
}

void FreeCreatedVariables() {
    while (g_created != nullptr) {
        DebuggerVariable *next = g_created->next;
        MemFree(g_created);
        g_created = next;
    }
}
