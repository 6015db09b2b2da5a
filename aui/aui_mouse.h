// The mouse on list windows (points in user units of the use area).
#pragma once

#include "aui/aui.h"

// The piece under a point, in the row under it (window_row AUINoRow) or
// the row given. Beyond the end of a piece's text the piece is taken only
// when it runs to the row's end, unless the fallback rule is off; in
// selection mode glyphs are passed over and selectable pieces refused
// unless the window lets selections begin inside them. False on a piece
// the mouse cannot point into, or when nothing is there.
bool AUIHitTestAt(AUIWindow *w, GUIPoint point, bool fallback_rule, int window_row, bool selection, AUIPosition *out);
// A click's hit test.
bool AUIHitTest(AUIWindow *w, GUIPoint point, AUIPosition *out);
void AUIMouseLeftPress(AUIWindow *w, GUIPoint point);
void AUIMouseLeftDouble(AUIWindow *w, GUIPoint point);
void AUIMouseLeftRelease(AUIWindow *w, GUIPoint point);
// A move with the left button held: true when a selection or a pressed
// button took it.
bool AUIMouseMoved(AUIWindow *w, GUIPoint point);
void AUIMouseRightPress(AUIWindow *w, GUIPoint point);
void AUIMouseRightRelease(AUIWindow *w, GUIPoint point);
// Whether a button piece is held down under the mouse (drawn pressed).
bool AUIMouseButtonPressed(const AUIWindow *w, int data_row, int piece);
// A window going away lets go of the mouse.
void AUIMouseForget(const AUIWindow *w);
