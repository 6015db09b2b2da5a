// The window list: the menu bar's window-list popup (style 0x10) names the
// child windows of the main window, numbered, the current one checked; its
// entries make a window current.
#pragma once

#include <cstdint>

#include "gui/gui_menu.h"
#include "gui/gui_window.h"

void GUIEnableWindowList(bool on);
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
