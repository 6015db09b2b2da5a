// Dialogs of the gui library: a create-info and an array of control records
// (or a DIALOG resource) become a ui dialog whose fields are the controls.
// The dialog runs modally inside the call that creates it and reports to
// the create-info's callback as gui events.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/gui_window_list.h"

enum GUIControlClass : uint8_t {
    GUIControlPushButton = 0,
    GUIControlDefaultButton = 1,
    GUIControlRadioButton = 2,
    GUIControlCheckBox = 3,
    GUIControlDropDownList = 4,
    GUIControlEditText = 5,
    GUIControlListBox = 6,
    GUIControlScrollBar = 7,
    GUIControlStaticText = 8,
    GUIControlGroupBox = 9,
    GUIControlComboBox = 10,
    GUIControlMultiLineEdit = 11,
};

enum GUIControlStyle : uint32_t {
    GUIControlChecked = 0x00000001,
    GUIControlTabStop = 0x00000002,
    GUIControlAutomatic = 0x00000004,
    GUIControlGroup = 0x00000008,
    GUIControlFocus = 0x00000010,
    GUIControlNoWrap = 0x00000040,
    GUIControlNoPrefix = 0x00000080,
    GUIControlCentred = 0x00000100,
    GUIControlNoIntegralHeight = 0x00000200,
    GUIControlSorted = 0x00000400,
    GUIControlMultiLine = 0x00000800,
    GUIControlWantReturn = 0x00001000,
    GUIControlPassword = 0x00002000,
    GUIControlThreeState = 0x00004000,
    GUIControlWantKeys = 0x00008000,
    GUIControlReadOnly = 0x00010000,
};

enum GUIControlFlags : uint16_t {
    GUIControlHScroll = 0x01,
    GUIControlVScroll = 0x02,
    GUIControlHidden = 0x20,
};

struct GUIControlInfo {
    uint16_t kind;     // GUIControlClass
    const char *text;  // label, initial contents or first list text
    GUIRect rect;      // user units relative to the dialog's inside
    GUIWindow *parent;  // unused here: the dialog being built is the parent
    uint16_t flags;
    uint32_t style;
    uint16_t id;
};

// The parameter of the dialog events that name a control (12, 28, 43, 44).
struct GUIControlEvent {
    uint16_t id;
    uint16_t key;    // event 12: the key (Up or Down)
    uint8_t shift;   // event 12: the shift state
};

// A dialog from controls: true when it ran. The callback, extra data,
// title, parent and area come from the create-info (area in user units,
// relative to the screen).
bool GUIDialogFromControls(const GUICreateInfo &info, int count, const GUIControlInfo *controls);
bool GUISysModalDialogFromControls(const GUICreateInfo &info, int count, const GUIControlInfo *controls);
// The same from a DIALOG resource (only the low 16 bits of the id are used).
bool GUIDialogFromResource(const GUICreateInfo &info, uint32_t resource_id);
// The controls of a 16-bit DIALOG template and the create-info it asks for
// (title, area, style, flags) over the caller's callback, parent and extra.
// The arrays and texts are freed with GUIFreeTemplateControls.
bool GUIControlsFromTemplate(const void *data, size_t length, const GUICreateInfo &caller, GUICreateInfo *info,
                             GUIControlInfo **controls, int *count);
void GUIFreeTemplateControls(GUICreateInfo *info, GUIControlInfo *controls, int count);

// What a build of the library makes of a DIALOG template. The character
// build refuses a dialog with a child it has no field for; the windowed
// build leaves such a child out and opens the rest.
struct GUITemplateRules {
    bool leaveOutUnknown;      // a child of an unknown class is left out, not refused
    bool classesByName;        // a child's class given by name is read by that name
    bool markAutomaticChecks;  // an automatic check box carries GUIControlAutomatic
    bool cellUnits;            // areas in row and column units, not the user scale
    // Runs the dialog the template gave.
    bool (*run)(const GUICreateInfo &info, int count, const GUIControlInfo *controls);
};
// Each build gives its own rules.
const GUITemplateRules &GUITemplateRulesOfBuild();
void GUICloseDialog(GUIWindow *dialog);
bool GUIIsDialog(const GUIWindow *w);

bool GUIAddControl(const GUIControlInfo &control, GUIWindow *w);
bool GUIDeleteControl(GUIWindow *w, uint16_t id);
void GUIFreeControls(GUIWindow *w);

bool GUIControlSetText(GUIWindow *w, uint16_t id, const char *text);
bool GUIControlClearText(GUIWindow *w, uint16_t id);
// A new copy (free with GUIMemFree), null when the control has no text.
char *GUIControlTextCopy(GUIWindow *w, uint16_t id);
bool GUIControlIsChecked(GUIWindow *w, uint16_t id);
bool GUIControlSetChecked(GUIWindow *w, uint16_t id, int state);
bool GUIFocusControl(GUIWindow *w, uint16_t id);
bool GUIGetFocusControl(GUIWindow *w, uint16_t *id);
bool GUIGetControlRect(GUIWindow *w, uint16_t id, GUIRect *rect);
bool GUISetControlRect(GUIWindow *w, uint16_t id, const GUIRect &rect);
bool GUIGetControlClass(GUIWindow *w, uint16_t id, GUIControlClass *kind);
bool GUIIsControl(GUIWindow *w, uint16_t id);
void GUIEnumControls(GUIWindow *w, void (*routine)(GUIWindow *, uint16_t, void *), void *data);
bool GUIRedrawControl(GUIWindow *w, uint16_t id);
bool GUILimitText(GUIWindow *w, uint16_t id, int length);
bool GUISelectAllText(GUIWindow *w, uint16_t id);

// The lists of list boxes, drop-down lists, combo boxes and multi-line edits.
bool GUIListAppendText(GUIWindow *w, uint16_t id, const char *text);
bool GUIListAddItems(GUIWindow *w, uint16_t id, int count, const char *(*routine)(void *, int), void *data);
bool GUIListInsertText(GUIWindow *w, uint16_t id, int index, const char *text);
bool GUIListDeleteItem(GUIWindow *w, uint16_t id, int index);
bool GUIListEmpty(GUIWindow *w, uint16_t id);
int GUIListItemCount(GUIWindow *w, uint16_t id);
int GUIListChoice(GUIWindow *w, uint16_t id);  // -1 without a list
bool GUIListChoose(GUIWindow *w, uint16_t id, int index);
bool GUIListSetTop(GUIWindow *w, uint16_t id, int index);
int GUIListGetTop(GUIWindow *w, uint16_t id);
// How wide a list box's lines are, in user units: a list wider than its
// well scrolls across. False for anything but a list box.
bool GUIListSetHorizontalExtent(GUIWindow *w, uint16_t id, int16_t extent);
// A new copy of item index; null beyond the last item.
char *GUIListItemTextCopy(GUIWindow *w, uint16_t id, int index);

// The one-line prompt: edit 102, OK 100, Cancel 101; its extra data.
struct GUIPromptData {
    char *buffer;
    uint16_t size;
    uint8_t cancelled;
};
bool GUIPromptDialogProc(GUIWindow *w, int event, void *param);


// Texts the library hands out are freed with this.
void GUIMemFree(void *block);
