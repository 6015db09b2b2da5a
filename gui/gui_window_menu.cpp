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

// Keeps a numbered list of the main window's direct children inside one popup of its menu bar. The
// menu hooks record the owner and the popup's id; when a listed window is added, removed, retitled
// or made current, a rebuild deletes the list's items and appends them afresh from the listed
// vector. Commands come back as ids that give a place in that vector or open a pick list, and both
// ways end in Select. The vector holds plain pointers, so a window must be reported as removed
// before its record is freed.
constexpr uint16_t kSeparatorId = 10016, kMoreId = kGUIWindowListMoreId, kFirstEntryId = kGUIWindowListFirstEntryId;
constexpr int kShown = 9;
constexpr size_t kLabelTitle = 76, kPickTitle = 79, kTitleMax = 256;
enum : unsigned { kTextMore = 30, kTextMoreHint = 35, kTextGoTo = 36, kTextSelect = 37 };

bool enabled = false;
void (*enabled_notice)(bool on) = nullptr;
GUIWindow *owner = nullptr;
int popup_id = -1;
std::vector<GUIWindow *> listed;  // in the order they were listed
// Menu items are given pointers into these strings, so they outlive the rebuild and are replaced
// only after Clear has run.
std::vector<std::string> labels, hints;
int shown_entries = 0;  // entries and marks now in the popup
bool separator_shown = false, more_shown = false;
bool rebuilding = false;  // the list's own items are being added or deleted

// Searches every level. popup_id keeps its old value when nothing matches, and the last match
// visited wins.
void FindPopup(const GUIMenuItem *items, int count) {
    for (int i = 0; i < count && items != nullptr; ++i) {
        if (items[i].style & GUIMenuWindowList) popup_id = items[i].id;
        FindPopup(items[i].children, items[i].childCount);
    }
}

std::string Title(const GUIWindow *w) {
    char title[kTitleMax];
    GUICopyWindowTitle(w, title, sizeof title);
    return title;
}

void Clear() {
    if (owner == nullptr || popup_id < 0) return;
    for (int i = 0; i < shown_entries; ++i) GUIMenuDelete(owner, static_cast<uint16_t>(kFirstEntryId + i), false);
    if (more_shown) GUIMenuDelete(owner, kMoreId, false);
    if (separator_shown) GUIMenuDelete(owner, kSeparatorId, false);
    shown_entries = 0;
    more_shown = separator_shown = false;
}

void RebuildList();

// While the flag is set the item-added and item-deleted hooks return at once, so the rebuild's own
// menu changes cannot start another rebuild.
void Rebuild() {
    rebuilding = true;
    RebuildList();
    rebuilding = false;
}

void RebuildList() {
    Clear();
    if (owner == nullptr || popup_id < 0 || listed.empty()) return;
    // Counted after Clear, so only the popup's other items call for a separator.
    if (GUIMenuPopupCount(owner, static_cast<uint16_t>(popup_id)) > 0) {
        GUIMenuItem sep{"", kSeparatorId, GUIMenuSeparator, nullptr, 0, nullptr};
        separator_shown = GUIMenuAppendToPopup(owner, static_cast<uint16_t>(popup_id), sep, false);
    }
    // With 11 windows listed, n is 9 and the item that opens the full list follows; with exactly 9
    // that item is left out.
    int n = std::min<int>(kShown, static_cast<int>(listed.size()));
    labels.assign(static_cast<size_t>(n), "");
    hints.assign(static_cast<size_t>(n), "");
    GUIWindow *current = GUICurrentWindow();
    for (int i = 0; i < n; ++i) {
        std::string title = Title(listed[static_cast<size_t>(i)]);
        // A third window titled Report gets the label "&3 Report" and the id 10020.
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

// PickText is given only a row number, so the titles must stay here while the dialog runs.
std::vector<std::string> pick_titles;
const char *PickText(void *, int i) { return pick_titles[static_cast<size_t>(i)].c_str(); }

}  // namespace

void GUIEnableWindowList(bool on) {
    enabled = on;
    if (enabled_notice != nullptr) enabled_notice(on);
}

void GUISetWindowListNotice(void (*notice)(bool on)) { enabled_notice = notice; }
bool GUIWindowListEnabled() { return enabled; }

void GUIWindowListOwnerMenus(GUIWindow *w, const GUIMenuItem *items, int count) {
    if (!enabled || w == nullptr || w->parent != nullptr || !(w->state & GUIStateMain)) return;
    owner = w;
    popup_id = -1;
    FindPopup(items, count);
    // The new menu holds none of the list's items yet, so the marks are reset and nothing is
    // deleted.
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
    // The entries went with the popup. The listed windows are kept, so a popup added later is
    // filled at once.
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

// Does not test enabled: a window must leave the vector even after the list was turned off, or its
// pointer would outlive its record.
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
    // Ids 10018 to 10026 stand for places 0 to 8. An id in the range counts as handled even when
    // no window has that place.
    if (!enabled || id < kMoreId || id >= kFirstEntryId + kShown) return false;
    if (id == kMoreId) GUIWindowListPickFrom(listed.data(), static_cast<int>(listed.size()));
    else GUIWindowListSelectAt(id - kFirstEntryId);
    return true;
}

void GUIWindowListPickFrom(GUIWindow *const *windows, int count) {
    // The list may change while the dialog runs: the pick is checked
    // against the windows that still exist.
    std::vector<GUIWindow *> shown(windows, windows + std::max(count, 0));
    pick_titles.clear();
    int current = -1;
    for (size_t i = 0; i < shown.size(); ++i) {
        pick_titles.push_back(Title(shown[i]).substr(0, kPickTitle));
        if (shown[i] == GUICurrentWindow()) current = static_cast<int>(i);
    }
    int chosen = GUIPickList(GUIGetString(kTextSelect), static_cast<int>(shown.size()), PickText, nullptr, current);
    // GUIWindowInList only compares addresses, so a window destroyed while the dialog ran is not
    // read.
    if (chosen >= 0 && chosen < static_cast<int>(shown.size()) && GUIWindowInList(shown[static_cast<size_t>(chosen)]))
        Select(shown[static_cast<size_t>(chosen)]);
}

bool GUIWindowListSelectAt(int n) {
    if (n < 0 || n >= static_cast<int>(listed.size())) return false;
    Select(listed[static_cast<size_t>(n)]);
    return true;
}

int GUIWindowListCount() { return static_cast<int>(listed.size()); }
