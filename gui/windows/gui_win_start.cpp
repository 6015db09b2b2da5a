// The windowed build's program entry and start-up under the common code:
// the resources and texts of the program, the screen in cells for the
// user scale, then the layer's own start, the application and the loop.
#include "gui/gui.h"
#include "gui/gui_internal.h"
#include "gui/gui_scale.h"
#include "gui/windows/gui_win.h"

namespace {

void (*app_entry)() = nullptr;
uint8_t style_flags = 0;
// What the application set up that the end releases (the hot-spot table).
void (*release_slot)() = nullptr;

void RunApplication() {
    if (app_entry != nullptr) app_entry();
}

}  // namespace

void GUIWinSetRelease(void (*release)()) { release_slot = release; }

int GUIMain(int argc, char **argv) {
    const GUIApplication &application = GUIApp();
    if (application.mayStart != nullptr && !application.mayStart(argc)) return 0;
    bool opened = GUIOpenResources(argc > 0 ? argv[0] : nullptr);
    GUILoadStrings();
    int result = 1;
    if (opened) {
        app_entry = application.appMain;
        result = GUIMainWin(argc, argv, RunApplication);
        if (release_slot != nullptr) release_slot();
        if (application.shutdown != nullptr) application.shutdown();
    }
    GUIFreeStrings();
    GUICloseResourceFile();
    return opened ? result : 1;
}

// The screen counted in the font's cells: the user scale divides it.
bool GUIInit(uint16_t double_click_ms, uint8_t flags) {
    if (!GUIInitWin(double_click_ms, flags)) return false;
    style_flags = flags;
    int cw = 1, ch = 1;
    GUICellSizeWin(&cw, &ch);
    if (cw <= 0 || ch <= 0) return false;
    GUISetScreenArea(GUICellRect{0, 0, WlScreenHeight() / ch, WlScreenWidth() / cw});
    return true;
}
uint8_t GUIStyleFlags() { return style_flags; }
// The layer times double clicks itself.
void GUISetDoubleClick(uint16_t) {}
