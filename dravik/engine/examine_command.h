// The Examine command: a memory view of an address (or, with one of the
// view options, a code view).
#pragma once

void ExamineCommand();
