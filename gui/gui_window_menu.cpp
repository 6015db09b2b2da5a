// The window list, rebuilt in its popup after every change.
#include "gui/gui_window_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/gui_menu_ops.h"
#include "gui/gui_services.h"
#include "gui/gui_states.h"
#include "gui/gui_window_list.h"

namespace {

constexpr uint16_t kSeparatorId = 10016, kMoreId = 10017, kFirstEntryId = 10018;
constexpr int kShown = 9;
constexpr size_t kLabelTitle = 76, kPickTitle = 79;
enum : unsigned { kTextMore = 30, kTextMoreHint = 35, kTextGoTo = 36, kTextSelect = 37 };

bool enabled = false;
GUIWindow *owner = nullptr;
int popup_id = -1;
std::vector<GUIWindow *> listed;  // in the order they were listed
std::vector<std::string> labels, hints;
int shown_entries = 0;  // entries and marks now in the popup
bool separator_shown = false, more_shown = false;
bool rebuilding = false;  // the list's own items are being added or deleted

void FindPopup(const GUIMenuItem *items, int count) {
    for (int i = 0; i < count && items != nullptr; ++i) {
        if (items[i].style & GUIMenuWindowList) popup_id = items[i].id;
        FindPopup(items[i].children, items[i].childCount);
    }
}

std::string Title(const GUIWindow *w) { return w->screen.title != nullptr ? w->screen.title : ""; }

void Clear() {
    if (owner == nullptr || popup_id < 0) return;
    for (int i = 0; i < shown_entries; ++i) GUIMenuDelete(owner, static_cast<uint16_t>(kFirstEntryId + i), false);
    if (more_shown) GUIMenuDelete(owner, kMoreId, false);
    if (separator_shown) GUIMenuDelete(owner, kSeparatorId, false);
    shown_entries = 0;
    more_shown = separator_shown = false;
}

void RebuildList();

void Rebuild() {
    rebuilding = true;
    RebuildList();
    rebuilding = false;
}

void RebuildList() {
    Clear();
    if (owner == nullptr || popup_id < 0 || listed.empty()) return;
    if (GUIMenuPopupCount(owner, static_cast<uint16_t>(popup_id)) > 0) {
        GUIMenuItem sep{"", kSeparatorId, GUIMenuSeparator, nullptr, 0, nullptr};
        separator_shown = GUIMenuAppendToPopup(owner, static_cast<uint16_t>(popup_id), sep, false);
    }
    int n = std::min<int>(kShown, static_cast<int>(listed.size()));
    labels.assign(static_cast<size_t>(n), "");
    hints.assign(static_cast<size_t>(n), "");
    GUIWindow *current = GUICurrentWindow();
    for (int i = 0; i < n; ++i) {
        std::string title = Title(listed[static_cast<size_t>(i)]);
        labels[static_cast<size_t>(i)] = "&" + std::to_string(i + 1) + " " + title.substr(0, kLabelTitle);
        hints[static_cast<size_t>(i)] = std::string(GUIGetString(kTextGoTo)) + title;
        GUIMenuItem item{labels[static_cast<size_t>(i)].c_str(), static_cast<uint16_t>(kFirstEntryId + i),
                         static_cast<uint16_t>(listed[static_cast<size_t>(i)] == current ? GUIMenuChecked : 0),
                         hints[static_cast<size_t>(i)].c_str(), 0, nullptr};
        if (GUIMenuAppendToPopup(owner, static_cast<uint16_t>(popup_id), item, false)) ++shown_entries;
    }
    if (static_cast<int>(listed.size()) > kShown) {
        GUIMenuItem more{GUIGetString(kTextMore), kMoreId, 0, GUIGetString(kTextMoreHint), 0, nullptr};
        more_shown = GUIMenuAppendToPopup(owner, static_cast<uint16_t>(popup_id), more, false);
    }
}

void Select(GUIWindow *w) {
    if (w == nullptr) return;
    if (GUIIsMinimised(w)) GUIUnminimise(w);
    GUIMakeCurrent(w);
}

std::vector<std::string> pick_titles;
const char *PickText(void *, int i) { return pick_titles[static_cast<size_t>(i)].c_str(); }

}  // namespace

void GUIEnableWindowList(bool on) { enabled = on; }

void GUIWindowListOwnerMenus(GUIWindow *w, const GUIMenuItem *items, int count) {
    if (!enabled || w == nullptr || w->parent != nullptr || !(w->state & GUIStateMain)) return;
    owner = w;
    popup_id = -1;
    FindPopup(items, count);
    shown_entries = 0;
    separator_shown = more_shown = false;
    Rebuild();
}

// Menus added or deleted later may bring the list's popup or take it away.
void GUIWindowListMenuItemsAdded(GUIWindow *w, const GUIMenuItem *items, int count) {
    if (!enabled || rebuilding || w == nullptr || w != owner) return;
    int before = popup_id;
    FindPopup(items, count);
    if (popup_id == before) return;
    shown_entries = 0;
    separator_shown = more_shown = false;
    Rebuild();
}

void GUIWindowListMenuItemDeleted(uint16_t id) {
    if (!enabled || rebuilding || popup_id < 0 || id != popup_id) return;
    popup_id = -1;
    shown_entries = 0;
    separator_shown = more_shown = false;
}

void GUIWindowListAdded(GUIWindow *w) {
    // Children of the main window are listed; grandchildren are not.
    if (!enabled || w->parent == nullptr || w->parent->parent != nullptr || w->parent != owner) return;
    listed.push_back(w);
    Rebuild();
}

void GUIWindowListRemoved(GUIWindow *w) {
    if (w == owner) {
        owner = nullptr;
        popup_id = -1;
        listed.clear();
        shown_entries = 0;
        separator_shown = more_shown = false;
        return;
    }
    auto it = std::find(listed.begin(), listed.end(), w);
    if (it == listed.end()) return;
    listed.erase(it);
    Rebuild();
}

void GUIWindowListChanged(GUIWindow *w) {
    if (enabled && std::find(listed.begin(), listed.end(), w) != listed.end()) Rebuild();
}

bool GUIWindowListCommand(uint16_t id) {
    if (!enabled || id < kMoreId || id >= kFirstEntryId + kShown) return false;
    if (id == kMoreId) {
        pick_titles.clear();
        int current = -1;
        for (size_t i = 0; i < listed.size(); ++i) {
            pick_titles.push_back(Title(listed[i]).substr(0, kPickTitle));
            if (listed[i] == GUICurrentWindow()) current = static_cast<int>(i);
        }
        int chosen = GUIPickList(GUIGetString(kTextSelect), static_cast<int>(pick_titles.size()), PickText, nullptr, current);
        if (chosen >= 0 && chosen < static_cast<int>(listed.size())) Select(listed[static_cast<size_t>(chosen)]);
        return true;
    }
    size_t n = id - kFirstEntryId;
    if (n < listed.size()) Select(listed[n]);
    return true;
}

int GUIWindowListCount() { return static_cast<int>(listed.size()); }
