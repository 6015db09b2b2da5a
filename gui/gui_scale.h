// User units and character cells: the application positions and draws in a
// coordinate space of its own choosing (the user scale); the library maps it
// onto the screen area for windows, in cells. Colour pairs become screen
// attributes here too.
#pragma once

#include <cstdint>

#include "ui/ui_screen.h"

struct GUIRect {
    int16_t x = 0, y = 0, width = 0, height = 0;
};
struct GUIPoint {
    int16_t x = 0, y = 0;
};
// A cell rectangle before it is placed on the screen; it may lie outside.
struct GUICellRect {
    int row = 0, col = 0, height = 0, width = 0;
};
struct GUIColourPair {
    uint8_t fore = 0, back = 0;
};

enum GUIColour : uint8_t {
    GUIBlack, GUIBlue, GUIGreen, GUICyan, GUIRed, GUIMagenta, GUIBrown, GUIWhite,
    GUIGrey, GUIBrightBlue, GUIBrightGreen, GUIBrightCyan, GUIBrightRed, GUIBrightMagenta,
    GUIBrightYellow, GUIBrightWhite, GUIColourCountAll,
};

void GUISetUserScale(const GUIRect &scale);
void GUIGetUserScale(GUIRect *scale);
// The screen area for windows in cells (set at start-up and when a menu bar
// takes the top row).
void GUISetScreenArea(const GUICellRect &cells);
void GUIScreenAreaCells(GUICellRect *cells);
void GUIRoundUserScale(GUIPoint *extent);
bool GUIUserScaleSet();

// Conversions answer false, and leave the output alone, until a user scale
// is set: there is nothing to divide by before then.
bool GUIUserToCells(GUIPoint user, GUIPoint *cells, bool relative);
bool GUICellsToUser(GUIPoint cells, GUIPoint *user, bool relative);
bool GUIUserRectToCells(const GUIRect &user, GUICellRect *cells, bool relative);
bool GUICellRectToUser(const GUICellRect &cells, GUIRect *user, bool relative);
int GUIRowOfUserY(int16_t y);     // -1 when negative or without a scale
int GUIColumnOfUserX(int16_t x);
bool GUIUnitRectToUser(GUIPoint *cell_size);
int16_t GUITextWidthUser(const char *text, int n);
int16_t GUICharHeightUser();

uint8_t GUIPairAttr(uint8_t fore, uint8_t back);
// The library's colour pairs for a window created with fewer than this many.
constexpr int kGUIDefaultColours = 13;
extern const GUIColourPair kGUIDefaultColourPairs[kGUIDefaultColours];
