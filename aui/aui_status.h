// The status line at the bottom of the main window.
#pragma once

#include "gui/gui_scale.h"

bool AUICreateStatusWindow(const char *text);
// The same in the program's own colours.
bool AUICreateStatusWindow(const char *text, GUIColourPair colour);
bool AUIHasStatusWindow();
void AUICloseStatusWindow();
// Stores the first 80 characters and shows them; the same text again does
// nothing.
bool AUISetStatusText(const char *text);
const char *AUIStatusText();
void AUIRestoreStatus();
bool AUIUsesNativeStatus();
// The busy indication: the status line says "Busy ..." (text 402) until
// busy ends and the text last set is shown again. Texts set meanwhile are
// stored and shown at the end. Busy nests: only the last off ends it.
void AUIBusyOn();
void AUIBusyOff();
bool AUIIsBusy();
