// The status line at the bottom of the main window.
#pragma once

bool AUICreateStatusWindow(const char *text);
bool AUIHasStatusWindow();
void AUICloseStatusWindow();
// Stores the first 80 characters and shows them; the same text again does
// nothing.
bool AUISetStatusText(const char *text);
const char *AUIStatusText();
void AUIRestoreStatus();
bool AUIUsesNativeStatus();
