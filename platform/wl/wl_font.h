// Fonts of the window layer beyond its own: made from a description (a
// face and a size, weight and slant) that the layer gives back unchanged,
// written as a text and read from one, selected into a drawing context so
// its texts are drawn and measured in it, and kept per window so a
// window's paints start in its font. Characters a font lacks are drawn in
// a fallback font of the same size.
#pragma once

#include <string>
#include <vector>

#include "platform/wl/wl.h"

using WlFont = uint32_t;  // 0 is the layer's own font

// The thirteen numbers of a font's description and its face. The height
// in pixels: negative for the characters' height, positive for the cell's
// (both are taken as the size the face is made at); 0 is the layer's
// size. A weight of 600 or more is bold; italic is not 0 for a slanted
// face. Underline and strike-out not 0 draw those lines; a width not 0
// widens or narrows the glyphs to that average width; the escapement
// turns texts by tenths of a degree anticlockwise (they are measured along
// their base line); a character set that names a language prefers a face
// that holds it. The other numbers are kept and given back, not acted on.
struct WlLogFont {
    int height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
    int italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0;
    int clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    std::string face;
};
constexpr int kWlBoldWeight = 600;

// 0 when the layer is closed or no font can be made (a height or width
// past 1024 pixels either way among them).
WlFont WlCreateFont(const WlLogFont &description);
// Windows and contexts still using it go back to the layer's font.
void WlDeleteFont(WlFont font);
// The description the font was made from (the layer's font: its face and
// size as made); false for no such font.
bool WlGetFontInfo(WlFont font, WlLogFont *description);

// The text form: the thirteen numbers, each followed by a blank, and the
// face in double quotes. Reading needs the thirteen numbers and a face;
// a face that starts with a double quote loses its first and last
// character. False for anything else.
std::string WlFontText(const WlLogFont &description);
bool WlParseFontText(const char *text, WlLogFont *description);

// The font a context draws and measures its texts in; answers the one it
// replaces. Paints begin in the window's font.
WlFont WlSelectFont(WlDC dc, WlFont font);
void WlSetWindowFont(WlHandle window, WlFont font);
WlFont WlGetWindowFont(WlHandle window);

// A font's cell (the width of "0" and the line height) and the width of a
// text in it, in pixels.
void WlFontMetrics(WlFont font, int *char_width, int *char_height);
int WlFontTextWidth(WlFont font, const char *text, int length);
// The height a description needs for a size in points on this screen
// (negative: the characters' height), and back.
int WlFontHeightOfPoints(int points);
int WlFontPointsOfHeight(int height);

// The font families fontconfig knows, sorted and without repeats.
std::vector<std::string> WlFontFaces();

// The font dialog over the owner: a face typed (completed from the faces
// fontconfig knows) and a size chosen from a list of sizes, starting from
// *description. True for OK, with the choice in *description; false for
// Cancel or Escape, leaving it as it was.
bool WlChooseFont(WlHandle owner, WlLogFont *description);
