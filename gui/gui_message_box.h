// Dialogs laid out in character units, and the message box built on them.
#pragma once

#include <cstdint>

#include "gui/gui_dialog.h"

// Character units of control arrays: values from 30000 count rows, values
// from 30101 count columns; other values are user units.
constexpr int16_t kGUIRowUnits = 30000;
constexpr int16_t kGUIColumnUnits = 30101;
constexpr int16_t kGUIUnitsLast = 30201;

// Converts one coordinate of a control (x takes one more unit).
int16_t GUICharUnitsToUser(int16_t value, bool is_x);

// A modal dialog of rows by columns (character cells of its inside) centred
// on the screen, its controls in character units. True when it ran.
bool GUIDialogInCells(const char *title, int rows, int columns, const GUIControlInfo *controls, int count,
                      GUICallback procedure, void *extra, GUIWindow *parent);

enum GUIMessageBoxType : uint16_t {
    GUIMBAbortRetryIgnore = 0x0001,
    GUIMBOkA = 0x0002, GUIMBOkB = 0x0004, GUIMBOkC = 0x0008, GUIMBOkD = 0x0010, GUIMBOkE = 0x0020,
    GUIMBOkCancel = 0x0040,
    GUIMBRetryCancel = 0x0080,
    GUIMBYesNo = 0x0100,
    GUIMBYesNoCancel = 0x0200,
    GUIMBNoButtons = 0x0400,
};
enum GUIMessageBoxResult : int {
    GUIMBAbort = 0, GUIMBCancel = 1, GUIMBIgnore = 2, GUIMBNo = 3, GUIMBOk = 4, GUIMBRetry = 5, GUIMBYes = 6,
};

int GUIMessageBox(const char *text, const char *caption, uint16_t type);

// The lines a message box shows for a text (tabs already made blanks) on a
// screen of the given width: (start, length) pairs.
struct GUIMessageLine {
    int start, length;
};
int GUIMessageLines(const char *text, int given_length, int screen_width, GUIMessageLine *lines, int max_lines);
