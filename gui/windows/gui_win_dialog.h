// Modal dialogs of the windowed build: controls placed in character cells
// (group boxes, static texts, edit fields, check boxes, radio buttons,
// push buttons and a list), run in a loop of their own until a handler
// ends them; and the common file dialog built on them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gui/windows/gui_win.h"

enum class GUIWinControlKind { Group, Static, Edit, Check, Radio, Button, DefaultButton, List };

struct GUIWinControl {
    GUIWinControl(GUIWinControlKind k, int i, std::string t, int c, int r, int w, int h)
        : kind(k), id(i), text(std::move(t)), column(c), row(r), width(w), height(h) {}
    GUIWinControlKind kind;
    int id;  // -1 for controls that are never asked for
    std::string text;
    int column, row, width, height;  // character cells
    bool checked = false;
    std::vector<std::string> items;  // a list's lines
    int selected = -1;
    int top = 0;  // a list's first line shown
};

struct GUIWinDialog;
// What the dialog's owner does when a button is pressed, a list line is
// chosen (`twice` for a double click or Enter in the list) or the dialog
// opens (id 0); true ends the dialog with that id.
using GUIWinDialogHandler = bool (*)(GUIWinDialog &dialog, int id, bool twice, void *data);

struct GUIWinDialog {
    std::string title;
    int rows = 0, columns = 0;  // the client's size in cells
    std::vector<GUIWinControl> controls;
    GUIWinDialogHandler handler = nullptr;
    void *data = nullptr;
    int cancelId = -1;  // what Escape and the window's close answer
};

// Runs the dialog; the id that ended it, or -1 when it could not open.
int GUIRunDialogWin(GUIWinDialog &dialog);
GUIWinControl *GUIDialogControlWin(GUIWinDialog &dialog, int id);
// Repaints after a handler changed the controls.
void GUIDialogChangedWin(GUIWinDialog &dialog);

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
