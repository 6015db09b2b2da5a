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
// The window's rectangle kept as its class's layout (not while it is
// minimised or maximised).
void SaveWindowClassRect(AUIWindow *w);
// Drawing the current piece: the standout colour becomes the active
// standout colour, every other one the active colour.
uint8_t CurrentPieceColour(uint8_t attribute);

// Set by PAint and FOnt; ApplyWindowColours clears it and gives every open
// window its class's colours and font.
bool ColoursOrFontsChanged();
void ApplyWindowColours();

// The three commands and their configuration writers (the SHow words
// Display, Paint and Font); the class tables themselves are the window
// classes'.
void DisplayCommand();
void PaintCommand();
void FontCommand();
void DisplayConfigWriter();
void PaintConfigWriter();
void FontConfigWriter();
