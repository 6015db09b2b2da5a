// The pick list of the windowed build: a modal dialog of one list with OK
// and Cancel. Enter or a double click in the list, or OK, picks the
// selected line; Escape, Cancel or closing the dialog picks nothing (-1).
#include <algorithm>
#include <cstring>

#include "gui/gui_services.h"
#include "gui/windows/gui_win_dialog.h"

namespace {

enum : int { kPickOk = 100, kPickCancel = 101, kPickList = 102 };
constexpr int kListRows = 9, kNarrowest = 30, kWidest = 75;
constexpr int kButtonWidth = 10, kDialogRows = kListRows + 4;
constexpr unsigned kTextOk = 11, kTextCancel = 12;

// A line of the list picks only as Enter or a double click.
bool Ends(GUIWinDialog &, int id, bool twice, void *) {
    return id == kPickOk || id == kPickCancel || (id == kPickList && twice);
}

}  // namespace

int GUIPickList(const char *title, int count, const char *(*text)(void *data, int i), void *data, int current) {
    if (count < 0 || (count > 0 && text == nullptr)) return -1;
    int width = std::clamp(static_cast<int>(std::strlen(title != nullptr ? title : "")), kNarrowest, kWidest);
    GUIWinDialog dialog;
    dialog.title = title != nullptr ? title : "";
    dialog.rows = kDialogRows;
    dialog.columns = width;
    dialog.handler = Ends;
    dialog.cancelId = kPickCancel;
    dialog.controls.emplace_back(GUIWinControlKind::List, kPickList, "", 1, 1, width - 2, kListRows);
    dialog.controls.emplace_back(GUIWinControlKind::DefaultButton, kPickOk, GUIWinText(kTextOk, "OK"), 2, kListRows + 2,
                                 kButtonWidth, 1);
    dialog.controls.emplace_back(GUIWinControlKind::Button, kPickCancel, GUIWinText(kTextCancel, "Cancel"),
                                 kButtonWidth + 6, kListRows + 2, kButtonWidth, 1);
    GUIWinControl &list = dialog.controls.front();
    for (int i = 0; i < count; ++i) {
        const char *line = text(data, i);
        list.items.emplace_back(line != nullptr ? line : "");
    }
    if (current >= 0 && current < count) {
        list.selected = current;
        list.top = std::max(0, current - kListRows + 1);
    } else if (count > 0) {
        list.selected = 0;
    }
    int answer = GUIRunDialogWin(dialog);
    GUIWinControl *picked = GUIDialogControlWin(dialog, kPickList);
    if (answer != kPickOk && answer != kPickList) return -1;
    return picked != nullptr && picked->selected >= 0 && picked->selected < count ? picked->selected : -1;
}
