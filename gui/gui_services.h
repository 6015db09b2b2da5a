// Small services of the gui library: the tool bar, hot spots, lending the
// screen to something else, the pick list, and what character mode cannot
// do (fonts) answered with fixed results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/gui_menu.h"
#include "gui/gui_scale.h"
#include "gui/gui_window.h"

struct GUIToolBarButton {
    const char *text;
    uint32_t bitmap;  // used by the windowed build only
    uint16_t id;
    const char *hint;
};

// Only top-level windows get a tool bar (a second replaces the first).
// Fixed, its buttons are menu-bar items "text!"; floating, a row of
// buttons in a child window "Floating Toolbar" that a double click or its
// "&Fix Toolbar" command (id 1) turns into the fixed kind.
bool GUIToolBarCreate(GUIWindow *w, bool fixed, int height, int count, const GUIToolBarButton *buttons,
                      const GUIColourPair *plain, const GUIColourPair *highlight);
// What both builds ask of a tool bar before making one.
inline bool GUIToolBarRequestValid(const GUIWindow *w, int count, const GUIToolBarButton *buttons,
                                   const GUIColourPair *plain, const GUIColourPair *highlight) {
    return w != nullptr && w->parent == nullptr && count > 0 && buttons != nullptr && plain != nullptr &&
           highlight != nullptr;
}
bool GUIDropToolBar(GUIWindow *w);
// A window being destroyed: its tool bar is forgotten without events.
void GUIToolBarForget(GUIWindow *w);
bool GUIHasToolBar(const GUIWindow *w);
bool GUIToolBarIsFixed(const GUIWindow *w);
// The floating tool bar's window, null for none or a fixed one.
GUIWindow *GUIToolBarWindow(const GUIWindow *w);
// A fixed tool bar's menu items out of the menu bar and back (around a
// menu bar being rebuilt).
void GUIToolBarTakeOut(GUIWindow *w);
void GUIToolBarPutBack(GUIWindow *w);

struct GUIHotSpotSource {
    uint32_t bitmap;  // used by the windowed build only
    const char *text;
};
bool GUIHotSpotTableSet(int count, const GUIHotSpotSource *spots);
int GUIHotSpotCount();
// Hot spot n (from 1) in user units; false outside 1..count.
bool GUITableRect(int n, GUIPoint *size);
void GUIHotSpotDraw(GUIWindow *w, int n, int row, int16_t x, int colour);

void GUIScreenLendBegin();
void GUIScreenLendEnd();
void GUIDropPendingInput();

// A modal list of count entries from the routine, the current one chosen;
// the index chosen or -1.
int GUIPickList(const char *title, int count, const char *(*text)(void *data, int i), void *data, int current);

bool GUIApplyFontText(GUIWindow *w, const char *font);
const char *GUIFontTextOf(const GUIWindow *w);

void *GUIHeapAlloc(size_t size);
void *GUIHeapRealloc(void *block, size_t size);
void GUIHeapFree(void *block);
