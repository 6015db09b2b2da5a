// What a key does in a list window before the window handles it.
#include "dravik/windows/key_handling.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "aui/aui_popup.h"
#include "dig/ascii_case.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/engine/key_bindings.h"
#include "dravik/h/input.h"
#include "dravik/windows/list_window_support.h"
#include "dravik/windows/menu_references.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/windows.h"

namespace {

bool LabelHasHotKey(const char *label, char c) {
    for (const char *p = label; p != nullptr && *p != '\0'; ++p)
        if (p[0] == '&' && text::AsciiLower(p[1]) == text::AsciiLower(c)) return true;
    return false;
}

bool ItemGreyed(const AUIWindow *w, uint16_t id) {
    for (uint16_t n = 0; n < w->popupCount; ++n)
        if (w->popup[n].id == id) return (w->popup[n].style & GUIMenuGreyed) != 0;
    return true;
}

}  // namespace

const GUIMenuItem *FindPopupItemByHotKey(char c, int count, const GUIMenuItem *items) {
    for (int n = 0; n < count; ++n)
        if (!(items[n].style & GUIMenuSeparator) && LabelHasHotKey(items[n].label, c)) return &items[n];
    return nullptr;
}

void RunPopupItem(AUIWindow *w, uint16_t id) {
    int row = AUINoRow, piece = 0;
    if (!AUIWndGetCurrent(w, &row, &piece)) row = AUINoRow;
    int r = row == AUINoRow ? -1 : row;
    w->info->menuItem(w, kPopupOpening, r, piece);
    if (!ItemGreyed(w, id)) w->info->menuItem(w, id, r, piece);
}

void ResolveMenuBinding(AcceleratorView *binding) {
    if (binding->action != kAcceleratorCommand || binding->menu_item != nullptr) return;
    // A saved configuration writes the reference over several lines; read
    // back, its line ends are blanks between the words.
    std::string text = CountedTextChars(binding->command);
    for (char &c : text)
        if (c == '\r' || c == '\n') c = ' ';
    text.erase(0, text.find_first_not_of(' '));
    bool is_main = false;
    GUIMenuItem *item = MenuItemOfBinding(text.c_str(), binding->window_class, &is_main);
    if (item == nullptr) return;
    binding->action = is_main ? kAcceleratorMainItem : kAcceleratorPopupItem;
    binding->menu_item = item;
}

namespace {

// The items whose labels show the key of a binding now.
std::vector<GUIMenuItem *> g_keyed_items;

}  // namespace

void ShowBoundKeys() {
    // Each bound item with the key of the last binding that names it, as
    // the bindings were made one after the other.
    std::vector<std::pair<GUIMenuItem *, std::string>> bound;
    AcceleratorView b;
    for (size_t n = 0; AcceleratorAt(n, &b); ++n) {
        ResolveMenuBinding(&b);
        auto *item = static_cast<GUIMenuItem *>(b.menu_item);
        const char *key = KeyToText(b.key);
        if (item == nullptr || key == nullptr) continue;
        auto same = std::find_if(bound.begin(), bound.end(), [&](const auto &e) { return e.first == item; });
        if (same != bound.end()) same->second = key;
        else bound.emplace_back(item, key);
    }
    for (GUIMenuItem *item : g_keyed_items)
        if (std::none_of(bound.begin(), bound.end(), [&](const auto &e) { return e.first == item; }))
            SetMenuAccelText(item, false, "");
    g_keyed_items.clear();
    for (const auto &[item, key] : bound) {
        SetMenuAccelText(item, false, key.c_str());
        g_keyed_items.push_back(item);
    }
}

void ForgetBoundKeys() { g_keyed_items.clear(); }

void RunAcceleratorBinding(const AcceleratorView &stored) {
    AcceleratorView binding = stored;
    ResolveMenuBinding(&binding);
    if (binding.action != kAcceleratorCommand) {
        // A menu binding runs its item: from the main menu, or from the
        // popup of the window it is used in.
        auto *item = static_cast<const GUIMenuItem *>(binding.menu_item);
        if (item == nullptr) return;
        if (binding.action == kAcceleratorMainItem) {
            DoMainMenuCommand(item->id);
        } else if (AUIWindow *active = AUIGetActiveWindow()) {
            RunPopupItem(active, item->id);
        }
        AfterWindowCommand();
        return;
    }
    PushCountedText(const_cast<CountedText *>(binding.command));
    RunQueuedCommands();
    AfterWindowCommand();
}

namespace {

// The binding of the key for the class, else the last one for all windows.
bool RunBindingOfKey(int key, unsigned window_class) {
    AcceleratorView binding, all;
    bool have_all = false;
    for (size_t n = 0; AcceleratorAt(n, &binding); ++n) {
        if (binding.key != key) continue;
        if (binding.window_class == window_class) {
            RunAcceleratorBinding(binding);
            return true;
        }
        if (binding.window_class == kClassAll) {
            all = binding;  // the later of two such bindings wins
            have_all = true;
        }
    }
    if (have_all) RunAcceleratorBinding(all);
    return have_all;
}

}  // namespace

// No class has windows of no class: only the all-windows binding can run.
bool HandleAllWindowsKey(int key) { return RunBindingOfKey(key, kNoWindowClass); }

bool HandleAcceleratorKey(AUIWindow *w, int key) {
    if (AcceleratorWindowWaiting(w)) {
        AcceleratorWindowKey(w, key);
        return true;
    }
    if (RunBindingOfKey(key, w->windowClass)) return true;
    char c = CtrlKeyChar(static_cast<uint16_t>(key));
    if (c == 0) return false;
    const GUIMenuItem *item = FindPopupItemByHotKey(c, w->popupCount, w->popup);
    if (item == nullptr) return false;
    RunPopupItem(w, item->id);
    return true;
}
