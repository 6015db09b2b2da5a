// The whole debugger in the test's own process on one program of the build
// (its start-up with the program on the command line), for tests that call
// the engine's routines directly between commands.
#pragma once

#include <string>

#include "dravik/batch/headless_ui.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/startup.h"
#include "dravik/tests/exec_batch.h"

// Call from SetUpTestSuite; FiniAll from TearDownTestSuite.
inline void StartDebuggerOnPath(const std::string &program) {
    InstallHeadlessUi();
    static char arg0[] = "dravik";
    static std::string path;
    path = program;
    char *argv[] = {arg0, path.data(), nullptr};
    DebuggerAppMain(2, argv);
    RunQueuedCommands();
}
// A program of the build's m32 folder.
inline void StartDebuggerOn(const std::string &program) { StartDebuggerOnPath(RunProgramPath(program)); }
