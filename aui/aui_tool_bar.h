// The main window's tool bar, and the library's messages and strings.
#pragma once

#include <cstdint>

#include "gui/gui_services.h"

// An existing tool bar is closed first. False without a main window or
// when the gui refuses (no buttons, no colours).
bool AUIToolBarCreate(const GUIToolBarButton *buttons, int count, bool fixed, const GUIColourPair &plain,
                      const GUIColourPair &highlight);
bool AUIHasToolBar();
bool AUIToolBarIsFixed();
void AUIToolBarClose();
// The last tool-bar event the main window saw (closed, fixed or floating;
// 0 for none), and recording one: true when it changed.
int AUIToolBarState();
bool AUIToolBarEvent(int event);

// A copy of string resource id (at most 255 characters, empty when
// missing); free it with AUIFree.
char *AUILoadString(unsigned id);
// A message box over the active list window; its result (GUIMessageBoxResult).
int AUIDisplayMessage(const char *text, const char *caption, uint16_t kind);
