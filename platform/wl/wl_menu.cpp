// Menus: a bar drawn at the top of its window and popups that open under
// it; choosing an item posts WM_COMMAND with its id to the bar's window.
#include "platform/wl/wl_internal.h"

#include <cstdio>

namespace {

constexpr int kBarPad = 4;     // pixels around each text of the bar
constexpr int kItemGap = 12;   // between two bar items
constexpr int kPopupPad = 6;
constexpr WlColour kMenuText = WlRGB(0, 0, 0);
constexpr WlColour kMenuBack = WlRGB(0xC0, 0xC0, 0xC0);
constexpr WlColour kMenuGrey = WlRGB(0x80, 0x80, 0x80);

struct Popup {
    Window xid = 0;
    XftDraw *draw = nullptr;
    WlMenu menu = 0;
    WlHandle owner = 0;
    int width = 0;
    uintptr_t hot = 0;  // the item under the pointer
};

Popup popup;

int LineHeight() { return WlGlobal().font->ascent + WlGlobal().font->descent; }

// The shown text: "&File" is drawn "File".
std::string Shown(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

int TextWidth(const std::string &text) { return WlTextWidth(text); }

void LayOutBar(WlMenuRecord &m) {
    int x = kBarPad;
    for (WlMenuItem &item : m.items) {
        item.left = x;
        item.right = x + TextWidth(Shown(item.text)) + 2 * kBarPad;
        x = item.right + kItemGap;
    }
}

void DrawPopup() {
    WlMenuRecord *m = WlFindMenu(popup.menu);
    if (m == nullptr || popup.draw == nullptr) return;
    int h = LineHeight() + kPopupPad;
    WlFill(popup.draw, 0, 0, popup.width, static_cast<int>(m->items.size()) * h + kPopupPad, kMenuBack);
    int y = kPopupPad / 2;
    for (const WlMenuItem &item : m->items) {
        if (item.flags & MF_CHECKED) WlFill(popup.draw, 1, y + h / 2 - 2, 4, 4, kMenuText);
        if (item.flags & MF_SEPARATOR) WlFill(popup.draw, 2, y + h / 2, popup.width - 4, 1, kMenuGrey);
        else WlDrawText(popup.draw, kPopupPad, y + kPopupPad / 2, Shown(item.text), (item.flags & MF_GRAYED) ? kMenuGrey : kMenuText);
        y += h;
    }
}

void OpenPopup(WlHandle owner, WlMenu menu, int x, int y) {
    WlPopupClose();
    WlSendMessage(owner, WM_INITMENUPOPUP, menu, 0);
    WlState &s = WlGlobal();
    WlMenuRecord *m = WlFindMenu(menu);
    WlWindow *w = WlFind(owner);
    if (m == nullptr || w == nullptr) return;
    int width = 40;
    for (const WlMenuItem &item : m->items) width = std::max(width, TextWidth(Shown(item.text)) + 2 * kPopupPad);
    int height = static_cast<int>(m->items.size()) * (LineHeight() + kPopupPad) + kPopupPad;
    Window child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(s.display, w->xid, RootWindow(s.display, s.screen), x, y, &rx, &ry, &child);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = WhitePixel(s.display, s.screen);
    attrs.event_mask = ExposureMask | ButtonPressMask | PointerMotionMask;
    popup.xid = XCreateWindow(s.display, RootWindow(s.display, s.screen), rx, ry, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 1, CopyFromParent, InputOutput, CopyFromParent,
                              CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    popup.draw = XftDrawCreate(s.display, popup.xid, DefaultVisual(s.display, s.screen),
                               DefaultColormap(s.display, s.screen));
    popup.menu = menu;
    popup.owner = owner;
    popup.width = width;
    XMapRaised(s.display, popup.xid);
    // Presses anywhere come to the popup while it is open, and their
    // releases, which end the press the popup took.
    XGrabPointer(s.display, popup.xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    s.dumpDirty = true;
}

void Choose(WlHandle owner, const WlMenuItem &item) {
    if (item.flags & (MF_GRAYED | MF_SEPARATOR)) return;
    WlPostMessage(owner, WM_COMMAND, item.id, 0);
}

}  // namespace

std::string WlShownText(const std::string &text) { return Shown(text); }

WlMenuRecord *WlFindMenu(WlMenu menu) {
    auto &menus = WlGlobal().menus;
    if (menu == 0 || menu > menus.size() || !menus[menu - 1].live) return nullptr;
    return &menus[menu - 1];
}

WlMenu WlCreateMenu() {
    auto &menus = WlGlobal().menus;
    menus.push_back(WlMenuRecord{true, {}});
    return static_cast<WlMenu>(menus.size());
}

bool WlAppendMenu(WlMenu menu, uint32_t flags, uintptr_t id_or_submenu, const char *text) {
    WlMenuRecord *m = WlFindMenu(menu);
    if (m == nullptr) return false;
    WlMenuItem item{flags, id_or_submenu, 0, text ? text : ""};
    if (flags & MF_POPUP) {
        item.submenu = static_cast<WlMenu>(id_or_submenu);
        item.id = 0;
        if (WlFindMenu(item.submenu) == nullptr) return false;
    }
    m->items.push_back(item);
    WlGlobal().dumpDirty = true;
    return true;
}

bool WlSetMenu(WlHandle window, WlMenu menu) {
    WlWindow *w = WlFind(window);
    if (w == nullptr || (menu != 0 && WlFindMenu(menu) == nullptr)) return false;
    w->menu = menu;
    w->needsPaint = true;
    WlGlobal().dumpDirty = true;
    return true;
}

WlMenu WlGetMenu(WlHandle window) {
    WlWindow *w = WlFind(window);
    return w ? w->menu : 0;
}

void WlClearMenu(WlMenu menu) {
    WlMenuRecord *m = WlFindMenu(menu);
    if (m == nullptr) return;
    for (const WlMenuItem &item : m->items)
        if (item.submenu) WlDestroyMenu(item.submenu);
    m->items.clear();
    WlGlobal().dumpDirty = true;
}

void WlDestroyMenu(WlMenu menu) {
    WlMenuRecord *m = WlFindMenu(menu);
    if (m == nullptr) return;
    for (const WlMenuItem &item : m->items)
        if (item.submenu) WlDestroyMenu(item.submenu);
    m->live = false;
    m->items.clear();
}

int WlBarHeight(const WlWindow &w) {
    return (w.menu != 0 && w.parent == 0) ? LineHeight() + 2 * kBarPad : 0;
}

void WlDrawBar(WlWindow &w) {
    WlMenuRecord *m = WlFindMenu(w.menu);
    if (m == nullptr || w.parent != 0) return;
    LayOutBar(*m);
    XftDraw *draw = WlDrawOf(w);
    WlFill(draw, 0, 0, w.width, WlBarHeight(w), kMenuBack);
    for (const WlMenuItem &item : m->items) WlDrawText(draw, item.left + kBarPad, kBarPad, Shown(item.text), kMenuText);
}

bool WlBarPress(WlHandle window, int x) {
    WlWindow *w = WlFind(window);
    WlMenuRecord *m = w ? WlFindMenu(w->menu) : nullptr;
    if (m == nullptr) return false;
    LayOutBar(*m);
    for (const WlMenuItem &item : m->items) {
        if (x < item.left || x >= item.right) continue;
        if (item.submenu) OpenPopup(window, item.submenu, item.left, WlBarHeight(*w));
        else Choose(window, item);
        return true;
    }
    return false;
}

bool WlPopupOpen() { return popup.xid != 0; }

namespace {

bool SetItemFlag(WlMenu menu, uintptr_t id, uint32_t flag, bool on) {
    WlMenuRecord *m = WlFindMenu(menu);
    if (m == nullptr) return false;
    bool found = false;
    for (WlMenuItem &item : m->items) {
        if (item.submenu) found = SetItemFlag(item.submenu, id, flag, on) || found;
        if (item.submenu || (item.flags & MF_SEPARATOR) || item.id != id) continue;
        item.flags = on ? (item.flags | flag) : (item.flags & ~flag);
        found = true;
    }
    if (found) WlGlobal().dumpDirty = true;
    return found;
}

}  // namespace

bool WlEnableMenuItem(WlMenu menu, uintptr_t id, bool enabled) { return SetItemFlag(menu, id, MF_GRAYED, !enabled); }
bool WlCheckMenuItem(WlMenu menu, uintptr_t id, bool checked) { return SetItemFlag(menu, id, MF_CHECKED, checked); }

void WlTrackPopupMenu(WlMenu menu, WlHandle owner, int x, int y) {
    WlWindow *w = WlFind(owner);
    if (w == nullptr || WlFindMenu(menu) == nullptr) return;
    OpenPopup(owner, menu, x, y + WlBarHeight(*w));
}

bool WlPopupTakesPress(Window xid, int x, int y) {
    if (popup.xid == 0) return false;
    WlMenuRecord *m = WlFindMenu(popup.menu);
    WlHandle owner = popup.owner;
    int row = (y - kPopupPad / 2) / (LineHeight() + kPopupPad);
    bool inside = xid == popup.xid && x >= 0 && x < popup.width && y >= kPopupPad / 2 && m != nullptr &&
                  row < static_cast<int>(m->items.size());
    WlMenuItem item = inside ? m->items[static_cast<size_t>(row)] : WlMenuItem{};
    WlPopupClose();
    if (!inside) return true;
    if (item.submenu) OpenPopup(owner, item.submenu, 0, 0);
    else Choose(owner, item);
    return true;
}

void WlPopupClose() {
    if (popup.xid == 0) return;
    WlState &s = WlGlobal();
    if (popup.hot != 0) WlPostMessage(popup.owner, WM_MENUSELECT, 0, 0);
    XUngrabPointer(s.display, CurrentTime);
    XftDrawDestroy(popup.draw);
    XDestroyWindow(s.display, popup.xid);
    XFlush(s.display);
    popup = Popup{};
    s.dumpDirty = true;
}

bool WlPopupMotion(Window xid, int y) {
    if (popup.xid == 0 || xid != popup.xid) return popup.xid != 0;
    WlMenuRecord *m = WlFindMenu(popup.menu);
    int row = (y - kPopupPad / 2) / (LineHeight() + kPopupPad);
    uintptr_t id = 0;
    if (m != nullptr && y >= kPopupPad / 2 && row < static_cast<int>(m->items.size()))
        id = m->items[static_cast<size_t>(row)].flags & MF_SEPARATOR ? 0 : m->items[static_cast<size_t>(row)].id;
    if (id != popup.hot) {
        popup.hot = id;
        WlPostMessage(popup.owner, WM_MENUSELECT, id, 0);
    }
    return true;
}

void WlPopupExpose(Window xid) {
    if (popup.xid != 0 && xid == popup.xid) DrawPopup();
}

void WlDumpMenus(FILE *out, WlMenu menu, int depth) {
    WlMenuRecord *m = WlFindMenu(menu);
    if (m == nullptr) return;
    for (const WlMenuItem &item : m->items) {
        if (item.flags & MF_SEPARATOR) {
            std::fprintf(out, "%*smenu separator\n", depth * 2, "");
            continue;
        }
        std::fprintf(out, "%*smenu %lu \"%s\"%s%s\n", depth * 2, "", static_cast<unsigned long>(item.id),
                     item.text.c_str(), (item.flags & MF_GRAYED) ? " grey" : "",
                     (item.flags & MF_CHECKED) ? " checked" : "");
        WlDumpMenus(out, item.submenu, depth + 1);
    }
}

void WlDumpPopup(FILE *out) {
    if (popup.xid == 0) return;
    std::fprintf(out, "popup owner=%u\n", popup.owner);
    WlDumpMenus(out, popup.menu, 1);
}
