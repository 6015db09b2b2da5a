// Dialogs from control arrays in the windowed build: the controls become
// the layer's modal dialog, and the dialog's callback hears the same
// events with a gui window standing for the dialog, through which the
// control routines reach its controls.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dig/ascii_case.h"
#include "gui/gui_dialog.h"
#include "gui/gui_events.h"
#include "gui/gui_input.h"
#include "gui/gui_message_box.h"
#include "gui/windows/gui_win_dialog.h"
#include "gui/windows/gui_win_window.h"
#include "platform/wl/wl.h"

namespace {

// What Escape and closing the dialog answer: no control's id, nor the
// layer's answers for a dialog still open (-2) or one that never opened
// (-1).
constexpr int kEscaped = -3;
// The layer's ids are the controls' ids above this base, so that no
// control answers as the dialog's opening (0) or as the layer's answers.
constexpr int kIdBase = 0x10000;
// A multi-line edit field holds a page of text, not one line's worth.
constexpr size_t kMultiLineLimit = 32767;
// A button with this id closes the dialog as Escape does.
constexpr uint16_t kCancelId = 2;
constexpr uint16_t kKeyReturn = 13;

struct OpenDialog {
    GUIWindow gui{};  // what the callback and the control routines get
    GUIWinDialog dialog;
    bool closing = false;
    bool tabStops = false;  // its table marks tab stops
    // Its controls came from a DIALOG resource: only its automatic buttons
    // check themselves.
    bool fromResource = false;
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

uint16_t GuiId(int layer_id) { return static_cast<uint16_t>(layer_id - kIdBase); }

GUIWinControl *Control(GUIWindow *w, uint16_t id) {
    OpenDialog *d = Find(w);
    return d != nullptr ? GUIDialogControlWin(d->dialog, kIdBase + id) : nullptr;
}

void Changed(GUIWindow *w) {
    if (OpenDialog *d = Find(w)) GUIDialogChangedWin(d->dialog);
}

bool IsButton(const GUIWinControl &c) {
    return c.ownerKind == GUIControlPushButton || c.ownerKind == GUIControlDefaultButton ||
           c.ownerKind == GUIControlRadioButton || c.ownerKind == GUIControlCheckBox;
}

// The list operations serve list boxes and both combo boxes.
GUIWinControl *List(GUIWindow *w, uint16_t id) {
    GUIWinControl *c = Control(w, id);
    bool list = c != nullptr && (c->ownerKind == GUIControlListBox || c->ownerKind == GUIControlDropDownList ||
                                 c->ownerKind == GUIControlComboBox);
    return list ? c : nullptr;
}

GUIWinControl *Edit(GUIWindow *w, uint16_t id) {
    GUIWinControl *c = Control(w, id);
    bool typed = c != nullptr && (c->kind == GUIWinControlKind::Edit || c->kind == GUIWinControlKind::Combo);
    return typed ? c : nullptr;
}

bool KindOf(uint16_t kind, GUIWinControlKind *out) {
    switch (kind) {
    case GUIControlPushButton: *out = GUIWinControlKind::Button; return true;
    case GUIControlDefaultButton: *out = GUIWinControlKind::DefaultButton; return true;
    case GUIControlRadioButton: *out = GUIWinControlKind::Radio; return true;
    case GUIControlCheckBox: *out = GUIWinControlKind::Check; return true;
    case GUIControlEditText:
    case GUIControlMultiLineEdit: *out = GUIWinControlKind::Edit; return true;
    case GUIControlListBox: *out = GUIWinControlKind::List; return true;
    case GUIControlDropDownList: *out = GUIWinControlKind::DropDown; return true;
    case GUIControlComboBox: *out = GUIWinControlKind::Combo; return true;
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

GUIWinControl MakeControl(const GUIControlInfo &c, GUIWinControlKind kind, bool from_resource) {
    GUIWinControl made(kind, kIdBase + c.id, c.text != nullptr ? c.text : "", Cells(c.rect.x, true),
                       Cells(c.rect.y, false), std::max(1, Cells(c.rect.width, true)),
                       std::max(1, Cells(c.rect.height, false)));
    made.ownerKind = c.kind;
    made.ownerStyle = c.style;
    made.checked = (c.style & GUIControlChecked) != 0 ? 1 : 0;
    made.threeState = kind == GUIWinControlKind::Check && (c.style & GUIControlThreeState) != 0;
    made.groupMark = (c.style & GUIControlGroup) != 0;
    made.checksItself = !from_resource || (c.style & GUIControlAutomatic) != 0;
    made.visible = (c.flags & GUIControlHidden) == 0;
    made.password = kind == GUIWinControlKind::Edit && (c.style & GUIControlPassword) != 0;
    made.readOnly = kind == GUIWinControlKind::Edit && (c.style & GUIControlReadOnly) != 0;
    made.multiLine = c.kind == GUIControlMultiLineEdit;
    if (made.multiLine) made.limit = kMultiLineLimit;
    made.centred = kind == GUIWinControlKind::Static && (c.style & GUIControlCentred) != 0;
    made.noPrefix = kind == GUIWinControlKind::Static && (c.style & GUIControlNoPrefix) != 0;
    made.wantKeys = kind == GUIWinControlKind::List && (c.style & GUIControlWantKeys) != 0;
    made.tabStop = (c.style & GUIControlTabStop) != 0;
    return made;
}

bool Send(OpenDialog &d, int event, void *param) {
    return d.gui.callback != nullptr && d.gui.callback(&d.gui, event, param);
}

bool Handler(GUIWinDialog &dialog, int id, bool twice, void *data) {
    OpenDialog &d = *static_cast<OpenDialog *>(data);
    if (id == 0) {
        Send(d, GUIEventDialogInitialised, nullptr);
        return d.closing;
    }
    GUIControlEvent event{GuiId(id), 0, 0};
    const GUIWinControl *c = GUIDialogControlWin(dialog, id);
    if (!twice && c != nullptr && IsButton(*c) && event.id == kCancelId) {
        Send(d, GUIEventDialogClosing, nullptr);
        return true;
    }
    Send(d, twice ? GUIEventControlDoubleClicked : GUIEventControlClicked, &event);
    return d.closing;
}

int MouseEvent(unsigned message) {
    switch (message) {
    case WM_LBUTTONDOWN: return GUIEventLeftDown;
    case WM_LBUTTONUP: return GUIEventLeftUp;
    case WM_LBUTTONDBLCLK: return GUIEventLeftDoubleClick;
    case WM_RBUTTONDOWN: return GUIEventRightDown;
    case WM_RBUTTONUP: return GUIEventRightUp;
    default: return GUIEventRightDoubleClick;
    }
}

uint16_t KeyCode(int vk, uint8_t shift) {
    uint16_t code = kKeyReturn;
    GUITranslateKeyWin(vk, shift, &code);
    return code;
}

bool Notify(GUIWinDialog &, const GUIWinNotice &n, void *data) {
    OpenDialog &d = *static_cast<OpenDialog *>(data);
    GUIControlEvent event{GuiId(n.id), 0, 0};
    switch (n.what) {
    case GUIWinNote::Changed: Send(d, GUIEventControlChanged, &event); return false;
    case GUIWinNote::Key: {
        uint8_t shift = GUIReadShiftStateWin();
        const GUIWinControl *c = GUIDialogControlWin(d.dialog, n.id);
        if (c != nullptr && c->kind == GUIWinControlKind::List) {
            // A list's key as the window procedure gives it; true means
            // the owner dealt with it (one that does not translate goes
            // to the list).
            GUIKeyRecord key{0, shift};
            return GUITranslateKeyWin(n.vk, shift, &key.code) && Send(d, GUIEventListKey, &key);
        }
        event.shift = shift;
        event.key = KeyCode(n.vk, shift);
        return Send(d, GUIEventDialogListKey, &event);
    }
    case GUIWinNote::Closing: Send(d, GUIEventDialogClosing, nullptr); return false;
    case GUIWinNote::RightClicked:
        // A control without an id is not one the owner can name.
        if (event.id != 0) Send(d, GUIEventControlRightClicked, &event);
        return false;
    case GUIWinNote::Mouse: {
        GUIPoint p{static_cast<int16_t>(GUIWinPixelsToUserX(n.x)), static_cast<int16_t>(GUIWinPixelsToUserY(n.y))};
        Send(d, MouseEvent(n.message), &p);
        return false;
    }
    case GUIWinNote::Resized: {
        GUIPoint size{static_cast<int16_t>(GUIWinPixelsToUserX(n.x)), static_cast<int16_t>(GUIWinPixelsToUserY(n.y))};
        Send(d, GUIEventResized, &size);
        return false;
    }
    }
    return false;
}

bool Run(const char *title, int rows, int columns, const GUIControlInfo *controls, int count, GUICallback callback,
         void *extra, GUIWindow *parent, const GUIRect *outer, bool from_resource) {
    if (count < 0 || (count > 0 && controls == nullptr)) return false;
    auto *d = new OpenDialog;
    d->gui.callback = callback;
    d->gui.extra = extra;
    d->gui.parent = parent;
    d->gui.style = GUIStyleDialogClass;
    d->gui.state |= GUIStateDialog;
    d->fromResource = from_resource;
    d->dialog.title = title != nullptr ? title : "";
    d->dialog.rows = rows;
    d->dialog.columns = columns;
    // A dialog given in user units is as large as a window of that area.
    if (outer != nullptr) {
        d->dialog.width = std::max(1, GUIWinUserToPixelsX(outer->width));
        d->dialog.height = std::max(1, GUIWinUserToPixelsY(outer->height));
    }
    d->dialog.handler = Handler;
    d->dialog.notify = Notify;
    d->dialog.data = d;
    d->dialog.cancelId = kEscaped;
    for (int i = 0; i < count; ++i) {
        const GUIControlInfo &c = controls[i];
        GUIWinControlKind kind;
        if (!KindOf(c.kind, &kind)) continue;
        if ((c.style & GUIControlFocus) && d->dialog.focus < 0)
            d->dialog.focus = static_cast<int>(d->dialog.controls.size());
        d->dialog.controls.push_back(MakeControl(c, kind, from_resource));
    }
    // Tab goes through the tab stops; a table that marks none reaches
    // every control.
    d->tabStops = std::any_of(d->dialog.controls.begin(), d->dialog.controls.end(),
                              [](const GUIWinControl &c) { return c.tabStop; });
    if (!d->tabStops)
        for (GUIWinControl &c : d->dialog.controls) c.tabStop = true;
    Open().push_back(d);
    int answer = GUIRunDialogWin(d->dialog);
    if (answer != -1 && callback != nullptr) callback(&d->gui, GUIEventDestroyed, nullptr);
    Open().erase(std::find(Open().begin(), Open().end(), d));
    delete d;
    return answer != -1;
}

char *Copy(const std::string &text) {
    if (text.empty()) return nullptr;
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

bool InRange(const GUIWinControl &c, int index) { return index >= 0 && index < static_cast<int>(c.items.size()); }

// Lines and their numbers stay together; the choice stays on its line.
void InsertItem(GUIWinControl &c, size_t at, const char *text) {
    c.itemData.resize(c.items.size());
    c.items.insert(c.items.begin() + static_cast<std::ptrdiff_t>(at), text != nullptr ? text : "");
    c.itemData.insert(c.itemData.begin() + static_cast<std::ptrdiff_t>(at), 0);
    if (c.selected >= static_cast<int>(at)) ++c.selected;
}

void EraseItem(GUIWinControl &c, int index) {
    c.itemData.resize(c.items.size());
    c.items.erase(c.items.begin() + index);
    c.itemData.erase(c.itemData.begin() + index);
    if (c.selected == index) c.selected = -1;
    else if (c.selected > index) --c.selected;
}

bool Before(const std::string &a, const std::string &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return text::AsciiLower(static_cast<unsigned char>(x)) < text::AsciiLower(static_cast<unsigned char>(y));
    });
}

// A sorted list takes a line at its place, ignoring case; others at the end.
void AddItem(GUIWinControl &c, const char *text) {
    size_t at = c.items.size();
    if (c.ownerStyle & GUIControlSorted) {
        std::string t = text != nullptr ? text : "";
        at = static_cast<size_t>(std::upper_bound(c.items.begin(), c.items.end(), t, Before) - c.items.begin());
    }
    InsertItem(c, at, text);
}

}  // namespace

void GUIMemFree(void *block) { std::free(block); }

namespace {
// The area is in user units of the screen; the controls' rectangles are
// relative to the dialog's inside.
bool RunInfo(const GUICreateInfo &info, int count, const GUIControlInfo *controls, bool from_resource) {
    return Run(info.title, Cells(info.rect.height, false), Cells(info.rect.width, true), controls, count, info.callback,
               info.extra, info.parent, &info.rect, from_resource);
}

// The template's areas are in row and column units: the dialog is as
// large as its cells.
bool DialogFromTemplate(const GUICreateInfo &info, int count, const GUIControlInfo *controls) {
    return Run(info.title, Cells(info.rect.height, false), Cells(info.rect.width, true), controls, count, info.callback,
               info.extra, info.parent, nullptr, true);
}
}  // namespace

bool GUIDialogFromControls(const GUICreateInfo &info, int count, const GUIControlInfo *controls) {
    return RunInfo(info, count, controls, false);
}

// One modal loop serves both: every dialog here takes all the input.
bool GUISysModalDialogFromControls(const GUICreateInfo &info, int count, const GUIControlInfo *controls) {
    return GUIDialogFromControls(info, count, controls);
}

// A resource's child of a class with no control here is left out: the
// program cannot reach it, and the rest of the dialog still works.
const GUITemplateRules &GUITemplateRulesOfBuild() {
    static constexpr GUITemplateRules rules{true, true, true, true, DialogFromTemplate};
    return rules;
}

bool GUIDialogFromResourceWin(const GUIWindow *dialog) {
    const OpenDialog *d = Find(dialog);
    return d != nullptr && d->fromResource;
}

bool GUIDialogInCells(const char *title, int rows, int columns, const GUIControlInfo *controls, int count,
                      GUICallback procedure, void *extra, GUIWindow *parent) {
    return Run(title, rows, columns, controls, count, procedure, extra, parent, nullptr, false);
}

void GUICloseDialog(GUIWindow *dialog) {
    if (OpenDialog *d = Find(dialog)) d->closing = true;
}

bool GUIIsDialog(const GUIWindow *w) { return Find(w) != nullptr; }

// A control added to a running dialog; a default button takes the
// default from the one before.
bool GUIAddControl(const GUIControlInfo &control, GUIWindow *w) {
    OpenDialog *d = Find(w);
    GUIWinControlKind kind;
    if (d == nullptr || !KindOf(control.kind, &kind) || GUIDialogControlWin(d->dialog, kIdBase + control.id) != nullptr)
        return false;
    if (kind == GUIWinControlKind::DefaultButton)
        for (GUIWinControl &c : d->dialog.controls)
            if (c.kind == GUIWinControlKind::DefaultButton) c.kind = GUIWinControlKind::Button;
    d->dialog.controls.push_back(MakeControl(control, kind, d->fromResource));
    d->dialog.controls.back().tabStop |= !d->tabStops;
    GUIDialogChangedWin(d->dialog);
    return true;
}

bool GUIDeleteControl(GUIWindow *w, uint16_t id) {
    OpenDialog *d = Find(w);
    if (d == nullptr) return false;
    auto &controls = d->dialog.controls;
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].id != kIdBase + id) continue;
        int &focus = d->dialog.focus;
        if (focus == static_cast<int>(i)) focus = -1;
        else if (focus > static_cast<int>(i)) --focus;
        controls.erase(controls.begin() + static_cast<std::ptrdiff_t>(i));
        GUIDialogChangedWin(d->dialog);
        return true;
    }
    return false;
}

bool GUIIsControl(GUIWindow *w, uint16_t id) { return Control(w, id) != nullptr; }

bool GUIGetControlClass(GUIWindow *w, uint16_t id, GUIControlClass *kind) {
    GUIWinControl *c = Control(w, id);
    if (c == nullptr || kind == nullptr) return false;
    *kind = static_cast<GUIControlClass>(c->ownerKind);
    return true;
}

// From the most recently added control to the first.
void GUIEnumControls(GUIWindow *w, void (*routine)(GUIWindow *, uint16_t, void *), void *data) {
    OpenDialog *d = Find(w);
    if (d == nullptr || routine == nullptr) return;
    std::vector<uint16_t> ids;
    for (const GUIWinControl &c : d->dialog.controls) ids.push_back(GuiId(c.id));
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) routine(w, *it, data);
}

bool GUIRedrawControl(GUIWindow *w, uint16_t id) {
    if (Control(w, id) == nullptr) return false;
    Changed(w);
    return true;
}

bool GUIControlSetText(GUIWindow *w, uint16_t id, const char *text) {
    GUIWinControl *c = Control(w, id);
    if (c == nullptr) return false;
    c->text = text != nullptr ? text : "";
    c->allSelected = false;
    c->caret = std::string::npos;
    c->top = 0;
    Changed(w);
    return true;
}

bool GUIControlClearText(GUIWindow *w, uint16_t id) { return GUIControlSetText(w, id, ""); }

// A list's text is its chosen line's; a combo box's the text of its
// field (the line chosen last, or what was set or typed).
char *GUIControlTextCopy(GUIWindow *w, uint16_t id) {
    GUIWinControl *c = Control(w, id);
    if (c == nullptr) return nullptr;
    if (c->kind == GUIWinControlKind::List || c->kind == GUIWinControlKind::DropDown)
        return InRange(*c, c->selected) ? Copy(c->items[static_cast<size_t>(c->selected)]) : nullptr;
    return Copy(c->text);
}

bool GUIControlIsChecked(GUIWindow *w, uint16_t id) {
    GUIWinControl *c = Control(w, id);
    return c != nullptr && c->checked != 0;
}

// 2 is the third state of a three-state box; other boxes take it as 1.
// Checking a radio button clears the others of its group.
bool GUIControlSetChecked(GUIWindow *w, uint16_t id, int state) {
    OpenDialog *d = Find(w);
    GUIWinControl *c = Control(w, id);
    if (c == nullptr || (c->kind != GUIWinControlKind::Check && c->kind != GUIWinControlKind::Radio)) return false;
    if (c->kind == GUIWinControlKind::Radio && state != 0 && c->checked == 0) {
        GUICheckRadioWin(d->dialog, static_cast<size_t>(c - d->dialog.controls.data()));
        return true;
    }
    c->checked = state == 0 ? 0 : (state == 2 && c->threeState ? 2 : 1);
    Changed(w);
    return true;
}

// An edit field given the focus has its whole text selected (a
// multi-line one keeps its caret).
bool GUIFocusControl(GUIWindow *w, uint16_t id) {
    OpenDialog *d = Find(w);
    GUIWinControl *c = Control(w, id);
    if (c == nullptr || !GUIFocusDialogControlWin(d->dialog, c->id)) return false;
    // The control left was told, and its owner may have changed the table.
    c = Control(w, id);
    if (c == nullptr) return true;
    c->allSelected = Edit(w, id) != nullptr && c->ownerKind != GUIControlMultiLineEdit;
    Changed(w);
    return true;
}

bool GUIGetFocusControl(GUIWindow *w, uint16_t *id) {
    OpenDialog *d = Find(w);
    if (d == nullptr || id == nullptr) return false;
    int f = d->dialog.focus;
    if (f < 0 || f >= static_cast<int>(d->dialog.controls.size())) return false;
    *id = GuiId(d->dialog.controls[static_cast<size_t>(f)].id);
    return true;
}

bool GUILimitText(GUIWindow *w, uint16_t id, int length) {
    GUIWinControl *c = Control(w, id);
    if (c == nullptr || c->ownerKind != GUIControlEditText || length <= 0) return false;
    c->limit = static_cast<size_t>(length);
    return true;
}

bool GUISelectAllText(GUIWindow *w, uint16_t id) {
    GUIWinControl *c = Edit(w, id);
    if (c == nullptr) return false;
    c->allSelected = true;
    Changed(w);
    return true;
}

bool GUIListAppendText(GUIWindow *w, uint16_t id, const char *text) {
    GUIWinControl *c = List(w, id);
    if (c == nullptr) return false;
    if (text != nullptr) AddItem(*c, text);
    Changed(w);
    return true;
}

bool GUIListAddItems(GUIWindow *w, uint16_t id, int count, const char *(*routine)(void *, int), void *data) {
    GUIWinControl *c = List(w, id);
    if (c == nullptr || routine == nullptr) return false;
    for (int i = 0; i < count; ++i) AddItem(*c, routine(data, i));
    Changed(w);
    return true;
}

// Before item index; -1 at the end.
bool GUIListInsertText(GUIWindow *w, uint16_t id, int index, const char *text) {
    GUIWinControl *c = List(w, id);
    if (c == nullptr || index < -1 || index > static_cast<int>(c->items.size())) return false;
    InsertItem(*c, index < 0 ? c->items.size() : static_cast<size_t>(index), text);
    Changed(w);
    return true;
}

// The chosen item deleted leaves no choice; one after it moves up.
bool GUIListDeleteItem(GUIWindow *w, uint16_t id, int index) {
    GUIWinControl *c = List(w, id);
    if (c == nullptr || !InRange(*c, index)) return false;
    EraseItem(*c, index);
    c->top = std::clamp(c->top, 0, std::max(0, static_cast<int>(c->items.size()) - 1));
    Changed(w);
    return true;
}

bool GUIListEmpty(GUIWindow *w, uint16_t id) {
    GUIWinControl *c = List(w, id);
    if (c == nullptr) return false;
    c->items.clear();
    c->itemData.clear();
    c->selected = -1;
    c->top = 0;
    Changed(w);
    return true;
}

int GUIListItemCount(GUIWindow *w, uint16_t id) {
    GUIWinControl *c = List(w, id);
    return c != nullptr ? static_cast<int>(c->items.size()) : 0;
}

int GUIListChoice(GUIWindow *w, uint16_t id) {
    GUIWinControl *c = List(w, id);
    return c != nullptr ? c->selected : -1;
}

bool GUIListChoose(GUIWindow *w, uint16_t id, int index) {
    GUIWinControl *c = List(w, id);
    if (c == nullptr || index < -1 || index >= static_cast<int>(c->items.size())) return false;
    c->selected = index;
    if (c->kind == GUIWinControlKind::Combo && index >= 0) c->text = c->items[static_cast<size_t>(index)];
    int lines = std::max(1, c->height);
    if (index >= 0 && index < c->top) c->top = index;
    if (index >= c->top + lines) c->top = index - lines + 1;
    Changed(w);
    return true;
}

// The first line shown: list boxes only (a combo box's list shows from
// its choice).
bool GUIListSetTop(GUIWindow *w, uint16_t id, int index) {
    GUIWinControl *c = List(w, id);
    if (c == nullptr || c->ownerKind != GUIControlListBox || !InRange(*c, index)) return false;
    c->top = std::min(index, std::max(0, static_cast<int>(c->items.size()) - std::max(1, c->height)));
    Changed(w);
    return true;
}

bool GUIListSetHorizontalExtent(GUIWindow *w, uint16_t id, int16_t extent) {
    GUIWinControl *c = List(w, id);
    if (c == nullptr || c->ownerKind != GUIControlListBox) return false;
    c->extent = std::max(0, GUIWinUserToPixelsX(extent));
    c->left = 0;
    Changed(w);
    return true;
}

int GUIListGetTop(GUIWindow *w, uint16_t id) {
    GUIWinControl *c = List(w, id);
    return c != nullptr && c->ownerKind == GUIControlListBox ? c->top : -1;
}

char *GUIListItemTextCopy(GUIWindow *w, uint16_t id, int index) {
    GUIWinControl *c = List(w, id);
    return c != nullptr && InRange(*c, index) ? Copy(c->items[static_cast<size_t>(index)]) : nullptr;
}

bool GUIListSetItemDataWin(GUIWindow *w, uint16_t id, int index, uintptr_t data) {
    GUIWinControl *c = List(w, id);
    if (c == nullptr || !InRange(*c, index)) return false;
    c->itemData.resize(c->items.size());
    c->itemData[static_cast<size_t>(index)] = data;
    return true;
}

bool GUIListItemDataWin(GUIWindow *w, uint16_t id, int index, uintptr_t *data) {
    GUIWinControl *c = List(w, id);
    if (c == nullptr || data == nullptr || !InRange(*c, index)) return false;
    *data = static_cast<size_t>(index) < c->itemData.size() ? c->itemData[static_cast<size_t>(index)] : 0;
    return true;
}
