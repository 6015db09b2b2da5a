// List boxes and the scroll-bar gadget.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "dig/ascii_case.h"
#include "ui/ui_controls.h"
#include "ui/ui_events.h"

namespace {

// Gadget characters: vertical track, horizontal track, thumb, left, right, up, down.
constexpr uint8_t kGadgetChars[7] = {0xB0, 0xB0, 0xDB, 0x11, 0x10, 0x1E, 0x1F};

// Pairs of range ends up to the first 0, then single codes up to the last 0.
constexpr uint16_t kListKeys[] = {'a', 'z', 'A', 'Z', 0, UIEventGadgetStartArrow, UIEventGadgetEndArrow,
                                  UIEventGadgetAbove, UIEventGadgetBelow, UIEventPgUp, UIEventPgDn, UIEventUp,
                                  UIEventDown, UIEventLeftPress, UIEventLeftRelease, UIEventLeftRepeat, UIEventLeftDrag,
                                  UIEventAltUp, 0};

constexpr int kItemText = 256;

// The mouse press now held on a gadget. While gadget is set, drags, repeats and the release belong
// to it, even when the pointer has left the bar.
struct Press {
    UIGadget* gadget = nullptr;
    uint16_t position = 0;
    uint16_t code = 0;  // the code this press has given, so it never switches sides
    bool drag = false;
} g_press;

void PutGadgetCell(UIGadget* g, int along, uint8_t attr, uint8_t ch) {
    if (g->vertical) UIVScreenPutCell(g->vs, along, g->fixed, attr, ch);
    else UIVScreenPutCell(g->vs, g->fixed, along, attr, ch);
}

// Maps a scroll position to the thumb's screen cell. With first 0, last 11, total 100 and page 10
// the track is cells 1 to 10 and span is 90, so position 45 gives 1 + 10 * 45 / 90 = 6. A span of
// 0 or less is caught by the first two tests, before the division.
int ThumbFor(const UIGadget* g, int position) {
    int first = g->first + 1, last = g->last - 1;  // the track
    int span = int(g->total) - int(g->page);
    int t;
    if (position <= 0) t = first;
    else if (position >= span) t = last;
    else {
        t = first + (g->last - g->first - 1) * position / span;
        // Short of the end never shows on the last track cell, and (this
        // wins on a short track) a position past the top never on the first.
        if (t >= last) t = last - 1;
        if (t <= first) t = first + 1;
    }
    // On a one-cell track first + 1 lies past last; the clamp brings the thumb back.
    return std::clamp(t, first, std::max(first, last));
}

// Asks for every visible row, also those past the end of the list, so the item callback must
// answer false for an index that does not exist.
void DrawItems(UIListBox* lb, UIList* list) {
    char text[kItemText];
    for (int r = 0; r < lb->area.height; ++r) {
        int index = lb->top + r;
        text[0] = 0;
        bool exists = list->item(list->data, index, text, sizeof text);
        uint8_t attr = UIAttr(exists && index == lb->cur ? int(lb->attr) : int(UIAttrNormal));
        UIVScreenText(lb->vs, lb->area.row + r, lb->area.col, attr, exists ? text : "", lb->area.width);
    }
}

// Highest first row that still fills the box: 25 items in 10 rows give 15, a list that fits gives
// 0.
int MaxTop(UIListBox* lb, int count) { return std::max(0, count - int(lb->area.height)); }

}  // namespace

// Item callback for an array of strings ended by a null pointer. It walks from the start on each
// call, so an index beyond the end stops at the null instead of reading past it.
bool UIListDefaultItem(void* data, int index, char* buffer, int size) {
    const char* const* texts = static_cast<const char* const*>(data);
    if (!texts || index < 0) return false;
    for (int i = 0; i < index; ++i)
        if (!texts[i]) return false;
    if (!texts[index]) return false;
    // UIListCount passes a null buffer with size 0 just to learn whether the item exists.
    if (size > 0) {
        std::strncpy(buffer, texts[index], size_t(size - 1));
        buffer[size - 1] = 0;
    }
    return true;
}

// Counts by asking until an item is refused, so a callback has to refuse some index or the loop
// does not end.
int UIListCount(UIList* list) {
    if (!list->data) return 0;
    if (!list->item) list->item = UIListDefaultItem;
    int n = 0;
    while (list->item(list->data, n, nullptr, 0)) ++n;
    return n;
}

void UIListBoxDraw(UIListBox* lb) {
    if (lb->list) DrawItems(lb, lb->list);
    UIGadgetDraw(&lb->gadget);
}

// Builds and draws the box; null when memory runs out. UIListBoxClose closes and frees vs, so vs
// must come from the malloc family and belongs to the box once this succeeds.
UIListBox* UIListBoxCreate(UIVScreen* vs, UIArea area, UIList* list) {
    UIListBox* lb = static_cast<UIListBox*>(std::calloc(1, sizeof(UIListBox)));
    if (!lb) return nullptr;
    if (!list->item) list->item = UIListDefaultItem;
    lb->vs = vs;
    lb->area = area;
    // The chosen item starts on the top row, and the clamp below moves the view back when too few
    // items follow: 25 items, 10 rows and choice 20 give top 15.
    lb->top = lb->cur = list->choice;
    lb->attr = UIAttrField;
    int count = UIListCount(list);
    UIGadget& g = lb->gadget;
    g.vs = vs;
    g.vertical = 1;
    g.fixed = int16_t(area.col + area.width);
    g.first = area.row;
    g.last = int16_t(area.row + area.height - 1);
    // UIGadgetEvent relies on this order: 0 end arrow, 1 start arrow, 2 after the thumb, 3 before
    // it, 4 thumb moved.
    const uint16_t codes[5] = {UIEventGadgetEndArrow, UIEventGadgetStartArrow, UIEventGadgetBelow, UIEventGadgetAbove,
                               UIEventGadgetThumb};
    std::memcpy(g.codes, codes, sizeof codes);
    g.total = uint16_t(std::max(count, int(area.height)));
    g.page = area.height;
    g.position = 0;
    lb->top = uint16_t(std::clamp(int(lb->top), 0, MaxTop(lb, count)));
    list->box = lb;
    lb->list = list;
    UIGadgetSetPosition(&g, lb->top, false);
    UIListBoxDraw(lb);
    return lb;
}

void UIListBoxClose(UIList* list) {
    UIListBox* lb = list->box;
    if (!lb) return;
    // A press still held on this bar would leave a pointer to freed memory and keep other gadgets
    // from taking a press.
    if (g_press.gadget == &lb->gadget) g_press = Press{};
    UIVScreenClose(lb->vs);
    std::free(lb->vs);
    std::free(lb);
    list->box = nullptr;
}

// Call after the items or list->choice have changed: it counts again, takes the cursor from choice
// and moves the view if the cursor is outside it.
void UIListUpdate(UIList* list) {
    UIListBox* lb = list->box;
    if (!lb) return;
    int count = UIListCount(list);
    lb->cur = list->choice;
    lb->gadget.total = uint16_t(std::max(count, int(lb->area.height)));
    lb->top = uint16_t(std::min(int(lb->top), MaxTop(lb, count)));
    if (lb->cur < lb->top || lb->cur >= lb->top + lb->area.height) lb->top = uint16_t(std::min(int(lb->cur), MaxTop(lb, count)));
    UIGadgetSetPosition(&lb->gadget, lb->top, false);
    UIListBoxDraw(lb);
}

// Handles one event. is_list means a standing list, whose choice follows the cursor; otherwise the
// box is a drop-down that closes with UIEventListClosed. Answers 0 for an event used up, a list
// event, or else e.
int UIListBoxEvent(int e, bool is_list, UIList* list) {
    UIListBox* lb = list->box;
    if (!lb) return e;
    int count = UIListCount(list);
    int height = lb->area.height;
    int old_cur = lb->cur, old_top = lb->top;
    int answer = e;
    bool mouse = e >= UIEventLeftHeld && e <= UIEventLeftRepeat;
    // The scroll bar sees the mouse first. A scroll code it answers goes through the switch as
    // though it had arrived itself; 0 means it used the event up.
    if (mouse && count > height) {
        int g = UIGadgetEvent(e, &lb->gadget);
        if (g != e) {
            e = g;
            mouse = false;
        }
    }
    auto changed = [&]() { return lb->cur != old_cur ? int(UIEventListChanged) : 0; };
    auto close = [&]() -> int {
        if (is_list) return 0;
        list->choice = lb->cur;
        return UIEventListClosed;
    };
    // What follows a double click is handed back untouched up to the release, so that release does
    // not choose again.
    if (lb->after_double && mouse) {
        if (e == UIEventLeftPress) lb->after_double = false;
        else {
            if (e == UIEventLeftRelease) lb->after_double = false;
            return e;
        }
    }
    switch (e) {
    case 0: return 0;
    case UIEventUp:
        if (lb->cur > 0) {
            if (lb->cur == lb->top) lb->top--;
            lb->cur--;
        }
        answer = changed();
        break;
    case UIEventDown:
        if (lb->cur + 1 < count) {
            if (lb->cur == lb->top + height - 1) lb->top++;
            lb->cur++;
        }
        answer = changed();
        break;
    case UIEventPgUp:
        // The first press goes to the top row, the next turns the page and keeps one line in view:
        // height 10, top 20, cursor 25 give cursor 20, then top and cursor 11.
        if (lb->cur == lb->top) {
            lb->top = uint16_t(std::max(0, lb->top - (height - 1)));
            lb->cur = lb->top;
        } else {
            lb->cur = lb->top;
        }
        answer = changed();
        break;
    case UIEventPgDn: {
        // With 25 items, 10 rows and top 0 the cursor goes to 9, then 18, then 24. An empty list
        // makes bottom -1, which the max below turns into 0.
        int bottom = std::min(lb->top + height - 1, count - 1);
        if (lb->cur == bottom) {
            lb->top = uint16_t(std::min(MaxTop(lb, count), lb->top + (height - 1)));
            lb->cur = uint16_t(std::min(count - 1, lb->top + height - 1));
        } else {
            lb->cur = uint16_t(std::max(bottom, 0));
        }
        answer = changed();
        break;
    }
    // The scroll codes move the view alone; the cursor may end up outside it.
    case UIEventGadgetStartArrow: lb->top = uint16_t(std::max(0, lb->top - 1)); answer = 0; break;
    case UIEventGadgetEndArrow: lb->top = uint16_t(std::min(MaxTop(lb, count), lb->top + 1)); answer = 0; break;
    case UIEventGadgetAbove: lb->top = uint16_t(std::max(0, lb->top - height)); answer = 0; break;
    case UIEventGadgetBelow: lb->top = uint16_t(std::min(MaxTop(lb, count), lb->top + height)); answer = 0; break;
    case UIEventGadgetThumb: lb->top = uint16_t(std::min(MaxTop(lb, count), int(lb->gadget.position))); answer = 0; break;
    case UIEventAltUp: return close();
    default:
        if (mouse) {
            int r, c;
            UIGetMousePosition(lb->vs, &r, &c);
            int index = lb->top + (r - lb->area.row);
            bool in_cols = c >= lb->area.col && c < lb->area.col + lb->area.width;
            bool on_item = in_cols && r >= lb->area.row && r < lb->area.row + height && index < count;
            bool above = r < lb->area.row, below = r >= lb->area.row + height;
            if (on_item && (e == UIEventLeftPress || e == UIEventLeftDrag || e == UIEventLeftRepeat)) {
                lb->cur = uint16_t(index);
                // Lets a later drag out of the box scroll it, and a release out there still count
                // as a choice.
                lb->on_item = true;
                answer = e;
            } else if ((e == UIEventLeftDrag || e == UIEventLeftRepeat) && (above || below) && lb->on_item) {
                if (above && lb->top > 0) { lb->top--; lb->cur = lb->top; }
                if (below && lb->top < MaxTop(lb, count)) { lb->top++; lb->cur = uint16_t(std::min(count - 1, lb->top + height - 1)); }
                answer = e;
            } else if (e == UIEventLeftRelease && (on_item || lb->on_item)) {
                if (on_item) lb->cur = uint16_t(index);
                list->choice = lb->cur;
                lb->on_item = false;
                answer = is_list ? int(UIEventListChanged) : close();
                if (!is_list && answer == 0) answer = UIEventListChanged;
            } else if (e == UIEventLeftDouble && on_item) {
                lb->cur = uint16_t(index);
                lb->after_double = true;
                answer = UIEventListDouble;
            } else if (e == UIEventLeftPress || e == UIEventLeftDouble) {
                lb->on_item = false;
                answer = is_list ? e : close();
            }
        } else if (e >= UIEventFirstCharacter && e <= UIEventLastCharacter && std::isalpha(e)) {
            char text[kItemText];
            int want = text::AsciiLower(e);
            int found = -1;
            // Starts after choice and wraps round to choice itself, so repeating a letter steps
            // through its matches: 5 items and choice 3 are tried as 4, 0, 1, 2, 3. An empty list
            // skips the loop and its division by count.
            for (int k = 1; k <= count && found < 0; ++k) {
                int i = (list->choice + k) % count;
                if (list->item(list->data, i, text, sizeof text) && text::AsciiLower(uint8_t(text[0])) == want) found = i;
            }
            if (found >= 0) {
                lb->cur = uint16_t(found);
                list->choice = lb->cur;
                if (lb->cur < lb->top || lb->cur >= lb->top + height) lb->top = uint16_t(std::min(int(lb->cur), MaxTop(lb, count)));
                answer = UIEventListChanged;
            } else {
                answer = 0;
            }
        }
        break;
    }
    // Moving the cursor in a standing list takes effect at once; a drop-down's arrow keys wait for
    // close().
    if (lb->cur != old_cur && is_list) list->choice = lb->cur;
    if (lb->cur != old_cur || lb->top != old_top) {
        UIGadgetSetPosition(&lb->gadget, lb->top, true);
        DrawItems(lb, list);
    }
    return answer;
}

void UIListBoxPushLists() { UIPushEventList(kListKeys); }
void UIListBoxPopLists() { UIPopEventList(); }

// ---- gadget ----

void UIGadgetDraw(UIGadget* g) {
    if (!g->vs || !g->vs->open) return;
    uint8_t attr = UIAttr(UIAttrGadget);
    uint8_t track = kGadgetChars[g->vertical ? 0 : 1];
    PutGadgetCell(g, g->first, attr, kGadgetChars[g->vertical ? 5 : 3]);
    PutGadgetCell(g, g->last, attr, kGadgetChars[g->vertical ? 6 : 4]);
    for (int a = g->first + 1; a < g->last; ++a) PutGadgetCell(g, a, attr, track);
    // The thumb shows when there is something to scroll and the track has at least two cells.
    if (g->total > g->page && g->last - g->first - 1 > 1) {
        g->thumb = int16_t(ThumbFor(g, g->position));
        PutGadgetCell(g, g->thumb, UIAttr(UIAttrThumb), kGadgetChars[2]);
    }
}

// Limits the position to 0 up to total minus page. The thumb cell is worked out even without
// drawing, because UIGadgetEvent compares the pointer with it.
void UIGadgetSetPosition(UIGadget* g, int position, bool redraw) {
    int span = std::max(0, int(g->total) - int(g->page));
    g->position = uint16_t(std::clamp(position, 0, span));
    g->thumb = int16_t(ThumbFor(g, g->position));
    if (redraw) UIGadgetDraw(g);
}

// Turns mouse events into the gadget's codes. A press on the bar claims the mouse until the
// release; events of a press begun elsewhere go back unchanged, and 0 means used up.
int UIGadgetEvent(int e, UIGadget* g) {
    int r, c;
    UIGetMousePosition(g->vs, &r, &c);
    int cross = g->vertical ? c : r, along = g->vertical ? r : c;
    bool on_bar = cross == g->fixed && along >= g->first && along <= g->last;
    if ((e == UIEventLeftPress || e == UIEventLeftDouble) && g_press.gadget == nullptr) {
        if (!on_bar) return e;
        g_press = Press{g, g->position, 0, false};
    }
    if (g_press.gadget != g) return e;
    switch (e) {
    case UIEventLeftPress: case UIEventLeftDouble: case UIEventLeftRepeat: {
        if (g_press.drag) return 0;
        if (!on_bar && e == UIEventLeftRepeat) return 0;
        int code;
        if (along == g->first) code = g->codes[1];
        else if (along == g->last) code = g->codes[0];
        else if (g->total <= g->page) code = 0;
        else if (along < g->thumb) code = g->codes[3];
        else if (along > g->thumb) code = g->codes[2];
        else code = 0;
        // Holding the button pages towards the pointer. Once the thumb has passed it the side
        // would flip and the view swing to and fro, so the opposite code is swallowed.
        bool opposite = (g_press.code == g->codes[3] && code == g->codes[2]) ||
                        (g_press.code == g->codes[2] && code == g->codes[3]);
        if (opposite) return 0;
        if (code) g_press.code = uint16_t(code);
        return code;
    }
    case UIEventLeftDrag: {
        // Straying more than one cell sideways puts back the position from the press; returning to
        // the bar resumes the drag.
        if (std::abs(cross - g->fixed) > 1) {
            if (g_press.drag) {
                UIGadgetSetPosition(g, g_press.position, true);
                g_press.drag = false;
            }
            return 0;
        }
        if (g->total <= g->page) return 0;
        g_press.drag = true;
        if (g->codes[4] == 0) return 0;
        int span = g->total - g->page;
        int pos;
        if (along <= g->first + 1) pos = 0;
        else if (along >= g->last - 1) pos = span;
        else {
            // Reverses ThumbFor, then corrects the rounding by one. With first 0, last 11 and span
            // 90, cell 6 gives 54, whose thumb is cell 7, so 53 is taken, which shows on cell 6.
            pos = (along - g->first) * span / std::max(1, g->last - g->first - 1);
            int t = ThumbFor(g, pos);
            if (t < along && pos < span) ++pos;
            else if (t > along && pos > 0) --pos;
        }
        UIGadgetSetPosition(g, pos, true);
        UIFlushScreen();
        // Bit 0 of flags asks for the code during the drag; without it the code comes with the
        // release.
        return (g->flags & 0x01) ? g->codes[4] : 0;
    }
    case UIEventLeftRelease: {
        bool drag = g_press.drag;
        g_press = Press{};
        return drag ? g->codes[4] : 0;
    }
    case UIEventLeftHeld: return 0;
    default: return e;
    }
}
