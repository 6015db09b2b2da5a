// What both list demos share: the rows window's rows (a number and a name
// a row under one title row, one row named "zulu" for the searches) and
// the log of what happens, and the menu commands both handle alike.
#pragma once

#include <string>

#include "aui/aui.h"

namespace demo_rows {

extern int count;    // rows of the window
extern int special;  // the row named "zulu"
constexpr int kNamePiece = 1;

// Takes "--rows N" and "--events FILE"; false when the file cannot be
// made.
bool ReadArguments(int argc, char **argv);
void Log(const std::string &line);
void CloseLog();

bool GetLine(AUIWindow *w, int row, int piece, AUIPiece *out);
int NumRows(AUIWindow *w);

// Logs what happened with the window's current row and piece (and column
// when asked), its top row and the status line's text.
void LogCurrent(AUIWindow *w, const char *what, bool with_column);
// Search > Go to: asks for a row in the prompt dialog and makes it current.
void GoToRow(AUIWindow *w, bool with_column);
// The services (the bell logged, the main menu's commands to menu_command)
// and the main window with the menu bar and a status line; false when the
// main window cannot be made.
bool StartMain(bool (*menu_command)(AUIWindow *, int), const GUIMenuItem *menu, int menu_items);

}  // namespace demo_rows
