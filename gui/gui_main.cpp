// The program's start-up under the GUI library: resources, strings, the
// application's entry routine, and the release of what start-up took.
#include "gui/gui.h"
#include "gui/gui_internal.h"
#include "ui/ui_screen.h"

int GUIMain(int argc, char **argv) {
    const GUIApplication &application = GUIApp();
    if (application.mayStart != nullptr && !application.mayStart(argc)) return 0;
    // A program that cannot read its texts does not start, and says so in
    // its exit status as well as on standard error.
    bool opened = GUIOpenResources(argc > 0 ? argv[0] : nullptr);
    GUILoadStrings();
    if (opened && application.appMain != nullptr) {
        application.appMain();
        // An application that never ran GUIInit has no screen and no loop.
        if (GUIInitDone()) {
            UIRefreshArea(UIArea{0, 0, uiData->height, uiData->width});
            if (application.flushScreen != nullptr) application.flushScreen();
            GUIEventLoop();
            GUIFinish();
        }
    }
    GUIFreeStrings();
    GUICloseResourceFile();
    return opened ? 0 : 1;
}
