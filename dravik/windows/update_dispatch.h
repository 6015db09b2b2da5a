// The window update pass: every window whose class reacts to one of the
// change flags announced since the last pass gets its refresh and a full
// repaint. The pass keeps counts a test can read.
#pragma once

#include <cstdint>

#include "dravik/windows/window_classes.h"

// The front end's half of RefreshAllWindows (the engine clears the pending
// set after it).
void RefreshClassWindows();

struct RepaintCounts {
    unsigned passes;   // passes that found a change pending
    unsigned windows;  // windows refreshed, over all passes
    unsigned perClass[kWindowClassCount];
};
const RepaintCounts &WindowRepaintCounts();

// When the environment names a file in DRAVIK_REPAINT_TRACE, each pass that
// found a change appends one line to it: the flags in hexadecimal, then the
// class name of each window it refreshed, in window-list order.
void OpenRepaintTrace();
