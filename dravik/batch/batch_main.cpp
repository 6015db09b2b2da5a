// dravik-batch: the debugger without a screen. It runs the real start-up
// with its real command line, then takes one command line at a time from
// standard input through the typed-command path, and runs the end routine at
// the end of the input (or after Quit). Output: the tagged lines of
// headless_ui.h, line by line, so that nothing is lost when the run is
// killed. Exit code 0; 1 after a fatal start-up error; 2 when an error was
// shown (a command failed), so that a script can tell.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "dravik/batch/headless_ui.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/startup.h"
#include "dravik/wiring/engine_wiring.h"

namespace {

constexpr int kExitCommandFailed = 2;

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::ios::sync_with_stdio(false);
    WireEngine();
    InstallHeadlessUi();
    // Ctrl+C interrupts the command in progress, not the debugger.
    std::signal(SIGINT, [](int) { RaiseUserInterrupt(); });
    DebuggerAppMain(argc, argv);
    // The start-up commands run when the user interface first reads input.
    RunQueuedCommands();
    HeadlessShowStop();
    std::string line;
    while (!HeadlessQuitRequested() && std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (HeadlessDirective(line)) continue;
        RunTypedCommand(line.c_str());
        HeadlessShowStop();
        std::fflush(stdout);
    }
    FiniAll();
    std::fflush(stdout);
    return HeadlessErrorShown() ? kExitCommandFailed : 0;
}
