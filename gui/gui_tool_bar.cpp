// The tool bar of a top-level window. Fixed, its buttons are menu-bar
// items "text!"; floating, they are a row of buttons in a small child
// window of their own, which passes keys on to its owner, turns a click
// into the button's menu command and becomes the fixed kind on a double
// click or its "&Fix Toolbar" command.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/gui_events.h"
#include "gui/gui_menu_ops.h"
#include "gui/gui_paint.h"
#include "gui/gui_services.h"
#include "gui/gui_window_list.h"

namespace {

// Keeps a record for each owner window with a tool bar, found by the owner or by the floating
// window. Creating a bar copies the caller's buttons into the record, then adds them to the
// owner's menu bar or opens the child window, whose events come back through FloatingProc.
// Dropping a floating bar and fixing it both go through CloseFloating, which detaches the window
// from the record before destroying it.
constexpr unsigned kTextFloatingTitle = 4, kTextFix = 38, kTextFixHint = 39, kTextBang = 46;
constexpr int kHintsToolBar = 2;
constexpr uint16_t kFixCommand = 1;
constexpr uint16_t kFloatingStyle = GUIStyleFramed | GUIStyleSystemMenu | GUIStyleCloseable | GUIStyleResize;
// A button is its text with two cells on each side, two rows high.
constexpr int kButtonPadding = 4, kButtonRows = 2;
// Colour indexes of the floating window beyond the library's own.
constexpr int kColourPlain = kGUIDefaultColours, kColourLit = kGUIDefaultColours + 1;

// The strings are the record's own copies, so the caller's button array can go once
// GUIToolBarCreate returns.
struct Button {
    std::string text, hint;
    uint16_t id;
};

struct ToolBar {
    GUIWindow *owner;
    bool fixed;
    // Null for a fixed bar, while the window is being created and from the moment CloseFloating
    // starts to destroy it.
    GUIWindow *floating;
    std::vector<Button> buttons;
    bool closing;  // closing itself: no events to the owner
    GUIColourPair plain, lit;
    int pressed;  // the button held down in the floating window, -1 none
};
// Records are held by pointer so that their addresses stay the same when the list grows or
// shrinks.
std::vector<std::unique_ptr<ToolBar>> tool_bars;

ToolBar *ToolBarOf(const GUIWindow *w) {
    for (auto &t : tool_bars)
        if (t->owner == w) return t.get();
    return nullptr;
}

// The null test keeps a fixed bar, whose floating is null, from matching a null w.
ToolBar *ToolBarOfFloating(const GUIWindow *w) {
    for (auto &t : tool_bars)
        if (t->floating == w && w != nullptr) return t.get();
    return nullptr;
}

void Forget(ToolBar *t) {
    tool_bars.erase(std::find_if(tool_bars.begin(), tool_bars.end(), [t](const auto &p) { return p.get() == t; }));
}

void SetHints(ToolBar *t) {
    std::vector<GUIMenuItem> hints;
    for (const Button &b : t->buttons) hints.push_back(GUIMenuItem{b.text.c_str(), b.id, 0, b.hint.c_str(), 0, nullptr});
    GUIMenuSetHints(t->owner, kHintsToolBar, static_cast<int>(hints.size()), hints.data());
}

// All or nothing: if the third button cannot be added, the first two are taken out again before
// the answer is false.
bool AddMenuItems(ToolBar *t) {
    for (size_t i = 0; i < t->buttons.size(); ++i) {
        const Button &b = t->buttons[i];
        std::string label = b.text + GUIGetString(kTextBang);
        if (!GUIMenuAppend(t->owner, GUIMenuItem{label.c_str(), b.id, 0, b.hint.c_str(), 0, nullptr}, false)) {
            for (size_t k = 0; k < i; ++k) GUIMenuDelete(t->owner, t->buttons[k].id, false);
            return false;
        }
    }
    return true;
}

void RemoveMenuItems(ToolBar *t) {
    for (const Button &b : t->buttons) GUIMenuDelete(t->owner, b.id, false);
}

// Must match the face PaintButtons draws: "Open" takes 4 + 4 = 8 cells, as "[ Open ]" does.
int ButtonCells(const Button &b) { return static_cast<int>(b.text.size()) + kButtonPadding; }

// The button under a point of the floating window's use area, or -1.
int ButtonAt(const ToolBar *t, GUIPoint point) {
    GUIPoint cell;
    if (!GUIUserToCells(point, &cell, true) || cell.y < 0 || cell.y >= kButtonRows) return -1;
    int x = 0;
    // Widths add up from the left as in PaintButtons. With "Open" and "Fix" the buttons cover
    // cells 0 to 7 and 8 to 14, so cell 9 answers 1.
    for (size_t i = 0; i < t->buttons.size(); ++i) {
        int width = ButtonCells(t->buttons[i]);
        if (cell.x >= x && cell.x < x + width) return static_cast<int>(i);
        x += width;
    }
    return -1;
}

void PaintButtons(GUIWindow *w, const ToolBar *t) {
    GUIPoint cell{1, 1};
    GUIUnitRectToUser(&cell);
    int x = 0;
    for (size_t i = 0; i < t->buttons.size(); ++i) {
        const Button &b = t->buttons[i];
        std::string face = "[ " + b.text + " ]";
        int colour = static_cast<int>(i) == t->pressed ? kColourLit : kColourPlain;
        GUIDrawTextUser(w, face.c_str(), static_cast<int>(face.size()), 0, static_cast<int16_t>(x * cell.x), colour,
                        static_cast<int16_t>(ButtonCells(b) * cell.x), true);
        x += ButtonCells(b);
    }
}

void CloseFloating(ToolBar *t) {
    GUIWindow *f = t->floating;
    if (f == nullptr) return;
    // Put back at the end, because GUIDropToolBar reads the flag after this call to decide whether
    // the owner is told.
    bool closing = t->closing;
    t->closing = true;
    // Cleared before the destroy, so FloatingProc finds no record for the dying window and does
    // not drop the tool bar, which MakeFixed still needs.
    t->floating = nullptr;
    GUIDestroyWindowFwd(f);
    t->closing = closing;
}

void MakeFixed(ToolBar *t) {
    CloseFloating(t);
    t->fixed = true;
    if (!AddMenuItems(t)) {
        // This frees t, so nothing may use it afterwards.
        GUIDropToolBar(t->owner);
        return;
    }
    GUISendEvent(t->owner, GUIEventToolBarFixed, nullptr);
}

bool FloatingProc(GUIWindow *w, int event, void *param) {
    ToolBar *t = ToolBarOfFloating(w);
    if (event == GUIEventCreated) {
        // Created before the record knows its window: the owner is the parent.
        if (w->parent != nullptr) GUISendEvent(w->parent, GUIEventFloatingToolBarCreated, nullptr);
        return true;
    }
    // No record names the window while it is being created or taken down by CloseFloating; it must
    // still agree to being closed.
    if (t == nullptr) return event == GUIEventDestroyed || event == GUIEventCloseQuery;
    switch (event) {
    case GUIEventPaint: PaintButtons(w, t); return true;
    case GUIEventKeyDown:
    case GUIEventKeyUp: return GUISendEvent(t->owner, event, param);
    case GUIEventLeftDown:
        t->pressed = ButtonAt(t, *static_cast<const GUIPoint *>(param));
        GUIMarkAllDirty(w);
        return true;
    case GUIEventLeftUp: {
        // held is read before pressed is reset. A command needs press and release on the same
        // button; letting go elsewhere cancels it.
        int at = ButtonAt(t, *static_cast<const GUIPoint *>(param)), held = t->pressed;
        t->pressed = -1;
        GUIMarkAllDirty(w);
        if (at >= 0 && at == held) {
            // A copy, since the owner's handler may drop the tool bar and its buttons while the
            // event runs.
            uint16_t id = t->buttons[static_cast<size_t>(at)].id;
            GUISendEvent(t->owner, GUIEventMenuCommand, &id);
        }
        return true;
    }
    case GUIEventLeftDoubleClick: MakeFixed(t); return true;
    case GUIEventMenuCommand:
        if (*static_cast<const uint16_t *>(param) != kFixCommand) return false;
        MakeFixed(t);
        return true;
    case GUIEventCloseQuery: return true;
    case GUIEventDestroyed:
        // Closed by the user: the owner's tool bar goes with its window.
        if (!t->closing) {
            // The window is already going; with floating null, GUIDropToolBar will not destroy it
            // a second time.
            t->floating = nullptr;
            GUIDropToolBar(t->owner);
        }
        return true;
    default: return false;
    }
}

bool OpenFloating(ToolBar *t) {
    // "Open" and "Fix" need 8 + 7 = 15 cells, so the window is 17 wide and 4 high with its frame.
    int cells = 0;
    for (const Button &b : t->buttons) cells += ButtonCells(b);
    GUIPoint size;
    // The frame takes a cell on each side.
    if (!GUICellsToUser(GUIPoint{static_cast<int16_t>(cells + 2), static_cast<int16_t>(kButtonRows + 2)}, &size, true))
        return false;
    // The library's defaults come first, which puts plain and lit at the indexes kColourPlain and
    // kColourLit.
    std::vector<GUIColourPair> colours(kGUIDefaultColourPairs, kGUIDefaultColourPairs + kGUIDefaultColours);
    colours.push_back(t->plain);
    colours.push_back(t->lit);
    GUIMenuItem fix{GUIGetString(kTextFix), kFixCommand, 0, GUIGetString(kTextFixHint), 0, nullptr};
    GUICreateInfo info;
    info.title = GUIGetString(kTextFloatingTitle);
    info.rect = GUIRect{0, 0, size.x, size.y};
    info.style = kFloatingStyle;
    info.parent = t->owner;
    info.colours = colours.data();
    info.colourCount = static_cast<uint16_t>(colours.size());
    info.callback = FloatingProc;
    info.menu = &fix;
    info.menuCount = 1;
    // The window the user works in stays current: the tool bar is beside it.
    GUIWindow *current = GUICurrentWindow();
    t->floating = GUICreateWindow(info);
    if (t->floating == nullptr) return false;
    GUIMarkAllDirty(t->floating);
    // Creation sends the owner an event whose handler may close windows, hence the lookup before
    // current is used.
    if (current != nullptr && current != t->owner && GUIWindowInList(current)) GUIMakeCurrent(current);
    return true;
}

}  // namespace

bool GUIToolBarCreate(GUIWindow *w, bool fixed, int, int count, const GUIToolBarButton *buttons,
                      const GUIColourPair *plain, const GUIColourPair *highlight) {
    if (!GUIToolBarRequestValid(w, count, buttons, plain, highlight)) return false;
    if (ToolBarOf(w) != nullptr) GUIDropToolBar(w);
    auto bar = std::make_unique<ToolBar>(ToolBar{w, fixed, nullptr, {}, false, *plain, *highlight, -1});
    for (int i = 0; i < count; ++i)
        bar->buttons.push_back(Button{buttons[i].text != nullptr ? buttons[i].text : "",
                                      buttons[i].hint != nullptr ? buttons[i].hint : "", buttons[i].id});
    ToolBar *t = bar.get();
    // The record is not in the list yet, so a failure here needs no Forget: bar frees it.
    if (fixed && !AddMenuItems(t)) return false;
    tool_bars.push_back(std::move(bar));
    if (!fixed && !OpenFloating(t)) {
        Forget(t);
        return false;
    }
    SetHints(t);
    if (fixed) GUISendEvent(w, GUIEventToolBarFixed, nullptr);
    return true;
}

bool GUIDropToolBar(GUIWindow *w) {
    ToolBar *t = ToolBarOf(w);
    if (t == nullptr) return false;
    if (t->fixed) RemoveMenuItems(t);
    else CloseFloating(t);
    bool closing = t->closing;
    Forget(t);
    GUIMenuSetHints(w, kHintsToolBar, 0, nullptr);
    if (!closing) GUISendEvent(w, GUIEventToolBarClosed, nullptr);
    return true;
}

// Drops the record alone: menu items, floating window and hints are left as they are, and no event
// is sent.
void GUIToolBarForget(GUIWindow *w) {
    if (ToolBar *t = ToolBarOf(w)) Forget(t);
}

bool GUIHasToolBar(const GUIWindow *w) { return ToolBarOf(w) != nullptr; }
bool GUIToolBarIsFixed(const GUIWindow *w) {
    const ToolBar *t = ToolBarOf(w);
    return t != nullptr && t->fixed;
}
GUIWindow *GUIToolBarWindow(const GUIWindow *w) {
    const ToolBar *t = ToolBarOf(w);
    return t != nullptr ? t->floating : nullptr;
}

// The record stays, still marked fixed, so GUIToolBarPutBack can add the same items again. Neither
// touches a floating bar.
void GUIToolBarTakeOut(GUIWindow *w) {
    if (ToolBar *t = ToolBarOf(w); t != nullptr && t->fixed) RemoveMenuItems(t);
}
void GUIToolBarPutBack(GUIWindow *w) {
    if (ToolBar *t = ToolBarOf(w); t != nullptr && t->fixed) AddMenuItems(t);
}
