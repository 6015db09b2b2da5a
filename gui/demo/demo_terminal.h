// The terminal routines the demo programs register with the gui library:
// the debugger's screen on the terminal, and the terminal given back.
#pragma once

#include "gui/gui.h"
#include "ui/ui_host.h"

namespace demo {

inline int ScreenInitOk(int) {
    UIHostSetColour(3);
    UIHostEnterDebuggerScreen();
    return 1;
}

inline void FlushScreen() { UIHostPresent(); }

inline void CloseScreen() {
    UIHostFini();
    UIHostLeaveDebuggerScreen();
}

// The application: its entry routine and its end routine (which closes
// the screen with CloseScreen).
inline void Register(void (*app_main)(), void (*shutdown)()) {
    GUIApplication app;
    app.appMain = app_main;
    app.screenInitOk = ScreenInitOk;
    app.flushScreen = FlushScreen;
    app.shutdown = shutdown;
    GUISetApplication(app);
}

}  // namespace demo
