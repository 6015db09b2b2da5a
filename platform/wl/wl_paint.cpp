// Painting with the layer's font and colours, and the dump of the window
// tree with what each window painted.
#include "platform/wl/wl_font.h"
#include "platform/wl/wl_internal.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr WlColour kBackground = WlRGB(0xFF, 0xFF, 0xFF);

struct DC {
    WlHandle window = 0;
    WlColour fg = WlRGB(0, 0, 0);
    WlColour bg = kBackground;
    WlFont font = 0;
};

// One drawing context at a time: painting does not nest.
DC current;
// The one valid context handle. WlBeginPaint returns 0 on failure, and the drawing calls do
// nothing when given that.
constexpr WlDC kTheDC = 1;

// Looks the window up on each call instead of keeping a pointer, so drawing after the window is
// gone finds null and stops.
WlWindow *Painting(WlDC dc) { return dc == kTheDC ? WlFind(current.window) : nullptr; }

}  // namespace

XRenderColor WlRenderColour(WlColour c) {
    // Widens 8 bits to 16 by repeating the byte: 0xC0 becomes 0xC0C0 and 0xFF becomes 0xFFFF, full
    // intensity. Red is the lowest byte of a WlColour.
    auto channel = [](unsigned v) { return static_cast<unsigned short>((v & 0xFF) * 0x101); };
    return XRenderColor{channel(c), channel(c >> 8), channel(c >> 16), 0xFFFF};
}

// Creates the Xft drawing surface at first use and keeps it in the window record for later calls.
XftDraw *WlDrawOf(WlWindow &w) {
    WlState &s = WlGlobal();
    if (w.draw == nullptr)
        w.draw = XftDrawCreate(s.display, w.xid, DefaultVisual(s.display, s.screen), DefaultColormap(s.display, s.screen));
    return w.draw;
}

void WlFill(XftDraw *draw, int x, int y, int width, int height, WlColour colour) {
    // An empty or negative size must stop here, because the casts to unsigned below would turn -1
    // into a huge width.
    if (width <= 0 || height <= 0) return;
    WlState &s = WlGlobal();
    XRenderColor rc = WlRenderColour(colour);
    XftColor c;
    XftColorAllocValue(s.display, DefaultVisual(s.display, s.screen), DefaultColormap(s.display, s.screen), &rc, &c);
    XftDrawRect(draw, &c, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XftColorFree(s.display, DefaultVisual(s.display, s.screen), DefaultColormap(s.display, s.screen), &c);
}

// Starts a paint and returns the context, or 0 if the window is unknown or another paint has not
// ended. Each successful call needs its WlEndPaint, since no window can begin a paint until then.
WlDC WlBeginPaint(WlHandle window, WlRect *dirty) {
    WlWindow *w = WlFind(window);
    if (w == nullptr || current.window != 0) return 0;
    // Cleared at the start, so an invalidation made during the paint stays set and leads to
    // another one.
    w->needsPaint = false;
    // The record for the dump covers just the latest paint, which redraws everything.
    w->painted.clear();
    WlGlobal().dumpDirty = true;
    current = DC{window};
    current.font = w->font;
    // Paints are of the whole window: the background goes first.
    int bar = WlBarHeight(*w);
    WlRect client = WlClientOf(*w);
    WlFill(WlDrawOf(*w), 0, bar, client.right, client.bottom, kBackground);
    WlDrawBar(*w);
    WlDrawCaption(*w);
    if (dirty) *dirty = client;
    return kTheDC;
}

// Ends the paint only for the window that began it; a failed WlBeginPaint gives 0, which is
// ignored here.
void WlEndPaint(WlHandle window, WlDC dc) {
    if (dc != kTheDC || current.window != window) return;
    // The context is released before the lookup, so painting can go on elsewhere even if this
    // window was destroyed meanwhile.
    current = DC{};
    // The bars go last: nothing the client drew past its edge covers them.
    if (WlWindow *w = WlFind(window)) WlDrawScrollBars(*w);
    XFlush(WlGlobal().display);
}

// Only marks the window, whatever the rectangle, because a paint covers the whole client area.
// Several calls before the next paint merge into one.
void WlInvalidateRect(WlHandle window, const WlRect *) {
    if (WlWindow *w = WlFind(window)) w->needsPaint = true;
}

void WlSetTextColor(WlDC dc, WlColour colour) {
    if (dc == kTheDC) current.fg = colour;
}

void WlSetBkColor(WlDC dc, WlColour colour) {
    if (dc == kTheDC) current.bg = colour;
}

WlColour WlGetTextColor(WlDC dc) { return dc == kTheDC ? current.fg : 0; }
WlColour WlGetBkColor(WlDC dc) { return dc == kTheDC ? current.bg : 0; }

// Draws length bytes, so the text needs no terminating zero, and a length of zero or less draws
// nothing.
void WlTextOut(WlDC dc, int x, int y, const char *text, int length) {
    WlWindow *w = Painting(dc);
    if (w == nullptr || text == nullptr || length <= 0) return;
    std::string s(text, static_cast<size_t>(length));
    int width = 0, height = 0;
    // The caller's y counts from the client area, so the bar height is added for drawing. The
    // record below keeps the caller's y, so dumped positions do not depend on the bar.
    WlDrawFontText(WlDrawOf(*w), current.font, x, y + WlBarHeight(*w), s, current.fg, current.bg, &width, &height);
    w->painted.push_back(WlPainted{false, x, y, width, height, current.fg, current.bg, s});
}

WlWindow *WlPaintingWindow(WlDC dc) { return Painting(dc); }

// Returns the font that was selected, so the caller can put it back afterwards.
WlFont WlSelectFont(WlDC dc, WlFont font) {
    if (dc != kTheDC) return 0;
    WlFont previous = current.font;
    current.font = font;
    return previous;
}

void WlFillRect(WlDC dc, const WlRect &r, WlColour colour) {
    WlWindow *w = Painting(dc);
    if (w == nullptr) return;
    WlFill(WlDrawOf(*w), r.left, r.top + WlBarHeight(*w), r.right - r.left, r.bottom - r.top, colour);
    // A fill has one colour, so it is stored as both foreground and background.
    w->painted.push_back(WlPainted{true, r.left, r.top, r.right - r.left, r.bottom - r.top, colour, colour, ""});
}

// Measures the layer's default font, not the one selected in a context. The width is the advance
// of "0", which stands for every character when callers lay out text in cells.
void WlTextMetrics(int *char_width, int *char_height) {
    WlState &s = WlGlobal();
    XGlyphInfo info;
    XftTextExtents8(s.display, s.font, reinterpret_cast<const FcChar8 *>("0"), 1, &info);
    *char_width = info.xOff;
    *char_height = s.font->ascent + s.font->descent;
}

// Colours print as #rrggbb.
static void PrintColour(FILE *out, const char *name, WlColour c) {
    // Red is in the lowest byte, so the bytes print from low to high: 0x800000 appears as #000080.
    std::fprintf(out, " %s=#%02x%02x%02x", name, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Writes one window with its scroll bars, menu and painted items, then its live children one level
// deeper. Handles are indexes plus one, as for menus.
static void DumpWindow(FILE *out, WlHandle handle, int depth) {
    WlState &s = WlGlobal();
    const WlWindow &w = s.windows[handle - 1];
    std::fprintf(out, "%*swindow %u class=\"%s\" title=\"%s\" rect=%d,%d,%d,%d%s%s%s", depth * 2, "", handle,
                 w.className.c_str(), w.title.c_str(), w.x, w.y, w.width, w.height, w.visible ? "" : " hidden",
                 w.minimised ? " minimised" : "", w.maximised ? " maximised" : "");
    // A caption the layer draws, and whether it shows the window active.
    if (WlCaptionHeight(w) > 0) std::fprintf(out, " caption%s", WlCaptionActive(handle) ? "=active" : "");
    std::fputc('\n', out);
    // A font of the window's own, with the cell it gives.
    WlLogFont font;
    if (w.font != 0 && WlGetFontInfo(w.font, &font)) {
        int cw = 0, ch = 0;
        WlFontMetrics(w.font, &cw, &ch);
        std::fprintf(out, "%*sfont cell=%d,%d %s\n", depth * 2 + 2, "", cw, ch, WlFontText(font).c_str());
    }
    WlDumpScroll(out, w, depth + 1);
    WlDumpMenus(out, w.menu, depth + 1);
    for (const WlPainted &p : w.painted) {
        if (p.fill) {
            std::fprintf(out, "%*sfill %d,%d,%d,%d", depth * 2 + 2, "", p.x, p.y, p.width, p.height);
            PrintColour(out, "colour", p.fg);
        } else {
            std::fprintf(out, "%*stext %d,%d", depth * 2 + 2, "", p.x, p.y);
            PrintColour(out, "fg", p.fg);
            PrintColour(out, "bg", p.bg);
            std::fprintf(out, " \"%s\"", p.text.c_str());
        }
        std::fputc('\n', out);
    }
    for (size_t i = 0; i < s.windows.size(); ++i)
        if (s.windows[i].live && s.windows[i].parent == handle) DumpWindow(out, static_cast<WlHandle>(i + 1), depth + 1);
}

// Writes the dump to the path in WL_DUMP if something has changed since the last one. Without that
// variable nothing is written and the dirty flag stays set.
void WlWriteDump() {
    WlState &s = WlGlobal();
    const char *path = std::getenv("WL_DUMP");
    if (!s.dumpDirty || path == nullptr || *path == '\0') return;
    s.dumpDirty = false;
    // Written beside and renamed, so a reader never sees half a dump.
    std::string temp = std::string(path) + ".new";
    FILE *out = std::fopen(temp.c_str(), "w");
    if (out == nullptr) return;
    WlDumpCursor(out);
    for (size_t i = 0; i < s.windows.size(); ++i)
        if (s.windows[i].live && s.windows[i].parent == 0) DumpWindow(out, static_cast<WlHandle>(i + 1), 0);
    WlDumpPopup(out);
    WlDumpDrag(out);
    // Closing comes before the rename because it flushes the buffered text; only then is the file
    // under the final name complete.
    std::fclose(out);
    std::rename(temp.c_str(), path);
}
