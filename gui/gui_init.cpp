// GUIInit (the screen, the ui's timing, the screen area, frame characters)
// and the event loop that runs until no window is left.
#include "gui/gui.h"
#include "gui/gui_events.h"
#include "gui/gui_frame.h"
#include "gui/gui_input.h"
#include "gui/gui_menu_ops.h"
#include "gui/gui_internal.h"
#include "gui/gui_paint.h"
#include "gui/gui_scale.h"
#include "gui/gui_track.h"
#include "gui/gui_window_list.h"
#include "ui/ui_events.h"
#include "ui/ui_host.h"

namespace {

bool init_done = false;
uint8_t style_flags = 0;

// The screen mode the library asks the host for.
constexpr int kScreenModeGui = 2;
constexpr uint16_t kMouseRepeatDelayMs = 250;
// The idle event comes every 30 seconds: 540 ticks of the 18.2 Hz clock,
// now that the tick count is not cut to 16 bits.
constexpr uint16_t kIdleMs = 30000;
// Every ui event from 1 to 11150, in two ranges.
constexpr uint16_t kGuiEventList[] = {1, 11124, 11125, 11150, 0, 0};

void SetBackground() {
    // The screen behind all windows: white on blue.
    uiData->attrs[UIAttrNormal] = GUIPairAttr(GUIWhite, GUIBlue);
}

// Dialog frames match the solid window frames: blank top and bottom, half
// blocks on the sides so that both touch the inside.
void MatchDialogFrames() {
    const int blank[] = {UIFTopLeft, UIFTopRight, UIFBottomRight, UIFBottomLeft, UIFTop, UIFBottom};
    for (int p : blank) uiGraphics[int(UIGDouble) + p] = ' ';
    uiGraphics[int(UIGDouble) + int(UIFRight)] = GUIFrameChar(GUICharLeftHalfBlock);
    uiGraphics[int(UIGDouble) + int(UIFLeft)] = GUIFrameChar(GUICharRightHalfBlock);
}

// The ui event the loop hands on, after the filter (which passes it as it is).
int GUIWaitEvent() {
    for (;;) {
        int e = UIGetEvent(nullptr);
        if (e != 0) return e;
    }
}

}  // namespace

bool GUIInit(uint16_t double_click_ms, uint8_t flags) {
    style_flags = flags;
    const GUIApplication &app = GUIApp();
    if (app.screenInitOk != nullptr && app.screenInitOk(kScreenModeGui) == 0) return false;
    if (!UIHostInit()) return false;
    uiData->flags_a &= static_cast<uint8_t>(~UIFlagF10);
    uiData->mouse_repeat_delay = UIHostMsToTicks(kMouseRepeatDelayMs);
    uiData->mouse_repeat_rate = 0;
    uiData->double_click_time = UIHostMsToTicks(double_click_ms);
    uiData->idle_time = UIHostMsToTicks(kIdleMs);
    GUISetScreenArea(GUICellRect{0, 0, uiData->height, uiData->width});
    SetBackground();
    GUISelectFrameChars();
    MatchDialogFrames();
    guiFlushScreen = app.flushScreen;
    GUIInstallKeyHook();
    GUIInstallMenuHints();
    uiReportResize = true;
    init_done = true;
    return true;
}

bool GUIInitDone() { return init_done; }
uint8_t GUIStyleFlags() { return style_flags; }

void GUISetDoubleClick(uint16_t ms) { uiData->double_click_time = UIHostMsToTicks(ms); }

void GUIEventLoop() {
    UIPushEventList(kGuiEventList);
    while (GUIGetFirstWindow() != nullptr) {
        if (!GUIHandleUIEvent(GUIWaitEvent())) break;
    }
    UIPopEventList();
}

void GUIFinish() {
    uiReportResize = false;
    const GUIApplication &app = GUIApp();
    if (app.flushScreen != nullptr) app.flushScreen();
    UIHostToggleMouseHidden();
    UIRedrawScreenDefaultAttr();
    GUIFreeStrings();
    GUICloseResourceFile();
    init_done = false;
    if (app.shutdown != nullptr) app.shutdown();
}
