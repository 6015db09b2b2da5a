// Character-mode dialogs: a framed popup virtual screen with an array of
// fields, sized from its text lines, run one event at a time.
#pragma once
#include <cstdint>

#include "ui/ui_controls.h"

enum UIFieldKind : uint16_t {
    UIFieldEnd = 0, UIFieldGroup = 1, UIFieldPrompt = 2, UIFieldStatic = 3, UIFieldButton = 4, UIFieldEdit = 5,
    UIFieldHidden = 6, UIFieldList = 7, UIFieldDropDown = 8, UIFieldCombo = 9, UIFieldCheck = 10,
    UIFieldRadio = 11, UIFieldMultiLine = 12,
};

// Rows and columns relative to the dialog's inside.
struct UIField {
    uint8_t row, col, height, width;
    uint16_t kind;
    void* data;
};

// Edit record: the text is malloc'd (the edit line may move it while it grows).
struct UIEditRecord {
    char* text;
    uint16_t length;
};
struct UICombo {
    UIList list;
    UIEditRecord edit;
    uint16_t always;  // the list is always shown
};
struct UICheck {
    uint8_t value, reference;
    const char* label;
    uint8_t hot;
};
struct UIRadioGroup {
    uint16_t value;
};
struct UIRadio {
    uint16_t value;
    const char* label;
    UIRadioGroup* group;
    uint8_t hot;
};

enum UIDialogFlags : uint8_t { UIDialogChanged = 0x01, UIDialogDragging = 0x02 };

struct UIDialog {
    UIVScreen* vs;
    uint16_t index;
    UIField* fields;
    UIField* previous;
    UIField* current;
    UIField* first_focus;
    UIEditLine* edit;
    uint8_t flags;
    // Kept by the dialog itself: its screen, its title and the mouse cell
    // where a drag by the title began.
    UIVScreen own_vs;
    char* title;
    int drag_row, drag_col;
};

UIDialog* UIDialogCreate(const char* title, UIField* fields, int height, int width, const char* const* lines);
void UIDialogOpen(UIDialog* d, UIField* fields);
void UIDialogSetCurrField(UIDialog* d, UIField* field);
void UIDialogDrawField(UIDialog* d, UIField* field, bool highlighted);
void UIDialogMoveFieldList(UIField* field, int drow, int dcol);
int UIDialogProcessEvent(UIDialog* d);
bool UIDialogMove(UIDialog* d, UIArea area);
int UIDialogButtons(UIVScreen* vs, UIField* fields, int event);
void UIDialogClose(UIDialog* d);
void UIMessageBox(const char* title, const char* message);

// The display lines of a text at a width: one (start, length) per line.
// A line feed ends a line; otherwise a line breaks before the last carriage
// return or after the last blank, "," or ")" within the width. Carriage
// returns inside a line show as blanks. Answers the number of lines.
struct UITextLine {
    int start, length;
};
int UIBreakText(const char* text, int width, UITextLine* lines, int max_lines);

bool UIStringDup(const char* text, char** cell);
bool UIStringReplace(char** cell, const char* text);
void UIFreeRecord(UIButton* record);
// Makes the field a push button for a gui control: a copy of the text, the
// control id's event (id + 1124), the field's place, the default mark;
// false when out of memory.
bool UIButtonFromControl(const char* text, uint16_t control_id, bool is_default, UIField* field);
void UISetDialogResult(void* pointer, int value);
bool UIGetDialogResult(void** pointer, int* value);
