// Menus of gui windows in the windowed build: the top window's menu bar
// (its items kept, so a popup of it can be replaced and the bar built
// again), greying and checking by id, and popups at a point of a window,
// run until they close so that the choice arrives before the call
// returns, as in the character build.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui_menu.h"
#include "gui/gui_menu_ops.h"
#include "gui/gui_window_menu.h"
#include "gui/windows/gui_win_window.h"

namespace {

// A deep copy of an item array: the labels, hints and children live here.
struct MenuCopy {
    std::vector<GUIMenuItem> items;
    std::vector<std::unique_ptr<std::string>> texts;
    std::vector<std::unique_ptr<MenuCopy>> children;

    const char *Keep(const char *text) {
        if (text == nullptr) return nullptr;
        texts.push_back(std::make_unique<std::string>(text));
        return texts.back()->c_str();
    }
    // Every item has a slot for children, so that an item without any (a
    // popup filled later) can be given some.
    void Assign(const GUIMenuItem *from, int count) {
        items.clear();
        texts.clear();
        children.clear();
        for (int i = 0; i < count; ++i) {
            GUIMenuItem item = from[i];
            item.label = Keep(item.label);
            item.hint = Keep(item.hint);
            children.push_back(std::make_unique<MenuCopy>());
            if (item.childCount > 0 && item.children != nullptr) {
                children.back()->Assign(item.children, item.childCount);
                item.children = children.back()->items.data();
            } else {
                item.childCount = 0;
                item.children = nullptr;
            }
            items.push_back(item);
        }
    }
    MenuCopy *PopupOf(uint16_t id) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].id == id && !(items[i].style & GUIMenuSeparator)) return children[i].get();
            if (MenuCopy *deeper = children[i]->PopupOf(id)) return deeper;
        }
        return nullptr;
    }
    // The item a popup hangs from, to point it at the new children.
    GUIMenuItem *ItemOf(uint16_t id) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].id == id && !(items[i].style & GUIMenuSeparator)) return &items[i];
            if (GUIMenuItem *deeper = children[i]->ItemOf(id)) return deeper;
        }
        return nullptr;
    }
};

// A top window's bar: its items (the layer's submenus of them by id are
// the record's).
struct Bar {
    MenuCopy copy;
};

std::map<const GUIWindow *, Bar> &Bars() {
    static std::map<const GUIWindow *, Bar> bars;
    return bars;
}

GUIWindow *Top(GUIWindow *w) {
    while (w != nullptr && w->parent != nullptr) w = w->parent;
    return w;
}

WlMenu BarOf(GUIWindow *w) {
    GUIWinRecord *r = GUIWinRecordOfWindow(Top(w));
    return r != nullptr ? r->menu : 0;
}

void Rebuild(const GUIWindow *top, Bar &bar) {
    GUIWinRecord *r = GUIWinRecordOfWindow(top);
    if (r == nullptr) return;
    WlMenu old = r->menu;
    r->popups.clear();
    r->menu = GUIMenuFromItemsWin(bar.copy.items.data(), static_cast<int>(bar.copy.items.size()), &r->popups);
    WlSetMenu(r->outer, r->menu);
    WlDestroyMenu(old);
}

// The items of the floating popup while it is tracked.
MenuCopy *floating_items = nullptr;

Bar *BarFor(GUIWindow *w) {
    auto it = Bars().find(Top(w));
    return it != Bars().end() ? &it->second : nullptr;
}

bool SetInLayer(WlMenu menu, uint16_t id, uint16_t bit, bool on) {
    return bit == GUIMenuGreyed ? WlEnableMenuItem(menu, id, !on) : WlCheckMenuItem(menu, id, on);
}

// Greys or checks the kept item too, so that the bar built again keeps
// it; an item that opens a popup is greyed by building the bar again.
bool SetStyle(GUIWindow *w, uint16_t id, uint16_t bit, bool on) {
    Bar *bar = BarFor(w);
    GUIMenuItem *item = bar != nullptr ? bar->copy.ItemOf(id) : nullptr;
    WlMenu menu = BarOf(w);
    if (item == nullptr) return menu != 0 && SetInLayer(menu, id, bit, on);
    item->style = static_cast<uint16_t>(on ? item->style | bit : item->style & ~bit);
    if (item->childCount > 0 || (item->style & GUIMenuWindowList)) Rebuild(Top(w), *bar);
    else SetInLayer(menu, id, bit, on);
    return true;
}

}  // namespace

// The bar is built again from the kept items, to know its submenus.
void GUIWinKeepMenuBar(const GUIWindow *w, const GUIMenuItem *items, int count) {
    if (items == nullptr || count <= 0) {
        Bars().erase(w);
        return;
    }
    Bar &bar = Bars()[w];
    bar.copy.Assign(items, count);
    Rebuild(w, bar);
}

bool GUIMenuEnable(GUIWindow *w, uint16_t id, bool enable, bool floating) {
    // A popup's items are built from the caller's array each time it opens.
    if (floating) return w != nullptr;
    return SetStyle(w, id, GUIMenuGreyed, !enable);
}

bool GUIMenuCheck(GUIWindow *w, uint16_t id, bool check, bool floating) {
    if (floating) return w != nullptr;
    return SetStyle(w, id, GUIMenuChecked, check);
}

bool GUIMenuItemState(GUIWindow *w, uint16_t id, bool floating, bool *greyed, bool *checked, const char **label) {
    Bar *bar = floating ? nullptr : BarFor(w);
    const GUIMenuItem *item = bar != nullptr ? bar->copy.ItemOf(id) : nullptr;
    if (item == nullptr) return false;
    if (greyed != nullptr) *greyed = (item->style & GUIMenuGreyed) != 0;
    if (checked != nullptr) *checked = (item->style & GUIMenuChecked) != 0;
    if (label != nullptr) *label = item->label;
    return true;
}

bool GUIMenuRelabel(GUIWindow *w, uint16_t id, const char *text, bool floating) {
    Bar *bar = floating ? nullptr : BarFor(w);
    GUIMenuItem *item = bar != nullptr ? bar->copy.ItemOf(id) : nullptr;
    if (item == nullptr) return false;
    item->label = bar->copy.Keep(text != nullptr ? text : "");
    Rebuild(Top(w), *bar);
    return true;
}

bool GUIMenuEnableAll(GUIWindow *w, bool enable) {
    Bar *bar = w != nullptr && w->parent == nullptr ? BarFor(w) : nullptr;
    if (bar == nullptr) return false;
    for (GUIMenuItem &item : bar->copy.items)
        if (!(item.style & GUIMenuSeparator))
            item.style = static_cast<uint16_t>(enable ? item.style & ~GUIMenuGreyed : item.style | GUIMenuGreyed);
    Rebuild(w, *bar);
    return true;
}

// A new bar (none for no items); the window list finds its popup again.
bool GUIMenuReplaceAll(GUIWindow *w, int count, const GUIMenuItem *items) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    if (r == nullptr || w->parent != nullptr) return false;
    if (items == nullptr || count <= 0) {
        GUIWinKeepMenuBar(w, nullptr, 0);
        WlSetMenu(r->outer, 0);
        WlDestroyMenu(r->menu);
        r->menu = 0;
        r->popups.clear();
    } else {
        GUIWinKeepMenuBar(w, items, count);
    }
    GUIWindowListOwnerMenus(w, items, items != nullptr ? count : 0);
    return true;
}

bool GUIMenuReplacePopup(GUIWindow *w, uint16_t popup_id, int count, const GUIMenuItem *items) {
    GUIWindow *top = Top(w);
    auto it = Bars().find(top);
    if (it == Bars().end()) return false;
    Bar &bar = it->second;
    GUIMenuItem *owner = bar.copy.ItemOf(popup_id);
    MenuCopy *popup = bar.copy.PopupOf(popup_id);
    if (owner == nullptr || popup == nullptr) return false;
    popup->Assign(items, items != nullptr ? count : 0);
    owner->children = popup->items.empty() ? nullptr : popup->items.data();
    owner->childCount = static_cast<uint16_t>(popup->items.size());
    // A submenu of the bar is refilled where it is: the rest of the bar
    // stays as it was.
    GUIWinRecord *record = GUIWinRecordOfWindow(top);
    if (record == nullptr) return false;
    std::map<uint16_t, WlMenu> &popups = record->popups;
    auto shown = popups.find(popup_id);
    bool stays_popup = !popup->items.empty() || (owner->style & GUIMenuWindowList);
    if (shown == popups.end() || !stays_popup) {
        Rebuild(top, bar);
        return true;
    }
    WlClearMenu(shown->second);
    GUIAppendItemsWin(shown->second, popup->items.data(), static_cast<int>(popup->items.size()), &popups);
    return true;
}

namespace {

// The items that hold an id, and the id of the item whose popup they are
// (the bar's own items: none).
MenuCopy *HolderOf(MenuCopy &menu, uint16_t id, const GUIMenuItem *popup_item, const GUIMenuItem **holder_item) {
    for (size_t i = 0; i < menu.items.size(); ++i) {
        // A separator with an id of its own (the window list's) is found too.
        if (menu.items[i].id == id) {
            *holder_item = popup_item;
            return &menu;
        }
        if (MenuCopy *deeper = HolderOf(*menu.children[i], id, &menu.items[i], holder_item)) return deeper;
    }
    return nullptr;
}

// The items of a menu with one added at a position or taken out; `keep`
// holds the texts the result points at.
std::vector<GUIMenuItem> Edited(const MenuCopy &from, MenuCopy &keep, int insert_at, const GUIMenuItem *added,
                                int drop_at) {
    keep.Assign(from.items.data(), static_cast<int>(from.items.size()));
    std::vector<GUIMenuItem> items;
    int n = static_cast<int>(keep.items.size());
    if (insert_at < 0 || insert_at > n) insert_at = n;
    for (int i = 0; i <= n; ++i) {
        if (i == insert_at && added != nullptr) items.push_back(*added);
        if (i < n && i != drop_at) items.push_back(keep.items[static_cast<size_t>(i)]);
    }
    return items;
}

}  // namespace

// A child window has no bar: its items live in its system menu.
bool GUIMenuInsertAt(GUIWindow *w, int position, const GUIMenuItem &item, bool floating) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    if (floating || r == nullptr) return false;
    if (w->parent != nullptr) {
        WlMenu system = WlGetSystemMenu(r->outer);
        if (system == 0) return false;
        GUIAppendItemsWin(system, &item, 1);
        return true;
    }
    Bar *bar = BarFor(w);
    if (bar == nullptr) {
        GUIWinKeepMenuBar(w, &item, 1);
    } else {
        MenuCopy keep;
        std::vector<GUIMenuItem> items = Edited(bar->copy, keep, position, &item, -1);
        bar->copy.Assign(items.data(), static_cast<int>(items.size()));
        Rebuild(w, *bar);
    }
    GUIWindowListMenuItemsAdded(w, &item, 1);
    return true;
}

bool GUIMenuAppend(GUIWindow *w, const GUIMenuItem &item, bool floating) {
    return GUIMenuInsertAt(w, -1, item, floating);
}

int GUIMenuPopupCount(GUIWindow *w, uint16_t id) {
    Bar *bar = BarFor(w);
    const GUIMenuItem *item = bar != nullptr ? bar->copy.ItemOf(id) : nullptr;
    return item != nullptr && item->childCount > 0 ? item->childCount : -1;
}

// An id naming a plain item turns it into a popup, keeping its text and
// its place.
bool GUIMenuInsertInPopup(GUIWindow *w, uint16_t popup_id, int position, const GUIMenuItem &item, bool floating) {
    Bar *bar = floating ? nullptr : BarFor(w);
    MenuCopy *popup = bar != nullptr ? bar->copy.PopupOf(popup_id) : nullptr;
    if (popup == nullptr) return false;
    MenuCopy keep;
    std::vector<GUIMenuItem> items = Edited(*popup, keep, position, &item, -1);
    if (!GUIMenuReplacePopup(w, popup_id, static_cast<int>(items.size()), items.data())) return false;
    GUIWindowListMenuItemsAdded(Top(w), &item, 1);
    return true;
}

bool GUIMenuAppendToPopup(GUIWindow *w, uint16_t popup_id, const GUIMenuItem &item, bool floating) {
    return GUIMenuInsertInPopup(w, popup_id, -1, item, floating);
}

bool GUIMenuDelete(GUIWindow *w, uint16_t id, bool floating) {
    Bar *bar = floating ? nullptr : BarFor(w);
    const GUIMenuItem *popup_item = nullptr;
    MenuCopy *holder = bar != nullptr ? HolderOf(bar->copy, id, nullptr, &popup_item) : nullptr;
    if (holder == nullptr) return false;
    int at = 0;
    while (holder->items[static_cast<size_t>(at)].id != id) ++at;
    MenuCopy keep;
    std::vector<GUIMenuItem> items = Edited(*holder, keep, -1, nullptr, at);
    if (popup_item != nullptr) {
        GUIMenuReplacePopup(w, popup_item->id, static_cast<int>(items.size()), items.data());
    } else {
        bar->copy.Assign(items.data(), static_cast<int>(items.size()));
        Rebuild(Top(w), *bar);
    }
    GUIWindowListMenuItemDeleted(id);
    return true;
}

int GUIMenuPopupAt(GUIWindow *w, GUIPoint point, int count, const GUIMenuItem *items, uint8_t, int *current_id) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    if (r == nullptr || items == nullptr || count <= 0) return -1;
    WlMenu menu = GUIMenuFromItemsWin(items, count);
    MenuCopy tracked;
    tracked.Assign(items, count);
    floating_items = &tracked;
    // Keys typed before the popup opened are not meant for it.
    GUIDropKeyInputWin();
    GUITrackPopupWin(r, menu, GUIWinUserToPixelsX(point.x), GUIWinUserToPixelsY(point.y));
    WlMsg msg{};
    bool quit = false;
    while (WlPopupOpen()) {
        if (!WlGetMessage(&msg)) {
            quit = true;
            break;
        }
        WlDispatchMessage(msg);
    }
    // The choice was posted as the popup closed, behind the notices of
    // the item under the pointer: what is queued is handled now, up to
    // the choice (a bound keeps a busy queue from holding the popup).
    constexpr int kQueuedAtClose = 16;
    int chosen = -1;
    for (int i = 0; i < kQueuedAtClose && !quit && chosen < 0 && WlPeekMessage(&msg); ++i) {
        if (!WlGetMessage(&msg)) {
            quit = true;
            break;
        }
        if (msg.message == WM_COMMAND && msg.window == r->client) {
            chosen = static_cast<int>(msg.wparam);
            if (current_id != nullptr) *current_id = chosen;
        }
        WlDispatchMessage(msg);
    }
    floating_items = nullptr;
    if (quit) WlPostQuitMessage(static_cast<int>(msg.wparam));
    WlDestroyMenu(menu);
    return chosen;
}

const char *GUIWinMenuHint(const GUIWinRecord *window, uint16_t id) {
    if (floating_items != nullptr) {
        const GUIMenuItem *item = floating_items->ItemOf(id);
        return item != nullptr ? item->hint : nullptr;
    }
    if (id > kGUIWinFirstLibraryId) return GUIMenuHintWin(id);
    const GUIWinRecord *top = window;
    while (top != nullptr && top->parent != nullptr) top = top->parent;
    Bar *bar = BarFor(GUIWindowOfRecord(top));
    const GUIMenuItem *item = bar != nullptr ? bar->copy.ItemOf(id) : nullptr;
    return item != nullptr ? item->hint : GUIMenuHintWin(id);
}
