// Laying the windows out again after the terminal changed size.
#pragma once

#include "gui/gui_scale.h"
#include "gui/gui_window.h"

// Takes the ui's new screen size: windows that filled the screen area (or
// their parent's use area) fill the new one, the others keep their size
// where it fits and are moved or cut to stay inside; then everything is
// repainted.
void GUIRelayout();

// A window's use area on the screen, in cells.
GUICellRect GUIWindowUseCells(const GUIWindow *w);
