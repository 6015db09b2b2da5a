// The sample window: one loaded file shown a level at a time, a list
// window whose rows are a bar graph of each count and its name, with nine
// title rows above holding the path down to the level and the current
// row's shares.
#pragma once

#include "aui/aui.h"
#include "pellor/windows/sample_view.h"

struct SampleWindow {
    AUIWindow *aui = nullptr;
    SampleView view;
    // What the pieces of the row asked for last point at.
    std::string texts[4];
    AUIBarRecord bar{};
    // While the view puts its own current row in place, the window's moves
    // on the way are not the user's: they leave the view as it is.
    bool reshowing = false;
};

// Opens the window of a loaded file in the main window; null when it
// cannot.
SampleWindow *OpenSampleWindow(SampleFile &file);
// The sample window of a list window, or null.
SampleWindow *SampleWindowOf(AUIWindow *window);
// The first sample window, or null.
SampleWindow *FirstSampleWindow();
void SampleWindowRepaint(SampleWindow &w);
// After the options changed: the first row is current and at the top.
void SampleWindowFromTop(SampleWindow &w);
// The keys of a sample window beyond the list window's own: true when
// taken.
bool SampleWindowKey(AUIWindow *window, int key);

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
bool IsSampleCommand(int id);

// The window's popup menu, which the main menu's Actions menu mirrors.
extern GUIMenuItem kSamplePopup[];
inline constexpr int kSamplePopupCount = 5;
