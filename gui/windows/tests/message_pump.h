// For tests that drive the layer's queue themselves: every message
// waiting is handled, until the queue is dry (or a quit waits).
#pragma once

#include "platform/wl/wl.h"

inline void PumpMessages() {
    WlMsg m;
    while (WlPeekMessage(&m) && m.message != WM_QUIT) {
        WlGetMessage(&m);
        WlDispatchMessage(m);
    }
}
