// The Replay window: the recorded commands in order, each with where the
// program stood when it was given (the address as a label and the source
// line or instruction there); the popup replays up to an entry or shows
// its address.
#include <algorithm>
#include <cstdio>

#include "aui/aui_popup.h"
#include "dravik/engine/instructions.h"
#include "dravik/h/code_position.h"
#include "dravik/h/input.h"
#include "dravik/h/memory.h"
#include "dravik/h/replay.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/list_window_support.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "dravik/windows/windows.h"
#include "gui/gui_window.h"

namespace {

enum ReplayMenuId : uint16_t { kReplayGoto = 2801, kReplaySource, kReplayAssembly };

GUIMenuItem g_replay_popup[] = {
    {"&Goto", kReplayGoto, 0, "Execute until the program returns to the selected level in the call history", 0,
     nullptr},
    {"&Source", kReplaySource, 0, "Show the source code associated with the selected line", 0, nullptr},
    {"&Assembly", kReplayAssembly, 0, "Show the assembly code associated with the selected line", 0, nullptr},
};

constexpr uint8_t kCommandColour = 16;
enum : int { kLabelText = 0, kCodeText = 1 };

struct ReplayColumns {
    int16_t at[3];
    int rows;  // entries at the last refresh
};
ReplayColumns g_columns;

ReplayEntry *EntryAt(int row) { return NthRecord(ReplayList(), row); }

int EntryCount(AUIWindow *) { return RecordCount(ReplayList()); }

// The label and the code text, made once and kept with the entry.
const char *EntryText(ReplayEntry *e, int which) {
    if (e->window_texts[which] != nullptr) return e->window_texts[which];
    char text[kListTextBytes] = "";
    if (which == kLabelText) {
        std::snprintf(text, sizeof text, "%s", ReplayEntryLabel(e));
    } else if (!AddrIsNull(e->address)) {
        if (char *line = SourceLineTextAt(e->address)) {
            std::snprintf(text, sizeof text, "%s", line);
            MemFree(line);
        } else {
            FormatInstruction(e->address, text, sizeof text);
        }
    }
    e->window_texts[which] = DupString(text);
    return e->window_texts[which];
}

// True when the columns moved.
bool ComputeColumns(AUIWindow *w) {
    int16_t label = 0, code = 0;
    for (ReplayEntry *e = ReplayList(); e != nullptr; e = e->next) {
        label = std::max(label, AUIStrWidth(EntryText(e, kLabelText)));
        code = std::max(code, AUIStrWidth(EntryText(e, kCodeText)));
    }
    int16_t at[3] = {0, static_cast<int16_t>(label + w->cellWidth), 0};
    at[2] = static_cast<int16_t>(at[1] + code + w->cellWidth);
    bool moved = !std::equal(at, at + 3, g_columns.at);
    std::copy(at, at + 3, g_columns.at);
    return moved;
}

void ReplayRefresh(AUIWindow *w) {
    int rows = EntryCount(w);
    if (rows > 0) AUIWndMoveCurrent(w, rows - 1, 0);
    // While the columns stay, only the entries added since are painted.
    if (ComputeColumns(w) || rows < g_columns.rows) {
        AUIWndDirty(w);
    } else {
        for (int row = g_columns.rows; row < rows; ++row) AUIWndDirtyRow(w, row);
    }
    g_columns.rows = rows;
}

bool ReplayEvent(AUIWindow *w, int event, void *) {
    if (event != GUIEventCreated) return false;
    g_columns.rows = 0;
    ReplayRefresh(w);
    AUIWndDirty(w);
    return true;
}

bool ReplayGetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    ReplayEntry *e = EntryAt(row);
    if (e == nullptr || piece > 2) return false;
    if (piece == 2) {
        SetTextPiece(out, CountedTextChars(e->command), g_columns.at[2], 0);
        // A window with the library's shorter colour set has no standout
        // colour: the text keeps the piece colour rather than vanish.
        if (w->gui != nullptr && w->gui->colourCount > kCommandColour) out->colour = kCommandColour;
    } else {
        SetTextPiece(out, EntryText(e, piece), g_columns.at[piece], piece == 0 ? AUIPieceSelectable : 0);
    }
    return true;
}

void ReplayMenuItem(AUIWindow *w, int id, int row, int) {
    ReplayEntry *e = EntryAt(row);
    if (id == kPopupOpening) {
        EnablePopupItems(w, false);
        if (e == nullptr) return;
        AUIWndPopupEnable(w, kReplayGoto, true);
        AUIWndPopupEnable(w, kReplaySource, !AddrIsNull(e->address));
        AUIWndPopupEnable(w, kReplayAssembly, !AddrIsNull(e->address));
        return;
    }
    if (e == nullptr) return;
    switch (id) {
    case kReplayGoto: ReplayUpTo(e); break;
    case kReplaySource: ShowAddressInSourceOrNotify(e->address); break;
    case kReplayAssembly: ShowAddressInAssembly(e->address); break;
    default: return;
    }
    AfterWindowCommand();
}

const AUIWindowInfo kReplayInfo = {
    ReplayEvent, ReplayRefresh, ReplayGetLine, ReplayMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, EntryCount, AUIDefaultNextRow, AUINoNotify, kUpdReplayList,
    sizeof g_replay_popup / sizeof g_replay_popup[0], g_replay_popup,
};

const WindowIcon kReplayIcon = {0, "Repl"};

}  // namespace

AUIWindow *OpenReplayWindow() { return CreateClassWindow("Replay", &kReplayInfo, kClassReplay, nullptr, &kReplayIcon); }
