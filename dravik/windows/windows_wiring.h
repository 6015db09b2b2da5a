// The full-screen debugger's wiring: which window or dialog answers each
// command word and SHow word of the user interface, and which part fills
// the engine's user-interface services. dravik wires the engine first
// (WireEngine), then this.
#pragma once

#include <cstddef>

#include "dravik/engine/word_wiring.h"

void WireWindows();

// The rows WireWindows installs, for the wiring test.
const WordWiring *WindowsWordRows(size_t *count);
