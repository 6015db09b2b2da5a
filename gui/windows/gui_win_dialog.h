// Modal dialogs of the windowed build: controls placed in character cells
// (group boxes, static texts, edit fields, check boxes, radio buttons,
// push buttons and a list), run in a loop of their own until a handler
// ends them; and the common file dialog built on them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gui/windows/gui_win.h"

// A drop-down list shows its chosen line in a field and drops its lines
// below it; a combo box is an edit field with such a list.
enum class GUIWinControlKind { Group, Static, Edit, Check, Radio, Button, DefaultButton, List, DropDown, Combo };

struct GUIWinControl {
    GUIWinControl(GUIWinControlKind k, int i, std::string t, int c, int r, int w, int h)
        : kind(k), id(i), text(std::move(t)), column(c), row(r), width(w), height(h) {}
    GUIWinControlKind kind;
    int id;  // -1 for controls that are never asked for
    std::string text;
    int column, row, width, height;  // character cells
    int checked = 0;  // 0 clear, 1 checked, 2 the third state of a three-state box
    bool threeState = false;  // a press cycles 0, 1, 2, 0
    // A check box or radio button a press checks; one that does not
    // changes only when the program sets it.
    bool checksItself = true;
    // A radio button marked so opens a group of the buttons after it when
    // none is open, and is the last of the open group otherwise.
    bool groupMark = false;
    bool visible = true;  // a hidden control is neither painted nor reached
    bool allSelected = false;  // an edit field whose text the next key replaces
    size_t limit = 255;  // an edit field's longest text
    bool password = false;  // an edit field showing each character as '*'
    bool readOnly = false;  // an edit field the keys do not change
    // A multi-line edit field: its lines are joined by CR LF in `text`,
    // shown one a row from line `top`, typed into at `caret` (an offset
    // in the text; past its end means the end). Return breaks the line
    // unless the owner takes it; Up and Down move between lines.
    bool multiLine = false;
    size_t caret = std::string::npos;
    bool centred = false;   // a static text centred in its area
    bool noPrefix = false;  // a static text whose '&' is shown, marking no letter
    bool wantKeys = false;  // a list whose owner hears its keys first
    bool tabStop = true;    // Tab reaches it
    int ownerKind = -1;  // the kind its owner gave it, kept for the owner
    uint32_t ownerStyle = 0;  // and the style bits it gave
    std::vector<std::string> items;  // a list's lines
    std::vector<uintptr_t> itemData;  // the owner's number for each line (missing ones are 0)
    int selected = -1;
    int top = 0;  // a list's first line shown
    // A list's width in pixels (0: its well's): a wider one shows a bar
    // across its foot and its lines from `left` pixels in.
    int extent = 0;
    int left = 0;
    bool dropped = false;  // a drop-down's or combo box's lines are shown
};

struct GUIWinDialog;
struct GUIWindow;
// What the dialog's owner does when a button is pressed, a list line is
// chosen (`twice` for a double click or Enter in the list) or the dialog
// opens (id 0); true ends the dialog with that id.
using GUIWinDialogHandler = bool (*)(GUIWinDialog &dialog, int id, bool twice, void *data);

// What else the dialog tells an owner that asks: a control left (an edit
// field or a list losing the focus), a key in an edit field (Return, Up,
// Down; any key in a list that wants its keys), Escape before the dialog
// closes, a right press on a control, a
// mouse button on the dialog's own surface, a new client size.
enum class GUIWinNote { Changed, Key, Closing, RightClicked, Mouse, Resized };
struct GUIWinNotice {
    GUIWinNote what;
    int id = 0;             // Changed, Key, RightClicked: the control
    int vk = 0;             // Key: the layer's virtual key
    unsigned message = 0;   // Mouse: WM_LBUTTONDOWN .. WM_RBUTTONDBLCLK
    int x = 0, y = 0;       // Mouse: pixels from the controls' origin; Resized: the client's size
};
// For a Key, true means the key was taken and the control does not see it.
using GUIWinDialogNotify = bool (*)(GUIWinDialog &dialog, const GUIWinNotice &notice, void *data);

struct GUIWinDialog {
    std::string title;
    int rows = 0, columns = 0;  // the client's size in cells
    std::vector<GUIWinControl> controls;
    GUIWinDialogHandler handler = nullptr;
    void *data = nullptr;
    int cancelId = -1;  // what Escape and the window's close answer
    GUIWinDialogNotify notify = nullptr;
    int focus = -1;  // index of the control with the focus (-1: the first that takes it)
    // The window's size in pixels; 0: from the rows and columns.
    int width = 0, height = 0;
};

// Runs the dialog; the id that ended it, or -1 when it could not open.
int GUIRunDialogWin(GUIWinDialog &dialog);
GUIWinControl *GUIDialogControlWin(GUIWinDialog &dialog, int id);
// Repaints after a handler changed the controls.
void GUIDialogChangedWin(GUIWinDialog &dialog);
// Moves the focus to a control that takes it (the control left hears
// Changed); false for an id not in the dialog, hidden or one that cannot.
bool GUIFocusDialogControlWin(GUIWinDialog &dialog, int id);
// The radio-group rule: the button at index is checked, the others of its
// group cleared.
void GUICheckRadioWin(GUIWinDialog &dialog, size_t index);
// The pixel offset of the controls' origin inside the dialog's client.
int GUIDialogMarginWin();
// The control colour hook: asked with WM_CTLCOLOR (the paint's context,
// the control's id and its CTLCOLOR_ type as the low and high words)
// before each control and the dialog's background are painted; an answer
// other than 0 means it set the ink and background on the context.
void GUISetControlColourHookWin(WlResult (*hook)(unsigned message, WlParam wparam, WlParam lparam));

// The common file dialog: filters as pairs of a description and a
// pattern ("*.smp"); `name` holds the start name and gets the chosen
// path. False for Cancel. The dialog browses a directory of its own: the
// process's current directory never changes.
struct GUIWinFileFilter {
    const char *description;
    const char *pattern;
};
bool GUIRunFileDialogWin(const char *title, const std::vector<GUIWinFileFilter> &filters, std::string &name);

// Shows a topic of a help file (its contents topic for a null or empty
// name) in a dialog titled `caption` (the topic's name when null); false
// when the file or the topic cannot be found.
bool GUIShowHelpWin(const char *file, const char *topic, const char *caption);

// True for a dialog open from a DIALOG resource.
bool GUIDialogFromResourceWin(const GUIWindow *dialog);

// The owner's number kept with each line of a list or combo box of a
// dialog from controls; false for a line that is not there.
bool GUIListSetItemDataWin(GUIWindow *dialog, uint16_t id, int index, uintptr_t data);
bool GUIListItemDataWin(GUIWindow *dialog, uint16_t id, int index, uintptr_t *data);
