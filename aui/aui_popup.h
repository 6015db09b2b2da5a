// The popup menu of a list window and its selected text.
#pragma once

#include <cstdint>

#include "aui/aui.h"

// The selection's text, widened to whole words unless the window takes it
// as it stands; owned by the window.
const char *AUIWndSelectedText(AUIWindow *w);
// Opens the window's popup at a point of its use area for a row and piece.
void AUIWndPopup(AUIWindow *w, int row, int piece, GUIPoint point);
void AUIWndPopupAtCurrent(AUIWindow *w);
// The row and piece the open popup is for (AUINoRow when none).
void AUIPopupPosition(int *row, int *piece);
// Each window has its own copy of its class's popup: these change the
// window's copy only (children included; separators are left alone).
bool AUIWndPopupCheck(AUIWindow *w, uint16_t id, bool check);
bool AUIWndPopupEnable(AUIWindow *w, uint16_t id, bool enable);
void AUIWndPopupEnableAll(AUIWindow *w);
void AUIWndPopupGreyAll(AUIWindow *w);
// Any style bits (such as GUIMenuNotShown) by id, or on every item.
bool AUIWndPopupSetStyle(AUIWindow *w, uint16_t id, uint16_t bits, bool on);
void AUIWndPopupSetStyleAll(AUIWindow *w, uint16_t bits, bool on);
// A deep copy of an item array (the labels and hints are shared), and its end.
GUIMenuItem *AUIPopupCopy(const GUIMenuItem *items, int count);
void AUIPopupFree(GUIMenuItem *items, int count);
