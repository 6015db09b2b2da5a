// Searching list windows and type-ahead.
#pragma once

#include <cstdint>

#include "aui/aui.h"

// A matcher of search texts: the regular-expression library plugs in here;
// without one, search texts match as they are written.
struct AUIMatcher {
    // Null on error, with the reason in *error.
    void *(*compile)(const char *pattern, bool ignore_case, const char **error);
    // Whether the program matches text[at..]; the match's length.
    bool (*matchAt)(void *program, const char *text, int length, int at, int *match_length);
    void (*release)(void *program);
};
void AUISetRegExpMatcher(const AUIMatcher *matcher);
bool AUISearching();

void AUIWndSetSearchText(AUIWindow *w, const char *text, uint8_t flags);
// direction 1 forward, -1 backward; the match becomes current and selected.
bool AUIWndSearch(AUIWindow *w, int direction, bool from_start);

// The application starts type-ahead on a piece number of the window's rows.
void AUITypeAheadStart(AUIWindow *w, int piece);
