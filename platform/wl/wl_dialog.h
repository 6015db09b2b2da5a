// Modal dialogs: a top-level window laid out from a template of texts, one
// edit field at most, radio buttons (one group per dialog) and push
// buttons, run in its own loop until the dialog procedure ends it. The procedure gets WM_INITDIALOG once the items exist
// and WM_COMMAND with the id of a chosen button (Return chooses the first
// push button, Escape and closing the window choose IDCANCEL). A radio
// button that is clicked is checked (and the others not) before its
// WM_COMMAND; a disabled item takes no clicks or keys.
#pragma once

#include "platform/wl/wl.h"

constexpr unsigned WM_INITDIALOG = 0x0110;
// Asks the dialog procedure the colours of an item before it paints: wparam
// is the drawing context, lparam the item's id (0 for the dialog's own
// background) in the low word and its type in the high word. A procedure
// that handles it sets the context's text and background colours.
constexpr unsigned WM_CTLCOLOR = 0x0019;
enum WlCtlColorType : unsigned { CTLCOLOR_EDIT = 1, CTLCOLOR_BTN = 3, CTLCOLOR_DLG = 4, CTLCOLOR_STATIC = 6 };
// Selects characters wparam up to lparam of an edit field (lparam
// 0xFFFFFFFF: to the end); typing replaces the selection.
constexpr unsigned EM_SETSEL = 0x00B1;
// A list's lines: one added at the end (lparam a const char *, the answer
// its index), all removed, one selected and shown (wparam; -1 none) and
// the selected one asked for (-1 none).
constexpr unsigned LB_ADDSTRING = 0x0180, LB_RESETCONTENT = 0x0184, LB_SETCURSEL = 0x0186, LB_GETCURSEL = 0x0188;
// What a list or an edit field tells the dialog procedure, in the high word
// of WM_COMMAND's wparam (the item's id in the low word): a line was
// chosen with the pointer or the arrow keys; the text was typed into (only
// in a dialog that has a list, whose procedure may follow the typing).
constexpr unsigned LBN_SELCHANGE = 1, EN_CHANGE = 0x0300;

// A swatch is a box of its colour that is checked like a radio button
// (one swatch of the dialog at a time) and sends its command when clicked.
// An icon shows its ARGB pixels (rows from the top) with its corner at the
// item's cell. A list shows `rows` of its lines in a sunken well, with a
// scroll bar inside its right edge once it has more; a click selects a
// line, and Up and Down move the selection of the dialog's first list.
enum WlDialogItemKind {
    kWlDialogText, kWlDialogCentredText, kWlDialogEdit, kWlDialogButton, kWlDialogRadio, kWlDialogSwatch, kWlDialogIcon,
    kWlDialogList
};

// Positions and sizes are in character cells of the layer's font.
struct WlDialogItem {
    WlDialogItemKind kind;
    int id;
    const char *text;
    int x, y, width;
    WlColour colour = 0;  // a swatch's
    const uint32_t *icon = nullptr;  // an icon's pixels
    int iconWidth = 0, iconHeight = 0;
    int rows = 0;  // a list's lines shown
};

struct WlDialogTemplate {
    const char *caption;
    const WlDialogItem *items;
    int count;
    int width, height;  // of the client, in cells
};

// True when the procedure handled the message.
using WlDialogProc = bool (*)(WlHandle dialog, unsigned message, WlParam wparam, WlParam lparam);

// Runs the dialog; answers the result given to WlEndDialog, -1 when it
// cannot open.
int WlDialogBox(WlHandle owner, const WlDialogTemplate &layout, WlDialogProc proc);
void WlEndDialog(WlHandle dialog, int result);
void WlSetDlgItemText(WlHandle dialog, int id, const char *text);
// Copies at most size - 1 characters and a NUL; answers the count copied.
int WlGetDlgItemText(WlHandle dialog, int id, char *buffer, int size);
// Checks the radio button check among the ids first to last, the rest not.
void WlCheckRadioButton(WlHandle dialog, int first, int last, int check);
bool WlIsDlgButtonChecked(WlHandle dialog, int id);
void WlEnableDlgItem(WlHandle dialog, int id, bool enabled);
WlResult WlSendDlgItemMessage(WlHandle dialog, int id, unsigned message, WlParam wparam, WlParam lparam);

// The colour dialog over the owner: the basic colours and the sixteen
// custom ones (none when null); the swatch of *colour starts chosen. True
// for OK with a colour chosen, which goes to *colour.
bool WlChooseColor(WlHandle owner, WlColour *colour, const WlColour custom[16]);
