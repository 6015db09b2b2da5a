// Menus of gui windows: the application's GUIMenuItem descriptions, menu
// resources turned into them, and the ui menu items built from them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/ui_menu.h"

enum GUIMenuStyle : uint16_t {
    GUIMenuChecked = 0x01,
    GUIMenuGreyed = 0x02,
    GUIMenuSeparator = 0x04,
    GUIMenuNotShown = 0x08,
    GUIMenuWindowList = 0x10,
};

// Menu ids reach the ui as codes from this base up: every code from the
// base on is a menu command, the library's own ids (the window list's
// 10016 to 10026) among them.
constexpr int kGUIMenuIdBase = 1124;
constexpr int kGUIMenuIdLast = 0xFFFF;

struct GUIMenuItem {
    const char *label;
    uint16_t id;
    uint16_t style;
    const char *hint;
    uint16_t childCount;
    GUIMenuItem *children;
};

// A menu resource as a tree of items (labels and children allocated);
// false when the resource is missing or its template is damaged.
bool GUIMenuFromResource(uint16_t resource_id, GUIMenuItem **items, int *count);
// The same from the bytes of a 16-bit MENU template.
bool GUIMenuFromTemplate(const void *data, size_t length, GUIMenuItem **items, int *count);
void GUIMenuFreeItems(GUIMenuItem *items, int count);
// Ui items for the shown items, labels without the '&'; null on failure.
UIMenuItem *GUIBuildUIMenu(const GUIMenuItem *items, int count);
void GUIFreeUIMenu(UIMenuItem *items);
