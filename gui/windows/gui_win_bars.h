// The rules of the windowed build's bars and of finding the character
// under a point, as plain arithmetic apart from the drawing and measuring
// that use them.
#pragma once

#include "platform/wl/wl.h"

// Bar styles.
constexpr int kGUIWinBarFlat = 1, kGUIWinBarShadowed = 2, kGUIWinBarFullHeight = 16;

// One rectangle of a bar: filled, or framed by one pixel inside its edge.
struct GUIWinBarPiece {
    WlRect rect;
    WlColour colour;
    bool frame;
};
constexpr int kGUIWinBarPiecesMax = 2;

// The pieces of a bar of a style in a pixel rectangle (a negative width or
// height reaches back from x or y) in its colour, drawn in order; -1 for a
// style that draws nothing, 0 pieces for an empty rectangle.
int GUIWinBarPieces(int style, int x, int y, int width, int height, WlColour colour, bool highlight,
                    GUIWinBarPiece pieces[kGUIWinBarPiecesMax]);

// Two bars side by side from lengths a and b (user units): the first bar's
// length and where the second starts from x; `nudge` is three pixels in
// user units, by which a shadowed first bar reaches under the second.
// A first length of 0 draws the second bar alone.
struct GUIWinTwoBars {
    int firstLength, secondOffset;
};
GUIWinTwoBars GUIWinTwoBarLengths(int style, int a, int b, int nudge);

// The count of a text's characters whose extent reaches `distance` pixels:
// the count whose extent equals it, else the one below it; the whole
// length when the text ends there, -1 past the text's end. `extent(n, data)`
// measures the first n characters.
int GUIWinCharIndexAt(int distance, int length, int (*extent)(int n, const void *data), const void *data);
