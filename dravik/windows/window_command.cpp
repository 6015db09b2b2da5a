// The WIndow command: one action, named by a keyword, on the active window.
#include <cstdint>
#include <string>

#include "aui/aui_popup.h"
#include "aui/aui_search.h"
#include "aui/aui_search_dialog.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_dump.h"
#include "dravik/windows/windows.h"
#include "gui/gui_message_box.h"
#include "gui/gui_states.h"

namespace {

constexpr uint16_t kInformationBox = 0x0004;

// Takes a window it ignores so that it fits WindowAction and can fill the last five slots, 26 to
// 30.
void NotYetImplemented(AUIWindow *) { GUIMessageBox("NYI", "Information", kInformationBox); }

// The Dump action's file: the command's item, or asked for.
std::string g_dump_name;

// A WindowAction receives only the window, so the file name travels from WindowCommand through
// g_dump_name; empty means none was given.
void DumpToFile(AUIWindow *w) {
    if (g_dump_name.empty()) PromptDumpWindowToFile(w);
    else DumpWindowToFile(w, g_dump_name.c_str());
}

using WindowAction = void (*)(AUIWindow *);

// Indexed by the keyword's number (1-based).
const WindowAction kActions[] = {
    nullptr,
    AUIWndClose,
    AUIWndCursorStart,
    AUIWndCursorEnd,
    [](AUIWindow *w) { AUIWndCursorDown(w); },
    [](AUIWindow *w) { AUIWndCursorLeft(w); },
    [](AUIWindow *w) { AUIWndCursorRight(w); },
    [](AUIWindow *w) { AUIWndCursorUp(w); },
    DumpToFile,
    DumpWindowToLog,
    [](AUIWindow *w) { AUIWndSearch(w, 1, false); },
    [](AUIWindow *w) { AUIWndSearch(w, -1, false); },
    ActivateNextWindow,
    AUIWndPageDown,
    AUIWndPageUp,
    AUIWndPopupAtCurrent,
    SearchWindowWithDialog,
    AUIWndScrollDown,
    AUIWndScrollUp,
    AUIWndScrollTop,
    AUIWndScrollBottom,
    [](AUIWindow *w) { AUIWndTabPiece(w, -1); },
    [](AUIWindow *w) { AUIWndTabPiece(w, 1); },
    [](AUIWindow *w) { GUIMaximise(w->gui); },
    [](AUIWindow *w) { GUIMinimise(w->gui); },
    [](AUIWindow *w) { GUIUnminimise(w->gui); },
    NotYetImplemented,
    NotYetImplemented,
    NotYetImplemented,
    NotYetImplemented,
    NotYetImplemented,
};
// The extra one is the null slot 0: 31 entries serve 30 keywords. This checks the count, not the
// order, so a new action must also sit at its keyword's number.
static_assert(sizeof kActions / sizeof kActions[0] == kWindowCommandWords + 1, "one action per WIndow keyword");

}  // namespace

// Parses the whole command before acting. A missing window is tolerated until the end, so the
// syntax is checked even with no list window open.
void WindowCommand() {
    AUIWindow *w = ActiveListWindow();
    unsigned word = ScanKeyword(kWindowCommandList);
    if (word == 0) ReportError(0, LiteralId::MissingOrInvalidCommand, "WIndow");
    // The name outlives the command; without this, a bare Dump would reuse the previous file
    // instead of asking.
    g_dump_name.clear();
    if (word == kWinDump) {
        const char *start;
        size_t length;
        if (ScanItem(true, &start, &length)) g_dump_name.assign(start, length);
    }
    // Must come before the action, which may already close or change the window.
    RequireEndOfCommand();
    if (w != nullptr) kActions[word](w);
}

// The dialog starts from the window's own search flags. A result of 0 starts no search; otherwise
// it is passed on as the direction, where the table's entries use 1 and -1.
void SearchWindowWithDialog(AUIWindow *w) {
    AUISearchDlgState state{w, 0, nullptr, w->searchFlags};
    int direction = AUIDlgSearch(&state);
    if (direction != 0) AUIWndSearch(w, direction, false);
}
