// Start-up, the two window classes, creation, closing, the current window
// and the message loop of the windowed build.
#include "gui/windows/gui_win.h"

#include "gui/gui.h"
#include "gui/gui_services.h"
#include "gui/gui_window_menu.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Runs the windowed build from start to exit and keeps the one list of its windows. GUIMainWin
// opens the window system, registers the classes, calls the application to create its windows and
// then dispatches messages until the last one is gone. Each window has a GUIWinRecord, which is
// passed through WlCreateWindow and found again from a handle by GUIWinRecordOf. The shared layer
// holds the live count, the current window and the list, whose front is the window last made
// current. When the count falls back to zero a quit message is posted, which ends the loop.
constexpr const char *kClassName = "GUIClass";
constexpr const char *kDialogClassName = "GUIDialogClass";
constexpr int kWindowExtraBytes = 12;
// Positions and sizes are given in ten-thousandths of the screen: 5000 across on a screen 1024
// pixels wide is pixel 512.
constexpr int kUnitsAcross = 10000;

struct Layer {
    int live = 0;
    bool quitPosted = false;
    bool firstInstance = true;
    GUIWinRecord *current = nullptr;
    GUIWinRecord *head = nullptr;  // front to back
};

Layer layer;
GUIWinMessageFilter message_filter = nullptr;
const GUIWinCreate *creating = nullptr;  // the window whose creation runs

}  // namespace

// Runs while WlCreateWindow is still busy, so it takes the menu items from creating, not from the
// record. False means that a system menu was wanted but none exists; a window that wants none
// answers true.
bool GUIWinSetUpSystemMenu(GUIWinRecord *w) {
    if (!(w->style & GUIWinSystemMenu)) return true;
    WlMenu system = WlGetSystemMenu(w->outer);
    if (system == 0) return false;
    GUIWinMDISystemMenu(w);
    if (!(w->style & GUIWinCloseable)) WlEnableMenuItem(system, SC_CLOSE, false);
    GUIWinAddFontItem(w);
    const GUIWinCreate *create = creating;
    // A child window gets no menu bar from GUICreateWindowWin, so its items go at the end of its
    // system menu. The test is the reverse of the one there, which keeps a menu from appearing in
    // both places.
    if (create != nullptr && w->parent != nullptr && !(w->style & GUIWinPopup) && create->menuCount > 0 &&
        create->menu != nullptr) {
        WlAppendMenu(system, MF_SEPARATOR, 0, nullptr);
        GUIAppendItemsWin(system, create->menu, create->menuCount);
    }
    return true;
}

// An empty text counts as missing, so the caller's own wording is used for both.
const char *GUIWinText(unsigned id, const char *otherwise) {
    const char *text = GUIGetString(id);
    return text != nullptr && *text != '\0' ? text : otherwise;
}

void GUIWinSetMessageFilter(GUIWinMessageFilter filter) { message_filter = filter; }
bool GUIWinCallMessageFilter(WlHandle window, unsigned message, WlParam wparam, WlParam lparam, WlResult *result) {
    return message_filter != nullptr && message_filter(window, message, wparam, lparam, result);
}

// Appends in table order and calls itself for submenus. An item not shown is skipped whole, with
// its children and its hint.
void GUIAppendItemsWin(WlMenu menu, const GUIMenuItem *items, int count, std::map<uint16_t, WlMenu> *popups) {
    for (int i = 0; i < count; ++i) {
        const GUIMenuItem &item = items[i];
        if (item.style & GUIMenuNotShown) continue;
        if (item.style & GUIMenuSeparator) {
            WlAppendMenu(menu, MF_SEPARATOR, 0, "");
        } else if (item.childCount > 0 || (item.style & GUIMenuWindowList)) {
            // The window list's popup is one even while it lists nothing.
            WlMenu popup = WlCreateMenu();
            // The same map goes down to the children, so popups at every depth are recorded by
            // item id; a later popup with the same id replaces the earlier one.
            if (item.childCount > 0) GUIAppendItemsWin(popup, item.children, item.childCount, popups);
            uint32_t flags = MF_POPUP | ((item.style & GUIMenuGreyed) ? MF_GRAYED : 0);
            WlAppendMenu(menu, flags, popup, item.label);
            if (popups != nullptr) (*popups)[item.id] = popup;
        } else {
            uint32_t flags = (item.style & GUIMenuGreyed) ? MF_GRAYED : MF_STRING;
            if (item.style & GUIMenuChecked) flags |= MF_CHECKED;
            WlAppendMenu(menu, flags, item.id, item.label);
        }
        GUIWinRememberHint(item.id, item.hint);
    }
}

WlMenu GUIMenuFromItemsWin(const GUIMenuItem *items, int count, std::map<uint16_t, WlMenu> *popups) {
    WlMenu menu = WlCreateMenu();
    GUIAppendItemsWin(menu, items, count, popups);
    return menu;
}

void GUITrackPopupWin(GUIWinRecord *window, WlMenu menu, int x, int y) {
    if (window != nullptr) WlTrackPopupMenu(menu, window->client, x, y);
}

void GUIEnableMenuItemWin(WlMenu menu, uint16_t id, bool enabled) { WlEnableMenuItem(menu, id, enabled); }
void GUICheckMenuItemWin(WlMenu menu, uint16_t id, bool checked) { WlCheckMenuItem(menu, id, checked); }

// The product is formed in 64 bits so that large units cannot overflow, and the division drops the
// fraction. A round trip can therefore lose a unit: at 1024 pixels, 333 units give 34 pixels, and
// 34 pixels give 332 units.
int GUIWinToPixelsX(int units) { return static_cast<int>(int64_t(units) * WlScreenWidth() / kUnitsAcross); }
int GUIWinToPixelsY(int units) { return static_cast<int>(int64_t(units) * WlScreenHeight() / kUnitsAcross); }
// A screen width of zero gives 0 instead of a division by zero.
int GUIWinToUnitsX(int pixels) { return WlScreenWidth() ? static_cast<int>(int64_t(pixels) * kUnitsAcross / WlScreenWidth()) : 0; }
int GUIWinToUnitsY(int pixels) { return WlScreenHeight() ? static_cast<int>(int64_t(pixels) * kUnitsAcross / WlScreenHeight()) : 0; }

bool GUIInitWin(uint16_t, uint8_t) { return true; }

// A kind outside 0 to 2 gives the arrow.
int GUISetCursorWin(int kind) {
    static const int shapes[] = {IDC_ARROW, IDC_WAIT, IDC_CROSS};
    return WlSetCursor(kind >= 0 && kind < 3 ? shapes[kind] : IDC_ARROW);
}

void GUIRestoreCursorWin(int cursor) { WlSetCursor(cursor); }

int GUIMainWin(int, char **, void (*app_main)()) {
    // Clears the count, the list and the quit mark, so it must come before anything that creates a
    // window.
    layer = Layer{};
    if (!WlOpen()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    // The signals that end a session ask the windows first (their close
    // queries), then end the loop.
    WlEndSessionOnSignals();
    // The window list asks for MDI mode whenever the application turns it on.
    GUISetWindowListNotice(GUIWinSetMDIMode);
    // The notice covers later changes only; this call takes over the setting as it stands now.
    GUIWinSetMDIMode(GUIWindowListEnabled());
    int result = 0;
    // A second instance finds the classes of the first.
    layer.firstInstance = !WlClassRegistered(kClassName);
    if (layer.firstInstance) {
        bool ok = WlRegisterClass(WlClass{kClassName, CS_DBLCLKS, GUIWINDOWPROC, kWindowExtraBytes}) &&
                  WlRegisterClass(WlClass{kDialogClassName, CS_PARENTDC, GUIWINDOWPROC, kWindowExtraBytes});
        // Without its classes no window can be created, so the application is not started at all.
        if (!ok) app_main = nullptr;
    }
    if (app_main) app_main();
    if (layer.live == 0 && !layer.quitPosted) WlPostQuitMessage(0);
    // An application that leaves no window open never enters the loop, and the result stays 0.
    if (layer.live != 0) result = GUIMessageLoopWin();
    WlClose();
    return result;
}

// Returns null when the window cannot be made, with the record already freed. The record's outer
// and client handles are not set here but are in use as soon as WlCreateWindow returns, so the
// creation itself has to fill them in.
GUIWinRecord *GUICreateWindowWin(const GUIWinCreate &create, GUIWinRecord *parent) {
    auto *w = new GUIWinRecord;
    w->parent = parent;
    uint32_t style = 0;
    WlHandle parent_handle = 0;
    bool popup = (create.style & GUIWinPopup) != 0;
    if (parent) {
        parent_handle = parent->client;
        if (!popup) style = WS_CHILD | WS_CLIPSIBLINGS;
    } else if (!popup) {
        // Only a window with neither a parent nor the popup style gets this mark, by which
        // GUIGetMainWindowWin finds the main window.
        w->state |= GUIWinTopFrame;
    }
    w->style = create.style;
    w->scroll = create.scroll;
    w->callback = create.callback;
    w->extra = create.extra;
    w->colours = create.colours;
    w->colourCount = create.colourCount;
    if ((parent == nullptr || popup) && create.menuCount > 0) w->menu = GUIMenuFromItemsWin(create.menu, create.menuCount, &w->popups);
    if (!(create.style & GUIWinNoFrame)) {
        if (create.title) {
            style |= WS_CAPTION;
            w->state |= GUIWinHasCaption;
        } else {
            style |= WS_BORDER;
        }
    }
    if (create.style & GUIWinResizable) style |= WS_THICKFRAME;
    // Bit 1 asks for the bar across and bit 2 for the upright one, so a scroll of 3 gives both.
    if (create.scroll & 1) style |= WS_HSCROLL;
    if (create.scroll & 2) style |= WS_VSCROLL;
    if (w->state & GUIWinHasCaption) {
        if (create.style & GUIWinMaximiseBox) style |= WS_MAXIMIZEBOX;
        if (create.style & GUIWinMinimiseBox) style |= WS_MINIMIZEBOX;
        if (create.style & GUIWinSystemMenu) style |= WS_SYSMENU;
    } else {
        // Without a caption there is no place for these boxes. They must leave the record's style
        // before the creation, or GUIWinSetUpSystemMenu would look for a system menu the window
        // was not given.
        w->style &= static_cast<uint16_t>(~(GUIWinMaximiseBox | GUIWinMinimiseBox | GUIWinSystemMenu));
    }
    if (popup) style |= WS_POPUP;
    const char *cls = (create.style & GUIWinDialogLike) ? kDialogClassName : kClassName;
    // The system menu is set up inside the creation, from these items.
    const GUIWinCreate *outer_creation = creating;
    creating = &create;
    WlHandle h = WlCreateWindow(cls, create.title, style, GUIWinToPixelsX(create.x), GUIWinToPixelsY(create.y),
                                GUIWinToPixelsX(create.width), GUIWinToPixelsY(create.height), parent_handle,
                                w->menu, w);
    // Put back, not cleared, because a window created during another's creation must leave the
    // outer one its own items.
    creating = outer_creation;
    if (h == 0) {
        WlDestroyMenu(w->menu);
        delete w;
        return nullptr;
    }
    if (!(create.style & GUIWinHidden)) {
        WlShowWindow(w->outer, SW_SHOWNA);
        if (w->client != w->outer) WlShowWindow(w->client, SW_SHOWNA);
    }
    return w;
}

// The client shares the frame's record and fills its client area, whose right and bottom serve as
// width and height because the rectangle starts at 0, 0.
WlHandle GUIWinCreateClient(GUIWinRecord *window, WlHandle frame) {
    WlRect r;
    WlGetClientRect(frame, &r);
    return WlCreateWindow(kClassName, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, r.right, r.bottom, frame, 0, window);
}

// With a null window, closes every window that has no parent and is not already closing.
void GUICloseWindowWin(GUIWinRecord *window) {
    if (window != nullptr) {
        if (!WlIsWindow(window->client)) return;
        // The mark is set before the window is asked. The walk below starts again from the head
        // each time, and would ask a window that refuses to close for ever without it.
        window->state |= GUIWinClosing;
        bool child_or_popup = window->parent != nullptr || (window->style & GUIWinPopup);
        // A child or popup is destroyed outright while other windows live; a main window, or the
        // last one of any kind, gets WM_CLOSE and can answer it.
        if (layer.live > 1 && child_or_popup) WlDestroyWindow(window->outer);
        else WlSendMessage(window->outer, WM_CLOSE, 0, 0);
        return;
    }
    for (GUIWinRecord *w = layer.head; w != nullptr;) {
        if ((w->state & GUIWinClosing) || WlGetParent(w->outer) != 0) {
            w = w->next;
            continue;
        }
        GUICloseWindowWin(w);
        // Closing may have unlinked and freed this record and others, so no saved next pointer can
        // be used.
        w = layer.head;
    }
}

bool GUISendEventWin(GUIWinRecord *window, int event, void *param) {
    return window && window->callback ? window->callback(window, event, param) : false;
}

void GUIMakeCurrentWin(GUIWinRecord *window) {
    if (window == nullptr || window == layer.current) return;
    if (layer.current) GUISendEventWin(layer.current, GUIEventNotCurrent, nullptr);
    // A true answer keeps the window from becoming current.
    if (GUISendEventWin(window, GUIEventCurrent, nullptr)) return;
    // Taken out before it goes in front: a window already at the head would otherwise become its
    // own next. With A, B, C listed, making C current gives C, A, B.
    GUIWinUnlink(window);
    window->next = layer.head;
    layer.head = window;
    // Set before the focus moves, so that a nested call for the same window returns at the first
    // test.
    layer.current = window;
    WlSetFocus(window->client);
    GUIWinBecameCurrent(window);
}

GUIWinRecord *GUIGetCurrentWin() { return layer.current; }

GUIWinRecord *GUIGetMainWindowWin() {
    for (GUIWinRecord *w = layer.head; w != nullptr; w = w->next)
        if (w->state & GUIWinTopFrame) return w;
    return nullptr;
}

namespace {

constexpr unsigned kTextCouldNotOpen = 8;

void Show(GUIWinRecord *w, int how) {
    if (w == nullptr) return;
    WlHandle shown = w->shownFrame != 0 ? w->shownFrame : w->outer;
    // The window is gone; the user is told only if some window has the focus to own the message
    // box.
    if (!WlIsWindow(shown)) {
        WlHandle focus = WlGetFocus();
        if (focus != 0) WlMessageBox(focus, GUIWinText(kTextCouldNotOpen, "Could Not Open Window"), "", MB_ICONEXCLAMATION);
        return;
    }
    w->style &= static_cast<uint16_t>(~GUIWinHidden);
    WlShowWindow(shown, how);
    if (w->client != shown) WlShowWindow(w->client, SW_SHOWNA);
    WlInvalidateRect(w->client, nullptr);
}

}  // namespace

void GUIShowWindowWin(GUIWinRecord *w) { Show(w, SW_SHOWNORMAL); }
void GUIShowWindowNoActivateWin(GUIWinRecord *w) { Show(w, SW_SHOWNA); }
bool GUIIsFirstInstanceWin() { return layer.firstInstance; }

// Throws away all messages undispatched until the quit arrives, which is left in msg for the
// caller.
void GUIWaitForQuitWin(WlMsg *msg) {
    while (WlGetMessage(msg)) {
    }
}

// Keys are dropped for the outermost ancestor of the current window, so the climb through the
// parents comes first.
void GUIDropKeyInputWin() {
    if (layer.current == nullptr) return;
    WlHandle top = layer.current->outer;
    while (WlGetParent(top) != 0) top = WlGetParent(top);
    WlDropMessages(top, WM_KEYFIRST, WM_KEYLAST);
}

void GUIDropPendingInput() { GUIDropKeyInputWin(); }

GUIWinRecord *GUIWinFirst() { return layer.head; }

// Also forgets the window as the current one. A window not in the list is no error, but its next
// pointer is cleared, so a walk must read next before unlinking.
void GUIWinUnlink(GUIWinRecord *window) {
    if (layer.current == window) layer.current = nullptr;
    for (GUIWinRecord **p = &layer.head; *p != nullptr; p = &(*p)->next) {
        if (*p == window) {
            *p = window->next;
            break;
        }
    }
    window->next = nullptr;
}

// A new window goes to the back, and linking it twice changes nothing; GUIMakeCurrentWin is what
// brings it forward.
void GUIWinLink(GUIWinRecord *window) {
    GUIWinRecord **p = &layer.head;
    while (*p != nullptr) {
        if (*p == window) return;
        p = &(*p)->next;
    }
    *p = window;
    window->next = nullptr;
}

void GUIWinCountWindow(int delta) {
    layer.live += delta;
    if (delta < 0 && layer.live == 0) {
        WlPostQuitMessage(0);
        // Tells GUIMainWin that the quit is already posted, so that it does not post a second one.
        layer.quitPosted = true;
    }
}

GUIWinRecord *GUIWinRecordOf(WlHandle window) {
    return reinterpret_cast<GUIWinRecord *>(WlGetWindowLong(window, kGUIWinRecordLong));
}

int GUIMessageLoopWin() {
    WlMsg msg;
    while (WlGetMessage(&msg)) WlDispatchMessage(msg);
    // The loop ends on the quit message, whose wparam is the exit code GUIMainWin returns.
    return static_cast<int>(msg.wparam);
}
