// The hot-spot table, the screen handed over to something else, the pick
// list, fonts and the library's heap.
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

// Provides several separate services: a table of hot-spot texts, lending the screen and taking it
// back, a modal pick list and heap wrappers. The table is shared by all windows, numbered from 1
// and replaced as a whole. GUIPickList passes a Pick on its own stack to PickProc through the
// dialog; PickProc fills the list from it and writes the chosen index back before closing.
struct HotSpot {
    std::string text;
};
std::vector<HotSpot> hot_spots;

}  // namespace

// The old table goes even when count is 0 or spots is null, so such a call empties it. Texts are
// copied, and a null text becomes an empty entry so that the numbers after it keep their place.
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
    // The size is one cell per byte and one row high: with cells 8 units wide, a text of 4 bytes
    // is 32 units wide. Without a user scale size is left alone.
    if (!GUIUnitRectToUser(&cell)) return false;
    *size = GUIPoint{static_cast<int16_t>(cell.x * static_cast<int>(t.size())), cell.y};
    return true;
}

void GUIHotSpotDraw(GUIWindow *w, int n, int row, int16_t x, int colour) {
    if (n < 1 || n > GUIHotSpotCount()) return;
    const std::string &t = hot_spots[static_cast<size_t>(n - 1)].text;
    GUIDrawText(w, t.c_str(), static_cast<int>(t.size()), row, x, colour);
}

// The mouse hidden here is shown again by GUIScreenLendEnd, so the two calls belong in pairs.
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
        // A current index outside the list, such as -1 or count, makes no choice here.
        if (p.current >= 0 && p.current < p.count) GUIListChoose(w, kPickList, p.current);
        GUIFocusControl(w, kPickList);
        return true;
    case GUIEventControlDoubleClicked:
    case GUIEventControlClicked:
        if ((event == GUIEventControlDoubleClicked && id == kPickList) || (event == GUIEventControlClicked && id == kPickOk)) {
            // An empty list has nothing to choose, so confirming it gives -1.
            p.result = GUIListItemCount(w, kPickList) > 0 ? GUIListChoice(w, kPickList) : -1;
            GUICloseDialog(w);
        } else if (event == GUIEventControlClicked && id == kPickCancel) {
            // The result is not touched, so cancelling returns the -1 that GUIPickList started
            // with.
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
    // The lower limit leaves room for the second button in columns 18 to 27; a title of 90 bytes
    // gives a width of 75.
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

// malloc may answer null for a size of 0, which would look like a failure, so one byte is asked
// for.
void *GUIHeapAlloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
// A size of 0 must not reach realloc, which may then free the block. On failure the result is null
// and the old block still belongs to the caller.
void *GUIHeapRealloc(void *block, size_t size) { return std::realloc(block, size == 0 ? 1 : size); }
void GUIHeapFree(void *block) { std::free(block); }
