// What the parts of the window layer share: the X connection, the window
// and menu tables, and what each window has painted (for the dump).
#pragma once

#include "platform/wl/wl.h"

#include <X11/Xlib.h>
#include <X11/Xft/Xft.h>

#include <string>
#include <vector>

struct WlPainted {
    bool fill;  // a filled rectangle, else a text
    int x, y, width, height;
    WlColour fg, bg;
    std::string text;
};

struct WlWindow {
    bool live = false;
    Window xid = 0;
    XftDraw *draw = nullptr;
    const WlClass *cls = nullptr;
    std::string className;
    std::string title;
    WlHandle parent = 0;
    uint32_t style = 0;
    WlMenu menu = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool minimised = false;  // iconified with SW_MINIMIZE, until shown again
    bool maximised = false;
    WlRect restored{};       // x, y, width, height before a minimise or maximise
    WlMenu systemMenu = 0;
    uint32_t font = 0;  // a WlFont its paints begin in; 0 the layer's
    bool needsPaint = false;
    bool sized = false;  // a WM_SIZE went out for the current size
    unsigned controlId = 0;
    bool captionInactive = false;  // WM_NCACTIVATE drew it inactive (the program lost the X focus)
    unsigned sizeKind = SIZE_RESTORED;  // the kind that WM_SIZE told
    WlScrollState scroll[2];  // SB_HORZ, SB_VERT
    std::vector<uint8_t> extra;
    std::vector<WlPainted> painted;
};

struct WlMenuItem {
    uint32_t flags;
    uintptr_t id;
    WlMenu submenu;
    std::string text;
    int left = 0, right = 0;  // on a bar, where the item is drawn
};

struct WlMenuRecord {
    bool live = false;
    std::vector<WlMenuItem> items;
};

struct WlState {
    Display *display = nullptr;
    int screen = 0;
    XftFont *font = nullptr;
    Atom deleteAtom = 0;
    int cursor = IDC_ARROW;
    Cursor xcursor = 0;  // 0: the X server's own arrow
    std::vector<WlWindow> windows;  // handle n is windows[n - 1]
    std::vector<WlMenuRecord> menus;
    bool dumpDirty = true;
};

WlState &WlGlobal();
WlWindow *WlFind(WlHandle window);
WlHandle WlFromX(Window xid);
WlMenuRecord *WlFindMenu(WlMenu menu);
// What lies above the client: a top-level window's menu bar, a child
// window's drawn caption (0 without either).
int WlBarHeight(const WlWindow &w);
int WlMenuBarHeight(const WlWindow &w);
int WlCaptionHeight(const WlWindow &w);
// The caption of a child window with WS_CAPTION: its system-menu box, the
// title (active while the focus is in the window) and the minimise and
// maximise boxes; a press there is the caption's (true).
void WlDrawCaption(WlWindow &w);
void WlRedrawCaptions();
// The focus is in the window or one of its children.
bool WlCaptionActive(WlHandle window);
// Two presses within this time are a double click.
constexpr unsigned kWlDoubleClickMs = 500;  // until WlSetDoubleClickTime
// The window a drawing context paints, null outside a paint.
struct WlWindow;
WlWindow *WlPaintingWindow(WlDC dc);
// Pixels the second press of a double click may lie from the first: a
// quick press elsewhere (a thumb, then a line) is a click of its own.
constexpr int kWlDoubleClickSlack = 4;
bool WlCaptionPress(WlHandle window, int x, int y, Time time);
// Opens the window's system menu under its box (or its top-left corner).
void WlOpenSystemMenu(WlHandle window);
// The system commands a window's default procedure carries out.
void WlSystemCommand(WlHandle window, unsigned command);
// Maximised children follow their parent's new size.
void WlRefitMaximised(WlHandle parent);
// Alt+Space and Alt+Minus open a system menu (true).
bool WlSystemMenuKey(WlHandle focus, int vk);
void WlMinimiseChild(WlHandle window);
void WlMaximise(WlHandle window);
void WlRestore(WlHandle window);
// A popup whose choices go out as WM_SYSCOMMAND, at window pixels.
void WlTrackSystemMenu(WlMenu menu, WlHandle owner, int x, int y);
void WlDrawBar(WlWindow &w);
// A press in the bar (x in window pixels); true when it was taken.
bool WlBarPress(WlHandle window, int x);
// The open popup menu, if any, takes presses, keys and exposures first.
bool WlPopupTakesPress(Window xid, int x, int y);
bool WlPopupOpen();
void WlPopupClose();
void WlPopupExpose(Window xid);
// Pointer motion over the open popup; true when it was the popup's.
bool WlPopupMotion(Window xid, int y);
// Keys of the menus: a letter opens the bar item of that mnemonic (Alt
// held); while a popup is open every key is its: arrows move the hot item
// and across the bar, Return and a mnemonic letter take an item.
bool WlMenuKeyOpen(WlHandle window, int vk);
bool WlPopupKey(int vk);
void WlDumpMenus(FILE *out, WlMenu menu, int depth);
void WlDumpPopup(FILE *out);
int WlVirtualKey(XKeyEvent *event);
XftDraw *WlDrawOf(WlWindow &w);
XRenderColor WlRenderColour(WlColour colour);
// Texts are UTF-8 (a byte that begins no valid sequence stands for itself),
// drawn and measured with a fallback font for characters the layer's font
// lacks (wl_text.cpp).
void WlDrawText(XftDraw *draw, int x, int y, const std::string &text, WlColour colour);
int WlTextWidth(const std::string &text);
void WlCloseFallbackFonts();
// The same in a font of the caller's, its characters' fallbacks of its size.
void WlDrawTextIn(XftDraw *draw, XftFont *base, int x, int y, const std::string &text, WlColour colour);
int WlTextWidthIn(XftFont *base, const std::string &text);
// A text's advance in a font whose glyphs may be turned (y grows down),
// and the text drawn from a point of its base line.
struct WlAdvance {
    int x, y;
};
WlAdvance WlTextAdvanceIn(XftFont *base, const std::string &text);
void WlDrawTextFrom(XftDraw *draw, XftFont *base, int x, int y, const std::string &text, WlColour colour);
// A text drawn in a font of the layer's making at (x, y), the top left of
// its cell, over the background colour, with the font's underline,
// strike-out, width and turn; *length and *height the run's extent along
// and across its base line (wl_font.cpp).
void WlDrawFontText(XftDraw *draw, uint32_t font, int x, int y, const std::string &text, WlColour fg, WlColour bg,
                    int *length, int *height);
// The size a font was made at, in pixels.
double WlFontPixels(XftFont *font);
// The Xft font of a WlFont (the layer's own for 0 or a deleted one), and
// the fonts made for programs closed with the layer (wl_font.cpp).
XftFont *WlXftFontOf(uint32_t font);
void WlCloseCreatedFonts();
void WlFill(XftDraw *draw, int x, int y, int width, int height, WlColour colour);
// A painter of filled rectangles: the layer's own parts draw straight to
// a window, controls through their paint's context.
struct WlPainter {
    void (*fill)(void *context, int x, int y, int width, int height, WlColour colour);
    void *context;
};
// A raised (or, pressed, sunken) box of the 3-D look, filled with the face.
void WlBevel(const WlPainter &painter, const WlRect &r, bool raised);
WlPainter WlWindowPainter(WlWindow &w);
WlPainter WlDCPainter(WlDC dc);
void WlWriteDump();
// The end-of-session signals: the descriptor the queue waits on beside the
// X connection (-1 when not asked for), and the round of questions once
// one arrived.
int WlSessionFd();
void WlCheckEndSession();
// The pointer's shape for a new top-level window, and the dump's line.
void WlApplyCursor(WlWindow &w);
void WlDumpCursor(FILE *out);
// The client's size: the window less its menu bar and scroll bars.
WlRect WlClientOf(const WlWindow &w);
// The window's scroll bars: drawn after its client painted; a press
// there is the bar's (true) and its drags and release follow it.
void WlDrawScrollBars(WlWindow &w);
bool WlScrollPress(WlHandle window, int x, int y, unsigned button);
bool WlScrollDrag(WlHandle window, int x, int y);
bool WlScrollRelease();
// The repeat timer of a held arrow or page area of the window's own bar: true
// when it was the bar's.
bool WlScrollRepeat(WlHandle window);
void WlDumpScroll(FILE *out, const WlWindow &w, int depth);
// The pixel strips of a bar of window pixels: false without that bar.
bool WlScrollStrip(const WlWindow &w, int axis, WlRect *strip);
// Dragging a child window: its caption moves it, the frame of one with
// WS_THICKFRAME sizes it (wl_drag.cpp). A press at window pixels begins
// one (on the caption, or on the frame's edges); the pointer's motion
// and release in root pixels follow it; a key while it lasts is its
// (Escape puts the window back).
bool WlDragBegin(WlHandle window, int x, int y, bool caption);
bool WlDragMotion(int root_x, int root_y);
bool WlDragRelease(int root_x, int root_y);
bool WlDragKey(int vk);
bool WlDragging();
// Over a sizing frame's edge the pointer shows the size cursor.
void WlDragHover(WlHandle window, int x, int y, bool button_down);
// The size cursor gives way to the program's own shape (the hourglass).
void WlDragHoverOff();
void WlDragForget(WlHandle window);
void WlDumpDrag(FILE *out);
