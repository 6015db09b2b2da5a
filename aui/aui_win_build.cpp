// The windowed build: the status line is the layer's status window.
#include "aui/aui_build.h"
#include "aui/aui_status.h"

bool AUIUsesNativeStatus() { return true; }
void AUIFlushStatus() {}
