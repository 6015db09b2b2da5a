// The sample window: one loaded file shown a level at a time, each row a
// bar graph of its count and its name, nine title rows above with the
// path down to the level and the current row's shares.
#pragma once

#include "gui/windows/gui_win.h"
#include "pellor/windows/sample_view.h"

struct SampleWindow {
    GUIWinRecord *window = nullptr;
    SampleView view;
    int top = 0;         // the first data row shown
    WlMenu popup = 0;    // the window's popup menu
    int popupTitle = -1; // the title row the popup was opened on, else -1
};

// Opens the window of a loaded file inside `parent`; null when it cannot.
SampleWindow *OpenSampleWindow(SampleFile &file, GUIWinRecord *parent);
// The sample window of a gui window, or null.
SampleWindow *SampleWindowOf(GUIWinRecord *window);
void SampleWindowRepaint(SampleWindow &w);

// The commands of the window's menu.
enum SampleCommand : uint16_t {
    kCmdZoomIn = 5000,
    kCmdBackOut = 5001,
    kCmdGather = 5002,
    kCmdStretch = 6000,
    kCmdAbsoluteBars = 6001,
    kCmdRelativeBars = 6002,
    kCmdSortByCount = 7000,
    kCmdSortByName = 7001,
};
bool SampleWindowCommand(SampleWindow &w, uint16_t id);

// The window's popup menu, which is also the main menu's Actions menu.
extern GUIMenuItem kSamplePopup[];
inline constexpr int kSamplePopupCount = 5;
// Greys and checks the popup's items in `menu` for a data row (title -1)
// or a title row; with no window every item is greyed.
void SampleWindowPreparePopup(SampleWindow *w, WlMenu menu, int title);
