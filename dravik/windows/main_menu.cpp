// The main menu bar from its table: every title's items become its child
// array.
#include "dravik/windows/main_menu.h"

#include <vector>

namespace {

enum class RowKind { kTitle, kItem, kSeparator };
struct MenuRow {
    RowKind kind;
    uint16_t id;
    const char *label;
    const char *hint;
    uint16_t style;
};

// The order of the table is the structure: an item or separator belongs to the nearest title above
// it.
const MenuRow kMenuRows[] = {
#define MENU_TITLE(id, label, hint, style) {RowKind::kTitle, id, label, hint, style},
#define MENU_ITEM(id, label, hint) {RowKind::kItem, id, label, hint, 0},
#define MENU_SEPARATOR() {RowKind::kSeparator, 0, "", nullptr, GUIMenuSeparator},
#include "dravik/windows/main_menu.def"
#undef MENU_TITLE
#undef MENU_ITEM
#undef MENU_SEPARATOR
};

std::vector<GUIMenuItem> g_titles;
// Runs parallel to g_titles: g_items[i] holds the children of g_titles[i].
std::vector<std::vector<GUIMenuItem>> g_items;

void Build() {
    for (const MenuRow &r : kMenuRows) {
        GUIMenuItem item{r.label, r.id, r.style, r.hint, 0, nullptr};
        if (r.kind == RowKind::kTitle) {
            g_titles.push_back(item);
            g_items.emplace_back();
        } else if (!g_items.empty()) {
            g_items.back().push_back(item);
        }
    }
    // Children are linked only after every row is in, because adding an item can move its array
    // and leave an earlier pointer dangling.
    for (size_t i = 0; i < g_titles.size(); ++i) {
        g_titles[i].childCount = static_cast<uint16_t>(g_items[i].size());
        g_titles[i].children = g_items[i].empty() ? nullptr : g_items[i].data();
    }
}

}  // namespace

// The first call builds the arrays and later calls return the same ones, so a change made through
// the pointer stays in the menu.
GUIMenuItem *MainMenuItems(int *count) {
    if (g_titles.empty()) Build();
    *count = static_cast<int>(g_titles.size());
    return g_titles.data();
}
