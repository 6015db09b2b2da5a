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

// A top window's bar: its items, and the layer's submenus of them by id.
struct Bar {
    MenuCopy copy;
    std::map<uint16_t, WlMenu> popups;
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
    bar.popups.clear();
    r->menu = GUIMenuFromItemsWin(bar.copy.items.data(), static_cast<int>(bar.copy.items.size()), &bar.popups);
    WlSetMenu(r->outer, r->menu);
    WlDestroyMenu(old);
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
    WlMenu bar = BarOf(w);
    if (bar == 0) return false;
    GUIEnableMenuItemWin(bar, id, enable);
    return true;
}

bool GUIMenuCheck(GUIWindow *w, uint16_t id, bool check, bool floating) {
    if (floating) return w != nullptr;
    WlMenu bar = BarOf(w);
    if (bar == 0) return false;
    GUICheckMenuItemWin(bar, id, check);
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
    // (a window list filled as it opened) stays as it was.
    auto shown = bar.popups.find(popup_id);
    if (shown == bar.popups.end() || popup->items.empty()) {
        Rebuild(top, bar);
        return true;
    }
    WlClearMenu(shown->second);
    GUIAppendItemsWin(shown->second, popup->items.data(), static_cast<int>(popup->items.size()), &bar.popups);
    return true;
}

int GUIMenuPopupAt(GUIWindow *w, GUIPoint point, int count, const GUIMenuItem *items, uint8_t, int *current_id) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    if (r == nullptr || items == nullptr || count <= 0) return -1;
    WlMenu menu = GUIMenuFromItemsWin(items, count);
    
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
    if (quit) WlPostQuitMessage(static_cast<int>(msg.wparam));
    WlDestroyMenu(menu);
    return chosen;
}
