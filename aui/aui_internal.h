// Routines shared inside the application UI library.
#pragma once

#include "aui/aui.h"

inline int AUIDataRow(const AUIWindow *w, int window_row) {
    return window_row == AUINoRow ? AUINoRow : window_row + w->topRow - w->titleRows;
}
inline int AUIWindowRow(const AUIWindow *w, int data_row) {
    return data_row == AUINoRow ? AUINoRow : data_row - w->topRow + w->titleRows;
}
bool AUIUpdatesHeld();
bool AUIClassCounts(const AUIWindow *w);
// A thumb move on the scroll bar, in rows.
int AUIThumbRows(AUIWindow *w, int change);
// Keys and type-ahead.
bool AUITypeAheadKey(AUIWindow *w, int key);
void AUITypeAheadReset(AUIWindow *w, int event);
void AUITypeAheadStatus(AUIWindow *w);
void AUIStatusShow(const char *text);
// Sideways scrolling: the first visible x in user units (pending or the
// gui's), a position asked for, the range, and the update pass's part.
int AUIWndHorizontalPos(const AUIWindow *w);
void AUIWndSetHorizontal(AUIWindow *w, int x);
void AUIWndKeepCurrentInView(AUIWindow *w);
void AUIWndHorizontalRange(AUIWindow *w);
void AUIWndHorizontalPass(AUIWindow *w, bool full_repaint);
void AUIWndHorizontallyScrolled(AUIWindow *w);
void AUIPaintRow(AUIWindow *w, int window_row);
