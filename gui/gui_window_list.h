// Creating, listing, making current and destroying gui windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/gui_menu.h"
#include "gui/gui_scale.h"
#include "gui/gui_window.h"

struct GUICreateInfo {
    const char *title = nullptr;
    GUIRect rect;  // user units, relative to the parent's use area or the screen
    uint16_t scrollFlags = 0;
    uint16_t style = 0;
    GUIWindow *parent = nullptr;
    uint16_t colourCount = 0;
    const GUIColourPair *colours = nullptr;
    GUICallback callback = nullptr;
    void *extra = nullptr;
    uint16_t menuCount = 0;
    const GUIMenuItem *menu = nullptr;
    uint16_t menuResource = 0;  // when not 0, the menu comes from this MENU resource
};

GUIWindow *GUICreateWindow(const GUICreateInfo &info);
void GUIDestroyWindowFwd(GUIWindow *w);  // null: every window
bool GUICloseWindow(GUIWindow *w);
void GUIMakeCurrent(GUIWindow *w);
GUIWindow *GUICurrentWindow();
GUIWindow *GUIGetFirstWindow();
GUIWindow *GUIGetNextWindow(const GUIWindow *w);
bool GUIWindowInList(const GUIWindow *w);
void *GUIGetExtra(const GUIWindow *w);
void GUISetExtra(GUIWindow *w, void *extra);
void GUIRetitleWindow(GUIWindow *w, const char *title);
size_t GUICopyWindowTitle(const GUIWindow *w, char *buffer, size_t n);
bool GUISetTitleCopy(GUIWindow *w, const char *title);
void GUISetFillChar(GUIWindow *w, uint8_t ch);
bool GUISendEvent(GUIWindow *w, int event, void *param);
// The window whose menu bar is installed, or null.
GUIWindow *GUIMenuOwner();
