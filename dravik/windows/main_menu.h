// The main menu bar, built from main_menu.def.
#pragma once

#include "gui/gui_menu.h"

// The ten menus with their items; the arrays live as long as the program.
GUIMenuItem *MainMenuItems(int *count);
