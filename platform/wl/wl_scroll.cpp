// Scroll bars: the strips of a window with WS_VSCROLL or WS_HSCROLL, and
// the same bar drawn by a control. An arrow box at each end, the track
// between them and a square thumb whose place in the track shows the
// position in the range.
#include "platform/wl/wl_internal.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr WlColour kTrack = WlRGB(0xE0, 0xE0, 0xE0);
constexpr WlColour kArrow = WlRGB(0, 0, 0);
constexpr WlColour kArrowDisabled = WlRGB(0x80, 0x80, 0x80);
constexpr int kArrowHalf = 4;  // half the width of an arrow's base

// A bar along one axis: `a0`..`a1` along it, `c0`..`c1` across.
struct Geometry {
    // Coordinates run `a0`, `a1` along the bar and `c0`, `c1` across it, so one set of sums serves
    // both directions. The arrow boxes and the thumb are squares as long as the bar is thick. A
    // bar 200 long and 16 thick has its track at 16..184 and a Travel of 152, the room left for
    // the thumb's start.
    bool vertical;
    int a0, a1, c0, c1;
    int Box() const { return c1 - c0; }
    int TrackStart() const { return a0 + Box(); }
    int TrackEnd() const { return a1 - Box(); }
    int Travel() const { return TrackEnd() - TrackStart() - Box(); }
};

Geometry Of(const WlRect &r, bool vertical) {
    return vertical ? Geometry{true, r.top, r.bottom, r.left, r.right} : Geometry{false, r.left, r.right, r.top, r.bottom};
}

// Needs a range of more than one value and a bar longer than three boxes, or there is no place to
// move a thumb to. It also keeps the divisors used below above zero.
bool Enabled(const WlScrollState &s, const Geometry &g) { return s.maximum > s.minimum && g.Travel() > 0; }

// Divides by the span, so the range must not be empty. With a track from 16, a travel of 152 and a
// range 0..100, position 25 puts the thumb at 16 + 38 = 54.
int ThumbStart(const WlScrollState &s, const Geometry &g) {
    long span = s.maximum - s.minimum;
    return g.TrackStart() + static_cast<int>((long(s.position - s.minimum) * g.Travel()) / span);
}

// A rectangle from along and across coordinates.
WlRect Span(const Geometry &g, int a0, int a1) {
    return g.vertical ? WlRect{g.c0, a0, g.c1, a1} : WlRect{a0, g.c0, a1, g.c1};
}

// A solid triangle pointing away from the track, in one-pixel lines.
void Arrow(const WlPainter &p, const Geometry &g, int box_start, bool towards_start, WlColour colour) {
    // Four lines of 1, 3, 5 and 7 pixels, the tip two pixels from the box's centre on the side
    // away from the track.
    int centre_a = box_start + g.Box() / 2, centre_c = (g.c0 + g.c1) / 2;
    for (int i = 0; i < kArrowHalf; ++i) {
        int a = towards_start ? centre_a - kArrowHalf / 2 + i : centre_a + kArrowHalf / 2 - i;
        if (g.vertical) p.fill(p.context, centre_c - i, a, 2 * i + 1, 1, colour);
        else p.fill(p.context, a, centre_c - i, 1, 2 * i + 1, colour);
    }
}

// The track colour goes over the whole bar first, and the arrow boxes and the thumb are drawn on
// top of it. A bar that cannot scroll keeps its arrows, greyed, and shows no thumb.
void Paint(const WlPainter &p, const Geometry &g, const WlScrollState &s) {
    if (g.a1 - g.a0 <= 0 || g.Box() <= 0) return;
    WlRect track = Span(g, g.a0, g.a1);
    p.fill(p.context, track.left, track.top, track.right - track.left, track.bottom - track.top, kTrack);
    bool on = Enabled(s, g);
    WlColour ink = on ? kArrow : kArrowDisabled;
    WlBevel(p, Span(g, g.a0, g.TrackStart()), true);
    Arrow(p, g, g.a0, true, ink);
    WlBevel(p, Span(g, g.TrackEnd(), g.a1), true);
    Arrow(p, g, g.TrackEnd(), false, ink);
    if (!on) return;
    int t = ThumbStart(s, g);
    WlBevel(p, Span(g, t, t + g.Box()), true);
}

// The arrows are tested before the range, so they answer even on a bar that cannot scroll; its
// track gives SB_ENDSCROLL, which stands for no part. For a thumb at 54..70, 53 is page up, 54 the
// thumb and 70 page down. `a` is not checked against the bar's ends: the caller does that.
unsigned Hit(const Geometry &g, const WlScrollState &s, int a) {
    if (a < g.TrackStart()) return SB_LINEUP;
    if (a >= g.TrackEnd()) return SB_LINEDOWN;
    if (!Enabled(s, g)) return SB_ENDSCROLL;
    int t = ThumbStart(s, g);
    if (a < t) return SB_PAGEUP;
    if (a >= t + g.Box()) return SB_PAGEDOWN;
    return SB_THUMBTRACK;
}

// The inverse of ThumbStart, with the start held inside the track. Position 33 of 0..100 over a
// travel of 152 is drawn 50 pixels in; going back, 5000 / 152 would cut to 32, while adding half
// the travel gives 33.
int PositionAt(const Geometry &g, const WlScrollState &s, int thumb_start) {
    if (!Enabled(s, g)) return s.position;
    long span = s.maximum - s.minimum;
    long moved = std::clamp(thumb_start - g.TrackStart(), 0, g.Travel());
    // Rounded, so that a thumb dragged to a place shows the position it gives.
    return s.minimum + static_cast<int>((moved * span + g.Travel() / 2) / g.Travel());
}

// The press being followed: on an arrow or page area until its release,
// on the thumb through every motion.
struct Press {
    WlHandle window = 0;
    int axis = SB_VERT;
    bool thumb = false;
    int grab = 0;  // from the thumb's start to the pointer
    int position = 0;
    unsigned code = SB_ENDSCROLL;  // an arrow's or a page area's, repeated while held
    int x = 0, y = 0;  // the pointer, in the window's pixels
};

// One press at a time for all windows; window 0 means none. WlScrollPress fills it, WlScrollDrag
// moves its pointer, WlScrollRepeat reads it and WlScrollRelease clears it.
Press press;

uint32_t AxisStyle(int axis) { return axis == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }
unsigned AxisMessage(int axis) { return axis == SB_VERT ? WM_VSCROLL : WM_HSCROLL; }

// Code and position share one parameter. Only the two thumb codes carry a position; the others
// pass 0.
void Send(WlHandle window, int axis, unsigned code, int position) {
    WlPostMessage(window, AxisMessage(axis), WlMakeLong(code, static_cast<unsigned>(position)), 0);
}

WlScrollState *StateOf(WlHandle window, int axis) {
    WlWindow *w = WlFind(window);
    // The axis is also the index into the window's scroll states, so other values are turned away
    // before it is used.
    if (w == nullptr || (axis != SB_VERT && axis != SB_HORZ) || !(w->style & AxisStyle(axis))) return nullptr;
    return &w->scroll[axis];
}

// The dump is marked stale even for a hidden window, since the state it prints has changed all the
// same.
void Redraw(WlHandle window) {
    WlWindow *w = WlFind(window);
    if (w != nullptr && w->visible) {
        WlDrawScrollBars(*w);
        XFlush(WlGlobal().display);
    }
    WlGlobal().dumpDirty = true;
}

// The nearest window from this one up that has a vertical bar: the wheel
// over a client scrolls its frame.
WlHandle WheelTarget(WlHandle window) {
    // The handle steps to the parent before the lookup, so `window` and `w` name the same window
    // when it is returned.
    for (WlWindow *w = WlFind(window); w != nullptr; window = w->parent, w = WlFind(window))
        if (w->style & WS_VSCROLL) return window;
    return 0;
}

}  // namespace

// False leaves `strip` unset. The strips lie just outside the client area, in window pixels: with
// a client of 300 by 200 under a bar height of 20, the vertical one starts at x 300 and spans y
// 20..220, the horizontal one starts at y 220 and spans x 0..300.
bool WlScrollStrip(const WlWindow &w, int axis, WlRect *strip) {
    if (!(w.style & AxisStyle(axis))) return false;
    WlRect client = WlClientOf(w);
    int bar = WlBarHeight(w);
    if (axis == SB_VERT) *strip = WlRect{client.right, bar, client.right + kWlScrollBarSize, bar + client.bottom};
    else *strip = WlRect{0, bar + client.bottom, client.right, bar + client.bottom + kWlScrollBarSize};
    return true;
}

void WlDrawScrollBars(WlWindow &w) {
    WlPainter p = WlWindowPainter(w);
    for (int axis : {SB_HORZ, SB_VERT}) {
        WlRect strip;
        if (WlScrollStrip(w, axis, &strip)) Paint(p, Of(strip, axis == SB_VERT), w.scroll[axis]);
    }
    // The corner square between two bars.
    WlRect v, h;
    // Each strip stops at the client's edge, so neither covers this square and its old pixels
    // would stay without the fill.
    if (WlScrollStrip(w, SB_VERT, &v) && WlScrollStrip(w, SB_HORZ, &h))
        p.fill(p.context, v.left, h.top, kWlScrollBarSize, kWlScrollBarSize, WlRGB(0xC0, 0xC0, 0xC0));
}

bool WlScrollPress(WlHandle window, int x, int y, unsigned button) {
    WlWindow *w = WlFind(window);
    if (w == nullptr) return false;
    // X reports the wheel as presses of buttons 4 and 5. Each is a complete scroll, so its
    // SB_ENDSCROLL follows at once and `press` is left alone.
    if (button == Button4 || button == Button5) {
        WlHandle target = WheelTarget(window);
        if (target == 0) return false;
        Send(target, SB_VERT, button == Button4 ? SB_LINEUP : SB_LINEDOWN, 0);
        Send(target, SB_VERT, SB_ENDSCROLL, 0);
        return true;
    }
    for (int axis : {SB_HORZ, SB_VERT}) {
        WlRect strip;
        if (!WlScrollStrip(*w, axis, &strip) || x < strip.left || x >= strip.right || y < strip.top || y >= strip.bottom)
            continue;
        // Other buttons on a bar do nothing, but count as taken.
        if (button != Button1) return true;
        Geometry g = Of(strip, axis == SB_VERT);
        const WlScrollState &s = w->scroll[axis];
        int a = axis == SB_VERT ? y : x;
        unsigned code = Hit(g, s, a);
        press = Press{window, axis, code == SB_THUMBTRACK, a - ThumbStart(s, g), s.position, code, x, y};
        // An arrow or page area acts at once and then waits the longer-named delay before
        // repeating; the thumb waits for motion.
        if (code != SB_THUMBTRACK && code != SB_ENDSCROLL) {
            Send(window, axis, code, 0);
            WlSetTimer(window, kWlScrollRepeatTimer, kWlScrollRepeatDelayMs);
        }
        return true;
    }
    return false;
}

// True while any press is followed, even if nothing scrolls. The pointer is stored for arrows and
// page areas too, because WlScrollRepeat checks where it is.
bool WlScrollDrag(WlHandle, int x, int y) {
    if (press.window == 0) return false;
    WlWindow *w = WlFind(press.window);
    WlRect strip;
    press.x = x;
    press.y = y;
    if (!press.thumb || w == nullptr || !WlScrollStrip(*w, press.axis, &strip)) return true;
    Geometry g = Of(strip, press.axis == SB_VERT);
    int a = press.axis == SB_VERT ? y : x;
    // Motion reaches the window under the pointer's grab: its coordinates
    // are of the window that was pressed.
    int position = PositionAt(g, w->scroll[press.axis], a - press.grab);
    // Several pixels can map to one position, so only a change is reported. The window's own state
    // is not touched here: the thumb moves when WlSetScrollPos is called.
    if (position != press.position) {
        press.position = position;
        Send(press.window, press.axis, SB_THUMBTRACK, position);
    }
    return true;
}

// False means the tick does not belong to a held arrow or page area.
bool WlScrollRepeat(WlHandle window) {
    if (press.window != window || press.window == 0 || press.thumb) return false;
    WlWindow *w = WlFind(window);
    WlRect strip;
    if (w == nullptr || !WlScrollStrip(*w, press.axis, &strip)) return false;
    // Set again before the pointer is checked, so repeating resumes when the pointer comes back
    // over the part.
    WlSetTimer(window, kWlScrollRepeatTimer, kWlScrollRepeatMs);
    // Only while the pointer stays over the part pressed: a page area stops
    // once the thumb reaches the pointer.
    bool inside = press.x >= strip.left && press.x < strip.right && press.y >= strip.top && press.y < strip.bottom;
    int a = press.axis == SB_VERT ? press.y : press.x;
    // Hit runs on the current state, so a thumb that has moved under the pointer answers
    // SB_THUMBTRACK and no longer matches.
    if (inside && Hit(Of(strip, press.axis == SB_VERT), w->scroll[press.axis], a) == press.code)
        Send(window, press.axis, press.code, 0);
    return true;
}

bool WlScrollRelease() {
    if (press.window == 0) return false;
    WlKillTimer(press.window, kWlScrollRepeatTimer);
    // The window may have been destroyed during the press. A drag ends with its last position, or
    // the one at the press if nothing moved, and SB_ENDSCROLL comes last.
    if (WlIsWindow(press.window)) {
        if (press.thumb) Send(press.window, press.axis, SB_THUMBPOSITION, press.position);
        Send(press.window, press.axis, SB_ENDSCROLL, 0);
    }
    press = Press{};
    return true;
}

void WlDumpScroll(FILE *out, const WlWindow &w, int depth) {
    for (int axis : {SB_HORZ, SB_VERT}) {
        if (!(w.style & AxisStyle(axis))) continue;
        const WlScrollState &s = w.scroll[axis];
        // The empty string padded to twice the depth makes the indent; a line reads like `vscroll
        // 0..100 pos 25`.
        std::fprintf(out, "%*s%s %d..%d pos %d\n", depth * 2, "", axis == SB_VERT ? "vscroll" : "hscroll", s.minimum,
                     s.maximum, s.position);
    }
}

bool WlSetScrollRange(WlHandle window, int axis, int minimum, int maximum) {
    WlScrollState *s = StateOf(window, axis);
    if (s == nullptr) return false;
    if (s->minimum == minimum && s->maximum == maximum) return true;
    s->minimum = minimum;
    s->maximum = maximum;
    // Position 80 becomes 50 when the range shrinks to 0..50. std::clamp needs ordered bounds, so
    // a maximum below the minimum counts as the minimum.
    s->position = std::clamp(s->position, minimum, std::max(minimum, maximum));
    Redraw(window);
    return true;
}

bool WlSetScrollPos(WlHandle window, int axis, int position) {
    WlScrollState *s = StateOf(window, axis);
    if (s == nullptr) return false;
    // Clamped before the comparison, so asking to go past an end already reached redraws nothing.
    position = std::clamp(position, s->minimum, std::max(s->minimum, s->maximum));
    if (position == s->position) return true;
    s->position = position;
    Redraw(window);
    return true;
}

// A window without the bar also gives 0, so 0 alone does not show that the bar exists.
int WlGetScrollPos(WlHandle window, int axis) {
    WlScrollState *s = StateOf(window, axis);
    return s ? s->position : 0;
}

// Both pointers must be valid; on false neither is written.
bool WlGetScrollRange(WlHandle window, int axis, int *minimum, int *maximum) {
    WlScrollState *s = StateOf(window, axis);
    if (s == nullptr) return false;
    *minimum = s->minimum;
    *maximum = s->maximum;
    return true;
}


void WlPaintScrollBar(WlDC dc, const WlRect &rect, const WlScrollState &bar) {
    Paint(WlDCPainter(dc), Of(rect, true), bar);
}

unsigned WlScrollBarHit(const WlRect &rect, const WlScrollState &bar, int y) { return Hit(Of(rect, true), bar, y); }

// `y` is where the thumb should start, not the pointer: subtract the WlScrollThumbOffset taken at
// the press. A bar that cannot scroll gives its present position.
int WlScrollThumbPosition(const WlRect &rect, const WlScrollState &bar, int y) {
    return PositionAt(Of(rect, true), bar, y);
}

int WlScrollThumbOffset(const WlRect &rect, const WlScrollState &bar, int y) {
    return y - ThumbStart(bar, Of(rect, true));
}

void WlPaintScrollBarAcross(WlDC dc, const WlRect &rect, const WlScrollState &bar) {
    Paint(WlDCPainter(dc), Of(rect, false), bar);
}

unsigned WlScrollBarHitAcross(const WlRect &rect, const WlScrollState &bar, int x) {
    return Hit(Of(rect, false), bar, x);
}

int WlScrollThumbPositionAcross(const WlRect &rect, const WlScrollState &bar, int x) {
    return PositionAt(Of(rect, false), bar, x);
}

int WlScrollThumbOffsetAcross(const WlRect &rect, const WlScrollState &bar, int x) {
    return x - ThumbStart(bar, Of(rect, false));
}

// Only arrows and page areas are held. Any other code stores window 0, which keeps
// WlHeldBarRepeats quiet and leaves no timer to stop.
void WlHoldBar(WlHeldBar *held, WlHandle window, unsigned code, int x, int y) {
    bool repeats = code == SB_LINEUP || code == SB_LINEDOWN || code == SB_PAGEUP || code == SB_PAGEDOWN;
    *held = WlHeldBar{repeats ? window : 0, code, x, y};
    if (repeats) WlSetTimer(window, kWlScrollRepeatTimer, kWlScrollRepeatDelayMs);
}

// Sends nothing itself: true tells the caller to act on the held code once more. The timer is set
// again even with the pointer outside, and `bar` should be the current state, so that paging stops
// at the pointer.
bool WlHeldBarRepeats(WlHeldBar *held, WlParam timer, const WlRect &rect, const WlScrollState &bar) {
    if (held->window == 0 || timer != kWlScrollRepeatTimer) return false;
    WlSetTimer(held->window, kWlScrollRepeatTimer, kWlScrollRepeatMs);
    bool inside = held->x >= rect.left && held->x < rect.right && held->y >= rect.top && held->y < rect.bottom;
    return inside && Hit(Of(rect, true), bar, held->y) == held->code;
}

// Clearing the window makes a second release do nothing.
void WlReleaseBar(WlHeldBar *held) {
    if (held->window != 0) WlKillTimer(held->window, kWlScrollRepeatTimer);
    *held = WlHeldBar{};
}
