// Menus: a bar drawn at the top of its window and popups that open under
// it; choosing an item posts WM_COMMAND with its id to the bar's window.
#include "dig/ascii_case.h"
#include "platform/wl/wl_internal.h"

#include <cstdio>

namespace {

constexpr int kBarPad = 4;     // pixels around each text of the bar
constexpr int kItemGap = 12;   // between two bar items
// A popup row is the line height plus this; half of it lies above the first row, and the text is
// inset by it from the left edge.
constexpr int kPopupPad = 6;
constexpr WlColour kMenuText = WlRGB(0, 0, 0);
constexpr WlColour kMenuBack = WlRGB(0xC0, 0xC0, 0xC0);
constexpr WlColour kMenuGrey = WlRGB(0x80, 0x80, 0x80);

constexpr WlColour kHotBack = WlRGB(0, 0, 0x80);
constexpr WlColour kHotText = WlRGB(0xFF, 0xFF, 0xFF);
constexpr int kVkReturn = 13, kVkEscape = 27, kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;

// There is one popup at a time, and xid 0 means none is open. WlPopupClose assigns a fresh Popup,
// so the next one starts from these defaults, without a hot row or the system flag.
struct Popup {
    Window xid = 0;
    XftDraw *draw = nullptr;
    WlMenu menu = 0;
    WlHandle owner = 0;
    int width = 0;
    uintptr_t hot = 0;  // the id of the item under the pointer or chosen by keys
    int hotRow = -1;    // its row, -1 for none
    int barItem = -1;   // the bar item that opened it, -1 for a floating popup
    bool system = false;  // a system menu: its choices are system commands
};

Popup popup;

int LineHeight() { return WlGlobal().font->ascent + WlGlobal().font->descent; }


int TextWidth(const std::string &text) { return WlTextWidth(text); }

// Sets the horizontal extent of each bar item, which drawing and hit testing both read. With texts
// 30 pixels wide, the first item spans 4 to 42 (4 + 30 + 2 * 4) and the second starts at 54.
void LayOutBar(WlMenuRecord &m) {
    int x = kBarPad;
    for (WlMenuItem &item : m.items) {
        item.left = x;
        item.right = x + TextWidth(WlShownText(item.text)) + 2 * kBarPad;
        x = item.right + kItemGap;
    }
}

// Paints the whole popup from the menu's present items. The row arithmetic must agree with
// OpenPopup's height and with the hit tests in WlPopupTakesPress and WlPopupMotion: with a line
// height of 14, rows are 20 tall and start at y 3, 23, 43.
void DrawPopup() {
    WlMenuRecord *m = WlFindMenu(popup.menu);
    if (m == nullptr || popup.draw == nullptr) return;
    int h = LineHeight() + kPopupPad;
    WlFill(popup.draw, 0, 0, popup.width, static_cast<int>(m->items.size()) * h + kPopupPad, kMenuBack);
    int y = kPopupPad / 2;
    for (size_t row = 0; row < m->items.size(); ++row) {
        const WlMenuItem &item = m->items[row];
        bool hot = static_cast<int>(row) == popup.hotRow;
        // Grey is tested before hot, so a greyed item under the pointer gets the hot background
        // but keeps its grey text.
        WlColour ink = (item.flags & MF_GRAYED) ? kMenuGrey : hot ? kHotText : kMenuText;
        if (hot) WlFill(popup.draw, 1, y, popup.width - 2, h, kHotBack);
        if (item.flags & MF_CHECKED) WlFill(popup.draw, 1, y + h / 2 - 2, 4, 4, ink);
        if (item.flags & MF_SEPARATOR) WlFill(popup.draw, 2, y + h / 2, popup.width - 4, 1, kMenuGrey);
        else WlDrawText(popup.draw, kPopupPad, y + kPopupPad / 2, WlShownText(item.text), ink);
        y += h;
    }
}

// Opens a menu as a popup at x, y in the owner window's own coordinates, replacing any popup
// already open. Nothing is drawn here: the contents appear when the Expose event reaches
// WlPopupExpose.
void OpenPopup(WlHandle owner, WlMenu menu, int x, int y, int bar_item = -1) {
    WlPopupClose();
    // Sent, not posted, so the owner can grey, check or replace items before the popup is
    // measured. The handler may also change menus or windows, which is why both records are looked
    // up only afterwards.
    WlSendMessage(owner, WM_INITMENUPOPUP, menu, 0);
    WlState &s = WlGlobal();
    WlMenuRecord *m = WlFindMenu(menu);
    WlWindow *w = WlFind(owner);
    if (m == nullptr || w == nullptr) return;
    int width = 40;
    // The popup is as wide as its widest shown text plus a pad on both sides, and at least 40
    // pixels, so an empty menu still gives a valid window size.
    for (const WlMenuItem &item : m->items) width = std::max(width, TextWidth(WlShownText(item.text)) + 2 * kPopupPad);
    int height = static_cast<int>(m->items.size()) * (LineHeight() + kPopupPad) + kPopupPad;
    Window child;
    int rx = 0, ry = 0;
    // The popup is a child of the root window, so the position has to be turned from the owner's
    // coordinates into root coordinates.
    XTranslateCoordinates(s.display, w->xid, RootWindow(s.display, s.screen), x, y, &rx, &ry, &child);
    XSetWindowAttributes attrs{};
    // Keeps the window manager from placing or decorating the popup, so it appears exactly at the
    // position computed above.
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
    popup.barItem = bar_item;
    XMapRaised(s.display, popup.xid);
    // Presses anywhere come to the popup while it is open, and their
    // releases, which end the press the popup took.
    XGrabPointer(s.display, popup.xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    s.dumpDirty = true;
}

// Posts the choice rather than sending it, so the owner handles it from its message loop after the
// menu code has returned. Greyed items and separators post nothing.
void Choose(WlHandle owner, const WlMenuItem &item, bool system = false) {
    if (item.flags & (MF_GRAYED | MF_SEPARATOR)) return;
    WlPostMessage(owner, system ? WM_SYSCOMMAND : WM_COMMAND, item.id, 0);
}

}  // namespace

// Removes the mnemonic marks: "&File" gives "File" and "A && B" gives "A & B", since the character
// after a mark is copied without being looked at. An ampersand at the very end has nothing to mark
// and stays.
std::string WlShownText(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// A menu handle is its index in the list plus one, so 0 can mean no menu. Destroyed menus keep
// their slot with live cleared, and lookups of them give null.
WlMenuRecord *WlFindMenu(WlMenu menu) {
    auto &menus = WlGlobal().menus;
    if (menu == 0 || menu > menus.size() || !menus[menu - 1].live) return nullptr;
    return &menus[menu - 1];
}

// Appends a record and returns the new size, which is the index plus one that WlFindMenu expects.
// Slots of destroyed menus are not taken again here, so a stale handle does not come to name a
// newer menu.
WlMenu WlCreateMenu() {
    auto &menus = WlGlobal().menus;
    menus.push_back(WlMenuRecord{true, {}});
    return static_cast<WlMenu>(menus.size());
}

// With MF_POPUP the third argument is a submenu handle, which must already exist; the item then
// has id 0 and posts no command of its own. A null text becomes an empty one.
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

// Menu 0 takes the bar away; any other handle must name a live menu. The window is marked for
// painting because the bar's height shifts its client area.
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

// Empties a menu but keeps its handle usable, so it can be filled again. Submenus belong to the
// item that holds them and are destroyed with it.
void WlClearMenu(WlMenu menu) {
    WlMenuRecord *m = WlFindMenu(menu);
    if (m == nullptr) return;
    for (const WlMenuItem &item : m->items)
        if (item.submenu) WlDestroyMenu(item.submenu);
    m->items.clear();
    WlGlobal().dumpDirty = true;
}

// Destroys the submenus first, then marks this record dead. A repeated call with the same handle
// finds no live record and does nothing.
void WlDestroyMenu(WlMenu menu) {
    WlMenuRecord *m = WlFindMenu(menu);
    if (m == nullptr) return;
    for (const WlMenuItem &item : m->items)
        if (item.submenu) WlDestroyMenu(item.submenu);
    m->live = false;
    m->items.clear();
}

// Only a window without a parent has a bar. With a line height of 14 the bar is 14 + 2 * 4 = 22
// pixels tall.
int WlMenuBarHeight(const WlWindow &w) { return (w.menu != 0 && w.parent == 0) ? LineHeight() + 2 * kBarPad : 0; }

// The distance from the window's top to its client area. Painting adds it to every client y, and
// WlTrackPopupMenu does the same for popup positions.
int WlBarHeight(const WlWindow &w) { return WlMenuBarHeight(w) + WlCaptionHeight(w); }

void WlDrawBar(WlWindow &w) {
    WlMenuRecord *m = WlFindMenu(w.menu);
    if (m == nullptr || w.parent != 0) return;
    LayOutBar(*m);
    XftDraw *draw = WlDrawOf(w);
    WlFill(draw, 0, 0, w.width, WlMenuBarHeight(w), kMenuBack);
    for (const WlMenuItem &item : m->items) WlDrawText(draw, item.left + kBarPad, kBarPad, WlShownText(item.text), kMenuText);
}

namespace {

// Opens the bar item's popup, or chooses an item without one.
void OpenBarItem(WlHandle window, WlWindow &w, WlMenuRecord &m, size_t index) {
    LayOutBar(m);
    // Copied, because OpenPopup lets the owner change the menu through WM_INITMENUPOPUP, which
    // could leave a reference into the items dangling.
    const WlMenuItem item = m.items[index];
    if (item.submenu) OpenPopup(window, item.submenu, item.left, WlBarHeight(w), static_cast<int>(index));
    else Choose(window, item);
}

}  // namespace

// Returns whether the press hit an item. The layout is worked out anew, so the press is tested
// against the present texts even if the bar has not been redrawn since they changed.
bool WlBarPress(WlHandle window, int x) {
    WlWindow *w = WlFind(window);
    WlMenuRecord *m = w ? WlFindMenu(w->menu) : nullptr;
    if (m == nullptr) return false;
    LayOutBar(*m);
    for (size_t i = 0; i < m->items.size(); ++i) {
        // The left edge belongs to the item and the right edge does not; a press in the gap
        // between two items matches neither.
        if (x < m->items[i].left || x >= m->items[i].right) continue;
        OpenBarItem(window, *w, *m, i);
        return true;
    }
    return false;
}

// Gives the lower-case character after the first single ampersand, or 0 if there is none: "Save
// &As" gives 'a', while in "A && &B" the doubled pair is skipped and the result is 'b'.
char WlMnemonicOf(const char *text) {
    if (text == nullptr) return 0;
    for (size_t i = 0; text[i] != 0 && text[i + 1] != 0; ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text::AsciiLower(text[i + 1]);
    }
    return 0;
}

// Turns a key code into the form WlMnemonicOf returns, so the two compare directly: code 'F'
// becomes 'f' and digits stay as they are. Other keys give 0, which callers treat as no letter.
char WlKeyLetter(int vk) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<char>(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return static_cast<char>(vk);
    return 0;
}

namespace {

// Climbs the parents to the top-level window, since that is the one with the bar. An unknown
// handle comes back unchanged.
WlHandle TopOf(WlHandle window) {
    for (WlWindow *w = WlFind(window); w != nullptr && w->parent != 0; w = WlFind(window)) window = w->parent;
    return window;
}

}  // namespace

// Opens or chooses the first bar item whose mnemonic matches the key, even when the key went to a
// child window. False tells the caller that the key was not used.
bool WlMenuKeyOpen(WlHandle window, int vk) {
    char letter = WlKeyLetter(vk);
    WlHandle top = TopOf(window);
    WlWindow *w = WlFind(top);
    WlMenuRecord *m = w ? WlFindMenu(w->menu) : nullptr;
    if (letter == 0 || m == nullptr) return false;
    for (size_t i = 0; i < m->items.size(); ++i) {
        if (WlMnemonicOf(m->items[i].text.c_str()) != letter) continue;
        OpenBarItem(top, *w, *m, i);
        return true;
    }
    return false;
}

namespace {

// Makes a row hot; a separator or a row out of range counts as none.
void SetHot(int row) {
    WlMenuRecord *m = WlFindMenu(popup.menu);
    if (m == nullptr) return;
    uintptr_t id = 0;
    if (row >= 0 && row < static_cast<int>(m->items.size()) && !(m->items[static_cast<size_t>(row)].flags & MF_SEPARATOR))
        id = m->items[static_cast<size_t>(row)].id;
    else row = -1;
    if (row == popup.hotRow) return;
    popup.hotRow = row;
    // The owner hears of a change of id, not of row. Submenu items share id 0, so moving from one
    // to another redraws the popup without a message.
    if (id != popup.hot) {
        popup.hot = id;
        WlPostMessage(popup.owner, WM_MENUSELECT, id, 0);
    }
    DrawPopup();
    WlGlobal().dumpDirty = true;
}

// The next row from the hot one that is not a separator, round the ends.
void StepHot(int step) {
    WlMenuRecord *m = WlFindMenu(popup.menu);
    int n = m ? static_cast<int>(m->items.size()) : 0;
    int row = popup.hotRow;
    for (int k = 0; k < n; ++k) {
        // With no hot row, down starts at the first and up at the last. Adding n keeps the
        // remainder from going negative: from row 0 of 3, a step of -1 gives (0 - 1 + 3) % 3 = 2.
        // The loop makes at most n tries, so a menu of separators ends it too.
        row = row < 0 ? (step > 0 ? 0 : n - 1) : (row + step + n) % n;
        if (!(m->items[static_cast<size_t>(row)].flags & MF_SEPARATOR)) return SetHot(row);
    }
}

// An item of the open popup taken by a key: a submenu opens, any other
// item is chosen (a greyed one leaves the popup open).
void TakeRow(size_t row) {
    WlMenuRecord *m = WlFindMenu(popup.menu);
    if (m == nullptr || row >= m->items.size()) return;
    // The item, owner and system flag are copied before WlPopupClose, which resets the popup they
    // are read from. Closing first also puts the final WM_MENUSELECT ahead of the command in the
    // posting order.
    WlMenuItem item = m->items[row];
    if (item.flags & (MF_GRAYED | MF_SEPARATOR)) return;
    WlHandle owner = popup.owner;
    bool system = popup.system;
    WlPopupClose();
    if (item.submenu) OpenPopup(owner, item.submenu, 0, 0);
    else Choose(owner, item, system);
}

}  // namespace

// While a popup is open it takes each key, even one that does nothing, so typing does not reach
// the window beneath. False means that no popup was open.
bool WlPopupKey(int vk) {
    if (popup.xid == 0) return false;
    WlMenuRecord *m = WlFindMenu(popup.menu);
    switch (vk) {
    case kVkEscape: WlPopupClose(); return true;
    case kVkDown: StepHot(1); return true;
    case kVkUp: StepHot(-1); return true;
    case kVkReturn:
        if (popup.hotRow >= 0) TakeRow(static_cast<size_t>(popup.hotRow));
        return true;
    case kVkLeft:
    case kVkRight: {
        WlWindow *w = WlFind(popup.owner);
        WlMenuRecord *bar = w ? WlFindMenu(w->menu) : nullptr;
        // A floating popup has no neighbours on the bar, so left and right are swallowed without
        // effect.
        if (popup.barItem < 0 || bar == nullptr || bar->items.empty()) return true;
        int n = static_cast<int>(bar->items.size());
        // Wraps round the bar: with 3 items, left from item 0 gives 2 and right from item 2 gives
        // 0.
        int next = (popup.barItem + (vk == kVkRight ? 1 : -1) + n) % n;
        OpenBarItem(popup.owner, *w, *bar, static_cast<size_t>(next));
        return true;
    }
    default: break;
    }
    char letter = WlKeyLetter(vk);
    if (letter == 0 || m == nullptr) return true;
    for (size_t row = 0; row < m->items.size(); ++row)
        if (!(m->items[row].flags & MF_SEPARATOR) && WlMnemonicOf(m->items[row].text.c_str()) == letter) return TakeRow(row), true;
    return true;
}

bool WlPopupOpen() { return popup.xid != 0; }

namespace {

// Sets or clears a flag on every item with the id, in this menu and its submenus, and returns
// whether one was found.
bool SetItemFlag(WlMenu menu, uintptr_t id, uint32_t flag, bool on) {
    WlMenuRecord *m = WlFindMenu(menu);
    if (m == nullptr) return false;
    bool found = false;
    for (WlMenuItem &item : m->items) {
        // The recursive call stands before || found, so it runs even after a match; the other way
        // round, later submenus would be skipped.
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

// Takes client coordinates, so the height of the bar and caption is added to reach the window
// coordinates that OpenPopup wants. WlTrackSystemMenu passes its position on unchanged.
void WlTrackPopupMenu(WlMenu menu, WlHandle owner, int x, int y) {
    WlWindow *w = WlFind(owner);
    if (w == nullptr || WlFindMenu(menu) == nullptr) return;
    OpenPopup(owner, menu, x, y + WlBarHeight(*w));
}

void WlTrackSystemMenu(WlMenu menu, WlHandle owner, int x, int y) {
    OpenPopup(owner, menu, x, y);
    // Set after OpenPopup, which resets the flag when it closes an earlier popup. The comparison
    // leaves the flag alone if a different menu is recorded.
    if (popup.menu == menu) popup.system = true;
}

// Ends the open popup on a press and returns true wherever it landed, so a press outside only
// closes the popup.
bool WlPopupTakesPress(Window xid, int x, int y) {
    if (popup.xid == 0) return false;
    WlMenuRecord *m = WlFindMenu(popup.menu);
    WlHandle owner = popup.owner;
    int row = (y - kPopupPad / 2) / (LineHeight() + kPopupPad);
    // The y test is needed because integer division rounds toward zero: y = 1 would give (1 - 3) /
    // 20 = 0 and pass for the first row.
    bool inside = xid == popup.xid && x >= 0 && x < popup.width && y >= kPopupPad / 2 && m != nullptr &&
                  row < static_cast<int>(m->items.size());
    WlMenuItem item = inside ? m->items[static_cast<size_t>(row)] : WlMenuItem{};
    bool system = popup.system;
    WlPopupClose();
    if (!inside) return true;
    if (item.submenu) OpenPopup(owner, item.submenu, 0, 0);
    else Choose(owner, item, system);
    return true;
}

void WlPopupClose() {
    if (popup.xid == 0) return;
    WlState &s = WlGlobal();
    // Tells the owner that no item is selected any more, if one with an id was. It must come
    // before the reset, which forgets the owner.
    if (popup.hot != 0) WlPostMessage(popup.owner, WM_MENUSELECT, 0, 0);
    XUngrabPointer(s.display, CurrentTime);
    XftDrawDestroy(popup.draw);
    XDestroyWindow(s.display, popup.xid);
    XFlush(s.display);
    popup = Popup{};
    s.dumpDirty = true;
}

// Motion over other windows is also reported as taken while a popup is open, but it leaves the hot
// row as it is.
bool WlPopupMotion(Window xid, int y) {
    if (popup.xid == 0 || xid != popup.xid) return popup.xid != 0;
    SetHot(y >= kPopupPad / 2 ? (y - kPopupPad / 2) / (LineHeight() + kPopupPad) : -1);
    return true;
}

void WlPopupExpose(Window xid) {
    if (popup.xid != 0 && xid == popup.xid) DrawPopup();
}

// Writes the raw text with its ampersands, unlike the screen. The recursion ends at items without
// a submenu, whose handle 0 finds no menu.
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
    std::fprintf(out, "popup owner=%u%s", popup.owner, popup.system ? " system" : "");
    // The test is on the row, not the id, so a hot submenu item is still reported, as hot=0.
    if (popup.hotRow >= 0) std::fprintf(out, " hot=%lu", static_cast<unsigned long>(popup.hot));
    std::fputc('\n', out);
    WlDumpMenus(out, popup.menu, 1);
}
