// What the list windows of break points, threads, images, replay, search
// results and key bindings share: text pieces, headings over a rule, and
// their popups opened with every item on or off.
#pragma once

#include <cstdint>

#include "aui/aui.h"
#include "gui/gui_events.h"

// The room of one piece's text.
inline constexpr unsigned kListTextBytes = 512;
// The menu-item id a window's MenuItem routine hears before its popup opens.
inline constexpr int kPopupOpening = -1;

// A text piece at an indent (user units) with the flags.
void SetTextPiece(AUIPiece *out, const char *text, int16_t indent, uint16_t flags);
// Title row -2: the headings at the indents; title row -1: a rule across.
bool GetHeadingPiece(AUIWindow *w, int row, int piece, const char *const *headings, const int16_t *indents,
                     int count, AUIPiece *out);
// Every item of the window's popup enabled or greyed.
void EnablePopupItems(AUIWindow *w, bool enable);

// The n-th record of an engine list linked through `next` (null for a
// negative n or past the end), and the list's length: the windows' rows.
template <typename Record>
Record *NthRecord(Record *head, int n) {
    if (n < 0) return nullptr;
    for (; head != nullptr && n > 0; --n) head = head->next;
    return head;
}
template <typename Record>
int RecordCount(const Record *head) {
    int n = 0;
    for (; head != nullptr; head = head->next) ++n;
    return n;
}

// The margin glyph of a break point row: where it is (the execution point
// or not) and whether it is active.
int BreakMarginGlyph(bool execution_point, bool active);
