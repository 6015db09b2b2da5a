// Menu changes by application id on a window's menu bar (or the items
// collected for the next floating popup), floating popups, and hints.
//
// A child window's system menu holds the library's own texts: its items
// may be greyed and checked by id but are not relabelled, added or removed.
#include "gui/gui_menu_ops.h"

#include <cstring>
#include <string>
#include <vector>

#include "gui/gui_area.h"
#include "gui/gui_events.h"
#include "gui/gui_scroll.h"
#include "gui/gui_status.h"
#include "gui/gui_window_list.h"
#include "gui/gui_window_menu.h"
#include "ui/ui_events.h"

namespace {

// The items collected for the next floating popup (a ui item array).
UIMenuItem *collected = nullptr;
// The window whose floating popup is shown, and which table its hints use.
GUIWindow *popup_window = nullptr;

constexpr int kHintsMenus = 0, kHintsFloating = 1, kHintsToolBar = 2;
constexpr int kCancelledByClick = 523;

// Kept behind the window's menuHints pointer and made on first use. The texts are stored as
// strings, so the caller's item descriptions may go away afterwards.
struct Hints {
    std::vector<std::pair<uint16_t, std::string>> table[kGUIHintTables];
};

bool IsEnd(const UIMenuItem &m) { return m.name == nullptr && !(m.flags & UIMenuSeparator); }

// A null array counts as empty, and the end item is not counted. Separators are.
int Count(const UIMenuItem *items) {
    int n = 0;
    while (items != nullptr && !IsEnd(items[n])) ++n;
    return n;
}

// The array slot holding the item with the ui code, searched depth first.
bool Find(UIMenuItem **slot, uint16_t code, UIMenuItem ***array, int *index) {
    // The result is the address of the pointer to the array, not the array itself. That lets a
    // caller compare it with the menus it passed in, to tell a top-level item from one inside a
    // popup. An item is tested before its own submenu, and the first match wins.
    UIMenuItem *items = *slot;
    for (int i = 0; items != nullptr && !IsEnd(items[i]); ++i) {
        // Separators without an id of their own all carry the code for id 0, so a search for id 0
        // passes over them. A separator with another id can be found.
        bool plain_separator = (items[i].flags & UIMenuSeparator) && code == kGUIMenuIdBase;
        if (!plain_separator && items[i].id == code) {
            *array = slot;
            *index = i;
            return true;
        }
        if (items[i].submenu != nullptr && Find(&items[i].submenu, code, array, index)) return true;
    }
    return false;
}

uint16_t Code(uint16_t id) { return static_cast<uint16_t>(id + kGUIMenuIdBase); }

// The menus an operation works on: the collected items, the system menu of
// a child window, or the menu bar of a top-level one.
UIMenuItem **Menus(GUIWindow *w, bool floating, bool *system) {
    *system = false;
    // The collected items belong to no window, so w may be null here.
    if (floating) return &collected;
    if (w == nullptr) return nullptr;
    if (w->systemMenu != nullptr) {
        *system = true;
        return &w->systemMenu;
    }
    // Null while the window has no bar yet; callers take that as failure. Only BarItems creates
    // one.
    return w->menuBar != nullptr ? &w->menuBar->items : nullptr;
}

// Only the bar of the window that now owns the menu is installed and drawn again. For other
// windows the change stays in the item arrays.
void Redraw(GUIWindow *w, bool floating) {
    if (floating || w == nullptr || w->menuBar == nullptr || GUIMenuOwner() != w) return;
    UIMenuBarInstall(w->menuBar);
    UIMenuBarDrawTitles();
}

Hints *HintsOf(const GUIWindow *w) { return static_cast<Hints *>(w->menuHints); }

// Goes through the whole item tree, so hints of nested items are found by id alone. Entries are
// appended, and GUIMenuHint returns the first match, so an older entry for the same id wins until
// it is removed.
void AddHints(GUIWindow *w, int table, const GUIMenuItem &item) {
    if (w == nullptr) return;
    if (w->menuHints == nullptr) w->menuHints = new Hints;
    if (item.hint != nullptr) HintsOf(w)->table[table].emplace_back(item.id, item.hint);
    for (int i = 0; i < item.childCount && item.children != nullptr; ++i) AddHints(w, table, item.children[i]);
}

void DropHint(GUIWindow *w, int table, uint16_t id) {
    if (w == nullptr || w->menuHints == nullptr) return;
    auto &t = HintsOf(w)->table[table];
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].first == id) {
            t.erase(t.begin() + static_cast<long>(i));
            return;
        }
}

// One new ui item made from the description; false when nothing is shown.
bool Build(const GUIMenuItem &item, UIMenuItem *out) {
    // The build gives a two-slot array, the item and its end mark. The item's name and submenu
    // pass to *out, so only the array is deleted; GUIFreeUIMenu would free what *out now points
    // to.
    UIMenuItem *one = GUIBuildUIMenu(&item, 1);
    // A hidden item leaves just the end mark.
    if (IsEnd(one[0])) {
        delete[] one;
        return false;
    }
    *out = one[0];
    delete[] one;
    return true;
}

// Replaces the array in *slot by a longer one. A negative or too large position means the end.
// With 3 items and position 1, the new array of 5 slots holds old 0, the new item, old 1, old 2
// and the end mark. The items are copied with their pointers, so only the old array is deleted.
// Pointers into it are invalid afterwards.
bool InsertInto(UIMenuItem **slot, int position, const UIMenuItem &made) {
    int n = Count(*slot);
    if (position < 0 || position > n) position = n;
    // The braces zero all slots, and the last one is never written, which makes it the end mark.
    UIMenuItem *fresh = new UIMenuItem[static_cast<size_t>(n) + 2]{};
    for (int i = 0; i < position; ++i) fresh[i] = (*slot)[i];
    fresh[position] = made;
    for (int i = position; i < n; ++i) fresh[i + 1] = (*slot)[i];
    delete[] *slot;
    *slot = fresh;
    return true;
}

bool Insert(GUIWindow *w, UIMenuItem **slot, int position, const GUIMenuItem &item, bool floating) {
    UIMenuItem made{};
    // Built first, so that an item that is not shown changes neither the menu nor the hints.
    if (!Build(item, &made)) return false;
    InsertInto(slot, position, made);
    AddHints(w, floating ? kHintsFloating : kHintsMenus, item);
    if (!floating) GUIWindowListMenuItemsAdded(w, &item, 1);
    Redraw(w, floating);
    return true;
}

// The menu bar of a top-level window, made when it has none yet.
UIMenuItem **BarItems(GUIWindow *w) {
    if (w->menuBar == nullptr) {
        w->menuBar = new UIMenuBar{};
        // A single zeroed item is an empty menu: Find, Count and the loops over the bar need the
        // end mark.
        w->menuBar->items = new UIMenuItem[1]{};
    }
    return &w->menuBar->items;
}

void ShowHint(const UIMenuItem *item) {
    // A running floating popup takes precedence over the menu bar, for the window as well as for
    // the hint table.
    GUIWindow *owner = popup_window != nullptr ? popup_window : GUIMenuOwner();
    if (owner == nullptr || !GUIHasStatusLine(owner)) return;
    int table = popup_window != nullptr ? kHintsFloating : kHintsMenus;
    const char *hint = nullptr;
    if (item != nullptr && !(item->flags & UIMenuSeparator) && item->id >= kGUIMenuIdBase) {
        uint16_t id = static_cast<uint16_t>(item->id - kGUIMenuIdBase);
        // The tool bar's table is preferred when it has a text for this id; otherwise the menu
        // table is used.
        if (table == kHintsMenus && GUIMenuHint(owner, kHintsToolBar, id) != nullptr) table = kHintsToolBar;
        hint = GUIMenuHint(owner, table, id);
        uint16_t param = id;
        // Sent for an item without a hint too, but only to an owner with a status line, as the
        // others have returned above.
        GUISendEvent(owner, GUIEventMenuHighlighted, &param);
    }
    // With no item, a separator or an item without a hint, the line is emptied, so that no earlier
    // hint remains.
    GUIStatusLineSetText(owner, hint != nullptr ? hint : "");
}

}  // namespace

bool GUIMenuEnable(GUIWindow *w, uint16_t id, bool enable, bool floating) {
    bool system;
    UIMenuItem **menus = Menus(w, floating, &system), **array;
    int index;
    if (menus == nullptr || !Find(menus, Code(id), &array, &index)) return false;
    UIMenuItem &m = (*array)[index];
    m.flags = enable ? static_cast<uint8_t>(m.flags & ~UIMenuGrey) : static_cast<uint8_t>(m.flags | UIMenuGrey);
    // The drawn bar shows only top-level items, so a change inside a popup needs no redraw. The
    // system menu is not part of the bar.
    if (!system && array == menus) Redraw(w, floating);
    return true;
}

bool GUIMenuCheck(GUIWindow *w, uint16_t id, bool check, bool floating) {
    bool system;
    UIMenuItem **menus = Menus(w, floating, &system), **array;
    int index;
    if (menus == nullptr || !Find(menus, Code(id), &array, &index)) return false;
    UIMenuItem &m = (*array)[index];
    m.flags = check ? static_cast<uint8_t>(m.flags | UIMenuChecked) : static_cast<uint8_t>(m.flags & ~UIMenuChecked);
    if (!system && array == menus) Redraw(w, floating);
    return true;
}

bool GUIMenuRelabel(GUIWindow *w, uint16_t id, const char *text, bool floating) {
    bool system;
    UIMenuItem **menus = Menus(w, floating, &system), **array;
    int index;
    if (menus == nullptr || system || !Find(menus, Code(id), &array, &index)) return false;
    UIMenuItem &m = (*array)[index];
    // A temporary description is sent through the normal build, so that the '&' is handled as for
    // new items. Only the name and hot key are taken from it; id, flags and submenu of the
    // existing item stay.
    GUIMenuItem desc{text != nullptr ? text : "", id, 0, nullptr, 0, nullptr};
    UIMenuItem made{};
    if (!Build(desc, &made)) return false;
    // The old name is freed only once the new one exists, so a failed build leaves the item as it
    // was.
    delete[] m.name;
    m.name = made.name;
    m.hot = made.hot;
    // A popup's box is measured when the bar is installed: a label that
    // grew (a key text after it) needs the measure again.
    Redraw(w, floating);
    return true;
}

// Works on the titles of the bar only: items inside the popups keep their own grey flags.
bool GUIMenuEnableAll(GUIWindow *w, bool enable) {
    if (w == nullptr || w->menuBar == nullptr) return false;
    for (UIMenuItem *m = w->menuBar->items; !IsEnd(*m); ++m) {
        if (m->flags & UIMenuSeparator) continue;
        m->flags = enable ? static_cast<uint8_t>(m->flags & ~UIMenuGrey) : static_cast<uint8_t>(m->flags | UIMenuGrey);
    }
    Redraw(w, false);
    return true;
}

int GUIMenuPopupCount(GUIWindow *w, uint16_t id) {
    bool system;
    UIMenuItem **menus = Menus(w, false, &system), **array;
    int index;
    if (menus == nullptr || !Find(menus, Code(id), &array, &index)) return -1;
    UIMenuItem *sub = (*array)[index].submenu;
    // A popup whose submenu is empty gives 0, while an item without a submenu gives -1, as an
    // unknown id does.
    return sub != nullptr ? Count(sub) : -1;
}

bool GUIMenuDelete(GUIWindow *w, uint16_t id, bool floating) {
    bool system;
    UIMenuItem **menus = Menus(w, floating, &system), **array;
    int index;
    if (menus == nullptr || system || !Find(menus, Code(id), &array, &index)) return false;
    // The copy keeps the name and submenu pointers, since the shift below overwrites the slot.
    UIMenuItem gone = (*array)[index];
    int n = Count(*array);
    // Runs up to n - 1 and so moves the end mark too: with 3 items and index 1, slot 1 takes item
    // 2 and slot 2 takes the end mark. The array keeps its size.
    for (int i = index; i < n; ++i) (*array)[i] = (*array)[i + 1];
    delete[] gone.name;
    GUIFreeUIMenu(gone.submenu);
    DropHint(w, floating ? kHintsFloating : kHintsMenus, id);
    if (!floating) GUIWindowListMenuItemDeleted(id);
    Redraw(w, floating);
    return true;
}

bool GUIMenuAppend(GUIWindow *w, const GUIMenuItem &item, bool floating) {
    // Position -1 is out of range, which InsertInto turns into the end of the list.
    return GUIMenuInsertAt(w, -1, item, floating);
}

bool GUIMenuInsertAt(GUIWindow *w, int position, const GUIMenuItem &item, bool floating) {
    if (floating) return Insert(w, &collected, position, item, true);
    // A window with a parent is refused before BarItems could make a menu bar for it.
    if (w == nullptr || w->parent != nullptr) return false;
    return Insert(w, BarItems(w), position, item, false);
}

bool GUIMenuAppendToPopup(GUIWindow *w, uint16_t popup_id, const GUIMenuItem &item, bool floating) {
    return GUIMenuInsertInPopup(w, popup_id, -1, item, floating);
}

bool GUIMenuInsertInPopup(GUIWindow *w, uint16_t popup_id, int position, const GUIMenuItem &item, bool floating) {
    bool system;
    UIMenuItem **menus = Menus(w, floating, &system), **array;
    int index;
    if (menus == nullptr || system || !Find(menus, Code(popup_id), &array, &index)) return false;
    UIMenuItem &popup = (*array)[index];
    // An item without a submenu becomes a popup here, starting from a list that holds only the end
    // mark.
    if (popup.submenu == nullptr) popup.submenu = new UIMenuItem[1]{};
    // The insert replaces only the popup's submenu array, not the array the popup itself is in, so
    // the reference stays valid throughout.
    return Insert(w, &popup.submenu, position, item, floating);
}

bool GUIMenuReplacePopup(GUIWindow *w, uint16_t popup_id, int count, const GUIMenuItem *items) {
    bool system;
    UIMenuItem **menus = Menus(w, false, &system), **array;
    int index;
    if (menus == nullptr || system || !Find(menus, Code(popup_id), &array, &index)) return false;
    UIMenuItem &popup = (*array)[index];
    // The new items are built, with copied labels, before the old submenu is freed, so the
    // descriptions may use label pointers obtained from GUIMenuItemState. With a count of 0 or
    // null items the entry is left without a submenu.
    UIMenuItem *fresh = count > 0 && items != nullptr ? GUIBuildUIMenu(items, count) : nullptr;
    GUIFreeUIMenu(popup.submenu);
    popup.submenu = fresh;
    for (int i = 0; i < count && items != nullptr; ++i) AddHints(w, kHintsMenus, items[i]);
    Redraw(w, false);
    return true;
}

// Each output pointer may be null. The label is the menu's own string without its '&', null for a
// separator, and is valid only until the item is relabelled or removed.
bool GUIMenuItemState(GUIWindow *w, uint16_t id, bool floating, bool *greyed, bool *checked, const char **label) {
    bool system;
    UIMenuItem **menus = Menus(w, floating, &system), **array;
    int index;
    if (menus == nullptr || !Find(menus, Code(id), &array, &index)) return false;
    const UIMenuItem &m = (*array)[index];
    if (greyed != nullptr) *greyed = (m.flags & UIMenuGrey) != 0;
    if (checked != nullptr) *checked = (m.flags & UIMenuChecked) != 0;
    if (label != nullptr) *label = m.name;
    return true;
}

int GUIMenuPopupAt(GUIWindow *w, GUIPoint point, int count, const GUIMenuItem *items, uint8_t mouse, int *current_id) {
    if (w == nullptr || items == nullptr || count <= 0) return -1;
    UIMenuItem *ui = GUIBuildUIMenu(items, count);
    GUIMenuSetHints(w, kHintsFloating, count, items);
    // The point as a cell one row and column inside the use area.
    GUIPoint cell{};
    GUIUserToCells(point, &cell, true);
    UIArea use;
    GUIUseAreaOnScreen(w, &use);
    int row = use.row + 1 + cell.y, col = use.col + 1 + cell.x;
    // When the library scrolls the window, the point is in content rows, so the scroll position is
    // taken off: cell row 12 at bar position 10 lands on use.row + 1 + 12 - 10 = use.row + 3.
    if (!(w->style & GUIStyleVScrollEvents)) row -= GUIVBarPos(w);
    int chosen = 0;
    UIMenuBox box{};
    // Saved and put back below, so that a popup opened while another is showing returns the hints
    // to the outer one.
    GUIWindow *outer = popup_window;
    popup_window = w;
    UIPushEventList(nullptr);
    // If no box can be laid out, the menu is not run and chosen stays 0, which ends as -1 below.
    if (UIPopupMenuBox(ui, &box, row, col, UIScreenArea(), nullptr))
        chosen = UIPopupMenuRun(ui, &box, (mouse & GUIPopupLeftChooses) != 0, (mouse & GUIPopupRightChooses) != 0,
                                current_id != nullptr ? Code(static_cast<uint16_t>(*current_id)) : 0, nullptr, nullptr,
                                false);
    UIPopEventList();
    popup_window = outer;
    GUIMenuSetHints(w, kHintsFloating, 0, nullptr);
    GUIFreeUIMenu(ui);
    UIRefreshArea(UIArea{0, 0, uiData->height, uiData->width});
    // The popup has consumed the shutdown event, so it is queued again for the event loop, which
    // destroys the windows on it.
    if (chosen == UIEventShutdown) {
        UIPushEvent(UIEventShutdown);
        return -1;
    }
    if (chosen == 0 || chosen == kCancelledByClick || chosen < kGUIMenuIdBase) return -1;
    // The reverse of Code: 1129 gives id 5. The caller's current id is updated before the window
    // gets the command, and the same id is then returned.
    uint16_t id = static_cast<uint16_t>(chosen - kGUIMenuIdBase);
    if (current_id != nullptr) *current_id = id;
    GUISendEvent(w, GUIEventMenuCommand, &id);
    return id;
}

int GUIMenuPopupCollected(GUIWindow *w, GUIPoint point, uint8_t mouse, int *current_id) {
    // The collected items are shown once and then freed.
    std::vector<GUIMenuItem> items;
    std::vector<std::string> labels;
    int n = Count(collected);
    // The items point into these strings. Without the reserve, a growing vector could move them
    // and leave earlier label pointers dangling.
    labels.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const UIMenuItem &m = collected[i];
        std::string label = m.name != nullptr ? m.name : "";
        // Puts the '&' back for the build to take out again: "Exit" with hot 1 becomes "E&xit".
        // 0xFF means there was no hot key.
        if (m.hot != 0xFF && m.hot < label.size()) label = label.substr(0, m.hot) + '&' + label.substr(m.hot);
        labels.push_back(label);
        uint16_t style = 0;
        if (m.flags & UIMenuSeparator) style |= GUIMenuSeparator;
        if (m.flags & UIMenuGrey) style |= GUIMenuGreyed;
        if (m.flags & UIMenuChecked) style |= GUIMenuChecked;
        items.push_back(GUIMenuItem{labels.back().c_str(), static_cast<uint16_t>(m.id - kGUIMenuIdBase), style, nullptr, 0,
                                    nullptr});
    }
    int chosen = items.empty() ? -1 : GUIMenuPopupAt(w, point, n, items.data(), mouse, current_id);
    // Freed whether or not something was chosen or even shown; the null then lets the next popup
    // start from an empty list.
    GUIFreeUIMenu(collected);
    collected = nullptr;
    return chosen;
}

bool GUIMenuSetHints(GUIWindow *w, int table, int count, const GUIMenuItem *items) {
    if (w == nullptr || table < 0 || table >= kGUIHintTables) return false;
    if (w->menuHints == nullptr) w->menuHints = new Hints;
    // Cleared first, so the table is replaced, not extended. A count of 0 just empties it, as
    // GUIMenuPopupAt does after its popup closes.
    HintsOf(w)->table[table].clear();
    for (int i = 0; i < count && items != nullptr; ++i) AddHints(w, table, items[i]);
    return true;
}

// The text belongs to the table and is valid only until that table is changed or freed.
const char *GUIMenuHint(const GUIWindow *w, int table, uint16_t id) {
    if (w == nullptr || w->menuHints == nullptr || table < 0 || table >= kGUIHintTables) return nullptr;
    for (const auto &h : HintsOf(w)->table[table])
        if (h.first == id) return h.second.c_str();
    return nullptr;
}

void GUIMenuFreeHints(GUIWindow *w) {
    delete HintsOf(w);
    // Reset so that a later AddHints or GUIMenuSetHints makes a new table, and a second call here
    // does nothing.
    w->menuHints = nullptr;
}

void GUIInstallMenuHints() { uiGuiHooks.menu_hint = ShowHint; }
