// The controls of the character-mode ui: edit fields and edit lines, list
// boxes with their scroll-bar gadget, and push buttons with a shadow.
#pragma once
#include <cstdint>

#include "ui/ui_screen.h"

enum UIEditFieldFlags : uint8_t { UIEditInsert = 0x01, UIEditChanged = 0x02, UIEditReplace = 0x04 };

// A fixed-length text being edited (blank-padded, not NUL-terminated).
struct UIEditField {
    char* buffer;
    uint16_t length;
    uint16_t cursor;
    uint8_t flags;
};

enum UIEditViewFlags : uint8_t { UIViewChanged = 0x01, UIViewRedraw = 0x02, UIViewReplace = 0x04, UIViewHidden = 0x08 };

struct UIEditView {
    uint8_t row, col;
    uint16_t width;
    uint16_t first;  // first visible index
    uint16_t size;   // the text is padded with blanks up to it
    char* buffer;
    uint16_t cursor;
    uint8_t attr;
    uint8_t flags;
};

// Edit lines form a stack; the top one is current. The buffer is allocated
// with malloc (it grows with realloc) and belongs to whoever opened the line.
struct UIEditLine {
    char* buffer;
    UIVScreen* vs;
    UIEditView view;
    uint16_t max;  // 0: grows without limit
    UIEditLine* below;
};

// routine(data, index, buffer, size) -> whether the index exists; writes
// the item's text (NUL-terminated, cut to size) when size > 0.
using UIListItemRoutine = bool (*)(void* data, int index, char* buffer, int size);

struct UIListBox;

struct UIList {
    uint16_t choice;
    void* data;
    UIListItemRoutine item;
    UIListBox* box;
};

struct UIGadget {
    UIVScreen* vs;  // co-ordinates relative to its inside; the frame is -1 and height/width
    uint8_t vertical;
    int16_t fixed;  // the bar's row (horizontal) or column (vertical)
    int16_t first, last;  // the arrow cells along the bar
    uint16_t codes[5];    // end arrow, start arrow, below/right, above/left, thumb moved
    uint16_t total, page, position;
    uint8_t flags;  // 0x01 report thumb movement while dragging
    int16_t thumb;
};

struct UIListBox {
    UIVScreen* vs;  // allocated with malloc; closed and freed with the box
    UIList* list;
    UIArea area;  // the item rows, relative to the inside of vs
    UIGadget gadget;
    uint16_t top, cur;
    uint8_t attr;
    bool on_item;       // the last mouse event was on an item
    bool after_double;  // mouse events pass until the next press or release
};

struct UIButton {
    const char* text;  // "&" marks the hot key
    uint16_t event;
    int16_t row, col, width;  // negative row or column: from the bottom or right
    uint16_t flags;
};
enum UIButtonFlags : uint16_t { UIButtonDefault = 0x0100, UIButtonCurrent = 0x0200, UIButtonHeld = 0x0400, UIButtonDisabled = 0x0800 };

struct UIField;

int UIEditFieldKey(int event, UIEditField* field);

UIEditLine* UIEditLineOpen(UIVScreen* vs, int row, int col, int width, uint8_t attr, char* buffer, int length,
                           int cursor, int max, bool replace, int first, bool hidden);
int UIEditLineEvent(int event);
void UIEditLineClose();
bool UIEditLineText();
UIEditLine* UIEditLineCurrent();
void UIEditLinePushLists();
void UIEditLinePopLists();

UIListBox* UIListBoxCreate(UIVScreen* vs, UIArea area, UIList* list);
void UIListBoxClose(UIList* list);
void UIListUpdate(UIList* list);
int UIListCount(UIList* list);
int UIListBoxEvent(int event, bool is_list, UIList* list);
void UIListBoxPushLists();
void UIListBoxPopLists();
void UIListBoxDraw(UIListBox* box);
bool UIListDefaultItem(void* data, int index, char* buffer, int size);

void UIGadgetDraw(UIGadget* g);
void UIGadgetSetPosition(UIGadget* g, int position, bool redraw);
int UIGadgetEvent(int event, UIGadget* g);

void UIButtonLayout(UIVScreen* vs, UIField* fields);
void UIButtonDraw(UIVScreen* vs, UIField* field);
void UIButtonsDraw(UIVScreen* vs, UIField* fields);

// Writes a text with its "&" letter in the hot-key attribute, at most max
// characters; answers the letter in lower case (0 without one).
uint8_t UIDrawHotText(UIVScreen* vs, int row, int col, int max, const char* text, uint8_t attr, uint8_t hot_attr);
int UIHotTextLength(const char* text);  // without the "&"

// Layout helpers.
UIArea UIAreaBelowMenuBar(int margin);
UIArea UIAreaCentred(int height, int width, UIArea in);
UIVScreen* UIOpenFramedPopup(UIVScreen* vs, const char* title, UIArea inside, bool single_frame);
void UITextCentred(UIVScreen* vs, int row, uint8_t attr, const char* text);
