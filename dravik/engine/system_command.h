// The SYstem command's runner and the redirection of the program's standard
// input and output.
#pragma once

#include <cstddef>

// where: 1 on the program's machine, -1 on the debugger's, 0 as the
// remote-files switch says. Reports "System command failed - %e".
void RunSystemCommand(const char *text, size_t length, int where);
// Read a file name item, require the end of the command and ask the trap to
// redirect; an empty name puts the stream back.
void RedirectProgramInput();
void RedirectProgramOutput();
// The SYstem command (and "!"): [/Remote|/Local] command text.
void SystemCommand();
