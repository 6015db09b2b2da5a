// The matcher of searches with the regular-expression flag, over the
// regular-expression library.
#pragma once

#include "aui/aui_search.h"

const AUIMatcher *AUIRegExpMatcher();

struct RegExpProgram;
// Compiles with the special characters chosen; a bad expression is
// reported through the services and answers null. Free with RegExpFree.
RegExpProgram *AUICompileRegExp(const char *text);
// Matches at *text (only there when *end is null on the way in, else at
// the first place from there on): the match's start goes to *text and its
// end to *end.
bool AUIMatchRegExp(RegExpProgram *program, const char **text, const char **end);
