// The ui's own colours while gui dialogs show (a colour set of nine pairs),
// the screen background behind all windows, and the colours of a window.
#pragma once

#include <cstdint>

#include "gui/gui_scale.h"
#include "gui/gui_window.h"

constexpr int kGUIColourSetPairs = 9;
struct GUIColourSet {
    GUIColourPair pairs[kGUIColourSetPairs];
};

void GUIDefaultColourSet(GUIColourSet *set);
// Replaces the set in use; the next dialog shows it.
void GUISetUIColourSet(const GUIColourSet &set);
// The screen behind all windows, shown at once outside dialogs.
void GUISetBackgroundColour(GUIColourPair pair);
// Applies the set to the ui's attributes once, until GUIRestoreBackground
// puts back what they held before and the background.
void GUIInitUIColours();
void GUIRestoreBackground();
bool GUIUIColoursActive();

bool GUIColourPairGet(const GUIWindow *w, int index, GUIColourPair *pair);
bool GUIColourPairSet(GUIWindow *w, int index, GUIColourPair pair);
int GUIColourCount(const GUIWindow *w);
// A new array of the window's pairs (delete[]), null without colours.
GUIColourPair *GUIColoursCopy(const GUIWindow *w);
void GUIColoursReplace(GUIWindow *w, int count, const GUIColourPair *pairs);
