// The translation of ui events into gui events for the windows.
#include "gui/gui_input.h"
#include "gui/gui_window_menu.h"

#include <algorithm>

#include "gui/gui.h"
#include "gui/gui_area.h"
#include "gui/gui_events.h"
#include "gui/gui_paint.h"
#include "gui/gui_relayout.h"
#include "gui/gui_scroll.h"
#include "gui/gui_states.h"
#include "gui/gui_track.h"
#include "gui/gui_window_list.h"
#include "ui/ui_controls.h"
#include "ui/ui_events.h"
#include "ui/ui_host.h"

namespace {

// The middle button's codes sit this far above the right button's.
constexpr int kMiddleFirst = UIEventMiddleHeld, kMiddleLast = UIEventMiddleRepeat;
constexpr int kMiddleToRight = UIEventMiddleHeld - UIEventRightHeld;
// The style-flag bits of GUIInit that let an activating press reach bars.
constexpr uint8_t kActivatingPressFlags = 0x06;

enum MouseState : uint8_t {
    MouseIdle = 0, MouseInUse = 1,
    MouseMaximiseHeld = 4, MouseMinimiseHeld = 5, MouseRestoreHeld = 6,
};
// Title-line cells of the gadgets, counted from the window's right edge.
constexpr int kMaximiseFromRight = 4, kMinimiseFromRight = 7, kGadgetWidth = 3;
constexpr int kSystemGadgetFirst = 1;
// Narrower windows show no minimise or maximise gadget.
constexpr int kGadgetMinWidth = 12;

struct Mouse {
    uint8_t state = MouseIdle;
    GUIWindow *press = nullptr;  // the window that got the last button-down
    int last_click = 0;          // for pairing double clicks
    int bar_position = 0;        // the thumb's position when its drag began
    GUIWindow *drag = nullptr;   // the window a gadget press was on
} mouse;

uint8_t noted_modifiers = 0;

struct KeyRow {
    int base, alt, ctrl, shift;
};
constexpr KeyRow kKeys[] = {
#define GUI_KEY(base, alt, ctrl, shift) {base, alt, ctrl, shift},
#include "gui/gui_keys.def"
#undef GUI_KEY
};

bool KeyToWindow(int base, int split_shift, int live_shift) {
    noted_modifiers = static_cast<uint8_t>(split_shift);
    GUIWindow *w = GUICurrentWindow();
    if (w == nullptr) return false;
    GUIKeyRecord key{static_cast<uint16_t>(GUITranslateKey(base)), static_cast<uint8_t>(live_shift)};
    GUISendEvent(w, GUIEventKeyDown, &key);
    if (GUIWindowInList(w)) GUISendEvent(w, GUIEventKeyUp, &key);
    return true;
}

bool IsPress(int e) {
    return e == UIEventLeftPress || e == UIEventLeftDouble || e == UIEventRightPress || e == UIEventRightDouble;
}

// A double click right after another double click counts as a press, so
// that three quick clicks give press, double, press.
int PairClicks(int e) {
    if (e == UIEventLeftDouble && mouse.last_click == UIEventLeftDouble) e = UIEventLeftPress;
    else if (e == UIEventRightDouble && mouse.last_click == UIEventRightDouble) e = UIEventRightPress;
    if (IsPress(e)) mouse.last_click = e;
    return e;
}

GUIWindow *WindowUnderMouse(int *row, int *col) {
    if (!UIMouseCell(row, col)) return nullptr;
    for (GUIWindow *w = GUIGetFirstWindow(); w != nullptr; w = GUIGetNextWindow(w))
        if (w->screen.open && !(w->screen.flags & UIVHidden) && GUIPointInArea(w->screen.area, *row, *col)) return w;
    return nullptr;
}

// Delivers a mouse event with the cell made relative to the use area (in
// content coordinates when the library scrolls the window) in user units.
void Deliver(GUIWindow *w, int event, int row, int col) {
    if (w == nullptr) return;
    bool was_press = mouse.press == w;
    if (event == GUIEventLeftDown || event == GUIEventRightDown) mouse.press = w;
    else if (event == GUIEventLeftUp || event == GUIEventRightUp) mouse.press = nullptr;
    if (!was_press && mouse.state != MouseInUse) return;
    UIArea use;
    GUIUseAreaOnScreen(w, &use);
    int r = row - use.row, c = col - use.col;
    if (!(w->style & GUIStyleVScrollEvents)) r += GUIVBarPos(w);
    if (!(w->style & GUIStyleHScrollEvents)) c += GUIHBarPos(w);
    GUIPoint point;
    if (!GUICellsToUser(GUIPoint{static_cast<int16_t>(c), static_cast<int16_t>(r)}, &point, true)) return;
    GUISendEvent(w, event, &point);
}

// The mouse state a press on this title-line column holds, or idle.
int TitleGadget(const GUIWindow *w, int col) {
    int width = w->screen.area.width;
    if (width < kGadgetMinWidth) return MouseIdle;
    bool maximised = w->state & GUIStateMaximised;
    int max_first = width - kMaximiseFromRight, min_first = width - kMinimiseFromRight;
    if ((w->style & GUIStyleMaximise) && col >= max_first && col < max_first + kGadgetWidth)
        return maximised ? MouseRestoreHeld : MouseMaximiseHeld;
    if ((w->style & GUIStyleMinimise) && col >= min_first && col < min_first + kGadgetWidth) return MouseMinimiseHeld;
    return MouseIdle;
}

// A press on the current window: inside its use area it goes to the
// window; a left press on its title line or frame may start a move or size.
void Press(GUIWindow *w, int ui_event, int gui_event) {
    int row = 0, col = 0;
    if (w == nullptr || !UIMouseCell(&row, &col)) return;
    mouse.state = MouseIdle;
    if (w->state & GUIStateMinimised) {
        // An icon has no use area: a double click restores it; a left press
        // drags it, and a click without a move opens its system menu.
        if (ui_event == UIEventLeftDouble) GUIUnminimise(w);
        else if (ui_event == UIEventLeftPress) GUITrackIconPress(w, row, col);
        return;
    }
    UIArea use;
    GUIUseAreaOnScreen(w, &use);
    if (GUIPointInArea(use, row, col)) {
        mouse.state = MouseInUse;
        Deliver(w, gui_event, row, col);
        return;
    }
    if (ui_event != UIEventLeftPress && ui_event != UIEventLeftDouble) return;
    mouse.drag = w;
    if (row == w->screen.area.row && GUIIsFramed(w)) {
        int c = col - w->screen.area.col;
        int state = TitleGadget(w, c);
        bool on_system = c >= kSystemGadgetFirst && c < kSystemGadgetFirst + kGadgetWidth;
        if (state == MouseIdle && on_system && ui_event == UIEventLeftDouble && (w->style & GUIStyleCloseable)) {
            GUICloseWindow(w);
            return;
        }
        if (state == MouseIdle && on_system && ui_event == UIEventLeftPress && GUIOpenSystemMenu(w)) return;
        if (state != MouseIdle) {
            mouse.state = static_cast<uint8_t>(state);
            return;
        }
    }
    GUITrackMousePress(w, row, col);
}

// A held gadget acts when the button comes up on it.
void GadgetRelease(int row, int col) {
    GUIWindow *w = mouse.drag;
    uint8_t state = mouse.state;
    mouse.state = MouseIdle;
    if (w == nullptr || !GUIWindowInList(w) || row != w->screen.area.row ||
        TitleGadget(w, col - w->screen.area.col) != state)
        return;
    if (state == MouseMaximiseHeld) GUIMaximise(w);
    else if (state == MouseMinimiseHeld) GUIMinimise(w);
    else GUIUnminimise(w);
}

// Moves and releases: the press window follows the mouse.
void Drag(int gui_event) {
    int row = 0, col = 0;
    if (mouse.state >= MouseMaximiseHeld) {
        if (gui_event == GUIEventLeftUp && UIMouseCell(&row, &col)) GadgetRelease(row, col);
        else if (gui_event == GUIEventLeftUp || gui_event == GUIEventRightUp) mouse.state = MouseIdle;
        return;
    }
    if (mouse.press != nullptr && !GUIWindowInList(mouse.press)) mouse.press = nullptr;
    if (UIMouseCell(&row, &col)) Deliver(mouse.press, gui_event, row, col);
    if (gui_event == GUIEventLeftUp || gui_event == GUIEventRightUp) mouse.state = MouseIdle;
}

struct ScrollRow {
    int code;
    bool vertical;
    int lines, pages;  // the amount: lines plus pages of the use area
    int event;
};
constexpr ScrollRow kScrolls[] = {
    {GUIScrollLineUp, true, -1, 0, GUIEventLineUp},        {GUIScrollPageUp, true, 0, -1, GUIEventPageUp},
    {GUIScrollLineDown, true, 1, 0, GUIEventLineDown},     {GUIScrollPageDown, true, 0, 1, GUIEventPageDown},
    {GUIScrollColumnLeft, false, -1, 0, GUIEventColumnLeft}, {GUIScrollPageLeft, false, 0, -1, GUIEventPageLeft},
    {GUIScrollColumnRight, false, 1, 0, GUIEventColumnRight}, {GUIScrollPageRight, false, 0, 1, GUIEventPageRight},
};

// A window that scrolls itself gets the request; for the others the
// library moves the position and says so.
bool ScrollRequest(GUIWindow *w, int code) {
    for (const ScrollRow &s : kScrolls) {
        if (s.code != code) continue;
        if (w == nullptr) return true;
        uint16_t own = s.vertical ? GUIStyleVScrollEvents : GUIStyleHScrollEvents;
        if (w->style & own) {
            GUISendEvent(w, s.event, nullptr);
            return true;
        }
        int amount = s.lines + s.pages * (s.vertical ? w->use.height : w->use.width);
        if (s.vertical) GUISetVBarPos(w, std::max(0, GUIVBarPos(w) + amount));
        else GUISetHBarPos(w, std::max(0, GUIHBarPos(w) + amount));
        GUIMarkAllDirty(w);
        GUISendEvent(w, s.vertical ? GUIEventScrolledVertically : GUIEventScrolledHorizontally, nullptr);
        return true;
    }
    return false;
}

// The ui has moved the thumb already. A window that scrolls itself gets
// the bar back where it was and is told the change; the others are
// repainted at the new position.
void Thumb(GUIWindow *w, bool vertical) {
    if (w == nullptr) return;
    UIGadget *g = vertical ? w->vBar : w->hBar;
    uint16_t own = vertical ? GUIStyleVScrollEvents : GUIStyleHScrollEvents;
    if (g == nullptr || !(w->style & own)) {
        GUIMarkAllDirty(w);
        return;
    }
    int old = mouse.bar_position, now = g->position;
    if (vertical) GUISetVBarPos(w, old);
    else GUISetHBarPos(w, old);
    int16_t change = static_cast<int16_t>(now - old);
    if (now == 0) GUISendEvent(w, vertical ? GUIEventToTop : GUIEventToLeftEnd, nullptr);
    else if (now == g->total - g->page) GUISendEvent(w, vertical ? GUIEventToBottom : GUIEventToRightEnd, nullptr);
    else GUISendEvent(w, vertical ? GUIEventVThumbMoved : GUIEventHThumbMoved, &change);
}

// The current window's bars see the event first; a press remembers where
// the thumb was, for a drag that follows.
int OfferToBars(GUIWindow *w, int e) {
    for (UIGadget *g : {w->vBar, w->hBar}) {
        if (g == nullptr) continue;
        int before = g->position;
        int answer = UIGadgetEvent(e, g);
        if (answer == e) continue;
        if (e == UIEventLeftPress || e == UIEventLeftDouble) mouse.bar_position = before;
        return answer;
    }
    return e;
}

bool ActivatingEvent(int e) {
    return IsPress(e) || e == GUIScrollPageUp || e == GUIScrollPageDown || e == GUIScrollVThumb ||
           e == GUIScrollHThumb ||
           (e >= GUISysRestore && e <= GUISysClose);
}

void Dispatch(int e) {
    GUIWindow *cur = GUICurrentWindow();
    int row = 0, col = 0;
    switch (e) {
    case UIEventLeftPress: Press(cur, e, GUIEventLeftDown); return;
    case UIEventLeftDouble: Press(cur, e, GUIEventLeftDoubleClick); return;
    case UIEventRightPress: Press(cur, e, GUIEventRightDown); return;
    case UIEventRightDouble: {
        GUIWindow *under = WindowUnderMouse(&row, &col);
        Deliver(under, GUIEventRightDoubleClick, row, col);
        return;
    }
    case UIEventLeftDrag:
        // A drag from one window into another starts as a press on the
        // current one; a held gadget or icon keeps its hold.
        if (cur != mouse.press && mouse.state <= MouseInUse) Press(cur, UIEventLeftPress, GUIEventLeftDown);
        Drag(GUIEventMouseMoved);
        return;
    case UIEventRightDrag: {
        if (cur != mouse.press) Press(cur, UIEventRightPress, GUIEventRightDown);
        GUIWindow *under = WindowUnderMouse(&row, &col);
        Deliver(under, GUIEventMouseMoved, row, col);
        return;
    }
    case UIEventLeftRelease: Drag(GUIEventLeftUp); return;
    case UIEventRightRelease: Drag(GUIEventRightUp); return;
    case UIEventMouseMove: {
        GUIWindow *under = WindowUnderMouse(&row, &col);
        Deliver(under, GUIEventMouseMoved, row, col);
        return;
    }
    case GUIScrollVThumb: Thumb(cur, true); return;
    case GUIScrollHThumb: Thumb(cur, false); return;
    default: break;
    }
    if (ScrollRequest(cur, e)) return;
    // A chosen menu item: its application id goes to the menu's window.
    if (e >= kGUIMenuIdBase && e <= kGUIMenuIdLast && GUIMenuOwner() != nullptr) {
        uint16_t id = static_cast<uint16_t>(e - kGUIMenuIdBase);
        if (GUIWindowListCommand(id)) return;
        GUISendEvent(GUIMenuOwner(), GUIEventMenuCommand, &id);
    }
}

}  // namespace

void GUIInstallKeyHook() { uiGuiHooks.key_to_window = KeyToWindow; }

void GUIModifierState(uint8_t *out) { *out = UIGuiShiftState(); }

// Alt wins over Ctrl, Ctrl over Shift.
int GUITranslateKey(int base) {
    for (const KeyRow &k : kKeys) {
        if (k.base != base) continue;
        if (noted_modifiers & GUIModAlt) return k.alt;
        if (noted_modifiers & GUIModCtrl) return k.ctrl;
        if (noted_modifiers & GUIModShift) return k.shift;
        return base;
    }
    return base;
}

bool GUIHandleUIEvent(int event) {
    // 577 (the ui shuts down) destroys every window without asking.
    if (event == UIEventShutdown) {
        GUIDestroyWindowFwd(nullptr);
        return false;
    }
    // A new terminal size is taken here, outside any menu or dialog that
    // might have swallowed its report, and only after a running outline
    // is gone: nothing then is drawn at the old size.
    int rows = 0, cols = 0;
    if (UIHostTakeResize(&rows, &cols)) {
        GUITrackCancel();
        if (UIHostSetScreenSize(rows, cols)) GUIRelayout();
    }
    if (event == UIEventScreenResized) return true;
    // The middle button acts as the right button.
    if (event >= kMiddleFirst && event <= kMiddleLast) event -= kMiddleToRight;
    event = PairClicks(event);
    if (GUITrackKey(event) || GUITrackMouseEvent(event)) return true;
    bool just_current = false;
    if (ActivatingEvent(event)) {
        int row = 0, col = 0;
        GUIWindow *under = WindowUnderMouse(&row, &col);
        if (under != nullptr && under != GUICurrentWindow()) {
            GUIMakeCurrent(under);
            just_current = true;
        }
    }
    if (GUISystemMenuKey(event)) return true;
    GUIWindow *cur = GUICurrentWindow();
    if (event < kGUIMenuIdBase && cur != nullptr && cur->screen.open &&
        (!just_current || (GUIStyleFlags() & kActivatingPressFlags) != 0)) {
        event = OfferToBars(cur, event);
        if (event == 0) return true;
    }
    if (event > 0 && event < UIEventLastKey) {
        UIKeyToGui(event);
        return true;
    }
    Dispatch(event);
    return true;
}
