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
// Text cut to its length and to the extent (user units), padded with
// blanks up to the extent when blank_fill is set.
void GUIDrawTextUser(GUIWindow *w, const char *text, int length, int row, int16_t x, int colour, int16_t extent,
                     bool blank_fill);
// The second bar alone when the first length is 0, else both side by side.
void GUIDrawTwoBars(GUIWindow *w, int row, int16_t x, int16_t first, int16_t second, int bar_style, int colour1,
                    int colour2, bool highlight);
// The index of the character of a text drawn from x0 that lies under x, or -1.
int GUICharIndexAtX(const GUIWindow *w, int16_t x0, const char *text, int16_t x);
// Marks a rectangle of the use area (user units) dirty and repaints it at once.
void GUIMarkRectDirty(GUIWindow *w, const GUIRect &rect);

// A rectangle as fractions of a size, and back, snapped to whole cells.
struct GUIFactors {
    float x, y, width, height;
};
void GUIRectToFactors(const GUIRect &rect, GUIPoint size, GUIFactors *factors);
void GUIRectFromFactors(const GUIFactors &factors, GUIPoint size, GUIRect *rect);

// The host's screen flush, set by the start-up from the application.
extern void (*guiFlushScreen)();
