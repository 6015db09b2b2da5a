// The application's main menu: the entry that shows the current list
// window's popup, and greying and checking its items.
#pragma once

#include <cstdint>

#include "aui/aui.h"

// The main-menu entry of this style shows the current window's popup.
constexpr uint16_t kAUIMirrorStyle = 0x40;

void AUIMenuMirrorPopup(AUIWindow *w);
void AUIMenuDropWindowPopup();
bool AUIMenuEnable(uint16_t id, bool enable);
bool AUIMenuCheck(uint16_t id, bool check);
// The main menu the library was started with.
void AUIMenuSetMain(const GUIMenuItem *items, int count);
// Style bits set or cleared over an item array and its children
// (separators are left alone), or on the item of an id.
void AUIMenuSetStyleAll(GUIMenuItem *items, int count, uint16_t bits, bool on);
bool AUIMenuSetStyleById(GUIMenuItem *items, int count, uint16_t id, uint16_t bits, bool on);
