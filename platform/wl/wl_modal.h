// The loop of a modal window of the layer (a message box, a dialog, the
// file dialog): it runs inside the call that opened the window until the
// window says it has ended.
#pragma once

#include "platform/wl/wl.h"

struct WlModalEnd {
    bool quit = false;  // a WM_QUIT came meanwhile, with its code
    int quitCode = 0;
};

// Dispatches the program's messages until ended(context) is true or a quit
// arrives. Only the modal window takes input: keys typed into another
// window go to it, the pointer's motion reaches its own window, and other
// input of other windows (presses, menu choices) is dropped.
WlModalEnd WlModalLoop(WlHandle window, bool (*ended)(void *context), void *context);
// After the loop: the window goes, the focus returns to the window that had
// it, and a quit that came meanwhile is posted again for the outer loop.
void WlCloseModal(WlHandle window, WlHandle focus, const WlModalEnd &end);
