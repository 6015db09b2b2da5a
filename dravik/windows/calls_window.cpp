// The Calls window: the call stack as the engine's call chain gives it, the
// outermost level first and the level being viewed current. After a walk
// that kept the outer levels only the rows from the first changed one on
// are repainted.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "aui/aui.h"
#include "aui/aui_popup.h"
#include "aui/aui_services.h"
#include "dravik/engine/instructions.h"
#include "dravik/h/call_chain.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/literals.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "gui/gui_events.h"
#include "gui/gui_menu.h"

namespace {

// Shows the call chain with one row per level and two pieces per row: the routine, then its source
// line or, without one, its instruction. Creation, resizing and most update flags walk the chain
// again and mark rows for repainting, after which the current row is moved to the level being
// viewed. Menu commands look up the chain entry of their row and act on its execution address.
// Each window owns its chain and text buffer, built in place when it opens and taken down by the
// destroyed event, while the popup menu is shared by all Calls windows.
constexpr uint16_t kPopupResource = 1700;
constexpr size_t kInstructionSize = 512;
enum PopupId : uint16_t { kUnwind = 1701, kBreak = 1702, kGoto = 1703, kSource = 1704, kAssembly = 1705 };

struct CallsWindowState {
    CallChain chain;
    int16_t name_width;
    // Pieces point into this string, so a piece's text holds until the next call of GetLine for
    // the same window.
    std::string text;  // the text of the last piece given
};

CallsWindowState *StateOf(AUIWindow *w) { return static_cast<CallsWindowState *>(w->extra); }

int EntryCount(CallsWindowState *s) { return s->chain.current != nullptr ? s->chain.current->count : 0; }

void RefreshCalls(AUIWindow *w) {
    CallsWindowState *s = StateOf(w);
    // Has to be read before the walk, which changes the count.
    int before = EntryCount(s);
    RefreshCallChain(s->chain);
    AUIWndNoSelect(w);
    int kept = s->chain.current->taken_over, count = EntryCount(s);
    // With 3 levels kept and the count going from 5 to 6, rows 3 to 5 are repainted. When the
    // count drops, the rows below the new end must be erased too, so the whole window is
    // repainted.
    if (kept > 0 && count >= before) {
        for (int row = kept; row < count; ++row) AUIWndDirtyRow(w, row);
    } else {
        AUIWndDirty(w);
    }
    int16_t widest = 0;
    for (int n = 0; CallChainEntry *e = GetCallChainEntry(s->chain, n); ++n) {
        // Zero stands for a width not measured yet; a measured entry is not measured again.
        if (e->display_width == 0) e->display_width = static_cast<uint16_t>(AUIStrWidth(e->routine_text));
        widest = std::max<int16_t>(widest, static_cast<int16_t>(e->display_width));
    }
    s->name_width = widest;
}

// The row of the level being viewed (the innermost is the last row).
void MoveToViewedLevel(AUIWindow *w) {
    // The level is 0 for the innermost and negative further out: with 5 entries, level -2 gives
    // row 5 - 1 - 2 = 2. An empty chain at level 0 gives -1, and the current row is left alone.
    int row = EntryCount(StateOf(w)) - 1 + StackPositionLevel();
    if (row >= 0) AUIWndMoveCurrent(w, row, 0);
}

bool Event(AUIWindow *w, int event, void *param) {
    CallsWindowState *s = StateOf(w);
    switch (event) {
    // The chain must be initialised before the first walk, which the resize case then makes.
    case GUIEventCreated: InitCallChain(s->chain); [[fallthrough]];
    case GUIEventResized:
        RefreshCalls(w);
        MoveToViewedLevel(w);
        return true;
    case GUIEventDestroyed:
        FiniCallChain(s->chain);
        // The state was built with placement new, so its destructor has to be called by hand,
        // after the chain has been released.
        s->~CallsWindowState();
        return true;
    default: return AUIDefaultEvent(w, event, param);
    }
}

constexpr uint32_t kUpdateMask = kUpdExecutionPoint | kUpdRegisters | kUpdSymbols | kUpdImageList | kUpdStackPosition;

void Refresh(AUIWindow *w) {
    // A change of stack position alone leaves the chain as it is and just moves the current row.
    if (PendingUpdateFlags() & kUpdateMask & ~kUpdStackPosition) RefreshCalls(w);
    // The same entries may read otherwise in another radix.
    if (PendingUpdateFlags() & kUpdRadix) AUIWndDirty(w);
    MoveToViewedLevel(w);
}

int NumRows(AUIWindow *w) { return EntryCount(StateOf(w)); }

bool GetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    CallsWindowState *s = StateOf(w);
    CallChainEntry *e = GetCallChainEntry(s->chain, row);
    if (e == nullptr || piece > 1) return false;
    out->extent = -1;
    if (piece == 0) {
        s->text = std::string(e->routine_text != nullptr ? e->routine_text : "") + ":";
        out->flags = AUIPieceSelectable;
    } else {
        if (e->source_text != nullptr) {
            s->text = e->source_text;
        } else {
            // Starts as an empty string, so the row shows blank text if nothing is written.
            char instruction[kInstructionSize] = "";
            FormatInstruction(e->level.execution, instruction, sizeof instruction);
            s->text = instruction;
        }
        // The second column starts three cells after the widest routine name; a width of 12 with
        // one-unit cells gives 15. The colon after the name takes up part of that gap.
        out->indent = static_cast<int16_t>(3 * w->cellWidth + s->name_width);
        out->flags = AUIPieceColourOfPrevious;
    }
    out->text = s->text.c_str();
    return true;
}

// A caller's row stands on its call; what it returns to is the next instruction.
AddressRecord ReturnPoint(CallsWindowState *s, int row, const CallChainEntry &e) {
    // Of 4 rows, row 3 gives its own execution address, while rows 0 to 2 give the instruction
    // after their call.
    return row == EntryCount(s) - 1 ? e.level.execution : NextInstructionAddress(e.level.execution);
}

void SetPopupStates(AUIWindow *w, int row) {
    CallsWindowState *s = StateOf(w);
    CallChainEntry *e = GetCallChainEntry(s->chain, row);
    for (uint16_t id : {kUnwind, kBreak, kGoto, kSource, kAssembly}) AUIWndPopupEnable(w, id, e != nullptr);
    if (e == nullptr) return;
    // The innermost level has no call to return from, so it cannot be a target for running;
    // MenuItem relies on this and steps past the call without checking the row.
    AUIWndPopupEnable(w, kGoto, row != EntryCount(s) - 1);
    AUIWndPopupEnable(w, kSource, e->source_text != nullptr);
}

void MenuItem(AUIWindow *w, int id, int row, int piece) {
    CallsWindowState *s = StateOf(w);
    // Without a row the command applies to the current one.
    if (row == AUINoRow) AUIWndGetCurrent(w, &row, &piece);
    // This id asks for the item states to be set and runs no command.
    if (id == -1) {
        SetPopupStates(w, row);
        return;
    }
    CallChainEntry *e = GetCallChainEntry(s->chain, row);
    if (e == nullptr) return;
    switch (id) {
    case kUnwind: SetStackPosToCallEntry(*e, row, EntryCount(s)); break;
    case kBreak: Ui().EditBreakPointDialog(ReturnPoint(s, row, *e)); break;
    case kGoto: GoToAddress(NextInstructionAddress(e->level.execution)); break;
    case kSource: ShowAddressInSourceOrNotify(e->level.execution); break;
    case kAssembly: ShowAddressInAssembly(e->level.execution); break;
    default: break;
    }
}

// Keeps the item states in step with the current row, then passes every other event on to Event.
bool CurrentMoved(AUIWindow *w, int event, void *param) {
    if (event == AUIEventCurrentMoved) {
        int row = AUINoRow, piece = 0;
        AUIWndGetCurrent(w, &row, &piece);
        SetPopupStates(w, row);
        return false;
    }
    return Event(w, event, param);
}

// Not const, because the first window to open fills in the popup and its count.
AUIWindowInfo g_info = {
    CurrentMoved, Refresh, GetLine, MenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint, AUIDefaultModify, NumRows,
    AUIDefaultNextRow, AUINoNotify, kUpdateMask, 0, nullptr,
};
const WindowIcon kIcon = {2003, "Call"};

}  // namespace

AUIWindow *OpenCallsWindow() {
    if (g_info.popup == nullptr) {
        int count = 0;
        if (GUIMenuFromResource(kPopupResource, &g_info.popup, &count)) g_info.popupCount = static_cast<uint16_t>(count);
    }
    // Value-initialised, so the chain has no current walk and EntryCount gives 0 until the created
    // event.
    auto *s = new (AUIAlloc(sizeof(CallsWindowState))) CallsWindowState{};
    return CreateClassWindow(Literal(LiteralId::Calls), &g_info, kClassCalls, s, &kIcon);
}
