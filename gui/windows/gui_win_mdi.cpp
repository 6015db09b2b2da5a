// MDI mode of the windowed build: the frame's menu commands of the window
// list (More Windows and the listed windows), the Next item of child
// windows' system menus, and the sibling that Next makes current.
#include <vector>

#include "gui/gui_window_menu.h"
#include "gui/windows/gui_win_window.h"

namespace {

constexpr unsigned kTextNext = 24, kTextClose = 25;
constexpr unsigned kListedCommands = 10;  // the listed windows' ids from the first entry's

bool mdi_mode = false;

// A menu command the frame of a window gets: More Windows picks from every
// gui window, the entries take the window listed at their place (nothing
// when fewer are listed).
bool ListCommands(WlHandle window, unsigned message, WlParam wparam, WlParam lparam, WlResult *result) {
    if (message != WM_COMMAND || WlLowWord(lparam) != 0) return false;
    GUIWinRecord *r = GUIWinRecordOf(window);
    if (r == nullptr || r->frame != window) return false;
    unsigned id = static_cast<unsigned>(wparam & 0xFFFF);
    if (id == kGUIWindowListMoreId) {
        std::vector<GUIWindow *> windows;
        for (GUIWindow *g = GUIGetFirstWindow(); g != nullptr; g = GUIGetNextWindow(g)) windows.push_back(g);
        GUIWindowListPickFrom(windows.data(), static_cast<int>(windows.size()));
    } else if (id >= kGUIWindowListFirstEntryId && id < kGUIWindowListFirstEntryId + kListedCommands) {
        GUIWindowListSelectAt(static_cast<int>(id - kGUIWindowListFirstEntryId));
    } else {
        return false;
    }
    *result = 0;
    return true;
}

}  // namespace

void GUIWinSetMDIMode(bool on) {
    mdi_mode = on;
    GUIWinSetMessageFilter(on ? ListCommands : nullptr);
}

bool GUIWinMDIMode() { return mdi_mode; }

// The close item keeps its place under its own label; Next follows it,
// greyed, as the menu's last item.
void GUIWinMDISystemMenu(GUIWinRecord *w) {
    if (!mdi_mode || w == nullptr || w->parent == nullptr) return;
    WlMenu system = WlGetSystemMenu(w->outer);
    if (system == 0) return;
    WlModifyMenu(system, SC_CLOSE, SC_CLOSE, GUIWinText(kTextClose, "&Close"));
    WlAppendMenu(system, MF_SEPARATOR, 0, nullptr);
    WlAppendMenu(system, MF_GRAYED, SC_NEXTWINDOW, GUIWinText(kTextNext, "Nex&t"));
}

GUIWinRecord *GUIWinNextSibling(const GUIWinRecord *w) {
    if (w == nullptr) return nullptr;
    for (GUIWinRecord *o = w->next; o != nullptr; o = o->next)
        if (o->parent == w->parent && !(o->state & (GUIWinDestroyed | GUIWinClosing))) return o;
    return nullptr;
}
