// What both list demos share: the rows window's rows (a number and a name
// a row under one title row, one row named "zulu" for the searches) and
// the log of what happens.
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

}  // namespace demo_rows
