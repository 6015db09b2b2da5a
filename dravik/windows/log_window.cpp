// The Log window: the lines of the debugger's log, the latest at the
// bottom and current after every change. At most one is open.
#include "dravik/windows/log_buffer.h"

#include "aui/aui_menus.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/list_window_support.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "dravik/windows/windows.h"
#include "gui/gui_paint.h"

namespace {

AUIWindow *g_log = nullptr;
// The lines the window showed at its last refresh: while lines are only
// added, only the new rows are painted.
size_t g_rows_shown = 0;
uint16_t g_first_shown = 0;
// The main menu's "To Log" item: greyed while the Log window is current.
constexpr uint16_t kMenuToLog = 852;
// Rows of the screen area under the Log window (the command window's).
constexpr int kRowsBelowLog = 4;

bool LogEvent(AUIWindow *w, int event, void *) {
    switch (event) {
    case GUIEventCreated:
        g_log = w;
        // (a new window shows every line there is)
        g_rows_shown = LogLineCount();
        g_first_shown = g_rows_shown > 0 ? LogLineAt(0).sequence : 0;
        AUIMenuEnable(kMenuToLog, false);
        return true;
    case GUIEventCurrent: AUIMenuEnable(kMenuToLog, false); return false;
    case GUIEventNotCurrent: AUIMenuEnable(kMenuToLog, true); return false;
    case GUIEventDestroyed:
        if (g_log == w) g_log = nullptr;
        AUIMenuEnable(kMenuToLog, true);
        return true;
    default: return false;
    }
}

void LogRefresh(AUIWindow *w) {
    size_t count = LogLineCount();
    uint16_t first = count > 0 ? LogLineAt(0).sequence : 0;
    bool appended = g_rows_shown > 0 && count >= g_rows_shown && first == g_first_shown;
    if (appended)
        for (size_t row = g_rows_shown; row < count; ++row) AUIWndDirtyRow(w, static_cast<int>(row));
    if (count > 0) {
        // A window at the end scrolls by the rows added, and keeps the
        // rows it shows (moving to a row out of view would centre it).
        int last = static_cast<int>(count - 1);
        int below = last - w->topRow + w->titleRows - (w->visibleRows - 1);
        if (appended && below > 0) AUIWndScroll(w, below);
        AUIWndMoveCurrent(w, last, 0);
    }
    AUIWndNoSelect(w);
    if (!appended) AUIWndDirty(w);
    g_rows_shown = count;
    g_first_shown = first;
}

bool LogGetLine(AUIWindow *, int row, int piece, AUIPiece *out) {
    if (row < 0 || piece != 0 || static_cast<size_t>(row) >= LogLineCount()) return false;
    LogLine line = LogLineAt(static_cast<size_t>(row));
    SetTextPiece(out, line.text, 0, AUIPieceSelectable);
    out->colour = line.colour;
    return true;
}

int LogNumRows(AUIWindow *) { return static_cast<int>(LogLineCount()); }

const AUIWindowInfo kLogInfo = {
    LogEvent, LogRefresh, LogGetLine, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, LogNumRows, AUIDefaultNextRow, AUINoNotify, kUpdLog, 0, nullptr,
};

const WindowIcon kLogIcon = {0, "Log"};

}  // namespace

// A line added to the log repaints an open Log window.
void LogWindowChanged() {
    if (g_log != nullptr) NotifyUpdate(kUpdLog);
}

namespace {

// Without a layout of its own the Log window takes the rows above the
// command window.
void DefaultLogLayout() {
    GUIFactors *layout = WindowClassLayout(kClassLog);
    int rows = MainWindowRows();
    if (layout == nullptr || rows <= kRowsBelowLog || layout->width != 0 || layout->height != 0) return;
    *layout = GUIFactors{0, 0, 1, static_cast<float>(rows - kRowsBelowLog) / static_cast<float>(rows)};
}

}  // namespace

AUIWindow *OpenLogWindowOfClass() {
    if (g_log != nullptr) AUIWndClose(g_log);
    DefaultLogLayout();
    return CreateClassWindow("Log", &kLogInfo, kClassLog, nullptr, &kLogIcon);
}

void OpenLogWindow() {
    if (g_log == nullptr) OpenLogWindowOfClass();
}

void AppendLogText(const char *text) { LogText(text); }

void ScrollLogPages(int pages) {
    if (g_log == nullptr) return;
    for (int n = 0; n < pages; ++n) AUIWndPageUp(g_log);
    for (int n = 0; n > pages; --n) AUIWndPageDown(g_log);
}
