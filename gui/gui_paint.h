// Painting gui windows: dirty areas, the paint event, and the drawing calls
// the paint code uses (text, filled rectangles, bars, lines) in user units.
#pragma once

#include <cstdint>

#include "gui/gui_scale.h"
#include "gui/gui_window.h"

// Colour indexes the library paints with.
constexpr int kGUIColourBackground = 5;

void GUIPaintWindow(GUIWindow *w);
void GUIMarkAllDirty(GUIWindow *w);
void GUIMarkRowDirty(GUIWindow *w, int row);
void GUIRepaintNow(GUIWindow *w);  // null: every window

// Drawing calls do something only while the window is being painted, and
// only inside its dirty area. Rows are use-area rows; x is in user units.
void GUIDrawText(GUIWindow *w, const char *text, int length, int row, int16_t x, int colour);
void GUIFillRect(GUIWindow *w, const GUIRect &rect, int colour);
void GUIDrawBar(GUIWindow *w, int row, int16_t x, int16_t length, int bar_style, int colour, bool highlight);
void GUIDrawLine(GUIWindow *w, GUIPoint start, GUIPoint end, int colour);

// The host's screen flush, set by the start-up from the application.
extern void (*guiFlushScreen)();
