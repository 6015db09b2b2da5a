// Edit fields (one key on a fixed-length text) and edit lines (a scrolling
// view of a text that grows as the user types).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ui/ui_controls.h"
#include "ui/ui_events.h"

namespace {

// Head of a chain of open edit lines linked through `below`. UIEditLineEvent, UIEditLineText and
// UIEditLineClose work on this one alone, so nested lines must be closed in the reverse order of
// opening.
UIEditLine* g_top = nullptr;

// Laid out as UIListHolds reads it: low and high pairs up to the first 0, then single codes up to
// the second. Here 1 to 254 and 327 to 339 are ranges.
constexpr uint16_t kEditKeys[] = {1, 254, 327, 339, 0, 264, 373, 375, 371, 372, 0};
constexpr uint16_t kEditMouse[] = {0, 516, 0};
constexpr uint16_t kGrow[] = {0, 519, 0};
constexpr int kGrowStep = 10;

// The cast keeps isalnum away from negative values, which it is not defined for. Bytes from 0x80
// up count as letters.
bool Word(char c) { return std::isalnum(uint8_t(c)) || c == '_' || uint8_t(c) >= 0x80; }

// An empty range counts as blank, so a cursor standing at n needs no separate test in the callers.
bool BlankFrom(const char* b, int from, int n) {
    for (int i = from; i < n; ++i)
        if (b[i] != ' ') return false;
    return true;
}

int TrimmedLength(const char* b, int n) {
    while (n > 0 && (b[n - 1] == ' ' || b[n - 1] == 0)) --n;
    return n;
}

// Closes the gap and puts a blank in the last cell, so the field keeps its length. Needs `at`
// below n.
void DeleteAt(char* b, int at, int n) {
    std::memmove(b + at, b + at + 1, size_t(n - at - 1));
    b[n - 1] = ' ';
}

// Applies one key to the field in place. Answers 0 when the key is used up, an edit event when it
// met an edge of the text, or the key itself when it is not an editing key.
int Key(int e, UIEditField* f) {
    char* b = f->buffer;
    int n = f->length, c = f->cursor;
    if (e >= 1 && e <= 254) {
        if (c >= n) return 0;
        // The first character typed at the start of a field in replace mode wipes the old text.
        // This comes before the test for room, so a full field can still be replaced in insert
        // mode.
        if ((f->flags & UIEditReplace) && c == 0) std::memset(b, ' ', size_t(n));
        if (f->flags & UIEditInsert) {
            if (b[n - 1] != ' ') return 0;  // full: no room to shift into
            std::memmove(b + c + 1, b + c, size_t(n - c - 1));
        }
        b[c] = char(e);
        f->cursor = uint16_t(++c);
        f->flags |= UIEditChanged;
        // The cursor may come to rest at n, one past the last cell; further typing is then
        // ignored.
        return c >= n ? int(UIEventEditEnd) : 0;
    }
    switch (e) {
    case UIEventLeft:
    case UIEventBackspace:
        if (c == 0) return e == UIEventLeft ? UIEventEditLeftAtStart : UIEventEditBackAtStart;
        f->cursor = uint16_t(--c);
        if (e == UIEventBackspace) {
            DeleteAt(b, c, n);
            f->flags |= UIEditChanged;
        }
        return 0;
    case UIEventDel:
        if (c >= n || BlankFrom(b, c, n)) return UIEventEditDeleteBlank;
        DeleteAt(b, c, n);
        f->flags |= UIEditChanged;
        return 0;
    case UIEventRight:
        // Right stops at the end of the text instead of walking through the blank padding.
        if (BlankFrom(b, c, n)) return UIEventEditEnd;
        f->cursor = uint16_t(++c);
        return c >= n ? int(UIEventEditEnd) : 0;
    case UIEventHome: f->cursor = 0; return 0;
    case UIEventEnd: f->cursor = uint16_t(std::min(TrimmedLength(b, n), n)); return 0;
    // Skips separators, then the word before them: in "ab  cd" with the cursor at 4 it goes to 2,
    // then to 0.
    case UIEventCtrlLeft:
        while (c > 0 && !Word(b[c - 1])) --c;
        while (c > 0 && Word(b[c - 1])) --c;
        f->cursor = uint16_t(c);
        return 0;
    case UIEventCtrlRight:
        while (c < n && Word(b[c])) ++c;
        while (c < n && !Word(b[c])) ++c;
        // Running to the end of the field means no further word was found, so the cursor falls
        // back to just behind the text: "ab   " gives 2, not 5.
        if (c >= n) c = std::min(TrimmedLength(b, n), n);
        f->cursor = uint16_t(c);
        return 0;
    case UIEventCtrlEnd:
        std::memset(b + c, ' ', size_t(n - c));
        f->flags |= UIEditChanged;
        return 0;
    case UIEventCtrlHome:
        std::memset(b, ' ', size_t(n));
        f->cursor = 0;
        f->flags |= UIEditChanged;
        return 0;
    case UIEventIns: f->flags ^= UIEditInsert; return 0;
    default: return e;
    }
}

void DrawView(UIEditLine* line) {
    UIEditView& v = line->view;
    if (v.flags & UIViewHidden) {
        UIVScreenFill(line->vs, v.row, v.col, 1, v.width, v.attr, ' ');
        // Stars reach at least to the cursor, so blanks typed at the end of a hidden text are seen
        // to count.
        int end = std::max(TrimmedLength(v.buffer, v.size), int(v.cursor));
        int count = std::min(end - int(v.first), int(v.width));
        if (count > 0) UIVScreenFill(line->vs, v.row, v.col, 1, count, v.attr, '*');
        return;
    }
    int count = std::min(int(v.size) - int(v.first), int(v.width));
    UIVScreenFill(line->vs, v.row, v.col, 1, v.width, v.attr, ' ');
    for (int i = 0; i < count; ++i) {
        uint8_t ch = uint8_t(v.buffer[v.first + i]);
        UIVScreenPutCell(line->vs, v.row, v.col + i, v.attr, ch ? ch : ' ');
    }
}

void PlaceCursor(UIEditLine* line) {
    line->vs->cursor_row = line->view.row;
    line->vs->cursor_col = uint8_t(line->view.col + line->view.cursor - line->view.first);
}

// Scrolls no further than needed to keep the cursor in view. With width 10, first 0 and cursor 12
// it answers 3, which puts the cursor in the last column.
int FirstVisible(const UIEditView& v) {
    int f = std::min(int(v.first), int(v.cursor));
    return std::max(f, int(v.cursor) - int(v.width) + 1);
}

// The text must come from malloc, and it may move, so pointers to the old buffer are dead after
// success. On failure the old buffer and size stay as they were. One byte beyond the size is kept
// for the closing 0.
bool Enlarge(UIEditLine* line, int size) {
    UIEditView& v = line->view;
    if (size <= v.size) return true;
    char* grown = static_cast<char*>(std::realloc(line->buffer, size_t(size) + 1));
    if (!grown) return false;
    std::memset(grown + v.size, ' ', size_t(size - v.size));
    grown[size] = 0;
    line->buffer = v.buffer = grown;
    v.size = uint16_t(size);
    return true;
}

}  // namespace

int UIEditFieldKey(int e, UIEditField* f) {
    bool replace = f->flags & UIEditReplace;
    uint8_t before = f->flags;
    int answer = Key(e, f);
    bool replaced = replace && e >= 1 && e <= 254 && (before & UIEditReplace) && answer != e;
    bool keeps = answer == UIEventEditEnd || answer == UIEventEditLeftAtStart || answer == UIEventEditDeleteBlank ||
                 answer == UIEventEditBackAtStart;
    // Once a key has been used, the old text is being edited and must not be wiped by later typing
    // at column 0. Insert toggles and keys that met an edge leave the mode on.
    if (e != UIEventIns && !keeps && (answer == 0 || answer == UIEventEditReplaced)) f->flags &= uint8_t(~UIEditReplace);
    if (replaced && UIEventAccepted(UIEventEditReplaced)) answer = UIEventEditReplaced;
    return answer;
}

// Opens a line on top of the current one. With max above 0 the text has a fixed size; with 0 it
// grows, and the buffer may be reallocated, so it must be malloc'd. Answers null when memory runs
// out.
UIEditLine* UIEditLineOpen(UIVScreen* vs, int row, int col, int width, uint8_t attr, char* buffer, int length,
                           int cursor, int max, bool replace, int first, bool hidden) {
    UIEditLine* line = static_cast<UIEditLine*>(std::calloc(1, sizeof(UIEditLine)));
    if (!line) return nullptr;
    if (!buffer) {
        buffer = static_cast<char*>(std::calloc(1, 1));
        length = 0;
        if (!buffer) {
            std::free(line);
            return nullptr;
        }
    }
    line->buffer = buffer;
    line->vs = vs;
    line->max = uint16_t(max);
    UIEditView& v = line->view;
    v.row = uint8_t(row);
    v.col = uint8_t(col);
    v.width = uint16_t(width);
    v.attr = attr;
    v.buffer = buffer;
    v.size = uint16_t(length);
    v.flags = uint8_t(UIViewRedraw | (replace ? UIViewReplace : 0) | (hidden ? UIViewHidden : 0));
    if (max > 0) {
        v.width = uint16_t(std::min(width, max));
        cursor = std::min(cursor, max - 1);
    }
    v.cursor = uint16_t(std::max(cursor, 0));
    int f = first;
    if (v.cursor < f) f = v.cursor;
    else if (max == 0 && v.cursor > f + int(v.width)) f = v.cursor + 1 - v.width;
    v.first = uint16_t(std::max(f, 0));
    // A growing text gets one blank cell past both its end and the cursor: length 4 with cursor 4
    // makes 5 cells.
    int want = max > 0 ? max : std::max(length, int(v.cursor)) + 1;
    if (want > v.size && !Enlarge(line, want)) {
        std::free(line);
        return nullptr;
    }
    line->below = g_top;
    g_top = line;
    return line;
}

UIEditLine* UIEditLineCurrent() { return g_top; }

int UIEditLineEvent(int e) {
    UIEditLine* line = g_top;
    if (!line) return e;
    UIEditView& v = line->view;
    // Pushed only for this call. The pop at the end must match it, so no return may come between
    // them.
    if (line->max == 0) UIPushEventList(kGrow);
    if (v.flags & UIViewRedraw) {
        // The editing code works on blank-padded text, so everything from the first 0 on is turned
        // into blanks.
        char* z = static_cast<char*>(std::memchr(v.buffer, 0, v.size));
        if (z) std::memset(z, ' ', size_t(v.buffer + v.size - z));
        if (line->vs->cursor_type == 0) line->vs->cursor_type = 1;
        v.first = uint16_t(std::max(std::min(int(v.first), int(v.cursor)), int(v.cursor) - int(v.width) + 1));
        PlaceCursor(line);
        DrawView(line);
        v.flags &= uint8_t(~UIViewRedraw);
    }
    int answer;
    // Codes the event lists accept go back to the caller unedited. The lists of
    // UIEditLinePushLists must therefore be popped before this call, or a typed 65 would match 1
    // to 254 and never reach the text.
    if (e <= 0 || UIEventAccepted(e)) {
        answer = e;
    } else {
        // Insert mode lives in the cursor type of the screen: 2 means insert. It is read here and
        // written back after the key.
        UIEditField f{v.buffer, v.size, v.cursor,
                      uint8_t((line->vs->cursor_type == 2 ? UIEditInsert : 0) | ((v.flags & UIViewReplace) ? UIEditReplace : 0))};
        int old_cursor = v.cursor;
        answer = UIEditFieldKey(e, &f);
        if (f.flags & UIEditReplace) v.flags |= UIViewReplace;
        else v.flags &= uint8_t(~UIViewReplace);
        bool changed = f.flags & UIEditChanged;
        if (changed) v.flags |= UIViewChanged;
        v.cursor = f.cursor;
        line->vs->cursor_type = (f.flags & UIEditInsert) ? 2 : 1;
        bool grow = UIEventAccepted(UIEventBufferFull);
        int old_first = v.first;
        v.first = uint16_t((grow || v.size > v.width) ? FirstVisible(v) : 0);
        if (v.first != old_first || changed) DrawView(line);
        PlaceCursor(line);
        // Grows as soon as the last cell is used: "abcd " with "e" typed at 4 becomes 15 cells.
        // Answering 0 hides the end-of-field event from the caller.
        if (grow && (v.cursor >= v.size || v.buffer[v.size - 1] != ' ')) {
            if (Enlarge(line, v.size + kGrowStep)) {
                v.flags |= UIViewRedraw;
                answer = 0;
            } else {
                v.cursor = uint16_t(old_cursor);
                PlaceCursor(line);
            }
        }
    }
    if (answer != 0) v.flags |= UIViewRedraw;
    if (answer == UIEventLeftPress) {
        int r, c;
        UIVScreen* under = UIGetMousePosition(line->vs, &r, &c);
        if (under == line->vs && r == v.row && c >= v.col && c < v.col + int(v.width)) {
            // Turns the screen column into a text position: with the view at column 10 and first
            // 3, a press at column 14 gives 7. It is then held within the text.
            int at = v.first + (c - v.col);
            at = std::min(at, TrimmedLength(v.buffer, v.size));
            if (line->max > 0) at = std::min(at, int(line->max) - 1);
            v.cursor = uint16_t(std::max(at, 0));
            PlaceCursor(line);
            answer = UIEventAccepted(UIEventLeftPress) ? int(UIEventLeftPress) : 0;
        }
    }
    if (line->max == 0) UIPopEventList();
    return answer;
}

// Cuts the trailing blanks and closes the text with a 0, which may land one byte past the old
// size. Answers whether the user changed anything.
bool UIEditLineText() {
    UIEditLine* line = g_top;
    if (!line) return false;
    int n = TrimmedLength(line->view.buffer, line->view.size);
    line->view.size = uint16_t(n);
    line->view.buffer[n] = 0;
    return line->view.flags & UIViewChanged;
}

// Frees only the record. The text stays with the caller, who must take its pointer from the line
// beforehand, since growing may have moved it.
void UIEditLineClose() {
    UIEditLine* line = g_top;
    if (!line) return;
    UIEditLineText();
    g_top = line->below;
    std::free(line);
}

void UIEditLinePushLists() {
    UIPushEventList(kEditKeys);
    UIPushEventList(kEditMouse);
}

void UIEditLinePopLists() {
    UIPopEventList();
    UIPopEventList();
}
