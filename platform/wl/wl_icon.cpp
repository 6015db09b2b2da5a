// The icon goes to the window's _NET_WM_ICON property: its width, its
// height, then its pixels, each a 32-bit value that Xlib takes as a long.
#include "platform/wl/wl_icon.h"

#include <X11/Xatom.h>

#include <vector>

#include "platform/wl/wl_internal.h"

void WlSetWindowIcon(WlHandle window, const uint32_t *argb, int width, int height) {
    WlWindow *w = WlFind(window);
    if (w == nullptr || argb == nullptr || width <= 0 || height <= 0) return;
    std::vector<long> data{width, height};
    data.insert(data.end(), argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height));
    Display *d = WlGlobal().display;
    XChangeProperty(d, w->xid, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(data.data()), static_cast<int>(data.size()));
}
