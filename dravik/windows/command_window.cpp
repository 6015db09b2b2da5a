// The command window: the user types a command on its bottom row and Enter
// runs it; the row above shows the last status text (errors and notices
// are message boxes).
// Page Up and Page Down page the Log window.
#include <string>

#include "dravik/engine/cmdloop.h"
#include "dravik/windows/key_handling.h"
#include "dravik/windows/windows.h"
#include "gui/gui_area.h"
#include "gui/gui_events.h"
#include "gui/gui_input.h"
#include "gui/gui_paint.h"
#include "gui/gui_scale.h"
#include "gui/gui_scroll_contents.h"
#include "gui/gui_window_list.h"

namespace {

GUIWindow *g_command = nullptr;
std::string g_typed;
std::string g_message;

constexpr int kCommandRows = 4;  // the frame and two rows inside
constexpr char kPrompt[] = "> ";

// Key codes the window reads (the library's codes of plain keys).
constexpr uint16_t kKeyBackspace = 8;
constexpr uint16_t kKeyEnter = 13;
constexpr uint16_t kKeyEscape = 27;
constexpr uint16_t kKeyPageUp = 329;
constexpr uint16_t kKeyPageDown = 337;
constexpr uint16_t kKeyF1 = 315;
constexpr uint16_t kMenuHelpContents = 701;
constexpr uint16_t kFirstPrintable = 32;
constexpr uint16_t kLastPrintable = 126;

void Paint(GUIWindow *w) {
    GUIDrawText(w, g_message.c_str(), static_cast<int>(g_message.size()), 0, 0, kColourMessage);
    std::string line = kPrompt + g_typed;
    // The end of a line longer than the window stays in view.
    int width = w->use.width > 1 ? w->use.width - 1 : 1;
    size_t first = line.size() > static_cast<size_t>(width) ? line.size() - static_cast<size_t>(width) : 0;
    GUIDrawText(w, line.c_str() + first, static_cast<int>(line.size() - first), 1, 0, kColourPrompt);
}

bool Key(GUIWindow *w, const GUIKeyRecord &key) {
    if (key.code == kKeyEnter) {
        std::string line = g_typed;
        g_typed.clear();
        g_message.clear();
        GUIMarkAllDirty(w);
        RunCommandFromWindow(line.c_str());
    } else if (key.code == kKeyBackspace) {
        if (!g_typed.empty()) g_typed.pop_back();
    } else if (key.code == kKeyPageUp || key.code == kKeyPageDown) {
        ScrollLogPages(key.code == kKeyPageUp ? 1 : -1);
        return true;
    } else if (key.code == kKeyF1) {
        DoMainMenuCommand(kMenuHelpContents);
        return true;
    } else if (key.code == kKeyEscape) {
        g_typed.clear();
    } else if (key.code >= kFirstPrintable && key.code <= kLastPrintable) {
        g_typed.push_back(static_cast<char>(key.code));
    } else {
        // Other keys run what is bound to them for all windows.
        return HandleAllWindowsKey(key.code);
    }
    if (g_command != nullptr) GUIMarkAllDirty(g_command);
    return true;
}

bool CommandEvent(GUIWindow *w, int event, void *param) {
    switch (event) {
    case GUIEventCreated: return true;
    case GUIEventPaint: Paint(w); return true;
    case GUIEventKeyDown: return Key(w, *static_cast<const GUIKeyRecord *>(param));
    // Closed, the "Enter a Command" dialog of File/Command asks for commands.
    case GUIEventCloseQuery: return true;
    case GUIEventDestroyed: g_command = nullptr; return true;
    default: return false;
    }
}

}  // namespace

void OpenCommandWindow() {
    if (g_command != nullptr) return;
    g_command = OpenChildWindow("Command", MainWindowRows() - kCommandRows, kCommandRows,
                                GUIStyleFramed | GUIStyleSystemMenu | GUIStyleCloseable, CommandEvent);
    FocusCommandWindow();
}

void PlaceCommandWindow() {
    if (g_command == nullptr) return;
    GUIWindow *main = GUIParentOf(g_command);
    if (main == nullptr) return;
    GUISetRect(g_command, GUIRect{0, RowsToUser(MainWindowRows() - kCommandRows), ColumnsToUser(main->use.width),
                                  RowsToUser(kCommandRows)});
}

bool FocusCommandWindow() {
    if (g_command == nullptr) return false;
    GUIMakeCurrent(g_command);
    return true;
}

void ShowCommandMessage(const char *text) {
    g_message = text;
    if (g_command != nullptr) GUIMarkAllDirty(g_command);
}

void RunCommandFromWindow(const char *line) {
    // The prompt row stays in view: an error is shown once and the row is
    // ready for the next command.
    RunCommandLine(line);
    AfterWindowCommand();
}

void AfterWindowCommand() {
    ReturnToDebuggerScreen();
    if (WindowedQuitRequested()) CloseAllWindows();
}
