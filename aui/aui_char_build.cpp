// The character-mode build: the status line is a line the gui draws in
// the main window.
#include "aui/aui_build.h"
#include "aui/aui_status.h"
#include "ui/ui_screen.h"

bool AUIUsesNativeStatus() { return false; }
void AUIFlushStatus() { UIFlushScreen(); }
