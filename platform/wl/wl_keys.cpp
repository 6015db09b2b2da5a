// The virtual key of an X key event.
#include "platform/wl/wl_internal.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

struct KeyRow {
    KeySym sym;
    int vk;
};

constexpr KeyRow kKeys[] = {
#define WL_KEY(sym, vk) {sym, vk},
#include "platform/wl/wl_keys.def"
#undef WL_KEY
};

int FromSym(KeySym sym) {
    if (sym >= XK_a && sym <= XK_z) return 'A' + static_cast<int>(sym - XK_a);
    if (sym >= XK_A && sym <= XK_Z) return static_cast<int>(sym);
    if (sym >= XK_0 && sym <= XK_9) return static_cast<int>(sym);
    for (const KeyRow &k : kKeys)
        if (k.sym == sym) return k.vk;
    return 0;
}

}  // namespace

int WlVirtualKey(XKeyEvent *event) {
    // The pad keys name their digit in the second column (the first is the
    // navigation meaning): the pad counts as Num Lock on.
    KeySym pad = XLookupKeysym(event, 1);
    if ((pad >= XK_KP_0 && pad <= XK_KP_9) || pad == XK_KP_Decimal) return FromSym(pad);
    return FromSym(XLookupKeysym(event, 0));
}
