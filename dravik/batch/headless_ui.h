// The headless user interface: every message the engine shows becomes one
// tagged text line on standard output, so a run can be compared as text.
//
// Tags (stable: tests of every part of the debugger read them):
//   LOG: <text>        one line per line of the log (WriteLogLine)
//   ERROR: <text>      the first line of an error box
//   ERROR| <text>      each further line of that error (location lines)
//   NOTICE: <text>     an information box (ShowNotice, ShowInfoBox); further
//   NOTICE| <text>     lines of it
//   STATUS: <text>     the status line
//   QUESTION: <text> -> yes|no   a confirmation and the answer it got
//   PROMPT: <title> -> <text>    a one-field dialog and the text it got
//   WINDOW: <what> <argument>    a window the engine asked to open
//   ASM: <address> <instruction>  the lines of an assembly view (after its
//                      WINDOW: assembly line), from its address on
//   WINDOW: break point <n> <address>   the break point dialog, opened after
//                      a command for a break point whose condition or
//                      command list failed; then
//   DIALOG: <text>     the condition's error (DIALOG| further lines), or
//                      "the command list {<commands>} failed"
//   SOURCE: <routine> <file>:<line>: <text>   where the program stopped (or
//                      the viewed call-stack level), after each command that
//                      moved either to code with line information
// A fatal start-up error is written to standard error as "FATAL: <text>"
// (continuation lines "FATAL| <text>") and ends the program with exit code 1.
//
// Answers come from the input: "#!answer yes" or "#!answer no" queues the
// answer to the next question, "#!prompt <text>" the text of the next
// prompt; with nothing queued a question is answered no and a prompt is
// cancelled. "#!env NAME" prints "ENV: NAME=value" (how start-up left the
// environment); "#!save-replay FILE" saves the replay record into the file
// and "#!replay FILE" replays such a file (the Run menu's two actions, each
// asking first after an asynchronous entry); "#!replay-goto N" replays the
// record up to its row N (the Replay window's Goto); "#!replay-list" prints
// the Replay window's rows as "REPLAY: <address>: <command>"; "#!flags" prints the pending update flags as "FLAGS: 0x...";
// "#!screen" prints the screen the start-up options chose as "SCREEN: mode
// <display mode> lines <n> columns <n> video <kind> fastswap on|off popups
// on|off colour on|off mouse on|off". This front end has no screen of its
// own: it keeps that choice for the expressions that read the screen's size
// (dbg$bottom, dbg$right, dbg$monitor).
#pragma once

#include <string>

void InstallHeadlessUi();
// Handles a "#!" directive line; false when the line is none.
bool HeadlessDirective(const std::string &line);
// Writes the SOURCE line when the last command moved the execution point,
// then opens the break point dialog for each failed break point.
void HeadlessShowStop();
// True once the Quit command was given.
bool HeadlessQuitRequested();
// Whether an error was shown: a command failed.
bool HeadlessErrorShown();
