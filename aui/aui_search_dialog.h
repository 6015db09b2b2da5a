// The dialogs that enter search texts, with a history of earlier ones,
// and the one that chooses which characters are special in regular
// expressions.
#pragma once

#include <cstdint>

#include "aui/aui.h"
#include "aui/aui_history.h"

struct AUISearchDlgState {
    AUIWindow *window;  // whose search text the dialog edits
    int result;         // 1 next, -1 previous, 0 cancelled
    AUIHistoryBuffer *history;
    uint8_t flags;      // AUISearchFlags
};

int AUIDlgSearch(AUISearchDlgState *state);
// The OK/Cancel form on the main window: true when a text was given; the
// main window's search text then holds it.
bool AUIDlgSearchAll(AUIHistoryBuffer *history, const char **text);
// The characters the user chose as special, "^$\.[(|?+*~@" at first.
const char *AUIRegExpMagic();
void AUISetRegExpMagic(const char *magic);
bool AUIDlgRegExp();
