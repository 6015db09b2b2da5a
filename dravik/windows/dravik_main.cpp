// dravik: the full-screen debugger in a terminal. The GUI library owns the
// program's entry and its event loop; the engine is the one dravik-batch
// runs, with the windowed form of its user-interface services.
#include <csignal>

#include "dravik/engine/cmdloop.h"
#include "dravik/engine/host_screen.h"
#include "dravik/h/startup.h"
#include "dravik/windows/windows.h"
#include "dravik/windows/windows_wiring.h"
#include "dravik/wiring/engine_wiring.h"
#include "gui/gui.h"
#include "gui/gui_terminal.h"

namespace {

int g_argc;
char **g_argv;

void AppMain() {
    WireEngine();
    WireWindows();
    DebuggerAppMain(g_argc, g_argv);
    // The terminal's mouse reports reach the windows unless -NOMouse: the
    // host screen started before the screen library, which starts without
    // a mouse.
    if (Options().mouse) GUIMouseOn(1);
    // Ctrl+C reaches the debugger as a signal only while the program runs
    // (the debugger's own screen reads it as a key): it interrupts the
    // program, where the terminal layer's handler would end the debugger.
    std::signal(SIGINT, [](int) { RaiseUserInterrupt(); });
    // The start-up commands run when the user interface first reads input.
    RunQueuedCommands();
    AfterWindowCommand();
}

int ScreenInitOk(int) {
    if (!HostScreenInitOk()) return 0;
    if (HostScreen().monoScreen) GUITerminalSetMonochrome();
    else GUITerminalSetColour(3);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    g_argc = argc;
    g_argv = argv;
    GUIApplication app;
    app.appMain = AppMain;
    app.screenInitOk = ScreenInitOk;
    app.flushScreen = HostFlushScreen;
    app.shutdown = HostShutdown;
    GUISetApplication(app);
    return GUIMain(argc, argv);
}
