// Captions that the layer draws itself on child windows (a top-level
// window's caption is the window manager's), the system menu, and the
// minimised, maximised and restored states.
#include "platform/wl/wl_internal.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Draws captions on child windows, turns presses and keys on them into system commands, and
// carries out the changes of state. BoxesOf gives both WlDrawCaption and WlCaptionPress their box
// places, so what is seen is what is hit. Presses post WM_SYSCOMMAND, whose commands
// WlSystemCommand maps to WlShowWindow or WM_CLOSE. WlMinimiseChild, WlMaximise and WlRestore
// share the window's two state flags and its restored rectangle: the normal place is kept first,
// then the flags change, then Resize moves the window.
constexpr int kCaptionPad = 2;  // above and below the title
constexpr int kIconWidth = 160;  // a minimised child's caption
constexpr WlColour kActiveBack = WlRGB(0, 0, 0x80), kActiveText = WlRGB(0xFF, 0xFF, 0xFF);
constexpr WlColour kInactiveBack = WlRGB(0xFF, 0xFF, 0xFF), kInactiveText = WlRGB(0, 0, 0);
constexpr WlColour kFrame = WlRGB(0, 0, 0), kGlyph = WlRGB(0, 0, 0);
constexpr int kVkSpace = 32, kVkMinus = 0xBD;

// Every bit of WS_CAPTION must be set; a style sharing just some of them has no caption.
bool HasCaption(const WlWindow &w) { return w.parent != 0 && (w.style & WS_CAPTION) == WS_CAPTION; }

// The boxes are squares as high as the caption, so one number serves as both width and height.
int Box(const WlWindow &w) { return WlCaptionHeight(w); }

// The places of the boxes along the caption, -1 for none.
struct Boxes {
    int system = -1, minimise = -1, maximise = -1;
};

Boxes BoxesOf(const WlWindow &w) {
    Boxes b;
    int right = w.width;
    if (w.style & WS_SYSMENU) b.system = 0;
    // Places are taken from the right edge inwards. With a width of 200 and a caption of 18,
    // maximise starts at 182 and minimise at 164, or at 182 when there is no maximise box.
    if (w.style & WS_MAXIMIZEBOX) b.maximise = right -= Box(w);
    if (w.style & WS_MINIMIZEBOX) b.minimise = right -= Box(w);
    return b;
}


// A triangle pointing up or down, centred in a box.
void Triangle(const WlPainter &p, int left, int top, int size, bool up) {
    int half = size / 4;
    // Row i is 2i + 1 pixels wide, growing away from the tip. A size of 20 gives half = 5: six
    // rows, 1 to 11 wide, running down from the tip when `up` is set and up from it otherwise.
    for (int i = 0; i <= half; ++i) {
        int y = up ? top + size / 2 - half / 2 + i : top + size / 2 + half / 2 - i;
        p.fill(p.context, left + size / 2 - i, y, 2 * i + 1, 1, kGlyph);
    }
}

WlHandle HandleOf(const WlWindow &w) {
    auto &windows = WlGlobal().windows;
    // Worked out from the address, so w must be the element inside the windows table, never a
    // copy.
    return static_cast<WlHandle>(&w - windows.data() + 1);
}

// Leaves the normal state: the place and size it had are kept for the
// restore.
void KeepRestored(WlWindow &w) {
    // Right and bottom hold the width and height here, not edges. Going from maximised to
    // minimised keeps the earlier normal place, since neither state overwrites it; call this
    // before changing the flags.
    if (!w.minimised && !w.maximised) w.restored = WlRect{w.x, w.y, w.width, w.height};
}

// The state is set before: WM_SIZE tells it.
void Resize(WlHandle handle, const WlRect &r) {
    WlMoveWindow(handle, r.left, r.top, r.right, r.bottom);
    // Looked up again by handle after the move instead of trusting a pointer from before it.
    if (WlWindow *w = WlFind(handle)) w->needsPaint = true;
    WlRedrawCaptions();
}

// The next free place along the bottom of the parent for a minimised child.
WlRect IconPlace(const WlWindow &w) {
    WlRect parent{};
    WlGetClientRect(w.parent, &parent);
    // Counts the other minimised children of the same parent: with two already there, the next
    // sits at x = 320.
    int taken = 0;
    for (const WlWindow &o : WlGlobal().windows)
        if (o.live && &o != &w && o.parent == w.parent && o.minimised) ++taken;
    return WlRect{taken * kIconWidth, parent.bottom - Box(w), kIconWidth, Box(w)};
}

}  // namespace

bool WlCaptionActive(WlHandle handle) {
    // The window's own flag overrides the focus.
    if (const WlWindow *w = WlFind(handle); w != nullptr && w->captionInactive) return false;
    // Climbs from the focus through its parents, so a window counts as active when the focus is on
    // it or on something inside it.
    for (WlHandle f = WlGetFocus(); f != 0; f = WlGetParent(f))
        if (f == handle) return true;
    return false;
}

int WlCaptionHeight(const WlWindow &w) {
    WlState &s = WlGlobal();
    // An ascent of 11 and a descent of 3 give 18. The 0 for no caption or no font also makes
    // WlCaptionPress refuse presses at y of 0 or more.
    return HasCaption(w) && s.font ? s.font->ascent + s.font->descent + 2 * kCaptionPad : 0;
}

void WlDrawCaption(WlWindow &w) {
    if (!HasCaption(w)) return;
    WlPainter p = WlWindowPainter(w);
    int h = Box(w);
    bool active = WlCaptionActive(HandleOf(w));
    p.fill(p.context, 0, 0, w.width, h, kFrame);
    p.fill(p.context, 1, 1, w.width - 2, h - 2, active ? kActiveBack : kInactiveBack);
    Boxes b = BoxesOf(w);
    if (b.system >= 0) {
        WlBevel(p, WlRect{0, 0, h, h}, true);
        p.fill(p.context, h / 4, h / 2 - 1, h / 2, 3, kGlyph);
    }
    if (b.minimise >= 0) {
        WlBevel(p, WlRect{b.minimise, 0, b.minimise + h, h}, true);
        Triangle(p, b.minimise, 0, h, false);
    }
    if (b.maximise >= 0) {
        WlBevel(p, WlRect{b.maximise, 0, b.maximise + h, h}, true);
        // Maximised (or minimised) it offers the restore: both ways.
        if (w.maximised || w.minimised) {
            // The two triangles are moved a fifth of the height apart from the middle, so they
            // don't cover each other.
            Triangle(p, b.maximise, -h / 5, h, true);
            Triangle(p, b.maximise, h / 5, h, false);
        } else {
            Triangle(p, b.maximise, 0, h, true);
        }
    }
    int left = b.system >= 0 ? h + 4 : 4;
    // The leftmost box on the right bounds the title; minimise, when present, always lies left of
    // maximise.
    int right = b.minimise >= 0 ? b.minimise : b.maximise >= 0 ? b.maximise : w.width;
    // The title is cut at the boxes, never drawn over them.
    std::string title = w.title;
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    // From 22 to 164 with characters 8 wide, 138 / 8 leaves 17. The clamp comes before the cast,
    // as a negative count would turn into a huge size_t.
    size_t fits = cw > 0 ? static_cast<size_t>(std::max(0, (right - left - 4) / cw)) : 0;
    if (title.size() > fits) title.resize(fits);
    WlDrawText(WlDrawOf(w), left, kCaptionPad, title, active ? kActiveText : kInactiveText);
}

void WlRedrawCaptions() {
    WlState &s = WlGlobal();
    for (WlWindow &w : s.windows)
        if (w.live && w.visible && HasCaption(w)) WlDrawCaption(w);
    s.dumpDirty = true;
}

bool WlCaptionPress(WlHandle handle, int x, int y, Time time) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr || !HasCaption(*w) || y >= Box(*w)) return false;
    // A double click on the title maximises the window, or restores it.
    // Both presses at about the same place: a press elsewhere on the title
    // (where a drag began) starts a pair of its own.
    static WlHandle last_window = 0;
    // One record serves all captions, so a press on another window ends the pair.
    static Time last_time = 0;
    static int last_x = 0, last_y = 0;
    bool twice = last_window == handle && time - last_time < WlGetDoubleClickTime() && std::abs(x - last_x) <= kWlDoubleClickSlack &&
                 std::abs(y - last_y) <= kWlDoubleClickSlack;
    // A finished pair is forgotten, so a third quick press starts anew instead of counting as
    // another double click.
    last_window = twice ? 0 : handle;
    last_time = time;
    last_x = x;
    last_y = y;
    Boxes b = BoxesOf(*w);
    int h = Box(*w);
    // An absent box is -1 and never matches. Boxes are tried before the double click, so a quick
    // second press on one still acts as that box.
    auto in = [&](int left) { return left >= 0 && x >= left && x < left + h; };
    if (in(b.system)) WlOpenSystemMenu(handle);
    else if (in(b.minimise)) WlPostMessage(handle, WM_SYSCOMMAND, w->minimised ? SC_RESTORE : SC_MINIMIZE, 0);
    else if (in(b.maximise)) WlPostMessage(handle, WM_SYSCOMMAND, w->maximised || w->minimised ? SC_RESTORE : SC_MAXIMIZE, 0);
    else if (twice && (w->style & WS_MAXIMIZEBOX))
        WlPostMessage(handle, WM_SYSCOMMAND, w->maximised || w->minimised ? SC_RESTORE : SC_MAXIMIZE, 0);
    else {
        WlPostMessage(handle, WM_NCLBUTTONDOWN, 0, WlMakeLong(x, y));
        // Held, the title moves the window (not while minimised or maximised).
        WlDragBegin(handle, x, y, true);
    }
    return true;
}

WlMenu WlGetSystemMenu(WlHandle handle) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr || !(w->style & WS_SYSMENU)) return 0;
    // Built on first request and then kept on the window, so later calls return the same menu.
    if (w->systemMenu == 0) {
        WlMenu m = WlCreateMenu();
        WlAppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
        WlAppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
        WlAppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
        WlAppendMenu(m, MF_SEPARATOR, 0, nullptr);
        WlAppendMenu(m, MF_STRING, SC_CLOSE, "&Close");
        // The window is found afresh after the menu calls; if it has gone, the result is 0.
        if ((w = WlFind(handle)) != nullptr) w->systemMenu = m;
    }
    return w ? w->systemMenu : 0;
}

void WlOpenSystemMenu(WlHandle handle) {
    WlMenu m = WlGetSystemMenu(handle);
    WlWindow *w = WlFind(handle);
    if (m == 0 || w == nullptr) return;
    // The menu is kept between openings, so its items are set to the current state each time.
    bool normal = !w->minimised && !w->maximised;
    WlEnableMenuItem(m, SC_RESTORE, !normal);
    WlEnableMenuItem(m, SC_MINIMIZE, (w->style & WS_MINIMIZEBOX) && !w->minimised);
    WlEnableMenuItem(m, SC_MAXIMIZE, (w->style & WS_MAXIMIZEBOX) && !w->maximised);
    // Opens just below the caption; for a top-level window the height is 0, so at its top.
    WlTrackSystemMenu(m, handle, 0, Box(*w));
}

bool WlSystemMenuKey(WlHandle focus, int vk) {
    if (vk != kVkSpace && vk != kVkMinus) return false;
    // Alt+Space: the top-level window's menu; Alt+Minus: the child's.
    WlHandle target = 0;
    // Searches outwards from the focus: Alt+Minus takes the nearest captioned child with a system
    // menu, while Alt+Space passes children by until the window without a parent.
    for (WlHandle h = focus; h != 0; h = WlGetParent(h)) {
        WlWindow *w = WlFind(h);
        bool top = w->parent == 0;
        if ((w->style & WS_SYSMENU) && (vk == kVkSpace ? top : HasCaption(*w))) {
            target = h;
            break;
        }
    }
    if (target == 0) return false;
    WlOpenSystemMenu(target);
    return true;
}

bool WlIsIconic(WlHandle window) {
    WlWindow *w = WlFind(window);
    return w && w->minimised;
}

bool WlIsZoomed(WlHandle window) {
    WlWindow *w = WlFind(window);
    return w && w->maximised;
}

void WlMinimiseChild(WlHandle handle) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr || w->minimised) return;
    // Both the kept place and the icon place are settled before the flags change; the move comes
    // last, so WM_SIZE sees the new state.
    KeepRestored(*w);
    WlRect place = IconPlace(*w);
    w->minimised = true;
    w->maximised = false;
    Resize(handle, place);
}

void WlMaximise(WlHandle handle) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr) return;
    // An already maximised window is not turned away: its kept place stays and it is fitted to the
    // area again.
    KeepRestored(*w);
    w->minimised = false;
    w->maximised = true;
    WlRect area{0, 0, WlScreenWidth(), WlScreenHeight()};
    if (w->parent != 0) {
        WlGetClientRect(w->parent, &area);
        WlRaiseWindow(handle);
    }
    // The area starts at 0, 0, so its right and bottom serve as the width and height that Resize
    // expects.
    Resize(handle, WlRect{0, 0, area.right, area.bottom});
}

void WlRestore(WlHandle handle) {
    WlWindow *w = WlFind(handle);
    // A window in its normal state may have no kept place, so it must not reach the move below.
    if (w == nullptr || (!w->minimised && !w->maximised)) return;
    w->minimised = w->maximised = false;
    Resize(handle, w->restored);
}

void WlRefitMaximised(WlHandle parent) {
    WlRect area;
    if (!WlGetClientRect(parent, &area)) return;
    auto &windows = WlGlobal().windows;
    // Walks by index and reads the table anew each time, so no reference is held across Resize.
    for (size_t i = 0; i < windows.size(); ++i) {
        if (!windows[i].live || windows[i].parent != parent || !windows[i].maximised) continue;
        if (windows[i].width != area.right || windows[i].height != area.bottom)
            Resize(static_cast<WlHandle>(i + 1), WlRect{0, 0, area.right, area.bottom});
    }
}

void WlSystemCommand(WlHandle window, unsigned command) {
    switch (command) {
    case SC_MINIMIZE: WlShowWindow(window, SW_MINIMIZE); break;
    case SC_MAXIMIZE: WlShowWindow(window, SW_MAXIMIZE); break;
    case SC_RESTORE: WlShowWindow(window, SW_RESTORE); break;
    // Posted, not destroyed here: the window's own handling of WM_CLOSE decides what follows.
    case SC_CLOSE: WlPostMessage(window, WM_CLOSE, 0, 0); break;
    default: break;
    }
}

bool WlGetRestoredRect(WlHandle handle, WlRect *rect) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr) return false;
    // Both sources hold a width and height, turned into edges below: {10, 20, 300, 200} comes out
    // as {10, 20, 310, 220}.
    WlRect r = w->minimised || w->maximised ? w->restored : WlRect{w->x, w->y, w->width, w->height};
    *rect = WlRect{r.left, r.top, r.left + r.right, r.top + r.bottom};
    return true;
}

void WlPlaceWindow(WlHandle handle, int x, int y, int width, int height) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr) return;
    if (!w->minimised && !w->maximised) {
        WlMoveWindow(handle, x, y, width, height);
        return;
    }
    // A minimised or maximised window stays where it is; the new place waits for WlRestore, with
    // each side at least 1.
    w->restored = WlRect{x, y, width > 0 ? width : 1, height > 0 ? height : 1};
    WlGlobal().dumpDirty = true;
}
