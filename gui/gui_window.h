// The gui window record: a ui virtual screen with the gui's bookkeeping
// around it (style, colours, areas, state, the window tree).
#pragma once

#include <cstdint>

#include "gui/gui_scale.h"
#include "ui/ui_menu.h"
#include "ui/ui_screen.h"

enum GUIStyle : uint16_t {
    GUIStyleHScrollEvents = 0x0001,
    GUIStyleVScrollEvents = 0x0002,
    GUIStyleCursor = 0x0004,
    GUIStyleResize = 0x0008,
    GUIStyleMaximise = 0x0010,
    GUIStyleMinimise = 0x0020,
    GUIStyleCloseable = 0x0040,
    GUIStyleSystemMenu = 0x0080,
    GUIStyleFramed = 0x0100,
    GUIStyleDialogClass = 0x0200,
    GUIStyleHidden = 0x0400,
    GUIStyleFontItem = 0x0800,
    GUIStyleNotMain = 0x1000,
    GUIStyleMaximised = 0x2000,
    GUIStyleMinimised = 0x4000,
    GUIStyleNoFrame = 0x8000,
};

enum GUIState : uint16_t {
    GUIStateTitle = 0x0001,
    GUIStateFrame = 0x0002,
    GUIStateUseDirty = 0x0004,
    GUIStateHBar = 0x0008,
    GUIStateVBar = 0x0010,
    GUIStateMaximised = 0x0020,
    GUIStateMinimised = 0x0040,
    GUIStateHRangeSet = 0x0080,
    GUIStateVRangeSet = 0x0100,
    GUIStateNoPaint = 0x0200,
    GUIStateResizing = 0x0400,
    GUIStateDialog = 0x0800,
    GUIStateMain = 0x1000,
    GUIStateKeepChildren = 0x2000,
};

struct GUIStatusLine {
    UIArea area;  // relative to the window
    char *text;
    uint8_t attr;
};

struct GUIWindow;
using GUICallback = bool (*)(GUIWindow *window, int event, void *param);

struct GUIWindow {
    UIVScreen screen;
    uint16_t style;
    uint16_t colourCount;
    uint8_t *colours;
    UIArea use;      // relative to the window's area
    UIArea restore;  // relative to the parent's use area
    UIArea dirty;
    uint16_t state;
    GUICallback callback;
    void *controls;
    void *extra;
    GUIWindow *firstChild;
    GUIWindow *nextSibling;
    GUIWindow *parent;
    GUIWindow *nextWindow;
    GUIStatusLine *statusLine;
    uint8_t fillChar;
    char *iconText;
    void *menuHints;  // the hint tables of its menus
    UIMenuBar *menuBar;  // top-level windows with menus
    UIMenuItem *systemMenu;  // child windows with the system-menu style
    struct UIGadget *vBar;   // null without a vertical scroll bar
    struct UIGadget *hBar;
};

// A framed window draws its border, title line and gadgets itself.
inline bool GUIIsFramed(const GUIWindow *w) {
    return (w->style & GUIStyleFramed) != 0 && (w->style & GUIStyleNoFrame) == 0;
}
