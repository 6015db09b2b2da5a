// The window update pass: every window whose class reacts to one of the
// change flags announced since the last pass gets its refresh, which marks
// the rows whose contents changed; the pass then repaints those rows only,
// and the terminal gets the result in one piece. The pass keeps counts a
// test can read.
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
    unsigned rowsPainted;  // rows repainted by the passes, over all windows
};
const RepaintCounts &WindowRepaintCounts();

// When the environment names a file in DRAVIK_REPAINT_TRACE, each pass that
// found a change appends one line to it: the flags in hexadecimal, then the
// class name of each window it refreshed, in window-list order.
// When DRAVIK_ROW_TRACE names a file, each pass that found a change or
// painted a row appends one line to it: the flags, then NAME=ROWS for each
// window it refreshed or painted, in window-list order (the rows painted,
// title rows included).
void OpenRepaintTrace();
