// Creating, listing, making current and destroying gui windows in the
// windowed build: each is a window of the layer whose events reach the
// window's callback with the common record and in the application's user
// units.
#include "gui/windows/gui_win_window.h"

#include <algorithm>
#include <cstring>

#include "gui/gui_area.h"
#include "gui/gui_colour_set.h"
#include "gui/gui_events.h"
#include "gui/gui_paint.h"
#include "gui/gui_scale.h"
#include "gui/gui_states.h"
#include "gui/gui_window_menu.h"

namespace {

bool Forward(GUIWinRecord *record, int event, void *param);

// The application's scale, or the layer's own units before one is set.
GUIRect UserScale() {
    GUIRect s;
    GUIGetUserScale(&s);
    if (s.width <= 0 || s.height <= 0) s = GUIRect{0, 0, 10000, 10000};
    return s;
}

void CountUse(GUIWinWindow *w) {
    GUIWinRecord *r = w->record;
    w->gui.use = UIArea{0, 0, static_cast<uint8_t>(std::clamp(r->rows, 0, 255)), static_cast<uint8_t>(std::clamp(r->columns, 0, 255))};
}

// The layer reports points in its own units of the screen: the
// application's come from the pixels.
GUIPoint UserPointOf(const GUIPoint &layer) {
    return GUIPoint{static_cast<int16_t>(GUIWinPixelsToUserX(GUIWinToPixelsX(layer.x))),
                    static_cast<int16_t>(GUIWinPixelsToUserY(GUIWinToPixelsY(layer.y)))};
}

// The screen's width and height in whole cells of the font: a cell is
// then a whole number of user units and of pixels.
int ScreenPixels(bool across) {
    GUICellRect cells;
    GUIScreenAreaCells(&cells);
    int cw = 1, ch = 1;
    WlTextMetrics(&cw, &ch);
    if (across) return cells.width > 0 ? cells.width * cw : WlScreenWidth();
    return cells.height > 0 ? cells.height * ch : WlScreenHeight();
}

bool IsMouse(int event) {
    switch (event) {
    case GUIEventMouseMoved: case GUIEventLeftDown: case GUIEventLeftUp: case GUIEventLeftDoubleClick:
    case GUIEventRightDown: case GUIEventRightUp: case GUIEventRightDoubleClick: return true;
    default: return false;
    }
}

bool Forward(GUIWinRecord *record, int event, void *param) {
    auto *w = static_cast<GUIWinWindow *>(record->extra);
    if (w == nullptr) return false;
    if (w->record == nullptr) w->record = record;
    GUIWindow *g = &w->gui;
    switch (event) {
    case GUIEventCreated:
        CountUse(w);
        // The window is made whatever the callback answers.
        if (g->callback != nullptr) g->callback(g, event, param);
        return true;
    case GUIEventResized:
        CountUse(w);
        // The page the bars leave beyond the rows changed.
        GUIWinShowBars(g);
        return g->callback != nullptr && g->callback(g, event, param);
    case GUIEventFontChanged:
        // The rows and columns were recounted in the new font: so is the
        // page the bars leave.
        GUIWinShowBars(g);
        break;
    case GUIEventPaint:
        // Rows paint their pieces; what they leave shows the background
        // of the use-area colour, read at each paint so it follows changes.
        if (record->dc != 0 && static_cast<int>(w->colours.size()) > kGUIColourBackground) {
            WlRect c;
            WlGetClientRect(record->client, &c);
            WlFillRect(record->dc, c, GUIWinPaletteColour(w->colours[kGUIColourBackground].back));
        }
        break;
    case GUIEventDestroyed:
        if (g->callback != nullptr) g->callback(g, event, param);
        if (!(g->style & GUIStyleDialogClass)) GUIWindowListRemoved(g);
        GUIWinKeepMenuBar(g, nullptr, 0);
        record->extra = nullptr;
        delete w;
        return true;
    default: break;
    }
    if (IsMouse(event)) {
        GUIPoint p = UserPointOf(*static_cast<const GUIPoint *>(param));
        return g->callback != nullptr && g->callback(g, event, &p);
    }
    return g->callback != nullptr && g->callback(g, event, param);
}

uint16_t LayerStyle(uint16_t style) {
    uint16_t s = 0;
    if (style & GUIStyleHScrollEvents) s |= GUIWinOwnHScroll;
    if (style & GUIStyleVScrollEvents) s |= GUIWinOwnVScroll;
    if (style & GUIStyleResize) s |= GUIWinResizable;
    if (style & GUIStyleMaximise) s |= GUIWinMaximiseBox;
    if (style & GUIStyleMinimise) s |= GUIWinMinimiseBox;
    if (style & GUIStyleCloseable) s |= GUIWinCloseable;
    if (style & GUIStyleSystemMenu) s |= GUIWinSystemMenu;
    if (style & GUIStyleFontItem) s |= GUIWinFontItem;
    if (style & GUIStyleDialogClass) s |= GUIWinDialogLike;
    if (style & GUIStyleHidden) s |= GUIWinHidden;
    if (style & GUIStyleNoFrame) s |= GUIWinNoFrame;
    return s;
}

}  // namespace

int GUIWinUserToPixelsX(int user) { return static_cast<int>(int64_t(user) * ScreenPixels(true) / UserScale().width); }
int GUIWinUserToPixelsY(int user) { return static_cast<int>(int64_t(user) * ScreenPixels(false) / UserScale().height); }
int GUIWinPixelsToUserX(int pixels) {
    int width = ScreenPixels(true);
    return width > 0 ? static_cast<int>(int64_t(pixels) * UserScale().width / width) : 0;
}
int GUIWinPixelsToUserY(int pixels) {
    int height = ScreenPixels(false);
    return height > 0 ? static_cast<int>(int64_t(pixels) * UserScale().height / height) : 0;
}

GUIWinWindow *GUIWinOf(const GUIWindow *w) {
    return reinterpret_cast<GUIWinWindow *>(const_cast<GUIWindow *>(w));
}
GUIWinRecord *GUIWinRecordOfWindow(const GUIWindow *w) { return w != nullptr ? GUIWinOf(w)->record : nullptr; }
GUIWindow *GUIWindowOfRecord(const GUIWinRecord *record) {
    if (record == nullptr || record->callback != Forward || record->extra == nullptr) return nullptr;
    return &static_cast<GUIWinWindow *>(record->extra)->gui;
}

GUIWindow *GUICreateWindow(const GUICreateInfo &info) {
    auto *w = new GUIWinWindow;
    GUIWindow &g = w->gui;
    g.style = info.style;
    g.callback = info.callback;
    g.extra = info.extra;
    g.parent = info.parent;
    if (info.parent == nullptr && !(info.style & GUIStyleNotMain)) g.state |= GUIStateMain;
    int count = info.colours != nullptr && info.colourCount > 0 ? info.colourCount : kGUIDefaultColours;
    const GUIColourPair *pairs = info.colours != nullptr && info.colourCount > 0 ? info.colours : kGUIDefaultColourPairs;
    for (int i = 0; i < count; ++i) w->colours.push_back(GUIWinColour{pairs[i].fore, pairs[i].back});
    if (info.title != nullptr) w->title = info.title;

    GUIWinCreate c{};
    c.title = info.title;
    c.x = GUIWinToUnitsX(GUIWinUserToPixelsX(info.rect.x));
    c.y = GUIWinToUnitsY(GUIWinUserToPixelsY(info.rect.y));
    c.width = GUIWinToUnitsX(GUIWinUserToPixelsX(info.rect.width));
    c.height = GUIWinToUnitsY(GUIWinUserToPixelsY(info.rect.height));
    c.style = LayerStyle(info.style);
    c.scroll = static_cast<uint8_t>(info.scrollFlags & 0xFF);
    c.menu = const_cast<GUIMenuItem *>(info.menu);
    c.menuCount = info.menuCount;
    c.callback = Forward;
    c.extra = w;
    c.colours = w->colours.data();
    c.colourCount = static_cast<int>(w->colours.size());
    GUIWinRecord *record = GUICreateWindowWin(c, GUIWinRecordOfWindow(info.parent));
    if (record == nullptr) {
        delete w;
        return nullptr;
    }
    w->record = record;
    CountUse(w);
    if (info.parent == nullptr) {
        GUIWinKeepMenuBar(&g, info.menu, info.menuCount);
        GUIWindowListOwnerMenus(&g, info.menu, info.menuCount);
    } else {
        GUIWindowListAdded(&g);
    }
    return &g;
}

void GUIDestroyWindowFwd(GUIWindow *w) {
    if (w != nullptr) {
        GUIWinRecord *r = GUIWinRecordOfWindow(w);
        if (r == nullptr || !WlIsWindow(r->outer)) return;
        r->state |= GUIWinClosing;
        WlDestroyWindow(r->outer);
        return;
    }
    // Every window: the top ones take their children with them.
    for (GUIWinRecord *r = GUIWinFirst(); r != nullptr;) {
        if (r->parent != nullptr || (r->state & GUIWinClosing)) {
            r = r->next;
            continue;
        }
        r->state |= GUIWinClosing;
        WlDestroyWindow(r->outer);
        r = GUIWinFirst();
    }
}

bool GUIWinShow(GUIWindow *w) {
    GUIWinWindow *win = GUIWinOf(w);
    if (win == nullptr || win->record == nullptr || !(win->record->style & GUIWinHidden)) return false;
    GUIShowWindowNoActivateWin(win->record);
    return true;
}

bool GUICloseWindow(GUIWindow *w) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    if (r == nullptr) return false;
    GUICloseWindowWin(r);
    return true;
}

// A window made current comes to the front of its siblings.
void GUIMakeCurrent(GUIWindow *w) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    GUIMakeCurrentWin(r);
    if (r != nullptr && GUIGetCurrentWin() == r) WlRaiseWindow(r->outer);
}
void GUIWinBecameCurrent(GUIWinRecord *r) {
    if (GUIWindow *g = GUIWindowOfRecord(r)) GUIWindowListChanged(g);
}
GUIWindow *GUICurrentWindow() { return GUIWindowOfRecord(GUIGetCurrentWin()); }

GUIWindow *GUIGetFirstWindow() {
    for (GUIWinRecord *r = GUIWinFirst(); r != nullptr; r = r->next)
        if (GUIWindow *g = GUIWindowOfRecord(r)) return g;
    return nullptr;
}
GUIWindow *GUIGetNextWindow(const GUIWindow *w) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    for (r = r != nullptr ? r->next : nullptr; r != nullptr; r = r->next)
        if (GUIWindow *g = GUIWindowOfRecord(r)) return g;
    return nullptr;
}
bool GUIWindowInList(const GUIWindow *w) {
    for (GUIWindow *g = GUIGetFirstWindow(); g != nullptr; g = GUIGetNextWindow(g))
        if (g == w) return true;
    return false;
}

void *GUIGetExtra(const GUIWindow *w) { return w != nullptr ? w->extra : nullptr; }
void GUISetExtra(GUIWindow *w, void *extra) {
    if (w != nullptr) w->extra = extra;
}

void GUIRetitleWindow(GUIWindow *w, const char *title) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    if (r == nullptr) return;
    GUIWinOf(w)->title = title != nullptr ? title : "";
    WlSetWindowText(r->outer, GUIWinOf(w)->title.c_str());
    GUIWindowListChanged(w);
}
size_t GUICopyWindowTitle(const GUIWindow *w, char *buffer, size_t n) {
    if (w == nullptr || buffer == nullptr || n == 0) return 0;
    const std::string &t = GUIWinOf(w)->title;
    size_t k = std::min(n - 1, t.size());
    std::memcpy(buffer, t.data(), k);
    buffer[k] = '\0';
    return k;
}
bool GUISetTitleCopy(GUIWindow *w, const char *title) {
    GUIRetitleWindow(w, title);
    return w != nullptr;
}
void GUISetFillChar(GUIWindow *, uint8_t) {}

bool GUISendEvent(GUIWindow *w, int event, void *param) {
    return w != nullptr && w->callback != nullptr && w->callback(w, event, param);
}
GUIWindow *GUIMenuOwner() {
    for (GUIWindow *g = GUIGetFirstWindow(); g != nullptr; g = GUIGetNextWindow(g))
        if (g->parent == nullptr && GUIWinRecordOfWindow(g)->menu != 0) return g;
    return nullptr;
}
GUIWindow *GUIParentOf(const GUIWindow *w) { return w != nullptr ? w->parent : nullptr; }

// ---- areas in user units ----

bool GUIClientRectUser(const GUIWindow *w, GUIRect *rect) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    WlRect c;
    if (r == nullptr || rect == nullptr) return false;
    GUIUseAreaWin(r, &c);
    *rect = GUIRect{0, 0, static_cast<int16_t>(GUIWinPixelsToUserX(c.right - c.left)),
                    static_cast<int16_t>(GUIWinPixelsToUserY(c.bottom - c.top))};
    return true;
}

// A window's rectangle of the layer (where it is, or where a restore puts
// it) in user units.
namespace {

bool UserRectOf(const GUIWindow *w, bool restored, GUIRect *rect) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    WlRect c;
    if (r == nullptr || rect == nullptr || !WlGetClientRect(r->outer, &c)) return false;
    WlRect at{};
    if (restored) WlGetRestoredRect(r->outer, &at);
    else WlGetWindowRect(r->outer, &at);
    *rect = GUIRect{static_cast<int16_t>(GUIWinPixelsToUserX(at.left)), static_cast<int16_t>(GUIWinPixelsToUserY(at.top)),
                    static_cast<int16_t>(GUIWinPixelsToUserX(at.right - at.left)),
                    static_cast<int16_t>(GUIWinPixelsToUserY(at.bottom - at.top))};
    return true;
}

}  // namespace

bool GUIRectInParent(const GUIWindow *w, GUIRect *rect) { return UserRectOf(w, false, rect); }

bool GUISetRect(GUIWindow *w, const GUIRect &rect) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    if (r == nullptr) return false;
    // Minimised or maximised, only the place it is restored to changes.
    WlPlaceWindow(r->outer, GUIWinUserToPixelsX(rect.x), GUIWinUserToPixelsY(rect.y), GUIWinUserToPixelsX(rect.width),
                  GUIWinUserToPixelsY(rect.height));
    return true;
}

// Minimising and maximising need the window's box for it; the state and
// the place a restore gives back are the layer's.
namespace {

void ShowAs(GUIWindow *w, uint16_t box, int show) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    if (r != nullptr && (box == 0 || (r->style & box))) WlShowWindow(r->outer, show);
}

}  // namespace

void GUIMinimise(GUIWindow *w) { ShowAs(w, GUIWinMinimiseBox, SW_MINIMIZE); }
void GUIMaximise(GUIWindow *w) { ShowAs(w, GUIWinMaximiseBox, SW_MAXIMIZE); }
// Only a minimised or maximised window is restored: restoring also shows
// a window, and a hidden one stays hidden.
void GUIUnminimise(GUIWindow *w) {
    if (GUIIsMinimised(w) || GUIIsMaximised(w)) ShowAs(w, 0, SW_RESTORE);
}
bool GUIIsMinimised(const GUIWindow *w) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    return r != nullptr && WlIsIconic(r->outer);
}
bool GUIIsMaximised(const GUIWindow *w) {
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    return r != nullptr && WlIsZoomed(r->outer);
}
bool GUIRestoredRect(const GUIWindow *w, GUIRect *rect) { return UserRectOf(w, true, rect); }
void GUISetIconText(GUIWindow *, const char *) {}
