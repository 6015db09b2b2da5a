// The tool bar as menu-bar items, the hot-spot table, the screen handed
// over to something else, the pick list, fonts and the library's heap.
#include "gui/gui_services.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/gui_dialog.h"
#include "gui/gui_events.h"
#include "gui/gui_menu_ops.h"
#include "gui/gui_message_box.h"
#include "gui/gui_paint.h"
#include "gui/gui_window_list.h"
#include "ui/ui_events.h"
#include "ui/ui_host.h"

namespace {

constexpr unsigned kTextBang = 46;
constexpr int kHintsToolBar = 2;

struct ToolBar {
    GUIWindow *owner;
    std::vector<uint16_t> ids;
    bool closing;
};
std::vector<ToolBar> tool_bars;

ToolBar *ToolBarOf(const GUIWindow *w) {
    for (ToolBar &t : tool_bars)
        if (t.owner == w) return &t;
    return nullptr;
}

struct HotSpot {
    std::string text;
};
std::vector<HotSpot> hot_spots;

}  // namespace

bool GUIToolBarCreate(GUIWindow *w, bool fixed, int, int count, const GUIToolBarButton *buttons,
                      const GUIColourPair *plain, const GUIColourPair *highlight) {
    if (w == nullptr || w->parent != nullptr || count <= 0 || buttons == nullptr || plain == nullptr ||
        highlight == nullptr || !fixed || ToolBarOf(w) != nullptr)
        return false;
    ToolBar bar{w, {}, false};
    std::vector<GUIMenuItem> hints;
    for (int i = 0; i < count; ++i) {
        std::string label = std::string(buttons[i].text != nullptr ? buttons[i].text : "") + GUIGetString(kTextBang);
        GUIMenuItem item{label.c_str(), buttons[i].id, 0, buttons[i].hint, 0, nullptr};
        if (!GUIMenuAppend(w, item, false)) {
            for (uint16_t id : bar.ids) GUIMenuDelete(w, id, false);
            return false;
        }
        bar.ids.push_back(buttons[i].id);
        hints.push_back(item);
    }
    GUIMenuSetHints(w, kHintsToolBar, static_cast<int>(hints.size()), hints.data());
    tool_bars.push_back(bar);
    GUISendEvent(w, GUIEventToolBarFixed, nullptr);
    return true;
}

bool GUIDropToolBar(GUIWindow *w) {
    ToolBar *t = ToolBarOf(w);
    if (t == nullptr) return false;
    for (uint16_t id : t->ids) GUIMenuDelete(w, id, false);
    bool closing = t->closing;
    tool_bars.erase(tool_bars.begin() + (t - tool_bars.data()));
    GUIMenuSetHints(w, kHintsToolBar, 0, nullptr);
    if (!closing) GUISendEvent(w, GUIEventToolBarClosed, nullptr);
    return true;
}

void GUIToolBarForget(GUIWindow *w) {
    if (ToolBar *t = ToolBarOf(w)) tool_bars.erase(tool_bars.begin() + (t - tool_bars.data()));
}

bool GUIHasToolBar(const GUIWindow *w) { return ToolBarOf(w) != nullptr; }
bool GUIToolBarIsFixed(const GUIWindow *w) { return ToolBarOf(w) != nullptr; }

bool GUIHotSpotTableSet(int count, const GUIHotSpotSource *spots) {
    hot_spots.clear();
    if (count <= 0 || spots == nullptr) return true;
    for (int i = 0; i < count; ++i) hot_spots.push_back(HotSpot{spots[i].text != nullptr ? spots[i].text : ""});
    return true;
}

int GUIHotSpotCount() { return static_cast<int>(hot_spots.size()); }

bool GUITableRect(int n, GUIPoint *size) {
    if (n < 1 || n > GUIHotSpotCount() || size == nullptr) return false;
    const std::string &t = hot_spots[static_cast<size_t>(n - 1)].text;
    GUIPoint cell;
    if (!GUIUnitRectToUser(&cell)) return false;
    *size = GUIPoint{static_cast<int16_t>(cell.x * static_cast<int>(t.size())), cell.y};
    return true;
}

void GUIHotSpotDraw(GUIWindow *w, int n, int row, int16_t x, int colour) {
    if (n < 1 || n > GUIHotSpotCount()) return;
    const std::string &t = hot_spots[static_cast<size_t>(n - 1)].text;
    GUIDrawText(w, t.c_str(), static_cast<int>(t.size()), row, x, colour);
}

void GUIScreenLendBegin() {
    UIMouseHide();
    UIRedrawScreenDefaultAttr();
}

void GUIScreenLendEnd() {
    UIMouseShow();
    GUIRepaintNow(nullptr);
}

void GUIDropPendingInput() { UIFlushInput(); }

namespace {

enum : uint16_t { kPickOk = 100, kPickCancel = 101, kPickList = 102 };

struct Pick {
    int count;
    const char *(*text)(void *, int);
    void *data;
    int current;
    int result;
};

bool PickProc(GUIWindow *w, int event, void *param) {
    Pick &p = *static_cast<Pick *>(GUIGetExtra(w));
    uint16_t id = param != nullptr && event != GUIEventDestroyed ? static_cast<GUIControlEvent *>(param)->id : uint16_t{0};
    switch (event) {
    case GUIEventDialogInitialised:
        GUIListEmpty(w, kPickList);
        GUIListAddItems(w, kPickList, p.count, p.text, p.data);
        if (p.current >= 0 && p.current < p.count) GUIListChoose(w, kPickList, p.current);
        GUIFocusControl(w, kPickList);
        return true;
    case GUIEventControlDoubleClicked:
    case GUIEventControlClicked:
        if ((event == GUIEventControlDoubleClicked && id == kPickList) || (event == GUIEventControlClicked && id == kPickOk)) {
            p.result = GUIListItemCount(w, kPickList) > 0 ? GUIListChoice(w, kPickList) : -1;
            GUICloseDialog(w);
        } else if (event == GUIEventControlClicked && id == kPickCancel) {
            GUICloseDialog(w);
        }
        return true;
    default:
        return false;
    }
}

int16_t Cols(int n) { return static_cast<int16_t>(kGUIColumnUnits + n); }
int16_t Rows(int n) { return static_cast<int16_t>(kGUIRowUnits + n); }

}  // namespace

int GUIPickList(const char *title, int count, const char *(*text)(void *, int), void *data, int current) {
    int width = std::clamp(static_cast<int>(std::strlen(title != nullptr ? title : "")), 30, 75);
    const GUIControlInfo controls[] = {
        {GUIControlListBox, nullptr, {Cols(1), Rows(1), Cols(width - 4), Rows(9)}, nullptr, 0, 0x06, kPickList},
        {GUIControlDefaultButton, GUIGetString(11), {Cols(2), Rows(11), Cols(10), Rows(1)}, nullptr, 0, 0x06, kPickOk},
        {GUIControlPushButton, GUIGetString(12), {Cols(18), Rows(11), Cols(10), Rows(1)}, nullptr, 0, 0x06, kPickCancel},
    };
    Pick p{count, text, data, current, -1};
    if (!GUIDialogInCells(title, 13, width, controls, 3, PickProc, &p, nullptr)) return -1;
    return p.result;
}

// Character mode draws in one font: asking for one changes nothing.
bool GUIApplyFontText(GUIWindow *, const char *) { return true; }
const char *GUIFontTextOf(const GUIWindow *) { return nullptr; }

void *GUIHeapAlloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void *GUIHeapRealloc(void *block, size_t size) { return std::realloc(block, size == 0 ? 1 : size); }
void GUIHeapFree(void *block) { std::free(block); }
