// Resolving names of expressions: created variables first, then the built-in
// "dbg$" variables, then the debug-information readers.
#include "dravik/h/symlookup_names.h"
#include "dravik/expr/symlookup_patterns.h"

#include <cstring>
#include <new>

#include "dig/ascii_case.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/stack_position.h"
#include "hosting/dip_manager.h"

namespace {

DebuggerVariable *g_created = nullptr;
// Room for a reader's symbol handle on the stack.
constexpr size_t kHandleStorage = 256;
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

// A cleared context with one user.
LocationContext *NewContext() {
    auto *c = static_cast<LocationContext *>(MemAlloc(sizeof(LocationContext)));
    if (c == nullptr) ReportError(0, LiteralId::NotEnoughMemoryToEvaluateExpression);
    new (c) LocationContext();
    c->references = 1;
    return c;
}

// Gives the entry the context, releasing the one it had.
void SetContext(ExprStackItem *e, LocationContext *c) {
    if (e->context != nullptr && --e->context->references == 0) MemFree(e->context);
    e->context = c;
}

// The scope of the innermost routine: the machine's execution, stack and
// frame addresses and its registers.
void SetInnermostScope(LocationContext *c) {
    c->execution = CurrentIPAddress();
    c->stack = CurrentSPAddress();
    c->frame = CurrentFPAddress();
    c->registers = CurrentRegisters();
    // The frame is valid only once the routine at the execution address has
    // set it up; until then frame-relative values are refused, never read
    // through the caller's frame.
    c->flags = kContextStackValid | kContextFramePending | kContextObjectPending;
}

// The scope of a caller's level. It has no registers of its own here (the
// walk does not unwind them): its register values are refused rather than
// read from the innermost routine's registers.
void SetCallerScope(LocationContext *c, const AddressRecord &execution, const AddressRecord &stack,
                    const AddressRecord &frame) {
    c->execution = execution;
    c->stack = stack;
    c->frame = frame;
    c->registers = nullptr;
    c->flags = kContextStackValid | kContextFrameValid | kContextObjectPending;
}

// The scope of the current position: the viewed call-stack level's.
void SetCurrentScope(LocationContext *c) {
    CallLevel caller;
    if (StackPositionCaller(&caller)) SetCallerScope(c, caller.execution, caller.stack, caller.frame);
    else SetInnermostScope(c);
}

// The entry's context, the current scope's when it has none, shared by the
// entries made from it.
LocationContext *EnsureOwnContext(ExprStackItem *e) {
    if (e->context != nullptr) return e->context;
    LocationContext *c = NewContext();
    SetCurrentScope(c);
    e->context = c;
    return c;
}

// Binds a symbol found by a lookup: its handle, and its type when it has one.
void BindFound(ExprStackItem *e, const DipSymHandle *symbol) {
    std::memcpy(static_cast<void *>(e->symbol_storage), symbol, DIPHandleBytes(kHandleSymbol));
    e->flags = static_cast<uint8_t>((e->flags & ~kExprIsName) | kExprHasSymbol);
    if (DIPSymType(e->symbol_storage, e->type_storage) == 0) {
        e->type = e->type_storage;
        DIPTypeInfo(e->type, e->context, &e->info);
    } else {
        e->type = nullptr;
    }
}

struct StaticSearch {
    LookupItem item;
    LocationContext *context;
    SymLookupResultEntry *results;  // the first module's answers
    int modules;                    // modules that define the name
};

// A name of file scope in another module than the execution address's (a
// static routine or variable): the program's statics are named before any
// of its code runs. Taken only when one module alone defines it; where
// several do, which one is meant is not guessed.
bool LookupInOneModule(const LookupItem &item, LocationContext *context, SymLookupResultEntry **results) {
    StaticSearch search{item, context, nullptr, 0};
    DIPWalkModList(
        item.image,
        [](DipModHandle mod, void *data) -> DipWalkResult {
            auto *s = static_cast<StaticSearch *>(data);
            LookupItem item = s->item;
            SymLookupResultEntry *found = nullptr;
            if (LookupSymbolWithPatterns(kScopeModule, &mod, false, &item, s->context, &found) && ++s->modules == 1)
                s->results = found;
            else
                DIPFreeLookupResults(&found);
            return s->modules > 1 ? 1 : 0;
        },
        &search);
    if (search.modules == 1) {
        *results = search.results;
        return true;
    }
    DIPFreeLookupResults(&search.results);
    return false;
}

// A reader's symbol: searched from the scope of the execution address
// outward, then in every image.
bool LookupInReaders(ExprStackItem *e, LookupChooser choose = nullptr, void *data = nullptr) {
    LookupItem item = e->v.lookup;
    SymLookupResultEntry *results = nullptr;
    LocationContext *context = EnsureOwnContext(e);
    AddressRecord at = context->execution;
    // A module qualifier restricts the lookup to that module, an image
    // qualifier alone to that image's globals and then its statics.
    DipModHandle module = item.module != 0 ? item.module : item.image;
    bool found = module != 0 ? LookupSymbolWithPatterns(kScopeModule, &module, false, &item, context, &results)
                             : LookupSymbolWithPatterns(kScopeAddress, &at, false, &item, context, &results);
    module = item.module;
    if (!found && module == 0) {
        DIPFreeLookupResults(&results);
        found = LookupInOneModule(e->v.lookup, context, &results);
    }
    if (!found) {
        DIPFreeLookupResults(&results);
        return false;
    }
    // Several matches: the most recent answer is the one taken, unless the
    // caller knows better (a call's arguments choose among overloads).
    SymLookupResultEntry *chosen = results;
    if (choose != nullptr && results->next != nullptr) chosen = choose(results, data);
    BindFound(e, SymLookupResultHandle(chosen != nullptr ? chosen : results));
    DIPFreeLookupResults(&results);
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

bool ExprResolveNameChoosing(ExprStackItem *e, LookupChooser choose, void *data) {
    if (!(e->flags & kExprIsName)) return true;
    return LookupInReaders(e, choose, data) || ExprResolveName(e);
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

namespace {

// The member's context: a private copy of the object's context that holds
// the object's location, from which the reader places the member.
void GiveObjectContext(ExprStackItem *member, ExprStackItem *object) {
    LocationContext *c = NewContext();
    const LocationContext *from = object->context != nullptr ? object->context : EnsureOwnContext(object);
    *c = *from;
    c->references = 1;
    c->object = object->v.location;
    c->flags = static_cast<uint8_t>((c->flags & ~kContextObjectPending) | kContextObjectValid);
    SetContext(member, c);
}

// The start of the routine whose code holds the address; false when none.
bool RoutineStart(const AddressRecord &address, AddressRecord *start) {
    uint8_t storage[kHandleStorage] = {};
    if (DIPHandleBytes(kHandleSymbol) > sizeof storage) return false;
    auto *symbol = reinterpret_cast<DipSymHandle *>(storage);
    DipSymInfo info;
    LocationList where;
    if (AddrToSym(address, symbol) == kSearchNone || DIPSymInfo(symbol, nullptr, &info) != 0 ||
        (info.kind() != kSymKindCode && info.kind() != kSymKindFunction) ||
        DIPSymLocation(symbol, nullptr, &where) != 0 || where.count == 0 || LocationInDebugger(where.piece[0]))
        return false;
    *start = where.piece[0].address;
    return true;
}

struct ActivationSearch {
    AddressRecord start;
    bool innermost;
    bool found;
    CallLevelInfo level;
};

// The scope of the innermost caller on the call stack that executes in the
// routine starting at start; false when none does.
bool ScopeOfCaller(const AddressRecord &start, LocationContext *c) {
    ActivationSearch search{start, true, false, {}};
    WalkCallStack(
        [](const CallLevelInfo &level, void *data) {
            auto *s = static_cast<ActivationSearch *>(data);
            if (s->innermost) {
                s->innermost = false;
                return true;
            }
            // A caller executes in the call before its return address.
            AddressRecord in = level.execution, routine;
            in.offset -= 1;
            if (!RoutineStart(in, &routine) || AddrComp(routine, s->start) != 0) return true;
            s->found = true;
            s->level = level;
            s->level.execution = in;
            return false;
        },
        &search);
    if (search.found) SetCallerScope(c, search.level.execution, search.level.stack, search.level.frame);
    return search.found;
}

// Frame qualification, routine.name: the name is looked up in the routine's
// scope, in its innermost activation on the call stack: the stop's frame and
// registers when the stop lies in it, else the frame of the innermost caller
// in it. A routine that is not active is taken at its first instruction,
// without registers: its statics are read, its frame-relative and register
// values refused rather than read from another routine's frame.
void QualifyByRoutine(ExprStackItem *name, const ExprStackItem *routine) {
    AddressRecord entry = routine->v.location.piece[0].address, start, current;
    if (!RoutineStart(entry, &start) || AddrComp(start, entry) != 0)
        ReportError(0, LiteralId::NoFunctionFoundAtAddress, entry);
    LocationContext *c = NewContext();
    SetContext(name, c);
    bool active = RoutineStart(CurrentIPAddress(), &current) && AddrComp(current, start) == 0;
    if (active) {
        SetInnermostScope(c);
    } else if (!ScopeOfCaller(start, c)) {
        c->execution = entry;
        c->flags = kContextObjectPending;
    }
    LookupItem item = name->v.lookup;
    SymLookupResultEntry *results = nullptr;
    AddressRecord at = c->execution;
    bool found = LookupSymbolWithPatterns(kScopeAddress, &at, false, &item, c, &results);
    if (found) BindFound(name, SymLookupResultHandle(results));
    DIPFreeLookupResults(&results);
    if (!found) ReportError(0, LiteralId::UnknownSymbol, CountedChars{item.name, item.name_length});
}

// The structure location below the top, loaded.
ExprStackItem *LoadedObject(CountedChars name) {
    ExprStackItem *object = ExprStackEntry(1);
    ExprLoad(object);
    if (!(object->flags & kExprIsLocation)) ReportError(0, LiteralId::CannotTakeTheAddressOfThe);
    if (object->type == nullptr || object->info.kind != kTypeStruct) ReportError(0, LiteralId::UnknownSymbol, name);
    return object;
}

// The member entry on the top replaces the object below it and is loaded.
void ReplaceObject() {
    ExprSwapTop(1);
    PopEntry();
    ExprLoad(ExprStackTop());
}

}  // namespace

void ExprQualifyMember() {
    ExprStackItem *name = ExprStackEntry(0);
    if (!(name->flags & kExprIsName)) ReportError(0, LiteralId::ExpectingAName);
    LookupItem item = name->v.lookup;
    CountedChars written{item.name, item.name_length};
    ExprStackItem *below = ExprStackEntry(1);
    ExprLoad(below);
    if (below->info.kind == kTypeFunction && (below->flags & kExprIsLocation) && below->v.location.count == 1 &&
        !LocationInDebugger(below->v.location.piece[0])) {
        QualifyByRoutine(name, below);
        return ReplaceObject();
    }
    if (QualifyRegisterPart(name, below)) return ReplaceObject();
    ExprStackItem *object = LoadedObject(written);
    GiveObjectContext(name, object);
    SymLookupResultEntry *results = nullptr;
    bool found = LookupSymbolWithPatterns(kScopeType, object->type, true, &item, name->context, &results);
    if (found) BindFound(name, SymLookupResultHandle(results));
    DIPFreeLookupResults(&results);
    if (!found) ReportError(0, LiteralId::UnknownSymbol, written);
    ReplaceObject();
}

void ExprPushMember(const DipSymHandle *member) {
    ExprStackItem *e = PushEmpty();
    LoadedObject(CountedChars{"", 0});
    GiveObjectContext(e, ExprStackEntry(1));
    BindFound(e, member);
    ReplaceObject();
}

namespace {

struct TypeSearch {
    LookupItem *item;
    LocationContext *context;
    SymLookupResultEntry **results;
    bool found;
};

DipWalkResult TypeInModule(DipModHandle module, void *data) {
    auto *search = static_cast<TypeSearch *>(data);
    DIPFreeLookupResults(search->results);
    search->found = LookupSymbolWithPatterns(kScopeModule, &module, true, search->item, search->context, search->results);
    return search->found ? 1 : 0;
}

// Binds the entry to the type the item names, looked up as a type name
// unless the item asks for a tag; false when the readers know none.
bool BindTypeNamed(ExprStackItem *e, LookupItem item) {
    if (((item.flags & kLookupKindMask) >> kLookupKindShift) == kLookupAny)
        item.flags = static_cast<uint16_t>(item.flags | (kLookupType << kLookupKindShift));
    LocationContext *context = EnsureOwnContext(e);
    SymLookupResultEntry *results = nullptr;
    AddressRecord at = context->execution;
    bool found = LookupSymbolWithPatterns(kScopeAddress, &at, true, &item, context, &results);
    // Type names belong to modules: outside every module (before the program
    // runs, in a library without information) each module is asked in turn.
    DipModHandle here = 0;
    if (!found && AddrToMod(at, &here) == kSearchNone) {
        TypeSearch search{&item, context, &results, false};
        DIPWalkModList(0, TypeInModule, &search);
        found = search.found;
    }
    DipSymInfo info;
    if (found) {
        DipSymHandle *symbol = SymLookupResultHandle(results);
        found = DIPSymInfo(symbol, context, &info) == 0 && info.kind() == kSymKindType &&
                DIPSymType(symbol, e->type_storage) == 0;
    }
    DIPFreeLookupResults(&results);
    // A name whose type the reader cannot describe (a register's, which the
    // debugger's own table answers) names no type: "(ebp)" stays a value.
    TypeInfoRecord described;
    if (!found || DIPTypeInfo(reinterpret_cast<DipTypeHandle *>(e->type_storage), context, &described) != 0) return false;
    e->type = e->type_storage;
    e->info = described;
    e->flags = kExprIsLocation;  // a type entry, as the base types are pushed
    return true;
}

// The names gcc gives C's base types in its debug information.
const char *BaseTypeName(const TypeInfoRecord &t) {
    static const struct {
        TypeInfoRecord type;
        const char *name;
    } kNames[] = {
        {{1, kTypeInteger, kModSigned}, "char"},        {{1, kTypeInteger, kModUnsigned}, "unsigned char"},
        {{2, kTypeInteger, kModSigned}, "short int"},   {{2, kTypeInteger, kModUnsigned}, "short unsigned int"},
        {{4, kTypeInteger, kModSigned}, "int"},         {{4, kTypeInteger, kModUnsigned}, "unsigned int"},
        {{8, kTypeInteger, kModSigned}, "long long int"}, {{8, kTypeInteger, kModUnsigned}, "long long unsigned int"},
        {{4, kTypeReal, 0}, "float"},                   {{8, kTypeReal, 0}, "double"},
    };
    for (const auto &n : kNames)
        if (n.type.size == t.size && n.type.kind == t.kind && n.type.modifier == t.modifier) return n.name;
    return nullptr;
}

}  // namespace

bool ExprTypeName() {
    ExprStackItem *e = ExprStackTop();
    if (!(e->flags & kExprIsName)) return false;
    return BindTypeNamed(e, e->v.lookup);
}

bool ExprReaderBaseType(ExprStackItem *e) {
    const char *name = BaseTypeName(e->info);
    if (name == nullptr) return false;
    LookupItem item;
    item.name = name;
    item.name_length = static_cast<uint16_t>(std::strlen(name));
    item.flags = kLookupCaseSensitive;
    return BindTypeNamed(e, item);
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
