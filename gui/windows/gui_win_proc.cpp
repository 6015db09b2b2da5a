// The window procedure of both classes: messages of the window layer into
// gui events of the window's callback.
#include "gui/windows/gui_win.h"
#include "gui/windows/gui_win_tool_bar.h"

namespace {

constexpr WlResult kKeyConsumed = 0x00010000;
constexpr WlParam kSystemCommandFirst = 0xF000;
constexpr WlParam kLogOff = 0x80000000;  // lparam of an end of session by logging off

bool Minimised(const GUIWinRecord *w) {
    for (; w != nullptr; w = w->parent)
        if (w->state & GUIWinMinimised) return true;
    return false;
}

void CountCells(GUIWinRecord *w) {
    WlRect r;
    int cw = 1, ch = 1;
    GUIWinCellOf(w, &cw, &ch);
    if (!WlGetClientRect(w->client, &r) || cw <= 0 || ch <= 0) return;
    w->columns = r.right / cw;
    w->rows = r.bottom / ch;
}

// Client pixels of a mouse message in user units of the use area.
GUIPoint UserPoint(WlParam lparam) {
    return GUIPoint{static_cast<int16_t>(GUIWinToUnitsX(WlLowWord(lparam))),
                    static_cast<int16_t>(GUIWinToUnitsY(WlHighWord(lparam)))};
}

// In MDI mode the frame is never made current by a click: its children are.
void ClickActivation(GUIWinRecord *w) {
    if (GUIWinMDIMode() && w->parent == nullptr) return;
    GUIMakeCurrentWin(w);
}

// The first window of the list that is neither this one, nor one of its
// children, nor destroyed.
GUIWinRecord *OtherThan(const GUIWinRecord *w) {
    for (GUIWinRecord *o = GUIWinFirst(); o != nullptr; o = o->next)
        if (o != w && o->parent != w && !(o->state & GUIWinDestroyed)) return o;
    return nullptr;
}

void Mouse(GUIWinRecord *w, int event, WlParam lparam) {
    GUIPoint p = UserPoint(lparam);
    GUISendEventWin(w, event, &p);
}

// Keys go to the current window, not to the one that got the message.
bool Key(unsigned message, WlParam wparam) {
    GUIWinRecord *current = GUIGetCurrentWin();
    if (current == nullptr) return false;
    uint8_t shift = GUIReadShiftStateWin();
    uint16_t code = 0;
    if (!GUITranslateKeyWin(static_cast<int>(wparam), shift, &code)) return false;
    GUIKeyRecord key{code, shift};
    bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    return GUISendEventWin(current, down ? GUIEventKeyDown : GUIEventKeyUp, &key);
}

void MenuCommand(GUIWinRecord *w, unsigned id) {
    if (id == kGUIWinFontItem) {
        GUIChooseFontWin(w);
        return;
    }
    // The library's other ids (the tool bar's, the window list's) are
    // handled where they belong.
    if (id >= kGUIWinFirstLibraryId) return;
    uint16_t app_id = static_cast<uint16_t>(id);
    GUISendEventWin(w, GUIEventMenuCommand, &app_id);
}

WlResult Created(WlHandle window, GUIWinRecord *w) {
    CountCells(w);
    if (!GUIWinSetUpSystemMenu(w) || !GUISendEventWin(w, GUIEventCreated, nullptr)) {
        // Detached, so the destruction of the failed window never reaches
        // the record that the creation front end frees.
        WlSetWindowLong(window, kGUIWinRecordLong, 0);
        return -1;
    }
    GUIWinCountWindow(1);
    w->state |= GUIWinCreated;
    GUIWinLink(w);
    GUIMakeCurrentWin(w);
    return 0;
}

void Destroyed(GUIWinRecord *w) {
    w->state |= GUIWinDestroyed;
    GUISendEventWin(w, GUIEventDestroyed, nullptr);
    GUIForgetToolBarWin(w);
    // Dependants go with it; a top-level frame also takes the popups.
    for (GUIWinRecord *o = GUIWinFirst(); o != nullptr;) {
        GUIWinRecord *next = o->next;
        bool dependant = o->parent == w;
        bool orphan_popup = (w->state & GUIWinTopFrame) && o->parent == nullptr && (o->style & GUIWinPopup);
        if (o != w && !(o->state & GUIWinDestroyed) && (dependant || orphan_popup)) {
            o->state |= GUIWinClosing | GUIWinDependant;
            WlDestroyWindow(o->outer);
            next = GUIWinFirst();
        }
        o = next;
    }
    bool was_current = GUIGetCurrentWin() == w;
    WlSetWindowLong(w->client, kGUIWinRecordLong, 0);
    if (w->frame) WlSetWindowLong(w->frame, kGUIWinRecordLong, 0);
    GUIWinUnlink(w);
    if (was_current && !(w->state & GUIWinDependant)) {
        if (GUIWinRecord *o = OtherThan(w)) GUIMakeCurrentWin(o);
    }
    WlDestroyMenu(w->menu);
    delete w;
    GUIWinCountWindow(-1);
}

WlResult Close(GUIWinRecord *w, WlHandle window, WlParam wparam, WlParam lparam) {
    if (w->state & GUIWinClosing) return WlDefWindowProc(window, WM_CLOSE, wparam, lparam);
    if (!(w->style & GUIWinCloseable)) return 0;
    if (!GUISendEventWin(w, GUIEventCloseQuery, nullptr)) return 0;
    w->state |= GUIWinClosing;
    WlDestroyWindow(w->outer);
    return 0;
}

// A minimised window: its Change Font item greyed (done by the caller),
// the event, and in MDI mode another window made current.
void BecameMinimised(GUIWinRecord *w) {
    w->state |= GUIWinMinimised;
    GUISendEventWin(w, GUIEventMinimised, nullptr);
    if (GUIWinMDIMode()) {
        if (GUIWinRecord *o = OtherThan(w)) GUIMakeCurrentWin(o);
    }
}

// The program gained or lost the X focus: the captions of the main and the
// current window follow, and the main window hears of it. Every top-level
// window is told; only the main window's message counts.
void AppActivated(GUIWinRecord *w, WlParam wparam) {
    GUIWinRecord *main = GUIGetMainWindowWin();
    if (w != main) return;
    GUIWinRecord *current = GUIGetCurrentWin();
    WlSendMessage(main->outer, WM_NCACTIVATE, wparam, 0);
    if (current != nullptr && current != main) WlSendMessage(current->outer, WM_NCACTIVATE, wparam, 0);
    uint8_t active = wparam != 0;
    GUISendEventWin(main, GUIEventAppActivated, &active);
}

// A press on a child: a window without a frame becomes current; a right
// press on a control of its own with an id tells the window which.
void ParentNotify(GUIWinRecord *w, WlHandle window, WlParam wparam, WlParam lparam) {
    unsigned press = static_cast<unsigned>(wparam & 0xFFFF);
    if (press != WM_LBUTTONDOWN && press != WM_RBUTTONDOWN && press != WM_MBUTTONDOWN) return;
    if (w->frame == 0) ClickActivation(w);
    if (press != WM_RBUTTONDOWN) return;
    WlHandle under = WlWindowFromPoint(window, WlLowWord(lparam), WlHighWord(lparam));
    uint16_t id = static_cast<uint16_t>(WlGetControlId(under));
    if (id != 0 && WlGetParent(under) == window) GUISendEventWin(w, GUIEventControlRightClicked, &id);
}

// A key on a list control: the window may take it (answer 0 or 1); a key
// that has no code is left to the list (-1).
WlResult ListKey(GUIWinRecord *w, WlParam wparam) {
    uint8_t shift = GUIReadShiftStateWin();
    uint16_t code = 0;
    if (!GUITranslateKeyWin(static_cast<int>(wparam & 0xFFFF), shift, &code)) return -1;
    GUIKeyRecord key{code, shift};
    return GUISendEventWin(w, GUIEventListKey, &key) ? 1 : 0;
}

void Paint(GUIWinRecord *w, WlHandle window) {
    WlRect dirty;
    w->dc = WlBeginPaint(window, &dirty);
    if (w->rows > 0) {
        GUIPaintRows rows{0, static_cast<int16_t>(w->rows)};
        GUISendEventWin(w, GUIEventPaint, &rows);
    }
    WlEndPaint(window, w->dc);
    w->dc = 0;
}

void Resized(GUIWinRecord *w) {
    CountCells(w);
    GUIPlaceStatusWin(w);
    if (!(w->state & GUIWinCreated)) return;
    WlRect r;
    WlGetClientRect(w->client, &r);
    GUIPoint size{static_cast<int16_t>(GUIWinToUnitsX(r.right)), static_cast<int16_t>(GUIWinToUnitsY(r.bottom))};
    // The window may close itself as it hears of the size: its record is
    // gone then, its handle no window.
    WlHandle client = w->client;
    GUISendEventWin(w, GUIEventResized, &size);
    WlInvalidateRect(client, nullptr);
}

}  // namespace

WlResult GUIWINDOWPROC(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    if (message == WM_CREATE) {
        auto *info = reinterpret_cast<WlCreateInfo *>(lparam);
        auto *w = info ? static_cast<GUIWinRecord *>(info->param) : nullptr;
        if (w != nullptr) {
            if (w->client == 0) {
                // A frame's client keeps the frame as the outer window.
                if (WlGetParent(window) != 0) {
                    w->client = window;
                    if (w->outer == 0) w->outer = window;
                } else {
                    w->frame = w->shownFrame = window;
                }
            }
            WlSetWindowLong(window, kGUIWinRecordLong, reinterpret_cast<int64_t>(w));
        }
    }
    GUIWinRecord *w = GUIWinRecordOf(window);
    if (w == nullptr) return WlDefWindowProc(window, message, wparam, lparam);
    WlResult filtered = 0;
    if (GUIWinCallMessageFilter(window, message, wparam, lparam, &filtered)) return filtered;
    if (w->frame != 0 && window == w->frame) {
        switch (message) {
        case WM_CREATE: {
            // The client's creation sets up the frame's system menu.
            w->outer = window;
            WlHandle client = GUIWinCreateClient(w, window);
            if (client == 0) {
                WlSetWindowLong(window, kGUIWinRecordLong, 0);
                return -1;
            }
            w->client = client;
            w->outer = window;
            return 0;
        }
        case WM_DESTROY: w->state |= GUIWinDestroyed; return 0;
        case WM_SIZE: {
            GUIWinFontItemFollowsSize(w, wparam);
            if (!(w->state & GUIWinClosing) && wparam == SIZE_MINIMIZED) {
                BecameMinimised(w);
                return 0;
            }
            w->state &= static_cast<uint16_t>(~GUIWinMinimised);
            GUIWinPlaceClient(w);
            return 0;
        }
        case WM_PAINT: return WlDefWindowProc(window, message, wparam, lparam);
        default: break;
        }
    } else if (w->frame != 0 && window == w->client && message == WM_CLOSE) {
        return WlDefWindowProc(window, message, wparam, lparam);
    }
    switch (message) {
    case WM_CREATE: return Created(window, w);
    case WM_DESTROY: Destroyed(w); return 0;
    case WM_MOVE:
        if (!(w->state & GUIWinClosing) && !Minimised(w)) GUISendEventWin(w, GUIEventMoved, nullptr);
        return 0;
    case WM_SIZE:
        if (window == w->outer) GUIWinFontItemFollowsSize(w, wparam);
        if (w->state & GUIWinClosing) return 0;
        if (wparam == SIZE_MINIMIZED && window == w->outer) {
            BecameMinimised(w);
            return 0;
        }
        w->state &= static_cast<uint16_t>(~GUIWinMinimised);
        Resized(w);
        return 0;
    // Only the window's own state holds its paint back: a window brought
    // back from its icon by the window manager paints at once.
    case WM_PAINT:
        if (WlIsIconic(window)) return WlDefWindowProc(window, message, wparam, lparam);
        Paint(w, window);
        return 0;
    case WM_CLOSE: return Close(w, window, wparam, lparam);
    case WM_KEYDOWN:
    case WM_KEYUP: Key(message, wparam); return kKeyConsumed;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return Key(message, wparam) ? 0 : WlDefWindowProc(window, message, wparam, lparam);
    case WM_COMMAND: MenuCommand(w, static_cast<unsigned>(wparam)); return 0;
    case WM_PARENTNOTIFY: ParentNotify(w, window, wparam, lparam); return 0;
    case WM_VKEYTOITEM: return ListKey(w, wparam);
    case WM_ACTIVATEAPP: AppActivated(w, wparam); return WlDefWindowProc(window, message, wparam, lparam);
    // The layer's own system commands (minimise, maximise, restore, close).
    case WM_SYSCOMMAND:
        if (wparam == SC_NEXTWINDOW && GUIWinMDIMode()) {
            if (GUIWinRecord *next = GUIWinNextSibling(w)) GUIMakeCurrentWin(next);
            return 0;
        }
        if (wparam >= kSystemCommandFirst) return WlDefWindowProc(window, message, wparam, lparam);
        MenuCommand(w, static_cast<unsigned>(wparam));
        return 0;
    case WM_NCLBUTTONDOWN: ClickActivation(w); return WlDefWindowProc(window, message, wparam, lparam);
    case WM_VSCROLL:
    case WM_HSCROLL: GUIWinScrollMessage(w, window, message == WM_VSCROLL, wparam); return 0;
    // The window's event answering true objects to the end of the session.
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION: {
        uint8_t session[2] = {static_cast<uint8_t>(wparam & 0xFF), static_cast<uint8_t>(lparam == kLogOff)};
        bool query = message == WM_QUERYENDSESSION;
        bool objects = GUISendEventWin(w, query ? GUIEventEndSessionQuery : GUIEventEndSession, session);
        return query && !objects ? 1 : 0;
    }
    case WM_MENUSELECT: {
        // The hint goes to the status window of the top window.
        GUIWinRecord *top = w;
        while (top->parent != nullptr) top = top->parent;
        uint16_t id = static_cast<uint16_t>(wparam);
        const char *hint = id != 0 ? GUIWinMenuHint(w, id) : nullptr;
        GUIDrawStatusTextWin(top, hint ? hint : "");
        if (id != 0) GUISendEventWin(w, GUIEventMenuHighlighted, &id);
        return 0;
    }
    // A popup of the bar about to open: the item that opens it.
    case WM_INITMENUPOPUP:
        for (const auto &[id, popup] : w->popups) {
            if (popup != static_cast<WlMenu>(wparam)) continue;
            uint16_t opener = id;
            GUISendEventWin(w, GUIEventMenuHighlighted, &opener);
            break;
        }
        return WlDefWindowProc(window, message, wparam, lparam);
    case WM_MOUSEMOVE: {
        WlPoint p{WlLowWord(lparam), WlHighWord(lparam)};
        if (p.x != w->lastMove.x || p.y != w->lastMove.y) {
            w->lastMove = p;
            Mouse(w, GUIEventMouseMoved, lparam);
        }
        return 0;
    }
    case WM_LBUTTONDOWN: ClickActivation(w); Mouse(w, GUIEventLeftDown, lparam); return 0;
    case WM_LBUTTONUP: Mouse(w, GUIEventLeftUp, lparam); return 0;
    case WM_LBUTTONDBLCLK: ClickActivation(w); Mouse(w, GUIEventLeftDoubleClick, lparam); return 0;
    case WM_RBUTTONDOWN: ClickActivation(w); Mouse(w, GUIEventRightDown, lparam); return 0;
    case WM_RBUTTONUP: Mouse(w, GUIEventRightUp, lparam); return 0;
    case WM_RBUTTONDBLCLK: ClickActivation(w); Mouse(w, GUIEventRightDoubleClick, lparam); return 0;
    default: return WlDefWindowProc(window, message, wparam, lparam);
    }
}
