// A small message-based window layer on Xlib and Xft: window classes and
// procedures, one message queue, timers, menu bars with popups, painting
// with a font and colours, and the keyboard as virtual keys. Windows are
// numbered handles; every X window of the layer belongs to one of them.
//
// For tests the layer writes a dump of its window tree and of the texts and
// fills painted since each window's last paint began to the file named by
// WL_DUMP, each time the queue runs dry.
#pragma once

#include <cstdint>
#include <string>

using WlHandle = uint32_t;  // a window; 0 is none
using WlMenu = uint32_t;    // a menu; 0 is none
using WlParam = uint64_t;
using WlResult = int64_t;
using WlColour = uint32_t;  // 0x00BBGGRR

constexpr WlColour WlRGB(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
constexpr WlParam WlMakeLong(unsigned lo, unsigned hi) { return (lo & 0xFFFF) | (WlParam(hi & 0xFFFF) << 16); }
constexpr int WlLowWord(WlParam p) { return static_cast<int16_t>(p & 0xFFFF); }
constexpr int WlHighWord(WlParam p) { return static_cast<int16_t>((p >> 16) & 0xFFFF); }

enum WlMessage : unsigned {
    WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
    WM_SETFOCUS = 0x0007, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUERYENDSESSION = 0x0011, WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014, WM_ENDSESSION = 0x0016, WM_GETMINMAXINFO = 0x0024,
    WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
    WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115,
    WM_INITMENUPOPUP = 0x0117,
    WM_MENUSELECT = 0x011F, WM_MOUSEMOVE = 0x0200, WM_NCLBUTTONDOWN = 0x00A1,
    WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
};

// The program gaining (wparam 1) or losing (0) the X input focus, sent to
// each of its top-level windows; focus moving between its own windows or
// taken by a grab does not count. WM_NCACTIVATE draws a window's caption
// active (wparam 1, while it holds the focus) or inactive (0).
constexpr unsigned WM_ACTIVATEAPP = 0x001C, WM_NCACTIVATE = 0x0086;
bool WlAppActive();

// A press of the left, right or middle button on a child window's client
// tells each window it lies in, parent first, before the child hears of
// it: WM_PARENTNOTIFY with the button's message in wparam and the point in
// that window's client in lparam. A child window may carry a control id.
constexpr unsigned WM_PARENTNOTIFY = 0x0210, WM_MBUTTONDOWN = 0x0207, WM_VKEYTOITEM = 0x002E;
void WlSetControlId(WlHandle window, unsigned id);
unsigned WlGetControlId(WlHandle window);  // 0 for none
// The innermost visible window under a point of a window's client (the
// window itself when no child is there; 0 outside it).
WlHandle WlWindowFromPoint(WlHandle window, int x, int y);

// Class and window styles the layer acts on.
constexpr uint32_t CS_DBLCLKS = 0x0008;
constexpr uint32_t CS_PARENTDC = 0x0080;
constexpr uint32_t WS_CHILD = 0x40000000, WS_POPUP = 0x80000000, WS_VISIBLE = 0x10000000,
                   WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_THICKFRAME = 0x00040000,
                   WS_CLIPSIBLINGS = 0x04000000, WS_SYSMENU = 0x00080000, WS_HSCROLL = 0x00100000,
                   WS_VSCROLL = 0x00200000, WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000;

// SW_MINIMIZE asks the window manager to iconify a top-level window; a
// child window becomes its caption alone along the bottom of its parent.
// SW_MAXIMIZE fills the screen or the parent's client (and keeps filling it
// as the parent's size changes); SW_RESTORE gives back the size and place
// from before either and shows the window as SW_SHOWNA does. WM_SIZE tells
// which (SIZE_ in wparam).
enum WlShow { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_MAXIMIZE = 3, SW_MINIMIZE = 6, SW_SHOWNA = 8, SW_RESTORE = 9 };
enum WlSizeKind { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
bool WlIsIconic(WlHandle window);
bool WlIsZoomed(WlHandle window);

// The system menu of a window with WS_SYSMENU (made on first use, so an
// application may add its own items): Restore, Minimize, Maximize and
// Close, greyed by the window's state and boxes. Its choices arrive as
// WM_SYSCOMMAND; the default procedure carries out the SC_ commands. It
// opens from a child's caption box, by Alt+Space for a top-level window
// and Alt+Minus for a child window.
constexpr unsigned SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;
WlMenu WlGetSystemMenu(WlHandle window);

// Key state bits of WlGetKeyState.
constexpr uint16_t kWlKeyDown = 0x8000;
constexpr uint16_t kWlKeyToggled = 0x0001;

using WlProc = WlResult (*)(WlHandle window, unsigned message, WlParam wparam, WlParam lparam);

struct WlClass {
    const char *name;
    uint32_t style;
    WlProc proc;
    int extraBytes;
};

struct WlMsg {
    WlHandle window;
    unsigned message;
    WlParam wparam;
    WlParam lparam;
};

struct WlPoint {
    int x, y;
};

struct WlRect {
    int left, top, right, bottom;
};

// WM_GETMINMAXINFO's lparam points at the limits a window is sized in
// when its frame is dragged; the procedure may change them.
struct WlMinMaxInfo {
    WlPoint reserved, maxSize, maxPosition, minTrackSize, maxTrackSize;
};

// The creation parameter arrives as lparam of WM_CREATE.
struct WlCreateInfo {
    void *param;
    const char *title;
    int x, y, width, height;
};

// Connection. False when no X server answers.
bool WlOpen();
void WlClose();
int WlScreenWidth();
int WlScreenHeight();

bool WlRegisterClass(const WlClass &cls);
bool WlClassRegistered(const char *name);
WlHandle WlCreateWindow(const char *class_name, const char *title, uint32_t style, int x, int y, int width,
                        int height, WlHandle parent, WlMenu menu, void *param);
bool WlDestroyWindow(WlHandle window);
bool WlIsWindow(WlHandle window);
void WlShowWindow(WlHandle window, int how);
WlHandle WlGetParent(WlHandle window);
bool WlGetClientRect(WlHandle window, WlRect *rect);
// Where the window lies in its parent's client (on the screen for a top window).
bool WlGetWindowRect(WlHandle window, WlRect *rect);
void WlMoveWindow(WlHandle window, int x, int y, int width, int height);
// The place a window has in the normal state (as WlGetWindowRect gives it):
// where it is, or, minimised or maximised, where a restore puts it. Placed
// while minimised or maximised, only that place changes; otherwise the
// window moves as by WlMoveWindow.
bool WlGetRestoredRect(WlHandle window, WlRect *rect);
void WlPlaceWindow(WlHandle window, int x, int y, int width, int height);
void WlSetWindowText(WlHandle window, const char *title);
const char *WlGetWindowText(WlHandle window);  // "" for no window
// Brings a window to the top of its siblings.
void WlRaiseWindow(WlHandle window);
int64_t WlGetWindowLong(WlHandle window, int offset);
void WlSetWindowLong(WlHandle window, int offset, int64_t value);
const char *WlGetClassName(WlHandle window);
WlHandle WlGetFocus();
void WlSetFocus(WlHandle window);

// The queue. WlGetMessage blocks and answers false for WM_QUIT.
bool WlGetMessage(WlMsg *msg);
// True when WlGetMessage would return at once (the message it would give
// is copied, nothing is removed); false when the queue is dry.
bool WlPeekMessage(WlMsg *msg);
// Removes every pending message from first to last (inclusive) of a window
// and of the windows inside it; what the X server has already sent is read
// in first. Answers how many were removed.
constexpr unsigned WM_KEYFIRST = WM_KEYDOWN, WM_KEYLAST = 0x0108;
int WlDropMessages(WlHandle window, unsigned first, unsigned last);
WlResult WlDispatchMessage(const WlMsg &msg);
void WlPostMessage(WlHandle window, unsigned message, WlParam wparam, WlParam lparam);
WlResult WlSendMessage(WlHandle window, unsigned message, WlParam wparam, WlParam lparam);
void WlPostQuitMessage(int code);
WlResult WlDefWindowProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam);
bool WlSetTimer(WlHandle window, unsigned id, unsigned ms);
void WlKillTimer(WlHandle window, unsigned id);
// The state of a virtual key as of the key message being handled.
uint16_t WlGetKeyState(int vk);

// Menus: a bar or a popup holds items; an item with a submenu opens it.
constexpr uint32_t MF_STRING = 0x0000, MF_GRAYED = 0x0001, MF_CHECKED = 0x0008, MF_POPUP = 0x0010, MF_SEPARATOR = 0x0800;
WlMenu WlCreateMenu();
bool WlAppendMenu(WlMenu menu, uint32_t flags, uintptr_t id_or_submenu, const char *text);
bool WlSetMenu(WlHandle window, WlMenu menu);
WlMenu WlGetMenu(WlHandle window);
void WlDestroyMenu(WlMenu menu);
// Greys or checks the item of that id in the menu or its submenus; false
// when there is none.
bool WlEnableMenuItem(WlMenu menu, uintptr_t id, bool enabled);
// Removes every item (and destroys the submenus).
void WlClearMenu(WlMenu menu);
bool WlCheckMenuItem(WlMenu menu, uintptr_t id, bool checked);
// The item of that command at the menu's own level gets a new command and
// text, keeping its place and flags; false when there is none.
bool WlModifyMenu(WlMenu menu, uintptr_t id, uintptr_t new_id, const char *text);
// Opens a menu as a popup at a point of the window's client; its choice
// posts WM_COMMAND to the window. Before any popup opens, its owner gets
// WM_INITMENUPOPUP with the menu (the bar's and this one) to prepare it.
// While a popup is open, the item under the pointer goes to the owner as
// WM_MENUSELECT with its id (0 for none, and when the popup closes).
void WlTrackPopupMenu(WlMenu menu, WlHandle owner, int x, int y);
// True while a popup menu is open.
bool WlPopupOpen();

// Painting. A drawing context lives from WlBeginPaint to WlEndPaint.
using WlDC = uint32_t;
WlDC WlBeginPaint(WlHandle window, WlRect *dirty);
void WlEndPaint(WlHandle window, WlDC dc);
void WlInvalidateRect(WlHandle window, const WlRect *rect);
void WlSetTextColor(WlDC dc, WlColour colour);
void WlSetBkColor(WlDC dc, WlColour colour);
WlColour WlGetTextColor(WlDC dc);
WlColour WlGetBkColor(WlDC dc);
void WlTextOut(WlDC dc, int x, int y, const char *text, int length);
void WlFillRect(WlDC dc, const WlRect &rect, WlColour colour);
// The font's cell: average width and line height in pixels.
void WlTextMetrics(int *char_width, int *char_height);

// A modal message box with buttons of its kind; answers the id of the
// button chosen (IDCANCEL for Escape when there is a Cancel button), 0
// when it cannot open.
constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                   MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20,
                   MB_ICONEXCLAMATION = 0x30, MB_ICONINFORMATION = 0x40, MB_SYSTEMMODAL = 0x1000;
enum WlButtonId { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
int WlMessageBox(WlHandle owner, const char *text, const char *caption, uint32_t type);

// Scroll bars of a window with WS_VSCROLL or WS_HSCROLL: a strip along the
// right or bottom edge outside the client. A click on an arrow, a page area
// or the thumb sends WM_VSCROLL or WM_HSCROLL with the code in the low word
// of wparam (and, for the thumb codes, the position in the high word): the
// window moves the position itself with WlSetScrollPos. Each press ends with
// SB_ENDSCROLL at its release. The wheel scrolls the vertical bar by lines.
enum WlScrollCode : unsigned {
    SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
    SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8,
};
enum WlScrollAxis { SB_HORZ = 0, SB_VERT = 1 };
constexpr int kWlScrollBarSize = 16;  // pixels across a bar
// A range whose maximum is not above its minimum disables the bar. The
// position is kept inside the range; false for a window without the bar.
bool WlSetScrollRange(WlHandle window, int axis, int minimum, int maximum);
bool WlSetScrollPos(WlHandle window, int axis, int position);
int WlGetScrollPos(WlHandle window, int axis);
bool WlGetScrollRange(WlHandle window, int axis, int *minimum, int *maximum);

// The same bar drawn by a control inside its own window (a dialog's list):
// painted into a rectangle of the client while painting, and a press in
// it told apart. Vertical bars only.
struct WlScrollState {
    int minimum = 0, maximum = 0, position = 0;
};
void WlPaintScrollBar(WlDC dc, const WlRect &rect, const WlScrollState &bar);
// The code of a press at y in the bar (SB_THUMBTRACK on the thumb);
// SB_ENDSCROLL on a disabled bar.
unsigned WlScrollBarHit(const WlRect &rect, const WlScrollState &bar, int y);
// From the thumb's top to y, for a drag that holds the thumb where it was
// taken; and the position the thumb shows with its top at y.
int WlScrollThumbOffset(const WlRect &rect, const WlScrollState &bar, int y);
int WlScrollThumbPosition(const WlRect &rect, const WlScrollState &bar, int y);
// The same for a bar across the foot of a control (a list wider than its
// well), x taking the place of y.
void WlPaintScrollBarAcross(WlDC dc, const WlRect &rect, const WlScrollState &bar);
unsigned WlScrollBarHitAcross(const WlRect &rect, const WlScrollState &bar, int x);
int WlScrollThumbOffsetAcross(const WlRect &rect, const WlScrollState &bar, int x);
int WlScrollThumbPositionAcross(const WlRect &rect, const WlScrollState &bar, int x);

// A held arrow or page area repeats: the first time after a delay, then
// at the shorter period while the button stays down over the same part.
// A window's own bars repeat by themselves (their WM_TIMER never reaches
// the procedure). A control's bar is held from its press (WlHoldBar with
// the code it hit), the pointer kept in `x` and `y` as it moves; at each of
// the control window's WM_TIMER, WlHeldBarRepeats says whether to take
// the code again; the release lets it go.
constexpr unsigned kWlScrollRepeatTimer = 0xFFFF5C00u;
constexpr unsigned kWlScrollRepeatDelayMs = 400, kWlScrollRepeatMs = 50;
struct WlHeldBar {
    WlHandle window = 0;  // 0: nothing held
    unsigned code = SB_ENDSCROLL;
    int x = 0, y = 0;
};
void WlHoldBar(WlHeldBar *held, WlHandle window, unsigned code, int x, int y);
bool WlHeldBarRepeats(WlHeldBar *held, WlParam timer, const WlRect &rect, const WlScrollState &bar);
void WlReleaseBar(WlHeldBar *held);

// The 3-D look of controls, drawn while painting: a raised face (a
// button, filled), a sunken well's border (an edit field, a list) and an
// etched line round a group.
enum WlEdge { kWlEdgeRaised, kWlEdgeSunken, kWlEdgeEtched };
void WlDrawEdge(WlDC dc, const WlRect &rect, WlEdge edge);

// Mnemonics: the lower-case letter after the single "&" of a menu or
// dialog text ("&&" is an "&"), and the letter or digit of a virtual key,
// lower case; 0 for none.
char WlMnemonicOf(const char *text);
char WlKeyLetter(int vk);
// A menu or dialog text as drawn: the "&" that marks a mnemonic is dropped
// ("&&" shows one "&").
std::string WlShownText(const std::string &text);

// A push button drawn while painting: the raised face with its label
// centred, the "&" dropped and the mnemonic's letter underlined.
void WlDrawButton(WlDC dc, const WlRect &rect, const char *label, WlColour ink, WlColour face);

// The end of the session: once asked for, SIGTERM or SIGHUP to the program
// asks every top-level window WM_QUERYENDSESSION (the default answers 1,
// agreed); then each gets WM_ENDSESSION with wparam 1 when all agreed, and
// the queue's WM_QUIT (code 0) follows, or wparam 0 and the program goes
// on. False when the handlers cannot be set.
bool WlEndSessionOnSignals();

// The pointer's shape over every window of the layer; answers the one it
// replaces.
constexpr int IDC_ARROW = 32512, IDC_WAIT = 32514, IDC_CROSS = 32515;
int WlSetCursor(int cursor);

// The longest time between two presses of a double click, in ms (0 puts
// back the layer's own).
void WlSetDoubleClickTime(unsigned ms);
unsigned WlGetDoubleClickTime();

// The system beep.
void WlMessageBeep();
