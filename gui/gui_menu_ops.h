// Changing a window's menus by application id, floating popup menus, and
// the hint texts the status line shows for the highlighted item.
#pragma once

#include <cstdint>

#include "gui/gui_menu.h"
#include "gui/gui_scale.h"
#include "gui/gui_window.h"

// With floating, the operations work on the items collected for the next
// floating popup instead of the window's menus.
bool GUIMenuEnable(GUIWindow *w, uint16_t id, bool enable, bool floating);
bool GUIMenuCheck(GUIWindow *w, uint16_t id, bool check, bool floating);
bool GUIMenuRelabel(GUIWindow *w, uint16_t id, const char *text, bool floating);
bool GUIMenuEnableAll(GUIWindow *w, bool enable);
int GUIMenuPopupCount(GUIWindow *w, uint16_t id);  // -1 without a popup
bool GUIMenuDelete(GUIWindow *w, uint16_t id, bool floating);
bool GUIMenuAppend(GUIWindow *w, const GUIMenuItem &item, bool floating);
// A position of -1 or past the end is the end.
bool GUIMenuInsertAt(GUIWindow *w, int position, const GUIMenuItem &item, bool floating);
bool GUIMenuAppendToPopup(GUIWindow *w, uint16_t popup_id, const GUIMenuItem &item, bool floating);
bool GUIMenuInsertInPopup(GUIWindow *w, uint16_t popup_id, int position, const GUIMenuItem &item, bool floating);
// The popup under an item becomes the given items (none: no popup).
// Replaces all menus of a top-level window (a fixed tool bar's items stay).
bool GUIMenuReplaceAll(GUIWindow *w, int count, const GUIMenuItem *items);
bool GUIMenuReplacePopup(GUIWindow *w, uint16_t popup_id, int count, const GUIMenuItem *items);
// The state of an item: false for an unknown id.
bool GUIMenuItemState(GUIWindow *w, uint16_t id, bool floating, bool *greyed, bool *checked, const char **label);

enum GUIPopupMouse : uint8_t { GUIPopupLeftChooses = 0x01, GUIPopupRightChooses = 0x02 };
// A popup at a point of the window's use area (user units); the chosen
// application id is sent as the menu event and answered, -1 for none.
int GUIMenuPopupAt(GUIWindow *w, GUIPoint point, int count, const GUIMenuItem *items, uint8_t mouse, int *current_id);
int GUIMenuPopupCollected(GUIWindow *w, GUIPoint point, uint8_t mouse, int *current_id);

// Hint tables: 0 the window's menus, 1 floating popups, 2 tool-bar buttons.
constexpr int kGUIHintTables = 4;
bool GUIMenuSetHints(GUIWindow *w, int table, int count, const GUIMenuItem *items);
const char *GUIMenuHint(const GUIWindow *w, int table, uint16_t id);
void GUIMenuFreeHints(GUIWindow *w);
// Installs the hint display with the ui.
void GUIInstallMenuHints();
