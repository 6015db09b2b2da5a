// The main command table and the dispatcher.
//
// DoCommand runs one command with the scanner on its first token: the
// delimiter commands (< > * / ! ? ; ~) and the 37 named commands, matched by
// their abbreviations. Each handler reads its own arguments with the scanner
// and ends with RequireEndOfCommand. Each program's wiring table installs
// the handlers of the parts that own the commands at start-up; a slot with
// no handler reports that the command is not available.
#pragma once

#include <cstdint>

#include "dravik/h/keywords.h"
#include "dravik/keyword_lists.h"  // generated from keywords.txt: kMainCommandList, kCmd...

// Slot 0 is the unknown command; slot n the n-th word of kMainCommandList.
inline constexpr unsigned kCmdNone = 0;
inline constexpr unsigned kCommandSlots = kMainCommandWords + 1;

using CommandHandler = void (*)();

void DoCommand();
// The n-th command name in lower case (as written to files), in a static buffer.
const char *GetCommandName(unsigned n);
void UnknownCommand();
// REMark (and '*'): the rest of the line is a comment. Quit.
void RemarkCommand();
void QuitCommand();
void SetCommandHandler(unsigned slot, CommandHandler handler);
CommandHandler GetCommandHandler(unsigned slot);
// Where the current command began (the While command runs itself again).
const char *CommandStart();

// The Implicit set option: an unknown word names a command file to run.
void SetImplicitInvoke(bool on);
bool ImplicitInvoke();
