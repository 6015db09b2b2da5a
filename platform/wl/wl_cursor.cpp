// The pointer's shape: one for the whole program, as the arrow while it
// waits for the user and the hourglass while it is busy.
#include "platform/wl/wl_internal.h"

#include <X11/cursorfont.h>

#include <cstdio>

namespace {

unsigned ShapeOf(int cursor) {
    switch (cursor) {
    case IDC_WAIT: return XC_watch;
    case IDC_CROSS: return XC_crosshair;
    default: return XC_left_ptr;
    }
}

const char *NameOf(int cursor) {
    switch (cursor) {
    case IDC_WAIT: return "wait";
    case IDC_CROSS: return "cross";
    default: return "arrow";
    }
}

}  // namespace

void WlApplyCursor(WlWindow &w) {
    WlState &s = WlGlobal();
    if (s.display == nullptr || w.xid == 0) return;
    if (s.xcursor) XDefineCursor(s.display, w.xid, s.xcursor);
    else XUndefineCursor(s.display, w.xid);
}

int WlSetCursor(int cursor) {
    WlState &s = WlGlobal();
    int before = s.cursor;
    if (s.display == nullptr) return before;
    if (cursor != IDC_WAIT && cursor != IDC_CROSS) cursor = IDC_ARROW;
    if (cursor == before) return before;
    WlDragHoverOff();
    Cursor old = s.xcursor;
    s.cursor = cursor;
    s.xcursor = cursor == IDC_ARROW ? 0 : XCreateFontCursor(s.display, ShapeOf(cursor));
    // Children show their top-level window's shape.
    for (WlWindow &w : s.windows)
        if (w.live && w.parent == 0) WlApplyCursor(w);
    if (old) XFreeCursor(s.display, old);
    XFlush(s.display);
    s.dumpDirty = true;
    return before;
}

void WlDumpCursor(FILE *out) {
    int cursor = WlGlobal().cursor;
    if (cursor != IDC_ARROW) std::fprintf(out, "cursor %s\n", NameOf(cursor));
}
