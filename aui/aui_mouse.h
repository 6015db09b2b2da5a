// The mouse on list windows (points in user units of the use area).
#pragma once

#include "aui/aui.h"

// The piece under the point; a point beyond the pieces' text takes the last
// piece left of it. False on a piece the mouse cannot point into.
bool AUIHitTest(AUIWindow *w, GUIPoint point, AUIPosition *out);
void AUIMouseLeftPress(AUIWindow *w, GUIPoint point);
void AUIMouseLeftDouble(AUIWindow *w, GUIPoint point);
void AUIMouseLeftRelease(AUIWindow *w);
void AUIMouseRightPress(AUIWindow *w, GUIPoint point);
void AUIMouseRightRelease(AUIWindow *w, GUIPoint point);
