// A top-level window's icon, for the window manager and the task bar.
#pragma once

#include <cstdint>

#include "platform/wl/wl.h"

// ARGB pixels, rows from the top (alpha 0 is transparent).
void WlSetWindowIcon(WlHandle window, const uint32_t *argb, int width, int height);
// Draws the icon while painting, its corner at x, y of the client; its
// transparent pixels show the colour behind.
void WlDrawIcon(WlDC dc, int x, int y, const uint32_t *argb, int width, int height, WlColour behind);
