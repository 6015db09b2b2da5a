// Gui dialogs over ui dialogs: each control becomes a field, the dialog
// runs modally in the creating call, and the ui's answers become gui events
// for the dialog's callback.
#include <cstdlib>
#include <cstring>

#include "gui/gui_colour_set.h"
#include "gui/gui_dialog_internal.h"
#include "gui/gui_events.h"
#include "gui/gui_menu.h"
#include "ui/ui_events.h"

namespace {

// Builds a ui dialog from control descriptions, runs it until it is closed and passes the user's
// actions to the window's callback. GUIDialogFromControls makes one field per control, opens the
// ui dialog, links a record into this list, adds a node per control and enters RunModal. A node's
// index ties a control id to its place in the field array, so code that adds or removes controls
// must keep nodes, fields and count in step. The callback may close the dialog during an event,
// which frees the window and the record, so the loop checks a serial number before it goes on.
// Fields and their texts come from the malloc family, while windows, nodes, records and radio
// groups come from new.
GUIDialogInfo *dialogs = nullptr;
// Identifies a dialog after its record may have been deleted; an address would not do, since a
// later record can be given the same one.
uint32_t next_serial = 1;
// The radio group being filled while controls are built. MakeRadio opens and closes it, and the
// builders set it to null before and after, so that a group does not run on into another build.
GUIRadioGroup *open_group = nullptr;
// Goes up for each dialog opened, whichever one switched the colours; the field-moved hook is
// installed when it leaves 0 and put back when it returns to 0.
int colour_users = 0;  // dialogs open with the dialog colours switched on

// The group value while no button of the group is chosen.
constexpr uint16_t kNoRadio = 0xFFFF;
// The ui field kind of each control kind; 0: the control cannot be built.
constexpr uint16_t kFieldOfKind[] = {
    UIFieldButton, UIFieldButton, UIFieldRadio, UIFieldCheck, UIFieldDropDown, UIFieldEdit,
    UIFieldList, 0, UIFieldStatic, UIFieldGroup, UIFieldCombo, UIFieldMultiLine,
};
// Bounds the lookup in MakeField. The table above is indexed by control kind, so its order must
// follow the kind values.
constexpr size_t kKinds = sizeof kFieldOfKind / sizeof kFieldOfKind[0];

// The events a running dialog takes from the ui, above a barrier.
constexpr uint16_t kMenuRange[] = {kGUIMenuIdBase, kGUIMenuIdLast, 0, 0};
constexpr uint16_t kFieldEvents[] = {0, UIEventListChanged, UIEventListDouble, UIEventListClosed,
                                     UIEventFieldChanged, UIEventUp, UIEventDown, 0};
constexpr uint16_t kEscapeList[] = {0, UIEventEscape, 0};

// Null text becomes an empty string, so a null result means that copying failed. The copy is
// released with std::free.
char *Dup(const char *text) {
    char *copy = nullptr;
    return UIStringDup(text != nullptr ? text : "", &copy) ? copy : nullptr;
}

bool IsEditKind(uint16_t kind) { return kind == UIFieldEdit || kind == UIFieldHidden; }
// The kinds whose loss of focus FieldMoved reports to the callback.
bool LeavesChange(uint16_t kind) {
    return IsEditKind(kind) || kind == UIFieldList || kind == UIFieldDropDown || kind == UIFieldCombo ||
           kind == UIFieldMultiLine;
}

// Frees one field's kind data; radio groups are collected and freed once
// by the caller.
void FreeFieldData(UIField *f) {
    // Each case mirrors what MakeFieldData allocates. Records are tested for null because a field
    // whose building failed half-way is released here too.
    switch (f->kind) {
    case UIFieldGroup:
    case UIFieldStatic:
        std::free(f->data);
        break;
    case UIFieldButton:
        UIFreeRecord(static_cast<UIButton *>(f->data));
        break;
    case UIFieldEdit:
    case UIFieldHidden: {
        UIEditRecord *e = static_cast<UIEditRecord *>(f->data);
        if (e != nullptr) std::free(e->text);
        std::free(e);
        break;
    }
    case UIFieldList:
    case UIFieldDropDown:
    case UIFieldMultiLine: {
        UIList *list = static_cast<UIList *>(f->data);
        if (list != nullptr) {
            // The box is closed while its items still exist; the store goes after it.
            UIListBoxClose(list);
            GUIListStoreFree(list);
        }
        std::free(list);
        break;
    }
    case UIFieldCombo: {
        UICombo *c = static_cast<UICombo *>(f->data);
        if (c != nullptr) {
            UIListBoxClose(&c->list);
            GUIListStoreFree(&c->list);
            std::free(c->edit.text);
        }
        std::free(c);
        break;
    }
    case UIFieldCheck: {
        UICheck *c = static_cast<UICheck *>(f->data);
        if (c != nullptr) std::free(const_cast<char *>(c->label));
        std::free(c);
        break;
    }
    case UIFieldRadio: {
        UIRadio *r = static_cast<UIRadio *>(f->data);
        if (r != nullptr) std::free(const_cast<char *>(r->label));
        std::free(r);
        break;
    }
    default:
        break;
    }
    f->data = nullptr;
}

// MakeRadio stores the address of the group's ui part, so this cast back to the whole group holds
// only while ui is the first member of GUIRadioGroup.
GUIRadioGroup *GroupOf(UIField *f) {
    if (f->kind != UIFieldRadio || f->data == nullptr) return nullptr;
    return reinterpret_cast<GUIRadioGroup *>(static_cast<UIRadio *>(f->data)->group);
}

void FreeGroup(GUIRadioGroup *g) {
    if (g == nullptr) return;
    std::free(g->text);
    delete g;
}

// Frees the fields from first to last (not the array), each radio group once.
void FreeFields(UIField *fields, int count) {
    // The group pointer lives in the radio's own data, so it is read before that data is freed. A
    // group is freed with the last field that uses it: for fields of groups A, A, B, group A goes
    // at index 1 and B at index 2.
    for (int i = 0; i < count; ++i) {
        GUIRadioGroup *g = GroupOf(&fields[i]);
        bool last_user = g != nullptr;
        for (int j = i + 1; j < count && last_user; ++j)
            if (GroupOf(&fields[j]) == g) last_user = false;
        FreeFieldData(&fields[i]);
        if (last_user) FreeGroup(g);
    }
}

// The control's area in cells of the dialog's inside; false when it does
// not fit there.
bool FieldArea(const GUIControlInfo &c, const UIArea &dialog, bool is_dialog, UIField *f) {
    GUICellRect cells;
    if (!GUIUserRectToCells(c.rect, &cells, true)) return false;
    // The calls here pass true for is_dialog and so keep the converted cells without this shift.
    if (!is_dialog) {
        cells.row += 1;
        cells.col += 1;
    }
    if (cells.row < 0 || cells.col < 0 || cells.width < 0 || cells.height < 0) return false;
    // The frame takes two cells each way: in a dialog 40 wide, column 30 with width 8 fits and
    // width 9 does not. Only the starting row is tested against the height, not the field's own
    // height.
    if (cells.row > dialog.height - 2 || cells.col > dialog.width - 2 || cells.col + cells.width > dialog.width - 2)
        return false;
    f->row = static_cast<uint8_t>(cells.row);
    f->col = static_cast<uint8_t>(cells.col);
    // A control with no height still gets one row; a width of 0 is kept.
    f->height = static_cast<uint8_t>(cells.height > 0 ? cells.height : 1);
    f->width = static_cast<uint8_t>(cells.width);
    return true;
}

// The group style marks both ends of a group. The first button that has it opens the group, plain
// buttons after it join, and the next button that has it joins as the last and closes the group.
// Four radios marked yes, no, no, yes therefore share one group.
bool MakeRadio(const GUIControlInfo &c, UIField *f) {
    bool boundary = (c.style & GUIControlGroup) != 0;
    bool opened = false;
    if (boundary && open_group == nullptr) {
        open_group = new GUIRadioGroup{{kNoRadio}, Dup(c.text), kNoRadio};
        if (open_group->text == nullptr) {
            delete open_group;
            open_group = nullptr;
            return false;
        }
        opened = true;
    }
    if (open_group == nullptr) {
        // A radio button outside any group forms a group of its own.
        open_group = new GUIRadioGroup{{kNoRadio}, Dup(c.text), kNoRadio};
        opened = true;
    }
    UIRadio *r = static_cast<UIRadio *>(std::calloc(1, sizeof(UIRadio)));
    if (r == nullptr) return false;
    // The button counts as chosen when the group's value equals this number, so ids must differ
    // within a group.
    r->value = static_cast<uint16_t>(c.id + kGUIMenuIdBase);
    r->label = Dup(c.text);
    r->group = &open_group->ui;
    f->data = r;
    // Both styles are needed to preselect a button; if several in a group have them, the last one
    // built wins.
    if ((c.style & GUIControlChecked) && (c.style & GUIControlAutomatic)) {
        open_group->ui.value = r->value;
        open_group->initial = r->value;
    }
    // Closing only ends the joining: the group lives on through the pointers in its radio records.
    if (boundary && !opened) open_group = nullptr;
    return r->label != nullptr;
}

// Each record is attached to the field before its contents are made. When a later step fails and
// this returns false, the caller can still release the finished part through the field.
bool MakeFieldData(const GUIControlInfo &c, UIField *f) {
    switch (f->kind) {
    case UIFieldGroup:
    case UIFieldStatic:
        f->data = Dup(c.text);
        return f->data != nullptr;
    case UIFieldButton:
        return UIButtonFromControl(c.text, c.id, c.kind == GUIControlDefaultButton, f);
    case UIFieldEdit:
    case UIFieldHidden: {
        UIEditRecord *e = static_cast<UIEditRecord *>(std::calloc(1, sizeof(UIEditRecord)));
        if (e == nullptr) return false;
        f->data = e;
        e->text = Dup(c.text);
        e->length = static_cast<uint16_t>(e->text != nullptr ? std::strlen(e->text) : 0);
        return e->text != nullptr;
    }
    case UIFieldList:
    case UIFieldDropDown: {
        UIList *list = static_cast<UIList *>(std::calloc(1, sizeof(UIList)));
        if (list == nullptr) return false;
        f->data = list;
        return GUIListStoreInit(list);
    }
    case UIFieldMultiLine: {
        UIList *list = static_cast<UIList *>(std::calloc(1, sizeof(UIList)));
        if (list == nullptr) return false;
        f->data = list;
        return GUIListStoreFromLines(list, c.text);
    }
    case UIFieldCombo: {
        UICombo *combo = static_cast<UICombo *>(std::calloc(1, sizeof(UICombo)));
        if (combo == nullptr) return false;
        f->data = combo;
        combo->edit.text = Dup(c.text);
        combo->edit.length = static_cast<uint16_t>(combo->edit.text != nullptr ? std::strlen(combo->edit.text) : 0);
        return combo->edit.text != nullptr && GUIListStoreInit(&combo->list);
    }
    case UIFieldCheck: {
        UICheck *k = static_cast<UICheck *>(std::calloc(1, sizeof(UICheck)));
        if (k == nullptr) return false;
        f->data = k;
        k->label = Dup(c.text);
        // The reference value is 0 after calloc, and a box is checked when its value differs from
        // the reference.
        if ((c.style & GUIControlChecked) && (c.style & GUIControlAutomatic)) k->value = 1;
        return k->label != nullptr;
    }
    case UIFieldRadio:
        return MakeRadio(c, f);
    default:
        return false;
    }
}

// The field is cleared first, so a control refused by one of the checks leaves null data that the
// caller's clean-up can pass over.
bool MakeField(const GUIControlInfo &c, const UIArea &dialog, bool is_dialog, UIField *f) {
    *f = UIField{};
    // Only the low byte selects the kind, so 0x0105 is read as kind 5; AddNode keeps the same
    // byte.
    uint8_t kind = static_cast<uint8_t>(c.kind & 0xFF);
    if (kind >= kKinds || kFieldOfKind[kind] == 0) return false;
    if (!FieldArea(c, dialog, is_dialog, f)) return false;
    f->kind = kFieldOfKind[kind];
    // A password field differs in its field kind only; its data is the same edit record.
    if (kind == GUIControlEditText && (c.style & GUIControlPassword)) f->kind = UIFieldHidden;
    return MakeFieldData(c, f);
}

// The area includes the frame, so the use area starts at 1, 1 and is two cells smaller each way:
// 10 by 40 gives 8 by 38.
GUIWindow *NewDialogWindow(const GUICreateInfo &info, UIArea area) {
    GUIWindow *w = new GUIWindow{};
    w->screen.area = area;
    w->use = UIArea{1, 1, static_cast<uint8_t>(area.height - 2), static_cast<uint8_t>(area.width - 2)};
    w->style = info.style;
    w->state = GUIStateDialog;
    w->callback = info.callback;
    w->extra = info.extra;
    w->parent = info.parent;
    w->fillChar = ' ';
    GUISetTitleCopy(w, info.title);
    return w;
}

// Does not touch the control nodes; GUIFreeControls has to run first if there are any.
void FreeDialogWindow(GUIWindow *w) {
    delete[] const_cast<char *>(w->screen.title);
    delete[] w->colours;
    delete w;
}

void FreeNodes(GUIWindow *w) {
    GUIControlNode *n = static_cast<GUIControlNode *>(w->controls);
    while (n != nullptr) {
        GUIControlNode *next = n->next;
        delete n;
        n = next;
    }
    w->controls = nullptr;
}

// Nodes are added at the head, so walks meet the newest control first, and of two controls with
// the same id a lookup finds the later one.
bool AddNode(GUIWindow *w, const GUIControlInfo &c, int index) {
    GUIControlNode *n = new GUIControlNode{static_cast<uint8_t>(c.kind), c.id,
                                           static_cast<GUIControlNode *>(w->controls), w,
                                           static_cast<uint16_t>(index)};
    w->controls = n;
    return true;
}

void Unregister(GUIDialogInfo *info) {
    // Walking the links rather than the records lets the first record be taken out like the
    // others.
    for (GUIDialogInfo **p = &dialogs; *p != nullptr; p = &(*p)->next)
        if (*p == info) {
            *p = info->next;
            return;
        }
}

// Takes the serial by value because the caller's record pointer may already be stale; only records
// still in the list are read.
bool DialogLive(uint32_t serial) {
    for (GUIDialogInfo *d = dialogs; d != nullptr; d = d->next)
        if (d->serial == serial) return true;
    return false;
}

GUIDialogInfo *InfoOfUIDialog(const UIDialog *d) {
    for (GUIDialogInfo *i = dialogs; i != nullptr; i = i->next)
        if (i->dialog == d) return i;
    return nullptr;
}

// The index is the distance from the start of the array, so f must point into the dialog's present
// field array.
GUIControlNode *NodeOfField(const GUIDialogInfo *info, const UIField *f) {
    if (f == nullptr) return nullptr;
    int index = static_cast<int>(f - info->dialog->fields);
    for (GUIControlNode *n = static_cast<GUIControlNode *>(info->window->controls); n != nullptr; n = n->next)
        if (n->index == index) return n;
    return nullptr;
}

// The callback receives a pointer to a local, which is valid only during the call.
bool SendControlEvent(GUIWindow *w, int event, uint16_t id, uint16_t key = 0, uint8_t shift = 0) {
    GUIControlEvent ev{id, key, shift};
    return GUISendEvent(w, event, &ev);
}

// The handler found in the hook when the first dialog opened. FieldMoved hands it the ui dialogs
// that have no record here, and the last close puts it back.
void (*outer_field_moved)(UIDialog *) = nullptr;

// The current field moved: leaving an edit or list field is event 43.
void FieldMoved(UIDialog *d) {
    GUIDialogInfo *info = InfoOfUIDialog(d);
    if (info == nullptr) {
        if (outer_field_moved != nullptr) outer_field_moved(d);
        return;
    }
    if (d->previous == nullptr || !LeavesChange(d->previous->kind)) return;
    if (GUIControlNode *n = NodeOfField(info, d->previous)) SendControlEvent(info->window, GUIEventControlChanged, n->id);
}

// One ui answer of the dialog as a gui event.
void Translate(GUIDialogInfo *info, int e) {
    // One answer sends at most one event, and nothing is read from info or the dialog afterwards,
    // because the callback may have closed the dialog and freed them.
    UIDialog *d = info->dialog;
    GUIControlNode *n = NodeOfField(info, d->current);
    bool list = d->current != nullptr && GUIFieldList(d->current) != nullptr;
    // For lists, and for the list part of a combo, both a changed choice and a closed box count as
    // a click.
    if (list && n != nullptr && (e == UIEventListChanged || e == UIEventListClosed)) {
        SendControlEvent(info->window, GUIEventControlClicked, n->id);
    } else if (list && n != nullptr && e == UIEventListDouble) {
        SendControlEvent(info->window, GUIEventControlDoubleClicked, n->id);
    } else if (e == UIEventFieldChanged) {
        // The up and down keys are reported for edit fields only, so a callback can move a
        // neighbouring list while the user types. The key is passed as its ui event number.
        if (n != nullptr) SendControlEvent(info->window, GUIEventControlClicked, n->id);
    } else if ((e == UIEventUp || e == UIEventDown) && d->current != nullptr && IsEditKind(d->current->kind)) {
        if (n != nullptr)
            SendControlEvent(info->window, GUIEventDialogListKey, n->id, static_cast<uint16_t>(e), UIGuiShiftState());
    } else if (e >= kGUIMenuIdBase && e <= kGUIMenuIdLast) {
        // These answers carry the control's id above the base: kGUIMenuIdBase + 100 arrives as a
        // click on control 100.
        SendControlEvent(info->window, GUIEventControlClicked, static_cast<uint16_t>(e - kGUIMenuIdBase));
    }
}

void RunModal(GUIDialogInfo *info) {
    // Serial and window are copied because info may be deleted by any event sent below. The loop
    // ends when the record has left the list, not through a flag in it.
    uint32_t serial = info->serial;
    GUIWindow *w = info->window;
    GUISendEvent(w, GUIEventDialogInitialised, nullptr);
    // The callback may close the dialog while initialising. No event lists are pushed yet, and
    // without the flag GUICloseDialog pops none.
    if (!DialogLive(serial)) return;
    // GUICloseDialog pops exactly four lists when the flag below is set; a list added or removed
    // here has to change that count too.
    UIPushEventList(nullptr);
    UIPushEventList(kMenuRange);
    UIPushEventList(kFieldEvents);
    UIPushEventList(kEscapeList);
    info->flags |= GUIDialogListsPushed;
    while (DialogLive(serial)) {
        int e = UIDialogProcessEvent(info->dialog);
        if (e == UIEventEscape || e == UIEventShutdown) {
            // The end of the program reaches the main loop too.
            if (e == UIEventShutdown) UIPushEvent(UIEventShutdown);
            GUISendEvent(w, GUIEventDialogClosing, nullptr);
            // The callback may have closed the dialog itself. If it did not, it is closed here, so
            // a callback cannot refuse the closing.
            if (DialogLive(serial)) GUICloseDialog(w);
            continue;
        }
        Translate(info, e);
    }
}

// The dialog's area on the screen from its create-info, in cells.
bool DialogArea(const GUICreateInfo &info, UIArea *area) {
    GUICellRect c;
    if (!GUIUserRectToCells(info.rect, &c, true)) return false;
    // The minimum is applied first and the screen size after it, so on a very small screen the
    // screen size wins.
    int h = c.height < 3 ? 3 : c.height, wd = c.width < 6 ? 6 : c.width;
    if (h > uiData->height) h = uiData->height;
    if (wd > uiData->width) wd = uiData->width;
    int row = c.row, col = c.col;
    // An area past the edge is moved rather than cut: row 20 with height 10 on a screen of 25 rows
    // starts at row 15.
    if (row + h > uiData->height) row = uiData->height - h;
    if (col + wd > uiData->width) col = uiData->width - wd;
    if (row < 0) row = 0;
    if (col < 0) col = 0;
    *area = UIArea{static_cast<uint8_t>(row), static_cast<uint8_t>(col), static_cast<uint8_t>(h),
                   static_cast<uint8_t>(wd)};
    return true;
}

// On failure the fields stay with the caller, which has to free them; info->dialog is set only
// once the popup is open.
bool OpenUIDialog(GUIDialogInfo *info, UIField *fields, UIArea area) {
    UIDialog *d = static_cast<UIDialog *>(std::calloc(1, sizeof(UIDialog)));
    if (d == nullptr) return false;
    // The popup is given the area inside its frame: a dialog of 10 by 40 at row 5, column 10
    // passes 8 by 38 at row 6, column 11.
    UIArea inside{static_cast<uint8_t>(area.row + 1), static_cast<uint8_t>(area.col + 1),
                  static_cast<uint8_t>(area.height - 2), static_cast<uint8_t>(area.width - 2)};
    if (!UIStringDup(info->title, &d->title) || !UIOpenFramedPopup(&d->own_vs, d->title, inside, false)) {
        std::free(d->title);
        std::free(d);
        return false;
    }
    d->vs = &d->own_vs;
    info->dialog = d;
    UIDialogOpen(d, fields);
    return true;
}

}  // namespace

GUIDialogInfo *GUIDialogInfoOf(const GUIWindow *w) {
    for (GUIDialogInfo *i = dialogs; i != nullptr; i = i->next)
        if (i->window == w) return i;
    return nullptr;
}

GUIControlNode *GUIControlNodeOf(const GUIWindow *w, uint16_t id) {
    if (w == nullptr) return nullptr;
    for (GUIControlNode *n = static_cast<GUIControlNode *>(w->controls); n != nullptr; n = n->next)
        if (n->id == id) return n;
    return nullptr;
}

// Goes from id to node to index to field. The pointer lasts only until a control is added or
// deleted, since adding replaces the array and deleting shifts its entries.
UIField *GUIControlField(const GUIWindow *w, uint16_t id) {
    GUIDialogInfo *info = GUIDialogInfoOf(w);
    GUIControlNode *n = GUIControlNodeOf(w, id);
    if (info == nullptr || n == nullptr || info->dialog == nullptr || n->index >= info->count) return nullptr;
    return &info->dialog->fields[n->index];
}

// A combo holds its list inside its own record, so the address of that part is returned; kinds
// without a list give null. GUIFieldEdit does the same for the text part.
UIList *GUIFieldList(UIField *f) {
    switch (f->kind) {
    case UIFieldList:
    case UIFieldDropDown:
    case UIFieldMultiLine:
        return static_cast<UIList *>(f->data);
    case UIFieldCombo:
        return &static_cast<UICombo *>(f->data)->list;
    default:
        return nullptr;
    }
}

UIEditRecord *GUIFieldEdit(UIField *f) {
    if (IsEditKind(f->kind)) return static_cast<UIEditRecord *>(f->data);
    if (f->kind == UIFieldCombo) return &static_cast<UICombo *>(f->data)->edit;
    return nullptr;
}

void GUIRedrawField(const GUIWindow *w, UIField *f) {
    GUIDialogInfo *info = GUIDialogInfoOf(w);
    if (info == nullptr || info->dialog == nullptr || f == nullptr) return;
    UIDialog *d = info->dialog;
    // The open edit line shows its own view of the text: it is ended and
    // opened again on the new text at the dialog's next event.
    if (f == d->current && GUIFieldEdit(f) != nullptr) GUIEndEditLine(d);
    UIDialogDrawField(d, f, f == d->current);
}

// Brings the typed text back into the field's record and ends editing. Code that reads or replaces
// the current field's text, or changes the field array, calls this first; otherwise the record
// would still hold the text from before the edit.
void GUIEndEditLine(UIDialog *d) {
    if (d->edit == nullptr || d->current == nullptr) return;
    UIEditRecord *e = GUIFieldEdit(d->current);
    UIEditLineText();
    if (e != nullptr) {
        // The record takes the edit line's buffer itself, not a copy, along with its present
        // length, and must do so before the line is closed.
        e->text = d->edit->buffer;
        e->length = d->edit->view.size;
    }
    UIEditLineClose();
    // With edit null, a second call returns at once.
    d->edit = nullptr;
    d->vs->cursor_type = 0;
}

bool GUIIsDialog(const GUIWindow *w) { return GUIDialogInfoOf(w) != nullptr; }

// Releases texts such as those GUIControlTextCopy returns, which come from the malloc family.
void GUIMemFree(void *block) { std::free(block); }

// Returns only when the dialog has been closed. True says that it was opened and run, false that
// nothing was shown; what the user chose reaches the caller through the callback alone.
bool GUIDialogFromControls(const GUICreateInfo &create, int count, const GUIControlInfo *controls) {
    if (count < 0 || (count > 0 && controls == nullptr)) return false;
    UIArea area;
    if (!DialogArea(create, &area)) return false;
    open_group = nullptr;
    GUIWindow *w = NewDialogWindow(create, area);
    // UIDialogOpen is given no count, so one zeroed field is kept after the last control to end
    // the array.
    UIField *fields = static_cast<UIField *>(std::calloc(static_cast<size_t>(count) + 1, sizeof(UIField)));
    if (fields == nullptr) {
        FreeDialogWindow(w);
        return false;
    }
    int focus = -1;
    for (int i = 0; i < count; ++i) {
        if (!MakeField(controls[i], area, true, &fields[i])) {
            // The count of i + 1 takes in the field that failed, which may hold part of its data.
            FreeFields(fields, i + 1);
            if (open_group != nullptr && GroupOf(&fields[i]) == nullptr) FreeGroup(open_group);
            open_group = nullptr;
            std::free(fields);
            FreeDialogWindow(w);
            return false;
        }
        // The first control with the focus style wins; later ones are ignored.
        if (focus < 0 && (controls[i].style & GUIControlFocus)) focus = i;
    }
    open_group = nullptr;
    GUIDialogInfo *info = new GUIDialogInfo{w, nullptr, static_cast<uint16_t>(count), nullptr, 0, next_serial++, nullptr};
    info->title = Dup(create.title);
    // Only the dialog that switched the colours on carries the flag and restores them, so closing
    // a nested dialog leaves its outer dialog's colours alone.
    if (!GUIUIColoursActive()) {
        GUIInitUIColours();
        info->flags |= GUIDialogColoursSwitched;
    }
    if (!OpenUIDialog(info, fields, area)) {
        if (info->flags & GUIDialogColoursSwitched) GUIRestoreBackground();
        FreeFields(fields, count);
        std::free(fields);
        std::free(info->title);
        delete info;
        FreeDialogWindow(w);
        return false;
    }
    // The record must be in the list before any event is sent, because control lookups and the
    // loop's live test go through it.
    info->next = dialogs;
    dialogs = info;
    if (colour_users++ == 0 && uiGuiHooks.dialog_field_moved != FieldMoved) {
        outer_field_moved = uiGuiHooks.dialog_field_moved;
        uiGuiHooks.dialog_field_moved = FieldMoved;
    }
    // The nodes come before the focus: moving the current field can reach FieldMoved, which looks
    // up a node by index. That index is the control's position in both arrays.
    for (int i = 0; i < count; ++i) AddNode(w, controls[i], i);
    if (focus >= 0) UIDialogSetCurrField(info->dialog, &fields[focus]);
    // By the time this returns, info, the window and the fields have been freed and must not be
    // used.
    RunModal(info);
    return true;
}

bool GUISysModalDialogFromControls(const GUICreateInfo &info, int count, const GUIControlInfo *controls) {
    return GUIDialogFromControls(info, count, controls);
}

// Frees what hangs on the window but not the window itself. A window without a dialog record only
// loses its nodes.
void GUIFreeControls(GUIWindow *w) {
    GUIDialogInfo *info = GUIDialogInfoOf(w);
    FreeNodes(w);
    if (info == nullptr) return;
    // Taken out of the list first, so that lookups and the live test no longer find a dialog being
    // torn down.
    Unregister(info);
    if (info->dialog != nullptr) {
        // The array pointer is saved because the dialog is not used after UIDialogClose. The field
        // data is freed only after that, when the ui has finished with it.
        UIField *fields = info->dialog->fields;
        UIDialogClose(info->dialog);
        FreeFields(fields, info->count);
        std::free(fields);
    }
    std::free(info->title);
    delete info;
}

// A window whose record is gone is left alone, so a repeated call after closing does nothing.
void GUICloseDialog(GUIWindow *w) {
    GUIDialogInfo *info = GUIDialogInfoOf(w);
    if (info == nullptr) return;
    if (info->flags & GUIDialogListsPushed) {
        for (int i = 0; i < 4; ++i) UIPopEventList();
    }
    // Copied now, since GUIFreeControls deletes the record that holds the flags.
    bool colours = (info->flags & GUIDialogColoursSwitched) != 0;
    // Sent while the controls still exist, so the callback can read them one last time.
    GUISendEvent(w, GUIEventDestroyed, nullptr);
    GUIFreeControls(w);
    FreeDialogWindow(w);
    if (colours) GUIRestoreBackground();
    // Dialogs nest, so only the last one to close gives the hook back.
    if (--colour_users == 0) {
        uiGuiHooks.dialog_field_moved = outer_field_moved;
        outer_field_moved = nullptr;
    }
    UIRefreshArea(UIArea{0, 0, uiData->height, uiData->width});
}

// Adds to an open dialog by copying the fields into a larger array. The dialog keeps its old array
// until the new field has been built, so a refused control changes nothing.
bool GUIAddControl(const GUIControlInfo &control, GUIWindow *w) {
    GUIDialogInfo *info = GUIDialogInfoOf(w);
    if (info == nullptr || info->dialog == nullptr) return false;
    UIDialog *d = info->dialog;
    int index = info->count;
    // Kept as an index, because a pointer into the old array would be stale after the exchange.
    int current = d->current != nullptr ? static_cast<int>(d->current - d->fields) : -1;
    // Room for the new field and the zeroed one that ends the array.
    UIField *fields = static_cast<UIField *>(std::calloc(static_cast<size_t>(index) + 2, sizeof(UIField)));
    if (fields == nullptr) return false;
    std::memcpy(fields, d->fields, sizeof(UIField) * static_cast<size_t>(index));
    // With no group open, a radio button added this way starts a new group and cannot join one
    // already in the dialog.
    open_group = nullptr;
    bool ok = MakeField(control, w->screen.area, true, &fields[index]);
    open_group = nullptr;
    if (!ok) {
        // Only the new field is freed: the copied ones share their data with the fields still in
        // use.
        FreeFields(&fields[index], 1);
        std::free(fields);
        return false;
    }
    UIField *old = d->fields;
    // The text goes into the edit record, which old and new arrays both point to, so the copy made
    // above stays correct.
    GUIEndEditLine(d);
    UIDialogOpen(d, fields);
    // Frees the array alone; the data of its fields now belongs to the new one.
    std::free(old);
    AddNode(w, control, index);
    info->count = static_cast<uint16_t>(index + 1);
    if (current >= 0) UIDialogSetCurrField(d, &fields[current]);
    return true;
}

bool GUIDeleteControl(GUIWindow *w, uint16_t id) {
    GUIDialogInfo *info = GUIDialogInfoOf(w);
    GUIControlNode *node = GUIControlNodeOf(w, id);
    if (info == nullptr || node == nullptr || info->dialog == nullptr) return false;
    UIDialog *d = info->dialog;
    int index = node->index;
    GUIEndEditLine(d);
    // Kept as a copy, because the shift overwrites the entry before its data is freed.
    UIField removed = d->fields[index];
    // The ending field moves along: with 5 controls and index 2, three entries move, which are
    // fields 3 and 4 and the zeroed one.
    std::memmove(&d->fields[index], &d->fields[index + 1], sizeof(UIField) * static_cast<size_t>(info->count - index));
    info->count = static_cast<uint16_t>(info->count - 1);
    // The radio group goes with its last button.
    GUIRadioGroup *g = GroupOf(&removed);
    // If a remaining field uses the group, g becomes null and FreeGroup does nothing.
    for (int i = 0; i < info->count && g != nullptr; ++i)
        if (GroupOf(&d->fields[i]) == g) g = nullptr;
    FreeFieldData(&removed);
    FreeGroup(g);
    for (GUIControlNode **p = reinterpret_cast<GUIControlNode **>(&w->controls); *p != nullptr;) {
        if (*p == node) {
            *p = node->next;
            delete node;
            continue;
        }
        // Later fields moved down by one, so their nodes must follow or ids would lead to the
        // wrong fields.
        if ((*p)->index > index) (*p)->index = static_cast<uint16_t>((*p)->index - 1);
        p = &(*p)->next;
    }
    // Reopening draws the remaining fields only, so the cells of the removed one are cleared
    // first.
    UIVScreenFill(d->vs, 0, 0, d->vs->area.height, d->vs->area.width, UIAttr(UIAttrNormal), ' ');
    UIDialogOpen(d, d->fields);
    return true;
}

bool GUIControlSetText(GUIWindow *w, uint16_t id, const char *text) {
    UIField *f = GUIControlField(w, id);
    if (f == nullptr) return false;
    bool ok = true;
    switch (f->kind) {
    case UIFieldGroup:
    case UIFieldStatic: {
        char *cell = static_cast<char *>(f->data);
        ok = UIStringReplace(&cell, text);
        // Replacing may give the text a new address, so the pointer is stored back, here and in
        // the label cases below.
        f->data = cell;
        if (ok && f->kind == UIFieldStatic) {
            GUIDialogInfo *info = GUIDialogInfoOf(w);
            // The old text is wiped first, or its end would stay visible behind a shorter new one.
            UIVScreenFill(info->dialog->vs, f->row, f->col, 1, f->width, UIAttr(UIAttrNormal), ' ');
        }
        break;
    }
    case UIFieldButton: {
        UIButton *b = static_cast<UIButton *>(f->data);
        char *cell = const_cast<char *>(b->text);
        ok = UIStringReplace(&cell, text);
        b->text = cell;
        break;
    }
    case UIFieldCheck: {
        UICheck *c = static_cast<UICheck *>(f->data);
        char *cell = const_cast<char *>(c->label);
        ok = UIStringReplace(&cell, text);
        c->label = cell;
        break;
    }
    case UIFieldRadio: {
        UIRadio *r = static_cast<UIRadio *>(f->data);
        char *cell = const_cast<char *>(r->label);
        ok = UIStringReplace(&cell, text);
        r->label = cell;
        break;
    }
    case UIFieldEdit:
    case UIFieldHidden:
    case UIFieldCombo: {
        UIEditRecord *e = GUIFieldEdit(f);
        GUIDialogInfo *info = GUIDialogInfoOf(w);
        UIDialog *d = info->dialog;
        // Ended before the replacement; closing the line later would put the old text back over
        // the new one.
        if (f == d->current) GUIEndEditLine(d);
        ok = UIStringReplace(&e->text, text);
        e->length = static_cast<uint16_t>(std::strlen(e->text));
        break;
    }
    case UIFieldMultiLine: {
        UIList *list = GUIFieldList(f);
        // The new lines are built aside, so a failure leaves the old list as it was.
        UIList fresh{};
        ok = GUIListStoreFromLines(&fresh, text);
        if (ok) {
            GUIListStoreFree(list);
            list->data = fresh.data;
            list->item = fresh.item;
            // The old choice may lie beyond the end of the new lines.
            list->choice = 0;
            UIListUpdate(list);
        }
        break;
    }
    default:
        // Plain lists and drop-downs are refused, as their contents are items rather than one
        // text.
        return false;
    }
    if (ok) GUIRedrawField(w, f);
    return ok;
}

bool GUIControlClearText(GUIWindow *w, uint16_t id) { return GUIControlSetText(w, id, ""); }

// Returns a copy to be released with GUIMemFree. An empty label gives an empty string, but an edit
// field that is empty or blank gives null, as does a list without items.
char *GUIControlTextCopy(GUIWindow *w, uint16_t id) {
    UIField *f = GUIControlField(w, id);
    if (f == nullptr) return nullptr;
    GUIDialogInfo *info = GUIDialogInfoOf(w);
    UIDialog *d = info->dialog;
    switch (f->kind) {
    case UIFieldGroup:
    case UIFieldStatic:
        return Dup(static_cast<const char *>(f->data));
    case UIFieldButton:
        return Dup(static_cast<UIButton *>(f->data)->text);
    case UIFieldCheck:
        return Dup(static_cast<UICheck *>(f->data)->label);
    case UIFieldRadio:
        return Dup(static_cast<UIRadio *>(f->data)->label);
    case UIFieldEdit:
    case UIFieldHidden:
    case UIFieldCombo: {
        // The field being edited: its text is the edit line's view.
        if (f == d->current) GUIEndEditLine(d);
        UIEditRecord *e = GUIFieldEdit(f);
        int n = e->length;
        while (n > 0 && e->text[n - 1] == ' ') --n;
        // Trailing blanks are not part of the answer: "ab  " with length 4 gives "ab", and blanks
        // alone give null.
        if (n <= 0) return nullptr;
        char *copy = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
        if (copy == nullptr) return nullptr;
        std::memcpy(copy, e->text, static_cast<size_t>(n));
        copy[n] = '\0';
        return copy;
    }
    case UIFieldList:
    case UIFieldDropDown:
    case UIFieldMultiLine: {
        UIList *list = GUIFieldList(f);
        if (GUIListStoreCount(list) == 0) return nullptr;
        return GUIListItemTextCopy(w, id, list->choice);
    }
    default:
        return nullptr;
    }
}

bool GUIControlIsChecked(GUIWindow *w, uint16_t id) {
    UIField *f = GUIControlField(w, id);
    if (f == nullptr) return false;
    if (f->kind == UIFieldCheck) {
        UICheck *c = static_cast<UICheck *>(f->data);
        // Checked means differing from the reference, not being 1: with reference 1, value 0 is
        // checked.
        return c->value != c->reference;
    }
    if (f->kind == UIFieldRadio) {
        UIRadio *r = static_cast<UIRadio *>(f->data);
        return r->group->value == r->value;
    }
    return false;
}

bool GUIControlSetChecked(GUIWindow *w, uint16_t id, int state) {
    UIField *f = GUIControlField(w, id);
    if (f == nullptr) return false;
    bool on = state != 0;
    if (f->kind == UIFieldCheck) {
        UICheck *c = static_cast<UICheck *>(f->data);
        // Flipping the lowest bit gives a value that differs from the reference, which
        // GUIControlIsChecked reads as checked.
        c->value = on ? static_cast<uint8_t>(c->reference ^ 1) : c->reference;
        GUIRedrawField(w, f);
        return true;
    }
    if (f->kind != UIFieldRadio) return false;
    UIRadio *r = static_cast<UIRadio *>(f->data);
    // Remembered to find the button that loses the choice. Clearing a button that is not the
    // chosen one leaves the group's value alone.
    uint16_t old = r->group->value;
    if (on) r->group->value = r->value;
    else if (old == r->value) r->group->value = kNoRadio;
    GUIDialogInfo *info = GUIDialogInfoOf(w);
    // Choosing one button unchecks another, so the one that held the old value is drawn again too.
    for (int i = 0; i < info->count; ++i) {
        UIField *o = &info->dialog->fields[i];
        if (o->kind == UIFieldRadio && static_cast<UIRadio *>(o->data)->value == old) GUIRedrawField(w, o);
    }
    GUIRedrawField(w, f);
    return true;
}

bool GUIFocusControl(GUIWindow *w, uint16_t id) {
    UIField *f = GUIControlField(w, id);
    if (f == nullptr) return false;
    UIDialogSetCurrField(GUIDialogInfoOf(w)->dialog, f);
    return true;
}

bool GUIGetFocusControl(GUIWindow *w, uint16_t *id) {
    GUIDialogInfo *info = GUIDialogInfoOf(w);
    if (info == nullptr || info->dialog == nullptr || id == nullptr) return false;
    GUIControlNode *n = NodeOfField(info, info->dialog->current);
    if (n == nullptr) return false;
    *id = n->id;
    return true;
}

bool GUIGetControlRect(GUIWindow *w, uint16_t id, GUIRect *rect) {
    UIField *f = GUIControlField(w, id);
    if (f == nullptr || rect == nullptr) return false;
    return GUICellRectToUser(GUICellRect{f->row, f->col, f->height, f->width}, rect, true);
}

bool GUISetControlRect(GUIWindow *w, uint16_t id, const GUIRect &rect) {
    UIField *f = GUIControlField(w, id);
    if (f == nullptr) return false;
    // FieldArea reads only the rectangle of a control, so the rest can stay empty. It writes to a
    // copy, and the field itself is untouched when the new place does not fit.
    GUIControlInfo probe{};
    probe.rect = rect;
    UIField moved = *f;
    if (!FieldArea(probe, w->screen.area, true, &moved)) return false;
    GUIDialogInfo *info = GUIDialogInfoOf(w);
    // The old cells are cleared while the field still knows its old position.
    UIVScreenFill(info->dialog->vs, f->row, f->col, f->height, f->width, UIAttr(UIAttrNormal), ' ');
    f->row = moved.row;
    f->col = moved.col;
    f->width = moved.width;
    // Drop-downs and combos keep their height; the others take the new one.
    if (f->kind != UIFieldDropDown && f->kind != UIFieldCombo) f->height = moved.height;
    // A button's record holds a position of its own, which must match the field's.
    if (f->kind == UIFieldButton) {
        UIButton *b = static_cast<UIButton *>(f->data);
        b->row = f->row;
        b->col = f->col;
        b->width = f->width;
    }
    // An open box would stay at the old position, so it is closed before the field is drawn.
    if (UIList *list = GUIFieldList(f)) UIListBoxClose(list);
    GUIRedrawField(w, f);
    return true;
}

bool GUIGetControlClass(GUIWindow *w, uint16_t id, GUIControlClass *kind) {
    GUIControlNode *n = GUIControlNodeOf(w, id);
    if (n == nullptr || kind == nullptr) return false;
    *kind = static_cast<GUIControlClass>(n->kind);
    return true;
}

bool GUIIsControl(GUIWindow *w, uint16_t id) { return GUIControlNodeOf(w, id) != nullptr; }

void GUIEnumControls(GUIWindow *w, void (*routine)(GUIWindow *, uint16_t, void *), void *data) {
    if (w == nullptr || routine == nullptr) return;
    // The next node is read after the routine returns, so the routine must not delete the control
    // it was called for, nor close the dialog.
    for (GUIControlNode *n = static_cast<GUIControlNode *>(w->controls); n != nullptr; n = n->next) routine(w, n->id, data);
}

bool GUIRedrawControl(GUIWindow *w, uint16_t id) {
    UIField *f = GUIControlField(w, id);
    if (f == nullptr) return false;
    GUIRedrawField(w, f);
    return true;
}

// Character mode has no limit to set and no selection to make.
bool GUILimitText(GUIWindow *, uint16_t, int) { return true; }
bool GUISelectAllText(GUIWindow *, uint16_t) { return false; }

// Serves as the callback of a prompt with one edit field. The buffer in the prompt data carries
// the suggested text in and the answer out.
bool GUIPromptDialogProc(GUIWindow *w, int event, void *param) {
    constexpr uint16_t kEdit = 102, kOk = 100, kCancel = 101;
    GUIPromptData *p = static_cast<GUIPromptData *>(GUIGetExtra(w));
    switch (event) {
    case GUIEventDialogInitialised:
        if (p != nullptr && p->buffer != nullptr) {
            GUIControlSetText(w, kEdit, p->buffer);
            // Emptied once the suggestion is on show, so a prompt left without confirming yields
            // an empty string.
            if (p->size > 0) p->buffer[0] = '\0';
        }
        GUIFocusControl(w, kEdit);
        return true;
    case GUIEventDestroyed:
        return true;
    case GUIEventControlClicked: {
        uint16_t id = static_cast<GUIControlEvent *>(param)->id;
        if (id == kOk && p != nullptr && p->buffer != nullptr && p->size > 0) {
            // Cleared first because a blank field gives no copy at all, and the answer must then
            // be empty.
            p->buffer[0] = '\0';
            if (char *text = GUIControlTextCopy(w, kEdit)) {
                // With a size of 8, at most 7 characters are copied and the last place is kept for
                // the NUL.
                std::strncpy(p->buffer, text, p->size - 1u);
                p->buffer[p->size - 1] = '\0';
                std::free(text);
            }
            // Only confirming clears this mark, so whoever opens the prompt must set it beforehand
            // to recognise a cancel or an escape.
            p->cancelled = 0;
        }
        if (id != kOk && id != kCancel) return false;
        // The answer is stored before this call, which frees the window and its controls.
        GUICloseDialog(w);
        return true;
    }
    default:
        return false;
    }
}
