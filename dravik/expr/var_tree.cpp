// The variables model: trees of expression nodes, evaluated on the
// expression stack path by path, opened into members, elements and
// targets, with value texts, tree marks and scope trees.
#include "dravik/expr/var_tree.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dravik/expr/expr_typed.h"
#include "dravik/expr/type_display.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_natural.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/input.h"
#include "dravik/h/memory.h"
#include "dravik/h/opers_ops.h"
#include "dravik/h/print_command.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/replay.h"
#include "dravik/h/scanner.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/symlookup_names.h"
#include "dravik/h/ui_services.h"
#include "hosting/dip_manager.h"

// Keeps trees of variables for display. A node's value is found by pushing its path, from the
// top-level expression down, on the expression stack inside Quietly, which turns an error into a
// failed result and a text in g_error. VarNodeExpand builds children from that value and
// VarNodeCollapse sets them aside for reuse; value texts and tree marks are cached behind flags
// that VarTreeInvalidate clears. A structure's type passes through g_struct_type to
// RecordStructType, which finds the shared display record. Scope trees keep a block of nodes per
// scope, with the tree's top pointing into the current one.
struct VarScopeBlock {
    VarScopeBlock *next;
    DipScopeBlock scope;
    VarNode *nodes;
    uint32_t sequence;
};

namespace {

// Bounds names, character texts and the full expression text alike.
constexpr size_t kTextSize = 512;
constexpr uint32_t kMaxElements = 1000;
// A path from a top-level node is evaluated step by step for every row: a
// list that points back at itself could be opened without end, each level
// dearer than the one before. Past this depth a node does not open.
constexpr unsigned kMaxDepth = 200;
constexpr uint8_t kSourceName = 1;
constexpr uint16_t kTemplateParens = 0x1000, kTemplateDeref = 0x1001, kTemplateMember = 0x1002,
                   kTemplatePtrMember = 0x1003, kTemplateElement = 0x1004;
constexpr const char *kStaleText = "????????";
constexpr const char *kThis = "this";
constexpr const char *kThisObject = "*this";

// VarLastError hands out a pointer into this string, so it is good until the next message is
// stored.
std::string g_error;
uint32_t g_sequence = 0;

// The copy is released with MemFree, for node texts by FreeNodes.
char *Dup(const char *text, size_t length) {
    auto *copy = static_cast<char *>(MemAllocOrFail(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

VarNode *NewNode(VarNode *parent, uint8_t kind) {
    auto *n = static_cast<VarNode *>(MemAllocOrFail(sizeof(VarNode)));
    // Zeroing makes the links null and clears the flags, so a new node counts as closed, with no
    // cached text.
    std::memset(n, 0, sizeof *n);
    n->parent = parent;
    n->kind = kind;
    // Elements and targets keep this inherited record until their own structure type is known;
    // OpenChildren resets it for members and base-class parts.
    if (parent != nullptr) n->display = parent->display;
    return n;
}

// Frees n together with the siblings after it, so whoever drops a single node must cut its next
// link first. Display records are shared and stay.
void FreeNodes(VarNode *n) {
    while (n != nullptr) {
        VarNode *next = n->next;
        FreeNodes(n->shown);
        FreeNodes(n->saved);
        MemFree(n->value_text);
        MemFree(n->type_name);
        MemFree(n->text);
        MemFree(n->symbol);
        MemFree(n);
        n = next;
    }
}

void Append(VarNode **list, VarNode *n) {
    while (*list != nullptr) list = &(*list)->next;
    *list = n;
}

// Counts the node itself, so a top-level node has depth 1.
unsigned Depth(const VarNode *n) {
    unsigned d = 0;
    for (; n != nullptr; n = n->parent) ++d;
    return d;
}

// Runs an evaluation with its errors kept out of sight: a failed node is
// marked stale, the window goes on. The command input is held back behind
// a barrier, so an error leaves queued commands alone.
template <class F>
bool Quietly(F &&work) {
    ErrorSwitches saved = ErrorState();
    ErrorState().capture = true;
    ErrorState().keep_radix = true;
    // Both the error switches and the radix are put back on either outcome, because an error ends
    // SpawnCall and does not pass through this function.
    uint8_t radix = CurrentRadix();
    PushInputBarrier();
    InputStackEntry *barrier = InputTop();
    int failed = SpawnCall([&] { work(); });
    // An error may already have taken the barrier away; popping without the test could then remove
    // an entry that belongs to someone else.
    if (InputTop() == barrier) PopInput();
    ErrorState() = saved;
    SetCurrentRadix(radix);
    // Copied at once, since the buffer is shared.
    if (failed) g_error = SharedWorkBuffer();
    return failed == 0;
}

// Pushes the value of a node: its path from the top-level node, one step
// per level.
void PushValue(const VarNode *n) {
    // Leaves one entry, which the caller pops. For the member x of what p points to, the steps are
    // p, the dereference, then x. Errors leave through the caller's Quietly, so a call has to be
    // made inside one.
    switch (n->kind) {
    case kVarExpression: {
        // Parsed, not made a value: the row's location is kept for its
        // memory and for the children opened from it.
        ScanTextScope scope(n->text);
        ParseWithMode(1);
        ExprLoad(ExprStackTop());
        // Refuses a text that is a valid expression followed by something else.
        if (!AtEndOfCommand()) ReportError(0, LiteralId::ExpectingEndOfCommand);
        return;
    }
    case kVarMember:
        PushValue(n->parent);
        // The stored handle selects the member, so no lookup by name is needed here.
        ExprPushMember(reinterpret_cast<const DipSymHandle *>(n->symbol));
        return;
    case kVarElement:
        PushValue(n->parent);
        // The index is the program's own, counted from the array's low bound and not from the
        // first child.
        PushInt(n->element_index);
        OpSubscript();
        return;
    case kVarTarget:
        PushValue(n->parent);
        OpDeref(0, 0, 0);
        return;
    default:
        // A base-class part adds no step: its members are reached from the structure that encloses
        // it.
        PushValue(n->parent);
        return;
    }
}

// One-byte integers count as characters too.
bool IsCharType(const ExprStackItem *e) { return e->info.kind == kTypeChar || (e->info.kind == kTypeInteger && e->info.size == 1); }

// The base (pointee or element) entry of the top, pushed above it.
bool TopBaseIsChar() {
    // The base type is taken on a copy, so the caller's entry keeps its own type.
    ExprDupTop();
    ExprStackItem *e = ExprStackTop();
    ExprTakeBaseType(e);
    bool is_char = IsCharType(e);
    PopEntry();
    return is_char;
}

// Characters from a pointer or array on the top until a zero, at most
// the buffer's worth; the top stays.
std::string CharactersAtTop(uint32_t limit) {
    std::string text = "\"";
    // Stopping at 504 leaves room for the last step: a character adds at most two bytes, from 503
    // to 505, and the closing quote makes 506, still under kTextSize.
    for (uint32_t i = 0; i < limit && text.size() < kTextSize - 8; ++i) {
        // Subscripting uses up the copy, which leaves the pointer or array itself for the next
        // round.
        ExprDupTop();
        PushInt(static_cast<int32_t>(i));
        OpSubscript();
        ExprRValue(ExprStackTop());
        char c = static_cast<char>(ExprStackTop()->v.integer & 0xFF);
        PopEntry();
        if (c == '\0') break;
        // Quotes and backslashes are escaped so that the closing quote stays unmistakable.
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    return text + "\"";
}

// The type handle of the last structure evaluated, for its name.
std::vector<uint8_t> g_struct_type;

// What an evaluation found out about a node.
void NoteValue(VarNode *n, ExprStackItem *e) {
    n->value_kind = e->info.kind;
    // For other kinds g_struct_type keeps its former content, which is why VarNodeValueText clears
    // it before evaluating.
    if (n->value_kind == kTypeStruct && e->type != nullptr) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(e->type);
        // The handle is copied byte by byte so that it is still there after the stack entry has
        // been popped.
        g_struct_type.assign(bytes, bytes + DIPHandleBytes(kHandleType));
    }
}

// A structure type with the names in front of it followed down to the
// structure itself, so that two routes to one type compare equal.
std::vector<uint8_t> StructureItself(const uint8_t *handle) {
    size_t size = DIPHandleBytes(kHandleType);
    std::vector<uint8_t> now(handle, handle + size), base(size);
    // The limit ends the search even if the type names refer to one another in a circle.
    for (int steps = 0; steps < 16; ++steps) {
        auto *from = reinterpret_cast<DipTypeHandle *>(now.data());
        auto *to = reinterpret_cast<DipTypeHandle *>(base.data());
        TypeInfoRecord info;
        // Stops where there is no base, where the base is no structure, or where it equals the
        // type in hand; the result is then the last handle accepted.
        if (DIPTypeBase(from, to, nullptr, nullptr) != 0 || DIPTypeInfo(to, nullptr, &info) != 0 ||
            info.kind != kTypeStruct || DIPTypeCmp(from, to) == 0)
            break;
        now = base;
    }
    return now;
}

// Whether a type name of the program names the type.
bool NamesType(const std::string &name, std::vector<uint8_t> &type) {
    std::vector<uint8_t> wanted = StructureItself(type.data());
    bool same = false;
    // Failed attempts are normal here and would otherwise replace the message of a real error.
    std::string saved = g_error;
    for (const char *tag : {"struct ", "union ", ""}) {
        // For "point" the tries are "(struct point *)0", "(union point *)0" and "(point *)0". The
        // pointer is stripped to its base type and not followed, so the target at zero is not
        // needed.
        std::string cast = std::string("(") + tag + name + " *)0";
        Quietly([&] {
            ScanTextScope scope(cast.c_str());
            EvalExpr();
            ExprStackItem *e = ExprStackTop();
            ExprTakeBaseType(e);
            if (e->type != nullptr) {
                std::vector<uint8_t> named = StructureItself(reinterpret_cast<const uint8_t *>(e->type));
                // Both sides were reduced by StructureItself, so a type name and the tag it stands
                // for match.
                same = DIPTypeCmp(reinterpret_cast<DipTypeHandle *>(named.data()),
                                  reinterpret_cast<DipTypeHandle *>(wanted.data())) == 0;
            }
            PopEntry();
        });
        if (same) break;
    }
    g_error = saved;
    return same;
}

// The name of a structure type: the reader's, or, where the reader names
// types only by their type-name symbols (the own format), the structure
// record whose name is a type name of this type.
std::string StructTypeName(std::vector<uint8_t> &type, uint8_t *tag_kind) {
    char name[kTextSize] = "";
    uint16_t tag = 0;
    auto *handle = reinterpret_cast<DipTypeHandle *>(type.data());
    *tag_kind = 0;
    // An empty name counts as no answer, and the search through the display records follows.
    if (DIPTypeName(handle, 0, &tag, name, sizeof name) != 0 && name[0] != '\0') {
        *tag_kind = static_cast<uint8_t>(tag);
        return name;
    }
    // Costs up to three evaluations per record. The records are tried in creation order, and the
    // first match wins.
    for (VarTypeDisplay *d = VarTypeDisplayList(); d != nullptr; d = d->next)
        if (NamesType(d->name, type)) return d->name;
    return "";
}

// The structure's type name and display record, once per node.
void RecordStructType(VarNode *n) {
    if (n->value_kind != kTypeStruct || (n->flags & kVarTypeRecorded) || g_struct_type.empty()) return;
    // Set before the search, so a type without a name is not looked up again for every text;
    // DropChildren clears the flag.
    n->flags |= kVarTypeRecorded;
    std::vector<uint8_t> type = g_struct_type;
    std::string name = StructTypeName(type, &n->type_tag);
    if (name.empty()) return;
    n->type_name = Dup(name.data(), name.size());
    VarTypeDisplay *d = VarTypeDisplayFind(name.data(), name.size(), nullptr);
    // A target may carry a record from before. Joining the two lets a ring-wide setting made
    // through either one reach both.
    if (n->display != nullptr && n->display != d && n->kind == kVarTarget) VarTypeDisplayJoin(d, n->display);
    n->display = d;
    // The node keeps a copy, which FormatOf falls back on when no member record sets a format.
    n->format = d->format;
}

// The display record of a member within its structure's record.
VarTypeDisplay *MemberDisplay(const VarNode *n) {
    // Needs the parent's record, which exists only after the parent's value text was worked out. A
    // base-class part has no record, so members below one get null.
    if (n->kind != kVarMember || n->parent == nullptr || n->parent->display == nullptr || n->text == nullptr) return nullptr;
    // Looking up makes the record when it is missing, so even a plain query can add an unmarked
    // record.
    return VarTypeDisplayFind(n->text, std::strlen(n->text), n->parent->display);
}

uint8_t FormatOf(const VarNode *n) {
    VarTypeDisplay *m = MemberDisplay(n);
    // A member record with format 0 expresses no wish, and the node's own format applies.
    if (m != nullptr && m->format != 0) return m->format;
    return n->format;
}

// "{ a, b }" from the members marked Ontop, in the order of their records;
// each member is evaluated by itself, so one that fails gives nothing and
// the others still show.
std::string OnTopSummary(VarNode *n) {
    // The caller makes sure that n->display is not null. With x = 3 and y = 4 marked Ontop the
    // result is "{ 3, 4 }".
    std::string text = "{ ";
    bool any = false;
    for (VarTypeDisplay *m = n->display->first_member; m != nullptr; m = m->next) {
        if (!(m->flags & kDisplayOntop)) continue;
        std::string value;
        bool ok = Quietly([&] {
            // The structure is evaluated anew for each marked member, because the previous round
            // popped it or failed.
            PushValue(n);
            for (const ExprSymbolBytes &member : ExprStructMembers(ExprStackTop())) {
                char name[256];
                ExprMemberName(member, name, sizeof name);
                // A record whose name matches no member of the structure leaves value empty and is
                // passed over below.
                if (std::strcmp(name, m->name) != 0) continue;
                ExprPushMember(reinterpret_cast<const DipSymHandle *>(member.data()));
                uint8_t radix = CurrentRadix();
                if (m->format & kShowHex) SetCurrentRadix(16);
                if (m->format & kShowDecimal) SetCurrentRadix(10);
                value = NaturalValueText();
                // If the text fails before this line, Quietly restores the radix instead.
                SetCurrentRadix(radix);
                break;
            }
            // One pop suits both outcomes, because pushing a member puts it in place of its
            // structure.
            PopEntry();
        });
        if (!ok || value.empty()) continue;
        // The separator waits until a value is really there, so a failed first member leaves no
        // leading comma.
        if (any) text += ", ";
        any = true;
        text += value;
    }
    return text + " }";
}

// A structure's text is worked out after the node's own evaluation, once
// its type's record is known.
constexpr const char *kSummaryWanted = "";

std::string ValueOfTop(VarNode *n) {
    ExprStackItem *e = ExprStackTop();
    NoteValue(n, e);
    switch (e->info.kind) {
    case kTypeStruct: return kSummaryWanted;
    case kTypeArray: {
        int32_t low = 0;
        uint32_t count = 0;
        // With the string format set, the bounds are not asked for and count stays 0, so
        // CharactersAtTop gets kTextSize as its limit.
        if ((FormatOf(n) & kShowString) || (ExprArrayBounds(e, &low, &count) && TopBaseIsChar()))
            return CharactersAtTop(count != 0 ? count : kTextSize);
        return "[ array ]";
    }
    case kTypePointer:
        // The typed test comes first, since TopBaseIsChar needs a base type to take.
        if (ExprTypedPointer(e) && TopBaseIsChar()) {
            ExprRValue(e);
            // A null pointer is shown as an ordinary value, not followed for characters.
            if (e->v.address.offset != 0) {
                n->flags |= kVarCharPointer;
                return CharactersAtTop(kTextSize);
            }
        }
        return NaturalValueText();
    default: {
        uint8_t radix = CurrentRadix();
        // The node's own base is in force just for this text; on an error Quietly restores the
        // former one.
        SetCurrentRadix(static_cast<uint8_t>(VarNodeRadix(n)));
        std::string text = NaturalValueText();
        SetCurrentRadix(radix);
        return text;
    }
    }
}

void SetValueText(VarNode *n, const std::string &text) {
    MemFree(n->value_text);
    n->value_text = Dup(text.data(), text.size());
    // From here on VarNodeValueText returns this text without evaluating, until the flag is
    // cleared.
    n->flags |= kVarTextValid;
}

// A template of the language, or the C form when the language has none.
std::string Template(uint16_t token) {
    size_t length = 0;
    const char *text = LanguageTokenText(token, &length);
    // A template is a precedence character followed by its pattern, so a single character has no
    // pattern and does not count.
    if (text != nullptr && length > 1) return std::string(text, length);
    switch (token) {
    // The leading digit orders the forms: parentheses bind tightest with 9, member and element
    // access have 2, dereference has 1.
    case kTemplateParens: return "9(x)";
    case kTemplateDeref: return "1*x";
    case kTemplateMember: return "2x.y";
    case kTemplatePtrMember: return "2x->y";
    default: return "2x[y]";
    }
}

struct ExprText {
    std::string text;
    char precedence = 0x7F;

    // Wraps the text in parentheses when the new form binds tighter than the last one. With the C
    // forms, "*p" has precedence 1 and an element has 2, so subscripting gives "(*p)[3]"; two
    // dereferences are equal and give "**p".
    void Apply(uint16_t token, const std::string &y) {
        std::string t = Template(token);
        if (t[0] > precedence && !text.empty()) Fill(Template(kTemplateParens), "");
        Fill(t, y);
        precedence = t[0];
    }
    // Begins at 1 to leave out the precedence character. The pattern is read in a single pass, so
    // an x or y inside the inserted text is not replaced in turn.
    void Fill(const std::string &t, const std::string &y) {
        std::string out;
        for (size_t i = 1; i < t.size(); ++i) {
            if (t[i] == 'x') out += text;
            else if (t[i] == 'y') out += y;
            else out += t[i];
        }
        text = out;
    }
};

// Walk information of a structure's members.
constexpr uint8_t kWalkEnterBase = 1, kWalkLeaveBase = 2;
// Class-filter bits, and the base-class part's format bit "hidden".
constexpr uint8_t kFilterFunctions = 0x01, kFilterInherited = 0x02, kFilterCompiler = 0x04, kFilterPrivate = 0x08,
                  kFilterProtected = 0x10;
// Kept in the node's format byte beside the number formats, whose bits end at 0x10, so the two do
// not collide.
constexpr uint8_t kFormatBaseHidden = 0x40;
// The readers' tag kinds of a type name (as the lookup kinds of the tags).
constexpr uint8_t kTagClass = 5, kTagUnion = 6, kTagEnum = 7;
// The symbol information's byte 1 bits of a member.
constexpr uint8_t kInfoCompiler = 0x04, kInfoPrivate = 0x08, kInfoProtected = 0x10;

// The class-filter bits that describe a member: a function, made by the
// compiler, private, protected.
uint8_t MemberAttributes(const ExprSymbolBytes &member, LocationContext *context) {
    // The bits have the same values as the class filter's, which lets OpenChildren test a member
    // with one AND.
    uint8_t bits = ExprMemberIsFunction(member, context) ? kFilterFunctions : 0;
    DipSymInfo info;
    auto *sym = reinterpret_cast<DipSymHandle *>(const_cast<uint8_t *>(member.data()));
    // Without symbol information the member counts as neither private, protected nor
    // compiler-made, and stays visible under those filters.
    if (DIPSymInfo(sym, context, &info) != 0) return bits;
    if (info.kind() == kSymKindFunction || info.kind() == kSymKindCode) bits |= kFilterFunctions;
    uint8_t flags = info.bytes[1];
    if (flags & kInfoCompiler) bits |= kFilterCompiler;
    if (flags & kInfoPrivate) bits |= kFilterPrivate;
    if (flags & kInfoProtected) bits |= kFilterProtected;
    return bits;
}

// The base-class parts anywhere below a node's shown children.
std::vector<VarNode *> BaseParts(VarNode *n) {
    // Returns a separate list, so OpenChildren can move the parts' children afterwards without
    // cutting its own walk short.
    std::vector<VarNode *> out;
    for (VarNode *c = n->shown; c != nullptr; c = c->next)
        if (c->kind == kVarBaseClass) {
            out.push_back(c);
            for (VarNode *inner : BaseParts(c)) out.push_back(inner);
        }
    return out;
}

// The nearest node above that is no base-class part: its class filter
// rules the members of the base parts in between.
const VarNode *FilterOwner(const VarNode *n) {
    const VarNode *p = n->parent;
    while (p != nullptr && p->kind == kVarBaseClass) p = p->parent;
    return p;
}

// The children a node opens into, made once its value is on the top.
void OpenChildren(VarNode *n, int32_t first, int32_t last) {
    ExprStackItem *e = ExprStackTop();
    NoteValue(n, e);
    switch (e->info.kind) {
    case kTypeStruct: {
        // Without a display record the default filter decides. It is read once here, so children
        // already built do not follow a later change.
        uint8_t filter = n->display != nullptr ? n->display->class_filter : DefaultClassFilter();
        bool any = false;
        // Members of a base class go under a base-class part of their own,
        // shown open unless inherited members are filtered out.
        std::vector<VarNode *> parts{n};
        // The walk brackets a base class's members between an enter and a leave entry. The back of
        // parts is the node now receiving members, so a base within a base nests correctly.
        for (const ExprStructPart &part : ExprStructParts(e)) {
            VarNode *holder = parts.back();
            if (part.info == kWalkLeaveBase) {
                // The opened node itself stays at the bottom, so parts.back() is valid even if a
                // leave entry has no partner.
                if (parts.size() > 1) parts.pop_back();
                continue;
            }
            if (part.info == kWalkEnterBase) {
                VarNode *b = NewNode(holder, kVarBaseClass);
                b->display = nullptr;
                if (!part.symbol.empty()) {
                    char name[256];
                    ExprMemberName(part.symbol, name, sizeof name);
                    if (name[0] != '\0') b->text = Dup(name, std::strlen(name));
                }
                if (filter & kFilterInherited) b->format |= kFormatBaseHidden;
                Append(&holder->shown, b);
                parts.push_back(b);
                // A base-class part counts as something to show, even when its members are
                // filtered out.
                any = true;
                continue;
            }
            const ExprSymbolBytes &member = part.symbol;
            VarNode *c = NewNode(holder, kVarMember);
            char name[256];
            ExprMemberName(member, name, sizeof name);
            c->text = Dup(name, std::strlen(name));
            c->symbol = static_cast<uint8_t *>(MemAllocOrFail(member.size()));
            std::memcpy(c->symbol, member.data(), member.size());
            // A member's record is found by name through its parent; this field is for the
            // structure that the member itself may turn out to be.
            c->display = nullptr;
            c->member_attributes = MemberAttributes(member, e->context);
            // One shared bit is enough: a private function has bits 0x09 and is dropped by a
            // filter of 0x08. It is not linked in yet, so FreeNodes takes this node alone.
            if (c->member_attributes & filter) {
                FreeNodes(c);
                continue;
            }
            any = true;
            Append(&holder->shown, c);
        }
        // A hidden base part keeps its members aside, as a closed node does.
        for (VarNode *b : BaseParts(n))
            if (b->format & kFormatBaseHidden) {
                // The list is moved, not freed, so VarNodeToggleExpand can bring it back by a
                // swap.
                b->saved = b->shown;
                b->shown = nullptr;
            }
        // Not an error for Quietly: the user is told, and VarNodeExpand returns false because no
        // children were added.
        if (!any) {
            g_error = Literal(LiteralId::NoMembersWillBeDisplayedUsing);
            Ui().ShowInfoBox(g_error.c_str());
        }
        return;
    }
    case kTypeArray:
    case kTypePointer: {
        int32_t low = 0;
        uint32_t count = 0;
        // Callers without a range pass 0 and -1, which fails this test.
        bool range = last >= first;
        if (range) {
            low = first;
            // The difference is taken in 64 bits because two 32-bit bounds can lie further apart
            // than an int32_t holds. First 0 and last 9 give 10 elements.
            count = static_cast<uint32_t>(static_cast<int64_t>(last) - first + 1);
            n->flags |= kVarRange;
        } else if (e->info.kind == kTypePointer) {
            // A pointer without a range gets one child, its target; with a range it is treated
            // like an array.
            VarNode *t = NewNode(n, kVarTarget);
            Append(&n->shown, t);
            // A structure behind the pointer opens with it.
            ExprDupTop();
            OpDeref(0, 0, 0);
            // The target's value is on the top at this point, which is what OpenChildren expects.
            // It goes one structure deep, since members are added closed.
            if (ExprStackTop()->info.kind == kTypeStruct) OpenChildren(t, 0, -1);
            PopEntry();
            return;
        } else if (!ExprArrayBounds(e, &low, &count)) {
            // An array with unknown bounds gets no children, so VarNodeExpand reports that it did
            // not open.
            return;
        }
        if (count > kMaxElements) {
            // A larger range is cut to its first 1000 elements, and the user is told.
            count = kMaxElements;
            g_error = Literal(LiteralId::Only1000ArrayElementsCanBe);
            Ui().ShowInfoBox(g_error.c_str());
        }
        for (uint32_t i = 0; i < count; ++i) {
            VarNode *c = NewNode(n, kVarElement);
            // A low bound of 5 gives the children the indexes 5, 6, 7 and so on.
            c->element_index = static_cast<int32_t>(static_cast<int64_t>(low) + i);
            Append(&n->shown, c);
        }
        return;
    }
    default: return;
    }
}

// Whether the pointer on the top can be followed: its target reads.
bool Followable() {
    // Works on a copy, so the caller's pointer entry stays.
    ExprDupTop();
    ExprRValue(ExprStackTop());
    // Offset and segment must both be zero for a null pointer.
    bool null = ExprStackTop()->v.address.offset == 0 && ExprStackTop()->v.address.segment == 0;
    if (!null) {
        OpDeref(0, 0, 0);
        ExprStackItem *t = ExprStackTop();
        // The target is read here to find out whether it can be. A failed read leaves as an error
        // through the caller's Quietly; false is returned for a null pointer alone.
        if (t->info.kind != kTypeStruct && t->info.kind != kTypeArray) ExprRValue(t);
        else ExprLoad(t);
    }
    PopEntry();
    return !null;
}

// A parent comes right before its shown children, so an index in rows is the row number in the
// window. Saved children are not listed.
void Walk(VarNode *n, std::vector<VarNode *> &rows) {
    for (; n != nullptr; n = n->next) {
        rows.push_back(n);
        Walk(n->shown, rows);
    }
}

// ---- scope trees

struct NameList {
    std::vector<std::string> names;
};

DipWalkResult CollectData(uint8_t, DipSymHandle *sym, void *data) {
    DipSymInfo info;
    // Returning 0 here as well passes over a symbol that is no data without ending the walk.
    if (DIPSymInfo(sym, nullptr, &info) != 0 || info.kind() != kSymKindData) return 0;
    char text[kTextSize];
    uint16_t n = DIPSymName(sym, nullptr, kSourceName, text, sizeof text);
    // The returned length may exceed the buffer for a long name; the text is then cut to the 511
    // characters that fit.
    std::string name(text, n < sizeof text ? n : sizeof text - 1);
    auto *list = static_cast<NameList *>(data);
    // An inner name hides the outer one of the same name.
    for (const std::string &have : list->names)
        if (have == name) return 0;
    if (!name.empty()) list->names.push_back(name);
    return 0;
}

bool SameScope(const DipScopeBlock &a, const DipScopeBlock &b) {
    // For a file scope the length is 0 and reader_word holds the module, so that word tells two
    // modules apart.
    return a.start == b.start && a.length == b.length && a.reader_word == b.reader_word;
}

VarNode *ScopeNodes(const NameList &list) {
    VarNode *nodes = nullptr;
    for (const std::string &name : list.names) {
        // Each name becomes an ordinary expression, looked up again at every evaluation.
        VarNode *n = NewNode(nullptr, kVarExpression);
        n->text = Dup(name.data(), name.size());
        Append(&nodes, n);
    }
    return nodes;
}

}  // namespace

void VarTreeInit(VarTree *tree) { *tree = VarTree{}; }

void VarTreeFini(VarTree *tree) {
    // In a scope tree, top points at nodes owned by the current block; freeing them here as well
    // would free them twice.
    if (tree->blocks == nullptr) FreeNodes(tree->top);
    while (tree->blocks != nullptr) {
        VarScopeBlock *next = tree->blocks->next;
        FreeNodes(tree->blocks->nodes);
        MemFree(tree->blocks);
        tree->blocks = next;
    }
    *tree = VarTree{};
}

VarNode *VarTreeAddExpr(VarTree *tree, const char *text, bool expand_now) {
    VarNode *n = NewNode(nullptr, kVarExpression);
    n->text = Dup(text, std::strlen(text));
    Append(&tree->top, n);
    // A failed expansion does not undo the addition: the closed node stays in the tree and is
    // returned.
    if (expand_now) VarNodeExpand(n, 0, -1);
    return n;
}

void VarTreeDeleteRoot(VarTree *tree, VarNode *node) {
    for (VarNode **link = &tree->top; *link != nullptr; link = &(*link)->next)
        if (*link == node) {
            *link = node->next;
            // Without this cut FreeNodes would take the rest of the top level too.
            node->next = nullptr;
            FreeNodes(node);
            return;
        }
}

bool VarTreeUpdateScope(VarTree *tree, VarScopeKind kind) {
    AddressRecord at = StackPositionAddress();
    DipScopeBlock scope{};
    NameList names;
    if (kind == kVarScopeLocals) {
        // No scope at the current position is represented by an all-zero block, which is compared
        // and kept like a real one.
        if (DIPAddrScope(0, at, &scope) == kSearchNone) scope = DipScopeBlock{};
    } else {
        DipModHandle mod = 0;
        // The module handle goes into reader_word, where the symbol walk below picks it up again.
        if (DIPAddrMod(at, &mod) != kSearchNone) scope = DipScopeBlock{DIPModAddr(mod), 0, mod};
    }
    // False tells the caller that the rows are the same nodes as before; cached texts are left
    // alone.
    if (tree->current != nullptr && SameScope(tree->current->scope, scope)) return false;
    // Also no change when a fresh, empty tree finds no scope.
    if (tree->current == nullptr && tree->blocks == nullptr && AddrIsNull(scope.start) && tree->top == nullptr) return false;
    // Opened nodes of a scope shown before come back with it.
    VarScopeBlock *block = nullptr;
    for (VarScopeBlock *b = tree->blocks; b != nullptr; b = b->next)
        if (SameScope(b->scope, scope)) block = b;
    if (block == nullptr) {
        if (kind == kVarScopeLocals && !AddrIsNull(scope.start)) {
            DipScopeBlock inner = scope;
            // Goes from the innermost block outward, so CollectData meets an inner name before the
            // outer one it hides. The walk ends when there is no outer scope, when a scope is its
            // own outer one, or after 64 steps.
            for (int steps = 0; steps < 64; ++steps) {
                DIPWalkSymList(kScopeBlock, &inner, CollectData, &names);
                DipScopeBlock outer{};
                if (DIPScopeOuter(0, &inner, &outer) == kSearchNone || SameScope(outer, inner)) break;
                inner = outer;
            }
        } else if (kind == kVarScopeFile && scope.reader_word != 0) {
            DipModHandle mod = scope.reader_word;
            DIPWalkSymList(kScopeModule, &mod, CollectData, &names);
        }
        VarNode *nodes = ScopeNodes(names);
        // A member function's locals: with "expand this", the object too.
        if (kind == kVarScopeLocals && (tree->flags & kVarTreeExpandThis))
            for (const std::string &name : names.names)
                if (name == kThis) {
                    VarNode *object = NewNode(nullptr, kVarExpression);
                    object->text = Dup(kThisObject, std::strlen(kThisObject));
                    Append(&nodes, object);
                    // Opened right away, unlike the other nodes. A failure leaves the row closed,
                    // and the result is not needed.
                    VarNodeExpand(object, 0, -1);
                    break;
                }
        block = static_cast<VarScopeBlock *>(MemAllocOrFail(sizeof(VarScopeBlock)));
        *block = VarScopeBlock{tree->blocks, scope, nodes, ++g_sequence};
        tree->blocks = block;
    }
    tree->current = block;
    // A second pointer to the block's nodes; the block stays their owner.
    tree->top = block->nodes;
    // A block seen before still carries texts from its last visit, which may no longer be true.
    VarTreeInvalidate(tree);
    return true;
}

bool VarTreeScopeStart(const VarTree *tree, AddressRecord *start) {
    // False for a tree without a scope, for one whose scope is empty, and in that case start is
    // left untouched.
    if (tree->current == nullptr || AddrIsNull(tree->current->scope.start)) return false;
    *start = tree->current->scope.start;
    return true;
}

size_t VarTreeShownCount(VarTree *tree) {
    std::vector<VarNode *> rows;
    Walk(tree->top, rows);
    return rows.size();
}

VarNode *VarTreeShownAt(VarTree *tree, size_t row) {
    // The rows are gathered anew on each call, so reading a long tree row by row repeats the whole
    // walk. A row past the end gives null.
    std::vector<VarNode *> rows;
    Walk(tree->top, rows);
    return row < rows.size() ? rows[row] : nullptr;
}

void VarTreeInvalidate(VarTree *tree) {
    tree->generation++;
    std::vector<VarNode *> rows;
    Walk(tree->top, rows);
    // The old text itself and the changed mark stay, so VarTreeRefreshRows can still compare.
    for (VarNode *n : rows) n->flags &= static_cast<uint16_t>(~(kVarTextValid | kVarMarkValid | kVarStale));
}

void VarTreeRefreshRows(VarTree *tree, void (*notify)(VarNode *node, size_t row, void *data), void *data) {
    std::vector<VarNode *> rows;
    // The rows are held as plain pointers for the whole loop, so notify must not free nodes of
    // this tree.
    Walk(tree->top, rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        VarNode *n = rows[i];
        // Copied first, because working out the new text frees the old one.
        std::string old = n->value_text != nullptr ? n->value_text : "";
        bool had = n->value_text != nullptr, was_changed = (n->flags & kVarValueChanged) != 0;
        uint8_t old_mark = n->tree_mark;
        n->flags &= static_cast<uint16_t>(~(kVarTextValid | kVarMarkValid | kVarStale));
        std::string now = VarNodeValueText(n);
        uint8_t mark = VarNodeTreeMark(n);
        // A row shown for the first time has nothing to differ from and is not marked changed.
        bool differs = had && now != old;
        if (differs) n->flags |= kVarValueChanged;
        else n->flags &= static_cast<uint16_t>(~kVarValueChanged);
        // was_changed is there so that a row loses its highlight. Going from 5 to 6 notifies, the
        // next refresh with 6 notifies once more to clear the mark, and the one after that does
        // not.
        if (notify != nullptr && (!had || differs || was_changed || mark != old_mark)) notify(n, i, data);
    }
    tree->generation++;
}

bool VarNodeExpand(VarNode *node, int32_t first, int32_t last) {
    // An open node is left as it is, whatever range is asked for.
    if (node->shown != nullptr) return true;
    node->flags &= static_cast<uint16_t>(~kVarMarkValid);
    // Children set aside come back as they were, without evaluation and without regard to first
    // and last. Another range needs DropChildren beforehand.
    if (node->saved != nullptr) {
        node->shown = node->saved;
        node->saved = nullptr;
        return true;
    }
    // A top-level node has depth 1, so a node at depth 200 is the first that does not open.
    if (Depth(node) >= kMaxDepth) {
        g_error = Literal(LiteralId::ExpressionTooComplexToEvaluate);
        return false;
    }
    bool opened = Quietly([&] {
        PushValue(node);
        ExprStackItem *e = ExprStackTop();
        // Followable returns false for a null pointer, which becomes an error here, so the node
        // does not open even for an element range.
        if (e->info.kind == kTypePointer && !Followable()) ReportError(0, LiteralId::CannotReadFromLocation, e->v.address);
        OpenChildren(node, first, last);
        PopEntry();
    });
    if (!opened) {
        // An error part of the way through may have left some children behind.
        FreeNodes(node->shown);
        node->shown = nullptr;
    }
    // Success also requires children: a plain number evaluates well and still gives false.
    return opened && node->shown != nullptr;
}

void VarNodeCollapse(VarNode *node) {
    if (node->shown == nullptr) return;
    node->flags &= static_cast<uint16_t>(~kVarMarkValid);
    // Releases an earlier saved list before its pointer is overwritten.
    FreeNodes(node->saved);
    node->saved = node->shown;
    node->shown = nullptr;
}

bool VarNodeIsOpen(const VarNode *node) { return node->shown != nullptr; }

// A structure's type name with the word of its tag: "struct point",
// "class Shape", "union value" (a structure whose reader names no tag is a
// struct).
static std::string TypeText(const VarNode *node) {
    const char *word = "struct ";
    switch (node->type_tag) {
    case kTagClass: word = "class "; break;
    case kTagUnion: word = "union "; break;
    case kTagEnum: word = "enum "; break;
    default: break;
    }
    return word + std::string(node->type_name);
}

const char *VarNodeValueText(VarNode *node) {
    // The text belongs to the node and holds until it is worked out again or the node is freed, so
    // callers that keep it must copy it.
    if (node->flags & kVarTextValid) return node->value_text;
    if (node->kind == kVarBaseClass) {
        // A base-class row needs no evaluation; a base named Shape shows as "(Shape)".
        SetValueText(node, std::string("(") + (node->text != nullptr ? node->text : "Ancestor::") + ")");
        return node->value_text;
    }
    // A member's format lives in its structure's record.
    if (node->kind == kVarMember && node->parent != nullptr && !(node->parent->flags & kVarTypeRecorded))
        VarNodeValueText(node->parent);
    std::string text;
    // Keeps a type left over from another node from being recorded for this one.
    g_struct_type.clear();
    bool ok = Quietly([&] {
        PushValue(node);
        text = ValueOfTop(node);
        PopEntry();
    });
    if (!ok) {
        // The placeholder is stored as a valid text, so a failing row is not evaluated again at
        // each request but only once its flags are cleared.
        node->flags |= kVarStale;
        text = kStaleText;
    } else if (node->value_kind == kTypeStruct) {
        // Comes before the summary, which reads the display record that this call sets.
        RecordStructType(node);
        // A structure with Ontop members shows something like "{ 3, 4 }", another one its name,
        // such as "(struct point)".
        if (node->display != nullptr && (node->display->flags & kDisplayHastop)) text = OnTopSummary(node);
        else text = node->type_name != nullptr ? "(" + TypeText(node) + ")" : "struct";
    }
    SetValueText(node, text);
    return node->value_text;
}

void VarNodeTypeText(VarNode *node, char *buffer, size_t size) {
    if (size == 0) return;
    // Evaluated first because the type name is found along with the value.
    VarNodeValueText(node);
    std::string text;
    if (node->type_name != nullptr) text = TypeText(node);
    else if (node->kind == kVarExpression) text = node->text;
    else text = Literal(LiteralId::UnknownType);
    if (FormatOf(node) & kShowPointer) text += " *";
    // A text longer than the buffer is cut, with the terminating zero kept.
    std::snprintf(buffer, size, "%s", text.c_str());
}

uint8_t VarNodeTreeMark(VarNode *node) {
    if (node->flags & kVarMarkValid) return node->tree_mark;
    if (node->kind == kVarBaseClass) {
        const VarNode *owner = FilterOwner(node);
        uint8_t filter = owner != nullptr && owner->display != nullptr ? owner->display->class_filter : DefaultClassFilter();
        // A base part can be toggled only while inherited members are filtered out; otherwise it
        // simply stands open and shows no mark.
        bool marked = owner == nullptr || (filter & kFilterInherited);
        node->tree_mark = !marked ? kMarkNone : (node->format & kFormatBaseHidden) ? kMarkBaseHidden : kMarkBaseShown;
        node->flags |= kVarMarkValid;
        return node->tree_mark;
    }
    uint8_t mark = kMarkNone;
    uint8_t kind = 0;
    bool followable = false;
    bool ok = Quietly([&] {
        PushValue(node);
        kind = ExprStackTop()->info.kind;
        if (kind == kTypePointer) followable = Followable();
        PopEntry();
    });
    // Dead means a null pointer. If reading the target raises an error, ok is false, and the row
    // shows kMarkOpen or no mark, depending on whether it has children.
    if (ok && kind == kTypePointer) mark = !followable ? kMarkPointerDead : node->shown ? kMarkPointerOpen : kMarkPointerClosed;
    else if (node->shown != nullptr) mark = kMarkOpen;
    else if (ok && (kind == kTypeStruct || kind == kTypeArray)) mark = kMarkCanOpen;
    node->tree_mark = mark;
    // A failed evaluation is cached too, so it is not repeated until the flag is cleared.
    node->flags |= kVarMarkValid;
    return mark;
}

const char *VarNodeFullExprText(VarNode *node, bool name_only) {
    // Shared by all calls: the next one overwrites it, so a caller that goes on to other work must
    // copy the text first.
    static char buffer[kTextSize + 1];
    std::vector<const VarNode *> path;
    // Inserting at the front turns the climb to the root into a path that starts at the top-level
    // node.
    for (const VarNode *n = node; n != nullptr; n = n->parent) path.insert(path.begin(), n);
    ExprText t;
    // Holds back a dereference until the next step is known. With the C forms, p, target, member x
    // gives "p->x"; p, target, element 2 gives "(*p)[2]"; and a target at the end gives "*p".
    bool deref = false;
    // A base-class part's row names its access, and nothing more.
    if (node->kind == kVarBaseClass) {
        uint8_t a = node->member_attributes;
        std::snprintf(buffer, sizeof buffer, ": %s",
                      (a & kFilterPrivate) ? "private" : (a & kFilterProtected) ? "protected" : "public");
        return buffer;
    }
    for (const VarNode *n : path) {
        switch (n->kind) {
        case kVarExpression: t.text = n->text; break;
        case kVarMember: {
            // A member that could not be evaluated is shown under a general word instead of its
            // name.
            std::string name = n->text != nullptr && !(n->flags & kVarStale) ? n->text : Literal(LiteralId::Field);
            t.Apply(deref ? kTemplatePtrMember : kTemplateMember, name);
            deref = false;
            if (name_only) t.text = name;
            break;
        }
        case kVarElement:
            if (deref) t.Apply(kTemplateDeref, "");
            deref = false;
            // With the text emptied, the element form leaves just the index, as in "[3]".
            if (name_only) t.text.clear();
            t.Apply(kTemplateElement, std::to_string(n->element_index));
            break;
        case kVarTarget:
            if (deref) t.Apply(kTemplateDeref, "");
            deref = true;
            break;
        // A base-class part changes neither the text nor a pending dereference, so an inherited
        // member behind a pointer still gets the arrow form.
        default: break;
        }
        // Tested at each step, so a deep path stops growing early. A text of exactly 512
        // characters still fits the buffer with its zero.
        if (t.text.size() > kTextSize) {
            g_error = Literal(LiteralId::ExpressionIsTooLongToEvaluate);
            return nullptr;
        }
    }
    if (deref) t.Apply(kTemplateDeref, "");
    if (t.text.size() > kTextSize) {
        g_error = Literal(LiteralId::ExpressionIsTooLongToEvaluate);
        return nullptr;
    }
    std::memcpy(buffer, t.text.c_str(), t.text.size() + 1);
    return buffer;
}

bool VarNodeAssign(VarNode *node, const char *value) {
    const char *expr = VarNodeFullExprText(node, false);
    if (expr == nullptr) return false;
    // Builds the same line a user would type, for example the command name followed by "p->x=5".
    // Joining copies expr out of the static buffer before anything else runs.
    std::string line = std::string(GetCommandName(kCmdAssign)) + " " + expr + "=" + value;
    bool ok = Quietly([&] {
        ScanTextScope scope(line.c_str());
        // Reads past the command name, so the handler starts at its arguments.
        ScanToken();
        GetCommandHandler(kCmdAssign)();
    });
    // Sent on failure as well, so the windows show what the program really holds.
    NotifyUpdate(kUpdVariableTrees);
    node->flags &= static_cast<uint16_t>(~kVarTextValid);
    return ok;
}

unsigned VarNodeRadix(const VarNode *node) {
    uint8_t format = FormatOf(node);
    // Hexadecimal is tested first and wins if both bits are set.
    if (format & kShowHex) return 16;
    if (format & kShowDecimal) return 10;
    return CurrentRadix();
}

const char *VarLastError() { return g_error.c_str(); }

namespace {

// The record a node's format setters change: its member record inside its
// structure's, or its own structure's.
VarTypeDisplay *FormatRecord(const VarNode *node) {
    // For a member the setting goes to the member's record, even where the member is itself a
    // structure with a record of its own.
    VarTypeDisplay *m = MemberDisplay(node);
    return m != nullptr ? m : node->display;
}

void SetFormatBit(VarNode *node, uint8_t bit, bool on) {
    // The bit replaces the whole format, so turning one on turns the others off, and turning one
    // off clears them all. A node without a record is left unchanged.
    if (VarTypeDisplay *d = FormatRecord(node)) VarTypeDisplaySetFormat(d, on ? bit : 0);
}

}  // namespace

void VarNodeSetHexFormat(VarNode *node, bool on) { SetFormatBit(node, kShowHex, on); }
void VarNodeSetDecimalFormat(VarNode *node, bool on) { SetFormatBit(node, kShowDecimal, on); }
void VarNodeSetCharFormat(VarNode *node, bool on) { SetFormatBit(node, kShowCharacter, on); }
void VarNodeSetStringFormat(VarNode *node, bool on) { SetFormatBit(node, kShowString, on); }
void VarNodeSetPointerFormat(VarNode *node, bool on) { SetFormatBit(node, kShowPointer, on); }

void VarNodeSetClassFilter(VarNode *node, uint8_t filter) {
    if (node->display != nullptr) VarTypeDisplaySetClassFilter(node->display, filter);
}

void VarNodeToggleClassFilter(VarNode *node, uint8_t bits) {
    // Flips the given bits and keeps the rest: a filter of 0x08 with bits 0x18 becomes 0x10.
    if (node->display != nullptr) VarTypeDisplaySetClassFilter(node->display, node->display->class_filter ^ bits);
}

bool VarNodeTestClassFilter(const VarNode *node, uint8_t bits) {
    // Falls back on the default just as OpenChildren does. One matching bit is enough for true.
    uint8_t filter = node->display != nullptr ? node->display->class_filter : DefaultClassFilter();
    return (filter & bits) != 0;
}

bool VarNodeDisplayIsStruct(const VarNode *node) {
    return node->display != nullptr && (node->display->flags & kDisplayIsStruct);
}

void VarTreeSetExpandThis(VarTree *tree, bool on) {
    if (on) tree->flags |= kVarTreeExpandThis;
    else tree->flags &= static_cast<uint8_t>(~kVarTreeExpandThis);
    // The scopes shown so far are made again with or without the object.
    if (tree->blocks != nullptr) {
        // Resetting a tree that has blocks clears it completely, flags included, so they are
        // carried over by hand.
        uint8_t flags = tree->flags;
        VarTreeResetForProgram(tree);
        tree->flags = flags;
    }
    NotifyUpdate(kUpdVariableTrees);
}

bool VarTreeExpandThis(const VarTree *tree) { return (tree->flags & kVarTreeExpandThis) != 0; }

void VarNodeSetOnTop(VarNode *node, bool on) {
    // Ontop makes sense within a structure, so nodes that have no member record are passed over.
    if (VarTypeDisplay *m = MemberDisplay(node)) VarTypeDisplaySetOnTop(m, on);
}

bool VarNodeOnTop(const VarNode *node) {
    VarTypeDisplay *m = MemberDisplay(node);
    return m != nullptr && (m->flags & kDisplayOntop);
}

namespace {

// Whether the top is a location of exactly one piece in the program's
// memory; its address then in *at. The top stays.
bool TopIsMemoryLocation(AddressRecord *at) {
    // Loading may change the entry, so the test runs on a copy.
    ExprDupTop();
    ExprStackItem *e = ExprStackTop();
    ExprLoad(e);
    // A computed value is no location, a value spread over two pieces has no single address, and a
    // piece in the debugger's own memory has no address in the program.
    bool memory = (e->flags & kExprIsLocation) && e->v.location.count == 1 &&
                  !(e->v.location.piece[0].kind_offset & kLocationDebuggerMemory);
    // Callers with only the question to ask, such as VarNodeExamine, pass null.
    if (memory && at != nullptr) *at = e->v.location.piece[0].address;
    PopEntry();
    return memory;
}

bool IsPointerKind(uint8_t kind) { return kind == kTypePointer || kind == kTypeAddress; }

// The address a pointer value on the top holds; false for other values.
// The top stays.
bool PointerValueOfTop(AddressRecord *at) {
    if (!IsPointerKind(ExprStackTop()->info.kind)) return false;
    ExprDupTop();
    // Turns the copy from the place where the pointer is stored into the pointer's value.
    ExprRValue(ExprStackTop());
    *at = ExprStackTop()->v.address;
    PopEntry();
    return true;
}

// An address the node's value gives, through pick; the evaluation's error
// is shown when there is none.
template <class F>
bool AddressOfNode(VarNode *node, AddressRecord *at, F &&pick) {
    bool found = false;
    bool ok = Quietly([&] {
        PushValue(node);
        found = pick(at);
        PopEntry();
    });
    // A value that evaluates but gives no address returns false without a message.
    if (!ok) Ui().ShowErrorBox(g_error.c_str());
    return ok && found;
}

void DropChildren(VarNode *n) {
    FreeNodes(n->shown);
    FreeNodes(n->saved);
    n->shown = n->saved = nullptr;
    // The type is looked up again as well, since the same expression may have another type in the
    // next program.
    n->flags &= static_cast<uint16_t>(~(kVarTextValid | kVarMarkValid | kVarTypeRecorded | kVarRange));
}

bool ReleaseSaved(VarNode *n) {
    bool freed = false;
    for (; n != nullptr; n = n->next) {
        if (n->saved != nullptr) {
            FreeNodes(n->saved);
            n->saved = nullptr;
            freed = true;
        }
        // Written with |= so that the recursion runs even after something was freed; a
        // short-circuit "or" would skip the remaining subtrees.
        freed |= ReleaseSaved(n->shown);
    }
    return freed;
}

}  // namespace

void VarNodeExamine(VarNode *node, VarNodeFacts *facts) {
    *facts = VarNodeFacts{};
    facts->evaluated = Quietly([&] {
        PushValue(node);
        ExprStackItem *e = ExprStackTop();
        facts->type_kind = e->info.kind;
        facts->pointer = IsPointerKind(e->info.kind);
        facts->aggregate = e->info.kind == kTypeStruct || e->info.kind == kTypeArray;
        facts->indexable = e->info.kind == kTypeArray || e->info.kind == kTypePointer;
        facts->memory_location = TopIsMemoryLocation(nullptr);
        // Comes last because reading the target may raise an error. Then evaluated is false while
        // the facts stored above remain filled in.
        if (e->info.kind == kTypePointer) facts->followable = Followable();
        PopEntry();
    });
}

bool VarNodeToggleExpand(VarNode *node) {
    // A base-class part shows or hides its members instead of opening.
    if (node->kind == kVarBaseClass) {
        node->format ^= kFormatBaseHidden;
        // One of the two lists is normally empty, so the swap hides or shows the members without
        // evaluating anything.
        std::swap(node->shown, node->saved);
        node->flags &= static_cast<uint16_t>(~kVarMarkValid);
        return true;
    }
    if (VarNodeIsOpen(node)) {
        VarNodeCollapse(node);
        return true;
    }
    return VarNodeExpand(node, 0, -1);
}

VarNode *VarTreeReplaceRootExpr(VarTree *tree, VarNode *node, const char *text) {
    for (VarNode **link = &tree->top; *link != nullptr; link = &(*link)->next)
        if (*link == node) {
            VarNode *n = NewNode(nullptr, kVarExpression);
            n->text = Dup(text, std::strlen(text));
            // The new node takes over the old one's place in the list before the old one is cut
            // loose and freed. Pointers to the old node are invalid afterwards.
            n->next = node->next;
            *link = n;
            node->next = nullptr;
            FreeNodes(node);
            VarTreeInvalidate(tree);
            return n;
        }
    return nullptr;
}

// The next sibling on the same level; shown children of node are not visited.
VarNode *VarNodeNextShownMember(const VarNode *node) { return node->next; }

unsigned VarNodeDepth(const VarNode *node, unsigned *base_levels) {
    // Counts the nodes above, so a top-level node has 0, one less than Depth gives. base_levels
    // may be null.
    unsigned levels = 0, bases = 0;
    for (const VarNode *n = node->parent; n != nullptr; n = n->parent) {
        ++levels;
        if (n->kind == kVarBaseClass) ++bases;
    }
    if (base_levels != nullptr) *base_levels = bases;
    return levels;
}

bool VarNodeIndexRange(VarNode *node, int32_t *low, int32_t *high) {
    bool indexable = false;
    Quietly([&] {
        PushValue(node);
        ExprStackItem *e = ExprStackTop();
        uint32_t count = 0;
        // The extent behind a pointer is unknown, so the range offered is 0 to 0.
        if (e->info.kind == kTypePointer) {
            *low = *high = 0;
            indexable = true;
        } else if (e->info.kind == kTypeArray && ExprArrayBounds(e, low, &count) && count > 0) {
            *high = static_cast<int32_t>(static_cast<int64_t>(*low) + count - 1);
            indexable = true;
        }
        PopEntry();
    });
    return indexable;
}

void VarTreeClearValueMarks(VarTree *tree) {
    std::vector<VarNode *> rows;
    Walk(tree->top, rows);
    // Unlike VarTreeInvalidate, this keeps the stale mark and the generation number, and it also
    // clears the Ontop cache flag.
    for (VarNode *n : rows) n->flags &= static_cast<uint16_t>(~(kVarTextValid | kVarMarkValid | kVarOnTopValid));
}

void VarTreeResetForProgram(VarTree *tree) {
    // This branch leaves the tree as if newly initialised; the scope blocks return with the next
    // VarTreeUpdateScope.
    if (tree->blocks != nullptr) {
        // Scope trees are made again from the new program's scopes.
        VarTreeFini(tree);
        return;
    }
    // Members hold the old program's symbol handles: only the expressions stay.
    for (VarNode *n = tree->top; n != nullptr; n = n->next) DropChildren(n);
    VarTreeInvalidate(tree);
}

bool VarTreeReleaseMemory(VarTree *tree) {
    // Children set aside by collapsing go first; opening such a node again evaluates it afresh.
    bool freed = ReleaseSaved(tree->top);
    for (VarScopeBlock **link = &tree->blocks; *link != nullptr;) {
        VarScopeBlock *b = *link;
        // The current block must stay, because the tree's top points at its nodes. Other scopes
        // are rebuilt when visited again, without their opened nodes.
        if (b == tree->current) {
            link = &b->next;
            continue;
        }
        *link = b->next;
        FreeNodes(b->nodes);
        MemFree(b);
        freed = true;
    }
    return freed;
}

bool VarNodeInspect(VarNode *node) {
    const char *expr = VarNodeFullExprText(node, false);
    if (expr == nullptr) {
        Ui().ShowErrorBox(g_error.c_str());
        return false;
    }
    // Taken out of the static buffer, which another expression text would overwrite.
    std::string copy = expr;
    Ui().AddWatchExpression(copy.c_str());
    return true;
}

bool VarNodeSetBreak(VarNode *node) {
    const char *expr = VarNodeFullExprText(node, false);
    if (expr == nullptr) {
        Ui().ShowErrorBox(g_error.c_str());
        return false;
    }
    std::string copy = expr;
    // Run without Quietly, so an error is not captured in g_error; it shows up here only as a
    // nonzero result.
    return SpawnCall([&] { BreakOnExpression(false, copy.c_str()); }) == 0;
}

bool VarShowLocationInMemory(VarNode *node) {
    AddressRecord at{};
    // Asks for the place where the variable itself is stored, so a value without a single memory
    // address gives false.
    if (!AddressOfNode(node, &at, TopIsMemoryLocation)) return false;
    Ui().ShowDataAddress(at);
    return true;
}

bool VarShowPointeeInMemory(VarNode *node) {
    AddressRecord at{};
    // Uses what the pointer holds, not where the pointer lies.
    if (!AddressOfNode(node, &at, PointerValueOfTop)) return false;
    Ui().ShowDataAddress(at);
    return true;
}

bool VarShowPointeeCode(VarNode *node) {
    AddressRecord at{};
    // The same address as for the data view, handed to the code window instead.
    if (!AddressOfNode(node, &at, PointerValueOfTop)) return false;
    Ui().ShowCodeAddress(at);
    return true;
}
