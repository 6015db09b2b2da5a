// The global window list (front-most first), the window tree, creation,
// destruction and the current window.
#include <algorithm>
#include <cstring>

#include "gui/gui_area.h"
#include "gui/gui_events.h"
#include "gui/gui_menu_ops.h"
#include "gui/gui_services.h"
#include "gui/gui_paint.h"
#include "gui/gui_scroll.h"
#include "gui/gui_states.h"
#include "gui/gui_status.h"
#include "gui/gui_track.h"
#include "gui/gui_window_list.h"
#include "gui/gui_window_menu.h"

namespace {

// Creates gui windows, links them into a global list and a parent-child tree, and moves the
// current window between them. Creation builds the record, places and links it, opens its screen
// and asks the callback for approval before GUIMakeCurrent brings it forward. Destruction works
// down the tree, freeing children before their parent's record, and the outermost call then picks
// a new current window if none is left. These three pointers are the state shared by all of it,
// and the menu's window list is told of each step that concerns it.
GUIWindow *window_list = nullptr;
GUIWindow *current_window = nullptr;
GUIWindow *menu_owner = nullptr;

// The ui's mark on a virtual screen that belongs to a gui window.
constexpr uint16_t kGUIScreenMark = 1;
// The parts marked for redrawing when a window gains or loses its place as current: 0x01, 0x02,
// 0x08 and 0x10 make 0x1B.
constexpr uint16_t kRefocusFlags = GUIStateTitle | GUIStateFrame | GUIStateHBar | GUIStateVBar;

void Unlink(GUIWindow *w) {
    for (GUIWindow **p = &window_list; *p != nullptr; p = &(*p)->nextWindow) {
        if (*p == w) {
            *p = w->nextWindow;
            w->nextWindow = nullptr;
            return;
        }
    }
}

// A window already in the list must go through Unlink first, or the chain would loop back on
// itself.
void PushFront(GUIWindow *w) {
    w->nextWindow = window_list;
    window_list = w;
}

void UnlinkChild(GUIWindow *w) {
    if (w->parent == nullptr) return;
    for (GUIWindow **p = &w->parent->firstChild; *p != nullptr; p = &(*p)->nextSibling) {
        if (*p == w) {
            *p = w->nextSibling;
            return;
        }
    }
}

void SetColours(GUIWindow *w, const GUICreateInfo &info) {
    const GUIColourPair *pairs = info.colours;
    int count = info.colourCount;
    // A table shorter than the default is replaced whole, not filled up, so a window has at least
    // kGUIDefaultColours attributes.
    if (pairs == nullptr || count < kGUIDefaultColours) {
        pairs = kGUIDefaultColourPairs;
        count = kGUIDefaultColours;
    }
    w->colours = new uint8_t[static_cast<size_t>(count)];
    w->colourCount = static_cast<uint16_t>(count);
    for (int i = 0; i < count; ++i) w->colours[i] = GUIPairAttr(pairs[i].fore, pairs[i].back);
}

// A top-level window's menu bar, from its resource or its item array; the
// screen area for windows then starts below the bar.
bool InstallMenuBar(GUIWindow *w, const GUICreateInfo &info) {
    // A resource takes the place of info.menu. If it cannot be loaded, count becomes 0 and the
    // window gets no bar, which still returns true.
    GUIMenuItem *loaded = nullptr;
    int count = info.menuCount;
    const GUIMenuItem *items = info.menu;
    if (info.menuResource != 0) {
        if (!GUIMenuFromResource(info.menuResource, &loaded, &count)) count = 0;
        items = loaded;
    }
    if (items == nullptr || count == 0) return true;
    w->menuBar = new UIMenuBar{};
    w->menuBar->items = GUIBuildUIMenu(items, count);
    GUIMenuSetHints(w, 0, count, items);
    GUIWindowListOwnerMenus(w, items, count);
    GUIMenuFreeItems(loaded, loaded != nullptr ? count : 0);
    UIMenuBarInstall(w->menuBar);
    menu_owner = w;
    GUICellRect area;
    GUIScreenAreaCells(&area);
    int rows = UIMenuBarRows();
    // With uiData->height 25 and a one-row bar, the area starts at row 1 and is 24 rows high.
    GUISetScreenArea(GUICellRect{rows, area.col, uiData->height - rows, area.width});
    return true;
}

void RemoveMenuBar(GUIWindow *w) {
    if (w->menuBar == nullptr) return;
    if (menu_owner == w) {
        UIMenuBarRemove();
        menu_owner = nullptr;
    }
    GUIFreeUIMenu(w->menuBar->items);
    delete w->menuBar;
    w->menuBar = nullptr;
}

}  // namespace

bool GUIMenuReplaceAll(GUIWindow *w, int count, const GUIMenuItem *items) {
    if (w == nullptr || w->parent != nullptr || count < 0 || (count > 0 && items == nullptr)) return false;
    GUIToolBarTakeOut(w);
    RemoveMenuBar(w);
    GUIMenuSetHints(w, 0, 0, nullptr);
    GUICreateInfo info;
    info.menu = items;
    info.menuCount = static_cast<uint16_t>(count);
    // InstallMenuBar returns early for an empty menu without telling the window list, which would
    // then keep the old popup's id.
    if (count == 0) GUIWindowListOwnerMenus(w, nullptr, 0);
    bool ok = InstallMenuBar(w, info);
    GUIUpdateSystemMenu(w);
    GUIToolBarPutBack(w);
    return ok;
}

namespace {

// The window list lets go first, while the menu bar still exists. Nothing here unlinks w from the
// list or the tree, so that must be done before, or w not yet linked.
void FreeRecord(GUIWindow *w) {
    GUIWindowListRemoved(w);
    RemoveMenuBar(w);
    GUIStatusLineFree(w);
    GUIMenuFreeHints(w);
    GUIToolBarForget(w);
    GUIFreeSystemMenu(w->systemMenu);
    GUIFreeScrollBars(w);
    delete[] const_cast<char *>(w->screen.title);
    delete[] w->colours;
    delete[] w->iconText;
    delete w;
}

// One window and its children: the window first receives event 40 from
// the caller, each child before its own children.
void Destroy(GUIWindow *w, bool as_child) {
    Unlink(w);
    // A child was already taken off its parent's chain by the loop below, in the parent's own
    // call.
    if (!as_child) UnlinkChild(w);
    if (!as_child && current_window == w) current_window = nullptr;
    // firstChild is moved on before the event and read anew on each pass, so freeing the child
    // does not break the walk.
    while (GUIWindow *child = w->firstChild) {
        w->firstChild = child->nextSibling;
        GUISendEvent(child, GUIEventDestroyed, nullptr);
        Destroy(child, true);
    }
    if (w->screen.open) {
        UIVScreenShow(&w->screen);
        UIVScreenClose(&w->screen);
    }
    if (current_window == w) current_window = nullptr;
    FreeRecord(w);
    // Only the outermost call chooses a successor, since a child's call could pick a window about
    // to be freed. current_window is null here, so no event goes to the freed record.
    if (!as_child && current_window == nullptr && window_list != nullptr) GUIMakeCurrent(window_list);
}

void ChildrenToFront(GUIWindow *w) {
    for (GUIWindow *c = w->firstChild; c != nullptr; c = c->nextSibling)
        if (c->screen.open) UIVScreenToFront(&c->screen);
}

}  // namespace

bool GUISendEvent(GUIWindow *w, int event, void *param) {
    return w != nullptr && w->callback != nullptr && w->callback(w, event, param);
}

GUIWindow *GUICurrentWindow() { return current_window; }
GUIWindow *GUIMenuOwner() { return menu_owner; }
GUIWindow *GUIGetFirstWindow() { return window_list; }

bool GUIWindowInList(const GUIWindow *w) {
    for (GUIWindow *p = window_list; p != nullptr; p = p->nextWindow)
        if (p == w) return true;
    return false;
}

// Membership is checked before w is read, so a pointer that is no longer in the list gives null.
GUIWindow *GUIGetNextWindow(const GUIWindow *w) { return GUIWindowInList(w) ? w->nextWindow : nullptr; }

void *GUIGetExtra(const GUIWindow *w) { return w != nullptr ? w->extra : nullptr; }
void GUISetExtra(GUIWindow *w, void *extra) {
    if (w != nullptr) w->extra = extra;
}

bool GUISetTitleCopy(GUIWindow *w, const char *title) {
    char *copy = nullptr;
    if (title != nullptr) {
        size_t n = std::strlen(title) + 1;
        copy = new char[n];
        std::memcpy(copy, title, n);
    }
    // Freed only after the copy is made, so title may point at the window's own text.
    delete[] const_cast<char *>(w->screen.title);
    w->screen.title = copy;
    return true;
}

void GUIRetitleWindow(GUIWindow *w, const char *title) {
    GUISetTitleCopy(w, title);
    w->state |= GUIStateTitle;
    GUIPaintWindow(w);
    GUIWindowListChanged(w);
}

size_t GUICopyWindowTitle(const GUIWindow *w, char *buffer, size_t n) {
    if (buffer == nullptr || n == 0) return 0;
    const char *t = w->screen.title != nullptr ? w->screen.title : "";
    // A 4-byte buffer takes "Win" from "Window" and returns 3; the ending zero always fits.
    size_t len = std::min(std::strlen(t), n - 1);
    std::memcpy(buffer, t, len);
    buffer[len] = '\0';
    return len;
}

void GUISetFillChar(GUIWindow *w, uint8_t ch) { w->fillChar = ch; }

GUIWindow *GUICreateWindow(const GUICreateInfo &info) {
    GUIWindow *w = new GUIWindow{};
    w->callback = info.callback;
    w->extra = info.extra;
    w->fillChar = ' ';
    w->screen.gui_word = kGUIScreenMark;
    w->screen.flags = UIVNoFrame;
    w->state = GUIStateKeepChildren;
    w->style = info.style;
    // Must be set before InstallMenuBar, because the window list accepts only a window with this
    // state as its owner.
    if (info.parent == nullptr && !(info.style & GUIStyleNotMain)) w->state |= GUIStateMain;
    GUISetTitleCopy(w, info.title);
    SetColours(w, info);
    if (info.parent == nullptr) InstallMenuBar(w, info);
    if (!GUIPlaceArea(&w->screen.area, info.rect, info.parent, true, false)) {
        // Nothing links to w yet and its screen is not open, so freeing the record is enough;
        // later failures need Destroy.
        FreeRecord(w);
        return nullptr;
    }
    GUIUpdateUseArea(w);
    GUICreateScrollBars(w, info.scrollFlags);
    if (w->style & GUIStyleCursor) w->screen.cursor_type = 1;
    if (info.parent != nullptr) {
        w->parent = info.parent;
        w->nextSibling = info.parent->firstChild;
        info.parent->firstChild = w;
    }
    // A child has no menu bar, so its menu items go to the system menu instead.
    w->systemMenu = GUIBuildSystemMenu(w, info.parent != nullptr ? info.menuCount : 0, info.menu);
    GUIUpdateSystemMenu(w);
    PushFront(w);
    if (UIVScreenOpen(&w->screen) == nullptr) {
        Destroy(w, false);
        return nullptr;
    }
    if (w->style & GUIStyleMaximised) GUIMaximise(w);
    else if (w->style & GUIStyleMinimised) GUIMinimise(w);
    if (w->style & GUIStyleHidden) UIVScreenHide(&w->screen);
    // The callback must answer true to keep the window. Without a callback GUISendEvent gives
    // false, and creation returns null.
    if (!GUISendEvent(w, GUIEventCreated, nullptr)) {
        Destroy(w, false);
        return nullptr;
    }
    GUIMakeCurrent(w);
    GUIMarkAllDirty(w);
    GUIWindowListAdded(w);
    return w;
}

void GUIMakeCurrent(GUIWindow *w) {
    if (w == nullptr) return;
    if (w == current_window) {
        UIVScreenToFront(&w->screen);
        ChildrenToFront(w);
        return;
    }
    GUIWindow *old = current_window;
    if (old != nullptr) GUISendEvent(old, GUIEventNotCurrent, nullptr);
    // Changed after the old window's event but before its repaint, so GUICurrentWindow already
    // names w while old is drawn.
    current_window = w;
    if (old != nullptr) {
        old->state |= kRefocusFlags;
        GUIPaintWindow(old);
    }
    GUIWindowListChanged(w);
    // A true answer skips the default work: list order, screen order and repaint stay as they are,
    // though w is already current.
    if (GUISendEvent(w, GUIEventCurrent, nullptr)) return;
    Unlink(w);
    PushFront(w);
    UIVScreenToFront(&w->screen);
    // The children follow w, or raising it would leave them behind it.
    ChildrenToFront(w);
    w->state |= kRefocusFlags;
    GUIPaintWindow(w);
}

void GUIDestroyWindowFwd(GUIWindow *w) {
    if (w != nullptr) {
        GUISendEvent(w, GUIEventDestroyed, nullptr);
        Destroy(w, false);
        return;
    }
    while (window_list != nullptr) {
        // Read again on each pass, because Destroy also removes children and may reorder the list
        // by making another window current.
        GUIWindow *front = window_list;
        GUISendEvent(front, GUIEventDestroyed, nullptr);
        Destroy(front, false);
    }
}

bool GUICloseWindow(GUIWindow *w) {
    // Without a callback this counts as a refusal and the window stays; GUIDestroyWindowFwd does
    // not ask.
    if (!GUISendEvent(w, GUIEventCloseQuery, nullptr)) return false;
    GUIDestroyWindowFwd(w);
    return true;
}
