// Dialogs from control arrays in the windowed build.
#include <cstdlib>

#include "gui/gui_dialog.h"
#include "gui/gui_message_box.h"
#include "gui/windows/gui_win_window.h"

void GUIMemFree(void *block) { std::free(block); }

bool GUIDialogFromControls(const GUICreateInfo &, int, const GUIControlInfo *) { return false; }
bool GUIDialogInCells(const char *, int, int, const GUIControlInfo *, int, GUICallback, void *, GUIWindow *) { return false; }
void GUICloseDialog(GUIWindow *) {}
bool GUIControlSetText(GUIWindow *, uint16_t, const char *) { return false; }
char *GUIControlTextCopy(GUIWindow *, uint16_t) { return nullptr; }
bool GUIControlIsChecked(GUIWindow *, uint16_t) { return false; }
bool GUIControlSetChecked(GUIWindow *, uint16_t, int) { return false; }
bool GUIFocusControl(GUIWindow *, uint16_t) { return false; }
bool GUIListAddItems(GUIWindow *, uint16_t, int, const char *(*)(void *, int), void *) { return false; }
int GUIListChoice(GUIWindow *, uint16_t) { return -1; }
bool GUIListChoose(GUIWindow *, uint16_t, int) { return false; }
