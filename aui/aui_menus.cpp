// The main menu's mirror of the current window's popup.
#include "aui/aui_menus.h"

#include "gui/gui_menu_ops.h"

namespace {

// Fills one entry of the main menu with the popup of whichever list window it is given, and
// switches style bits in item arrays. The array handed to AUIMenuSetMain is kept by pointer, not
// copied, so it has to outlive these calls. The mirror and the enable and check calls go to the
// gui through the main window, while the style setters change the arrays in memory and do not call
// the gui.
const GUIMenuItem *main_items = nullptr;
int main_count = 0;

const GUIMenuItem *MirrorEntry() {
    for (int i = 0; i < main_count; ++i)
        if (main_items[i].style & kAUIMirrorStyle) return &main_items[i];
    return nullptr;
}

GUIWindow *MainGui() {
    AUIWindow *main = AUIMainWindow();
    return main != nullptr ? main->gui : nullptr;
}

}  // namespace

void AUIMenuSetMain(const GUIMenuItem *items, int count) {
    main_items = items;
    main_count = count;
}

void AUIMenuMirrorPopup(AUIWindow *w) {
    const GUIMenuItem *entry = MirrorEntry();
    if (entry == nullptr || MainGui() == nullptr) return;
    // No window, or a window without a popup, gives count 0 and a null array, which is how
    // AUIMenuDropWindowPopup empties the entry.
    int count = w != nullptr && w->popup != nullptr ? w->popupCount : 0;
    GUIMenuReplacePopup(MainGui(), entry->id, count, count > 0 ? w->popup : nullptr);
}

void AUIMenuDropWindowPopup() { AUIMenuMirrorPopup(nullptr); }

bool AUIMenuEnable(uint16_t id, bool enable) { return GUIMenuEnable(MainGui(), id, enable, false); }
bool AUIMenuCheck(uint16_t id, bool check) { return GUIMenuCheck(MainGui(), id, check, false); }

namespace {

void SetStyle(GUIMenuItem &item, uint16_t bits, bool on) {
    item.style = on ? static_cast<uint16_t>(item.style | bits) : static_cast<uint16_t>(item.style & ~bits);
}

// Searches depth first, so among duplicate ids the first in menu order wins. A separator is not
// matched itself, but its children are still searched.
GUIMenuItem *FindItem(GUIMenuItem *items, int count, uint16_t id) {
    for (int i = 0; items != nullptr && i < count; ++i) {
        if (items[i].id == id && !(items[i].style & GUIMenuSeparator)) return &items[i];
        if (GUIMenuItem *child = FindItem(items[i].children, items[i].childCount, id)) return child;
    }
    return nullptr;
}

}  // namespace

void AUIMenuSetStyleAll(GUIMenuItem *items, int count, uint16_t bits, bool on) {
    for (int i = 0; items != nullptr && i < count; ++i) {
        if (!(items[i].style & GUIMenuSeparator)) SetStyle(items[i], bits, on);
        AUIMenuSetStyleAll(items[i].children, items[i].childCount, bits, on);
    }
}

bool AUIMenuSetStyleById(GUIMenuItem *items, int count, uint16_t id, uint16_t bits, bool on) {
    GUIMenuItem *item = FindItem(items, count, id);
    if (item == nullptr) return false;
    SetStyle(*item, bits, on);
    return true;
}
