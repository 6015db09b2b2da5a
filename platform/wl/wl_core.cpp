// Windows, classes and the message queue over one X connection.
#include "platform/wl/wl_internal.h"

#include <X11/Xutil.h>
#include <sys/select.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace {

constexpr int kOpenAttempts = 5;
constexpr long kOpenPauseNs = 50 * 1000 * 1000;

struct Timer {
    WlHandle window;
    unsigned id;
    unsigned period;
    uint64_t due;
};

struct Queue {
    std::deque<WlMsg> posted;
    std::vector<Timer> timers;
    std::map<std::string, WlClass> classes;
    bool quit = false;
    int quitCode = 0;
    WlHandle focus = 0;
    unsigned keyState = 0;  // X modifier state of the key message being handled
    int keyVk = 0;
    bool keyPressed = false;
    // The last press, for double clicks.
    WlHandle lastWindow = 0;
    unsigned lastButton = 0;
    Time lastTime = 0;
    int lastX = 0, lastY = 0;
    bool pressTaken = false;  // the bar or a popup took the last press
    bool appActive = false;   // the X input focus is on one of our windows
    unsigned doubleClickMs = kWlDoubleClickMs;
};

WlState state;
Queue queue;

uint64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Client pixels of a window from pixels of its X window.
WlParam ClientPoint(const WlWindow &w, int x, int y) { return WlMakeLong(x, y - WlBarHeight(w)); }

void Post(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    queue.posted.push_back(WlMsg{window, message, wparam, lparam});
}

void SendSize(WlHandle handle) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr) return;
    w->sized = true;
    WlRect client = WlClientOf(*w);
    unsigned kind = w->minimised ? SIZE_MINIMIZED : w->maximised ? SIZE_MAXIMIZED : SIZE_RESTORED;
    w->sizeKind = kind;
    WlSendMessage(handle, WM_SIZE, kind, WlMakeLong(client.right, client.bottom));
    WlRefitMaximised(handle);
}

// A press the layer took itself (a menu's choice, the caption, the menu
// bar, a scroll bar) is no first half of a client's double click.
void TakePress() {
    queue.pressTaken = true;
    queue.lastWindow = 0;
}

// The press's point goes up the chain of parents, in each one's client.
void NotifyParents(WlHandle handle, unsigned button, int x, int y) {
    unsigned message = button == Button1 ? WM_LBUTTONDOWN : button == Button3 ? WM_RBUTTONDOWN
                     : button == Button2 ? WM_MBUTTONDOWN : 0;
    if (message == 0) return;
    for (WlWindow *c = WlFind(handle); c != nullptr && c->parent != 0;) {
        x += c->x;
        y += c->y;
        Post(c->parent, WM_PARENTNOTIFY, message, WlMakeLong(static_cast<unsigned>(x), static_cast<unsigned>(y)));
        c = WlFind(c->parent);
        if (c != nullptr) y += WlBarHeight(*c);
    }
}

void ButtonEvent(const XButtonEvent &e, bool press) {
    // A drag of a window's caption or frame ends at the release.
    if (!press && WlDragRelease(e.x_root, e.y_root)) {
        queue.pressTaken = false;
        return;
    }
    // The release of a press that a menu took is the menu's too.
    if (!press && queue.pressTaken) {
        queue.pressTaken = false;
        WlScrollRelease();
        return;
    }
    if (press && WlPopupTakesPress(e.window, e.x, e.y)) {
        TakePress();
        return;
    }
    WlHandle handle = WlFromX(e.window);
    WlWindow *w = WlFind(handle);
    if (w == nullptr) return;
    if (press && e.button == Button1 && WlDragBegin(handle, e.x, e.y, false)) {
        queue.pressTaken = true;
        return;
    }
    if (press && e.y < WlBarHeight(*w)) {
        if (!WlCaptionPress(handle, e.x, e.y, e.time)) WlBarPress(handle, e.x);
        TakePress();
        return;
    }
    if (press && WlScrollPress(handle, e.x, e.y, e.button)) {
        TakePress();
        return;
    }
    if (press) NotifyParents(handle, e.button, e.x, e.y);
    if (e.button != Button1 && e.button != Button3) return;
    bool left = e.button == Button1;
    unsigned message = left ? (press ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (press ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    if (press) {
        bool twice = queue.lastWindow == handle && queue.lastButton == e.button &&
                     e.time - queue.lastTime < queue.doubleClickMs && std::abs(e.x - queue.lastX) <= kWlDoubleClickSlack &&
                     std::abs(e.y - queue.lastY) <= kWlDoubleClickSlack && (w->cls->style & CS_DBLCLKS);
        if (twice) message = left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
        // A double click ends the pair: a third press starts again.
        queue.lastWindow = twice ? 0 : handle;
        queue.lastButton = e.button;
        queue.lastTime = e.time;
        queue.lastX = e.x;
        queue.lastY = e.y;
    }
    Post(handle, message, 0, ClientPoint(*w, e.x, e.y));
}

void KeyEvent(XKeyEvent &e, bool press) {
    if (WlDragging()) {
        if (press) WlDragKey(WlVirtualKey(&e));
        return;
    }
    if (WlPopupOpen()) {
        if (press) WlPopupKey(WlVirtualKey(&e));
        return;
    }
    WlHandle target = queue.focus != 0 && WlIsWindow(queue.focus) ? queue.focus : WlFromX(e.window);
    if (target == 0) return;
    int vk = WlVirtualKey(&e);
    if (vk == 0) return;
    bool alt = (e.state & Mod1Mask) != 0 || vk == 18;
    unsigned message = alt ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP);
    // The modifier state travels with the message: it is read back while
    // the message is handled.
    Post(target, message, static_cast<WlParam>(vk), WlParam(e.state) << 32 | (press ? 1u : 0u));
}

// Whether the X focus is on one of our windows now: asked of the server,
// so that focus leaving one of our windows for another is no change.
bool FocusIsOurs() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(state.display, &focus, &revert);
    return focus != None && focus != PointerRoot && WlFromX(focus) != 0;
}

void FocusEvent(const XFocusChangeEvent &e) {
    // A grab (a popup's, the window manager's) lends the keyboard for a
    // while; focus moving inside a window is no change of program.
    if (e.mode == NotifyGrab || e.mode == NotifyUngrab || e.detail == NotifyInferior) return;
    bool active = FocusIsOurs();
    if (active == queue.appActive) return;
    queue.appActive = active;
    for (size_t i = 0; i < state.windows.size(); ++i)
        if (state.windows[i].live && state.windows[i].parent == 0)
            Post(static_cast<WlHandle>(i + 1), WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

// A top-level window moved by the window manager (or anyone else) keeps
// its place on the screen: a synthetic notice gives root coordinates, a
// real one the place in whatever parent a window manager put it in, so
// that one is asked of the server.
void NoteScreenPlace(WlWindow &w, const XConfigureEvent &c) {
    if (c.send_event) {
        w.x = c.x;
        w.y = c.y;
        return;
    }
    int x = 0, y = 0;
    Window child = 0;
    if (XTranslateCoordinates(state.display, w.xid, RootWindow(state.display, state.screen), 0, 0, &x, &y, &child)) {
        w.x = x;
        w.y = y;
    }
}

void HandleX(XEvent &e) {
    switch (e.type) {
    case Expose:
        if (e.xexpose.count == 0) {
            WlPopupExpose(e.xexpose.window);
            WlInvalidateRect(WlFromX(e.xexpose.window), nullptr);
        }
        break;
    case ButtonPress: ButtonEvent(e.xbutton, true); break;
    case ButtonRelease: ButtonEvent(e.xbutton, false); break;
    case MotionNotify: {
        if (WlDragMotion(e.xmotion.x_root, e.xmotion.y_root)) break;
        if (WlPopupMotion(e.xmotion.window, e.xmotion.y)) break;
        WlHandle handle = WlFromX(e.xmotion.window);
        if (WlScrollDrag(handle, e.xmotion.x, e.xmotion.y)) break;
        WlDragHover(handle, e.xmotion.x, e.xmotion.y, (e.xmotion.state & (Button1Mask | Button3Mask)) != 0);
        if (WlWindow *w = WlFind(handle)) Post(handle, WM_MOUSEMOVE, 0, ClientPoint(*w, e.xmotion.x, e.xmotion.y));
        break;
    }
    case FocusIn:
    case FocusOut: FocusEvent(e.xfocus); break;
    case KeyPress: KeyEvent(e.xkey, true); break;
    case KeyRelease: KeyEvent(e.xkey, false); break;
    case ConfigureNotify: {
        WlHandle handle = WlFromX(e.xconfigure.window);
        WlWindow *w = WlFind(handle);
        if (w == nullptr) break;
        bool resized = w->width != e.xconfigure.width || w->height != e.xconfigure.height;
        if (w->parent == 0) NoteScreenPlace(*w, e.xconfigure);
        w->width = e.xconfigure.width;
        w->height = e.xconfigure.height;
        if (resized) SendSize(handle);
        break;
    }
    case ClientMessage:
        if (static_cast<Atom>(e.xclient.data.l[0]) == state.deleteAtom) Post(WlFromX(e.xclient.window), WM_CLOSE, 0, 0);
        break;
    default: break;
    }
}

void ReadXEvents() {
    while (state.display && XPending(state.display)) {
        XEvent e;
        XNextEvent(state.display, &e);
        HandleX(e);
    }
}

bool NextTimer(WlMsg *msg, uint64_t now, int *wait_ms) {
    *wait_ms = -1;
    for (Timer &t : queue.timers) {
        if (t.due <= now) {
            t.due = now + t.period;
            *msg = WlMsg{t.window, WM_TIMER, t.id, 0};
            return true;
        }
        int left = static_cast<int>(t.due - now);
        if (*wait_ms < 0 || left < *wait_ms) *wait_ms = left;
    }
    return false;
}

bool NextPaint(WlMsg *msg) {
    for (size_t i = 0; i < state.windows.size(); ++i) {
        if (state.windows[i].live && state.windows[i].needsPaint && state.windows[i].visible) {
            *msg = WlMsg{static_cast<WlHandle>(i + 1), WM_PAINT, 0, 0};
            return true;
        }
    }
    return false;
}

// A request about a window that went away meanwhile (focus on a window
// being unmapped, say) is no reason to end the program.
int IgnoreError(Display *, XErrorEvent *) { return 0; }

}  // namespace

WlState &WlGlobal() { return state; }

WlWindow *WlFind(WlHandle window) {
    if (window == 0 || window > state.windows.size() || !state.windows[window - 1].live) return nullptr;
    return &state.windows[window - 1];
}

WlHandle WlFromX(Window xid) {
    for (size_t i = 0; i < state.windows.size(); ++i)
        if (state.windows[i].live && state.windows[i].xid == xid) return static_cast<WlHandle>(i + 1);
    return 0;
}

bool WlOpen() {
    if (state.display != nullptr) return true;
    // A server resets as its last client leaves and refuses connections for
    // that moment: a program started just then tries again.
    for (int attempt = 0; attempt < kOpenAttempts && state.display == nullptr; ++attempt) {
        if (attempt > 0) {
            timespec pause{0, kOpenPauseNs};
            nanosleep(&pause, nullptr);
        }
        state.display = XOpenDisplay(nullptr);
    }
    if (state.display == nullptr) return false;
    state.screen = DefaultScreen(state.display);
    XSetErrorHandler(IgnoreError);
    // The rendering extension's record is set up before Xft's, so that at
    // the close Xft's hook (which frees the glyphs of the fonts it still
    // caches) runs while that record is still there. The other way round
    // the freeing sets the record up again on the closing connection, and
    // a later connection at the same address takes it over with its codes
    // freed: wrong requests, then an abort or a hang.
    int render_event, render_error;
    XRenderQueryExtension(state.display, &render_event, &render_error);
    state.font = XftFontOpenName(state.display, state.screen, "DejaVu Sans Mono:size=10");
    if (state.font == nullptr) {
        XCloseDisplay(state.display);
        state.display = nullptr;
        return false;
    }
    state.deleteAtom = XInternAtom(state.display, "WM_DELETE_WINDOW", False);
    return true;
}

void WlClose() {
    if (state.display == nullptr) return;
    WlPopupClose();
    for (size_t i = state.windows.size(); i > 0; --i)
        if (state.windows[i - 1].live && state.windows[i - 1].parent == 0) WlDestroyWindow(static_cast<WlHandle>(i));
    if (state.xcursor) XFreeCursor(state.display, state.xcursor);
    XftFontClose(state.display, state.font);
    WlCloseFallbackFonts();
    XCloseDisplay(state.display);
    // Fontconfig's caches go too, so that a program ends with nothing held.
    FcFini();
    state = WlState{};
    queue = Queue{};
}

int WlScreenWidth() { return state.display ? DisplayWidth(state.display, state.screen) : 0; }
int WlScreenHeight() { return state.display ? DisplayHeight(state.display, state.screen) : 0; }

bool WlRegisterClass(const WlClass &cls) {
    if (cls.name == nullptr || cls.proc == nullptr || WlClassRegistered(cls.name)) return false;
    queue.classes[cls.name] = cls;
    return true;
}

bool WlClassRegistered(const char *name) { return queue.classes.count(name) != 0; }

WlHandle WlCreateWindow(const char *class_name, const char *title, uint32_t style, int x, int y, int width,
                        int height, WlHandle parent, WlMenu menu, void *param) {
    if (state.display == nullptr) return 0;
    auto found = queue.classes.find(class_name ? class_name : "");
    if (found == queue.classes.end()) return 0;
    WlWindow *parent_window = WlFind(parent);
    if (parent != 0 && parent_window == nullptr) return 0;
    WlWindow w;
    w.live = true;
    w.cls = &found->second;
    w.className = found->first;
    w.title = title ? title : "";
    w.parent = parent;
    w.style = style;
    w.menu = menu;
    w.x = x;
    w.y = y;
    w.width = width > 0 ? width : 1;
    w.height = height > 0 ? height : 1;
    w.extra.assign(static_cast<size_t>(found->second.extraBytes), 0);
    Window xparent = parent_window ? parent_window->xid : RootWindow(state.display, state.screen);
    // Child windows sit below the parent's menu bar, in client coordinates.
    int xy = parent_window ? w.y + WlBarHeight(*parent_window) : w.y;
    XSetWindowAttributes attrs{};
    attrs.background_pixel = WhitePixel(state.display, state.screen);
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                       KeyReleaseMask | StructureNotifyMask;
    w.xid = XCreateWindow(state.display, xparent, w.x, xy, static_cast<unsigned>(w.width),
                          static_cast<unsigned>(w.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWBackPixel | CWEventMask, &attrs);
    if (parent_window == nullptr) {
        XSelectInput(state.display, w.xid, attrs.event_mask | FocusChangeMask);
        WlApplyCursor(w);
        XStoreName(state.display, w.xid, w.title.c_str());
        XSetWMProtocols(state.display, w.xid, &state.deleteAtom, 1);
    }
    state.windows.push_back(std::move(w));
    WlHandle handle = static_cast<WlHandle>(state.windows.size());
    state.dumpDirty = true;
    WlCreateInfo info{param, title, x, y, width, height};
    if (WlSendMessage(handle, WM_CREATE, 0, reinterpret_cast<WlParam>(&info)) == -1) {
        WlDestroyWindow(handle);
        return 0;
    }
    if (style & WS_VISIBLE) WlShowWindow(handle, SW_SHOWNA);
    return handle;
}

bool WlDestroyWindow(WlHandle handle) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr) return false;
    WlSendMessage(handle, WM_DESTROY, 0, 0);
    if (WlWindow *gone = WlFind(handle)) {
        WlDestroyMenu(gone->systemMenu);
        gone->systemMenu = 0;
    }
    for (size_t i = 0; i < state.windows.size(); ++i)
        if (state.windows[i].live && state.windows[i].parent == handle) WlDestroyWindow(static_cast<WlHandle>(i + 1));
    w = WlFind(handle);  // the table may have grown
    if (w == nullptr) return true;
    if (w->draw) XftDrawDestroy(w->draw);
    XDestroyWindow(state.display, w->xid);
    XFlush(state.display);
    w->live = false;
    w->extra.clear();
    w->painted.clear();
    if (queue.focus == handle) queue.focus = 0;
    WlDragForget(handle);
    std::erase_if(queue.timers, [handle](const Timer &t) { return t.window == handle; });
    std::erase_if(queue.posted, [handle](const WlMsg &m) { return m.window == handle; });
    state.dumpDirty = true;
    return true;
}

bool WlIsWindow(WlHandle window) { return WlFind(window) != nullptr; }

void WlSetControlId(WlHandle window, unsigned id) {
    if (WlWindow *w = WlFind(window)) w->controlId = id;
}

unsigned WlGetControlId(WlHandle window) {
    WlWindow *w = WlFind(window);
    return w != nullptr ? w->controlId : 0;
}

WlHandle WlWindowFromPoint(WlHandle window, int x, int y) {
    WlWindow *w = WlFind(window);
    WlRect client = w != nullptr ? WlClientOf(*w) : WlRect{};
    if (w == nullptr || x < 0 || y < 0 || x >= client.right || y >= client.bottom) return 0;
    // Later children lie above earlier ones.
    for (size_t i = state.windows.size(); i > 0; --i) {
        const WlWindow &c = state.windows[i - 1];
        if (!c.live || !c.visible || c.parent != window) continue;
        if (x < c.x || y < c.y || x >= c.x + c.width || y >= c.y + c.height) continue;
        WlHandle inner = WlWindowFromPoint(static_cast<WlHandle>(i), x - c.x, y - c.y - WlBarHeight(c));
        return inner != 0 ? inner : static_cast<WlHandle>(i);
    }
    return window;
}

void WlShowWindow(WlHandle handle, int how) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr) return;
    if (how == SW_MINIMIZE && w->parent == 0) {
        XIconifyWindow(state.display, w->xid, state.screen);
        w->minimised = true;
    } else if (how == SW_MINIMIZE) {
        WlMinimiseChild(handle);
    } else if (how == SW_HIDE) {
        XUnmapWindow(state.display, w->xid);
        w->visible = false;
    } else {
        // A top-level window comes back from the window manager's icon as it
        // was; a child from its caption, or any window from its maximised
        // size, to the size it had before.
        if (how == SW_RESTORE && w->parent == 0 && w->minimised) w->minimised = false;
        else if (how == SW_RESTORE) WlRestore(handle);
        w = WlFind(handle);
        if (w == nullptr) return;
        if (how == SW_MAXIMIZE) {
            WlMaximise(handle);
            w = WlFind(handle);
            if (w == nullptr) return;
        }
        XMapWindow(state.display, w->xid);
        w->visible = true;
        w->needsPaint = true;
        if (how == SW_SHOWNORMAL) WlSetFocus(handle);
        else if (w->parent == 0 && queue.focus != 0) XSetInputFocus(state.display, w->xid, RevertToParent, CurrentTime);
        if (!w->sized) SendSize(handle);
    }
    state.dumpDirty = true;
}

WlHandle WlGetParent(WlHandle window) {
    WlWindow *w = WlFind(window);
    return w ? w->parent : 0;
}

WlRect WlClientOf(const WlWindow &w) {
    int width = w.width - ((w.style & WS_VSCROLL) ? kWlScrollBarSize : 0);
    int height = w.height - WlBarHeight(w) - ((w.style & WS_HSCROLL) ? kWlScrollBarSize : 0);
    return WlRect{0, 0, std::max(width, 0), std::max(height, 0)};
}

bool WlGetClientRect(WlHandle window, WlRect *rect) {
    WlWindow *w = WlFind(window);
    if (w == nullptr) return false;
    *rect = WlClientOf(*w);
    return true;
}

bool WlGetWindowRect(WlHandle window, WlRect *rect) {
    WlWindow *w = WlFind(window);
    if (w == nullptr) return false;
    *rect = WlRect{w->x, w->y, w->x + w->width, w->y + w->height};
    return true;
}

void WlMoveWindow(WlHandle handle, int x, int y, int width, int height) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr) return;
    WlWindow *p = WlFind(w->parent);
    width = width > 0 ? width : 1;
    height = height > 0 ? height : 1;
    bool moved = w->x != x || w->y != y;
    unsigned kind = w->minimised ? SIZE_MINIMIZED : w->maximised ? SIZE_MAXIMIZED : SIZE_RESTORED;
    // Only a change is told: a move alone sends no WM_SIZE.
    bool resized = !w->sized || w->width != width || w->height != height || w->sizeKind != kind;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    XMoveResizeWindow(state.display, w->xid, x, p ? y + WlBarHeight(*p) : y, static_cast<unsigned>(w->width),
                      static_cast<unsigned>(w->height));
    // WM_MOVE gives where the client now starts in the parent's client.
    if (moved) WlSendMessage(handle, WM_MOVE, 0, WlMakeLong(static_cast<unsigned>(x), static_cast<unsigned>(y + WlBarHeight(*w))));
    if (resized) SendSize(handle);
    state.dumpDirty = true;
}

void WlSetWindowText(WlHandle handle, const char *title) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr) return;
    w->title = title ? title : "";
    if (w->parent == 0) XStoreName(state.display, w->xid, w->title.c_str());
    else if (w->visible) WlDrawCaption(*w);
    state.dumpDirty = true;
}

const char *WlGetWindowText(WlHandle handle) {
    WlWindow *w = WlFind(handle);
    return w ? w->title.c_str() : "";
}

void WlRaiseWindow(WlHandle handle) {
    WlWindow *w = WlFind(handle);
    if (w == nullptr) return;
    XRaiseWindow(state.display, w->xid);
    state.dumpDirty = true;
}

int64_t WlGetWindowLong(WlHandle window, int offset) {
    WlWindow *w = WlFind(window);
    if (w == nullptr || offset < 0 || static_cast<size_t>(offset) + 8 > w->extra.size()) return 0;
    int64_t value;
    std::memcpy(&value, w->extra.data() + offset, sizeof value);
    return value;
}

void WlSetWindowLong(WlHandle window, int offset, int64_t value) {
    WlWindow *w = WlFind(window);
    if (w == nullptr || offset < 0 || static_cast<size_t>(offset) + 8 > w->extra.size()) return;
    std::memcpy(w->extra.data() + offset, &value, sizeof value);
}

const char *WlGetClassName(WlHandle window) {
    WlWindow *w = WlFind(window);
    return w ? w->className.c_str() : "";
}

WlHandle WlGetFocus() { return queue.focus; }

bool WlAppActive() { return queue.appActive; }

void WlSetFocus(WlHandle window) {
    WlWindow *w = WlFind(window);
    if (w == nullptr) return;
    bool moved = queue.focus != window;
    queue.focus = window;
    // A window given the focus is active again, whatever it was drawn as.
    for (WlWindow *a = w; a != nullptr; a = WlFind(a->parent)) a->captionInactive = false;
    if (moved) WlRedrawCaptions();
    // The X focus goes to the top-level window; its keys reach the focus.
    WlWindow *top = w;
    while (top->parent != 0 && WlFind(top->parent)) top = WlFind(top->parent);
    if (top->visible) XSetInputFocus(state.display, top->xid, RevertToParent, CurrentTime);
    WlSendMessage(window, WM_SETFOCUS, 0, 0);
}

bool WlGetMessage(WlMsg *msg) {
    for (;;) {
        WlCheckEndSession();
        ReadXEvents();
        if (!queue.posted.empty()) {
            *msg = queue.posted.front();
            queue.posted.pop_front();
            return msg->message != WM_QUIT;
        }
        if (queue.quit) {
            queue.quit = false;
            *msg = WlMsg{0, WM_QUIT, static_cast<WlParam>(queue.quitCode), 0};
            return false;
        }
        int wait_ms = -1;
        if (NextPaint(msg) || NextTimer(msg, NowMs(), &wait_ms)) return true;
        WlWriteDump();
        if (state.display == nullptr) return false;
        XFlush(state.display);
        // Flushing may have read events into Xlib's queue, where select
        // would never see them.
        if (XEventsQueued(state.display, QueuedAlready) > 0) continue;
        int fd = ConnectionNumber(state.display), session = WlSessionFd();
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        if (session >= 0) FD_SET(session, &fds);
        timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
        select(std::max(fd, session) + 1, &fds, nullptr, nullptr, wait_ms < 0 ? nullptr : &tv);
    }
}

bool WlPeekMessage(WlMsg *msg) {
    ReadXEvents();
    if (!queue.posted.empty()) {
        *msg = queue.posted.front();
        return true;
    }
    if (queue.quit) {
        *msg = WlMsg{0, WM_QUIT, static_cast<WlParam>(queue.quitCode), 0};
        return true;
    }
    if (NextPaint(msg)) return true;
    for (const Timer &t : queue.timers) {
        if (t.due <= NowMs()) {
            *msg = WlMsg{t.window, WM_TIMER, t.id, 0};
            return true;
        }
    }
    // Nothing waits: the queue is dry, as when WlGetMessage would block.
    WlWriteDump();
    if (state.display) XFlush(state.display);
    return false;
}

int WlDropMessages(WlHandle window, unsigned first, unsigned last) {
    if (state.display == nullptr) return 0;
    // The round trip brings in every event the server holds for us.
    XSync(state.display, False);
    ReadXEvents();
    auto inside = [window](WlHandle h) {
        for (; h != 0; h = WlGetParent(h))
            if (h == window) return true;
        return false;
    };
    auto before = queue.posted.size();
    std::erase_if(queue.posted, [&](const WlMsg &m) { return m.message >= first && m.message <= last && inside(m.window); });
    return static_cast<int>(before - queue.posted.size());
}

WlResult WlDispatchMessage(const WlMsg &msg) {
    bool key = msg.message >= WM_KEYDOWN && msg.message <= WM_SYSKEYUP;
    if (key) {
        queue.keyState = static_cast<unsigned>(msg.lparam >> 32);
        queue.keyVk = static_cast<int>(msg.wparam);
        queue.keyPressed = (msg.lparam & 1) != 0;
    }
    // A held scroll arrow's repeat is the layer's own timer.
    if (msg.message == WM_TIMER && msg.wparam == kWlScrollRepeatTimer && WlScrollRepeat(msg.window)) return 0;
    WlResult r = WlSendMessage(msg.window, msg.message, msg.wparam, msg.lparam);
    if (msg.message == WM_PAINT) {
        // A procedure that did not paint still leaves the window valid.
        if (WlWindow *w = WlFind(msg.window)) w->needsPaint = false;
    }
    return r;
}

void WlPostMessage(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    Post(window, message, wparam, lparam);
}

WlResult WlSendMessage(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    WlWindow *w = WlFind(window);
    if (w == nullptr) return 0;
    WlProc proc = w->cls->proc;
    return proc(window, message, wparam, lparam);
}

void WlPostQuitMessage(int code) {
    queue.quit = true;
    queue.quitCode = code;
}

WlResult WlDefWindowProc(WlHandle window, unsigned message, WlParam wparam, WlParam) {
    switch (message) {
    // An Alt key that the window did not take opens its menu.
    case WM_SYSKEYDOWN:
        if (!WlSystemMenuKey(window, static_cast<int>(wparam))) WlMenuKeyOpen(window, static_cast<int>(wparam));
        return 0;
    case WM_QUERYENDSESSION: return 1;
    case WM_NCACTIVATE:
        if (WlWindow *w = WlFind(window)) {
            w->captionInactive = wparam == 0;
            if (w->visible) WlDrawCaption(*w);
            state.dumpDirty = true;
        }
        return 1;
    case WM_SYSCOMMAND: WlSystemCommand(window, static_cast<unsigned>(wparam)); return 0;
    // A press on a caption brings the window to the front with the focus.
    case WM_NCLBUTTONDOWN:
        WlRaiseWindow(window);
        WlSetFocus(window);
        return 0;
    case WM_CLOSE: WlDestroyWindow(window); return 0;
    case WM_PAINT: {
        WlRect r;
        WlEndPaint(window, WlBeginPaint(window, &r));
        return 0;
    }
    default: return 0;
    }
}

bool WlSetTimer(WlHandle window, unsigned id, unsigned ms) {
    if (!WlIsWindow(window) || ms == 0) return false;
    WlKillTimer(window, id);
    queue.timers.push_back(Timer{window, id, ms, NowMs() + ms});
    return true;
}

void WlKillTimer(WlHandle window, unsigned id) {
    std::erase_if(queue.timers, [&](const Timer &t) { return t.window == window && t.id == id; });
}

void WlSetDoubleClickTime(unsigned ms) { queue.doubleClickMs = ms == 0 ? kWlDoubleClickMs : ms; }

unsigned WlGetDoubleClickTime() { return queue.doubleClickMs; }

uint16_t WlGetKeyState(int vk) {
    unsigned mask = 0;
    switch (vk) {
    case 16: mask = ShiftMask; break;
    case 17: mask = ControlMask; break;
    case 18: mask = Mod1Mask; break;
    case 20: {
        // The lock state is the one before this key: a press of Caps Lock
        // itself shows the key down with the old toggle.
        uint16_t s = (queue.keyState & LockMask) ? kWlKeyToggled : 0;
        if (queue.keyVk == 20 && queue.keyPressed) s |= kWlKeyDown;
        return s;
    }
    default: return (queue.keyVk == vk && queue.keyPressed) ? kWlKeyDown : 0;
    }
    bool down = (queue.keyState & mask) != 0 || (queue.keyVk == vk && queue.keyPressed);
    return down ? kWlKeyDown : 0;
}
