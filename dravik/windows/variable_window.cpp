// The variable windows: every row is a shown node of the window's tree in
// the variables model; the window only lays out the row's glyph, name and
// value, runs the popup's actions and decides when the model re-evaluates.
#include "dravik/windows/variable_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "aui/aui.h"
#include "aui/aui_dialogs.h"
#include "aui/aui_popup.h"
#include "aui/aui_search.h"
#include "aui/aui_services.h"
#include "dravik/expr/var_tree.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/literals.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/symbol_windows.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "gui/gui_events.h"
#include "gui/gui_menu.h"

namespace {

constexpr size_t kTextSize = 512;
constexpr uint16_t kPopupResource = 1500;
constexpr uint8_t kDeadPointerColour = 13;
constexpr uint8_t kChangedValueColour = 15;
constexpr int kValueCapCells = 30;
constexpr int kRecomputeDistance = 50;  // user units the value column may move unrepainted
// After these changes the scope is looked up again and the rows are refreshed in place, with only
// the rows the model names being repainted.
constexpr uint32_t kScopeFlags = kUpdMemoryWritten | kUpdExecutionPoint | kUpdRegisters;
// These changes affect how the rows read as a whole, so Refresh answers them with a full
// Invalidate.
constexpr uint32_t kRedoFlags = kUpdRadix | kUpdSymbols | kUpdImageList;
constexpr uint32_t kWholeExpressionSwitch = 0x01;
constexpr int kDefaultMemoryType = -1;

// These are the piece numbers GetLine is asked for and Modify receives; the name piece is also the
// one type-ahead works on.
enum PieceNumber { kGlyphPiece = 0, kNamePiece = 1, kValuePiece = 2 };

// The values must match the item ids in the popup resource. The ids from kShowFunctions to
// kShowStatic must stay consecutive, because they are turned into an index by subtraction.
enum PopupId : uint16_t {
    kModify = 1501, kBreak = 1502, kInspect = 1503, kWatch = 1504, kEdit = 1506, kNew = 1507,
    kDelete = 1508, kFieldOnTop = 1509, kHex = 1513, kDecimal = 1514,
    kCharacter = 1515, kString = 1516, kPointer = 1517, kArray = 1518, kWholeExpression = 1519, kExpandThis = 1520,
    kRawMemory = 1521, kPointerMemory = 1522, kPointerCode = 1523, kShowType = 1524, kShowFunctions = 1525,
    kShowStatic = 1530,
};
// The class filter bit each "Show ..." item of the Class submenu flips.
constexpr uint8_t kClassFilterBits[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40};

// The table below is indexed directly by VarWindowKind, so its rows must stay in the order of that
// enumeration. A window with an empty title here can get one later, as the locals do from
// RetitleLocals.
struct KindInfo {
    WindowClassId cls;
    LiteralId title;  // LiteralId{} for an empty title
    WindowIcon icon;
};
const KindInfo kKinds[] = {
    {kClassVariable, LiteralId{}, {2017, "Var"}},
    {kClassWatch, LiteralId::Watches, {2020, "Wtch"}},
    {kClassLocals, LiteralId{}, {2019, "Loc"}},
    {kClassFileScope, LiteralId::FileVariables, {2017, "Var"}},
};
constexpr uint8_t kAnyVariableClass[] = {kClassVariable, kClassWatch, kClassLocals, kClassFileScope};

// Hangs on the window's extra pointer. It is built in OpenVariableWindowOfKind and taken down when
// the window is destroyed.
struct VarWindowState {
    VarTree tree;
    VarWindowKind kind;
    bool scope_looked_up;
    bool whole_expression;
    int16_t value_column;
    // The memo of the place in a scope, taken when the scope is left.
    int memo_top, memo_row, memo_piece;
    // Points at nodes the tree owns, in display order. Whatever adds, removes, opens or closes
    // nodes must clear rows_valid, or the window goes on using nodes that may be gone.
    std::vector<VarNode *> rows;  // the shown nodes, made on demand
    bool rows_valid;
    // GetLine hands out pointers into these strings, so they have to outlive the call; the next
    // piece of the same sort overwrites them.
    std::string name, value;      // the texts of the last pieces given
    GUIMenuItem *popup;
    int popup_count;
};

VarWindowState *StateOf(AUIWindow *w) { return static_cast<VarWindowState *>(w->extra); }

// The class is checked before the extra pointer is read as a VarWindowState, which keeps the
// public entry points from misreading another sort of window. Null gives false.
bool IsVariableWindow(const AUIWindow *w) {
    if (w == nullptr) return false;
    for (uint8_t cls : kAnyVariableClass)
        if (w->windowClass == cls) return true;
    return false;
}

// A node comes before its shown members and these before its next sibling: with A open on x and y,
// followed by B, the rows are A, x, y, B. The recursion goes as deep as the nodes are opened.
void CollectRows(VarNode *n, std::vector<VarNode *> &rows) {
    for (; n != nullptr; n = VarNodeNextShownMember(n)) {
        rows.push_back(n);
        CollectRows(n->shown, rows);
    }
}

// The list is rebuilt at the first request after rows_valid was cleared, so several changes in a
// row cost one walk of the tree.
std::vector<VarNode *> &Rows(VarWindowState *s) {
    if (!s->rows_valid) {
        s->rows.clear();
        CollectRows(s->tree.top, s->rows);
        s->rows_valid = true;
    }
    return s->rows;
}

// A row outside the list, negative ones included, gives null; callers take that as an empty place
// and not as an error.
VarNode *RowNode(AUIWindow *w, int row) {
    std::vector<VarNode *> &rows = Rows(StateOf(w));
    return row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)] : nullptr;
}

// The column at which values end, half a cell inside the right edge: a client width of 400 with
// cells of 8 gives 396. A very narrow window gives 0.
int16_t ValueColumn(AUIWindow *w) {
    int width = w->clientWidth - w->cellWidth / 2;
    return static_cast<int16_t>(width > 0 ? width : 0);
}

// ---- the popup: one copy per window, so a window's states are its own

void SetStyle(GUIMenuItem *items, int count, uint16_t id, uint16_t bit, bool on) {
    // The walk goes through every submenu and does not stop at a match, so an id that occurs twice
    // is changed in both places.
    for (int i = 0; i < count; ++i) {
        if (items[i].id == id) items[i].style = on ? (items[i].style | bit) : (items[i].style & ~bit);
        if (items[i].children != nullptr) SetStyle(items[i].children, items[i].childCount, id, bit, on);
    }
}

// Submenus stay open to the user: their items carry the states.
void GreyAll(GUIMenuItem *items, int count) {
    for (int i = 0; i < count; ++i) {
        if (items[i].children != nullptr) GreyAll(items[i].children, items[i].childCount);
        else items[i].style |= GUIMenuGreyed;
    }
}

// The style bit means greyed, so the switch is turned round: enabling clears the bit.
void Enable(VarWindowState *s, uint16_t id, bool on = true) { SetStyle(s->popup, s->popup_count, id, GUIMenuGreyed, !on); }
void Check(VarWindowState *s, uint16_t id, bool on) { SetStyle(s->popup, s->popup_count, id, GUIMenuChecked, on); }

// In these two kinds the user adds and removes the top-level rows; in the locals and file windows
// the rows come from the scope.
bool OwnsItsRows(const VarWindowState *s) { return s->kind == kVarWindowVariable || s->kind == kVarWindowWatches; }

void SetPopupStates(AUIWindow *w) {
    VarWindowState *s = StateOf(w);
    // There is no popup yet while the window is being created, and none later if the resource
    // could not be loaded.
    if (s->popup == nullptr) return;
    // Everything is greyed first and then released case by case, so an item nobody mentions below
    // stays greyed and nothing is carried over from the row selected before.
    GreyAll(s->popup, s->popup_count);
    for (uint16_t id : {kExpandThis, kWholeExpression}) Enable(s, id);
    int row = AUINoRow, piece = 0;
    AUIWndGetCurrent(w, &row, &piece);
    VarNode *node = RowNode(w, row);
    bool owns = OwnsItsRows(s);
    // Items that make no sense in a scope window are hidden outright, while those that merely do
    // not fit the current row are greyed.
    for (uint16_t id : {kEdit, kNew, kDelete}) SetStyle(s->popup, s->popup_count, id, GUIMenuNotShown, !owns);
    if (owns) {
        Enable(s, kNew);
        // Members belong to their parent's value, so only a top-level row has an expression that
        // can be edited or deleted.
        Enable(s, kEdit, node != nullptr && node->parent == nullptr);
        Enable(s, kDelete, node != nullptr && node->parent == nullptr);
    }
    if (node != nullptr) {
        Enable(s, kWatch);
        Enable(s, kInspect);
        VarNodeFacts f;
        VarNodeExamine(node, &f);
        Enable(s, kShowType);
        // A node with shown members is open. Items that work on a single closed value stay greyed
        // for it.
        bool has_children = node->shown != nullptr;
        Enable(s, kArray, f.indexable && !has_children);
        Enable(s, kPointerMemory, f.pointer);
        Enable(s, kPointerCode, f.pointer);
        Enable(s, kFieldOnTop, node->kind == kVarMember);
        Enable(s, kRawMemory, f.memory_location);
        Enable(s, kString, f.pointer);
        Enable(s, kPointer, f.pointer);
        if (!has_children && !f.aggregate) {
            Enable(s, kModify);
            Enable(s, kBreak);
            // Pointers have their own formats, String and Pointer, and are not offered these
            // three.
            for (uint16_t id : {kHex, kDecimal, kCharacter}) Enable(s, id, !f.pointer);
        }
        if (VarNodeDisplayIsStruct(node))
            for (size_t i = 0; i < sizeof kClassFilterBits; ++i) {
                auto id = static_cast<uint16_t>(kShowFunctions + i);
                Enable(s, id);
                // The tick is the reverse of the filter test: an item is ticked while its filter
                // bit is not set.
                Check(s, id, !VarNodeTestClassFilter(node, kClassFilterBits[i]));
            }
        Check(s, kFieldOnTop, VarNodeOnTop(node));
    }
    Check(s, kWholeExpression, s->whole_expression);
    Check(s, kExpandThis, VarTreeExpandThis(&s->tree));
}

// ---- evaluation state

void Invalidate(AUIWindow *w) {
    // The tree and the row list are dropped before the window calls, so a row count taken during
    // them comes from a fresh walk through NumRows. The marks for changed values go too, which
    // means a redone window shows no value as changed. The selection is also lost, and callers
    // that want to keep it must set it again.
    VarWindowState *s = StateOf(w);
    VarTreeClearValueMarks(&s->tree);
    VarTreeInvalidate(&s->tree);
    s->rows_valid = false;
    AUIWndSyncThumb(w);
    AUIWndNoSelect(w);
    AUIWndDirty(w);
    AUIWndResetExtent(w);
}

// The model's row number is used directly as the window's row number, which holds because both
// count the shown nodes in the same order.
void RepaintChangedRow(VarNode *, size_t row, void *data) {
    AUIWndDirtyRow(static_cast<AUIWindow *>(data), static_cast<int>(row));
}

// The place in the scope being left, and back in the scope entered.
void SaveScopePlace(AUIWindow *w) {
    VarWindowState *s = StateOf(w);
    s->memo_top = w->topRow;
    // Without a current row the memo says so, and RestoreScopePlace then starts at the top.
    if (!AUIWndGetCurrent(w, &s->memo_row, &s->memo_piece)) s->memo_row = AUINoRow;
}

void RestoreScopePlace(AUIWindow *w) {
    VarWindowState *s = StateOf(w);
    // The remembered row number is applied to the rows of the scope just entered. If row 7 was
    // current and the new scope has 5 rows, the window goes to its first row. Rows must have been
    // invalidated before this, or the size is that of the scope left behind.
    if (s->memo_row == AUINoRow || s->memo_row >= static_cast<int>(Rows(s).size())) {
        AUIWndScrollTo(w, 0);
        AUIWndFirstCurrent(w);
        return;
    }
    AUIWndScrollTo(w, s->memo_top);
    AUIWndSetCurrent(w, s->memo_row, s->memo_piece);
}

void RetitleLocals(AUIWindow *w) {
    VarWindowState *s = StateOf(w);
    std::string title = Literal(LiteralId::Locals);
    AddressRecord start;
    // The place is added in brackets when the scope has a start address; otherwise the title is
    // the plain word.
    if (VarTreeScopeStart(&s->tree, &start)) {
        char where[256];
        CnvNearestAddr(start, where, sizeof where);
        title += std::string(" (") + where + ")";
    }
    AUIWndSetTitle(w, title.c_str());
}

void Refresh(AUIWindow *w) {
    VarWindowState *s = StateOf(w);
    // The pending set is only read here, so other windows refreshed in the same pass see the same
    // flags.
    UpdateFlags pending = PendingUpdateFlags();
    bool scope_changed = false;
    // The flag forces a lookup when no change is pending, as for a new window or after a program
    // reset.
    if (!s->scope_looked_up || (pending & (kUpdStackPosition | kScopeFlags))) {
        s->scope_looked_up = true;
        if (s->kind == kVarWindowLocals || s->kind == kVarWindowFile) {
            // The place has to be saved before the scope update, which can replace the rows it
            // refers to.
            SaveScopePlace(w);
            scope_changed = VarTreeUpdateScope(
                &s->tree, s->kind == kVarWindowLocals ? kVarScopeLocals : kVarScopeFile);
            // The row list is dropped even when the scope stayed the same, since its pointers are
            // not to be relied on across an update of the tree.
            s->rows_valid = false;
            if (scope_changed) RestoreScopePlace(w);
        }
        if (s->kind == kVarWindowLocals) RetitleLocals(w);
        // Runs after the scope update, so values are compared and repainted for the rows of the
        // current scope.
        VarTreeRefreshRows(&s->tree, RepaintChangedRow, w);
    }
    // The full redo comes last and overrides the row-by-row repaint above. A changed scope needs
    // it because its rows have nothing in common with those on screen.
    if (pending & kUpdVariableTrees) Invalidate(w);
    else if (scope_changed || (pending & kRedoFlags)) Invalidate(w);
    SetPopupStates(w);
}

// ---- rows and pieces

// The glyph of each tree mark (hot-spot glyph numbers), -1 for none.
constexpr int kMarkGlyph[] = {-1, 0, 1, 2, 9, 18, 16, 17};

// Answers one piece of one row at a time; false means there is no such row or piece.
bool GetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    VarWindowState *s = StateOf(w);
    VarNode *node = RowNode(w, row);
    if (node == nullptr) return false;
    unsigned base_levels = 0;
    unsigned depth = VarNodeDepth(node, &base_levels);
    // When names are shown short, the levels missing from the text are made visible as extra
    // indentation.
    if (!s->whole_expression) depth += base_levels;
    // Two cells for each level, after the room for the glyph: at depth 2 with cells of 8 the name
    // starts 32 units after the glyph's width.
    int16_t name_indent = static_cast<int16_t>(HotSpotWidth() + 2 * static_cast<int>(depth) * w->cellWidth);
    switch (piece) {
    case kGlyphPiece: {
        uint8_t mark = VarNodeTreeMark(node);
        // A mark beyond the table is treated as having no glyph, which guards the index.
        int glyph = mark < sizeof kMarkGlyph / sizeof kMarkGlyph[0] ? kMarkGlyph[mark] : -1;
        if (glyph < 0) {
            // An empty piece still counts as given: returning false here would say the row has no
            // such piece.
            out->text = "";
            out->flags = 0;
            return true;
        }
        SetHotSpotPiece(glyph, out);
        // The glyph uses the name's indentation without the glyph width, so it stands directly
        // before the name. It is made unselectable, which leaves name and value as the places the
        // cursor can stop.
        out->indent = static_cast<int16_t>(2 * static_cast<int>(depth) * w->cellWidth);
        out->flags = static_cast<uint16_t>(out->flags & ~AUIPieceSelectable);
        if (mark == kMarkPointerDead) out->colour = kDeadPointerColour;
        return true;
    }
    case kNamePiece: {
        const char *name = VarNodeFullExprText(node, !s->whole_expression);
        // When the model has no name to give, its error text is shown in the name's place, so the
        // row stays visible and can still be selected.
        s->name = name != nullptr ? name : VarLastError();
        out->text = s->name.c_str();
        out->indent = name_indent;
        // (the name is what type-ahead matches)
        out->flags = AUIPieceSelectable | AUIPieceSearchable;
        return true;
    }
    case kValuePiece: {
        // The value is copied into the state before the name is asked for, so a further call into
        // the model cannot disturb it.
        s->value = VarNodeValueText(node);
        const char *name = VarNodeFullExprText(node, !s->whole_expression);
        int name_end = name_indent + AUIStrWidth(name != nullptr ? name : "");
        // The value is right-aligned at the column, then capped at 30 cells, then pushed clear of
        // the name, and this order lets the name win. With cells of 8, a column of 396 and a value
        // 40 wide, the start is 356, capped to 240; if the name ends at 250 it becomes 258.
        int indent = s->value_column - AUIStrWidth(s->value.c_str());
        if (indent < 0) indent = 0;
        if (indent > kValueCapCells * w->cellWidth) indent = kValueCapCells * w->cellWidth;
        if (indent < name_end + w->cellWidth) indent = name_end + w->cellWidth;
        out->text = s->value.c_str();
        out->indent = static_cast<int16_t>(indent);
        out->flags = AUIPieceSelectable;
        if (node->flags & kVarValueChanged) out->colour = kChangedValueColour;
        return true;
    }
    default: return false;
    }
}

int NumRows(AUIWindow *w) { return static_cast<int>(Rows(StateOf(w)).size()); }

// ---- editing

bool Prompt(const char *title, std::string *answer) {
    // A proposal longer than 512 characters is cut. The answer changes only on true, and an
    // emptied field counts as a cancel.
    char buffer[kTextSize + 1];
    std::snprintf(buffer, sizeof buffer, "%s", answer->c_str());
    if (!AUIDlgPrompt(title, buffer, sizeof buffer) || buffer[0] == '\0') return false;
    *answer = buffer;
    return true;
}

void EditValue(AUIWindow *w, int row, VarNode *node) {
    const char *expr = VarNodeFullExprText(node, false);
    if (expr == nullptr) {
        Ui().ShowErrorBox(VarLastError());
        return;
    }
    // The expression is copied before the next call into the model, because the text it returned
    // belongs to the model.
    std::string title = expr;
    std::string value = VarNodeValueText(node);
    if (!Prompt(title.c_str(), &value)) return;
    if (!VarNodeAssign(node, value.c_str())) Ui().ShowErrorBox(VarLastError());
    // The row is repainted after a failed assignment as well, so it shows what the variable really
    // holds.
    AUIWndDirtyRow(w, row);
}

// "&New..." and "&Edit...": a new top-level row, or the row's expression
// replaced.
void EnterExpression(AUIWindow *w, VarNode *replace) {
    VarWindowState *s = StateOf(w);
    std::string text = replace != nullptr ? replace->text : "";
    if (!Prompt(Literal(LiteralId::EnterNewExpression), &text)) return;
    if (replace != nullptr) VarTreeReplaceRootExpr(&s->tree, replace, text.c_str());
    else VarTreeAddExpr(&s->tree, text.c_str(), false);
    // The tree has changed at its top level, so the row list must be made anew before the scroll
    // below can reach the new last row.
    Invalidate(w);
    if (replace == nullptr) AUIWndScrollBottom(w);
}

// Reached by Enter or a double action on a piece and by the popup's Modify item. The value piece
// edits a simple value, another piece opens or closes the node, and a place without a node starts
// a new expression where the window owns its rows.
void Modify(AUIWindow *w, int row, int piece) {
    VarWindowState *s = StateOf(w);
    VarNode *node = RowNode(w, row);
    if (node == nullptr) {
        if (OwnsItsRows(s)) EnterExpression(w, nullptr);
        return;
    }
    VarNodeFacts f;
    VarNodeExamine(node, &f);
    // A node counts as openable by its type, by members now shown, or by members kept from an
    // earlier opening.
    bool opens = f.aggregate || f.followable || node->shown != nullptr || node->saved != nullptr;
    if (piece != kValuePiece) {
        if (!opens) return;
        // A toggle that fails without an error text is passed over silently.
        if (!VarNodeToggleExpand(node) && VarLastError()[0] != '\0') Ui().ShowErrorBox(VarLastError());
        Invalidate(w);
        // Invalidate took the selection away. The row number still fits, because opening or
        // closing a node moves only the rows below it.
        AUIWndSetCurrent(w, row, kNamePiece);
    } else if (!f.aggregate) {
        EditValue(w, row, node);
    }
    SetPopupStates(w);
}

bool AskIndexRange(int32_t *low, int32_t *high) {
    std::string range = std::to_string(*low) + "," + std::to_string(*high);
    if (!Prompt(Literal(LiteralId::EnterNewExpression), &range)) return false;
    long a = 0, b = 0;
    // Blanks around the comma are accepted, so both 2,5 and 2 , 5 give two numbers. A lone 7 gives
    // one and is refused, with the caller's bounds untouched.
    if (std::sscanf(range.c_str(), "%ld , %ld", &a, &b) != 2) return false;
    *low = static_cast<int32_t>(a);
    *high = static_cast<int32_t>(b);
    return true;
}

void SetFormat(AUIWindow *w, VarNode *node, int id) {
    switch (id) {
    case kHex: VarNodeSetHexFormat(node, true); break;
    case kDecimal: VarNodeSetDecimalFormat(node, true); break;
    case kCharacter: VarNodeSetCharFormat(node, true); break;
    case kString:
        // The node is closed before it takes the new format, since its shown members belong to the
        // display it is leaving.
        VarNodeCollapse(node);
        VarNodeSetStringFormat(node, true);
        break;
    case kPointer:
        VarNodeCollapse(node);
        VarNodeSetPointerFormat(node, true);
        break;
    default: return;
    }
    // Other variable windows react to this flag with a full redo in their Refresh; this window is
    // redone at once by the next line.
    NotifyUpdate(kUpdVariableTrees);
    Invalidate(w);
}

void MenuItem(AUIWindow *w, int id, int row, int piece) {
    VarWindowState *s = StateOf(w);
    // An id of -1 chooses no item and merely brings the greyed and ticked states up to date.
    if (id == -1) {
        SetPopupStates(w);
        return;
    }
    int current = row, current_piece = piece;
    // A call without a row applies to the current one. If there is none either, the node is null
    // and only the items of the first switch work.
    if (current == AUINoRow) AUIWndGetCurrent(w, &current, &current_piece);
    VarNode *node = RowNode(w, current);
    // These items concern the window as a whole and work with no row selected.
    switch (id) {
    case kNew: EnterExpression(w, nullptr); break;
    case kWholeExpression:
        s->whole_expression = !s->whole_expression;
        Invalidate(w);
        break;
    case kExpandThis:
        VarTreeSetExpandThis(&s->tree, !VarTreeExpandThis(&s->tree));
        // The scope's rows are made again, with or without the object.
        s->scope_looked_up = false;
        Refresh(w);
        Invalidate(w);
        break;
    default: break;
    }
    // The items handled above may have replaced the tree's nodes, but their ids match no case
    // below, so the node is not touched after them.
    if (node != nullptr) {
        switch (id) {
        case kModify: Modify(w, current, kValuePiece); break;
        case kBreak: VarNodeSetBreak(node); break;
        case kInspect:
            // The expression is copied because opening the inspector may call the model again
            // while the text is still in use.
            if (const char *expr = VarNodeFullExprText(node, false)) InspectExpression(std::string(expr).c_str());
            break;
        case kWatch: VarNodeInspect(node); break;
        case kEdit:
            if (node->parent == nullptr) EnterExpression(w, node);
            break;
        case kDelete:
            if (node->parent == nullptr) {
                // The node is closed before its root is deleted, and the row list that still
                // points at it is dropped right after.
                VarNodeCollapse(node);
                VarTreeDeleteRoot(&s->tree, node);
                Invalidate(w);
            }
            break;
        case kFieldOnTop:
            VarNodeSetOnTop(node, !VarNodeOnTop(node));
            Invalidate(w);
            break;
        case kHex: case kDecimal: case kCharacter: case kString: case kPointer: SetFormat(w, node, id); break;
        case kArray: {
            int32_t low = 0, high = 0;
            // The model's own range is the proposal the user edits; a node without a range, or a
            // cancelled prompt, leaves the display as it was.
            if (VarNodeIndexRange(node, &low, &high) && AskIndexRange(&low, &high)) {
                VarNodeCollapse(node);
                // Members kept from an earlier opening are let go, so the expansion starts from
                // the new bounds and not from the old elements.
                node->saved = nullptr;
                if (!VarNodeExpand(node, low, high)) Ui().ShowErrorBox(VarLastError());
                Invalidate(w);
            }
            break;
        }
        case kRawMemory: VarShowLocationInMemory(node); break;
        case kPointerMemory: VarShowPointeeInMemory(node); break;
        case kPointerCode: VarShowPointeeCode(node); break;
        case kShowType: {
            char text[kTextSize];
            VarNodeTypeText(node, text, sizeof text);
            Ui().ShowInfoBox(text);
            break;
        }
        default:
            if (id >= kShowFunctions && id <= kShowStatic) {
                // The range test in the condition above keeps the index within the six filter
                // bits.
                VarNodeToggleClassFilter(node, kClassFilterBits[id - kShowFunctions]);
                Invalidate(w);
            }
            break;
        }
    }
    // An action may have closed this window, and its state would be gone with it.
    if (AUIWindowValid(w)) SetPopupStates(w);
}

void TakeOptions(VarWindowState *s) {
    s->whole_expression = (DisplayFormatSwitches(kSetVariable) & kWholeExpressionSwitch) != 0;
}

bool Event(AUIWindow *w, int event, void *param) {
    VarWindowState *s = StateOf(w);
    switch (event) {
    case GUIEventCreated:
        // The options and the value column are set before the first refresh, because laying out
        // the rows depends on both.
        TakeOptions(s);
        s->value_column = ValueColumn(w);
        s->scope_looked_up = false;
        Refresh(w);
        Invalidate(w);
        return true;
    case GUIEventResized: {
        int16_t column = ValueColumn(w);
        // The column is updated at every resize, but the rows are redone only for a move of at
        // least 50 units in either direction; a move of 49 does not invalidate them.
        int moved = column - s->value_column;
        s->value_column = column;
        if (moved >= kRecomputeDistance || moved <= -kRecomputeDistance) Invalidate(w);
        return false;
    }
    case AUIEventCurrentMoved: SetPopupStates(w); return false;
    case GUIEventDestroyed:
        // The tree and the popup are released first, while the state that holds them still exists;
        // its destructor comes last, and nothing may read the state after that.
        VarTreeFini(&s->tree);
        // The window's popup is this copy: the library must not free it again.
        GUIMenuFreeItems(s->popup, s->popup_count);
        w->popup = nullptr;
        w->popupCount = 0;
        s->~VarWindowState();
        return true;
    default: return AUIDefaultEvent(w, event, param);
    }
}

// Shared by the four kinds of window, which differ only in their state. The mask names the same
// flags Refresh tests, so a flag added there belongs here as well.
AUIWindowInfo g_info = {
    Event, Refresh, GetLine, MenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint, Modify, NumRows, AUIDefaultNextRow,
    AUINoNotify, kUpdMemoryWritten | kUpdExecutionPoint | kUpdRegisters | kUpdRadix | kUpdSymbols | kUpdImageList |
                     kUpdStackPosition | kUpdVariableTrees,
    0, nullptr,
};

void ForEachVariableWindow(void (*routine)(AUIWindow *)) {
    for (uint8_t cls : kAnyVariableClass) AUIForEachWindowOfClass(cls, routine);
}

}  // namespace

AUIWindow *OpenVariableWindowOfKind(VarWindowKind kind) {
    // The kind is used as an index without a check, so it must be one of the table's four rows.
    const KindInfo &k = kKinds[kind];
    void *memory = AUIAlloc(sizeof(VarWindowState));
    // The empty braces clear the whole state: no popup, no valid rows and no scope looked up. Code
    // that runs during window creation relies on this.
    auto *s = new (memory) VarWindowState{};
    VarTreeInit(&s->tree);
    s->kind = kind;
    // Marks the memo as empty, so the first scope entered is shown from its top.
    s->memo_row = AUINoRow;
    const char *title = k.title != LiteralId{} ? Literal(k.title) : "";
    AUIWindow *w = CreateClassWindow(title, &g_info, k.cls, s, &k.icon);
    if (w == nullptr) return nullptr;
    // Each window has its own popup, so that its greyed and hidden items are its own.
    if (!GUIMenuFromResource(kPopupResource, &s->popup, &s->popup_count)) {
        // The window works without a popup; the null pointer and zero count are what the window
        // and SetPopupStates then see.
        s->popup = nullptr;
        s->popup_count = 0;
    }
    w->popup = s->popup;
    w->popupCount = static_cast<uint16_t>(s->popup_count);
    // Enter on a row without a current piece reaches Modify (a new row).
    w->flags[1] = static_cast<uint8_t>(w->flags[1] & ~AUIF2ModifySelectable);
    AUITypeAheadStart(w, kNamePiece);
    // The states could not be set during creation because the popup did not exist yet.
    SetPopupStates(w);
    return w;
}

AUIWindow *OpenVariableWindow() { return OpenVariableWindowOfKind(kVarWindowVariable); }
AUIWindow *OpenWatchWindow() { return OpenVariableWindowOfKind(kVarWindowWatches); }
AUIWindow *OpenLocalsWindow() { return OpenVariableWindowOfKind(kVarWindowLocals); }
AUIWindow *OpenFileScopeWindow() { return OpenVariableWindowOfKind(kVarWindowFile); }

// A window of another class, or null, is ignored.
void VariableWindowAddExpression(AUIWindow *w, const char *expression) {
    if (!IsVariableWindow(w)) return;
    VarTreeAddExpr(&StateOf(w)->tree, expression, false);
    Invalidate(w);
}

void VarWindowInvalidate(AUIWindow *w) {
    if (IsVariableWindow(w)) Invalidate(w);
}

void ResetVariableWindows() {
    // Clearing the lookup flag makes the next Refresh look for the scope even if no pending flag
    // asks for it.
    ForEachVariableWindow([](AUIWindow *w) {
        VarWindowState *s = StateOf(w);
        VarTreeResetForProgram(&s->tree);
        s->scope_looked_up = false;
        Invalidate(w);
    });
}

bool ReleaseVariableWindowMemory() {
    // The flag is static because the visiting routine is a plain function pointer and the lambda
    // cannot capture; it is reset on entry so an earlier call's result does not count.
    static bool freed;
    freed = false;
    ForEachVariableWindow([](AUIWindow *w) {
        // Once one tree has given memory back, the others keep theirs. The row lists are marked
        // stale in all the windows, as they may point at released nodes.
        if (!freed) freed = VarTreeReleaseMemory(&StateOf(w)->tree);
        StateOf(w)->rows_valid = false;
    });
    return freed;
}

void ApplyVariableOptions() {
    ForEachVariableWindow([](AUIWindow *w) {
        // Takes the options afresh, so a whole-expression choice made through a window's popup is
        // replaced by the general setting.
        TakeOptions(StateOf(w));
        Invalidate(w);
    });
}

void PrintToVariableWindow() {
    SpawnCall([] {
        AUIWindow *w = OpenVariableWindowOfKind(kVarWindowVariable);
        if (w == nullptr) return;
        std::string title;
        while (!AtEndOfCommand()) {
            if (CurrentToken() == kTokComma) ScanToken();
            // The expressions are parsed without being evaluated, just to find where they end, and
            // the source text between the two positions becomes the row. For the command text a,
            // b+1 the rows are a and b+1, and the title is a.
            const char *start = ScanPos();
            ParseExprNoEval();
            const char *end = ScanPos();
            while (end > start && (end[-1] == ' ' || end[-1] == '\t')) --end;
            std::string expr(start, static_cast<size_t>(end - start));
            VariableWindowAddExpression(w, expr.c_str());
            if (title.empty()) title = expr;
            // After an expression either a comma or the end must follow. The comma is left for the
            // top of the loop to skip.
            if (!AtEndOfCommand() && CurrentToken() != kTokComma) RequireEndOfCommand();
        }
        AUIWndSetTitle(w, title.c_str());
        AUIWndFirstCurrent(w);
        AUIUpdateWindows();
        RequireEndOfCommand();
    });
}

namespace {

// What the option commands' window classes were answered with before.
void (*g_other_window_options)(int window_class) = nullptr;

// A window option changed: the windows of its class take it.
void ApplyWindowOptionsOf(int window_class) {
    // The classes listed here are handled directly, and the remaining ones go on to the handler
    // that was installed before, if there was one.
    switch (window_class) {
    case kClassVariable: ApplyVariableOptions(); return;
    case kClassGlobals: ApplyGlobalsOptions(); return;
    case kClassFunctions:
    case kClassGlobalFunctions: ApplyGlobalFunctionsOptions(); return;
    case kClassModules: ApplyModulesOptions(); return;
    default:
        if (g_other_window_options != nullptr) g_other_window_options(window_class);
        return;
    }
}

}  // namespace

void FillVariableWindowServices(UiServices &services) {
    // The earlier handler must be saved before it is replaced. This is to run once for a set of
    // services: a second run would save ApplyWindowOptionsOf as its own predecessor, and an
    // unlisted class would then call it without end.
    g_other_window_options = services.ApplyWindowOptions;
    services.ApplyWindowOptions = ApplyWindowOptionsOf;
    services.AddWatchExpression = AddWatchExpression;
    // The service takes no memory type, so the window is opened with the default one.
    services.ShowDataAddress = [](const AddressRecord &at) { ShowDataAddress(at, kDefaultMemoryType); };
    services.ShowCodeAddress = [](const AddressRecord &at) { ShowCodeAddress(at); };
    services.PrintToVariableWindow = PrintToVariableWindow;
    services.ResetVariableWindows = ResetVariableWindows;
    services.ReleaseWindowMemory = ReleaseVariableWindowMemory;
}
