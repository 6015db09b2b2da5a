// List windows: creation over a gui window, destruction, and the gui
// callback that turns gui events into the class's callbacks and the
// library's row and scroll operations.
#include <algorithm>
#include <cstring>

#include "aui/aui_build.h"
#include "aui/aui_internal.h"
#include "aui/aui_menus.h"
#include "aui/aui_mouse.h"
#include "aui/aui_piece_cache.h"
#include "aui/aui_popup.h"
#include "aui/aui_services.h"
#include "aui/aui_tool_bar.h"
#include "gui/gui.h"
#include "gui/gui_colour_set.h"
#include "gui/gui_events.h"
#include "gui/gui_input.h"
#include "gui/gui_scale.h"
#include "gui/gui_states.h"
#include "gui/gui_window_menu.h"
#include "gui/gui_scroll_contents.h"
#include "gui/gui_paint.h"
#include "gui/gui_area.h"

namespace {

// Joins list windows to gui windows and routes gui events to them. AUIWndCreate stores the
// AUIWindow as the gui window's extra; AUIWindowEventProc finds it there and runs Process inside
// the program's spawn frame. Process applies the library's own handling, calls the class's
// AUIWindowInfo callbacks and ends most events with AUIUpdateWindows. The first window created
// becomes main_window, and later ones are its children unless their style says otherwise. A window
// lives until its destroyed event, where Destroyed frees it, so code that runs callbacks must
// check AUIWindowValid before using the window again.
AUIWindow *main_window = nullptr;
int open_windows = 0;
bool program_running = false;
// How many AUIWindowEventProc calls are under way; above 1, an event came up while another was
// being handled.
int callback_depth = 0;
int double_click_ms = 300;
bool (*menu_hook)(AUIWindow *, int) = nullptr;

constexpr uint8_t kNewFlags[4] = {0x60, 0x3C, 0x00, 0xC0};
constexpr uint16_t kStyleOwnVScroll = GUIStyleVScrollEvents;
constexpr uint16_t kStyleHScrollEvents = GUIStyleHScrollEvents;

// Keys, by code.
enum Key : int {
    kBackspace = 8, kTab = 9, kEnter = 13, kEscape = 27, kShiftTab = 271, kHome = 327, kUp = 328, kPgUp = 329,
    kLeft = 331, kRight = 333, kEnd = 335, kDown = 336, kPgDn = 337, kCtrlEnd = 373, kCtrlHome = 375,
};
constexpr uint8_t kShiftBit = 0x02;

// The colours of list windows: the gui's defaults, then the library's own
// piece text (13), the current piece (14) and the selection (15).
const GUIColourPair kColours[kAUIColourCount] = {
    {7, 1}, {15, 1}, {8, 1}, {7, 0}, {15, 0}, {1, 7}, {14, 1}, {8, 7},
    {1, 3}, {8, 7}, {15, 4}, {8, 0}, {8, 3}, {1, 7}, {15, 1}, {15, 3},
};

// The page keys and Ctrl+Home and Ctrl+End are left out, so scrolling with them does not drop the
// selection in Process.
bool IsNavigation(int key) {
    return key == kHome || key == kUp || key == kLeft || key == kRight || key == kEnd || key == kDown;
}

// With AUIF2ModifySelectable set, modify is called only for a current piece that exists and is
// selectable. Without it modify is called in any case, with AUINoRow and AUINoPiece when nothing
// is current, so such classes must accept those values.
void ModifyCurrent(AUIWindow *w) {
    int row, piece;
    if (AUIWndGetCurrent(w, &row, &piece)) {
        AUIPiece p;
        if ((w->flags[1] & AUIF2ModifySelectable) && !(AUIWndGetPieceAbs(w, row, piece, &p) && (p.flags & AUIPieceSelectable)))
            return;
        w->info->modify(w, row, piece);
    } else if (!(w->flags[1] & AUIF2ModifySelectable)) {
        w->info->modify(w, AUINoRow, AUINoPiece);
    }
}

// The class is asked first, and true means it did the paging itself. Keys and scroll-bar events
// both come through here, so a class sees the same gui event for either.
bool PageKey(AUIWindow *w, int gui_event, bool down) {
    if (w->info->event(w, gui_event, nullptr)) return true;
    if (down) AUIWndPageDown(w);
    else AUIWndPageUp(w);
    return true;
}

// The order decides who gets a key: type-ahead, then the program's accelerators, then the
// library's own keys. False tells the gui that nobody took it.
bool KeyDown(AUIWindow *w, const GUIKeyRecord &k) {
    int key = k.code;
    // A character typed with Alt is the menus' (Alt+Space the system
    // menu's), never type-ahead.
    bool alt = (k.modifiers & GUIModAlt) != 0;
    // While a type-ahead piece is set, codes 32 to 255 typed without Alt stop here, matched or
    // not, so accelerators do not see them.
    if (key < 256 && key >= ' ' && !alt && (w->flags[1] & AUIF2TypeAhead) && w->typeAheadPiece != AUINoPiece) {
        if (!AUITypeAheadKey(w, key)) AUIRingBell();
        return true;
    }
    const AUIServices &s = AUIServicesInUse();
    if (s.acceleratorKey != nullptr && s.acceleratorKey(w, key)) return true;
    switch (key) {
    // Backspace is taken only if type-ahead used it, whereas Escape below counts as taken either
    // way.
    case kBackspace: return AUITypeAheadKey(w, key);
    case kTab: AUIWndTabPiece(w, 1); return true;
    case kShiftTab: AUIWndTabPiece(w, -1); return true;
    case kEnter: ModifyCurrent(w); return true;
    case kEscape: AUITypeAheadKey(w, key); return true;
    case kHome: AUIWndCursorStart(w); return true;
    case kLeft: AUIWndCursorLeft(w); return true;
    case kRight: AUIWndCursorRight(w); return true;
    case kEnd: AUIWndCursorEnd(w); return true;
    case kUp:
    case kDown:
        // In windows with this flag the arrows move the view instead of the current piece.
        if (w->flags[0] & AUIF1UpDownScroll) {
            if (key == kUp) AUIWndScrollUp(w);
            else AUIWndScrollDown(w);
        } else if (key == kUp) {
            AUIWndCursorUp(w);
        } else {
            AUIWndCursorDown(w);
        }
        return true;
    case kPgUp: return PageKey(w, GUIEventPageUp, false);
    case kPgDn: return PageKey(w, GUIEventPageDown, true);
    case kCtrlEnd: AUIWndScrollBottom(w); return true;
    case kCtrlHome: AUIWndScrollTop(w); return true;
    default: return false;
    }
}

// Characters and Backspace keep type-ahead going; every other event ends
// it, except the key-up that follows each key.
bool Typing(int event, const void *param) {
    // param is read as a key record only after the event is known to be a key; for other events it
    // points to something else.
    if (event != GUIEventKeyDown && event != GUIEventKeyUp) return false;
    int code = static_cast<const GUIKeyRecord *>(param)->code;
    return (code >= ' ' && code < 256) || code == kBackspace;
}

// Events that leave type-ahead going: painting, moving and sizing, the
// key-up after each key, and the window's losing and getting back the
// focus while a menu runs (the menu's Match starts type-ahead, and the
// menu gives the window back its focus afterwards).
bool KeepsTypeAhead(int event) {
    switch (event) {
    case GUIEventPaint: case GUIEventMouseMoved: case GUIEventMoved: case GUIEventResized: case GUIEventKeyUp:
    case GUIEventNotCurrent: case GUIEventCurrent: return true;
    default: return false;
    }
}

// Carries one event through spawn, which passes a single pointer. result starts false and stays so
// when Process returns early or an error ends it.
struct EventRecord {
    GUIWindow *gui;
    int event;
    void *param;
    bool result;
};

// The class hears of the end first, while the window's fields are still whole. extra is released
// with AUIFree, so it must be null or come from the services' allocator. Clearing the gui's extra
// makes Process ignore later events for that gui window and AUINextWindow skip it. After this call
// w is a dangling pointer.
void Destroyed(AUIWindow *w) {
    w->info->event(w, GUIEventDestroyed, nullptr);
    AUIFree(w->searchText);
    AUIFree(w->selectedText);
    AUIFree(w->extra);
    AUIPopupFree(w->popup, w->popupCount);
    GUISetExtra(w->gui, nullptr);
    if (w == main_window) main_window = nullptr;
    // A later window may get the same address: its entries go with it.
    AUIPieceCacheForgetWindow(w);
    AUIMouseForget(w);
    AUIFree(w);
    // Nothing can be using cached pieces once the last window has gone.
    if (--open_windows == 0) AUIPieceCacheFlush();
}

// The program hears of a window's new place, except while the main window
// is an icon (its children then move with it, not by choice).
void Placed(AUIWindow *w) {
    const AUIServices &s = AUIServicesInUse();
    // The main window's own moves are not reported.
    if (s.windowPlaced == nullptr || w == main_window) return;
    if (main_window != nullptr && main_window->gui != nullptr && GUIIsMinimised(main_window->gui)) return;
    s.windowPlaced(w);
}

// Handles one event: first the cases that end early, then queued work, then the selection and
// type-ahead rules, then the event itself. The cases leave their answer in result, and the shared
// tail stores it and updates the windows.
void Process(void *data) {
    EventRecord &r = *static_cast<EventRecord *>(data);
    AUIWindow *w = static_cast<AUIWindow *>(GUIGetExtra(r.gui));
    if (w == nullptr) {
        // The gui asks before the record knows its window: the creation.
        return;
    }
    // While the program runs, events are dropped, but a paint request is remembered as a full
    // repaint so that the lost drawing can be made up later.
    if (program_running) {
        if (r.event == GUIEventPaint) w->flags[3] |= AUIF4FullRepaint;
        return;
    }
    // A move that the mouse code takes ends here: queued work is not run, type-ahead is not reset
    // and the answer stays false.
    if (r.event == GUIEventMouseMoved && AUIMouseMoved(w, *static_cast<const GUIPoint *>(r.param))) {
        AUIUpdateWindows();
        return;
    }
    const AUIServices &s = AUIServicesInUse();
    // Queued work runs only at the start of an outermost event. In a nested one it could change
    // windows in the middle of another handler.
    if (callback_depth == 1 && s.serviceQueued != nullptr) s.serviceQueued();
    if (r.event == GUIEventKeyDown) {
        const GUIKeyRecord &k = *static_cast<const GUIKeyRecord *>(r.param);
        // Plain movement and Escape drop the selection before the key acts; with Shift held the
        // selection is kept, so that movement can extend it.
        if ((IsNavigation(k.code) && !(k.modifiers & kShiftBit)) || k.code == kEscape) AUIWndNoSelect(w);
    }
    if (!KeepsTypeAhead(r.event) && !Typing(r.event, r.param)) AUITypeAheadReset(w, r.event);
    bool result = true;
    switch (r.event) {
    case GUIEventCreated:
        // This event comes from inside GUICreateWindow, before AUIWndCreate has the gui pointer to
        // store, yet AUIWndResized and the class need it.
        w->gui = r.gui;
        AUIWndResized(w);
        result = w->info->event(w, r.event, r.param);
        // The thumb is set last because the class's handler may have changed the rows or the
        // position it shows.
        AUIWndSyncThumb(w);
        break;
    case GUIEventNotCurrent:
        w->flags[3] &= static_cast<uint8_t>(~AUIF4Active);
        if (w != main_window) w->info->event(w, r.event, r.param);
        // The class's answer to a focus change is not used; the gui gets false.
        result = false;
        break;
    case GUIEventCurrent:
        if (w != main_window) {
            w->flags[3] |= AUIF4Active;
            AUIMenuMirrorPopup(w);
            w->info->event(w, r.event, r.param);
        }
        result = false;
        break;
    case GUIEventMoved:
        Placed(w);
        result = false;
        break;
    case GUIEventResized:
    case GUIEventFontChanged:
        // Another font: the widths measured so far are no longer right.
        if (r.event == GUIEventFontChanged) AUIWndResetExtent(w);
        // A window that gets a new size is no longer an icon, so restoring needs no event of its
        // own here.
        w->flags[3] &= static_cast<uint8_t>(~AUIF4Minimised);
        AUIWndResized(w);
        result = w->info->event(w, r.event, r.param);
        AUIWndSyncThumb(w);
        // A font change does not move the window, so only a true resize is reported.
        if (r.event == GUIEventResized) Placed(w);
        break;
    case GUIEventMinimised:
        w->flags[3] |= AUIF4Minimised;
        break;
    case GUIEventPaint: {
        // The whole window is due to be repainted, so painting some of its rows now would be
        // wasted.
        if (w->flags[3] & AUIF4FullRepaint) break;
        const GUIPaintRows &rows = *static_cast<const GUIPaintRows *>(r.param);
        AUIWndPaint(w, rows.first, rows.count);
        break;
    }
    case GUIEventKeyDown:
        // Keys typed ahead stay queued: a burst of keys from the terminal
        // (a paste, key repeat) is all the user's input.
        result = KeyDown(w, *static_cast<const GUIKeyRecord *>(r.param));
        break;
    case GUIEventKeyUp: result = false; break;
    case GUIEventLineUp: AUIWndScrollUp(w); break;
    case GUIEventLineDown: AUIWndScrollDown(w); break;
    case GUIEventPageUp: PageKey(w, GUIEventPageUp, false); break;
    case GUIEventPageDown: PageKey(w, GUIEventPageDown, true); break;
    case GUIEventToTop: AUIWndScrollTop(w); break;
    case GUIEventToBottom: AUIWndScrollBottom(w); break;
    case GUIEventScrolledHorizontally: AUIWndHorizontallyScrolled(w); break;
    case GUIEventToolBarClosed:
    case GUIEventToolBarFixed:
    case GUIEventFloatingToolBarCreated:
        // A fixed tool bar lives in the menu bar: the windows keep their area.
        AUIToolBarEvent(r.event);
        break;
    // AUIThumbRows turns the thumb's position into the rows to scroll by.
    case GUIEventVThumbMoved: AUIWndScroll(w, AUIThumbRows(w, *static_cast<const int16_t *>(r.param))); break;
    case GUIEventMenuCommand: {
        int id = *static_cast<const uint16_t *>(r.param);
        // The hook comes before everything else: when it answers true, neither the program nor the
        // active window sees the command.
        if (menu_hook != nullptr && menu_hook(w, id)) break;
        // Updates are held so that all the changes of one command are shown together. The earlier
        // setting is put back afterwards rather than false, since a caller may be holding them
        // too.
        bool held = AUIHoldUpdates(true);
        bool taken = s.mainMenuCommand != nullptr && s.mainMenuCommand(w, id);
        // Asked only after mainMenuCommand, which may have opened, closed or activated windows.
        AUIWindow *active = AUIGetActiveWindow();
        int row, piece;
        AUIPopupPosition(&row, &piece);
        if (!taken && active != nullptr) {
            // An item of the main menu's mirror of the popup (Action) acts
            // on the window's selection, as when the popup itself was opened.
            if (row == AUINoRow) AUIWndSelectedText(active);
            active->info->menuItem(active, id, row, piece);
        }
        AUIHoldUpdates(held);
        break;
    }
    case GUIEventLeftDown: AUIMouseLeftPress(w, *static_cast<const GUIPoint *>(r.param)); break;
    case GUIEventLeftDoubleClick: AUIMouseLeftDouble(w, *static_cast<const GUIPoint *>(r.param)); break;
    case GUIEventLeftUp: AUIMouseLeftRelease(w, *static_cast<const GUIPoint *>(r.param)); break;
    case GUIEventRightDown: AUIMouseRightPress(w, *static_cast<const GUIPoint *>(r.param)); break;
    case GUIEventRightUp: AUIMouseRightRelease(w, *static_cast<const GUIPoint *>(r.param)); break;
    case GUIEventCloseQuery:
        // Only the main window asks for confirmation, and without a confirmQuit service it closes
        // at once. Other windows close unasked.
        result = w == main_window ? (s.confirmQuit == nullptr || s.confirmQuit()) : true;
        break;
    case GUIEventDestroyed:
        Destroyed(w);
        r.result = true;
        AUIUpdateWindows();
        // Returns here because w has been freed, and the code after the switch would read its
        // flags.
        return;
    default:
        result = false;
        break;
    }
    r.result = result;
    // The handler may have closed its own window. AUIWindowValid compares addresses without
    // reading through w, so it can be asked about a freed one.
    if (AUIWindowValid(w)) {
        w->flags[3] &= static_cast<uint8_t>(~AUIF4KeySelect);
        AUITypeAheadStatus(w);
    }
    AUIUpdateWindows();
}

}  // namespace

// The callback given to every gui window made by AUIWndCreate; AUINextWindow also uses its address
// to tell list windows from other gui windows.
bool AUIWindowEventProc(GUIWindow *gui, int event, void *param) {
    // The gui's creation event arrives before the window is linked to it.
    if (event == GUIEventCreated && GUIGetExtra(gui) != nullptr) {
        AUIWindow *w = static_cast<AUIWindow *>(GUIGetExtra(gui));
        w->gui = gui;
    }
    EventRecord r{gui, event, param, false};
    ++callback_depth;
    // spawn has to come back even after an error, as the depth is lowered only after it; a depth
    // left too high would stop serviceQueued from running.
    AUIServicesInUse().spawn(Process, &r);
    --callback_depth;
    return r.result;
}

// ---- the callbacks by window row ----

bool AUIWndEvent(AUIWindow *w, int event, void *param) { return w->info->event(w, event, param); }
// The callbacks take data rows, while these wrappers take rows counted from the window's top, and
// AUIDataRow converts. AUIWndNextRow is the exception: its row is a data row already.
void AUIWndMenuItem(AUIWindow *w, int id, int window_row, int piece) {
    w->info->menuItem(w, id, AUIDataRow(w, window_row), piece);
}
void AUIWndModify(AUIWindow *w, int window_row, int piece) { w->info->modify(w, AUIDataRow(w, window_row), piece); }
void AUIWndNotify(AUIWindow *w, int window_row, int piece) { w->info->notify(w, AUIDataRow(w, window_row), piece); }
void AUIWndBeginPaint(AUIWindow *w, int window_row, int count) {
    w->info->beginPaint(w, AUIDataRow(w, window_row), count);
}
void AUIWndEndPaint(AUIWindow *w, int window_row, int count) { w->info->endPaint(w, AUIDataRow(w, window_row), count); }
int AUIWndNextRow(AUIWindow *w, int row, int step) { return w->info->nextRow(w, row, step); }

// ---- defaults ----

void *AUINullWindow() { return nullptr; }
bool AUIDefaultEvent(AUIWindow *, int, void *) { return false; }
bool AUINoLine(AUIWindow *, int, int, AUIPiece *) { return false; }
void AUIDefaultRefresh(AUIWindow *w) { AUIWndDirty(w); }
void AUIDefaultMenuItem(AUIWindow *, int, int, int) {}
int AUIDefaultScroll(AUIWindow *, int) { return 0; }
int AUIDefaultNumRows(AUIWindow *) { return -1; }
int AUIDefaultNextRow(AUIWindow *, int row, int step) { return row + step; }
// For the current piece the popup opens at the current position; for any other piece, AUIWndPopup
// gets the piece and a zero point.
void AUIDefaultModify(AUIWindow *w, int row, int piece) {
    if (row == w->current.row && piece == w->current.piece) AUIWndPopupAtCurrent(w);
    else AUIWndPopup(w, row, piece, GUIPoint{});
}
// Answers true to these four events only. False for the page events matters: it leaves the paging
// to PageKey.
bool AUIBasicEvent(AUIWindow *, int event, void *) {
    return event == GUIEventCreated || event == GUIEventMoved || event == GUIEventResized || event == GUIEventDestroyed;
}
void AUINoPaint(AUIWindow *, int, int) {}
void AUINoNotify(AUIWindow *, int, int) {}

namespace {

const AUIWindowInfo kMainInfo = {
    AUIBasicEvent, AUIDefaultRefresh, AUINoLine, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, AUIDefaultNumRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
};
// Set by AUIStart before it creates the main window, because AUIWndCreate reads it there. Only the
// pointer is kept, so the menu array must outlive that creation.
const GUIMenuItem *main_menu = nullptr;
int main_menu_count = 0;

}  // namespace

// ---- creation ----

void AUIWndInitCreate(AUIWindowCreate *c) { *c = AUIWindowCreate{}; }

// Takes over c.extra: it is freed with the window, and also when creation fails, so the caller
// must not free it after a null answer. The info is kept by pointer and must outlive the window.
AUIWindow *AUIWndCreate(const AUIWindowCreate &c) {
    char title[256];
    std::strncpy(title, c.title != nullptr ? c.title : "", sizeof title - 1);
    title[sizeof title - 1] = '\0';
    AUIWindow *w = static_cast<AUIWindow *>(AUIAlloc(sizeof(AUIWindow)));
    std::memset(w, 0, sizeof *w);
    w->markedRow = 255;
    w->markedPiece = 255;
    w->info = c.info;
    w->extra = c.extra;
    w->windowClass = c.windowClass;
    w->titleRows = c.titleRows;
    w->visibleRows = 1;
    // After the clearing, 0 would be a real row, so the selection and the current position are set
    // to AUINoRow explicitly.
    w->selStart = w->selEnd = AUIPosition{AUINoRow, 0, 0};
    w->current = AUIPosition{AUINoRow, 0, 0};
    w->horizontal = -1;
    w->typeAheadPiece = AUINoPiece;
    std::memcpy(w->flags, kNewFlags, sizeof kNewFlags);
    w->popupCount = c.info->popupCount;
    // Each window owns its copy of the class's popup, which Destroyed releases.
    w->popup = AUIPopupCopy(c.info->popup, c.info->popupCount);

    GUICreateInfo info;
    info.rect = c.area;
    // One zero side is enough to drop the whole area given: 300 wide and 0 high takes the default
    // position and size.
    if (c.area.width == 0 || c.area.height == 0) info.rect = AUIDefaultArea();
    info.scrollFlags = c.scrollStyle;
    // Vertical scroll events are forced on and horizontal ones forced off, whatever the caller's
    // style asks.
    info.style = static_cast<uint16_t>((c.guiStyle | kStyleOwnVScroll) & ~kStyleHScrollEvents);
    info.colours = kColours;
    info.colourCount = kAUIColourCount;
    info.callback = AUIWindowEventProc;
    info.extra = w;
    // Three cases: an ordinary window becomes a framed child of the main one; with GUIStyleNotMain
    // it gets no parent here and keeps its style; the first window loses frame and scroll bars and
    // gets the menu.
    if (main_window != nullptr && !(c.guiStyle & GUIStyleNotMain)) {
        info.parent = main_window->gui;
        info.style |= GUIStyleFramed;
    } else if (main_window == nullptr) {
        info.scrollFlags = 0;
        info.style &= static_cast<uint16_t>(~GUIStyleFramed);
        info.menu = main_menu;
        info.menuCount = static_cast<uint16_t>(main_menu_count);
    }
    info.title = title[0] != '\0' ? "" : nullptr;
    w->flags[3] |= AUIF4Active;
    ++open_windows;
    // Set before GUICreateWindow, because the creation event runs Process and the class's handler,
    // which may already ask for the main window. A failure below undoes it, together with the
    // count.
    if (main_window == nullptr) main_window = w;
    GUIWindow *gui = GUICreateWindow(info);
    if (gui == nullptr) {
        if (main_window == w) main_window = nullptr;
        --open_windows;
        AUIFree(w->extra);
        AUIPopupFree(w->popup, w->popupCount);
        AUIFree(w);
        return nullptr;
    }
    w->gui = gui;
    // The title was copied at the start, cut to 255 characters; the gui window is created with an
    // empty one and named here.
    if (title[0] != '\0') GUIRetitleWindow(gui, title);
    return w;
}

AUIWindow *AUIWndOpen(const char *title, const AUIWindowInfo *info, uint8_t window_class, void *extra) {
    AUIWindowCreate c;
    AUIWndInitCreate(&c);
    c.title = title;
    c.info = info;
    c.windowClass = window_class;
    c.extra = extra;
    return AUIWndCreate(c);
}

// A pointer to a window already destroyed is ignored. The destroyed event frees w, so callers must
// drop their pointer.
void AUIWndClose(AUIWindow *w) {
    if (w == nullptr || !AUIWindowValid(w)) return;
    bool held = AUIHoldUpdates(true);
    GUIDestroyWindowFwd(w->gui);
    AUIHoldUpdates(held);
}

void AUIWndSetTitle(AUIWindow *w, const char *title) { GUIRetitleWindow(w->gui, title); }
void AUIWndActivate(AUIWindow *w) { GUIMakeCurrent(w->gui); }
bool AUIWndIsMinimised(const AUIWindow *w) { return (w->flags[3] & AUIF4Minimised) != 0; }
bool AUIWndIsMaximised(const AUIWindow *w) { return w->gui != nullptr && GUIIsMaximised(w->gui); }
void AUIWndShow(AUIWindow *w) {
    // The contents are marked for drawing only when AUIShowGui answers true.
    if (w->gui != nullptr && AUIShowGui(w->gui)) GUIMarkAllDirty(w->gui);
}
void AUIWndMinimise(AUIWindow *w) { GUIMinimise(w->gui); }
void AUIWndMaximise(AUIWindow *w) { GUIMaximise(w->gui); }
void AUIWndRestore(AUIWindow *w) { GUIUnminimise(w->gui); }
// A minimised or maximised window answers the rectangle it returns to.
bool AUIWndGetRect(AUIWindow *w, GUIRect *rect) {
    if (w->gui == nullptr) return false;
    if (!(GUIIsMinimised(w->gui) || GUIIsMaximised(w->gui))) return GUIRectInParent(w->gui, rect);
    // The gui answers the restored rectangle on the screen.
    GUIRect client{};
    if (!GUIRestoredRect(w->gui, rect) || (w->gui->parent != nullptr && !GUIClientRectUser(w->gui->parent, &client)))
        return false;
    // Screen coordinates become relative to the parent's client area, as GUISetRect callers use
    // them: x 300 with the client area at 40 gives 260. Without a parent, client stays zero and
    // nothing shifts.
    rect->x = static_cast<int16_t>(rect->x - client.x);
    rect->y = static_cast<int16_t>(rect->y - client.y);
    return true;
}
bool AUIWndSetRect(AUIWindow *w, const GUIRect &rect) { return w->gui != nullptr && GUISetRect(w->gui, rect); }
void AUIWndSetIcon(AUIWindow *w, const char *text) { GUISetIconText(w->gui, text); }

// The use area grows or shrinks to the widest row and to every row of a
// class that counts them, as far as the parent's area allows; the frame
// and bars keep the room they take now.
bool AUIWndSizeToFit(AUIWindow *w) {
    GUIRect now, room{0, 0, AUIUserExtent, AUIUserExtent};
    if (w->gui == nullptr || !AUIWndGetRect(w, &now) || w->cellWidth <= 0 || w->cellHeight <= 0) return false;
    if (w->gui->parent != nullptr && !GUIClientRectUser(w->gui->parent, &room)) return false;
    AUIWndMeasureWidth(w);
    // What the rectangle has beyond its cells is frame and bars: 660 wide with 80 columns of 8
    // leaves 20, so a content width of 400 asks for 420.
    int frame_x = now.width - w->gui->use.width * w->cellWidth;
    int frame_y = now.height - w->gui->use.height * w->cellHeight;
    // A class that does not count its rows keeps the height it has now.
    int rows = AUIClassCounts(w) ? AUIWndNumRows(w) : w->visibleRows;
    int width = std::max<int>(w->contentWidth, w->cellWidth) + frame_x;
    int height = std::max(rows, 1) * w->cellHeight + frame_y;
    // The top left corner stays put, so the limit is the room to its right: with x 100 in a parent
    // 640 wide, at most 540.
    now.width = static_cast<int16_t>(std::min(width, room.width - now.x));
    now.height = static_cast<int16_t>(std::min(height, room.height - now.y));
    return AUIWndSetRect(w, now);
}

void AUIShowMainWindow() {
    if (main_window != nullptr) AUIWndShow(main_window);
}

// Must run before other windows are created, since the first window becomes the main one. The gui
// is initialised first, then the scale and the menu are set, and only then is the window made,
// which uses them.
bool AUIStart(const char *title, const GUIMenuItem *menu, int menu_count) {
    if (!GUIInit(static_cast<uint16_t>(double_click_ms), 0)) return false;
    // The main window's window-list popup names its child windows.
    GUIEnableWindowList(true);
    GUISetBackgroundColour(GUIColourPair{0, 0});
    GUIPoint extent{AUIUserExtent, AUIUserExtent};
    GUIRoundUserScale(&extent);
    GUISetUserScale(GUIRect{0, 0, extent.x, extent.y});
    main_menu = menu;
    main_menu_count = menu_count;
    AUIMenuSetMain(menu, menu_count);
    AUIWindowCreate c;
    AUIWndInitCreate(&c);
    c.info = &kMainInfo;
    c.title = title;
    c.guiStyle = AUIMainWindowStyle(c.guiStyle);
    AUIWindow *w = AUIWndCreate(c);
    if (w == nullptr) return false;
    // The menu bar took the top row: the scale is rounded again for the
    // area below it.
    extent = GUIPoint{AUIUserExtent, AUIUserExtent};
    GUIRoundUserScale(&extent);
    GUISetUserScale(GUIRect{0, 0, extent.x, extent.y});
    GUIMakeCurrent(w->gui);
    return true;
}

AUIWindow *AUIMainWindow() { return main_window; }

// Asks once for the whole program, before anything is destroyed; a refusal answers false and
// leaves all windows open.
bool AUICloseAllWindows() {
    const AUIServices &s = AUIServicesInUse();
    if (s.confirmQuit != nullptr && !s.confirmQuit()) return false;
    GUIDestroyWindowFwd(nullptr);
    return true;
}

int AUIGetDoubleClickRate() { return double_click_ms; }
// AUIStart passes the stored value to GUIInit. The gui takes 16 bits, so ms should lie between 0
// and 65535.
void AUISetDoubleClickRate(int ms) {
    double_click_ms = ms;
    GUISetDoubleClick(static_cast<uint16_t>(ms));
}
void AUISetMenuCommandHook(bool (*hook)(AUIWindow *, int)) { menu_hook = hook; }
void AUISetProgramRunning(bool running) { program_running = running; }

// ---- window lists ----

AUIWindow *AUINextWindow(AUIWindow *w) {
    GUIWindow *g = w == nullptr ? GUIGetFirstWindow() : GUIGetNextWindow(w->gui);
    for (; g != nullptr; g = GUIGetNextWindow(g))
        if (g->callback == AUIWindowEventProc && GUIGetExtra(g) != nullptr) return static_cast<AUIWindow *>(GUIGetExtra(g));
    return nullptr;
}

// start itself is not examined, so passing the last window found goes on to the next of the class.
AUIWindow *AUIFindWindowByClass(AUIWindow *start, uint8_t window_class) {
    for (AUIWindow *w = AUINextWindow(start); w != nullptr; w = AUINextWindow(w))
        if (w->windowClass == window_class) return w;
    return nullptr;
}

void AUIForEachWindowOfClass(int window_class, void (*routine)(AUIWindow *)) {
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr;) {
        // Fetched before the call because the routine may close the window it is given. It must
        // not close the one that follows, which is already held here.
        AUIWindow *next = AUINextWindow(w);
        if (window_class == -1 || w->windowClass == window_class) routine(w);
        w = next;
    }
}

// The main window is the answer only when no other window has AUIF4Active; before AUIStart, that
// is null.
AUIWindow *AUIGetActiveWindow() {
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr; w = AUINextWindow(w))
        if (w != main_window && (w->flags[3] & AUIF4Active)) return w;
    return main_window;
}

bool AUIWindowValid(const AUIWindow *w) {
    for (AUIWindow *p = AUINextWindow(nullptr); p != nullptr; p = AUINextWindow(p))
        if (p == w) return true;
    return false;
}

int16_t AUIStrWidth(const char *text) {
    return text != nullptr ? GUITextWidthUser(text, static_cast<int>(std::strlen(text))) : 0;
}

// Answers the zero point when there is no row or no such piece. A column past the piece's end
// counts as its end: 12 in a piece of 8 characters measures 8. Window row 3 with cells 16 high
// gives y 48.
GUIPoint AUIWndScreenPosition(AUIWindow *w, const AUIPosition &position) {
    AUIPiece p;
    GUIPoint point{};
    if (position.row == AUINoRow || !AUIWndGetPieceAbs(w, position.row, position.piece, &p)) return point;
    point.x = static_cast<int16_t>(p.indent + GUITextWidthUser(p.text, std::min<int>(position.column, p.length)));
    point.y = static_cast<int16_t>(AUIWindowRow(w, position.row) * w->cellHeight);
    return point;
}

void AUIWndSetColours(AUIWindow *w, int count, const GUIColourPair *pairs) {
    if (w == nullptr || w->gui == nullptr) return;
    GUIColoursReplace(w->gui, count, pairs);
    AUIWndDirty(w);
}
