// The main window: the whole screen under the main menu bar; the menu's
// commands run here, and the other windows are its children.
#include <cstdint>

#include "dravik/engine/host_screen.h"
#include "aui/aui.h"
#include "dravik/windows/main_menu.h"
#include "dravik/windows/windows.h"
#include "gui/gui_events.h"
#include "gui/gui_scale.h"
#include "gui/gui_window_list.h"

namespace {

GUIWindow *g_main = nullptr;

// The library's 13 default colour pairs, then the text colours.
const GUIColourPair kColours[] = {{7, 1}, {15, 1}, {8, 1}, {7, 0}, {15, 0}, {1, 7}, {14, 1}, {8, 7}, {1, 3},
                                  {8, 7}, {15, 4}, {8, 0}, {8, 3}, {7, 1}, {15, 1}, {14, 1}};

}  // namespace

const GUIColourPair *WindowColours(uint16_t *count) {
    *count = sizeof kColours / sizeof kColours[0];
    return kColours;
}

int16_t ColumnsToUser(int columns) {
    GUIPoint cell;
    return GUIUnitRectToUser(&cell) ? static_cast<int16_t>(columns * cell.x) : 0;
}

int16_t RowsToUser(int rows) {
    GUIPoint cell;
    return GUIUnitRectToUser(&cell) ? static_cast<int16_t>(rows * cell.y) : 0;
}

bool OpenMainWindow() {
    // The list windows' library makes the main window (and starts the gui):
    // every list window is its child.
    int count;
    const GUIMenuItem *menu = MainMenuItems(&count);
    // The main window has no title row: the banner shows the program title.
    if (!AUIStart("", menu, count)) return false;
    g_main = AUIMainWindow()->gui;
    return true;
}

GUIWindow *OpenChildWindow(const char *title, int first_row, int rows, uint16_t style, GUICallback callback) {
    if (g_main == nullptr) return nullptr;
    GUICreateInfo info;
    info.title = title;
    info.rect = GUIRect{0, RowsToUser(first_row), ColumnsToUser(g_main->use.width), RowsToUser(rows)};
    info.style = style;
    info.parent = g_main;
    info.colours = WindowColours(&info.colourCount);
    info.callback = callback;
    return GUICreateWindow(info);
}

int MainWindowRows() { return g_main != nullptr ? g_main->use.height : 0; }

void CloseAllWindows() {
    GUIDestroyWindowFwd(nullptr);
    g_main = nullptr;
}
