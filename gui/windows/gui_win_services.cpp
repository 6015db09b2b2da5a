// The status line, message boxes and the small services of the gui
// interface in the windowed build. The status line is the layer's status
// window; what the layer cannot show yet (pick lists) answers as absent,
// so callers take their other path.
#include "gui/gui_events.h"
#include "gui/gui_message_box.h"
#include "gui/gui_services.h"
#include "gui/gui_status.h"
#include "gui/windows/gui_win_window.h"

bool GUIStatusLineCreate(GUIWindow *w, int16_t, int16_t, GUIColourPair) {
    GUIWinWindow *win = GUIWinOf(w);
    if (win == nullptr || win->record == nullptr) return false;
    if (!win->statusLine && !GUICreateStatusWin(win->record)) return false;
    win->statusLine = true;
    return true;
}
bool GUIStatusLineSetText(GUIWindow *w, const char *text) {
    return GUIHasStatusLine(w) && GUISetStatusTextWin(GUIWinOf(w)->record, text);
}
bool GUIHasStatusLine(const GUIWindow *w) { return w != nullptr && GUIWinOf(w)->statusLine; }
// The status window spans the bottom whole: only the height is taken.
bool GUIStatusLineResize(GUIWindow *w, int16_t, int16_t height) {
    return GUIHasStatusLine(w) && GUIResizeStatusWin(GUIWinOf(w)->record, height);
}
// The status window lives as long as its window: closing empties it.
bool GUIStatusLineClose(GUIWindow *w) {
    if (!GUIHasStatusLine(w)) return false;
    GUIDrawStatusTextWin(GUIWinOf(w)->record, "");
    return true;
}

int GUIMessageBox(const char *text, const char *caption, uint16_t type) {
    return GUIMessageBoxWin(GUIGetCurrentWin(), text, caption, type);
}

