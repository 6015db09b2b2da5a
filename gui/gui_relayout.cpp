// Relayout after a terminal resize.
#include "gui/gui_relayout.h"

#include <algorithm>
#include <vector>

#include "gui/gui_area.h"
#include "gui/gui_paint.h"
#include "gui/gui_scale.h"
#include "gui/gui_track.h"
#include "gui/gui_window_list.h"
#include "ui/ui_menu.h"

namespace {

bool SameArea(UIArea a, const GUICellRect &b) {
    return a.row == b.row && a.col == b.col && a.height == b.height && a.width == b.width;
}

// The window's area inside its limits: filling them when it filled the old
// ones, else kept in size as far as it fits and moved back inside.
UIArea Fit(const GUIWindow *w, const GUICellRect &old_limits, const GUICellRect &limits) {
    auto byte = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    if (SameArea(w->screen.area, old_limits) || (w->state & GUIStateMaximised))
        return UIArea{byte(limits.row), byte(limits.col), byte(limits.height), byte(limits.width)};
    UIArea a = w->screen.area;
    int height = std::min<int>(a.height, limits.height), width = std::min<int>(a.width, limits.width);
    // The window keeps its place relative to its parent's new origin.
    int row = a.row - old_limits.row + limits.row, col = a.col - old_limits.col + limits.col;
    row = std::clamp(row, limits.row, std::max(limits.row, limits.row + limits.height - height));
    col = std::clamp(col, limits.col, std::max(limits.col, limits.col + limits.width - width));
    return UIArea{byte(row), byte(col), byte(height), byte(width)};
}

void FitChildren(GUIWindow *parent, const GUICellRect &old_use);

void FitWindow(GUIWindow *w, const GUICellRect &old_limits, const GUICellRect &limits) {
    GUICellRect old_use = GUIWindowUseCells(w);
    UIArea before = w->screen.area;
    UIArea area = Fit(w, old_limits, limits);
    // Applying moves the children with the window; they are placed again
    // from where they were inside the old use area.
    bool same = area.row == before.row && area.col == before.col && area.height == before.height &&
                area.width == before.width;
    if (!same) {
        uint16_t keep = w->state & (GUIStateMaximised | GUIStateMinimised);
        GUIApplyWindowArea(w, area, keep);
    }
    FitChildren(w, old_use);
}

void FitChildren(GUIWindow *parent, const GUICellRect &old_use) {
    GUICellRect use = GUIWindowUseCells(parent);
    // Children moved with the parent's origin already: measure their old
    // place from the parent's new origin.
    GUICellRect old_now{use.row, use.col, old_use.height, old_use.width};
    for (GUIWindow *c = parent->firstChild; c != nullptr; c = c->nextSibling) FitWindow(c, old_now, use);
}

// A resized virtual screen comes out in front: the stacking is rebuilt
// from the window list, back to front, each window's children above it.
void RaiseWithChildren(GUIWindow *w) {
    if (w->screen.open) UIVScreenToFront(&w->screen);
    for (GUIWindow *c = w->firstChild; c != nullptr; c = c->nextSibling) RaiseWithChildren(c);
}

void RestoreStacking() {
    std::vector<GUIWindow *> order;
    for (GUIWindow *w = GUIGetFirstWindow(); w != nullptr; w = GUIGetNextWindow(w)) order.push_back(w);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->parent == nullptr) RaiseWithChildren(*it);
    // The front-most window is on top, as the list says.
    if (!order.empty()) RaiseWithChildren(order.front());
}

}  // namespace

GUICellRect GUIWindowUseCells(const GUIWindow *w) {
    UIArea use;
    GUIUseAreaOnScreen(w, &use);
    return GUICellRect{use.row, use.col, use.height, use.width};
}

void GUIRelayout() {
    GUICellRect old_area;
    GUIScreenAreaCells(&old_area);
    UIMenuBarFitScreen();
    int bar = UIMenuBarRows();
    GUICellRect area{bar, 0, std::max(0, uiData->height - bar), uiData->width};
    GUISetScreenArea(area);
    for (GUIWindow *w = GUIGetFirstWindow(); w != nullptr; w = GUIGetNextWindow(w))
        if (w->parent == nullptr) FitWindow(w, old_area, area);
    RestoreStacking();
    for (GUIWindow *w = GUIGetFirstWindow(); w != nullptr; w = GUIGetNextWindow(w)) GUIMarkAllDirty(w);
    UIRefreshArea(UIArea{0, 0, uiData->height, uiData->width});
    GUIRepaintNow(nullptr);
    if (guiFlushScreen != nullptr) guiFlushScreen();
}
