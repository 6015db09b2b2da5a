// The window list: the menu bar's window-list popup (style 0x10) names the
// child windows of the main window, numbered, the current one checked; its
// entries make a window current.
#pragma once

#include <cstdint>

#include "gui/gui_menu.h"
#include "gui/gui_window.h"

void GUIEnableWindowList(bool on);
bool GUIWindowListEnabled();
// Told whenever the list is turned on or off (a build that lists windows
// in a mode of its own follows it).
void GUISetWindowListNotice(void (*notice)(bool on));
// Told by the window code; each does nothing while the list is off.
void GUIWindowListOwnerMenus(GUIWindow *owner, const GUIMenuItem *items, int count);
void GUIWindowListAdded(GUIWindow *w);
// Menu items inserted into a window's menu bar, or deleted by id.
void GUIWindowListMenuItemsAdded(GUIWindow *w, const GUIMenuItem *items, int count);
void GUIWindowListMenuItemDeleted(uint16_t id);
void GUIWindowListRemoved(GUIWindow *w);
void GUIWindowListChanged(GUIWindow *w);  // retitled or made current
// A command of the list (ids 10017-10026): true when it was one.
bool GUIWindowListCommand(uint16_t id);
int GUIWindowListCount();
// The entry at a place of the list (0 the first), or a window picked from
// these in the "Select Window" list, is restored when minimised and made
// current; false for a place past the end.
bool GUIWindowListSelectAt(int n);
void GUIWindowListPickFrom(GUIWindow *const *windows, int count);
// The library's ids of the list in the menu.
constexpr uint16_t kGUIWindowListMoreId = 10017, kGUIWindowListFirstEntryId = 10018;
