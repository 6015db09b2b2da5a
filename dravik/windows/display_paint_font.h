// Per-class window settings: where the windows of each class go, their
// colours and their font, changed by the Display, PAint and FOnt commands
// and written back as those commands into the configuration file.
#pragma once

#include <cstdint>

struct AUIWindow;
struct GUIColourPair;

inline constexpr int kClassSlots = 30;
inline constexpr int kWindowColourCount = 19;

// The class's colour set, else the user's default (class "all"), else the
// built-in one; a window of no class always gets the built-in set.
const GUIColourPair *ClassColourSet(unsigned cls);
// The class's font text, else the default font (null when there is none).
const char *ClassFontText(unsigned cls);
// The class's layout as fractions {left, top, width, height} of the
// reference size; all zero when none is remembered.
const float *ClassLayout(unsigned cls);
void SetClassLayout(unsigned cls, const float factors[4]);
// Drawing the current piece: the standout colour becomes the active
// standout colour, every other one the active colour.
uint8_t CurrentPieceColour(uint8_t attribute);

// Set by PAint and FOnt; ApplyWindowColours clears it and gives every open
// window its class's colours and font.
bool ColoursOrFontsChanged();
void ApplyWindowColours();

void InitClassFonts(const char *default_font);
void FreeClassFonts();
void FreeClassColours();

// Installs the three commands and their configuration writers.
void InstallDisplayPaintFont();
