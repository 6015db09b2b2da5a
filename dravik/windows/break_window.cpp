// The Break Points window: one row per break point and watch point of the
// engine's list, in list order: a margin glyph that shows and flips the
// active state, where the break point is, and its value or description.
#include <cstdlib>
#include <cstring>

#include "aui/aui_popup.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/mstate.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/list_window_support.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "dravik/windows/windows.h"

namespace {

struct BreakWindowData {
    int16_t location_column;
    int16_t value_column;
    uint8_t flags;
    // The instruction pointer the margin glyphs show: a break point there
    // has the execution glyph.
    AddressRecord ip;
};
// The last change came from the window's own margin: its row is repainted
// already, the next refresh need not repaint the whole window.
constexpr uint8_t kChangeFromMargin = 0x01;

enum BreakMenuId : uint16_t {
    kBreakModify = 1601, kBreakNew, kBreakDelete, kBreakEnable, kBreakDisable, kBreakSource, kBreakAssembly,
};

GUIMenuItem g_break_popup[] = {
    {"&Modify...", kBreakModify, 0, "Modify the selected item", 0, nullptr},
    {"&New...", kBreakNew, 0, "Add a new item to this window", 0, nullptr},
    {"&Delete", kBreakDelete, 0, "Delete the selected item from this window", 0, nullptr},
    {"&Enable", kBreakEnable, 0, "Enable the selected break point", 0, nullptr},
    {"D&isable", kBreakDisable, 0, "Disable the selected break point", 0, nullptr},
    {"", 0, GUIMenuSeparator, nullptr, 0, nullptr},
    {"&Source", kBreakSource, 0, "Show the source code associated with the selected line", 0, nullptr},
    {"&Assembly", kBreakAssembly, 0, "Show the assembly code associated with the selected line", 0, nullptr},
};

// The flags other than memory and the shown module: what moves the columns.
constexpr uint32_t kBreakColumnFlags = kUpdBreakPoints | kUpdRadix | kUpdSymbols | kUpdImageList;

BreakWindowData *Data(AUIWindow *w) { return static_cast<BreakWindowData *>(w->extra); }

BreakPointRecord *RecordAt(int row) { return NthRecord(BreakPointList(), row); }

int BreakCount() { return RecordCount(BreakPointList()); }

bool IsWatchPoint(const BreakPointRecord *bp) { return bp->watch_type != kCodeBreakType; }

// (the instruction pointer's segment is the selector, a break point's may
// be the section's: compared as addresses, not as records)
bool At(const BreakPointRecord *bp, const AddressRecord &ip) {
    return !AddrIsNull(bp->address) && !AddrIsNull(ip) && AddrComp(bp->address, ip) == 0;
}

void ComputeColumns(AUIWindow *w) {
    BreakWindowData *d = Data(w);
    d->location_column = static_cast<int16_t>(HotSpotWidth() + w->cellWidth);
    int16_t widest = 0;
    char text[kListTextBytes];
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next) {
        BreakPointLocationText(bp, text, sizeof text);
        int16_t width = AUIStrWidth(text);
        if (width > widest) widest = width;
    }
    d->value_column = static_cast<int16_t>(d->location_column + widest + 2 * w->cellWidth);
    if (d->flags & kChangeFromMargin) {
        d->flags &= static_cast<uint8_t>(~kChangeFromMargin);
        return;
    }
    AUIWndNoSelect(w);
    AUIWndDirty(w);
}

bool BreakEvent(AUIWindow *w, int event, void *) {
    switch (event) {
    case GUIEventCreated:
        Data(w)->flags &= static_cast<uint8_t>(~kChangeFromMargin);
        ComputeColumns(w);
        return true;
    case GUIEventResized:
        ComputeColumns(w);
        return true;
    default:
        return false;
    }
}

void BreakRefresh(AUIWindow *w) {
    uint32_t pending = PendingUpdateFlags() & w->info->updateMask;
    BreakWindowData *d = Data(w);
    AddressRecord was = d->ip;
    d->ip = CurrentIPAddress();
    if (pending & kBreakColumnFlags) {
        ComputeColumns(w);
        return;
    }
    if (pending & kUpdModuleShown) {
        AUIWndDirty(w);
        return;
    }
    // A step: watch points show the values at their addresses, and the
    // execution glyph moves from the break point it left to the one it
    // reached.
    int row = 0;
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next, ++row) {
        if (IsWatchPoint(bp)) AUIWndDirtyPiece(w, row, 2);
        if (At(bp, d->ip) != At(bp, was)) AUIWndDirtyPiece(w, row, 0);
    }
}

bool BreakGetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    BreakPointRecord *bp = RecordAt(row);
    if (bp == nullptr) return false;
    static char text[kListTextBytes];
    BreakWindowData *d = Data(w);
    switch (piece) {
    case 0: {
        bool at_ip = At(bp, CurrentIPAddress());
        SetTextPiece(out, "", 0, 0);
        SetHotSpotPiece(BreakMarginGlyph(at_ip, (bp->flags1 & kBrkActive) != 0), out);
        return true;
    }
    case 1:
        BreakPointLocationText(bp, text, sizeof text);
        SetTextPiece(out, text, d->location_column, AUIPieceSelectable);
        return true;
    case 2:
        BreakPointValueText(bp, text, sizeof text);
        SetTextPiece(out, text, d->value_column, 0);
        return true;
    default:
        return false;
    }
}


void NewBreakPoint(AUIWindow *w) {
    int before = BreakCount();
    Ui().EditBreakPointDialog(NullAddress);
    int after = BreakCount();
    if (after > before) AUIWndScrollTo(w, after - 1);
}

void BreakMenuItem(AUIWindow *w, int id, int row, int) {
    BreakPointRecord *bp = RecordAt(row);
    if (id == kPopupOpening) {
        bool code = bp != nullptr && !IsWatchPoint(bp);
        bool active = bp != nullptr && (bp->flags1 & kBrkActive) != 0;
        EnablePopupItems(w, bp != nullptr);
        AUIWndPopupEnable(w, kBreakEnable, bp != nullptr && !active);
        AUIWndPopupEnable(w, kBreakDisable, active);
        AUIWndPopupEnable(w, kBreakSource, code);
        AUIWndPopupEnable(w, kBreakAssembly, code);
        AUIWndPopupEnable(w, kBreakNew, true);
        return;
    }
    if (id == kBreakNew) {
        NewBreakPoint(w);
        AfterWindowCommand();
        return;
    }
    if (bp == nullptr) return;
    switch (id) {
    case kBreakModify: Ui().EditBreakPointDialog(bp->address); break;
    case kBreakDelete: RemoveBreakPointAt(bp->address); break;
    case kBreakEnable: EnableBreakPoint(bp, true); break;
    case kBreakDisable: EnableBreakPoint(bp, false); break;
    case kBreakSource: ShowAddressInSourceOrNotify(bp->address); break;
    case kBreakAssembly: ShowAddressInAssembly(bp->address); break;
    default: return;
    }
    AfterWindowCommand();
}

void BreakModify(AUIWindow *w, int row, int piece) {
    if (row < 0) {
        NewBreakPoint(w);
        AfterWindowCommand();
        return;
    }
    BreakPointRecord *bp = RecordAt(row);
    if (bp == nullptr) return;
    if (piece == 0) {
        AUIWndDirtyRow(w, row);
        Data(w)->flags |= kChangeFromMargin;
        EnableBreakPoint(bp, (bp->flags1 & kBrkActive) == 0);
        AfterWindowCommand();
        return;
    }
    AUIWndPopupAtCurrent(w);
}

int BreakNumRows(AUIWindow *) { return BreakCount(); }

const AUIWindowInfo kBreakInfo = {
    BreakEvent, BreakRefresh, BreakGetLine, BreakMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    BreakModify, BreakNumRows, AUIDefaultNextRow, AUINoNotify,
    kUpdMemoryWritten | kUpdBreakPoints | kUpdModuleShown | kUpdRadix | kUpdSymbols | kUpdImageList,
    sizeof g_break_popup / sizeof g_break_popup[0], g_break_popup,
};

const WindowIcon kBreakIcon = {0, "Brk"};

}  // namespace

AUIWindow *OpenBreakWindow() {
    auto *data = static_cast<BreakWindowData *>(std::calloc(1, sizeof(BreakWindowData)));
    if (data != nullptr) data->ip = CurrentIPAddress();
    AUIWindow *w = CreateClassWindow("Break Points", &kBreakInfo, kClassBreak, data, &kBreakIcon);
    // Enter with no current piece reaches Modify with no row: a new break point.
    if (w != nullptr) w->flags[1] &= static_cast<uint8_t>(~AUIF2ModifySelectable);
    return w;
}
