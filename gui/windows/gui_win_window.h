// The gui window record of the windowed build: the common record the
// library's callers know, with the layer's window behind it. The common
// record's use area counts cells of the window's client.
#pragma once

#include <string>
#include <vector>

#include "gui/gui_window.h"
#include "gui/gui_window_list.h"
#include "gui/windows/gui_win.h"

struct GUIWinWindow {
    GUIWindow gui;  // first: a GUIWindow pointer is the record's address
    GUIWinRecord *record = nullptr;
    std::vector<GUIWinColour> colours;
    std::string title;
    int vTotal = -1, hTotal = -1;  // rows and columns of the contents; -1 without
    int vPos = 0, hPos = 0;  // kept here only for an axis without a bar
    bool statusLine = false;
};

GUIWinWindow *GUIWinOf(const GUIWindow *w);
GUIWinRecord *GUIWinRecordOfWindow(const GUIWindow *w);
// The gui window a record of the layer stands for, or null (dialogs and
// windows made by the windowed entry points directly).
GUIWindow *GUIWindowOfRecord(const GUIWinRecord *record);

// The window's scroll bars from its totals: each ranges over the rows or
// columns beyond the use area.
void GUIWinShowBars(GUIWindow *w);

// Shows a window made hidden: true when it was.
bool GUIWinShow(GUIWindow *w);

// The items of a top window's menu bar, kept for replacing its popups
// (none: forgotten).
void GUIWinKeepMenuBar(const GUIWindow *w, const GUIMenuItem *items, int count);

// User units of the application's scale and pixels of the screen.
int GUIWinUserToPixelsX(int user);
int GUIWinUserToPixelsY(int user);
int GUIWinPixelsToUserX(int pixels);
int GUIWinPixelsToUserY(int pixels);
