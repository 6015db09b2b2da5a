/*
 * Draws and runs a menu bar and its popups. UIMenuBarInstall measures the titles into g_boxes and
 * opens the bar's window; UIMenuBarGetEvent then passes what it peeks to StateMachine, which moves
 * between titles and sets a drop-down flag. The next call announces that flag as an event, and a
 * later one runs the popup through UIPopupMenuRun, which has its own event loop. The popup's
 * result is a chosen id or an event that StateMachine goes on to handle. The bar counts as
 * disabled while a popup runs, so its events are not taken twice.
 */
#include "ui/ui_menu.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "dig/ascii_case.h"
#include "ui/ui_events.h"

// DrawTitle's text offset and the mouse test in StateMachine use a plain 2, which has to agree
// with this value.
int uiMenuTitleSpacing = 2;
// Indexed by key code minus UIEventAltQ. The zeros fill the codes between the letter rows, so 'a'
// stands at index 14, and a code without a letter reads as 0.
const char* uiAltLetters = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";

namespace {

// The caller's bar, not a copy: it and its items must live as long as the bar is installed.
UIMenuBar* g_bar = nullptr;
int g_titles = 0;
// One box for each title: where the title stands and where its popup opens. The row is that of the
// popup's top edge, one below the title.
UIMenuBox g_boxes[kUIMenuTitlesMax];
UIWindow g_bar_window;
bool g_bar_window_open = false;
// Set between announcing a drop-down and running it, so that UIMenuBarGetEvent announces it once
// and then goes on to the popup.
bool g_dropdown_announced = false;
// The box of the popup now open (for the bar's mouse handling).
const UIMenuBox* g_open_box = nullptr;

// Event lists of the bar and of a popup (with and without mouse buttons).
constexpr uint16_t kBarList[] = {UIEventFirstCharacter, UIEventListedCharacterEnd, UIEventAltQ, UIEventAltM,
                                 UIEventScrollOn, UIEventCapsOff, 0, UIEventLeftPress, UIEventLeftDrag,
                                 UIEventLeftRelease, UIEventEscape, UIEventEnter, UIEventLeft, UIEventRight,
                                 UIEventDown, UIEventAltPress, UIEventAltRelease, UIEventF10, 0};
// The popup lists below do not name UIEventLeft; UIPopupMenuRun pushes this list beneath them to
// have it too.
constexpr uint16_t kLeftOnly[] = {0, UIEventLeft, 0};
#define POPUP_KEYS UIEventFirstCharacter, UIEventListedCharacterEnd, UIEventAltQ, UIEventAltM, 0, UIEventAltPress, \
    UIEventAltRelease, UIEventUp, UIEventDown, UIEventRight, UIEventEscape, UIEventEnter, UIEventMouseMove, \
    UIEventLeftDouble, UIEventRightDouble, UIEventMenuBarActive
constexpr uint16_t kPopupPlain[] = {POPUP_KEYS, 0};
constexpr uint16_t kPopupLeft[] = {POPUP_KEYS, UIEventLeftPress, UIEventLeftDrag, UIEventLeftRelease, 0};
constexpr uint16_t kPopupRight[] = {POPUP_KEYS, UIEventRightPress, UIEventRightDrag, UIEventRightRelease, 0};
constexpr uint16_t kPopupBoth[] = {POPUP_KEYS, UIEventLeftPress, UIEventLeftDrag, UIEventLeftRelease, UIEventRightPress,
                                   UIEventRightDrag, UIEventRightRelease, 0};
#undef POPUP_KEYS

// Item arrays end with an entry that has neither a name nor the separator flag, so a separator in
// the middle may have a null name as long as it carries the flag.
bool EndOfItems(const UIMenuItem& it) { return it.name == nullptr && !(it.flags & UIMenuSeparator); }
bool IsSeparator(const UIMenuItem& it) { return (it.flags & UIMenuSeparator) || it.name == nullptr || it.name[0] == 0; }
bool Selectable(const UIMenuItem& it) { return !IsSeparator(it) && !(it.flags & UIMenuGrey); }
int CountItems(const UIMenuItem* items) {
    int n = 0;
    while (!EndOfItems(items[n])) ++n;
    return n;
}

// A tab splits the name into label and key text: "Open\tF3" has a label of 4 characters.
int LabelLength(const char* name) {
    if (!name) return 0;
    const char* tab = std::strchr(name, '\t');
    return tab ? int(tab - name) : int(std::strlen(name));
}

// Lower-case hot letter, or 0 when hot points past the label. Callers look for a non-zero letter,
// so such an item is not matched.
int HotLetter(const UIMenuItem& it) {
    if (IsSeparator(it) || it.hot >= LabelLength(it.name)) return 0;
    return text::AsciiLower(uint8_t(it.name[it.hot]));
}

// Clips to the screen, so the drawing code above it may run over an edge.
void PutScreen(int row, int col, uint8_t attr, uint8_t ch) {
    if (row < 0 || col < 0 || row >= uiData->height || col >= uiData->width) return;
    UIBufferPutCell(&uiData->screen, row, col, attr, ch);
}

void FillScreen(int row, int col, int count, uint8_t attr, uint8_t ch) {
    for (int i = 0; i < count; ++i) PutScreen(row, col + i, attr, ch);
}

// Draws a title into the screen buffer (row is the title's screen row).
void DrawTitle(int index, bool highlighted) {
    const UIMenuItem& it = g_bar->items[index];
    const UIMenuBox& b = g_boxes[index];
    bool active = g_bar->state_a & UIBarActive;
    bool grey = it.flags & UIMenuGrey;
    uint8_t attr = UIAttr(grey ? (highlighted ? UIAttrMenuGreyCurrent : UIAttrMenuGrey)
                               : (highlighted ? UIAttrMenuCurrent : UIAttrMenuText));
    // The box row is the row under the title, hence the minus 1.
    int row = b.row - 1, col = b.title_col;
    FillScreen(row, col, b.title_len + uiMenuTitleSpacing, attr, ' ');
    for (int i = 0; i < b.title_len && it.name[i]; ++i) PutScreen(row, col + 2 + i, attr, uint8_t(it.name[i]));
    if (!grey && it.hot < b.title_len) {
        uint8_t hot = UIAttr(highlighted ? UIAttrMenuHotCurrent : active ? UIAttrMenuHot : UIAttrMenuHotInactive);
        PutScreen(row, col + 2 + it.hot, hot, uint8_t(it.name[it.hot]));
    }
}

// The bar window's update callback. It blanks the rows of the piece at full width first, since
// DrawTitle fills just the cells of its own title.
void BarUpdate(UIArea piece, void*) {
    for (int r = piece.row; r < piece.row + piece.height; ++r)
        FillScreen(r, 0, uiData->width, UIAttr(UIAttrMenuText), ' ');
    for (int i = 0; i < g_titles; ++i) DrawTitle(i, g_bar->current == i + 1);
}

// Sizes a popup to its widest label and widest key text. For "Open\tF3" and "Save as" label is 7
// and accel 2 + 1, so extra is 3 + 4 = 7, the width 14 and label_width 8.
void ComputeBox(UIMenuItem* items, UIMenuBox* box) {
    int n = CountItems(items), label = 0, accel = 0;
    bool sub = false, check = false;
    for (int i = 0; i < n; ++i) {
        const UIMenuItem& it = items[i];
        if (it.submenu) sub = true;
        if (it.flags & UIMenuChecked) check = true;
        if (IsSeparator(it)) continue;
        label = std::max(label, LabelLength(it.name));
        const char* tab = std::strchr(it.name, '\t');
        if (tab) accel = std::max(accel, int(std::strlen(tab + 1)));
    }
    uint8_t flags = 0;
    if (accel > 0) {
        accel += 1;
        flags |= 0x01;
    }
    if (check) flags |= 0x02;
    if (sub) flags |= 0x04;
    int W = uiData->width;
    int extra = accel + (sub ? 1 : 0) + (check ? 1 : 0) + 4;
    // On a narrow screen the label gives way; the key text and marks keep their room.
    int shown = std::max(0, std::min(label, W - extra));
    box->width = uint8_t(std::min(shown + extra, W));
    box->label_width = uint8_t(shown + 1);
    box->height = uint8_t(std::min(n + 2, 255));
    box->flags = flags;
    // A popup that would reach the right edge is moved left; title_col stays, so the title itself
    // does not move.
    if (box->col + box->width >= W) box->col = uint8_t(std::max(0, W - box->width));
}

UIArea BoxArea(const UIMenuBox& b) { return UIArea{b.row, b.col, b.height, b.width}; }

void DrawItem(UIMenuItem* items, const UIMenuBox& b, int i, bool current) {
    const UIMenuItem& it = items[i];
    int row = b.row + 1 + i, left = b.col, w = b.width;
    uint8_t frame = UIAttr(UIAttrMenuFrame);
    // The separator's ends replace the frame's side cells, so DrawPopup must draw the frame before
    // the items.
    if (IsSeparator(it)) {
        PutScreen(row, left, frame, uiGraphics[UIGSepLeft]);
        FillScreen(row, left + 1, w - 2, frame, uiGraphics[UIGSepLine]);
        PutScreen(row, left + w - 1, frame, uiGraphics[UIGSepRight]);
        return;
    }
    // An item also looks grey when its id is not accepted by the event lists.
    bool grey = (it.flags & UIMenuGrey) || !UIEventAccepted(it.id);
    uint8_t attr = UIAttr(grey ? (current ? UIAttrMenuGreyCurrent : UIAttrMenuGrey)
                               : (current ? UIAttrMenuCurrent : UIAttrMenuText));
    FillScreen(row, left + 1, w - 2, attr, ' ');
    // The check mark column, if the popup has one, pushes the labels one cell to the right.
    int label_col = left + ((b.flags & 0x02) ? 3 : 2);
    if (it.flags & UIMenuChecked) PutScreen(row, left + 1, attr, uiGraphics[UIGCheckMarkSign]);
    if (it.submenu) PutScreen(row, left + w - 2, attr, uiGraphics[UIGRightPointer]);
    int len = LabelLength(it.name);
    // With key text in the popup, label_width includes a blank cell between the columns, which a
    // long label must not fill.
    int cut = (b.flags & 0x01) ? b.label_width - 1 : b.label_width;
    len = std::min(len, std::max(0, cut));
    int room = left + w - 1 - (it.submenu ? 1 : 0) - label_col;
    len = std::min(len, std::max(0, room));
    for (int k = 0; k < len; ++k) PutScreen(row, label_col + k, attr, uint8_t(it.name[k]));
    const char* tab = std::strchr(it.name, '\t');
    if (tab) {
        // In the example at ComputeBox the key text starts at left + 2 + 8 = left + 10 and ends
        // one blank before the frame at left + 13.
        int ac = label_col + b.label_width;
        for (int k = 0; tab[1 + k] && ac + k < left + w - 1; ++k) PutScreen(row, ac + k, attr, uint8_t(tab[1 + k]));
    }
    // len is the clipped length here, so a hot letter that was cut off is not drawn over other
    // cells.
    if (!grey && it.hot < len)
        PutScreen(row, label_col + it.hot, UIAttr(current ? UIAttrMenuHotCurrent : UIAttrMenuHot), uint8_t(it.name[it.hot]));
}

void DrawPopup(UIMenuItem* items, const UIMenuBox& b, int current) {
    UIBufferFrame(&uiData->screen, b.row, b.col, b.height, b.width, UIAttr(UIAttrMenuFrame), UIGSingle);
    int n = CountItems(items);
    for (int i = 0; i < n; ++i) DrawItem(items, b, i, i == current);
}

void Hint(const UIMenuItem* item) {
    if (uiGuiHooks.menu_hint) uiGuiHooks.menu_hint(item);
}

// Answers the title's number from 1, as UIMenuBar's current counts them, or 0 for no match. Grey
// titles are passed over.
int FindTitle(int letter) {
    for (int i = 0; i < g_titles; ++i)
        if (Selectable(g_bar->items[i]) && HotLetter(g_bar->items[i]) == text::AsciiLower(letter)) return i + 1;
    return 0;
}

// Runs the current title's popup; answers its result.
int RunTitlePopup() {
    int index = g_bar->current - 1;
    UIMenuItem& title = g_bar->items[index];
    if ((title.flags & UIMenuGrey) || !title.submenu) return 0;
    // A copy, so the popup works on its own box and not on the bar's layout.
    UIMenuBox box = g_boxes[index];
    UIArea outer = g_bar_window.area;
    UIArea parent = {0, box.title_col, 1, uint8_t(box.title_len + 2)};
    // The first item starts highlighted if it can be selected; otherwise the popup opens without a
    // highlight.
    uint16_t first = title.submenu[0].id;
    // With return_on_left the popup hands Left and Right back, and StateMachine uses them to go to
    // the neighbouring title.
    return UIPopupMenuRun(title.submenu, &box, true, false, first, &outer, &parent, true);
}

// Chooses a title that has no popup. The bar is closed and redrawn before the id goes out; a grey
// title gives 0 and leaves the bar as it is. current must be above 0.
int ChooseTitle() {
    UIMenuItem& title = g_bar->items[g_bar->current - 1];
    if (title.flags & UIMenuGrey) return 0;
    g_bar->current = 0;
    g_bar->state_a &= uint8_t(~(UIBarActive | UIBarTracking));
    g_bar->state_b &= uint8_t(~UIBarDropDown);
    g_bar->last = title.id;
    UIMenuBarDrawTitles();
    Hint(nullptr);
    return title.id;
}

// Moves the bar on by one event. Answers 0 when the bar used it up, UIEventMenuBarActive when the
// bar has just become active, the id of a chosen item, or an event for the caller to handle.
int StateMachine(int e, UIVScreen* vs) {
    UIMenuBar* bar = g_bar;
    // A key typed while Alt is down means Alt was not pressed alone, so its release will not
    // switch the bar on or off.
    if (e >= UIEventFirstCharacter && e <= UIEventLastKey) bar->state_a &= uint8_t(~UIBarAltAlone);
    if ((vs && (vs->flags & UIVPopup)) || g_titles == 0) return e;
    int old = bar->current;
    bool was_active = bar->state_a & UIBarActive;
    int answer = e;
    if (bar->state_b & UIBarDropDown) {
        // Cleared before the popup runs, so it does not open again unless the handling below asks
        // for it.
        bar->state_b &= uint8_t(~UIBarDropDown);
        if (bar->current == 0) return e;
        int r = RunTitlePopup();
        if (r == 0 && !bar->items[bar->current - 1].submenu) return e;
        switch (r) {
        case UIEventEscape: case UIEventLeft: case UIEventRight: case UIEventLeftPress: case UIEventLeftDrag:
        case UIEventLeftRelease: case UIEventAltPress: case UIEventRightPress: case UIEventRightDrag:
        case UIEventRightRelease:
            // The popup ended on an event meant for the bar; it goes through the switch below as
            // though it had just arrived. Right from title 2, for instance, makes title 3 current
            // and sets the drop-down flag again.
            e = r;
            break;
        default:
            // Escape inside the popup (0) leaves the bar active on its title.
            if (r == 0) return 0;
            // Other results end the menu: the bar goes inactive and the result is passed on.
            bar->current = 0;
            bar->state_a &= uint8_t(~(UIBarActive | UIBarTracking));
            bar->last = uint16_t(r);
            UIMenuBarDrawTitles();
            Hint(nullptr);
            return r;
        }
        answer = e;
    }
    int mrow = 0, mcol = 0;
    UIMouseCell(&mrow, &mcol);
    bool consumed = false;
    switch (e) {
    case UIEventAltPress:
        if (!(bar->state_b & UIBarIgnoreAlt)) {
            bar->state_a |= UIBarAltAlone;
            consumed = true;
        }
        break;
    case UIEventAltRelease:
        if (bar->state_a & UIBarAltAlone) {
            // Alt pressed and released alone toggles the bar: to title 1 when it was inactive, off
            // when it was active.
            bar->current = (bar->state_a & UIBarActive) ? 0 : 1;
            bar->state_a &= uint8_t(~UIBarAltAlone);
            consumed = true;
        }
        break;
    case UIEventF10:
        if (uiData->flags_a & UIFlagF10) {
            bar->current = 1;
            consumed = true;
        }
        break;
    // Closes the bar without using the event up, so whatever is under the pointer still gets it.
    case UIEventRightPress: case UIEventMiddlePress:
        bar->current = 0;
        bar->state_a &= uint8_t(~UIBarTracking);
        break;
    case UIEventLeftPress: case UIEventLeftDrag: case UIEventLeftRepeat: case UIEventLeftRelease:
    case UIEventLeftDouble: {
        int ev = e == UIEventLeftDouble ? UIEventLeftPress : e;
        bool in_bar = mrow < UIMenuBarRows();
        // On the bar, a release counts when the bar is already active, whereas a press, drag or
        // repeat can activate it.
        if (in_bar && (was_active || ev == UIEventLeftPress || ev == UIEventLeftDrag || ev == UIEventLeftRepeat)) {
            for (int i = 0; i < g_titles; ++i) {
                const UIMenuBox& b = g_boxes[i];
                if (b.row - 1 == mrow && mcol >= b.title_col && mcol < b.title_col + b.title_len + 2) {
                    // A title without a popup is chosen on the release; pressing or dragging on it
                    // just makes it current.
                    if (ev == UIEventLeftRelease && !bar->items[i].submenu) {
                        bar->current = uint8_t(i + 1);
                        return ChooseTitle();
                    }
                    bar->current = uint8_t(i + 1);
                    bar->state_a |= UIBarTracking;
                    bar->state_b |= UIBarDropDown;
                    consumed = true;
                }
            }
        } else if (!in_bar && (was_active || (bar->state_a & UIBarTracking))) {
            if (g_open_box && UIAreaContains(BoxArea(*g_open_box), mrow, mcol)) bar->state_b |= UIBarMouseMoved;
            // A press off the bar closes it and is still passed on, while a release off the bar is
            // used up.
            if (ev == UIEventLeftPress) {
                bar->current = 0;
                bar->state_a &= uint8_t(~UIBarTracking);
            } else if (ev == UIEventLeftRelease) {
                bar->current = 0;
                bar->state_a &= uint8_t(~UIBarTracking);
                consumed = true;
            }
        }
        break;
    }
    default:
        // Escape lies inside the Alt-letter range: only codes with a
        // letter count as Alt+letter.
        if (e >= UIEventAltQ && e <= UIEventAltM && UIMenuAltLetter(e)) {
            int t = FindTitle(UIMenuAltLetter(e));
            if (t) {
                bar->current = uint8_t(t);
                bar->state_b |= UIBarDropDown;
                consumed = true;
            }
        } else if (was_active) {
            switch (e) {
            case UIEventEscape: bar->current = 0; consumed = true; break;
            case UIEventLeft:
                // Wraps at both ends: Left from title 1 goes to the last one, and Right from the
                // last goes to title 1.
                bar->current = uint8_t(bar->current <= 1 ? g_titles : bar->current - 1);
                bar->state_b |= UIBarDropDown;
                consumed = true;
                break;
            case UIEventRight:
                bar->current = uint8_t(bar->current >= g_titles ? 1 : bar->current + 1);
                bar->state_b |= UIBarDropDown;
                consumed = true;
                break;
            case UIEventDown: bar->state_b |= UIBarDropDown; consumed = true; break;
            case UIEventEnter:
                // A title without a popup is chosen by itself.
                if (bar->current > 0 && !bar->items[bar->current - 1].submenu) return ChooseTitle();
                if (bar->current > 0) bar->state_b |= UIBarDropDown;
                consumed = true;
                break;
            default:
                if (e >= UIEventFirstCharacter && e <= UIEventLastCharacter && std::isalpha(e)) {
                    int t = FindTitle(e);
                    if (t) {
                        bar->current = uint8_t(t);
                        bar->state_b |= UIBarDropDown;
                        consumed = true;
                    }
                }
                break;
            }
        }
        break;
    }
    if (consumed) answer = 0;
    if (bar->current != old) {
        bool now_active = bar->current > 0;
        if (!was_active && now_active) answer = UIEventMenuBarActive;
        if (now_active) bar->state_a |= UIBarActive;
        else bar->state_a &= uint8_t(~(UIBarActive | UIBarTracking));
        // Becoming active or inactive changes the hot letter colour of the titles, so the whole
        // bar is drawn; a move between titles touches two.
        if (was_active != now_active) {
            UIMenuBarDrawTitles();
        } else {
            if (old > 0) DrawTitle(old - 1, false);
            if (bar->current > 0) DrawTitle(bar->current - 1, true);
        }
        Hint(bar->current > 0 ? &bar->items[bar->current - 1] : nullptr);
    }
    if ((bar->state_a & UIBarActive) && bar->current > 0) {
        UIMenuItem& title = bar->items[bar->current - 1];
        // A grey title can be current but does not drop down.
        if (title.flags & UIMenuGrey) bar->state_b &= uint8_t(~UIBarDropDown);
    }
    return answer;
}

}  // namespace

// ---- the bar ----

UIMenuBar* UIMenuBarInstall(UIMenuBar* bar) {
    // Answers the bar installed before, so a caller can put it back later. The old window is
    // closed first, and a null bar leaves none installed.
    UIMenuBar* previous = g_bar;
    if (g_bar_window_open) {
        UIWindowClose(&g_bar_window);
        g_bar_window_open = false;
    }
    g_bar = bar;
    g_titles = 0;
    if (!bar) return previous;
    // Clears what belongs to a menu in progress; the scroll, caps and num bits in state_a stay.
    bar->state_a &= uint8_t(~(UIBarActive | UIBarTracking | UIBarAltAlone));
    bar->state_b = 0;
    bar->current = 0;
    while (g_titles < kUIMenuTitlesMax && !EndOfItems(bar->items[g_titles])) ++g_titles;
    // Must come before the window is set up, because UIMenuBarRows reads its answer from the boxes
    // filled here.
    UIMenuBarLayout();
    g_bar_window = UIWindow{};
    g_bar_window.area = UIArea{0, 0, uint8_t(UIMenuBarRows()), uiData->width};
    g_bar_window.priority = 2;
    g_bar_window.update = BarUpdate;
    UIWindowOpen(&g_bar_window);
    g_bar_window_open = true;
    return previous;
}

void UIMenuBarRemove() { UIMenuBarInstall(nullptr); }

// For use after the screen has changed size: titles may wrap differently, so the window gets a new
// height and is marked dirty as a whole.
void UIMenuBarFitScreen() {
    if (!g_bar_window_open) return;
    UIMenuBarLayout();
    g_bar_window.area = UIArea{0, 0, uint8_t(UIMenuBarRows()), uiData->width};
    g_bar_window.dirty = g_bar_window.area;
}

void UIMenuBarLayout() {
    int row = 1, col = 0;
    for (int i = 0; i < g_titles; ++i) {
        const UIMenuItem& it = g_bar->items[i];
        int len = it.name ? int(std::strlen(it.name)) : 0;
        int end = col + len + uiMenuTitleSpacing;
        // A title that would reach the right edge starts a new row, unless it is already first on
        // its row. At width 80 a title of 4 at column 74 ends at 80, so it moves to column 0 of
        // the next row.
        if (end >= uiData->width && col > 0) {
            ++row;
            col = 0;
            end = len + uiMenuTitleSpacing;
        }
        UIMenuBox& b = g_boxes[i];
        b = UIMenuBox{};
        b.title_col = uint8_t(col);
        b.title_len = uint8_t(std::min(len, 255));
        b.row = uint8_t(row);
        b.col = uint8_t(col);
        // Comes after row and col are set, since ComputeBox may shift col to keep the popup on the
        // screen.
        if (it.submenu) ComputeBox(it.submenu, &b);
        col = end;
    }
}

void UIMenuBarDrawTitles() {
    for (int i = 0; i < g_titles; ++i) DrawTitle(i, g_bar->current == i + 1);
}

void UIMenuBarDrawTitle(int index, bool highlighted) {
    if (g_bar && index >= 0 && index < g_titles) DrawTitle(index, highlighted);
}

// The last title's box row is one below that title counted from 0, which equals the number of bar
// rows.
int UIMenuBarRows() { return g_bar && g_titles > 0 ? g_boxes[g_titles - 1].row : 0; }
bool UIMenuBarInstalled() { return g_bar != nullptr; }

void UIMenuBarSetDisabled(bool disabled) {
    if (!g_bar) return;
    if (disabled) g_bar->state_b |= UIBarDisabled;
    else g_bar->state_b &= uint8_t(~UIBarDisabled);
}

bool UIMenuBarDisabled() { return g_bar && (g_bar->state_b & UIBarDisabled); }

// Copies the current title to the caller; false, with item untouched, when no title is current.
bool UIMenuBarCurrentItem(UIMenuItem* item) {
    if (!g_bar || g_bar->current == 0) return false;
    *item = g_bar->items[g_bar->current - 1];
    return true;
}

const UIMenuBox* UIMenuBarTitleBox(int index) { return index >= 0 && index < g_titles ? &g_boxes[index] : nullptr; }

int UIMenuBarGetEvent(UIVScreen* vs) {
    // The first call after the flag is set just announces the popup. The event is also held, and
    // the next call finds the announced mark and lets StateMachine run the popup.
    if (g_bar && g_bar->current > 0 && (g_bar->state_b & UIBarDropDown) && !(g_bar->state_b & UIBarDisabled) &&
        !g_dropdown_announced) {
        UIMenuItem& title = g_bar->items[g_bar->current - 1];
        if (title.submenu) {
            g_dropdown_announced = true;
            UISetHeldEvent(UIEventMenuDropDown);
            return UIEventMenuDropDown;
        }
    }
    g_dropdown_announced = false;
    // Without a bar to serve, or while a popup runs, this is a plain peek.
    if (!g_bar || (g_bar->state_b & UIBarDisabled)) return UIPeekEvent(vs);
    // Pushed for the peek and the handling, and popped below on the one way out.
    UIPushEventList(kBarList);
    bool active = g_bar->state_a & UIBarActive;
    // An active bar peeks without a screen, so events are not tied to vs; a popup screen keeps its
    // own.
    int e = UIPeekEvent(active && !(vs && (vs->flags & UIVPopup)) ? nullptr : vs);
    int answer;
    switch (e) {
    case UIEventScrollOn: g_bar->state_a |= UIBarScroll; answer = 0; break;
    case UIEventScrollOff: g_bar->state_a &= uint8_t(~UIBarScroll); answer = 0; break;
    case UIEventCapsOn: g_bar->state_a |= UIBarCaps; answer = 0; break;
    case UIEventCapsOff: g_bar->state_a &= uint8_t(~UIBarCaps); answer = 0; break;
    case UIEventNumOn: g_bar->state_a |= UIBarNum; answer = 0; break;
    case UIEventNumOff: g_bar->state_a &= uint8_t(~UIBarNum); answer = 0; break;
    default: answer = StateMachine(e, vs); break;
    }
    UIPopEventList();
    // The held event has to match the answer, or the caller would see one event here and another
    // on reading it.
    if (answer != e) UISetHeldEvent(answer);
    return answer;
}

// ---- popups ----

bool UIPopupMenuBox(UIMenuItem* items, UIMenuBox* box, int row, int col, UIArea limit, const UIArea* parent) {
    box->row = uint8_t(row);
    box->col = uint8_t(col);
    box->title_col = box->title_len = 0;
    // Sets the size from the items and may already move col left to fit the screen.
    ComputeBox(items, box);
    int h = box->height, w = box->width;
    int lr = limit.row, lc = limit.col, lb = limit.row + limit.height, lright = limit.col + limit.width;
    // Too big for the limit: false, with the size and first position left in box.
    if (limit.width < w || limit.height < h) return false;
    int r = box->row, c = box->col;
    if (parent) {
        int pr = parent->row, pc = parent->col, pw = parent->width;
        // Starting one row higher puts the first item level with the parent row. If that runs past
        // the bottom, the box goes up instead: limit rows 0 to 24, parent row 20 and height 8 give
        // 19 + 8 = 27, too far, so it starts at 13 and ends on row 20.
        if (pr - 1 + h <= lb) r = pr - 1;
        else if (pr - h + 1 >= lr) r = pr - h + 1;
        // Right of the parent if there is room, otherwise left of it with the right frame on the
        // parent's first column.
        if (pc + pw + w <= lright) c = pc + pw;
        else if (pc - w + 1 >= lc) c = pc - w + 1;
    }
    if (c + w > lright) c = lright - w;
    // Still too low: the box goes above its row if it fits there, or else rests on the bottom of
    // the limit.
    if (r + h > lb) r = (h + 1 < r) ? r - h - 1 : lb - h;
    box->row = uint8_t(std::max(r, lr));
    box->col = uint8_t(std::max(c, lc));
    return true;
}

// Answers 0 for a code outside the range and for one inside it that has no letter.
int UIMenuAltLetter(int code) {
    if (code < UIEventAltQ || code > UIEventAltM) return 0;
    return uint8_t(uiAltLetters[code - UIEventAltQ]);
}

// Runs a popup until it ends and answers the chosen id, 0 for none, or an event the caller has to
// handle. box must already have its size and place. outer is the bar or popup it came from, and
// parent the title or item within that.
int UIPopupMenuRun(UIMenuItem* items, UIMenuBox* box, bool left_mouse, bool right_mouse, int initial_id,
                   const UIArea* outer, const UIArea* parent, bool return_on_left) {
    int n = CountItems(items);
    int current = -1;
    for (int i = 0; i < n; ++i)
        if (Selectable(items[i]) && items[i].id == initial_id) {
            current = i;
            break;
        }
    // Holds the popup's place among the windows. Its dirty area is emptied because DrawPopup
    // writes the cells straight into the screen buffer.
    UIWindow placeholder{};
    placeholder.area = BoxArea(*box);
    placeholder.priority = 1;
    UIWindowOpen(&placeholder);
    placeholder.dirty.height = 0;
    DrawPopup(items, *box, current);
    Hint(current >= 0 ? &items[current] : nullptr);
    // Saved and put back at the end, so that after a nested popup the one around it counts as open
    // again.
    const UIMenuBox* outer_open = g_open_box;
    g_open_box = box;

    UIPushEventList(kLeftOnly);
    UIPushEventList(left_mouse && right_mouse ? kPopupBoth : left_mouse ? kPopupLeft : right_mouse ? kPopupRight : kPopupPlain);
    // Nested popups save the value true here, so the bar is enabled again only when the outermost
    // one ends.
    bool bar_disabled = UIMenuBarDisabled();
    UIMenuBarSetDisabled(true);

    // Redraws just the item left and the item entered; -1 means no highlight.
    auto set_current = [&](int i) {
        if (i == current) return;
        if (current >= 0) DrawItem(items, *box, current, false);
        current = i;
        if (current >= 0) DrawItem(items, *box, current, true);
        Hint(current >= 0 ? &items[current] : nullptr);
    };
    // Next item in direction dir, wrapping round and skipping separators but not grey items. With
    // 5 items, going up from 0 gives (-1 % 5 + 5) % 5 = 4. With nothing to go to it answers from.
    auto step = [&](int from, int dir) {
        for (int k = 1; k <= n; ++k) {
            int i = ((from + dir * k) % n + n) % n;
            if (!IsSeparator(items[i])) return i;
        }
        return from;
    };
    // True until the mouse moves or drags, which tells a plain click that opened the popup from a
    // drag through it.
    bool first_mouse = true;
    int releases = 0;
    int result = 0;
    bool done = false;
    // Opens the current item's submenu; answers true when the popup ends.
    auto open_submenu = [&](bool from_keyboard) -> bool {
        UIMenuItem& it = items[current];
        if (!it.submenu || (it.flags & UIMenuGrey)) return false;
        // The item's row inside the frame serves as parent area, so the submenu opens beside it.
        UIArea item_row = {uint8_t(box->row + 1 + current), uint8_t(box->col + 1), 1, uint8_t(box->width - 2)};
        UIMenuBox sub{};
        if (!UIPopupMenuBox(it.submenu, &sub, item_row.row, item_row.col, UIScreenArea(), &item_row)) return false;
        UIArea this_box = BoxArea(*box);
        // From the keyboard the submenu starts on its first item; with the mouse -1 leaves it
        // without a highlight until the pointer picks one.
        int r = UIPopupMenuRun(it.submenu, &sub, true, true, from_keyboard ? it.submenu[0].id : -1, &this_box,
                               &item_row, true);
        DrawPopup(items, *box, current);
        // Escape, Left or Right in the submenu return to this popup; a chosen id or another event
        // ends the whole chain with that result.
        if (r == 0 || r == UIEventLeft || r == UIEventRight) return false;
        // The mouse goes on here.
        if ((r >= UIEventLeftPress && r <= UIEventLeftRelease) || (r >= UIEventRightPress && r <= UIEventRightRelease))
            return false;
        result = r;
        return true;
    };
    // Choosing a grey item, or nothing, ends the popup with 0.
    auto choose = [&]() {
        result = (current >= 0 && !(items[current].flags & UIMenuGrey)) ? items[current].id : 0;
        done = true;
    };

    while (!done) {
        int e = UIGetEvent(nullptr);
        if (e == 0) continue;
        int mrow = 0, mcol = 0;
        UIMouseCell(&mrow, &mcol);
        switch (e) {
        // With no highlight, Up starts from item 0 and so wraps to the last one, and Down starts
        // from the last and reaches the first.
        case UIEventUp: set_current(step(current < 0 ? 0 : current, -1)); break;
        case UIEventDown: set_current(step(current < 0 ? n - 1 : current, +1)); break;
        case UIEventEnter:
            if (current >= 0 && items[current].submenu) done = open_submenu(true);
            else choose();
            break;
        case UIEventRight:
            if (current >= 0 && items[current].submenu) done = open_submenu(true);
            else if (return_on_left) { result = e; done = true; }
            break;
        case UIEventLeft:
            if (return_on_left) { result = e; done = true; }
            break;
        case UIEventAltPress: case UIEventMenuBarActive: case UIEventShutdown: result = e; done = true; break;
        case UIEventEscape: result = 0; done = true; break;
        case UIEventAltRelease:
            // Alt may still be down from the Alt+letter that opened the popup; its release must
            // not toggle the bar later.
            if (g_bar) g_bar->state_a &= uint8_t(~UIBarAltAlone);
            break;
        case UIEventLeftDouble: case UIEventRightDouble:
            if (first_mouse) { result = e; done = true; }
            break;
        case UIEventMouseMove: case UIEventLeftDrag: case UIEventRightDrag: case UIEventLeftPress:
        case UIEventLeftRelease: case UIEventRightPress: case UIEventRightRelease: {
            if (e == UIEventMouseMove || e == UIEventLeftDrag || e == UIEventRightDrag) first_mouse = false;
            if (e == UIEventMouseMove) {
                // Hovering moves the highlight too, as a drag does.
                if (UIAreaContains(BoxArea(*box), mrow, mcol)) {
                    int i = mrow - box->row - 1;
                    if (i >= 0 && i < n && mcol > box->col && mcol < box->col + box->width - 1 && !IsSeparator(items[i]))
                        set_current(i);
                }
                break;
            }
            bool in_popup = UIAreaContains(BoxArea(*box), mrow, mcol);
            bool in_outer = outer && UIAreaContains(*outer, mrow, mcol);
            bool in_parent = parent && UIAreaContains(*parent, mrow, mcol);
            // The pointer is back on the bar or the outer popup, but not on the title or item this
            // popup belongs to, so the event goes there.
            if (!in_popup && in_outer && !in_parent) {
                result = e;
                done = true;
                break;
            }
            int i = mrow - box->row - 1;
            bool on_item = in_popup && i >= 0 && i < n && mcol > box->col && mcol < box->col + box->width - 1 &&
                           !IsSeparator(items[i]);
            bool release = e == UIEventLeftRelease || e == UIEventRightRelease;
            if (on_item) {
                set_current(i);
                // A press or drag onto an item opens its submenu at once, while choosing waits for
                // the release.
                if (items[i].submenu && !release) done = open_submenu(false);
                else if (release) choose();
            } else {
                set_current(-1);
                if (release) {
                    // The first release without movement is the end of the click that opened the
                    // popup: it stays open on its first item. A later release off the items, or
                    // one after a drag, closes it.
                    if (releases++ == 0 && first_mouse) {
                        set_current(step(-1, +1));
                    } else {
                        result = 0;
                        done = true;
                    }
                }
            }
            break;
        }
        default:
            if (e <= UIEventLastKey) {
                int letter = 0;
                // Alt+letter and the plain letter both pick an item by its hot letter; the first
                // selectable match wins.
                if (e >= UIEventAltQ && e <= UIEventAltM) letter = UIMenuAltLetter(e);
                else if (e <= UIEventLastCharacter) letter = text::AsciiLower(e);
                if (letter) {
                    for (int i = 0; i < n; ++i)
                        if (Selectable(items[i]) && HotLetter(items[i]) == letter) {
                            set_current(i);
                            if (items[i].submenu) done = open_submenu(true);
                            else choose();
                            break;
                        }
                }
            }
            break;
        }
    }
    // The loop ends only through done, so each way out comes here and undoes the set-up: the bar's
    // old setting, both pushed lists, the open box and the window.
    UIMenuBarSetDisabled(bar_disabled);
    UIPopEventList();
    UIPopEventList();
    g_open_box = outer_open;
    UIWindowClose(&placeholder);
    Hint(nullptr);
    return result;
}
