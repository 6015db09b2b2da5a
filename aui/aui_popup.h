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
bool AUIWndPopupCheck(AUIWindow *w, uint16_t id, bool check);
bool AUIWndPopupEnable(AUIWindow *w, uint16_t id, bool enable);
