// The Threads window: the program's threads in id order, each with its
// state and the text the trap gives for it; the popup switches to a
// thread, freezes it or thaws it.
#include <cstdio>
#include <cstdlib>

#include "aui/aui_popup.h"
#include "dravik/h/threads.h"
#include "dravik/h/trap_service_calls.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/list_window_support.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "dravik/windows/windows.h"

namespace {

// The window keeps no thread pointers: a row number is a position in the engine's thread list,
// looked up again for each line drawn and each menu command. ThreadGetLine supplies one piece of
// one row at a time. ThreadRefresh compares the list with a snapshot held in the window's extra
// data and marks changed rows for repainting. Menu commands change the engine's own record, then
// announce kUpdThreads, the flag this window is registered under.
enum ThreadMenuId : uint16_t { kThreadSwitch = 2301, kThreadFreeze, kThreadThaw };

GUIMenuItem g_thread_popup[] = {
    {"&Switch to", kThreadSwitch, 0, "Set the debugger to the selected thread context", 0, nullptr},
    {"&Freeze", kThreadFreeze, 0, "Do not allow the selected thread to execute", 0, nullptr},
    {"&Thaw", kThreadThaw, 0, "Allow the selected thread to execute", 0, nullptr},
};

// The state the trap gives a thread that has ended.
constexpr uint8_t kThreadStateDead = 64;
// Columns in cell widths.
constexpr int kThreadColumns[] = {0, 11, 21};

ThreadRecord *ThreadAt(int row) { return NthRecord(ThreadList(), row); }

int ThreadCount(AUIWindow *) { return RecordCount(ThreadList()); }

// Being current hides the stored state: a frozen thread that is also current reads "current". An
// unknown state gives a blank column.
const char *StateText(const ThreadRecord *t) {
    if (IsCurrentThread(t)) return "current";
    switch (t->state) {
    case kThreadStateRunnable: return "runnable";
    case kThreadStateFrozen: return "frozen";
    case kThreadStateDead: return "dead";
    default: return "";
    }
}

// Scales a column to the window's font: column 2 with cells 8 wide starts at 21 * 8 = 168.
int16_t Column(AUIWindow *w, int n) { return static_cast<int16_t>(kThreadColumns[n] * w->cellWidth); }

bool ThreadGetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    // Negative rows are the heading lines; the third heading is the trap's own text, asked for
    // with thread 0.
    if (row < 0) {
        static char extra[81];
        TrapThreadExtraText(0, extra);
        const char *headings[] = {"Thread-ID", "State", extra};
        int16_t indents[] = {Column(w, 0), Column(w, 1), Column(w, 2)};
        return GetHeadingPiece(w, row, piece, headings, indents, 3, out);
    }
    ThreadRecord *t = ThreadAt(row);
    if (t == nullptr || piece > 2) return false;
    static char id[16];
    switch (piece) {
    case 0:
        std::snprintf(id, sizeof id, "%08X", t->id);
        SetTextPiece(out, id, Column(w, 0), AUIPieceSelectable);
        break;
    case 1: SetTextPiece(out, StateText(t), Column(w, 1), 0); break;
    default: SetTextPiece(out, t->text, Column(w, 2), 0); break;
    }
    return true;
}

// What a row showed at the last refresh: a step that changes no thread
// repaints no row.
struct ShownThread {
    uint32_t id;
    uint8_t state;
    bool current;
    uint32_t text;  // a hash of the trap's text
};
constexpr int kRowsKept = 128;
struct ThreadWindowData {
    int rows;  // -1: nothing kept yet
    ShownThread shown[kRowsKept];
};

// An FNV-1a hash, so the snapshot needs no copy of the text. The cast stops characters above 127
// from sign-extending into the upper bits.
uint32_t TextHash(const char *text) {
    uint32_t h = 2166136261u;
    for (; *text != '\0'; ++text) h = (h ^ static_cast<uint8_t>(*text)) * 16777619u;
    return h;
}

void ThreadRefresh(AUIWindow *w) {
    auto *d = static_cast<ThreadWindowData *>(w->extra);
    int rows = ThreadCount(w);
    // The -1 set at opening matches no count, so the first refresh repaints everything. So does a
    // list of 130 threads, whose last two rows have no snapshot slot.
    bool whole = d == nullptr || d->rows != rows || rows > kRowsKept;
    int row = 0;
    for (ThreadRecord *t = ThreadList(); t != nullptr; t = t->next, ++row) {
        if (IsCurrentThread(t) && w->current.row != row) AUIWndMoveCurrent(w, row, 0);
        // Skipped only after the cursor has moved, so a current thread beyond the kept rows is
        // still followed.
        if (d == nullptr || row >= kRowsKept) continue;
        ShownThread now{t->id, t->state, IsCurrentThread(t), TextHash(t->text)};
        ShownThread &was = d->shown[row];
        if (!whole && (was.id != now.id || was.state != now.state || was.current != now.current || was.text != now.text))
            AUIWndDirtyRow(w, row);
        // Stored on a whole repaint too, giving the next refresh its baseline.
        was = now;
    }
    if (d != nullptr) d->rows = rows;
    if (whole) {
        AUIWndNoSelect(w);
        AUIWndDirty(w);
    }
}

void ThreadMenuItem(AUIWindow *w, int id, int row, int) {
    ThreadRecord *t = ThreadAt(row);
    // Opening the popup only enables or greys its items, so it returns before any update is
    // announced.
    if (id == kPopupOpening) {
        EnablePopupItems(w, t != nullptr);
        return;
    }
    if (t == nullptr) return;
    switch (id) {
    case kThreadSwitch: MakeThreadCurrent(t); break;
    case kThreadFreeze:
        // Only a runnable thread can be frozen, and only a frozen one thawed; a dead thread keeps
        // its state.
        if (t->state == kThreadStateRunnable) t->state = kThreadStateFrozen;
        break;
    case kThreadThaw:
        if (t->state == kThreadStateFrozen) t->state = kThreadStateRunnable;
        break;
    default: return;
    }
    NotifyUpdate(kUpdThreads);
    AfterWindowCommand();
}

const AUIWindowInfo kThreadInfo = {
    AUIBasicEvent, ThreadRefresh, ThreadGetLine, ThreadMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, ThreadCount, AUIDefaultNextRow, AUINoNotify, kUpdThreads,
    sizeof g_thread_popup / sizeof g_thread_popup[0], g_thread_popup,
};

const WindowIcon kThreadIcon = {0, "Thrd"};

}  // namespace

AUIWindow *OpenThreadWindow() {
    auto *data = static_cast<ThreadWindowData *>(std::calloc(1, sizeof(ThreadWindowData)));
    // If the allocation failed the window still opens, and ThreadRefresh repaints it whole each
    // time.
    if (data != nullptr) data->rows = -1;
    return CreateDebuggerWindow("Threads", &kThreadInfo, kClassThread, data, &kThreadIcon, 2, true);
}
