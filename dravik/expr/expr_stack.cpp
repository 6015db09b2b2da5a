// The expression value stack: entries, marks, pushes, loading and values.
#include "dravik/h/expr_stack.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "dravik/expr/expr_typed.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/memory.h"
#include "dravik/h/scanner.h"
#include "dravik/h/symlookup_names.h"
#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"

namespace {

// The fixed bottom of the stack. It is static and not counted in g_entries, and its mark flag lets
// the searches for a mark end here.
ExprStackItem g_base = [] {
    ExprStackItem b;
    b.flags = kExprIsMark;
    return b;
}();
// The current top, which need not be the newest entry: after ExprMoveTop or ExprStackEntry-based
// moves, entries above it stay linked through up.
ExprStackItem *g_top = &g_base;
// At 0, ExprRValue turns a dereferenced location into its address; at any other value it reads the
// content. ExprValueMode hands out a reference so callers can change it.
int g_value_mode = 1;
unsigned g_default_int = 0;
size_t g_entries = 0;

// No sound expression needs more entries than this; a grammar that pushes
// without end stops here instead of exhausting the heap.
constexpr size_t kMaxEntries = 4096;


// Gives up what the entry owns: its text, its share of the context and its block, which also holds
// the type and symbol storage. It does not touch the links, so Unlink must come first.
void FreeEntry(ExprStackItem *e) {
    if (e == &g_base) return;
    g_entries--;
    MemFree(e->string_text);
    if (e->context != nullptr && --e->context->references == 0) MemFree(e->context);
    // The entry was built by placement new inside a MemAlloc block, so it is destroyed by hand and
    // the block released separately.
    e->~ExprStackItem();
    MemFree(e);
}

uint16_t HandleBytes(uint16_t kind) {
    uint16_t n = DIPHandleBytes(kind);
    return n < 16 ? 16 : n;
}

// Entry, type handle and symbol handle share one zeroed block, in that order, so one MemFree
// releases them together. The entry comes back unlinked.
ExprStackItem *NewEntry() {
    if (g_entries >= kMaxEntries) ExprFail(kErrLocation, LiteralId::ExpressionTooComplexToEvaluate);
    size_t type_bytes = HandleBytes(kHandleType);
    size_t sym_bytes = HandleBytes(kHandleSymbol);
    // Rounds the entry's size up to a multiple of 16, so the type handle starts on a 16-byte step
    // within the block: a size of 200 would become 208.
    size_t head = (sizeof(ExprStackItem) + 15) & ~size_t{15};
    void *block = MemAlloc(head + type_bytes + sym_bytes);
    if (block == nullptr) ExprFail(0, LiteralId::NotEnoughMemoryToEvaluateExpression);
    std::memset(block, 0, head + type_bytes + sym_bytes);
    auto *e = new (block) ExprStackItem();
    g_entries++;
    e->type_storage = reinterpret_cast<DipTypeHandle *>(static_cast<uint8_t *>(block) + head);
    e->symbol_storage = reinterpret_cast<DipSymHandle *>(static_cast<uint8_t *>(block) + head + type_bytes);
    return e;
}

// Links e directly above the top and makes it the top.
void LinkAboveTop(ExprStackItem *e) {
    e->down = g_top;
    // Entries already above the old top are kept and end up above e, so a push after ExprMoveTop
    // inserts in the middle of the list.
    e->up = g_top->up;
    if (g_top->up != nullptr) g_top->up->down = e;
    g_top->up = e;
    g_top = e;
}

void Unlink(ExprStackItem *e) {
    if (e->down != nullptr) e->down->up = e->up;
    if (e->up != nullptr) e->up->down = e->down;
    // When the top itself goes, the entry below becomes the top. The links of e are left as they
    // were, so it must be freed or relinked afterwards.
    if (g_top == e) g_top = e->down;
}

ExprStackItem *Newest() {
    ExprStackItem *e = g_top;
    while (e->up != nullptr) e = e->up;
    return e;
}

void SetInteger(ExprStackItem *e, uint64_t value, const TypeInfoRecord &info) {
    e->info = info;
    e->v.integer = value;
}

}  // namespace

// Does not return: it throws to the innermost frame or, when there is none to catch it, ends the
// process.
void ExprUnwind() {
    if (InnermostFrame() != nullptr) throw SpawnUnwind{InnermostFrame()};
    std::abort();
}

void ExprFail(unsigned flags, LiteralId id) {
    ReportError(flags, id);
    ExprUnwind();
}

ExprStackItem *ExprStackTop() { return g_top; }
ExprStackItem *ExprStackBase() { return &g_base; }
int &ExprValueMode() { return g_value_mode; }

// A size set by SetDefaultIntegerSize wins. Otherwise the architecture's default type is used if
// it is a 16-bit or 32-bit integer, and 4 bytes if not.
unsigned DefaultIntegerSize() {
    if (g_default_int != 0) return g_default_int;
    MadTypeHandle t = MADTypeDefault(0, 0, nullptr, nullptr);
    if (t != kMadNoType && t != 0) {
        MadTypeInfoRecord info;
        MADTypeInfo(t, &info);
        if (info.kind == kMadTypeInteger && (info.bits == 16 || info.bits == 32)) return info.bits / 8;
    }
    return 4;
}

// Passing 0 drops the override and goes back to the architecture's default.
void SetDefaultIntegerSize(unsigned bytes) { g_default_int = bytes; }

// Picks the narrowest type that holds the value, but not below the default size. With default 2,
// 0x7FFF is signed 2 bytes, 0x8000 unsigned 2 and 0x10000 signed 4; with default 4, 0x8000 is
// signed 4. From 0x80000000 it is unsigned 4, and from 0x100000000 signed 8 until the top bit is
// set. The tests run from large to small, so their order matters.
TypeInfoRecord LiteralType(uint64_t value, unsigned default_int) {
    TypeInfoRecord t;
    t.kind = kTypeInteger;
    if (static_cast<int64_t>(value) < 0) t = {8, kTypeInteger, kModUnsigned};
    else if ((value >> 32) != 0) t = {8, kTypeInteger, kModSigned};
    else if (value >= 0x80000000u) t = {4, kTypeInteger, kModUnsigned};
    else if (default_int > 2 || value >= 0x10000) t = {4, kTypeInteger, kModSigned};
    else if (value <= 0x7FFF) t = {2, kTypeInteger, kModSigned};
    else t = {2, kTypeInteger, kModUnsigned};
    return t;
}

ExprStackItem *PushEmpty() {
    ExprStackItem *e = NewEntry();
    LinkAboveTop(e);
    return e;
}

void PushLiteral64(uint64_t value) {
    ExprStackItem *e = PushEmpty();
    SetInteger(e, value, LiteralType(value, DefaultIntegerSize()));
    e->flags = kExprIsConstant;
}

void PushInt(int32_t value) { PushLiteral64(static_cast<uint64_t>(static_cast<int64_t>(value))); }

void PushReal(long double value) {
    ExprStackItem *e = PushEmpty();
    e->info = {10, kTypeReal, 0};
    e->v.real[0] = value;
    e->flags = kExprIsConstant;
}

// Unlike PushLiteral64, this keeps the type at 8 signed bytes whatever the value, and does not
// mark the entry constant.
void PushI64(int64_t value) { SetInteger(PushEmpty(), static_cast<uint64_t>(value), {8, kTypeInteger, kModSigned}); }

void PushBool(uint16_t value) { SetInteger(PushEmpty(), value, {1, kTypeBoolean, kModUnsigned}); }

void PushAddr(AddressRecord address) {
    ExprStackItem *e = PushEmpty();
    e->info = {6, kTypeAddress, kModFar};
    e->v.address = address;
}

void PushLocation(const TypeInfoRecord *info, const LocationList &location) {
    ExprStackItem *e = PushEmpty();
    // Without info the kind stays 0, and ExprRValueCore then leaves the entry as a location
    // instead of reading it.
    if (info != nullptr) e->info = *info;
    e->v.location = location;
    e->flags = kExprIsLocation;
}

// Copies the text, so the caller keeps its own. The size leaves out the closing zero, and the
// location refers to the entry's copy, which must live as long as the entry.
void PushStringText(const char *text, size_t length) {
    ExprStackItem *e = PushEmpty();
    e->info = {static_cast<uint32_t>(length), kTypeString, 0};
    e->string_text = static_cast<char *>(MemAlloc(length + 1));
    if (e->string_text == nullptr) ExprFail(0, LiteralId::NotEnoughMemoryToEvaluateExpression);
    if (length > 0) std::memcpy(e->string_text, text, length);
    e->string_text[length] = '\0';
    LocationCreateDebugger(&e->v.location, e->string_text);
    e->flags = kExprIsConstant;
}

void PushString() {
    CountedChars s = QuotedString();
    PushStringText(s.text, s.length);
    // Released only after PushStringText has made its copy. If that call unwinds, ExprStackReset
    // does this release instead.
    FreeQuotedString();
}

void PushTypeInfo(const TypeInfoRecord &info) {
    ExprStackItem *e = PushEmpty();
    e->info = info;
    e->flags = kExprIsLocation;
}

// Counts from the current top: 0 is the top, 2 is two entries below, -1 is one above. Marks count
// as entries, and the base itself can be returned.
ExprStackItem *ExprStackEntry(int n) {
    ExprStackItem *e = g_top;
    for (; n > 0; n--) {
        if (e->down == nullptr) ReportError(kErrInternal, LiteralId::InternalError3);
        e = e->down;
    }
    for (; n < 0; n++) {
        if (e->up == nullptr) ReportError(kErrInternal, LiteralId::InternalError4);
        e = e->up;
    }
    return e;
}

// Moves only the pointer. Entries above the new top stay linked and owned by the stack.
void ExprMoveTop(int n) { g_top = ExprStackEntry(n); }

// Exchanges the places of the top and the entry n below. The nodes are relinked and not copied, so
// pointers held to either entry still see the same contents.
void ExprSwapTop(int n) {
    if (n == 0) return;
    ExprStackItem *a = g_top;
    ExprStackItem *b = ExprStackEntry(n);
    if (b == &g_base || (b->flags & kExprIsMark)) ReportError(kErrInternal, LiteralId::InternalError3);
    // Exchange the two entries' places by swapping their contents' owners:
    // relinking b at a's place and a at b's place.
    ExprStackItem *b_down = b->down, *b_up = b->up;
    ExprStackItem *a_down = a->down, *a_up = a->up;
    // Neighbours need their own case, since the general relinking would make b its own down link.
    // From x, b, a it makes x, a, b, with b as the top.
    if (b_up == a) {  // neighbours
        b->down = a;
        b->up = a_up;
        a->down = b_down;
        a->up = b;
        if (b_down != nullptr) b_down->up = a;
        if (a_up != nullptr) a_up->down = b;
    } else {
        b->down = a_down;
        b->up = a_up;
        a->down = b_down;
        a->up = b_up;
        if (b_down != nullptr) b_down->up = a;
        if (b_up != nullptr) b_up->down = a;
        if (a_down != nullptr) a_down->up = b;
        if (a_up != nullptr) a_up->down = b;
    }
    g_top = b;
}

void ExprDupTop() {
    ExprStackItem *from = g_top;
    // Marks hold no value, so the copy is taken from the nearest real entry below them.
    while (from->flags & kExprIsMark) {
        if (from->down == nullptr) ReportError(kErrInternal, LiteralId::InternalError3);
        from = from->down;
    }
    if (from->string_text != nullptr && from->info.size >= 65535) ExprFail(0, LiteralId::NotEnoughMemoryToEvaluateExpression);
    ExprStackItem *copy = PushEmpty();
    // The fields are copied one by one and the copy keeps its own storage pointers. Sharing them
    // would leave the copy pointing into a block that is freed with the original.
    DipTypeHandle *type_storage = copy->type_storage;
    DipSymHandle *symbol_storage = copy->symbol_storage;
    ExprStackItem *down = copy->down, *up = copy->up;
    copy->info = from->info;
    copy->flags = from->flags;
    copy->v = from->v;
    copy->string_start = from->string_start;
    std::memcpy(static_cast<void *>(type_storage), from->type_storage, HandleBytes(kHandleType));
    std::memcpy(static_cast<void *>(symbol_storage), from->symbol_storage, HandleBytes(kHandleSymbol));
    copy->type = from->type != nullptr ? type_storage : nullptr;
    copy->down = down;
    copy->up = up;
    // Cleared first so that ShareContext sees a new holder and counts the extra reference.
    copy->context = nullptr;
    ShareContext(from, copy);
    if (from->string_text != nullptr && from->info.size > 0) {
        // The text is copied from its beginning, including the part before string_start: start 2
        // and size 5 copy 7 characters. The location is then moved to the same distance into the
        // new text, so popping the original does not affect the copy.
        copy->string_text = DupStringN(from->string_text, from->info.size + from->string_start);
        if (copy->string_text == nullptr) ExprFail(0, LiteralId::NotEnoughMemoryToEvaluateExpression);
        // The copy's location points into its own characters.
        if (copy->v.location.count > 0 && LocationInDebugger(copy->v.location.piece[0]))
            copy->v.location.piece[0].memory =
                copy->string_text + (static_cast<char *>(from->v.location.piece[0].memory) - from->string_text);
    }
}

// Removes the current top only, so entries above it remain. The base can't be popped.
void PopEntry() {
    if (g_top == &g_base) ReportError(kErrInternal, LiteralId::InternalError4);
    ExprStackItem *e = g_top;
    Unlink(e);
    FreeEntry(e);
}

// Opens a nested level. The mark goes above the newest entry and not above the current top, so
// entries left above a moved top are not disturbed. The old top is kept in the mark for
// ExprUnmark.
void ExprMark() {
    ExprStackItem *newest = Newest();
    ExprStackItem *saved = g_top;
    g_top = newest;
    ExprStackItem *mark = PushEmpty();
    mark->flags = kExprIsMark;
    mark->v.saved_top = saved;
}

// Closes the newest level. With discard, everything above the mark is freed and the old top comes
// back. Without it, those entries stay as results and only the mark is taken out.
void ExprUnmark(bool discard) {
    ExprStackItem *mark = Newest();
    while (mark != &g_base && !(mark->flags & kExprIsMark)) mark = mark->down;
    if (mark == &g_base) ReportError(kErrInternal, LiteralId::InternalError4);
    if (discard) {
        while (mark->up != nullptr) {
            ExprStackItem *e = mark->up;
            Unlink(e);
            FreeEntry(e);
        }
        g_top = mark->v.saved_top;
    } else if (g_top == mark) {
        g_top = mark->down;
    }
    // Read out before FreeEntry, because it lives in the mark. The final assignment is needed
    // after Unlink, which may have moved the top to the entry below the mark.
    ExprStackItem *saved = mark->v.saved_top;
    Unlink(mark);
    FreeEntry(mark);
    if (discard) g_top = saved;
}

// Clears the current level, down to the newest mark or the base. A mark found there survives and
// becomes the top, so the outer level's entries are untouched and its ExprUnmark still finds it.
void ExprStackReset() {
    ExprStackItem *floor = Newest();
    while (floor != &g_base && !(floor->flags & kExprIsMark)) floor = floor->down;
    while (floor->up != nullptr) {
        ExprStackItem *e = floor->up;
        Unlink(e);
        FreeEntry(e);
    }
    g_top = floor;
    FreeQuotedString();
}

// Counts from the current top down, marks included; entries above a moved top are not counted.
size_t ExprStackDepth() {
    size_t n = 0;
    for (ExprStackItem *e = g_top; e != &g_base; e = e->down) n++;
    return n;
}

// Makes both entries hold the same counted context. The new one is counted before the old one is
// dropped, and a context is freed when its last holder lets go. A null source simply clears the
// target's.
void ShareContext(ExprStackItem *from, ExprStackItem *to) {
    if (from == to || from->context == to->context) return;
    LocationContext *c = from->context;
    if (c != nullptr) c->references++;
    if (to->context != nullptr && --to->context->references == 0) MemFree(to->context);
    to->context = c;
}

// Finishes an operation: the result is constant only if both operands are, and it takes the right
// operand's context, or the left's if the right has none. One entry may serve as both operands
// only if it is also the result, as it would otherwise be freed twice.
void ExprResultOf(ExprStackItem *result, ExprStackItem *left, ExprStackItem *right) {
    bool constant = (left->flags & kExprIsConstant) && (right->flags & kExprIsConstant);
    result->flags = static_cast<uint8_t>((result->flags & ~kExprIsConstant) | (constant ? kExprIsConstant : 0));
    ExprStackItem *with = right->context != nullptr ? right : (left->context != nullptr ? left : nullptr);
    // Must come before the operands are freed, since one of them may hold the last reference to
    // the context.
    if (with != nullptr) ShareContext(with, result);
    for (ExprStackItem *e : {left, right}) {
        if (e == result) continue;
        Unlink(e);
        FreeEntry(e);
    }
}

// ---- loading

namespace {
void ReadLocationValue(ExprStackItem *e);
}  // namespace

// A reference (C++'s int &) stands for what it refers to: the place it
// holds the address of, in the referenced type.
static void FollowReference(ExprStackItem *e) {
    if (!(e->flags & kExprIsLocation) || e->type == nullptr || e->info.kind != kTypePointer ||
        !(e->info.modifier & kModReference))
        return;
    // First the address stored in the reference is read into v, then the entry becomes a location
    // at that address. The type is required above because it tells what is referred to.
    ReadLocationValue(e);
    ExprBecomeTypedLocation(e, e->v.address);
}

// Turns a name into what it stands for. A symbol takes precedence: the text is tried as a number
// only when no symbol resolves, and only for a bare name without scope or qualifiers. The result
// may still be a location, whose content ExprRValueCore reads.
void ExprLoad(ExprStackItem *entry) {
    if (entry->flags & kExprIsName) {
        if (!ExprResolveName(entry)) {
            const LookupItem &item = entry->v.lookup;
            uint64_t number = 0;
            bool plain = item.scope == nullptr && item.qualifiers == 0 && item.item_kind == 0 &&
                         !(entry->flags & kExprNameQualified);
            if (plain && ParseNumberText(item.name, item.name_length, &number)) {
                // Replaces all the flags, so the entry stops being a name and is not looked up
                // again.
                entry->flags = kExprIsConstant;
                SetInteger(entry, number, LiteralType(number, DefaultIntegerSize()));
                return;
            }
            ReportError(0, LiteralId::UnknownSymbol, CountedChars{item.name, item.name_length});
        }
    }
    ExprBindSymbolValue(entry);
    FollowReference(entry);
}

void ExprLoadTop() { ExprLoad(g_top); }

namespace {

// Reads the entry's location into its value by type.
void ReadLocationValue(ExprStackItem *e) {
    uint8_t raw[24] = {};
    uint32_t size = e->info.size;
    // Keeps the copy below within raw, which has 24 bytes.
    if (size > 20) ReportError(0, LiteralId::IllegalTypeConversion);
    LocationList scratch;
    LocationCreateDebugger(&scratch, raw);
    bool sign = IsIntegerKind(e->info.kind) && !IsUnsignedModifier(e->info.modifier);
    if (LocationCopy(scratch, e->v.location, size, sign) != 0) ReportError(0, LiteralId::CannotReadSymbolValue);
    ValueFromRaw(e, raw);
}

void BecomeAddressOfFirstPiece(ExprStackItem *e) {
    // The address is taken out before v.address is written, as both belong to v. A place in the
    // debugger's own memory has no program address and gives the null address.
    AddressRecord a = e->v.location.count > 0 && !LocationInDebugger(e->v.location.piece[0])
                          ? e->v.location.piece[0].address
                          : NullAddress;
    e->v.address = a;
    e->info = {6, kTypeAddress, kModFar};
    e->type = nullptr;
}

}  // namespace

// Replaces a location by its content, according to kind. Functions and labels become addresses,
// arrays become a pointer or address, and strings are copied in. Structures, void and entries
// without a kind stay locations. An entry that is already a value is only loaded.
void ExprRValueCore(ExprStackItem *e) {
    ExprLoad(e);
    if (e->flags & kExprIsLocation) {
        switch (e->info.kind) {
            case kTypeFunction:
            case kTypeLabel: BecomeAddressOfFirstPiece(e); break;
            case kTypeArray:
                // An array with its reader's type is a pointer to its first
                // element, so that arithmetic on it steps by the element.
                if (e->type != nullptr && e->v.location.count == 1 && !LocationInDebugger(e->v.location.piece[0]))
                    ExprDecayArray(e);
                else
                    BecomeAddressOfFirstPiece(e);
                break;
            case kTypeString: {
                uint32_t n = e->info.size;
                char *text = static_cast<char *>(MemAlloc(n + 1));
                if (text == nullptr) ExprFail(0, LiteralId::NotEnoughMemoryToEvaluateExpression);
                text[n] = '\0';
                LocationList to;
                LocationCreateDebugger(&to, text);
                if (n > 0 && LocationCopy(to, e->v.location, n, false) != 0) {
                    // The new text has no owner yet, so it is released before the error is
                    // reported.
                    MemFree(text);
                    ReportError(0, LiteralId::CannotReadSymbolValue);
                }
                // The old text goes only after the copy, because the location just read may point
                // into it.
                MemFree(e->string_text);
                e->string_text = text;
                e->v.location = to;
                e->string_start = 0;
                // A string value stays a one-piece location in debugger memory.
                e->flags &= static_cast<uint8_t>(~kExprDerefDone);
                // Returns early to keep the location flag, which the common end would clear.
                return;
            }
            default:
                if (e->info.kind == 0 || e->info.kind == kTypeVoid || e->info.kind == kTypeStruct) return;
                ReadLocationValue(e);
                break;
        }
        e->flags &= static_cast<uint8_t>(~(kExprIsLocation | kExprDerefDone));
    }
}

void ExprRValue(ExprStackItem *e) {
    ExprLoad(e);
    // In mode 0 a dereferenced place yields where it is and not what it holds. Without
    // kExprDerefDone, the content is read in this mode too.
    if (g_value_mode == 0 && (e->flags & kExprIsLocation) && (e->flags & kExprDerefDone)) {
        BecomeAddressOfFirstPiece(e);
        e->flags &= static_cast<uint8_t>(~(kExprIsLocation | kExprDerefDone));
        return;
    }
    // Structures and arrays are passed on as they are, so an array is not turned into a pointer
    // here, though ExprRValueCore would do so.
    if (e->info.kind == kTypeStruct || e->info.kind == kTypeArray) return;
    g_value_mode++;
    // Restores the mode in a destructor, so it is also lowered when an error unwinds through
    // ExprRValueCore by exception.
    struct Lower {
        ~Lower() { g_value_mode--; }
    } lower;
    ExprRValueCore(e);
}
