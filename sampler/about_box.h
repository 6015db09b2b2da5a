// The sampler's About box, from the main window or the start window.
#pragma once

#include "platform/wl/wl.h"

// The main window's box also closes with Cancel (Escape); the start
// window's only with OK.
void ShowAboutBox(WlHandle owner, bool cancel_closes);
