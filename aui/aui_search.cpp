// Searching a list window for its search text, forward or backward and
// wrapping at the ends when the window asks for it, and type-ahead: the
// typed characters pick the first row whose type-ahead piece begins so.
#include "aui/aui_search.h"
#include "aui/aui_search_regexp.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "aui/aui_internal.h"
#include "aui/aui_services.h"
#include "aui/aui_status.h"
#include "gui/gui.h"

namespace {

// Texts of the search messages.
enum : unsigned {
    kTextNotFound = 403, kTextWrapped = 404, kTextEndReached = 405, kTextTopReached = 406, kTextMatchMode = 407,
};

// Only ASCII A to Z are folded, so bytes outside that range compare exactly whatever the locale.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct Literal {
    std::string text;
    bool ignore_case;
};

void *LiteralCompile(const char *pattern, bool ignore_case, const char **error) {
    *error = nullptr;
    // The program holds its own copy of the pattern, and LiteralRelease must delete it.
    return new Literal{pattern, ignore_case};
}

bool LiteralMatch(void *program, const char *text, int length, int at, int *match_length) {
    const Literal &l = *static_cast<Literal *>(program);
    int n = static_cast<int>(l.text.size());
    // The text is bounded by length, not by a terminator: with length 5 and a pattern of 3, at 2
    // is the last position tried. An empty pattern matches nowhere.
    if (n == 0 || at + n > length) return false;
    for (int i = 0; i < n; ++i) {
        char a = text[at + i], b = l.text[static_cast<size_t>(i)];
        if (l.ignore_case ? Fold(a) != Fold(b) : a != b) return false;
    }
    *match_length = n;
    return true;
}

void LiteralRelease(void *program) { delete static_cast<Literal *>(program); }

const AUIMatcher kLiteral = {LiteralCompile, LiteralMatch, LiteralRelease};
const AUIMatcher *regexp_matcher = AUIRegExpMatcher();
bool searching = false;

struct Match {
    int piece = -1, column = -1, length = 0;
};

// Orders positions by piece first and column second, so piece 1 column 9 comes before piece 2
// column 0.
bool Before(int p1, int c1, int p2, int c2) { return p1 != p2 ? p1 < p2 : c1 < c2; }

// The match of one row nearest after (forward) or before (backward) the
// position given; without a position, the row's first (last) match.
bool MatchInRow(AUIWindow *w, const AUIMatcher &m, void *program, int row, int dir, bool bounded, int piece,
                int column, Match *out) {
    AUIPiece p;
    bool found = false;
    for (int i = 0; AUIWndGetPieceAbs(w, row, i, &p); ++i) {
        if (p.flags & kAUIPieceOwnLength) continue;
        for (int c = 0; c < p.length; ++c) {
            int n = 0;
            if (!m.matchAt(program, p.text, p.length, c, &n)) continue;
            if (bounded) {
                // The comparison is strict in both directions, so a match starting exactly at the
                // current position is passed over and a repeated search moves on.
                if (dir > 0 && !Before(piece, column, i, c)) continue;
                if (dir < 0 && !Before(i, c, piece, column)) continue;
            }
            if (dir > 0) {
                *out = Match{i, c, n};
                return true;
            }
            *out = Match{i, c, n};
            found = true;
        }
    }
    return found;
}

std::string Text(unsigned id) {
    char *t = GUILoadStringCopy(id);
    std::string s = t != nullptr ? t : "";
    GUIFreeString(t);
    return s;
}

void Select(AUIWindow *w, int row, const Match &m) {
    AUIWndNoSelect(w);
    AUIWndNoCurrent(w);
    int rows = w->visibleRows - w->titleRows;
    int window_row = AUIWindowRow(w, row);
    // Scrolls only when the row lies outside the data rows, and then aims for the middle: with 21
    // visible rows, 1 of them title, row 50 asks for 40, while row 5 is held at 0.
    if (window_row < w->titleRows || window_row >= w->visibleRows) AUIWndScrollTo(w, std::max(0, row - rows / 2));
    w->selStart = AUIPosition{row, m.piece, m.column};
    // The end of the selection is inclusive: a match of length 3 at column 4 covers columns 4 to
    // 6.
    w->selEnd = AUIPosition{row, m.piece, m.column + m.length - 1};
    w->current = AUIPosition{row, m.piece, m.column};
    w->rememberedColumn = m.column;
    AUIWndDirty(w);
    w->info->event(w, AUIEventCurrentMoved, nullptr);
}

// Negative rows are refused before the window is asked; otherwise a row exists if its first piece
// can be fetched.
bool RowExists(AUIWindow *w, int row) {
    AUIPiece p;
    return row >= 0 && AUIWndGetPieceAbs(w, row, 0, &p);
}

int LastRow(AUIWindow *w) {
    if (AUIClassCounts(w)) return w->info->numRows(w) - 1;
    // A class that cannot count: the bottom of the window after scrolling
    // to the top and then to the end.
    AUIWndScrollTop(w);
    AUIWndScrollBottom(w);
    AUIWndDirty(w);
    return AUIDataRow(w, w->visibleRows - 1);
}

}  // namespace

// Only the pointer is kept, so the matcher must outlive its use. Null makes regular expression
// searches fall back to literal matching.
void AUISetRegExpMatcher(const AUIMatcher *matcher) { regexp_matcher = matcher; }
bool AUISearching() { return searching; }

// The window keeps its own copy of the text. With null or empty text, AUIWndSearch returns false
// at once.
void AUIWndSetSearchText(AUIWindow *w, const char *text, uint8_t flags) {
    AUIFree(w->searchText);
    w->searchText = text != nullptr ? AUIStrDup(text) : nullptr;
    w->searchFlags = flags;
}

bool AUIWndSearch(AUIWindow *w, int dir, bool from_start) {
    if (dir == 0 || w == nullptr || w->searchText == nullptr || w->searchText[0] == '\0') return false;
    const AUIMatcher &m = (w->searchFlags & AUISearchRegExp) && regexp_matcher != nullptr ? *regexp_matcher : kLiteral;
    const char *error = nullptr;
    void *program = m.compile(w->searchText, (w->searchFlags & AUISearchIgnoreCase) != 0, &error);
    // A pattern that does not compile is reported here, before the cache flag, the searching state
    // or the status text has been touched.
    if (program == nullptr) {
        const AUIServices &s = AUIServicesInUse();
        if (s.regexpError != nullptr) s.regexpError(error != nullptr ? error : "");
        return false;
    }
    int row, piece, column;
    if (from_start) {
        row = 0;
        // Piece -1 sorts before every real piece, so a forward search accepts the first match in
        // row 0, while a backward one finds nothing there and goes straight to the top-of-list
        // handling.
        piece = -1;
        column = 0;
    } else if (w->current.row != AUINoRow) {
        row = w->current.row;
        piece = w->current.piece;
        column = w->current.column;
    } else {
        row = std::max(0, AUIDataRow(w, w->titleRows));
        // Without a current row the search starts at the first data row shown; 0x7FFF sorts after
        // the row's pieces, so going backward its last match counts.
        piece = dir > 0 ? -1 : 0x7FFF;
        column = 0;
    }
    w->info->nextRow(w, AUINoRow, 0);
    AUISetStatusText("");
    searching = true;
    // The cache bit is off while rows are walked. Only its saved value is ORed back, so a window
    // that had it clear keeps it clear.
    uint8_t cache = w->flags[2] & AUIF3Cache;
    w->flags[2] &= static_cast<uint8_t>(~AUIF3Cache);
    const int start = row;
    bool wrapped = false, bounded = true;
    unsigned failure = 0;
    Match match;
    for (;;) {
        if (MatchInRow(w, m, program, row, dir, bounded, piece, column, &match)) break;
        // The start row is visited twice when wrapping: from row 5 of 10 going forward, the order
        // is 5, 6 to 9, then 0 to 5. The second visit is unbounded, so the match at the current
        // position can be found again.
        if (wrapped && row == start) {
            failure = kTextNotFound;
            break;
        }
        bounded = false;
        row = w->info->nextRow(w, row, dir);
        if (dir > 0 && !RowExists(w, row)) {
            // Reaching the end a second time also stops the search, so it terminates even if
            // nextRow never lands on the start row again.
            if (wrapped) failure = kTextNotFound;
            else if (!(w->flags[1] & AUIF2SearchWraps)) failure = kTextEndReached;
            if (failure != 0) break;
            row = 0;
            wrapped = true;
        } else if (dir < 0 && row < 0) {
            if (wrapped) failure = kTextNotFound;
            else if (!(w->flags[1] & AUIF2SearchWraps)) failure = kTextTopReached;
            if (failure != 0) break;
            row = LastRow(w);
            wrapped = true;
        }
        // Back on the start row after wrapping, the whole row counts.
    }
    searching = false;
    m.release(program);
    w->flags[2] |= cache;
    if (failure != 0) {
        AUIRingBell();
        w->info->nextRow(w, AUINoRow, 1);
        AUISetStatusText(Text(failure).c_str());
        AUIWndDirty(w);
        return false;
    }
    Select(w, row, match);
    if (wrapped) AUISetStatusText(Text(kTextWrapped).c_str());
    return true;
}

// ---- type-ahead ----

namespace {

// The typed characters are not stored anywhere; they are recovered as the first length characters
// of the row's piece, in that row's own case.
std::string PieceText(AUIWindow *w, int row, int length) {
    AUIPiece p;
    if (row == AUINoRow || !AUIWndGetPieceAbs(w, row, w->typeAheadPiece, &p) || (p.flags & kAUIPieceDrawn))
        return std::string();
    return std::string(p.text, static_cast<size_t>(std::min<int>(length, p.length)));
}

bool StartsWith(const AUIPiece &p, const std::string &prefix) {
    if (p.length < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Fold(p.text[i]) != Fold(prefix[i])) return false;
    return true;
}

// Extends the prefix by one character and looks from the current row downward, that row included.
// With rows alpha, beta and berry, typing b and e stays on beta, and r moves to berry.
bool AddCharacter(AUIWindow *w, char c) {
    int old_top = w->topRow;
    AUIPosition old_current = w->current;
    // The first character of a new prefix starts from the top of the list, not from wherever the
    // window was scrolled.
    if (w->typeAheadLength == 0) {
        AUIWndScroll(w, -w->topRow);
        w->current = AUIPosition{AUINoRow, 0, 0};
    }
    if (w->current.row == AUINoRow) AUIWndFirstCurrent(w);
    int from = w->current.row != AUINoRow ? w->current.row : 0;
    std::string prefix = PieceText(w, from, w->typeAheadLength) + c;
    AUIPiece p;
    for (int row = from; AUIWndGetPieceAbs(w, row, 0, &p); row = w->info->nextRow(w, row, 1)) {
        if (!AUIWndGetPieceAbs(w, row, w->typeAheadPiece, &p) || !(p.flags & AUIPieceSearchable) ||
            (p.flags & kAUIPieceDrawn) || !StartsWith(p, prefix))
            continue;
        w->typeAheadLength = static_cast<uint8_t>(prefix.size());
        AUIWndNoSelect(w);
        if (AUIWindowRow(w, row) >= w->visibleRows)
            AUIWndScrollTo(w, std::max(0, row - (w->visibleRows - w->titleRows) / 2));
        AUIWndSetCurrent(w, row, w->typeAheadPiece);
        w->selStart = AUIPosition{row, w->typeAheadPiece, 0};
        w->selEnd = AUIPosition{row, w->typeAheadPiece, w->typeAheadLength - 1};
        AUIWndDirtyRow(w, row);
        return true;
    }
    // No row fits: the scroll position and current row are put back, and typeAheadLength was never
    // changed, so the rejected character is dropped and the earlier prefix stands.
    AUIWndScroll(w, old_top - w->topRow);
    w->current = old_current;
    AUIWndDirty(w);
    return false;
}

}  // namespace

void AUITypeAheadStart(AUIWindow *w, int piece) {
    w->flags[1] |= AUIF2TypeAhead;
    w->typeAheadPiece = static_cast<uint8_t>(piece);
}

// Escape and Backspace always return true; for other keys the result tells whether a row matched.
// Escape drops the prefix but leaves type-ahead switched on.
bool AUITypeAheadKey(AUIWindow *w, int key) {
    constexpr int kBackspace = 8, kEscape = 27;
    if (key == kEscape) {
        AUIWndNoSelect(w);
        w->typeAheadLength = 0;
        return true;
    }
    if (key == kBackspace) {
        if (w->typeAheadLength == 0 || w->current.row == AUINoRow) return true;
        std::string prefix = PieceText(w, w->current.row, w->typeAheadLength);
        AUIWndNoSelect(w);
        w->typeAheadLength = 0;
        // Replays all but the last character from an empty prefix, so the selection returns to the
        // first row that fits the shorter one: after "ber" it goes back from berry to beta.
        // Writing i + 1 keeps an empty prefix from wrapping the unsigned size.
        for (size_t i = 0; i + 1 < prefix.size(); ++i) AddCharacter(w, prefix[i]);
        return true;
    }
    return AddCharacter(w, static_cast<char>(key));
}

// Unlike Escape, this also leaves type-ahead mode. The status text is cleared only if a prefix was
// active, so other messages survive.
void AUITypeAheadReset(AUIWindow *w, int) {
    if (w->typeAheadLength > 0) AUISetStatusText("");
    w->typeAheadLength = 0;
    w->flags[1] &= static_cast<uint8_t>(~AUIF2TypeAhead);
}

void AUITypeAheadStatus(AUIWindow *w) {
    if (!(w->flags[1] & AUIF2TypeAhead) || w->typeAheadLength == 0) return;
    std::string text = Text(kTextMatchMode) + PieceText(w, w->current.row, w->typeAheadLength);
    AUISetStatusText(text.c_str());
}
