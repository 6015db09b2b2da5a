// The tool bar of the windowed build: bitmap buttons in a window of class
// "WTool", a strip across the top of the owner's frame (fixed) or a small
// captioned top-level window (floating). A press draws the button pressed;
// released over the same button it posts the button's command to the
// owner, released elsewhere it sends nothing. While the mouse is on a
// button its hint shows in the owner's status line. A double click on the
// empty part, or the floating bar's "&Fix Tool Bar", switches between the
// two kinds.
#include "gui/windows/gui_win_tool_bar.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui_events.h"
#include "gui/gui_window_list.h"
#include "gui/windows/gui_win_window.h"
#include "platform/wl/wl_bitmap.h"

namespace {

constexpr const char *kClassName = "WTool";
constexpr uint32_t kClassStyle = 0x080B;  // redraw on sizing, double clicks, saved bits
constexpr uint32_t kFixedStyle = WS_CHILD | WS_BORDER;
constexpr uint32_t kFloatingStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
constexpr int kRecordLong = 0;
constexpr int kBorder = 1;  // the first row and column of buttons from the client's edge
// Around the largest bitmap: its button without a height asked for.
constexpr int kExtraWidth = 4, kExtraHeight = 2 * 1 + 6;
constexpr const char *kFixText = "&Fix Tool Bar";

constexpr WlColour kText = WlRGB(0, 0, 0);
constexpr WlColour kFace = WlRGB(0xC0, 0xC0, 0xC0);
constexpr WlColour kShadow = WlRGB(0x80, 0x80, 0x80);
constexpr WlColour kHighlight = WlRGB(0xFF, 0xFF, 0xFF);

struct Button {
    WlBitmap bitmap;
    uint16_t id;
    std::string hint;
    bool placed = false;
    WlRect rect{};
    bool state = false;  // a toggle button held down
};

struct ToolBar {
    GUIWinRecord *owner = nullptr;
    WlHandle window = 0;
    bool fixed = true;
    int width = 0, height = 0;  // of a button
    WlRect floating{};          // on the screen: left, top, right, bottom
    std::vector<Button> buttons;
    int pressed = -1;      // the button held down
    bool shownDown = false;  // drawn pressed: the mouse is on it
    int hover = -1;        // the button whose hint shows
    bool ignoreMove = false;
    std::string statusBefore;
};
std::vector<std::unique_ptr<ToolBar>> bars;

ToolBar *BarOf(const GUIWinRecord *owner) {
    for (auto &b : bars)
        if (b->owner == owner) return b.get();
    return nullptr;
}

ToolBar *BarOfWindow(WlHandle window) { return reinterpret_cast<ToolBar *>(WlGetWindowLong(window, kRecordLong)); }

int FixedHeight(const ToolBar &t) { return t.height + 2 * kBorder; }

// Buttons from the first: neighbours share an edge; a row that is full
// goes on below, sharing that edge too; a button that no row holds is not
// placed.
void Layout(ToolBar &t) {
    WlRect client{};
    WlGetClientRect(t.window, &client);
    int x = kBorder, y = kBorder;
    for (Button &b : t.buttons) {
        if (x > kBorder && x + t.width > client.right - kBorder) {
            x = kBorder;
            y += t.height - 1;
        }
        b.placed = y + t.height <= client.bottom - kBorder + 1 && x + t.width <= client.right;
        b.rect = WlRect{x, y, x + t.width, y + t.height};
        x += t.width - 1;
    }
}

int ButtonAt(const ToolBar &t, int x, int y) {
    for (size_t i = 0; i < t.buttons.size(); ++i) {
        const WlRect &r = t.buttons[i].rect;
        if (t.buttons[i].placed && x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
    }
    return -1;
}

void Line(WlDC dc, int x1, int y1, int x2, int y2, WlColour c) { WlFillRect(dc, WlRect{x1, y1, x2 + 1, y2 + 1}, c); }

// The face with the bitmap (its top-left pixel's colour showing the face),
// the outline with face-coloured corners, and the raised or pressed edges.
void DrawButton(WlDC dc, const ToolBar &t, const Button &b, bool down) {
    const WlRect &r = b.rect;
    int w = t.width, h = t.height;
    WlFillRect(dc, r, kFace);
    int inset = down ? 3 : 1;
    WlDrawBitmap(dc, b.bitmap, r.left + inset, r.top + inset, w - 4, h - 4, true, kFace);
    int L = r.left, T = r.top, R = r.right - 1, B = r.bottom - 1;
    Line(dc, L, T, R, T, kText);
    Line(dc, L, B, R, B, kText);
    Line(dc, L, T, L, B, kText);
    Line(dc, R, T, R, B, kText);
    for (WlPoint p : {WlPoint{L, T}, WlPoint{R, T}, WlPoint{L, B}, WlPoint{R, B}}) Line(dc, p.x, p.y, p.x, p.y, kFace);
    if (down) {
        Line(dc, L + 1, T + 1, R - 1, T + 1, kShadow);
        Line(dc, L + 1, T + 1, L + 1, B - 1, kShadow);
        Line(dc, L + 2, T + 2, R - 1, T + 2, kFace);
        Line(dc, L + 2, T + 2, L + 2, B - 1, kFace);
    } else {
        Line(dc, L + 1, T + 1, R - 1, T + 1, kHighlight);
        Line(dc, L + 1, T + 1, L + 1, B - 1, kHighlight);
        Line(dc, L + 1, B - 1, R - 1, B - 1, kShadow);
        Line(dc, R - 1, T + 1, R - 1, B - 1, kShadow);
        Line(dc, L + 2, B - 2, R - 2, B - 2, kShadow);
        Line(dc, R - 2, T + 2, R - 2, B - 2, kShadow);
    }
}

void Paint(ToolBar &t) {
    WlRect r;
    WlDC dc = WlBeginPaint(t.window, &r);
    WlFillRect(dc, r, kFace);
    for (size_t i = 0; i < t.buttons.size(); ++i)
        if (t.buttons[i].placed)
            DrawButton(dc, t, t.buttons[i], t.buttons[i].state || (static_cast<int>(i) == t.pressed && t.shownDown));
    WlEndPaint(t.window, dc);
}

// The hint of a button in the owner's status line, and the text it
// covered put back afterwards.
void Hint(ToolBar &t, int button, bool on) {
    GUIWinRecord *top = t.owner;
    if (top->status == 0 || button < 0) return;
    if (on) {
        if (t.hover < 0) t.statusBefore = top->statusText;
        t.hover = button;
        GUIDrawStatusTextWin(top, t.buttons[static_cast<size_t>(button)].hint.c_str());
    } else if (t.hover == button) {
        t.hover = -1;
        GUIDrawStatusTextWin(top, t.statusBefore.c_str());
    }
}

WlResult ToolBarProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam);

bool RegisterClass() {
    return WlClassRegistered(kClassName) || WlRegisterClass(WlClass{kClassName, kClassStyle, ToolBarProc, 8});
}

// Where the owner's client begins on the screen.
WlPoint ClientOrigin(const GUIWinRecord *owner) {
    WlRect frame{}, client{};
    WlGetWindowRect(owner->frame, &frame);
    WlGetWindowRect(owner->client, &client);
    int menu_bar = 0;
    WlRect inside{};
    if (WlGetClientRect(owner->frame, &inside)) menu_bar = (frame.bottom - frame.top) - inside.bottom;
    return WlPoint{frame.left + client.left, frame.top + menu_bar + client.top};
}

bool MakeWindow(ToolBar &t) {
    WlRect frame{};
    WlGetClientRect(t.owner->frame, &frame);
    WlHandle h;
    if (t.fixed) {
        h = WlCreateWindow(kClassName, nullptr, kFixedStyle, 0, 0, frame.right, FixedHeight(t), t.owner->frame, 0, &t);
    } else {
        const WlRect &f = t.floating;
        h = WlCreateWindow(kClassName, WlGetWindowText(t.owner->frame), kFloatingStyle, f.left, f.top, f.right - f.left,
                           f.bottom - f.top, 0, 0, &t);
    }
    if (h == 0) return false;
    if (!t.fixed) {
        WlMenu system = WlGetSystemMenu(h);
        WlAppendMenu(system, MF_SEPARATOR, 0, nullptr);
        WlAppendMenu(system, MF_STRING, kGUIWinFixToolBar, kFixText);
    }
    Layout(t);
    GUIWinPlaceClient(t.owner);
    WlShowWindow(h, SW_SHOWNA);
    return true;
}

void DestroyWindow(ToolBar &t) {
    WlHandle h = t.window;
    if (h == 0) return;
    if (!t.fixed) WlGetWindowRect(h, &t.floating);
    t.window = 0;
    WlSetWindowLong(h, kRecordLong, 0);
    WlDestroyWindow(h);
}

void Free(ToolBar *t) {
    DestroyWindow(*t);
    for (const Button &b : t->buttons) WlDeleteBitmap(b.bitmap);
    bars.erase(std::find_if(bars.begin(), bars.end(), [t](const auto &p) { return p.get() == t; }));
}

void Toggle(ToolBar &t) {
    DestroyWindow(t);
    t.fixed = !t.fixed;
    t.pressed = t.hover = -1;
    GUIWinRecord *owner = t.owner;
    if (!MakeWindow(t)) {
        GUIForgetToolBarWin(owner);
        GUIWinPlaceClient(owner);
        return;
    }
    GUISendEventWin(owner, t.fixed ? GUIEventToolBarFixed : GUIEventFloatingToolBarCreated, nullptr);
}

void Press(ToolBar &t, int x, int y, bool twice) {
    int at = ButtonAt(t, x, y);
    if (at < 0) {
        // Toggling destroys this window: the rest of its message is nobody's.
        if (twice) WlPostMessage(t.window, WM_SYSCOMMAND, kGUIWinFixToolBar, 0);
        return;
    }
    t.pressed = at;
    t.shownDown = true;
    WlInvalidateRect(t.window, nullptr);
    Hint(t, at, true);
}

void Release(ToolBar &t, int x, int y) {
    if (t.pressed < 0) return;
    int held = t.pressed;
    t.pressed = -1;
    t.ignoreMove = true;
    WlInvalidateRect(t.window, nullptr);
    if (ButtonAt(t, x, y) == held) {
        WlHandle target = t.owner->client;
        WlPostMessage(target, WM_COMMAND, t.buttons[static_cast<size_t>(held)].id, 0);
    }
    Hint(t, held, false);
}

void Move(ToolBar &t, int x, int y) {
    if (t.ignoreMove) {
        t.ignoreMove = false;
        return;
    }
    int at = ButtonAt(t, x, y);
    if (t.pressed >= 0) {
        bool down = at == t.pressed;
        if (down != t.shownDown) {
            t.shownDown = down;
            WlInvalidateRect(t.window, nullptr);
        }
        return;
    }
    if (at == t.hover) return;
    Hint(t, t.hover, false);
    Hint(t, at, true);
}

WlResult ToolBarProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    if (message == WM_CREATE) {
        auto *info = reinterpret_cast<WlCreateInfo *>(lparam);
        auto *t = info != nullptr ? static_cast<ToolBar *>(info->param) : nullptr;
        if (t != nullptr) t->window = window;
        WlSetWindowLong(window, kRecordLong, reinterpret_cast<int64_t>(t));
        return 0;
    }
    ToolBar *t = BarOfWindow(window);
    if (t == nullptr) return WlDefWindowProc(window, message, wparam, lparam);
    int x = WlLowWord(lparam), y = WlHighWord(lparam);
    switch (message) {
    case WM_DESTROY: t->window = 0; return 0;
    case WM_SIZE:
        Layout(*t);
        if (!t->fixed) WlGetWindowRect(window, &t->floating);
        WlInvalidateRect(window, nullptr);
        return 0;
    case WM_PAINT: Paint(*t); return 0;
    case WM_ERASEBKGND: WlInvalidateRect(window, nullptr); return 1;
    case WM_LBUTTONDOWN: Press(*t, x, y, false); return 0;
    case WM_LBUTTONDBLCLK: Press(*t, x, y, true); return 0;
    case WM_RBUTTONDBLCLK:
        if (ButtonAt(*t, x, y) < 0) WlPostMessage(window, WM_SYSCOMMAND, kGUIWinFixToolBar, 0);
        return 0;
    case WM_MOUSEMOVE: Move(*t, x, y); return 0;
    case WM_LBUTTONUP: Release(*t, x, y); return 0;
    // Keys belong to the window the user works in.
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (GUIWinRecord *current = GUIGetCurrentWin()) return WlSendMessage(current->client, message, wparam, lparam);
        return 0;
    case WM_SYSCOMMAND:
        if (wparam != kGUIWinFixToolBar) return WlDefWindowProc(window, message, wparam, lparam);
        Toggle(*t);
        return 0;
    case WM_MENUSELECT: {
        const char *hint = wparam == kGUIWinFixToolBar ? "Make the tool bar fixed" : "";
        GUIDrawStatusTextWin(t->owner, hint);
        return 0;
    }
    // Closed by the user: the owner's tool bar goes with its window.
    case WM_CLOSE: {
        GUIWinRecord *owner = t->owner;
        GUICloseToolBarWin(owner);
        GUISendEventWin(owner, GUIEventToolBarClosed, nullptr);
        return 0;
    }
    default: return WlDefWindowProc(window, message, wparam, lparam);
    }
}

// A height in user units gives the button that height less two pixels; one
// too low for the bitmaps (less than 4 pixels) is taken as none.
int ButtonHeight(int height_units, int tallest) {
    int asked = height_units > 0 ? GUIWinToPixelsY(height_units) - 2 : 0;
    return asked >= 4 ? asked : tallest + kExtraHeight;
}

Button *ButtonOf(const GUIWinRecord *window, uint16_t id) {
    ToolBar *t = BarOf(window);
    if (t == nullptr) return nullptr;
    for (Button &b : t->buttons)
        if (b.id == id) return &b;
    return nullptr;
}

}  // namespace

bool GUIToolBarSetStateWin(GUIWinRecord *window, uint16_t id, bool pressed) {
    Button *b = ButtonOf(window, id);
    if (b == nullptr) return false;
    b->state = pressed;
    WlInvalidateRect(BarOf(window)->window, &b->rect);
    return true;
}

bool GUIToolBarStateWin(const GUIWinRecord *window, uint16_t id) {
    const Button *b = ButtonOf(window, id);
    return b != nullptr && b->state;
}

bool GUIToolBarSetBitmapWin(GUIWinRecord *window, uint16_t id, uint32_t bitmap) {
    Button *b = ButtonOf(window, id);
    if (b == nullptr) return false;
    WlDeleteBitmap(b->bitmap);
    b->bitmap = GUIWinLoadBitmap(bitmap);
    WlInvalidateRect(BarOf(window)->window, &b->rect);
    return true;
}

bool GUIToolBarRemoveButtonWin(GUIWinRecord *window, uint16_t id) {
    Button *b = ButtonOf(window, id);
    if (b == nullptr) return false;
    ToolBar &t = *BarOf(window);
    // The button held or hinted may move: neither is any longer.
    if (t.hover >= 0) Hint(t, t.hover, false);
    t.pressed = -1;
    WlDeleteBitmap(b->bitmap);
    t.buttons.erase(t.buttons.begin() + (b - t.buttons.data()));
    Layout(t);
    WlInvalidateRect(t.window, nullptr);
    return true;
}

bool GUIToolBarButtonRectWin(const GUIWinRecord *window, uint16_t id, WlRect *rect) {
    const Button *b = ButtonOf(window, id);
    if (b == nullptr || !b->placed) return false;
    *rect = b->rect;
    return true;
}

WlHandle GUIToolBarWindowWin(const GUIWinRecord *window) {
    const ToolBar *t = BarOf(window);
    return t != nullptr ? t->window : 0;
}

void GUIWinPlaceClient(GUIWinRecord *window) {
    if (window == nullptr || window->frame == 0 || window->client == 0 || window->client == window->frame) return;
    WlRect r{};
    WlGetClientRect(window->frame, &r);
    int top = 0;
    if (ToolBar *t = BarOf(window); t != nullptr && t->fixed && t->window != 0) {
        top = std::min(FixedHeight(*t), r.bottom);
        WlMoveWindow(t->window, 0, 0, r.right, FixedHeight(*t));
    }
    WlMoveWindow(window->client, 0, top, r.right, r.bottom - top);
}

bool GUICreateToolBarWin(GUIWinRecord *window, bool fixed, int height, int count, const GUIToolBarButton *buttons,
                         const GUIRect *floating) {
    if (window == nullptr || window->frame == 0 || window->client == 0 || count <= 0 || buttons == nullptr) return false;
    if (!RegisterClass()) return false;
    GUICloseToolBarWin(window);
    auto bar = std::make_unique<ToolBar>();
    ToolBar &t = *bar;
    t.owner = window;
    t.fixed = fixed;
    int widest = 0, tallest = 0;
    for (int i = 0; i < count; ++i) {
        // A bitmap that does not load leaves an empty face.
        Button b{GUIWinLoadBitmap(buttons[i].bitmap), buttons[i].id, buttons[i].hint != nullptr ? buttons[i].hint : ""};
        int w = 0, h = 0;
        if (WlBitmapSize(b.bitmap, &w, &h)) {
            widest = std::max(widest, w);
            tallest = std::max(tallest, h);
        }
        t.buttons.push_back(b);
    }
    t.width = widest + kExtraWidth;
    t.height = ButtonHeight(height, tallest);
    // The floating window holds the buttons in one row, at most as wide as
    // the owner's client.
    WlRect client{};
    WlGetClientRect(window->frame, &client);
    int row = std::min(count * t.width + 2 * kBorder, std::max(client.right, t.width + 2 * kBorder));
    WlPoint at = ClientOrigin(window);
    if (floating != nullptr) at = WlPoint{GUIWinToPixelsX(floating->x), GUIWinToPixelsY(floating->y)};
    t.floating = WlRect{at.x, at.y, at.x + row, at.y + t.height + 2 * kBorder};
    bars.push_back(std::move(bar));
    if (!MakeWindow(t)) {
        Free(&t);
        GUIWinPlaceClient(window);
        return false;
    }
    GUISendEventWin(window, fixed ? GUIEventToolBarFixed : GUIEventFloatingToolBarCreated, nullptr);
    return true;
}

bool GUICloseToolBarWin(GUIWinRecord *window) {
    ToolBar *t = BarOf(window);
    if (t == nullptr) return false;
    if (t->hover >= 0) Hint(*t, t->hover, false);
    Free(t);
    GUIWinPlaceClient(window);
    return true;
}

void GUIForgetToolBarWin(GUIWinRecord *window) {
    if (ToolBar *t = BarOf(window)) Free(t);
}

bool GUIHasToolBarWin(const GUIWinRecord *window) { return BarOf(window) != nullptr; }
bool GUIIsToolBarFixedWin(const GUIWinRecord *window) {
    const ToolBar *t = BarOf(window);
    return t != nullptr && t->fixed;
}

bool GUIToggleToolBarWin(GUIWinRecord *window) {
    ToolBar *t = BarOf(window);
    if (t == nullptr) return false;
    Toggle(*t);
    return true;
}

// The common interface: only top-level windows with buttons and both
// colour pairs get a bar (the windowed bar draws in the system's colours).
bool GUIToolBarCreate(GUIWindow *w, bool fixed, int height, int count, const GUIToolBarButton *buttons,
                      const GUIColourPair *plain, const GUIColourPair *highlight) {
    if (!GUIToolBarRequestValid(w, count, buttons, plain, highlight)) return false;
    return GUICreateToolBarWin(GUIWinRecordOfWindow(w), fixed, height, count, buttons, nullptr);
}

bool GUIDropToolBar(GUIWindow *w) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    if (!GUICloseToolBarWin(r)) return false;
    GUISendEventWin(r, GUIEventToolBarClosed, nullptr);
    return true;
}

bool GUIHasToolBar(const GUIWindow *w) { return GUIHasToolBarWin(GUIWinRecordOfWindow(w)); }
bool GUIToolBarIsFixed(const GUIWindow *w) { return GUIIsToolBarFixedWin(GUIWinRecordOfWindow(w)); }
