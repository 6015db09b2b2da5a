// Rows and pieces of list windows: asking the class for pieces, the
// current piece and its movement, scrolling and paging (also for classes
// that cannot count their rows), repaints collected per window and done in
// one update pass, and painting.
//
// Positions (current piece, selection ends) are kept as data rows, so that
// they stay on their rows however far the window scrolls.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "aui/aui_build.h"
#include "aui/aui_internal.h"
#include "aui/aui_mouse.h"
#include "aui/aui_piece_cache.h"
#include "aui/aui_services.h"
#include "gui/gui_events.h"
#include "gui/gui_paint.h"
#include "gui/gui_scroll.h"
#include "gui/gui_scroll_contents.h"
#include "gui/gui_services.h"

namespace {

// Keeps the current piece, the top row and the pending repaints of list windows in step. Moves and
// scrolls change the window's state and leave marks: a full-repaint flag or slots for single rows
// and pieces. AUIUpdateWindows later turns these marks into dirty rows of the gui, and AUIWndPaint
// draws rows by asking the class for their pieces. Pieces come through AUIWndGetPieceAbs, which
// fills in defaults and consults the cache. Classes that cannot count their rows take separate
// paths for scrolling, probing rows and setting the thumb.
bool updates_held = false;
// Set while the update pass runs: a class's refresh that asks for an update would otherwise start
// a second pass inside the first.
bool in_update = false;
// The gui's scroll bars count in 16 bits: longer windows are shown in
// proportion on a bar of this many steps.
constexpr int kBarSteps = 30000;
// Half the largest int leaves room to add a top row without overflow; AUIWndScroll cuts it down to
// the last page for classes that count.
constexpr int kScrollToEnd = 0x7FFFFFFF / 2;

// Runs before each question to a class, so getLine needs to set only what differs. Pieces are
// selectable and searchable unless the class clears those flags.
void Defaults(AUIPiece *p) {
    p->text = "";
    p->hint = "";
    p->colour = kAUIPieceColour;
    p->indent = 0;
    p->extent = 0;
    p->flags = AUIPieceSelectable | AUIPieceSearchable;
    p->length = 0;
}

// Title rows do not count as visible here. With one title row, top row 10 and 21 visible rows,
// data rows 10 to 29 are in view: row 30 would be window row 21.
bool Visible(const AUIWindow *w, int data_row) {
    int r = AUIWindowRow(w, data_row);
    return r >= w->titleRows && r < w->visibleRows;
}

int LastDataRow(AUIWindow *w) {
    int n = w->info->numRows(w);
    return n > 0 ? n - 1 : AUINoRow;
}

bool RowExists(AUIWindow *w, int data_row) {
    if (data_row < 0) return false;
    // A class that cannot count is asked for piece 0 instead, so a row without a first piece
    // counts as not there.
    if (AUIClassCounts(w)) return data_row < w->info->numRows(w);
    AUIPiece p;
    return AUIWndGetPieceAbs(w, data_row, 0, &p);
}

// The selectable piece of a row at or below the piece number asked, or -1.
int SelectableAtOrBelow(AUIWindow *w, int data_row, int piece) {
    AUIPiece p;
    int found = -1;
    for (int i = 0; AUIWndGetPieceAbs(w, data_row, i, &p); ++i) {
        // When nothing up to the asked number is selectable, the scan goes on to the first
        // selectable piece after it. With pieces 0, 3 and 5 selectable, asking for 4 gives 3; with
        // 5 alone, asking for 2 gives 5.
        if (i > piece && found >= 0) break;
        if (p.flags & AUIPieceSelectable) found = i;
    }
    return found;
}

int SelectableAfter(AUIWindow *w, int data_row, int piece, int step) {
    AUIPiece p;
    if (step > 0) {
        for (int i = piece + 1; AUIWndGetPieceAbs(w, data_row, i, &p); ++i)
            if (p.flags & AUIPieceSelectable) return i;
        return -1;
    }
    // Missing pieces are stepped over on the way down, so callers may pass 0x7FFF to start from
    // the end of the row, just as -1 starts an upward search at piece 0.
    for (int i = piece - 1; i >= 0; --i)
        if (AUIWndGetPieceAbs(w, data_row, i, &p) && (p.flags & AUIPieceSelectable)) return i;
    return -1;
}

void ClampColumn(AUIWindow *w) {
    AUIPiece p;
    // The remembered column itself is not cut down. With 12 remembered, a row of 5 single-byte
    // characters puts the cursor on 4, and the next row of 20 has it back on 12.
    w->current.column = w->rememberedColumn;
    if (w->current.row == AUINoRow || !AUIWndGetPieceAbs(w, w->current.row, w->current.piece, &p)) {
        w->current.column = 0;
        return;
    }
    int last = AUILastCharStart(p.text, p.length);
    w->current.column = AUICharStartAt(p.text, std::clamp(w->current.column, 0, last));
}

void CurrentMoved(AUIWindow *w) {
    if (w->current.row != AUINoRow) AUIWndDirtyRow(w, w->current.row);
    w->info->event(w, AUIEventCurrentMoved, nullptr);
}

void ExtendSelection(AUIWindow *w) {
    // While the extend flag is set, the end of the selection follows the current piece.
    if (!(w->flags[3] & AUIF4Extend) || w->current.row == AUINoRow) return;
    w->selEnd = w->current;
    AUIWndDirty(w);
}

// The selected column range of a piece, false when it is not selected.
bool SelectedColumns(const AUIWindow *w, int data_row, int piece, int length, int *first, int *last) {
    if (w->selStart.row == AUINoRow || w->selEnd.row == AUINoRow) return false;
    AUIPosition a = w->selStart, b = w->selEnd;
    auto before = [](const AUIPosition &x, const AUIPosition &y) {
        if (x.row != y.row) return x.row < y.row;
        if (x.piece != y.piece) return x.piece < y.piece;
        return x.column < y.column;
    };
    if (before(b, a)) std::swap(a, b);
    AUIPosition here{data_row, piece, 0};
    // 0x7FFF stands for a column past any text, so the piece overlaps the selection unless it ends
    // before the start or begins after the end.
    AUIPosition here_end{data_row, piece, 0x7FFF};
    if (before(here_end, a) || before(b, here)) return false;
    *first = (a.row == data_row && a.piece == piece) ? a.column : 0;
    *last = (b.row == data_row && b.piece == piece) ? b.column : length - 1;
    // The range is inclusive, so an empty piece inside the selection gets 0 to -1 and is reported
    // as not selected.
    return *last >= *first;
}

void DrawPiece(AUIWindow *w, int window_row, const AUIPiece &p, int colour) {
    int n = p.length;
    // An extent cuts the text to the cells that fit: 40 units with cells 8 wide leave room for 5.
    if (p.extent > 0 && w->cellWidth > 0) n = std::min(n, p.extent / w->cellWidth);
    GUIDrawText(w->gui, p.text, n, window_row, p.indent, colour);
}

// The width of a drawn piece in user units: its extent, the rest of the
// row for an open extent, else what its kind covers.
int DrawnWidth(const AUIWindow *w, const AUIPiece &p) {
    if (p.extent > 0) return p.extent;
    if (p.extent == -1) {
        // The distance scrolled sideways is added because indents count from the row's start. A
        // client width of 640 scrolled by 80 with an indent of 100 leaves 620 units, and the
        // result is at least one cell.
        int right = w->clientWidth + std::max<int>(w->horizontal, 0);
        return std::max(right - p.indent, static_cast<int>(w->cellWidth));
    }
    if (p.flags & AUIPieceHotSpot) {
        GUIPoint size{};
        return GUITableRect(static_cast<uint8_t>(p.text[0]), &size) ? size.x : 0;
    }
    if (p.flags & (AUIPieceCorner | AUIPieceTee)) return 2 * w->cellWidth;
    if (p.flags & AUIPieceVerticalRule) return w->cellWidth;
    return p.length * w->cellWidth;
}

// Rules, bars, tree connectors and hot spots are drawn rather than
// written; false for a text piece.
bool DrawKind(AUIWindow *w, int window_row, const AUIPiece &p, int colour) {
    // The kinds are tested in a fixed order, so a piece carrying several of these flags is drawn
    // as the first that matches. True means the piece is not text, even if nothing was drawn for
    // it.
    int16_t y = static_cast<int16_t>(window_row * w->cellHeight);
    int16_t middle = static_cast<int16_t>(y + w->cellHeight / 2);
    int width = DrawnWidth(w, p);
    if (p.flags & AUIPieceHotSpot) {
        GUIHotSpotDraw(w->gui, static_cast<uint8_t>(p.text[0]), window_row, p.indent, colour);
    } else if (p.flags & AUIPieceBar) {
        // A bar record's style is never 0: an empty text is no record.
        if (p.text[0] == '\0') return true;
        // For a bar the text pointer leads to a record, not to characters.
        const AUIBarRecord &b = *reinterpret_cast<const AUIBarRecord *>(p.text);
        bool lit = (b.flags & AUIBarHighlight) != 0;
        // The second bar's length comes out of the whole width: a width of 100 with a second
        // length of 30 draws 70 and 30.
        if (b.flags & AUIBarTwo)
            GUIDrawTwoBars(w->gui, window_row, p.indent, static_cast<int16_t>(width - b.secondLength), b.secondLength,
                           b.style, b.colour1, b.colour2, lit);
        else
            GUIDrawBar(w->gui, window_row, p.indent, static_cast<int16_t>(width), b.style, b.colour1, lit);
    } else if (p.flags & (AUIPieceCorner | AUIPieceTee)) {
        AUIDrawConnector(w, window_row, p, colour);
    } else if (p.flags & AUIPieceVerticalRule) {
        // The line runs down the middle of the first cell over the full cell height, so that rules
        // in neighbouring rows join up.
        int16_t x = static_cast<int16_t>(p.indent + w->cellWidth / 2);
        GUIDrawLine(w->gui, GUIPoint{x, y}, GUIPoint{x, static_cast<int16_t>(y + w->cellHeight - 1)}, colour);
    } else if (p.flags & AUIPieceRule) {
        // A width of 0 would put the right end left of the indent.
        if (width > 0)
            GUIDrawLine(w->gui, GUIPoint{p.indent, middle}, GUIPoint{static_cast<int16_t>(p.indent + width - 1), middle},
                        colour);
    } else {
        return false;
    }
    return true;
}

void DrawColumns(AUIWindow *w, int window_row, const AUIPiece &p, int first, int last, int colour) {
    // First and last are inclusive offsets into the text. A range starting past the text draws
    // nothing, and one running past it is cut, as stored positions may be longer than the present
    // text.
    if (first >= p.length) return;
    last = std::min(last, static_cast<int>(p.length) - 1);
    GUIDrawText(w->gui, p.text + first, last - first + 1, window_row,
                static_cast<int16_t>(p.indent + first * w->cellWidth), colour);
}

}  // namespace

void AUIPaintRow(AUIWindow *w, int window_row) {
    // Title rows take the data rows from -titleRows to -1, independent of the top row.
    int data_row = window_row < w->titleRows ? window_row - w->titleRows : AUIDataRow(w, window_row);
    AUIPiece p;
    uint8_t first_colour = kAUIPieceColour, previous = kAUIPieceColour;
    for (int i = 0; AUIWndGetPieceAbs(w, data_row, i, &p); ++i) {
        if (i == 0) first_colour = p.colour;
        // The first piece's colour is kept as the class gave it, while the previous piece's is
        // taken after these rules, so a run of pieces can pass one colour along.
        if (p.flags & AUIPieceColourOfFirst) p.colour = first_colour;
        if (p.flags & AUIPieceColourOfPrevious) p.colour = previous;
        previous = p.colour;
        bool current = data_row == w->current.row && i == w->current.piece && (p.flags & AUIPieceSelectable);
        int colour = p.colour;
        if (current && (w->flags[1] & AUIF2CurrentColour)) colour = kAUICurrentColour;
        // Tested after the current colour, so a button held down looks pressed even when it is
        // also the current piece.
        if ((p.flags & AUIPieceButton) && AUIMouseButtonPressed(w, data_row, i)) colour = kAUISelectionColour;
        bool drawn = DrawKind(w, window_row, p, colour);
        if (!drawn) DrawPiece(w, window_row, p, colour);
        // An open extent counts as 0 here: its width comes from the window and the sideways
        // position, so it would make the content seem to grow with scrolling.
        int text_width = drawn ? (p.extent == -1 ? 0 : DrawnWidth(w, p)) : p.length * w->cellWidth;
        int right = p.indent + std::max<int>(text_width, p.extent > 0 ? p.extent : 0);
        if (right > w->contentWidth) w->contentWidth = static_cast<int16_t>(std::min(right, 0x7FFF));
        // Drawn pieces have no characters to select or put a cursor on.
        if (drawn) continue;
        int a, b;
        // The selection and then the cursor are drawn over text already written, so the cursor
        // stays visible inside a selection. The end column is the start of a character and is
        // carried on to that character's last byte.
        if (!(w->flags[2] & AUIF3NoSelectionDrawn) && SelectedColumns(w, data_row, i, p.length, &a, &b))
            DrawColumns(w, window_row, p, a, b + AUICharBytesAt(p.text, b) - 1, kAUISelectionColour);
        if (current && (w->flags[1] & AUIF2Columns) && p.length > 0)
            DrawColumns(w, window_row, p, w->current.column,
                        w->current.column + AUICharBytesAt(p.text, w->current.column) - 1, kAUICursorColour);
    }
}

bool AUIUpdatesHeld() { return updates_held; }
// A class counts its rows when it has put its own function in place of the default numRows.
bool AUIClassCounts(const AUIWindow *w) { return w->info->numRows != AUIDefaultNumRows; }

// The one way to a piece for the rest of this code. The text pointer in the result is not the
// caller's: it belongs to the class or, after a cache hit, to a cache entry that a later store may
// overwrite, so use it before fetching further pieces.
bool AUIWndGetPieceAbs(AUIWindow *w, int data_row, int piece, AUIPiece *out) {
    if (data_row == AUINoRow) return false;
    bool caching = (w->flags[2] & AUIF3Cache) != 0;
    if (caching && AUIPieceCacheLookup(w, data_row, piece, out)) return true;
    if (data_row < -w->titleRows) return false;
    Defaults(out);
    bool marked = AUIWindowRow(w, data_row) == w->markedRow && piece == w->markedPiece;
    // The flag is up only during the getLine call, so a class can tell that the piece asked for is
    // the marked one.
    if (marked) w->flags[3] |= AUIF4Marked;
    bool found = w->info->getLine(w, data_row, piece, out);
    w->flags[3] &= static_cast<uint8_t>(~AUIF4Marked);
    if (!found) return false;
    if (out->text == nullptr) out->text = "";
    // Ordinary pieces are measured here, so a class need not set their length. Kinds with a length
    // of their own keep it, as their text pointer may not lead to a string.
    if (!(out->flags & kAUIPieceOwnLength)) out->length = static_cast<uint16_t>(std::strlen(out->text));
    if (data_row > w->largestRow) w->largestRow = data_row;
    if (caching) AUIPieceCacheStore(w, data_row, piece, *out);
    return true;
}

void AUIWndRefresh(AUIWindow *w) {
    // The cached copies go first, so that pieces fetched during the class's refresh are already
    // new ones.
    AUIPieceCacheForgetWindow(w);
    w->info->refresh(w);
}

bool AUIWndGetPiece(AUIWindow *w, int window_row, int piece, AUIPiece *out) {
    return AUIWndGetPieceAbs(w, AUIDataRow(w, window_row), piece, out);
}

int AUIWndNumRows(AUIWindow *w) {
    if (!AUIClassCounts(w)) return -1;
    // Title rows are included here but not in the class's own count; -1 says the class cannot
    // count.
    return w->info->numRows(w) + w->titleRows;
}

bool AUIWndGetCurrent(AUIWindow *w, int *data_row, int *piece) {
    *data_row = w->current.row;
    *piece = w->current.piece;
    return w->current.row != AUINoRow;
}

bool AUIWndHasCurrent(const AUIWindow *w) { return w->current.row != AUINoRow; }

void AUIWndNoCurrent(AUIWindow *w) {
    if (w->current.row != AUINoRow) AUIWndDirtyRow(w, w->current.row);
    w->current = AUIPosition{AUINoRow, 0, 0};
}

namespace {

// Moves keep the remembered column; setting the current piece from outside
// starts at column 0.
void SetCurrent(AUIWindow *w, int data_row, int piece) {
    // The old row is marked while its number is still known; CurrentMoved marks the new one at the
    // end.
    if (w->current.row != AUINoRow) AUIWndDirtyRow(w, w->current.row);
    w->current = AUIPosition{data_row, piece, 0};
    // Replaces the column 0 set above with the remembered column, cut to the new piece. It comes
    // before the sideways scroll and the selection, which work from the final position.
    ClampColumn(w);
    AUIWndKeepCurrentInView(w);
    ExtendSelection(w);
    CurrentMoved(w);
}

// Scrolls so that the row is in view: to the middle when it is far off.
void MoveCurrent(AUIWindow *w, int data_row, int piece) {
    if (!Visible(w, data_row)) {
        int rows = w->visibleRows - w->titleRows;
        // With 20 rows below the titles, moving to row 100 puts row 90 at the top, so the new row
        // lands in the middle.
        AUIWndScrollTo(w, std::max(0, data_row - rows / 2));
    }
    SetCurrent(w, data_row, piece);
}

}  // namespace

void AUIWndSetCurrent(AUIWindow *w, int data_row, int piece) {
    w->rememberedColumn = 0;
    SetCurrent(w, data_row, piece);
}

void AUIWndMoveCurrent(AUIWindow *w, int data_row, int piece) {
    w->rememberedColumn = 0;
    MoveCurrent(w, data_row, piece);
}

void AUIWndDirtyCurrent(AUIWindow *w) { CurrentMoved(w); }

void AUIWndFirstCurrent(AUIWindow *w) {
    // Starts at the top row in view and passes over rows with nothing selectable. If no row in
    // view has any, the current piece is left unchanged.
    for (int r = std::max(0, AUIDataRow(w, w->titleRows)); Visible(w, r) && RowExists(w, r); ++r) {
        int p = SelectableAfter(w, r, -1, 1);
        if (p >= 0) {
            SetCurrent(w, r, p);
            return;
        }
    }
}

namespace {

// A class that builds its rows from where it stands (no row count, rows
// only for the window's height) has no row beyond its edge until it
// scrolls: when it asks, a cursor key there scrolls by a row and the
// current piece takes the row that came into view.
bool ScrollPastEdge(AUIWindow *w, int step) {
    if (!(w->flags[1] & AUIF2CursorScrolls) || AUIClassCounts(w) || !Visible(w, w->current.row)) return false;
    // Saved before the scroll, which may drop the current piece when the class no longer has it.
    int piece = w->current.piece;
    if (AUIWndScroll(w, step) == 0) return false;
    int r = AUIDataRow(w, step < 0 ? w->titleRows : w->visibleRows - 1);
    int p = r >= 0 ? SelectableAtOrBelow(w, r, piece) : -1;
    if (p < 0) return false;
    SetCurrent(w, r, p);
    return true;
}

}  // namespace

bool AUIWndCursorDown(AUIWindow *w) {
    if (w->current.row == AUINoRow) {
        AUIWndFirstCurrent(w);
        return w->current.row != AUINoRow;
    }
    for (int r = w->current.row + 1; RowExists(w, r); ++r) {
        int p = SelectableAtOrBelow(w, r, w->current.piece);
        // Rows without a selectable piece, such as headings or rules, are stepped over rather than
        // stopping the cursor.
        if (p < 0) continue;
        // At the last row in view the window scrolls by a row.
        if (!Visible(w, r)) AUIWndScroll(w, AUIWindowRow(w, r) - w->visibleRows + 1);
        SetCurrent(w, r, p);
        return true;
    }
    return ScrollPastEdge(w, 1);
}

bool AUIWndCursorUp(AUIWindow *w) {
    if (w->current.row == AUINoRow) {
        AUIWndFirstCurrent(w);
        return w->current.row != AUINoRow;
    }
    // Stops at data row 0, so the title rows above it cannot become current.
    for (int r = w->current.row - 1; r >= 0; --r) {
        int p = SelectableAtOrBelow(w, r, w->current.piece);
        if (p < 0) continue;
        if (!Visible(w, r)) AUIWndScroll(w, AUIWindowRow(w, r) - w->titleRows);
        SetCurrent(w, r, p);
        return true;
    }
    return ScrollPastEdge(w, -1);
}

bool AUIWndCursorLeft(AUIWindow *w) {
    if (w->current.row == AUINoRow) return false;
    AUIPiece here;
    if ((w->flags[1] & AUIF2Columns) && w->current.column > 0 &&
        AUIWndGetPieceAbs(w, w->current.row, w->current.piece, &here)) {
        // SetCurrent takes its column from the remembered one, so that is the value to change
        // here.
        w->rememberedColumn = AUIPrevCharStart(here.text, w->current.column);
        SetCurrent(w, w->current.row, w->current.piece);
        return true;
    }
    int p = SelectableAfter(w, w->current.row, w->current.piece, -1);
    if (p < 0) {
        // At the left end of the row the view goes back to its start, and the class hears that the
        // cursor could go no further.
        AUIWndSetHorizontal(w, 0);
        w->info->event(w, GUIEventColumnLeft, nullptr);
        return false;
    }
    AUIPiece piece;
    AUIWndGetPieceAbs(w, w->current.row, p, &piece);
    // Coming from the right, the cursor lands on the last character of the piece, so that repeated
    // steps left pass through the whole text.
    w->rememberedColumn = AUILastCharStart(piece.text, piece.length);
    SetCurrent(w, w->current.row, p);
    return true;
}

bool AUIWndCursorRight(AUIWindow *w) {
    if (w->current.row == AUINoRow) return false;
    AUIPiece piece;
    if ((w->flags[1] & AUIF2Columns) && AUIWndGetPieceAbs(w, w->current.row, w->current.piece, &piece) &&
        w->current.column + AUICharBytesAt(piece.text, w->current.column) < piece.length) {
        w->rememberedColumn = w->current.column + AUICharBytesAt(piece.text, w->current.column);
        SetCurrent(w, w->current.row, w->current.piece);
        return true;
    }
    int p = SelectableAfter(w, w->current.row, w->current.piece, 1);
    if (p < 0) {
        w->info->event(w, GUIEventColumnRight, nullptr);
        return false;
    }
    w->rememberedColumn = 0;
    SetCurrent(w, w->current.row, p);
    return true;
}

void AUIWndCursorStart(AUIWindow *w) {
    // Each successful step moves to a smaller column or piece, so the loop ends. The last, failing
    // call also sends the class its column-left event.
    while (AUIWndCursorLeft(w)) {}
}
void AUIWndCursorEnd(AUIWindow *w) {
    while (AUIWndCursorRight(w)) {}
}

bool AUIWndTabPiece(AUIWindow *w, int direction) {
    int row = w->current.row, piece = w->current.piece;
    if (row == AUINoRow) {
        row = std::max(0, AUIDataRow(w, w->titleRows));
        // Both values lie outside the row's pieces, so the search takes in the whole row from the
        // side it starts on.
        piece = direction > 0 ? -1 : 0x7FFF;
    }
    // The limit ends the search in a class whose nextRow keeps giving rows without selectable
    // pieces: 20 visible rows allow 144 tries.
    for (int steps = 0; row >= 0 && RowExists(w, row) && steps < w->visibleRows * 4 + 64; ++steps) {
        int p = direction > 0 ? SelectableAfter(w, row, piece, 1) : SelectableAfter(w, row, std::min(piece, 0x7FFF), -1);
        if (p >= 0) {
            MoveCurrent(w, row, p);
            return true;
        }
        row = direction > 0 ? w->info->nextRow(w, row, 1) : w->info->nextRow(w, row, -1);
        piece = direction > 0 ? -1 : 0x7FFF;
    }
    // With nothing left to go to, the window gives up its current piece before the class is told.
    AUIWndNoCurrent(w);
    w->info->event(w, direction > 0 ? GUIEventColumnRight : GUIEventColumnLeft, nullptr);
    return false;
}

// A page keeps some old rows in view: 20 rows below the titles page by 18, 8 rows by 7. A single
// row gives 0, which AUIWndScroll takes as no move.
int AUIPageSize(int visible_rows, int title_rows) {
    int n = visible_rows - title_rows;
    if (n < 1) return 0;
    return n > 8 ? n - 2 : n - 1;
}

int AUIWndScroll(AUIWindow *w, int n) {
    if (n == 0) return 0;
    // A scroll drops the selection even if the window then turns out to be at its limit; callers
    // that need it must save it first.
    AUIWndNoSelect(w);
    int s;
    if (!AUIClassCounts(w)) {
        // The class builds other rows for the same numbers after a scroll, so the cached pieces no
        // longer match.
        AUIPieceCacheForgetWindow(w);
        s = w->info->scroll(w, n);
    } else {
        int rows = AUIWndNumRows(w);
        long top = static_cast<long>(w->topRow) + n;
        // The lower limit is applied last, so a list shorter than the window stays at 0. With 101
        // rows including a title, 21 visible and top row 75, a scroll by 18 stops at 80 and
        // answers 5.
        if (top > rows - w->visibleRows) top = rows - w->visibleRows;
        if (top < 0) top = 0;
        s = static_cast<int>(top - w->topRow);
        if (s == 0) return 0;
        w->topRow = static_cast<int>(top);
        AUIWndSyncThumb(w);
    }
    if (s != 0) {
        w->scrolledRows += s;
        // The rows that stay in view move with the gui's cells; only the
        // rows uncovered are asked for again.
        int span = w->visibleRows - w->titleRows;
        // Moving cells pays only while some old rows stay in view and no full repaint is due
        // anyway.
        if (w->gui != nullptr && !(w->flags[3] & AUIF4FullRepaint) && std::abs(s) < span) {
            // Slots hold window rows, so they move with the cells: a mark on row 10 belongs to row
            // 7 after a scroll by 3.
            for (int i = 0; i < w->repaintCount; ++i) w->repaint[i].row -= s;
            GUIScrollContents(w->gui, s, true, w->titleRows, w->visibleRows - 1);
        } else {
            AUIWndDirty(w);
        }
    }
    if (w->current.row != AUINoRow) {
        AUIPiece p;
        // The piece may have gone with the rows a class has rebuilt. The class is told of the
        // current position in either case.
        if (!AUIWndGetPieceAbs(w, w->current.row, w->current.piece, &p)) w->current = AUIPosition{AUINoRow, 0, 0};
        ClampColumn(w);
        CurrentMoved(w);
    }
    return s;
}

// The top row is the data row in the first row below the title rows.
int AUIWndScrollTo(AUIWindow *w, int data_row) { return AUIWndScroll(w, data_row - w->topRow); }

// Scrolling a row keeps the current piece on its data row while it stays
// in view; at the edge it moves with the view.
void AUIWndScrollUp(AUIWindow *w) {
    int row = w->current.row;
    // The row just lost lies one below the view, so a single step up is enough: with rows 9 to 28
    // in view, a current row 29 becomes 28.
    if (AUIWndScroll(w, -1) != 0 && row != AUINoRow && !Visible(w, row)) AUIWndCursorUp(w);
}
void AUIWndScrollDown(AUIWindow *w) {
    int row = w->current.row;
    if (AUIWndScroll(w, 1) != 0 && row != AUINoRow && !Visible(w, row)) AUIWndCursorDown(w);
}

// A page moves the current piece with it, so that it stays in view.
void AUIWndPageDown(AUIWindow *w) {
    int s = AUIWndScroll(w, AUIPageSize(w->visibleRows, w->titleRows));
    if (w->current.row == AUINoRow) return;
    // Moving by the rows really scrolled keeps the current piece at the same height in the window.
    int row = w->current.row + s;
    // At the end nothing scrolls, so a class that counts sends the current piece to its last row;
    // for others the row is unchanged and nothing happens.
    if (s == 0) row = AUIClassCounts(w) ? LastDataRow(w) : row;
    int p = SelectableAtOrBelow(w, row, w->current.piece);
    if (row != w->current.row && p >= 0) SetCurrent(w, row, p);
}

void AUIWndPageUp(AUIWindow *w) {
    int s = AUIWndScroll(w, -AUIPageSize(w->visibleRows, w->titleRows));
    if (w->current.row == AUINoRow) return;
    // When the view is already at the top, the current piece goes to row 0 instead.
    int row = s == 0 ? 0 : std::max(0, w->current.row + s);
    int p = SelectableAtOrBelow(w, row, w->current.piece);
    if (row != w->current.row && p >= 0) SetCurrent(w, row, p);
}

void AUIWndScrollTop(AUIWindow *w) {
    AUIWndScroll(w, -w->topRow);
    // Dropped first, so that no stale current piece remains when the rows in view have nothing
    // selectable.
    AUIWndNoCurrent(w);
    AUIWndFirstCurrent(w);
}

void AUIWndScrollBottom(AUIWindow *w) {
    AUIWndScroll(w, kScrollToEnd);
    int last = AUIClassCounts(w) ? LastDataRow(w) : AUIDataRow(w, w->visibleRows - 1);
    // Looks upwards from the last row, and takes the last selectable piece of the first row that
    // has one.
    for (int r = last; r >= 0 && Visible(w, r); --r) {
        int p = SelectableAfter(w, r, 0x7FFF, -1);
        if (p >= 0) {
            SetCurrent(w, r, p);
            return;
        }
    }
}

void AUIWndSetScrollRange(AUIWindow *w, int rows) {
    // The largest row is recorded in full, even without a gui window; only the bar's total is cut
    // to its steps.
    if (rows > w->largestRow) w->largestRow = rows;
    if (w->gui == nullptr) return;
    GUISetVBarTotalRows(w->gui, std::min(rows, kBarSteps));
}

// A class that cannot count its rows gets a bar of twice the page with the
// thumb in the middle: a drag up or down scrolls by the rows it moved.
void AUIWndVirtualScrollBarAt(AUIWindow *w, int percent) {
    if (w->gui == nullptr) return;
    GUISetVBarTotalRows(w->gui, std::max(1, (w->visibleRows - w->titleRows) * 2));
    GUISetVThumbPercent(w->gui, percent);
}

void AUIWndVirtualScrollBar(AUIWindow *w) { AUIWndVirtualScrollBarAt(w, 50); }

void AUIWndSetThumbPercent(AUIWindow *w, int percent) {
    if (w->gui != nullptr) GUISetVThumbPercent(w->gui, percent);
}

void AUIWndSyncThumb(AUIWindow *w) {
    if (w->gui == nullptr) return;
    if (!AUIClassCounts(w)) {
        // A class with the own-thumb flag places the thumb itself, and centring it here would undo
        // that.
        if (!(w->flags[1] & AUIF2OwnThumb)) AUIWndVirtualScrollBar(w);
        return;
    }
    int rows = AUIWndNumRows(w);
    // A list that has shrunk would leave blank rows at the bottom. With 21 visible rows, top row
    // 80 and 91 rows left, 10 are blank, so the top goes back to 70.
    int empty = w->visibleRows + w->topRow - rows;
    if (empty > 0 && w->topRow > 0) {
        w->topRow -= std::min(empty, w->topRow);
        AUIWndDirty(w);
    }
    AUIWndSetScrollRange(w, rows);
    int pos = w->topRow;
    if (rows > kBarSteps) {
        int page = w->visibleRows;
        // Maps the last top row to the last bar position: with 60000 rows and a page of 30, top
        // row 59970 becomes 29970. The product can exceed an int, hence long long.
        pos = static_cast<int>(static_cast<long long>(w->topRow) * (kBarSteps - page) / std::max(1, rows - page));
    }
    GUISetVBarPos(w->gui, pos);
}

// A thumb move on a bar shown in proportion is a move in rows.
int AUIThumbRows(AUIWindow *w, int change) {
    // A class that cannot count answers -1 here, so its thumb moves are passed on unchanged.
    int rows = AUIWndNumRows(w);
    if (rows <= kBarSteps) return change;
    int page = w->visibleRows;
    // The inverse of the scaling in AUIWndSyncThumb: with 60000 rows and a page of 30, a move of
    // 10 steps is 20 rows.
    return static_cast<int>(static_cast<long long>(change) * std::max(1, rows - page) / (kBarSteps - page));
}

void AUIWndResized(AUIWindow *w) {
    GUIPoint cell;
    // When the gui gives no cell size, the previous one stays in use.
    if (GUIUnitRectToUser(&cell)) {
        w->cellWidth = cell.x;
        w->cellHeight = cell.y;
        w->cellOffset = cell.x;
        w->halfCell = cell.x;
    }
    AUIPieceCacheForgetWindow(w);
    // The gui window must exist by now. Its size is in cells, so the width is turned into user
    // units: 80 columns of 8 make 640.
    w->visibleRows = w->gui->use.height;
    w->clientWidth = static_cast<int16_t>(w->gui->use.width * w->cellWidth);
    // Content that now fits needs no sideways offset. A content width of 0 means nothing has been
    // measured yet, so the position is left alone.
    if (w->contentWidth > 0 && w->contentWidth <= w->clientWidth) AUIWndSetHorizontal(w, 0);
    AUIWndHorizontalRange(w);
    // A window made shorter scrolls just far enough to have the current row as its last one.
    if (w->current.row != AUINoRow && AUIWindowRow(w, w->current.row) >= w->visibleRows)
        AUIWndScroll(w, AUIWindowRow(w, w->current.row) - w->visibleRows + 1);
    AUIWndDirty(w);
}

void AUIWndResetExtent(AUIWindow *w) {
    // Painting and fetching only raise these two values, so they have to be cleared here before a
    // smaller content can show.
    w->contentWidth = 0;
    w->largestRow = 0;
}

void AUIWndNoSelect(AUIWindow *w) {
    if (w->selStart.row == AUINoRow && w->selEnd.row == AUINoRow) return;
    // A selection within one row costs the repaint of that row; a longer one repaints the window.
    // This has to happen before the ends are cleared.
    if (w->selStart.row == w->selEnd.row && w->selStart.row != AUINoRow) AUIWndDirtyRow(w, w->selStart.row);
    else AUIWndDirty(w);
    w->selStart = w->selEnd = AUIPosition{AUINoRow, 0, 0};
    w->flags[3] &= static_cast<uint8_t>(~(AUIF4Anchor | AUIF4Extend));
}

// ---- repaints ----

void AUIWndDirty(AUIWindow *w) { w->flags[3] |= AUIF4FullRepaint; }

void AUIWndDirtyRow(AUIWindow *w, int data_row) {
    if (data_row == AUINoRow) {
        AUIWndDirty(w);
        return;
    }
    // A row repainted may show new contents.
    AUIPieceCacheForget(w, data_row, AUINoPiece);
    AUIWndDirtyArea(w, AUIWindowRow(w, data_row), AUINoPiece, 0, 0x7FFF);
}

namespace {

// Slots of one row become one slot for the whole row, so that a new row
// finds a free slot before the whole window is given up to a repaint.
void CompactSlots(AUIWindow *w) {
    // Slots for row 5 piece 0, row 5 piece 2 and row 7 piece 1 become row 5 as a whole and row 7
    // piece 1. Working in place is possible because the kept slots do not overtake the one being
    // read.
    int kept = 0;
    for (int i = 0; i < w->repaintCount; ++i) {
        AUIDirtyArea a = w->repaint[i];
        int k = 0;
        while (k < kept && w->repaint[k].row != a.row) ++k;
        if (k < kept) w->repaint[k].piece = AUINoPiece;
        else w->repaint[kept++] = a;
    }
    w->repaintCount = kept;
}

// Pieces of one row have slots of their own: the row is repainted once.
bool SlotRowBefore(const AUIWindow *w, int slot) {
    for (int i = 0; i < slot; ++i)
        if (w->repaint[i].row == w->repaint[slot].row) return true;
    return false;
}

}  // namespace

void AUIWndDirtyArea(AUIWindow *w, int window_row, int piece, int first, int last) {
    int same_row = -1;
    for (int i = 0; i < w->repaintCount; ++i) {
        AUIDirtyArea &a = w->repaint[i];
        if (a.row != window_row) continue;
        // A mark for the whole row takes in any mark for a piece of it. Other slots of that row
        // may stay behind; the update pass skips them.
        if (a.piece == AUINoPiece || piece == AUINoPiece) {
            a.piece = AUINoPiece;
            return;
        }
        if (a.piece != piece) {
            same_row = i;
            continue;
        }
        // 0x7FFF as the first column means the whole piece, so it wins over any column range.
        if (a.first == 0x7FFF || first == 0x7FFF) a.first = a.last = 0x7FFF;
        else {
            // Two ranges join into one that covers the gap as well: columns 2 to 4 and 8 to 9 give
            // 2 to 9.
            a.first = std::min(a.first, first);
            a.last = std::max(a.last, last);
        }
        return;
    }
    // When the slots run out, a row that already has one is widened to the whole row; for a new
    // row the slots are compacted, and if that frees none the whole window is repainted.
    if (w->repaintCount == kAUIRepaintSlots && same_row < 0) CompactSlots(w);
    if (w->repaintCount < kAUIRepaintSlots) {
        w->repaint[w->repaintCount++] = AUIDirtyArea{window_row, piece, first, last};
    } else if (same_row >= 0) {
        w->repaint[same_row].piece = AUINoPiece;
    } else {
        AUIWndDirty(w);
    }
}

void AUIWndDirtyPiece(AUIWindow *w, int data_row, int piece) {
    AUIPieceCacheForget(w, data_row, piece);
    AUIWndDirtyArea(w, AUIWindowRow(w, data_row), piece, 0x7FFF, 0x7FFF);
}

void AUIWndRefreshRow(AUIWindow *w, int data_row) {
    if (w->gui == nullptr || data_row == AUINoRow || data_row < -w->titleRows) return;
    // Title rows stay in place whatever the top row.
    int row = data_row < 0 ? data_row + w->titleRows : AUIWindowRow(w, data_row);
    // Title rows skip this test, since Visible refuses them although they are on the screen.
    if (data_row >= 0 && !Visible(w, data_row)) return;
    AUIPieceCacheForget(w, data_row, AUINoPiece);
    // Marks the gui's row directly, without a slot, so it neither waits for the update pass nor
    // heeds held updates.
    GUIMarkRowDirty(w->gui, row);
}

// Null stands for all the windows. While updates are held, the marks are made but the pass returns
// at once, so they wait for a later one.
void AUIWndRepaintNow(AUIWindow *w) {
    if (w == nullptr) {
        for (AUIWindow *p = AUINextWindow(nullptr); p != nullptr; p = AUINextWindow(p)) AUIWndDirty(p);
    } else {
        AUIWndDirty(w);
    }
    AUIUpdateWindows();
}

// Answers the old setting so that nested holders can put it back. Letting go does not run a pass
// by itself.
bool AUIHoldUpdates(bool hold) {
    bool old = updates_held;
    updates_held = hold;
    return old;
}

// Slots become repainted rows of the gui window (a slot's piece or
// columns are repainted as its whole row: a row is one line of cells).
void AUIUpdateWindows() {
    if (updates_held || in_update) return;
    in_update = true;
    const AUIServices &services = AUIServicesInUse();
    // The old hold state is kept and handed back at the end, so a screen that was already held
    // stays so.
    bool screen_held = services.holdScreen != nullptr && services.holdScreen(true);
    uint32_t pending = services.pendingUpdates != nullptr ? services.pendingUpdates() : 0;
    if (pending != 0)
        for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr; w = AUINextWindow(w))
            if (w->info->updateMask & pending) AUIWndRefresh(w);
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr; w = AUINextWindow(w)) {
        if (w->gui == nullptr) continue;
        // A full repaint makes the slots pointless, so they are dropped with it. The flag is
        // cleared before the sideways pass, not after.
        if (w->flags[3] & AUIF4FullRepaint) {
            AUIPieceCacheForgetWindow(w);
            w->flags[3] &= static_cast<uint8_t>(~AUIF4FullRepaint);
            w->repaintCount = 0;
            w->scrolledRows = 0;
            AUIWndHorizontalPass(w, true);
            GUIMarkAllDirty(w->gui);
        } else {
            AUIWndHorizontalPass(w, false);
            for (int i = 0; i < w->repaintCount; ++i) {
                int r = w->repaint[i].row;
                // Slots scrolled out of the window are discarded here, and a row with several
                // slots is marked once.
                if (r >= 0 && r < w->visibleRows && !SlotRowBefore(w, i)) GUIMarkRowDirty(w->gui, r);
            }
            w->repaintCount = 0;
        }
        AUIWndSyncThumb(w);
    }
    // Cleared after the loops, because each window's mask is compared with the same pending bits.
    if (pending != 0 && services.clearUpdates != nullptr) services.clearUpdates();
    if (services.holdScreen != nullptr) services.holdScreen(screen_held);
    in_update = false;
}

void AUIWndPaint(AUIWindow *w, int first, int count) {
    uint8_t cache = w->flags[2] & AUIF3Cache;
    // Painting bypasses the cache: pieces come straight from the class and are not stored. The
    // saved bit is put back after endPaint.
    w->flags[2] &= static_cast<uint8_t>(~AUIF3Cache);
    int first_data = AUIDataRow(w, first);
    w->info->beginPaint(w, first_data, count);
    // The class is told of the full count, but rows below the window's last one are not painted.
    for (int r = first; r < first + count && r < w->visibleRows; ++r) {
        AUIPaintRow(w, r);
        ++w->paintedRows;
    }
    w->info->endPaint(w, first_data, count);
    w->flags[2] |= cache;
    // Painting may have found wider content, so the sideways range is worked out afterwards.
    AUIWndHorizontalRange(w);
    if (w->current.row != AUINoRow) {
        int cr = AUIWindowRow(w, w->current.row);
        // The class is notified of the current piece when its row was among those painted.
        if (cr >= first && cr < first + count) w->info->notify(w, w->current.row, w->current.piece);
    }
}
