// The profiler's wiring table: the one place that says which part fills
// each hook the libraries under the profiler call.
#include "aui/aui_services.h"
#include "gui/gui.h"
#include "gui/windows/gui_win.h"
#include "pellor/prof_error.h"
#include "pellor/windows/prof_main.h"

void WireProfiler() {
    // The GUI library runs the profiler's entry once it has started.
    GUIApplication app;
    app.appMain = ProfMain;  // prof_main
    GUISetApplication(app);

    // The list windows' library.
    AUIServices services{};
    services.mainMenuCommand = ProfMenuCommand;   // prof_main
    services.acceleratorKey = ProfAcceleratorKey;  // prof_main, with sample_window's keys
    services.bell = WlMessageBeep;                 // the windowed GUI's layer
    AUISetServices(services);

    // Errors: a box once the GUI runs (standard output before), and the
    // windows closed before a fatal exit.
    g_prof_error_hooks.show_box = ProfErrorBox;  // prof_main
    g_prof_error_hooks.shut_down = ProfShutDown;  // prof_main
}
