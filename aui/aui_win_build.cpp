// The windowed build: the status line is the layer's status window; tree
// connectors are drawn with lines through the middle of their first cell.
#include "aui/aui_build.h"
#include "aui/aui_status.h"
#include "gui/gui_area.h"
#include "gui/gui_paint.h"
#include "gui/windows/gui_win_window.h"

bool AUIUsesNativeStatus() { return true; }
void AUIFlushStatus() {}

namespace {
constexpr int kWaitCursor = 1;
int cursor_before = 0;
}  // namespace

void AUIBusyCursor(bool busy) {
    if (busy) cursor_before = GUISetCursorWin(kWaitCursor);
    else GUIRestoreCursorWin(cursor_before);
}

void AUIDrawConnector(AUIWindow *w, int window_row, const AUIPiece &p, int colour) {
    int16_t top = static_cast<int16_t>(window_row * w->cellHeight);
    int16_t middle = static_cast<int16_t>(top + w->cellHeight / 2);
    int16_t x = static_cast<int16_t>(p.indent + w->cellWidth / 2);
    // A corner's stroke comes down to the middle of the row, a tee's
    // goes on through it.
    int16_t bottom = (p.flags & AUIPieceCorner) ? middle : static_cast<int16_t>(top + w->cellHeight);
    GUIDrawLine(w->gui, GUIPoint{x, top}, GUIPoint{x, bottom}, colour);
    GUIDrawLine(w->gui, GUIPoint{x, middle}, GUIPoint{static_cast<int16_t>(x + w->cellWidth), middle}, colour);
}

uint16_t AUIMainWindowStyle(uint16_t list_style) { return list_style; }

void AUIPreparePopup(AUIWindow *w, int row, int piece) {
    if (w->info != nullptr && w->info->menuItem != nullptr) w->info->menuItem(w, AUIPopupPrepareId, row, piece);
}

bool AUIShowGui(GUIWindow *gui) { return GUIWinShow(gui); }

GUIRect AUIDefaultArea() {
    static GUIRect area{0, 0, AUIUserExtent, AUIUserExtent};
    AUIWindow *main = AUIMainWindow();
    GUIRect client{};
    if (main != nullptr && !AUIWndIsMinimised(main) && GUIClientRectUser(main->gui, &client) && client.width > 0 &&
        client.height > 0)
        area = client;
    return area;
}

void AUIActivateLastWindow() {
    AUIWindow *last = nullptr;
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr; w = AUINextWindow(w))
        if (w != AUIMainWindow() && !AUIWndIsMinimised(w)) last = w;
    if (last != nullptr) AUIWndActivate(last);
}
