// The status line of a top-level window: the bottom rows of its use area
// from a given x to the right edge, with a text of its own.
#pragma once

#include <cstdint>

#include "gui/gui_scale.h"
#include "gui/gui_window.h"

// x and height in user units; false for a child window or one that has a
// status line already.
bool GUIStatusLineCreate(GUIWindow *w, int16_t x, int16_t height, GUIColourPair colour);
bool GUIStatusLineResize(GUIWindow *w, int16_t x, int16_t height);
bool GUIStatusLineSetText(GUIWindow *w, const char *text);
bool GUIHasStatusLine(const GUIWindow *w);
bool GUIStatusLineClose(GUIWindow *w);
// Frees the line of a window being destroyed, without drawing.
void GUIStatusLineFree(GUIWindow *w);
// Places the line along the bottom of the use area (after the window's
// size changed) and draws it.
void GUIStatusLinePlace(GUIWindow *w);
void GUIStatusLineDraw(GUIWindow *w);
