// Menu item references and the key texts of bound items.
#include "dravik/windows/menu_references.h"

#include <cctype>
#include <cstring>
#include <string>

#include "aui/aui_popup.h"
#include "dig/ascii_case.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/scanner.h"
#include "dravik/windows/main_menu.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/windows.h"
#include "gui/gui_menu_ops.h"

namespace {

// Resolves the text of a menu reference to a GUIMenuItem, then either runs that item or writes a
// key text into its label. ScanMenuItemReference reads the reference at the scanner and finds the
// item by its label. AccelerateCommand uses it to run the item, while MenuItemOfBinding uses it
// only to look the item up for BindMenuAccelerator. SetMenuAccelText replaces a label with an
// allocated one marked by kMenuOwnsLabel, and FreeMenuLabels releases just the marked ones.
bool Separator(const GUIMenuItem &item) { return (item.style & GUIMenuSeparator) != 0; }

// The letter after the first '&' followed by a letter, or 0.
char HotKey(const char *text, size_t length) {
    // The bound keeps the look at text[i + 1] inside the given length, since scanned text need not
    // end there with a null.
    for (size_t i = 0; i + 1 < length; ++i)
        if (text[i] == '&' && std::isalpha(static_cast<unsigned char>(text[i + 1]))) return text[i + 1];
    return 0;
}

bool SameLetter(char a, char b) {
    return text::AsciiLower(a) == text::AsciiLower(b);
}

// Runs the scanner over a braced or blank-ended item.
bool ScanMenuText(const char **start, size_t *length) { return ScanItem(true, start, length); }

}  // namespace

bool MenuLabelMatches(const char *typed, size_t length, const char *label) {
    while (length > 0 && *typed == ' ') {
        ++typed;
        --length;
    }
    char typed_key = HotKey(typed, length);
    char label_key = HotKey(label, std::strlen(label));
    // Equal hot keys settle the match whatever the other letters are: typed "&Go" matches the
    // label "Big &Gap".
    if (typed_key != 0 && label_key != 0 && SameLetter(typed_key, label_key)) return true;
    while (length > 0 && typed[length - 1] == ' ') --length;
    // Typed "go" against "&Go To": the '&' is skipped, both letters match and the loop ends with
    // label text left over, so a prefix is enough. Text that is empty after trimming matches any
    // label.
    const char *l = label;
    for (size_t i = 0; i < length; ++i, ++l) {
        while (*l == '&') ++l;
        if (*l == '\0' || !SameLetter(typed[i], *l)) return false;
    }
    return true;
}

GUIMenuItem *FindMenuItemByLabel(const char *text, size_t length, GUIMenuItem *items, int count) {
    for (int i = 0; i < count; ++i) {
        GUIMenuItem &item = items[i];
        if (Separator(item)) continue;
        // A submenu's own label is never compared. Only items without children can be the answer,
        // and the first fit in menu order wins.
        if (item.childCount > 0) {
            if (GUIMenuItem *found = FindMenuItemByLabel(text, length, item.children, item.childCount)) return found;
        } else if (item.label != nullptr && MenuLabelMatches(text, length, item.label)) {
            return &item;
        }
    }
    return nullptr;
}

char *GetMenuLabelText(const GUIMenuItem *items, int count, uint16_t id, char *buffer, size_t size,
                       bool drop_ampersands) {
    for (int i = 0; i < count; ++i) {
        const GUIMenuItem &item = items[i];
        if (Separator(item)) continue;
        if (item.id == id && item.childCount == 0 && item.label != nullptr && size > 0) {
            char *out = buffer;
            // One byte is kept back for the null, so a long label is cut to size - 1 characters.
            for (const char *p = item.label; *p != '\0' && *p != '\t' && out + 1 < buffer + size; ++p)
                if (!(drop_ampersands && *p == '&')) *out++ = *p;
            *out = '\0';
            // This points at the final null, so the caller gets the text's length as the result
            // minus buffer.
            return out;
        }
        if (item.childCount > 0)
            if (char *end = GetMenuLabelText(item.children, item.childCount, id, buffer, size, drop_ampersands))
                return end;
    }
    return nullptr;
}

void SetMenuAccelText(GUIMenuItem *item, bool refresh, const char *key_text) {
    std::string label(item->label != nullptr ? item->label : "");
    // Dropping the old key text first keeps a rebound item from collecting several. Without a tab,
    // find gives npos and the whole label stays.
    label = label.substr(0, label.find('\t'));
    if (key_text != nullptr && *key_text != '\0') label += std::string("\t") + key_text;
    char *copy = new char[label.size() + 1];
    std::memcpy(copy, label.c_str(), label.size() + 1);
    // The old label is freed only once its text has been copied, and only when the flag says it
    // was allocated here.
    if (item->style & kMenuOwnsLabel) delete[] item->label;
    item->label = copy;
    item->style |= kMenuOwnsLabel;
    // The menu bar keeps its own copy of a main-menu item's label.
    if (AUIWindow *main = AUIMainWindow()) GUIMenuRelabel(main->gui, item->id, item->label, false);
    if (refresh) RepaintEveryWindow();
}

void FreeMenuLabels(GUIMenuItem *items, int count) {
    for (int i = 0; i < count; ++i) {
        if (items[i].childCount > 0) FreeMenuLabels(items[i].children, items[i].childCount);
        if (items[i].style & kMenuOwnsLabel) {
            delete[] items[i].label;
            // The empty literal and the cleared flag leave a valid label behind and make a second
            // call pass over the item.
            items[i].label = "";
            items[i].style &= static_cast<uint16_t>(~kMenuOwnsLabel);
        }
    }
}

GUIMenuItem *ScanMenuItemReference(bool scan_only, unsigned window_class, bool *is_main) {
    GUIMenuItem *found = nullptr;
    const char *text;
    size_t length;
    *is_main = ScanKeyword(kMenuReferenceList) == kMenuRefMain;
    if (*is_main) {
        int count;
        GUIMenuItem *titles = MainMenuItems(&count);
        GUIMenuItem *title = nullptr;
        // A main reference takes two texts in turn, the menu title and then the item, which is
        // searched for under that title alone.
        if (ScanMenuText(&text, &length))
            for (int i = 0; i < count && title == nullptr; ++i)
                if (MenuLabelMatches(text, length, titles[i].label)) title = &titles[i];
        if (title != nullptr && ScanMenuText(&text, &length))
            found = FindMenuItemByLabel(text, length, title->children, title->childCount);
    } else if (window_class < kWindowClassCount && ScanMenuText(&text, &length)) {
        const AUIWindowInfo *info = WindowInfoOf(static_cast<WindowClassId>(window_class));
        if (info != nullptr) found = FindMenuItemByLabel(text, length, info->popup, info->popupCount);
    }
    if (scan_only) return found;
    if (found == nullptr) ReportError(0, LiteralId::ExpectingTheNameOfAMenu);
    RequireEndOfCommand();
    // A popup item acts on the active list window, so that window must be of the class whose popup
    // supplied the item.
    if (!*is_main) {
        AUIWindow *active = ActiveListWindow();
        if (active == nullptr || active->windowClass != window_class)
            ReportError(0, LiteralId::InvalidValueForAcceleratorKey);
    }
    RunMenuItem(found, *is_main);
    return found;
}

GUIMenuItem *MenuItemOfBinding(const char *binding_text, unsigned window_class, bool *is_main) {
    GUIMenuItem *item = nullptr;
    bool at_end = false;
    {
        ScanTextScope scope(binding_text);
        // is_main is written only when the keyword is accelerate, so callers should read it only
        // when an item comes back.
        if (ScanKeyword(kMainCommandList) == kCmdAccelerate) item = ScanMenuItemReference(true, window_class, is_main);
        // Asked while the scope still has the scanner on the binding's text. Anything left after
        // the reference makes the result null.
        at_end = AtEndOfCommand();
    }
    return at_end ? item : nullptr;
}

GUIMenuItem *BindMenuAccelerator(const char *key_text, const char *binding_text, unsigned window_class,
                                 bool *is_main) {
    GUIMenuItem *item = MenuItemOfBinding(binding_text, window_class, is_main);
    if (item != nullptr) SetMenuAccelText(item, false, key_text);
    return item;
}

void AccelerateCommand() {
    AUIWindow *active = ActiveListWindow();
    // With no active window the count serves as an out-of-range class, so popup lookup is skipped
    // and only a main reference can succeed.
    unsigned window_class = active != nullptr ? active->windowClass : kWindowClassCount;
    bool is_main = false;
    ScanMenuItemReference(false, window_class, &is_main);
}

void RunMenuItem(GUIMenuItem *item, bool is_main) {
    if (is_main) {
        DoMainMenuCommand(item->id);
        return;
    }
    AUIWindow *w = ActiveListWindow();
    if (w == nullptr) return;
    int row, piece;
    // Without a current piece the callback still runs, with AUINoRow telling it that no row is
    // meant.
    if (!AUIWndGetCurrent(w, &row, &piece)) {
        row = AUINoRow;
        piece = 0;
    }
    w->info->menuItem(w, item->id, row, piece);
    AUIWndNoSelect(w);
}
