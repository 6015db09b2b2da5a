// dravik-batch: the debugger without a screen. It runs the real start-up
// with its real command line, then takes one command line at a time from
// standard input through the typed-command path, and runs the end routine at
// the end of the input (or after Quit). Output: the tagged lines of
// headless_ui.h. Exit code 0, or 1 after a fatal start-up error.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "dravik/batch/headless_ui.h"
#include "dravik/h/cmdloop.h"
#include "dravik/h/startup.h"

int main(int argc, char **argv) {
    std::ios::sync_with_stdio(false);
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
    return 0;
}
