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
    bool needsPaint = false;
    bool sized = false;  // a WM_SIZE went out for the current size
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
    std::vector<WlWindow> windows;  // handle n is windows[n - 1]
    std::vector<WlMenuRecord> menus;
    bool dumpDirty = true;
};

WlState &WlGlobal();
WlWindow *WlFind(WlHandle window);
WlHandle WlFromX(Window xid);
WlMenuRecord *WlFindMenu(WlMenu menu);
// The height of the menu bar at the top of a window, 0 without a menu.
int WlBarHeight(const WlWindow &w);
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
void WlFill(XftDraw *draw, int x, int y, int width, int height, WlColour colour);
void WlWriteDump();
// A menu or dialog text as drawn: the "&" that marks a mnemonic is dropped.
std::string WlShownText(const std::string &text);
