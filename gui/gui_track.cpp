// The system menu, the keyboard's move and size outline, and applying a new
// window area.
#include "gui/gui_track.h"

#include <algorithm>

#include "gui/gui.h"
#include "gui/gui_area.h"
#include "gui/gui_events.h"
#include "gui/gui_paint.h"
#include "gui/gui_scroll.h"
#include "gui/gui_states.h"
#include "gui/gui_status.h"
#include "gui/gui_window_list.h"
#include "ui/ui_events.h"

namespace {

// Gui strings of the system menu's items, Restore to Close.
constexpr unsigned kStringRestore = 18;
// Slots 0 to 4 are Restore, Move, Size, Minimise and Maximise, 5 is the separator and 6 is Close.
// GUIUpdateSystemMenu and GUIFreeSystemMenu rely on this layout.
constexpr int kSystemItems = 7;
constexpr int kSeparatorAt = 5;
// The outline is drawn in colour index 12 of the tracked window.
constexpr int kOutlineColour = 12;

// There is one track at a time, for mouse or keyboard; a null window means none is running.
struct Track {
    GUIWindow *window = nullptr;
    uint8_t mode = GUITrackMove;
    int dcol = 0, drow = 0;
    UIArea outline{};
    bool mouse = false;
    int start_row = 0, start_col = 0;  // where a mouse drag began
    bool icon = false;     // an icon's drag: a click without a move opens its menu
    bool dragged = false;  // the mouse left the cell it was pressed on
} track;

// Cells of the title line that are gadgets, not the place to grab it.
constexpr int kSystemGadgetEnd = 4;
constexpr int kRightGadgets = 7;

void Flush() {
    if (guiFlushScreen != nullptr) guiFlushScreen();
}

// The outline is laid straight over the screen buffer, after every pending
// change of the windows has gone there, so that nothing covers it.
void DrawOutline(UIArea old, UIArea now) {
    UIRefreshArea(old);
    UIFlushScreen();
    uint8_t attr = kOutlineColour < track.window->colourCount ? track.window->colours[kOutlineColour] : 0x70;
    UIBufferFrame(&uiData->screen, now.row, now.col, now.height, now.width, attr, UIGSingle);
    Flush();
}

void EndTrack(bool apply) {
    GUIWindow *w = track.window;
    UIArea area = track.outline;
    // Cleared before the area is applied, since that sends events and their handlers must find no
    // track running. The window and outline are copied first for that reason.
    track.window = nullptr;
    UIRefreshArea(area);
    UIMenuBarSetDisabled(false);
    if (apply) GUIApplyWindowArea(w, area);
    Flush();
}

// Steps are relative to the offsets already applied, and the cut offsets are stored back. At the
// left limit a step of -1 is stored as 0, so the next step right moves the outline at once.
void Step(int dcol, int drow) {
    int c = track.dcol + dcol, r = track.drow + drow;
    UIArea old = track.outline;
    track.outline = GUITrackedArea(track.window, track.mode, &c, &r);
    track.dcol = c;
    track.drow = r;
    DrawOutline(old, track.outline);
}

// The change flags replace the window's minimised and maximised state.
void SetStateFlags(GUIWindow *w, uint16_t change) {
    // A change of 0 keeps the state, as at the end of a tracked move or resize. Another value
    // clears both flags before setting its own.
    if (change == 0) return;
    w->state = static_cast<uint16_t>((w->state & ~(GUIStateMinimised | GUIStateMaximised)) | change);
}

// Child screens have absolute positions, so the whole subtree is shifted by the same amount. A
// window hears of its move before its children are shifted.
void MoveBy(GUIWindow *w, int drow, int dcol) {
    UIVScreenMove(&w->screen, w->screen.area.row + drow, w->screen.area.col + dcol);
    GUISendEvent(w, GUIEventMoved, nullptr);
    for (GUIWindow *c = w->firstChild; c != nullptr; c = c->nextSibling) MoveBy(c, drow, dcol);
}

}  // namespace

// Where the window may lie: its parent's use area, or the screen area.
GUICellRect GUIWindowLimits(const GUIWindow *w) {
    GUICellRect bound;
    if (w->parent != nullptr) {
        UIArea use;
        GUIUseAreaOnScreen(w->parent, &use);
        return GUICellRect{use.row, use.col, use.height, use.width};
    }
    GUIScreenAreaCells(&bound);
    return bound;
}

UIMenuItem *GUIBuildSystemMenu(const GUIWindow *w, int count, const GUIMenuItem *own) {
    if (w->parent == nullptr || !(w->style & GUIStyleSystemMenu)) return nullptr;
    UIMenuItem *converted = count > 0 && own != nullptr ? GUIBuildUIMenu(own, count) : nullptr;
    int extra = 0;
    while (converted != nullptr && (converted[extra].name != nullptr || converted[extra].flags != 0)) ++extra;
    // Room for the 7 library slots, a separator before the window's own items, and a zeroed end
    // entry: 7 + 3 + 1 = 11 with two own items, 8 with none.
    UIMenuItem *items = new UIMenuItem[static_cast<size_t>(kSystemItems + (extra > 0 ? extra + 1 : 0) + 1)]{};
    if (extra > 0) {
        items[kSystemItems].flags = UIMenuSeparator;
        // The converted items' names are now the system menu's to free.
        for (int i = 0; i < extra; ++i) items[kSystemItems + 1 + i] = converted[i];
    }
    delete[] converted;
    // i counts slots and s counts commands, which skip the separator: Close sits in slot 6 with s
    // 5, so its id is 1024 + 5 = 1029.
    for (int i = 0, s = 0; i < kSystemItems; ++i) {
        if (i == kSeparatorAt) {
            items[i].flags = UIMenuSeparator;
            continue;
        }
        items[i].name = GUIGetString(kStringRestore + static_cast<unsigned>(s));
        items[i].id = static_cast<uint16_t>(GUISysRestore + s);
        items[i].hot = 0;
        ++s;
    }
    return items;
}

// Greys what the window's style and state do not allow.
void GUIUpdateSystemMenu(GUIWindow *w) {
    UIMenuItem *m = w->systemMenu;
    if (m == nullptr) return;
    bool minimised = w->state & GUIStateMinimised, maximised = w->state & GUIStateMaximised;
    auto grey = [](UIMenuItem &it, bool g) {
        it.flags = static_cast<uint8_t>(g ? (it.flags | UIMenuGrey) : (it.flags & ~UIMenuGrey));
    };
    grey(m[0], !minimised && !maximised);
    grey(m[1], maximised);
    grey(m[2], minimised || !(w->style & GUIStyleResize));
    grey(m[3], minimised || !(w->style & GUIStyleMinimise));
    grey(m[4], maximised || !(w->style & GUIStyleMaximise));
    grey(m[6], !(w->style & GUIStyleCloseable));
}

bool GUISystemMenuKey(int event) {
    if (event != UIEventAltSpace) return false;
    return GUIOpenSystemMenu(GUICurrentWindow());
}

bool GUIOpenSystemMenu(GUIWindow *w) {
    if (w == nullptr || w->systemMenu == nullptr) return false;
    UIMenuBox box{};
    if (!UIPopupMenuBox(w->systemMenu, &box, w->screen.area.row + 1, w->screen.area.col, UIScreenArea(), nullptr))
        return false;
    int chosen = UIPopupMenuRun(w->systemMenu, &box, true, false, GUISysMove, nullptr, nullptr, false);
    if (chosen >= GUISysRestore && chosen <= GUISysClose) {
        // A Close may destroy w, so it is not used after this.
        GUISystemCommandRun(w, chosen);
    } else if (chosen >= kGUIMenuIdBase && chosen <= kGUIMenuIdLast) {
        uint16_t id = static_cast<uint16_t>(chosen - kGUIMenuIdBase);
        GUISendEvent(w, GUIEventMenuCommand, &id);
    }
    return true;
}

void GUIFreeSystemMenu(UIMenuItem *menu) {
    if (menu == nullptr) return;
    // The library's own items name its strings; the window's own were copied.
    bool own = (menu[kSystemItems].flags & UIMenuSeparator) != 0;
    // Without own items, slot 7 is the zeroed end entry, own is false and the loop must not run:
    // slot 8 would lie outside the array.
    for (int i = kSystemItems + 1; own && (menu[i].name != nullptr || menu[i].flags != 0); ++i) {
        delete[] menu[i].name;
        GUIFreeUIMenu(menu[i].submenu);
    }
    delete[] menu;
}

// Move and Size just start a keyboard track; the window changes later, when GUITrackKey gets
// Enter.
void GUISystemCommandRun(GUIWindow *w, int command) {
    switch (command) {
    case GUISysMove: GUITrackKeyStart(w, true); break;
    case GUISysSize: GUITrackKeyStart(w, false); break;
    case GUISysClose: GUICloseWindow(w); break;
    case GUISysRestore: GUIUnminimise(w); break;
    case GUISysMinimise: GUIMinimise(w); break;
    case GUISysMaximise: GUIMaximise(w); break;
    default: break;
    }
}

namespace {

void TrackStart(GUIWindow *w, uint8_t mode, bool mouse) {
    // The menu bar stays disabled until EndTrack, so a path out of a track has to go through it.
    UIMenuBarSetDisabled(true);
    track.window = w;
    track.mode = mode;
    track.mouse = mouse;
    track.dcol = track.drow = 0;
    track.icon = track.dragged = false;
    track.outline = w->screen.area;
    DrawOutline(track.outline, track.outline);
}

// The mode a press on this cell of a framed window starts, or -1.
int GrabMode(const GUIWindow *w, int row, int col) {
    if (!GUIIsFramed(w) || (w->state & GUIStateMaximised)) return -1;
    UIArea a = w->screen.area;
    int r = row - a.row, c = col - a.col;
    // The gadgets at both ends are left out: on a window 40 cells wide, columns 4 to 32 start a
    // move.
    if (r == 0) return c >= kSystemGadgetEnd && c < a.width - kRightGadgets ? GUITrackMove : -1;
    if (!(w->style & GUIStyleResize)) return -1;
    int mode = 0;
    // Edges combine at a corner: bottom right gives 0x04 | 0x02 = 0x06. The top row is the title
    // line and was answered above, so it does not size.
    if (r == a.height - 1) mode |= GUITrackBottom;
    if (c == 0) mode |= GUITrackLeft;
    if (c == a.width - 1) mode |= GUITrackRight;
    return mode != 0 ? mode : -1;
}

}  // namespace

bool GUITrackMouseEvent(int event) {
    int row = 0, col = 0;
    if (track.window != nullptr && track.mouse) {
        switch (event) {
        case UIEventLeftDrag:
        case UIEventRightDrag:
            if (UIMouseCell(&row, &col)) {
                // Stays set once the pointer has left the start cell, so a drag that comes back to
                // it is not taken for a click.
                if (row != track.start_row || col != track.start_col) track.dragged = true;
                // The distance from the start cell less what is applied already. Pressed at column
                // 10, with 3 applied and the pointer at 15, the step is 2. Where a limit has cut
                // the offset, the outline stays put until the pointer is back within reach.
                Step(col - track.start_col - track.dcol, row - track.start_row - track.drow);
            }
            return true;
        case UIEventLeftRelease:
        case UIEventRightRelease:
        case UIEventEnter: {
            if (UIMouseCell(&row, &col)) Step(col - track.start_col - track.dcol, row - track.start_row - track.drow);
            // A left click on an icon that never moved opens its system menu.
            GUIWindow *w = track.window;
            bool icon_click = track.icon && !track.dragged && event == UIEventLeftRelease;
            // A click ends the track without applying, so opening the menu does not move the icon.
            EndTrack(!icon_click);
            if (icon_click && GUIWindowInList(w)) GUIOpenSystemMenu(w);
            return true;
        }
        case UIEventEscape: EndTrack(false); return true;
        default: return true;  // a drag takes every event until it ends
        }
    }
    return false;
}

bool GUITrackMousePress(GUIWindow *w, int row, int col) {
    int mode = GrabMode(w, row, col);
    // -1 must be caught before the cast to uint8_t would turn it into 255.
    if (mode < 0 || track.window != nullptr) return false;
    track.start_row = row;
    track.start_col = col;
    TrackStart(w, static_cast<uint8_t>(mode), true);
    return true;
}

bool GUITrackIconPress(GUIWindow *w, int row, int col) {
    if (track.window != nullptr) return false;
    track.start_row = row;
    track.start_col = col;
    TrackStart(w, GUITrackMove, true);
    // TrackStart clears icon, so this has to come after it.
    track.icon = true;
    return true;
}

void GUITrackCancel() {
    if (track.window != nullptr) EndTrack(false);
}

void GUITrackKeyStart(GUIWindow *w, bool move) {
    TrackStart(w, move ? GUITrackMove : (GUITrackRight | GUITrackBottom), false);
}

bool GUITrackKey(int event) {
    if (track.window == nullptr || track.mouse) return false;
    switch (event) {
    case UIEventEnter: EndTrack(true); break;
    case UIEventEscape: EndTrack(false); break;
    case UIEventUp: Step(0, -1); break;
    case UIEventDown: Step(0, 1); break;
    case UIEventLeft: Step(-1, 0); break;
    case UIEventRight: Step(1, 0); break;
    default: break;
    }
    return true;
}

UIArea GUITrackedArea(const GUIWindow *w, uint8_t mode, int *dcol, int *drow) {
    UIArea a = w->screen.area;
    GUICellRect lim = GUIWindowLimits(w);
    int row = a.row, col = a.col, height = a.height, width = a.width;
    if (mode == GUITrackMove) {
        // The whole window stays inside its limits.
        row = std::clamp(row + *drow, lim.row, std::max(lim.row, lim.row + lim.height - height));
        // With limits of 80 columns from 0, a 30-wide window at column 45 and an offset of 10, 55
        // is cut to 50 and the caller's offset becomes 5. The inner max keeps the range valid for
        // a window larger than its limits, which then sits at their start.
        col = std::clamp(col + *dcol, lim.col, std::max(lim.col, lim.col + lim.width - width));
    } else {
        if (mode & GUITrackRight) width = std::max(0, width + *dcol);
        else if (mode & GUITrackLeft) {
            // Column and width change by opposite amounts: with d -4, column 10 and width 30
            // become 6 and 34. d stops at the limit on one side and at no width on the other.
            int d = std::clamp(*dcol, lim.col - col, width);
            col += d;
            width -= d;
        }
        if (mode & GUITrackBottom) height = std::max(0, height + *drow);
        else if (mode & GUITrackTop) {
            int d = std::clamp(*drow, lim.row - row, height);
            row += d;
            height -= d;
        }
        // Growth to the right stops at the limits' edge. The minimum wins where less room than
        // that is left, and the max also keeps clamp's bounds in order.
        width = std::clamp(width, kGUIMinColumns, std::max(kGUIMinColumns, lim.col + lim.width - col));
        height = std::clamp(height, kGUIMinRows, std::max(kGUIMinRows, lim.row + lim.height - row));
    }
    // The offsets become what was applied, so further steps start from there.
    if (mode == GUITrackMove || (mode & GUITrackLeft)) *dcol = col - a.col;
    else *dcol = width - a.width;
    if (mode == GUITrackMove || (mode & GUITrackTop)) *drow = row - a.row;
    else *drow = height - a.height;
    return UIArea{static_cast<uint8_t>(row), static_cast<uint8_t>(col), static_cast<uint8_t>(height),
                  static_cast<uint8_t>(width)};
}

void GUIShowChildren(GUIWindow *w, bool show) {
    for (GUIWindow *c = w->firstChild; c != nullptr; c = c->nextSibling)
        if (show) UIVScreenShow(&c->screen);
        else UIVScreenHide(&c->screen);
}

bool GUIApplyWindowArea(GUIWindow *w, UIArea area, uint16_t change) {
    UIArea old = w->screen.area;
    bool minimising = (change & GUIStateMinimised) != 0;
    bool min_size = minimising ? area.width >= kGUIIconColumns && area.height >= kGUIIconRows
                               : area.width >= kGUIMinColumns && area.height >= kGUIMinRows;
    if (!min_size) return false;
    // The same size means a plain move, with no resize event. Minimising is kept out of this
    // shortcut because the children still have to be hidden.
    if (area.height == old.height && area.width == old.width && !minimising) {
        if (area.row != old.row || area.col != old.col) MoveBy(w, area.row - old.row, area.col - old.col);
        SetStateFlags(w, change);
        UIRefreshArea(old);
        return true;
    }
    // Comes before a child, the state or the status line is touched, so a failure leaves those as
    // they were.
    if (UIVScreenResize(&w->screen, area) == nullptr) return false;
    // Children keep their place relative to the parent.
    if (area.row != old.row || area.col != old.col)
        for (GUIWindow *c = w->firstChild; c != nullptr; c = c->nextSibling)
            MoveBy(c, area.row - old.row, area.col - old.col);
    // Order matters: the status line is placed in the new use area and takes its rows from it, and
    // the scroll bars follow once that is settled.
    GUIUpdateUseArea(w);
    GUIStatusLinePlace(w);
    GUIPlaceScrollBars(w);
    // Read here because SetStateFlags overwrites the flag.
    bool was_minimised = (w->state & GUIStateMinimised) != 0;
    SetStateFlags(w, change);
    if (!minimising) {
        GUIRect size;
        GUICellRectToUser(GUICellRect{0, 0, w->use.height, w->use.width}, &size, true);
        GUIPoint param{size.width, size.height};
        GUISendEvent(w, GUIEventResized, &param);
    }
    if (was_minimised && !minimising) GUIShowChildren(w, true);
    if (minimising) GUIShowChildren(w, false);
    GUIMarkAllDirty(w);
    // The window may have left part of its old area, which has to be repainted from what lies
    // below.
    UIRefreshArea(old);
    return true;
}
