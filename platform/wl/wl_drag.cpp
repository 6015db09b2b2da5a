// Moving a child window by its drawn caption and sizing one with
// WS_THICKFRAME by its frame's edges and corners. The window follows the
// pointer as it moves; the pointer is grabbed for the drag, so it never
// leaves the parent's client, and Escape puts the window back where it
// was. Top-level windows are the window manager's to move and size.
#include "platform/wl/wl_internal.h"

#include <X11/cursorfont.h>

#include <algorithm>
#include <cstdio>

namespace {

// Pixels inside a sizing window's edge that take a press as the frame's,
// and along an edge from a corner that make it the corner's.
constexpr int kFrameGrip = 4;
constexpr int kCornerGrip = 12;
constexpr int kVkEscape = 27;

enum Edges : unsigned { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };

struct Drag {
    WlHandle window = 0;
    unsigned edges = 0;  // 0: the window moves
    int rootX = 0, rootY = 0;  // where the pointer was pressed
    WlRect start{};  // x, y, width, height when it began
    WlRect within{};  // the parent's client, in root pixels: the pointer stays in it
    WlMinMaxInfo limits{};
};

Drag drag;

// The window whose frame cursor is shown, with its edges.
WlHandle hover_window = 0;
unsigned hover_edges = 0;
Cursor hover_cursor = 0;

bool Sizable(const WlWindow &w) {
    return w.parent != 0 && (w.style & WS_THICKFRAME) && !w.minimised && !w.maximised;
}

unsigned EdgesAt(const WlWindow &w, int x, int y) {
    if (!Sizable(w) || x < 0 || y < 0 || x >= w.width || y >= w.height) return 0;
    unsigned edges = 0;
    if (x < kFrameGrip) edges |= kLeft;
    if (x >= w.width - kFrameGrip) edges |= kRight;
    if (y < kFrameGrip) edges |= kTop;
    if (y >= w.height - kFrameGrip) edges |= kBottom;
    if (edges == 0) return 0;
    // Near a corner along one edge: the corner, so it is easy to take.
    if (edges & (kLeft | kRight)) {
        if (y < kCornerGrip) edges |= kTop;
        if (y >= w.height - kCornerGrip) edges |= kBottom;
    } else {
        if (x < kCornerGrip) edges |= kLeft;
        if (x >= w.width - kCornerGrip) edges |= kRight;
    }
    return edges;
}

unsigned ShapeOf(unsigned edges) {
    switch (edges) {
    case kLeft | kTop: return XC_top_left_corner;
    case kRight | kTop: return XC_top_right_corner;
    case kLeft | kBottom: return XC_bottom_left_corner;
    case kRight | kBottom: return XC_bottom_right_corner;
    case kLeft:
    case kRight: return XC_sb_h_double_arrow;
    case kTop:
    case kBottom: return XC_sb_v_double_arrow;
    default: return XC_fleur;
    }
}

const char *EdgeName(unsigned edges) {
    switch (edges) {
    case kLeft | kTop: return "top-left";
    case kRight | kTop: return "top-right";
    case kLeft | kBottom: return "bottom-left";
    case kRight | kBottom: return "bottom-right";
    case kLeft: return "left";
    case kRight: return "right";
    case kTop: return "top";
    case kBottom: return "bottom";
    default: return "move";
    }
}

// A cursor of the X cursor font on the window (0 for none, the shape of
// its top-level window again).
void ShowCursor(WlWindow &w, unsigned edges) {
    WlState &s = WlGlobal();
    if (hover_cursor) XFreeCursor(s.display, hover_cursor);
    hover_cursor = edges ? XCreateFontCursor(s.display, ShapeOf(edges)) : 0;
    if (hover_cursor) XDefineCursor(s.display, w.xid, hover_cursor);
    else XUndefineCursor(s.display, w.xid);
}

void ClearHover() {
    if (WlWindow *w = WlFind(hover_window)) ShowCursor(*w, 0);
    else if (hover_cursor) XFreeCursor(WlGlobal().display, hover_cursor);
    hover_cursor = 0;
    hover_window = 0;
    hover_edges = 0;
    WlGlobal().dumpDirty = true;
}

// What the window's procedure makes of the default limits: the smallest
// size keeps the caption's boxes and a line of the frame.
WlMinMaxInfo Limits(WlHandle handle, const WlWindow &w) {
    int box = WlCaptionHeight(w);
    WlMinMaxInfo info{};
    info.minTrackSize = WlPoint{4 * box + 2 * kFrameGrip, box + 2 * kFrameGrip + 1};
    info.maxTrackSize = WlPoint{2 * WlScreenWidth(), 2 * WlScreenHeight()};
    info.maxSize = WlPoint{WlScreenWidth(), WlScreenHeight()};
    WlSendMessage(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<WlParam>(&info));
    info.minTrackSize.x = std::max(info.minTrackSize.x, 1);
    info.minTrackSize.y = std::max(info.minTrackSize.y, 1);
    info.maxTrackSize.x = std::max(info.maxTrackSize.x, info.minTrackSize.x);
    info.maxTrackSize.y = std::max(info.maxTrackSize.y, info.minTrackSize.y);
    return info;
}

// The parent's client in root pixels.
WlRect ParentClientOnRoot(const WlWindow &w) {
    WlState &s = WlGlobal();
    const WlWindow *p = WlFind(w.parent);
    if (p == nullptr) return WlRect{0, 0, WlScreenWidth(), WlScreenHeight()};
    WlRect client = WlClientOf(*p);
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(s.display, p->xid, RootWindow(s.display, s.screen), 0, WlBarHeight(*p), &rx, &ry, &child);
    return WlRect{rx, ry, rx + client.right, ry + client.bottom};
}

// One side of a sized window: its start and length from the pointer's
// move, the length kept inside the limits with the other side fixed.
void Side(bool low, bool high, int moved, int start, int length, int least, int most, int *out_start, int *out_length) {
    int wanted = length + (high ? moved : 0) - (low ? moved : 0);
    wanted = std::clamp(wanted, least, most);
    *out_length = (low || high) ? wanted : length;
    *out_start = low ? start + length - wanted : start;
}

void Follow(int root_x, int root_y) {
    WlWindow *w = WlFind(drag.window);
    if (w == nullptr) return;
    root_x = std::clamp(root_x, drag.within.left, std::max(drag.within.left, drag.within.right - 1));
    root_y = std::clamp(root_y, drag.within.top, std::max(drag.within.top, drag.within.bottom - 1));
    int dx = root_x - drag.rootX, dy = root_y - drag.rootY;
    const WlRect &r = drag.start;
    int x = r.left + dx, y = r.top + dy, width = r.right, height = r.bottom;
    if (drag.edges != 0) {
        const WlMinMaxInfo &m = drag.limits;
        Side(drag.edges & kLeft, drag.edges & kRight, dx, r.left, r.right, m.minTrackSize.x, m.maxTrackSize.x, &x, &width);
        Side(drag.edges & kTop, drag.edges & kBottom, dy, r.top, r.bottom, m.minTrackSize.y, m.maxTrackSize.y, &y, &height);
    }
    if (x != w->x || y != w->y || width != w->width || height != w->height) {
        WlMoveWindow(drag.window, x, y, width, height);
        if (WlWindow *moved = WlFind(drag.window)) moved->needsPaint = true;
    }
}

void End() {
    WlState &s = WlGlobal();
    XUngrabPointer(s.display, CurrentTime);
    XUngrabKeyboard(s.display, CurrentTime);
    XFlush(s.display);
    drag = Drag{};
    s.dumpDirty = true;
}

}  // namespace

bool WlDragBegin(WlHandle handle, int x, int y, bool caption) {
    WlWindow *w = WlFind(handle);
    WlState &s = WlGlobal();
    if (w == nullptr || w->parent == 0 || w->minimised || w->maximised || drag.window != 0) return false;
    unsigned edges = EdgesAt(*w, x, y);
    if (edges == 0 && !caption) return false;
    drag.window = handle;
    drag.edges = edges;
    Window child;
    XTranslateCoordinates(s.display, w->xid, RootWindow(s.display, s.screen), x, y, &drag.rootX, &drag.rootY, &child);
    drag.start = WlRect{w->x, w->y, w->width, w->height};
    drag.within = ParentClientOnRoot(*w);
    drag.limits = Limits(handle, *w);
    if ((w = WlFind(handle)) == nullptr) {
        drag = Drag{};
        return false;
    }
    // The press raises and focuses the window, as on its caption.
    WlRaiseWindow(handle);
    WlSetFocus(handle);
    if ((w = WlFind(handle)) == nullptr) {
        drag = Drag{};
        return false;
    }
    Cursor shape = XCreateFontCursor(s.display, ShapeOf(edges));
    XGrabPointer(s.display, w->xid, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                 shape, CurrentTime);
    XGrabKeyboard(s.display, w->xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XFreeCursor(s.display, shape);
    XFlush(s.display);
    s.dumpDirty = true;
    return true;
}

bool WlDragMotion(int root_x, int root_y) {
    if (drag.window == 0) return false;
    Follow(root_x, root_y);
    return true;
}

bool WlDragRelease(int root_x, int root_y) {
    if (drag.window == 0) return false;
    Follow(root_x, root_y);
    End();
    return true;
}

bool WlDragKey(int vk) {
    if (drag.window == 0) return false;
    if (vk == kVkEscape) {
        WlHandle handle = drag.window;
        WlRect r = drag.start;
        End();
        if (WlWindow *w = WlFind(handle); w && (w->x != r.left || w->y != r.top || w->width != r.right || w->height != r.bottom))
            WlMoveWindow(handle, r.left, r.top, r.right, r.bottom);
    }
    return true;
}

bool WlDragging() { return drag.window != 0; }

void WlDragHover(WlHandle handle, int x, int y, bool button_down) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr || button_down || WlGlobal().cursor != IDC_ARROW) return;
    unsigned edges = EdgesAt(*w, x, y);
    if (handle == hover_window && edges == hover_edges) return;
    if (hover_window != 0) ClearHover();
    if (edges == 0) return;
    hover_window = handle;
    hover_edges = edges;
    ShowCursor(*w, edges);
    WlGlobal().dumpDirty = true;
}

void WlDragHoverOff() {
    if (hover_window != 0) ClearHover();
}

void WlDragForget(WlHandle handle) {
    if (hover_window == handle) {
        if (hover_cursor) XFreeCursor(WlGlobal().display, hover_cursor);
        hover_cursor = 0;
        hover_window = 0;
        hover_edges = 0;
    }
    if (drag.window == handle) End();
}

void WlDumpDrag(FILE *out) {
    if (drag.window != 0) std::fprintf(out, "drag %u %s\n", drag.window, EdgeName(drag.edges));
    if (hover_window != 0) std::fprintf(out, "frame-cursor %u %s\n", hover_window, EdgeName(hover_edges));
}
