// The records behind gui dialogs, shared by the dialog and list code.
#pragma once

#include "gui/gui_dialog.h"
#include "ui/ui_dialog.h"

struct GUIDialogInfo {
    GUIWindow *window;
    UIDialog *dialog;
    uint16_t count;  // controls, equal to the fields before the terminator
    char *title;
    uint8_t flags;   // GUIDialogInfoFlags
    uint32_t serial;  // tells a live dialog from a later one at the same address
    GUIDialogInfo *next;
};
enum GUIDialogInfoFlags : uint8_t { GUIDialogListsPushed = 0x01, GUIDialogColoursSwitched = 0x02 };

struct GUIControlNode {
    uint8_t kind;
    uint16_t id;
    GUIControlNode *next;
    GUIWindow *window;
    uint16_t index;  // of the control's field in the ui dialog
};

// Radio buttons of one group share this record; the ui sees its first part.
struct GUIRadioGroup {
    UIRadioGroup ui;  // the current value, 0xFFFF when none is checked
    char *text;
    uint16_t initial;
};

GUIDialogInfo *GUIDialogInfoOf(const GUIWindow *w);
GUIControlNode *GUIControlNodeOf(const GUIWindow *w, uint16_t id);
// The control's field, null for an unknown id.
UIField *GUIControlField(const GUIWindow *w, uint16_t id);
UIList *GUIFieldList(UIField *f);
UIEditRecord *GUIFieldEdit(UIField *f);
void GUIRedrawField(const GUIWindow *w, UIField *f);
// Ends the current field's edit line, its text kept in the field.
void GUIEndEditLine(UIDialog *d);

// The item store of a list: a null-ended array of copies (malloc).
bool GUIListStoreInit(UIList *list);
void GUIListStoreFree(UIList *list);
int GUIListStoreCount(const UIList *list);
bool GUIListStoreInsert(UIList *list, int at, int n, const char *(*text)(void *, int), void *data);
// Splits a text at each CR LF pair, one item per piece.
bool GUIListStoreFromLines(UIList *list, const char *text);
