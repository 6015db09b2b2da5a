// The rows of the layer's font a window's client shows whole (the list
// windows of the layer's test programs).
#pragma once

#include "platform/wl/wl.h"

inline int VisibleRows(WlHandle window) {
    WlRect r;
    int cw, ch;
    WlGetClientRect(window, &r);
    WlTextMetrics(&cw, &ch);
    return ch > 0 ? r.bottom / ch : 1;
}
