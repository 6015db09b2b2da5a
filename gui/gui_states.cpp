// Window state changes: maximise to the parent's use area, minimise to an
// icon slot, restore to the area saved before.
#include "gui/gui_states.h"

#include "gui/gui_area.h"
#include "gui/gui_events.h"
#include "gui/gui_track.h"
#include "gui/gui_window_list.h"

namespace {

// Icons are laid out with a blank column and a blank row between them.
constexpr int kSlotWidth = kGUIIconColumns + 1;
constexpr int kSlotHeight = kGUIIconRows + 1;

UIArea Bounds(const GUIWindow *w) {
    GUICellRect s = GUIWindowLimits(w);
    return UIArea{static_cast<uint8_t>(s.row), static_cast<uint8_t>(s.col), static_cast<uint8_t>(s.height),
                  static_cast<uint8_t>(s.width)};
}

// The window's area relative to its bounds, kept to come back to.
void SaveRestoreArea(GUIWindow *w) {
    if (w->state & (GUIStateMinimised | GUIStateMaximised)) return;
    UIArea b = Bounds(w), a = w->screen.area;
    w->restore = UIArea{static_cast<uint8_t>(a.row - b.row), static_cast<uint8_t>(a.col - b.col), a.height, a.width};
}

bool SlotTaken(const GUIWindow *w, UIArea slot) {
    if (w->parent == nullptr) return false;
    for (const GUIWindow *c = w->parent->firstChild; c != nullptr; c = c->nextSibling)
        if (c != w && (c->state & GUIStateMinimised) && GUIAreasOverlap(c->screen.area, slot)) return true;
    return false;
}

// The lowest free slot; without room, the window shrinks to an icon where
// it stands.
UIArea IconArea(const GUIWindow *w) {
    UIArea b = Bounds(w), slot{};
    int slots = 0;
    if (b.width >= kGUIIconColumns && b.height >= kGUIIconRows)
        slots = ((b.width + 1) / kSlotWidth) * ((b.height + 1) / kSlotHeight);
    for (int n = 1; n <= slots; ++n) {
        if (!GUIIconSlot(b, n, &slot)) break;
        slot.row = static_cast<uint8_t>(slot.row + b.row);
        slot.col = static_cast<uint8_t>(slot.col + b.col);
        if (!SlotTaken(w, slot)) return slot;
    }
    UIArea a = w->screen.area;
    return UIArea{a.row, a.col, kGUIIconRows, kGUIIconColumns};
}

}  // namespace

bool GUIIconSlot(UIArea use, int n, UIArea *slot) {
    int per_row = (use.width + 1) / kSlotWidth, rows = (use.height + 1) / kSlotHeight;
    if (n < 1 || per_row == 0 || rows == 0) return false;
    int col = (n - 1) % per_row * kSlotWidth;
    int row_index = (n - 1) / per_row % rows;
    int top = use.height - 1 - kSlotHeight * row_index - 2;
    *slot = UIArea{static_cast<uint8_t>(top), static_cast<uint8_t>(col), kGUIIconRows, kGUIIconColumns};
    return true;
}

void GUIMaximise(GUIWindow *w) {
    if (w == nullptr || (w->state & GUIStateMaximised) || !(w->style & GUIStyleMaximise)) return;
    uint16_t before = w->state;
    SaveRestoreArea(w);
    if (!GUIApplyWindowArea(w, Bounds(w), GUIStateMaximised)) w->state = before;
    GUIUpdateSystemMenu(w);
}

void GUIMinimise(GUIWindow *w) {
    if (w == nullptr || (w->state & GUIStateMinimised) || !(w->style & GUIStyleMinimise)) return;
    uint16_t before = w->state;
    SaveRestoreArea(w);
    if (!GUIApplyWindowArea(w, IconArea(w), GUIStateMinimised)) {
        w->state = before;
        return;
    }
    GUIUpdateSystemMenu(w);
    GUISendEvent(w, GUIEventMinimised, nullptr);
}

void GUIUnminimise(GUIWindow *w) {
    if (w == nullptr || !(w->state & (GUIStateMinimised | GUIStateMaximised))) return;
    UIArea b = Bounds(w), r = w->restore;
    UIArea area{static_cast<uint8_t>(r.row + b.row), static_cast<uint8_t>(r.col + b.col), r.height, r.width};
    // The flags go first, so that the frame is drawn with the normal gadgets.
    uint16_t before = w->state;
    bool was_minimised = (before & GUIStateMinimised) != 0;
    w->state &= static_cast<uint16_t>(~(GUIStateMinimised | GUIStateMaximised));
    if (!GUIApplyWindowArea(w, area, 0)) {
        w->state = before;
        return;
    }
    if (was_minimised) GUIShowChildren(w, true);
    GUIUpdateSystemMenu(w);
}

bool GUIIsMinimised(const GUIWindow *w) { return w != nullptr && (w->state & GUIStateMinimised); }
bool GUIIsMaximised(const GUIWindow *w) { return w != nullptr && (w->state & GUIStateMaximised); }

bool GUIRestoredRect(const GUIWindow *w, GUIRect *rect) {
    if (w == nullptr) return false;
    UIArea b = Bounds(w), r = w->restore;
    return GUICellRectToUser(GUICellRect{r.row + b.row, r.col + b.col, r.height, r.width}, rect, false);
}
