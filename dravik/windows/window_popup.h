// A window's own popup given after the window was made. The main menu's
// Action entry shows the current window's popup as it was when the window
// became current: a window that is already current when its popup comes
// (every window is made current as it opens) has it shown there again, or
// Action would stay empty until another window had been current.
#pragma once

#include <cstdint>

#include "aui/aui.h"
#include "aui/aui_menus.h"

inline void GiveWindowPopup(AUIWindow *w, GUIMenuItem *items, uint16_t count) {
    w->popup = items;
    w->popupCount = items != nullptr ? count : 0;
    if (AUIGetActiveWindow() == w) AUIMenuMirrorPopup(w);
}
