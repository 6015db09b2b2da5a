// The modal dialog: one top-level window that draws its items itself and
// keeps the edit field's text, run in its own loop like the message box.
#include "platform/wl/wl_dialog.h"

#include "platform/wl/wl_icon.h"
#include "platform/wl/wl_internal.h"
#include "platform/wl/wl_modal.h"
#include "platform/wl/wl_typed.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs a modal dialog whose items are records in memory rather than child windows. WlDialogBox
// copies the template into a Dialog on its own stack, publishes it through open_dialog and runs
// the modal loop until WlEndDialog sets a flag. Meanwhile DialogProc turns mouse and key messages
// into changes of the items, asks for a repaint and tells the caller's procedure through
// WM_COMMAND. That procedure answers through the public functions, which find an item by window
// handle and id, so they work only between the window's creation and its closing.
constexpr const char *kDialogClass = "WlDialog";
constexpr int kVkBack = 8, kVkReturn = 13, kVkEscape = 27, kVkUp = 38, kVkDown = 40;
constexpr int kListBorder = 2;  // pixels of a list's sunken edge
constexpr WlColour kFace = WlRGB(0xC0, 0xC0, 0xC0);
constexpr WlColour kInk = WlRGB(0, 0, 0);
constexpr WlColour kPaper = WlRGB(0xFF, 0xFF, 0xFF);
constexpr WlColour kSelection = WlRGB(0, 0, 0x80);
constexpr WlColour kGreyInk = WlRGB(0x80, 0x80, 0x80);
constexpr int kButtonPad = 4;  // pixels above and below a button's label

// The template's entry is copied, but its icon pointer still refers to the caller's pixels, which
// must last as long as the dialog runs. The text is a copy of its own because typing and
// WlSetDlgItemText change it.
struct Item {
    WlDialogItem layout;
    std::string text;
    // Byte offsets into text, equal when nothing is selected, and then the place where typing goes
    // in. They may lie out of order, so PaintItem and Key clamp them before use.
    size_t selStart = 0, selEnd = 0;  // the edit field's selection
    bool checked = false;             // a radio button's
    bool enabled = true;
    std::vector<std::string> lines = {};  // a list's
    int selected = -1, top = 0;       // its selected line and the first shown
};

// A list's thumb being dragged, and from the thumb's top to the pointer.
struct ThumbDrag {
    // 0 means that no thumb is held, so a list needs an id other than 0 for its thumb to be
    // dragged.
    int id = 0;
    int grab = 0;
};

struct Dialog {
    WlHandle window = 0;
    WlDialogProc proc = nullptr;
    std::vector<Item> items;
    // Polled by the modal loop; setting it closes nothing by itself.
    bool ended = false;
    int result = 0;
    ThumbDrag drag;
};

// Points at a local variable of WlDialogBox, which must clear it before returning. Since there is
// one pointer, one dialog can be open at a time.
Dialog *open_dialog = nullptr;

Dialog *DialogOf(WlHandle window) {
    return open_dialog != nullptr && open_dialog->window == window ? open_dialog : nullptr;
}

// The first item with the id wins. The pointer stays good while the dialog is open, because items
// are added only before the window is created and the vector never moves afterwards.
Item *ItemOf(WlHandle dialog, int id) {
    Dialog *d = DialogOf(dialog);
    if (d == nullptr) return nullptr;
    for (Item &item : d->items)
        if (item.layout.id == id) return &item;
    return nullptr;
}

Item *EditField(Dialog &d) {
    for (Item &item : d.items)
        if (item.layout.kind == kWlDialogEdit) return &item;
    return nullptr;
}

Item *FirstList(Dialog &d) {
    for (Item &item : d.items)
        if (item.layout.kind == kWlDialogList) return &item;
    return nullptr;
}

// An item's box in pixels.
WlRect Box(const WlDialogItem &layout) {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    // Only a list is taller than one row. With cells of 8 by 16, a list at row 3 with 5 rows spans
    // y 48 to 132, while a button there spans 48 to 72.
    if (layout.kind == kWlDialogList)
        return WlRect{layout.x * cw, layout.y * ch, (layout.x + layout.width) * cw, (layout.y + layout.rows) * ch + 2 * kListBorder};
    return WlRect{layout.x * cw, layout.y * ch, (layout.x + layout.width) * cw, (layout.y + 1) * ch + 2 * kButtonPad};
}

bool Scrolls(const Item &list) { return static_cast<int>(list.lines.size()) > list.layout.rows; }

WlRect BarOf(const Item &list) {
    WlRect r = Box(list.layout);
    return WlRect{r.right - kListBorder - kWlScrollBarSize, r.top + kListBorder, r.right - kListBorder, r.bottom - kListBorder};
}

// The bar's position is the first line shown.
WlScrollState ScrollOf(const Item &list) {
    return WlScrollState{0, std::max(0, static_cast<int>(list.lines.size()) - list.layout.rows), list.top};
}

// Selects a line (clamped to the list) and scrolls it into view.
void Select(Item &list, int line) {
    int count = static_cast<int>(list.lines.size());
    list.selected = count == 0 || line < 0 ? -1 : std::min(line, count - 1);
    if (list.selected >= 0) list.top = std::clamp(list.top, list.selected - list.layout.rows + 1, list.selected);
    // The lower bound above is negative for the first lines of a list, and top may be stale when
    // nothing is selected, so it is held to the scroll range as well.
    list.top = std::clamp(list.top, 0, ScrollOf(list).maximum);
}

// The colours an item paints in: its own, unless the dialog procedure sets
// others on the context when asked with WM_CTLCOLOR.
struct Colours {
    WlColour ink, back;
};

// The context is loaded with the item's own colours first, so a procedure that sets just one of
// the two leaves the other at its default. When it answers false, whatever it did to the context
// is ignored.
Colours AskColours(const Dialog &d, WlDC dc, int id, unsigned type, Colours own) {
    WlSetTextColor(dc, own.ink);
    WlSetBkColor(dc, own.back);
    if (!d.proc(d.window, WM_CTLCOLOR, dc, WlMakeLong(static_cast<unsigned>(id), type))) return own;
    return Colours{WlGetTextColor(dc), WlGetBkColor(dc)};
}

unsigned ColourType(WlDialogItemKind kind) {
    switch (kind) {
    case kWlDialogEdit: return CTLCOLOR_EDIT;
    case kWlDialogButton: return CTLCOLOR_BTN;
    default: return CTLCOLOR_STATIC;
    }
}

void PaintItem(const Dialog &d, WlDC dc, const Item &item) {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    WlRect r = Box(item.layout);
    const std::string t = item.layout.kind == kWlDialogEdit ? item.text : WlShownText(item.text);
    int length = static_cast<int>(t.size());
    Colours own{item.enabled ? kInk : kGreyInk, item.layout.kind == kWlDialogEdit ? kPaper : kFace};
    // A swatch is not asked about, since its colour comes from the template. A list is asked as a
    // static item, and only the ink of the answer is used: its well and selection bar keep fixed
    // colours.
    Colours c = item.layout.kind == kWlDialogSwatch ? own : AskColours(d, dc, item.layout.id, ColourType(item.layout.kind), own);
    WlColour ink = c.ink;
    switch (item.layout.kind) {
    case kWlDialogText:
    case kWlDialogCentredText: {
        // Centring relies on each character being cw wide: 6 characters of 8 pixels in a box of
        // 160 start 56 pixels in.
        int left = item.layout.kind == kWlDialogText ? r.left : r.left + (r.right - r.left - length * cw) / 2;
        WlSetBkColor(dc, c.back);
        WlSetTextColor(dc, ink);
        WlTextOut(dc, left, r.top + kButtonPad, t.c_str(), length);
        break;
    }
    case kWlDialogRadio: {
        std::string shown = (item.checked ? "(*) " : "( ) ") + t;
        WlSetBkColor(dc, c.back);
        WlSetTextColor(dc, ink);
        WlTextOut(dc, r.left, r.top + kButtonPad, shown.c_str(), static_cast<int>(shown.size()));
        break;
    }
    case kWlDialogEdit: {
        WlFillRect(dc, r, c.back);
        WlDrawEdge(dc, r, kWlEdgeSunken);
        // Before, inside and after the selection.
        size_t a = std::min(item.selStart, t.size()), b = std::min(std::max(item.selEnd, a), t.size());
        int x = r.left + cw / 2;
        // For "hello" with 1 to 3 selected the parts are "h", "el" and "lo", drawn 0, 1 and 3
        // cells from the start. Empty parts are skipped.
        const std::pair<size_t, size_t> parts[] = {{0, a}, {a, b}, {b, t.size()}};
        for (size_t i = 0; i < 3; ++i) {
            int n = static_cast<int>(parts[i].second - parts[i].first);
            if (n == 0) continue;
            bool selected = i == 1;
            WlSetBkColor(dc, selected ? kSelection : c.back);
            WlSetTextColor(dc, selected ? kPaper : ink);
            WlTextOut(dc, x, r.top + kButtonPad, t.c_str() + parts[i].first, n);
            x += n * cw;
        }
        break;
    }
    case kWlDialogSwatch:
        // The chosen swatch has a dark ring round a light one.
        WlFillRect(dc, r, item.checked ? kInk : kFace);
        // The three fills are nested, so the outermost must come first. Unchecked, both rings take
        // the face colour and vanish, while the coloured middle keeps its size and place.
        WlFillRect(dc, WlRect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, item.checked ? kPaper : kFace);
        WlFillRect(dc, WlRect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, item.layout.colour);
        break;
    case kWlDialogList: {
        WlFillRect(dc, r, kPaper);
        WlDrawEdge(dc, r, kWlEdgeSunken);
        int right = Scrolls(item) ? BarOf(item).left : r.right - kListBorder;
        for (int i = 0; i < item.layout.rows && static_cast<size_t>(item.top + i) < item.lines.size(); ++i) {
            int line = item.top + i, y = r.top + kListBorder + i * ch;
            bool selected = line == item.selected;
            if (selected) WlFillRect(dc, WlRect{r.left + kListBorder, y, right, y + ch}, kSelection);
            const std::string &shown = item.lines[static_cast<size_t>(line)];
            WlSetBkColor(dc, selected ? kSelection : kPaper);
            WlSetTextColor(dc, selected ? kPaper : ink);
            WlTextOut(dc, r.left + cw / 2, y, shown.c_str(), static_cast<int>(shown.size()));
        }
        // The lines shown are cut at the bar.
        if (Scrolls(item)) WlPaintScrollBar(dc, BarOf(item), ScrollOf(item));
        break;
    }
    case kWlDialogButton: WlDrawButton(dc, r, item.text.c_str(), ink, c.back); break;
    case kWlDialogIcon: WlDrawIcon(dc, r.left, r.top, item.layout.icon, item.layout.iconWidth, item.layout.iconHeight, c.back); break;
    }
}

// A procedure that leaves IDCANCEL unhandled still gets a dialog that closes on Escape or from the
// window's frame. One that answers true for it must call WlEndDialog itself, or the dialog stays
// open.
void Command(Dialog &d, int id) {
    if (!d.proc(d.window, WM_COMMAND, static_cast<WlParam>(id), 0) && id == IDCANCEL) WlEndDialog(d.window, IDCANCEL);
}

bool Mnemonic(Dialog &d, int vk);

// The code in the high word tells this from a button's command, whose high word is 0. The
// procedure's answer is not used.
void Notify(Dialog &d, const Item &item, unsigned code) {
    d.proc(d.window, WM_COMMAND, WlMakeLong(static_cast<unsigned>(item.layout.id), code), 0);
}

// Order matters here: the first list takes Up and Down, then Return and Escape act as commands,
// and only what remains reaches the edit field. Without an enabled edit field, a plain letter
// serves as a mnemonic.
void Key(Dialog &d, int vk) {
    if (Item *list = FirstList(d); list != nullptr && list->enabled && (vk == kVkUp || vk == kVkDown)) {
        Select(*list, list->selected < 0 ? 0 : list->selected + (vk == kVkUp ? -1 : 1));
        WlInvalidateRect(d.window, nullptr);
        return Notify(d, *list, LBN_SELCHANGE);
    }
    if (vk == kVkReturn) {
        for (const Item &item : d.items)
            if (item.layout.kind == kWlDialogButton) return Command(d, item.layout.id);
        return;
    }
    if (vk == kVkEscape) return Command(d, IDCANCEL);
    Item *edit = EditField(d);
    if (edit == nullptr || !edit->enabled) {
        Mnemonic(d, vk);
        return;
    }
    size_t a = std::min(edit->selStart, edit->text.size()), b = std::min(std::max(edit->selEnd, a), edit->text.size());
    char c = WlTypedChar(vk);
    // Backspace without a selection first takes in the character before the caret, so the one
    // replace below serves deleting and typing alike. Typing x over 1 to 3 of "abcd" gives "axd"
    // with the caret at 2.
    if (vk == kVkBack && a == b && a > 0) --a;
    else if (vk != kVkBack && c == 0) return;
    edit->text.replace(a, b - a, c ? std::string(1, c) : std::string());
    edit->selStart = edit->selEnd = a + (c ? 1 : 0);
    WlInvalidateRect(d.window, nullptr);
    if (FirstList(d) != nullptr) Notify(d, *edit, EN_CHANGE);
}

// A press on a list's bar moves the lines shown by one or a page, or takes
// the thumb; elsewhere in the list it selects the line under it.
void ClickList(Dialog &d, Item &list, int x, int y) {
    if (Scrolls(list) && x >= BarOf(list).left) {
        WlRect bar = BarOf(list);
        WlScrollState s = ScrollOf(list);
        switch (WlScrollBarHit(bar, s, y)) {
        case SB_LINEUP: list.top -= 1; break;
        case SB_LINEDOWN: list.top += 1; break;
        case SB_PAGEUP: list.top -= list.layout.rows; break;
        case SB_PAGEDOWN: list.top += list.layout.rows; break;
        // The grip within the thumb is kept so that the thumb does not jump to the pointer on the
        // first move.
        case SB_THUMBTRACK: d.drag = ThumbDrag{list.layout.id, WlScrollThumbOffset(bar, s, y)}; break;
        default: break;
        }
        // The steps above may overshoot at either end: a page down from top 5 with 5 rows and
        // maximum 7 gives 10, brought back to 7.
        list.top = std::clamp(list.top, 0, s.maximum);
        WlInvalidateRect(d.window, nullptr);
        return;
    }
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    int line = list.top + (y - Box(list.layout).top - kListBorder) / ch;
    if (line < 0 || line >= static_cast<int>(list.lines.size())) return;
    list.selected = line;
    WlInvalidateRect(d.window, nullptr);
    Notify(d, list, LBN_SELCHANGE);
}

// Called for each pointer move, and does nothing unless ClickList took a thumb. It scrolls without
// touching the selection, and repaints only when the first line shown changes.
void DragThumb(Dialog &d, int y) {
    Item *list = d.drag.id != 0 ? ItemOf(d.window, d.drag.id) : nullptr;
    if (list == nullptr) return;
    int top = WlScrollThumbPosition(BarOf(*list), ScrollOf(*list), y - d.drag.grab);
    if (top == list->top) return;
    list->top = top;
    WlInvalidateRect(d.window, nullptr);
}

// A click or a mnemonic on a button or radio button: a radio button is
// checked (the others not) before its command.
void Press(Dialog &d, Item &item) {
    WlDialogItemKind kind = item.layout.kind;
    if (kind == kWlDialogRadio || kind == kWlDialogSwatch) {
        for (Item &other : d.items)
            if (other.layout.kind == kind) other.checked = &other == &item;
        WlInvalidateRect(d.window, nullptr);
    }
    // The command goes last, so the procedure already finds the new choice when it calls
    // WlIsDlgButtonChecked. Other kinds, such as texts, take the press silently.
    if (kind == kWlDialogButton || kind == kWlDialogRadio || kind == kWlDialogSwatch) Command(d, item.layout.id);
}

void Click(Dialog &d, int x, int y) {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    for (Item &item : d.items) {
        WlRect r = Box(item.layout);
        // A radio button's row is one line of the font high.
        if (item.layout.kind == kWlDialogRadio) r.bottom = r.top + ch;
        bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        if (inside && item.enabled && item.layout.kind == kWlDialogList) return ClickList(d, item, x, y);
        if (inside && item.enabled) return Press(d, item);
    }
}

// Alt and a letter (or the letter alone when no edit field takes it)
// presses the button or radio button whose label has that mnemonic.
bool Mnemonic(Dialog &d, int vk) {
    char letter = WlKeyLetter(vk);
    if (letter == 0) return false;
    for (Item &item : d.items) {
        bool pressable = item.layout.kind == kWlDialogButton || item.layout.kind == kWlDialogRadio;
        // A disabled item is passed over, so a later one with the same letter can still be
        // pressed.
        if (pressable && item.enabled && WlMnemonicOf(item.text.c_str()) == letter) {
            Press(d, item);
            return true;
        }
    }
    return false;
}

WlResult DialogProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    Dialog *d = DialogOf(window);
    // While WlCreateWindow runs, the dialog's handle is not yet stored, so messages sent during
    // creation take the default path.
    if (d == nullptr) return WlDefWindowProc(window, message, wparam, lparam);
    switch (message) {
    case WM_PAINT: {
        WlRect r;
        WlDC dc = WlBeginPaint(window, &r);
        // Replaces the rectangle from WlBeginPaint: the whole client is redrawn, background first
        // and then the items in template order.
        WlGetClientRect(window, &r);
        WlFillRect(dc, r, AskColours(*d, dc, 0, CTLCOLOR_DLG, Colours{kInk, kFace}).back);
        for (const Item &item : d->items) PaintItem(*d, dc, item);
        WlEndPaint(window, dc);
        return 0;
    }
    case WM_LBUTTONDOWN: Click(*d, WlLowWord(lparam), WlHighWord(lparam)); return 0;
    case WM_MOUSEMOVE: DragThumb(*d, WlHighWord(lparam)); return 0;
    case WM_LBUTTONUP: d->drag = ThumbDrag{}; return 0;
    case WM_KEYDOWN: Key(*d, static_cast<int>(wparam)); return 0;
    case WM_SYSKEYDOWN: Mnemonic(*d, static_cast<int>(wparam)); return 0;
    case WM_CLOSE: Command(*d, IDCANCEL); return 0;
    default: return WlDefWindowProc(window, message, wparam, lparam);
    }
}

}  // namespace

int WlDialogBox(WlHandle owner, const WlDialogTemplate &layout, WlDialogProc proc) {
    // A dialog procedure that tries to open a second dialog gets -1 as well. A result of -1 given
    // to WlEndDialog looks the same to the caller.
    if (proc == nullptr || open_dialog != nullptr || WlGlobal().display == nullptr) return -1;
    if (!WlClassRegistered(kDialogClass)) WlRegisterClass(WlClass{kDialogClass, 0, DialogProc, 0});
    Dialog dialog;
    dialog.proc = proc;
    for (int i = 0; i < layout.count; ++i) dialog.items.push_back(Item{layout.items[i], layout.items[i].text ? layout.items[i].text : ""});
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    int width = layout.width * cw, height = layout.height * ch;
    open_dialog = &dialog;
    dialog.window = WlCreateWindow(kDialogClass, layout.caption ? layout.caption : "", 0, (WlScreenWidth() - width) / 2,
                                   (WlScreenHeight() - height) / 2, width, height, 0, 0, nullptr);
    if (dialog.window == 0) {
        open_dialog = nullptr;
        return -1;
    }
    WlHandle focus = WlGetFocus();
    // Sent before the window is shown, so the procedure can fill in texts, lists and choices
    // first. Its answer is ignored.
    proc(dialog.window, WM_INITDIALOG, 0, 0);
    WlShowWindow(dialog.window, SW_SHOWNORMAL);
    WlModalEnd end = WlModalLoop(dialog.window, [](void *d) { return static_cast<Dialog *>(d)->ended; }, &dialog);
    (void)owner;
    // The window is closed while open_dialog is still set, so messages arriving during the closing
    // still find their dialog.
    WlCloseModal(dialog.window, focus, end);
    open_dialog = nullptr;
    return dialog.result;
}

// Only records the result; the window lives on until the loop sees the flag, and a second call
// before then replaces the result.
void WlEndDialog(WlHandle dialog, int result) {
    if (Dialog *d = DialogOf(dialog)) {
        d->ended = true;
        d->result = result;
    }
}

void WlSetDlgItemText(WlHandle dialog, int id, const char *text) {
    Item *item = ItemOf(dialog, id);
    if (item == nullptr) return;
    item->text = text ? text : "";
    // Puts the caret after the new text. No EN_CHANGE is sent, so a procedure may set a text while
    // handling one without calling itself again.
    item->selStart = item->selEnd = item->text.size();
    WlInvalidateRect(dialog, nullptr);
}

int WlGetDlgItemText(WlHandle dialog, int id, char *buffer, int size) {
    Item *item = ItemOf(dialog, id);
    if (buffer == nullptr || size <= 0) return 0;
    // Room is kept for the NUL: "hello" with size 4 gives "hel" and answers 3. An unknown id gives
    // an empty string.
    size_t n = item ? std::min(item->text.size(), static_cast<size_t>(size - 1)) : 0;
    if (n > 0) std::memcpy(buffer, item->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Ids without an item are skipped, and a check outside the range clears the whole range. No
// command is sent.
void WlCheckRadioButton(WlHandle dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        if (Item *item = ItemOf(dialog, id)) item->checked = id == check;
    WlInvalidateRect(dialog, nullptr);
}

bool WlIsDlgButtonChecked(WlHandle dialog, int id) {
    Item *item = ItemOf(dialog, id);
    return item != nullptr && item->checked;
}

void WlEnableDlgItem(WlHandle dialog, int id, bool enabled) {
    if (Item *item = ItemOf(dialog, id)) item->enabled = enabled;
    WlInvalidateRect(dialog, nullptr);
}

namespace {

WlResult ListMessage(WlHandle dialog, Item &list, unsigned message, WlParam wparam, WlParam lparam) {
    WlInvalidateRect(dialog, nullptr);
    switch (message) {
    case LB_ADDSTRING: {
        const char *line = reinterpret_cast<const char *>(lparam);
        list.lines.emplace_back(line != nullptr ? line : "");
        return static_cast<WlResult>(list.lines.size()) - 1;
    }
    case LB_RESETCONTENT:
        list.lines.clear();
        list.selected = -1;
        list.top = 0;
        return 0;
    // The cast through a signed type lets -1 arrive as -1 and clear the selection. Unlike a click,
    // this sends no LBN_SELCHANGE.
    case LB_SETCURSEL: Select(list, static_cast<int>(static_cast<int64_t>(wparam))); return list.selected;
    case LB_GETCURSEL: return list.selected;
    default: return 0;
    }
}

}  // namespace

WlResult WlSendDlgItemMessage(WlHandle dialog, int id, unsigned message, WlParam wparam, WlParam lparam) {
    Item *item = ItemOf(dialog, id);
    if (item != nullptr && item->layout.kind == kWlDialogList) return ListMessage(dialog, *item, message, wparam, lparam);
    if (item == nullptr || message != EM_SETSEL || item->layout.kind != kWlDialogEdit) return 0;
    constexpr WlParam kToEnd = 0xFFFFFFFF;
    // Each end is clamped to the text, but the two are not put in order; an end before the start
    // counts as an empty selection at the start.
    item->selStart = std::min(static_cast<size_t>(wparam), item->text.size());
    item->selEnd = lparam == kToEnd ? item->text.size() : std::min(static_cast<size_t>(lparam), item->text.size());
    WlInvalidateRect(dialog, nullptr);
    return 1;
}
