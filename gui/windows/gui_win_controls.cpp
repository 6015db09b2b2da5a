// Dialogs from control arrays in the windowed build: the controls become
// the layer's modal dialog, and the dialog's callback hears the same
// events with a gui window standing for the dialog, through which the
// control routines reach its controls.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui/gui_dialog.h"
#include "gui/gui_events.h"
#include "gui/gui_message_box.h"
#include "gui/windows/gui_win_dialog.h"
#include "gui/windows/gui_win_window.h"

namespace {

// What Escape and closing the dialog answer: no control's id, nor the
// layer's answers for a dialog still open (-2) or one that never opened
// (-1).
constexpr int kEscaped = -3;

struct OpenDialog {
    GUIWindow gui{};  // what the callback and the control routines get
    GUIWinDialog dialog;
    bool closing = false;
};

std::vector<OpenDialog *> &Open() {
    static std::vector<OpenDialog *> open;
    return open;
}

OpenDialog *Find(const GUIWindow *w) {
    for (OpenDialog *d : Open())
        if (&d->gui == w) return d;
    return nullptr;
}

GUIWinControl *Control(GUIWindow *w, uint16_t id) {
    OpenDialog *d = Find(w);
    return d != nullptr ? GUIDialogControlWin(d->dialog, id) : nullptr;
}

bool KindOf(uint16_t kind, GUIWinControlKind *out) {
    switch (kind) {
    case GUIControlPushButton: *out = GUIWinControlKind::Button; return true;
    case GUIControlDefaultButton: *out = GUIWinControlKind::DefaultButton; return true;
    case GUIControlRadioButton: *out = GUIWinControlKind::Radio; return true;
    case GUIControlCheckBox: *out = GUIWinControlKind::Check; return true;
    case GUIControlEditText:
    case GUIControlMultiLineEdit: *out = GUIWinControlKind::Edit; return true;
    case GUIControlListBox:
    case GUIControlDropDownList:
    case GUIControlComboBox: *out = GUIWinControlKind::List; return true;
    case GUIControlStaticText: *out = GUIWinControlKind::Static; return true;
    case GUIControlGroupBox: *out = GUIWinControlKind::Group; return true;
    default: return false;
    }
}

// A control's position in cells: given in character units, or in user
// units of the application's scale.
int Cells(int16_t value, bool across) {
    if (value >= kGUIRowUnits && value < kGUIColumnUnits) return value - kGUIRowUnits;
    if (value >= kGUIColumnUnits && value <= kGUIUnitsLast) return value - kGUIColumnUnits;
    int cw = 1, ch = 1;
    GUICellSizeWin(&cw, &ch);
    int pixels = across ? GUIWinUserToPixelsX(value) : GUIWinUserToPixelsY(value);
    return pixels / std::max(1, across ? cw : ch);
}

bool Handler(GUIWinDialog &, int id, bool twice, void *data) {
    OpenDialog &d = *static_cast<OpenDialog *>(data);
    GUICallback callback = d.gui.callback;
    if (callback == nullptr) return true;
    if (id == 0) {
        callback(&d.gui, GUIEventDialogInitialised, nullptr);
    } else {
        GUIControlEvent event{static_cast<uint16_t>(id), 0, 0};
        callback(&d.gui, twice ? GUIEventControlDoubleClicked : GUIEventControlClicked, &event);
    }
    return d.closing;
}

bool Run(const char *title, int rows, int columns, const GUIControlInfo *controls, int count, GUICallback callback,
         void *extra, GUIWindow *parent) {
    if (count < 0 || (count > 0 && controls == nullptr)) return false;
    auto *d = new OpenDialog;
    d->gui.callback = callback;
    d->gui.extra = extra;
    d->gui.parent = parent;
    d->gui.style = GUIStyleDialogClass;
    d->dialog.title = title != nullptr ? title : "";
    d->dialog.rows = rows;
    d->dialog.columns = columns;
    d->dialog.handler = Handler;
    d->dialog.data = d;
    d->dialog.cancelId = kEscaped;
    for (int i = 0; i < count; ++i) {
        const GUIControlInfo &c = controls[i];
        GUIWinControlKind kind;
        if (!KindOf(c.kind, &kind)) continue;
        d->dialog.controls.emplace_back(kind, c.id, c.text != nullptr ? c.text : "", Cells(c.rect.x, true),
                                        Cells(c.rect.y, false), std::max(1, Cells(c.rect.width, true)),
                                        std::max(1, Cells(c.rect.height, false)));
        d->dialog.controls.back().checked = (c.style & GUIControlChecked) != 0;
    }
    Open().push_back(d);
    int answer = GUIRunDialogWin(d->dialog);
    if (answer != -1 && callback != nullptr) callback(&d->gui, GUIEventDestroyed, nullptr);
    Open().erase(std::find(Open().begin(), Open().end(), d));
    delete d;
    return answer != -1;
}

}  // namespace

void GUIMemFree(void *block) { std::free(block); }

// The area is in user units of the screen; the controls' rectangles are
// relative to the dialog's inside.
bool GUIDialogFromControls(const GUICreateInfo &info, int count, const GUIControlInfo *controls) {
    return Run(info.title, Cells(info.rect.height, false), Cells(info.rect.width, true), controls, count, info.callback,
               info.extra, info.parent);
}

bool GUIDialogInCells(const char *title, int rows, int columns, const GUIControlInfo *controls, int count,
                      GUICallback procedure, void *extra, GUIWindow *parent) {
    return Run(title, rows, columns, controls, count, procedure, extra, parent);
}

void GUICloseDialog(GUIWindow *dialog) {
    if (OpenDialog *d = Find(dialog)) d->closing = true;
}

bool GUIControlSetText(GUIWindow *w, uint16_t id, const char *text) {
    GUIWinControl *c = Control(w, id);
    if (c == nullptr) return false;
    c->text = text != nullptr ? text : "";
    GUIDialogChangedWin(Find(w)->dialog);
    return true;
}

char *GUIControlTextCopy(GUIWindow *w, uint16_t id) {
    GUIWinControl *c = Control(w, id);
    if (c == nullptr) return nullptr;
    char *copy = static_cast<char *>(std::malloc(c->text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, c->text.c_str(), c->text.size() + 1);
    return copy;
}

bool GUIControlIsChecked(GUIWindow *w, uint16_t id) {
    GUIWinControl *c = Control(w, id);
    return c != nullptr && c->checked;
}

bool GUIControlSetChecked(GUIWindow *w, uint16_t id, int state) {
    GUIWinControl *c = Control(w, id);
    if (c == nullptr) return false;
    c->checked = state != 0;
    GUIDialogChangedWin(Find(w)->dialog);
    return true;
}

// The layer's dialog keeps its own focus.
bool GUIFocusControl(GUIWindow *w, uint16_t id) { return Control(w, id) != nullptr; }

bool GUIListAddItems(GUIWindow *w, uint16_t id, int count, const char *(*routine)(void *, int), void *data) {
    GUIWinControl *c = Control(w, id);
    if (c == nullptr || routine == nullptr) return false;
    for (int i = 0; i < count; ++i) {
        const char *text = routine(data, i);
        c->items.emplace_back(text != nullptr ? text : "");
    }
    GUIDialogChangedWin(Find(w)->dialog);
    return true;
}

int GUIListChoice(GUIWindow *w, uint16_t id) {
    GUIWinControl *c = Control(w, id);
    return c != nullptr ? c->selected : -1;
}

bool GUIListChoose(GUIWindow *w, uint16_t id, int index) {
    GUIWinControl *c = Control(w, id);
    if (c == nullptr || index < -1 || index >= static_cast<int>(c->items.size())) return false;
    c->selected = index;
    GUIDialogChangedWin(Find(w)->dialog);
    return true;
}
