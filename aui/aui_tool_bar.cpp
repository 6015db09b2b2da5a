// The main window's tool bar over the gui's, the state its events leave,
// and the library's message box and string copies.
#include "aui/aui_tool_bar.h"

#include <cstring>

#include "aui/aui.h"
#include "aui/aui_services.h"
#include "gui/gui.h"
#include "gui/gui_message_box.h"

namespace {

// Forwards tool-bar calls to the main window's gui window, remembers the last tool-bar event, and
// gives the library its string copies and message box. Without a main window the queries answer
// false and closing does nothing.
constexpr size_t kStringChars = 255;
int tool_bar_state = 0;

GUIWindow *MainGui() {
    AUIWindow *m = AUIMainWindow();
    return m != nullptr ? m->gui : nullptr;
}

}  // namespace

bool AUIToolBarCreate(const GUIToolBarButton *buttons, int count, bool fixed, const GUIColourPair &plain,
                      const GUIColourPair &highlight) {
    GUIWindow *g = MainGui();
    if (g == nullptr) return false;
    if (GUIHasToolBar(g)) GUIDropToolBar(g);
    return GUIToolBarCreate(g, fixed, 1, count, buttons, &plain, &highlight);
}

bool AUIHasToolBar() { return MainGui() != nullptr && GUIHasToolBar(MainGui()); }
bool AUIToolBarIsFixed() { return MainGui() != nullptr && GUIToolBarIsFixed(MainGui()); }
void AUIToolBarClose() {
    if (AUIHasToolBar()) GUIDropToolBar(MainGui());
}

int AUIToolBarState() { return tool_bar_state; }
// Process in the window code records the events here; a repeated event answers false.
bool AUIToolBarEvent(int event) {
    if (event == tool_bar_state) return false;
    tool_bar_state = event;
    return true;
}

char *AUILoadString(unsigned id) {
    char buffer[kStringChars + 1];
    // The buffer is emptied when loading fails and its last byte is set to zero in any case, so
    // AUIStrDup gets an ended string.
    if (!GUILoadStringBuffer(id, buffer, sizeof buffer)) buffer[0] = '\0';
    buffer[kStringChars] = '\0';
    return AUIStrDup(buffer);
}

int AUIDisplayMessage(const char *text, const char *caption, uint16_t kind) {
    return GUIMessageBox(text != nullptr ? text : "", caption != nullptr ? caption : "", kind);
}
