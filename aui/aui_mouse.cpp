// The mouse on list windows: which piece lies under a point, a press that
// makes it current or starts a selection that a drag extends, button
// pieces that act when released on themselves, a double click that
// modifies a piece, and the right button's popup.
#include "aui/aui_mouse.h"

#include <algorithm>

#include "aui/aui_internal.h"
#include "aui/aui_popup.h"
#include "aui/aui_status.h"
#include "gui/gui_scale.h"
#include "gui/gui_services.h"

namespace {

// The button piece held down, and whether the mouse is still on it.
struct Pressed {
    // Null when no button is held; the tests on the other fields are made together with this one.
    const AUIWindow *window;
    int row, piece;
    // Goes false when the mouse slides off the button and true again when it returns, while
    // window, row and piece stay as they were pressed.
    bool on;
};
Pressed pressed{nullptr, AUINoRow, 0, false};
// The window whose left press started a selection.
const AUIWindow *selecting = nullptr;

bool RunsToEnd(const AUIPiece &p) { return p.extent == -1 || (p.flags & AUIPieceWholeRow); }
int LastColumn(const AUIPiece &p) { return AUILastCharStart(p.text, p.length); }

int GlyphWidth(const AUIWindow *w, const AUIPiece &p) {
    GUIPoint size{};
    // A known glyph gives its own width. Otherwise the width is the piece's length in cells, but
    // at least one cell, so that an empty text can still be hit.
    if (p.text[0] != '\0' && GUITableRect(static_cast<uint8_t>(p.text[0]), &size)) return size.x;
    return std::max<int>(p.length, 1) * w->cellWidth;
}

bool GetPiece(AUIWindow *w, const AUIPosition &at, AUIPiece *p) {
    // Title rows have negative data rows and are refused here, so presses and double clicks on
    // them find no piece to act on.
    return at.row != AUINoRow && at.row >= 0 && AUIWndGetPieceAbs(w, at.row, at.piece, p);
}

// Repaints the rows from one data row to another.
void DirtyRows(AUIWindow *w, int from, int to) {
    // Without both rows there is no range to walk, so the whole window is marked.
    if (from == AUINoRow || to == AUINoRow) {
        AUIWndDirty(w);
        return;
    }
    for (int r = std::min(from, to); r <= std::max(from, to); ++r) AUIWndDirtyRow(w, r);
}

bool OnPressedButton(AUIWindow *w, GUIPoint point) {
    AUIPosition at;
    return AUIHitTest(w, point, &at) && at.row == pressed.row && at.piece == pressed.piece;
}

void Release(AUIWindow *w) {
    // The row to repaint is read from the pressed state, so this has to come before the reset
    // below.
    if (pressed.window == w) {
        DirtyRows(w, pressed.row, pressed.row);
        AUIRestoreStatus();
    }
    pressed = Pressed{nullptr, AUINoRow, 0, false};
    if (selecting == w) selecting = nullptr;
}

}  // namespace

// Walks the pieces of one row from the left and keeps two candidates on the way: the first
// selectable piece that runs to the row's end, and the last piece passed that may take a point
// beyond its text. In a click's test the first candidate wins over a later text piece under the
// point; in selection mode it is not used.
bool AUIHitTestAt(AUIWindow *w, GUIPoint point, bool fallback_rule, int window_row, bool selection, AUIPosition *out) {
    *out = AUIPosition{AUINoRow, AUINoPiece, 0x7FFF};
    // The column is found by dividing by the cell width, so a window without a cell size yet has
    // no hits.
    if (w->cellWidth <= 0) return false;
    // Points left of or above the area count as 0, so a drag past the left edge still reaches the
    // first column.
    int x = std::max<int16_t>(point.x, 0);
    if (window_row == AUINoRow) window_row = GUIRowOfUserY(std::max<int16_t>(point.y, 0));
    if (window_row < 0 || window_row >= w->visibleRows) return false;
    // Title rows do not scroll: with two of them, window rows 0 and 1 are data rows -2 and -1
    // whatever the top row is.
    int data_row = window_row < w->titleRows ? window_row - w->titleRows : AUIDataRow(w, window_row);
    AUIPosition open{AUINoRow, AUINoPiece, 0}, fallback{AUINoRow, AUINoPiece, 0};
    AUIPiece p;
    for (int i = 0; AUIWndGetPieceAbs(w, data_row, i, &p); ++i) {
        // This relies on the class giving its pieces in order of indent, as nothing after the
        // first piece beyond the point is looked at.
        if (p.indent > x) break;
        if (open.row == AUINoRow && (p.flags & AUIPieceSelectable) && RunsToEnd(p))
            open = AUIPosition{data_row, i, LastColumn(p)};
        if (p.flags & AUIPieceHotSpot) {
            if (!selection && x < p.indent + GlyphWidth(w, p)) {
                *out = AUIPosition{data_row, i, 0};
                return true;
            }
            continue;
        }
        // With an indent of 16 and cells 8 wide, x = 45 gives (45 - 16) / 8 = 3, the fourth
        // column. The index is then taken back to the start of its character.
        int index = (x - p.indent) / w->cellWidth;
        if (index < p.length) {
            index = AUICharStartAt(p.text, index);
            if (!selection && open.row != AUINoRow) {
                *out = AUIPosition{open.row, open.piece, index};
                return true;
            }
            if (p.flags & AUIPieceNoMouse) return false;
            if (selection && (p.flags & AUIPieceSelectable) && !(w->flags[0] & AUIF1SelectInside)) return false;
            *out = AUIPosition{data_row, i, index};
            return true;
        }
        // Reached when the point lies past the text. Later pieces replace earlier ones, so the
        // nearest qualifying piece on the left is the one kept.
        if (!fallback_rule || RunsToEnd(p)) fallback = AUIPosition{data_row, i, LastColumn(p)};
    }
    if (fallback.row == AUINoRow) return false;
    *out = !selection && open.row != AUINoRow ? open : fallback;
    return true;
}

bool AUIHitTest(AUIWindow *w, GUIPoint point, AUIPosition *out) {
    return AUIHitTestAt(w, point, true, AUINoRow, false, out);
}

void AUIMouseLeftPress(AUIWindow *w, GUIPoint point) {
    w->flags[2] |= AUIF3LeftDown;
    AUIPosition at;
    AUIPiece p;
    if (AUIHitTest(w, point, &at) && GetPiece(w, at, &p)) {
        // A button takes the press for itself: the current piece and the selection stay as they
        // are, and the action waits for the release.
        if (p.flags & AUIPieceButton) {
            pressed = Pressed{w, at.row, at.piece, true};
            AUIStatusShow(p.hint);
            DirtyRows(w, at.row, at.row);
            return;
        }
        if (p.flags & AUIPieceSelectable) {
            AUIWndNoSelect(w);
            AUIWndSetCurrent(w, at.row, at.piece);
            // AUIWndSetCurrent starts at column 0, so the clicked column is stored after the call,
            // both as the cursor's and as the one remembered for moves up and down.
            w->rememberedColumn = at.column;
            w->current.column = at.column;
        }
    }
    if ((w->flags[0] & AUIF1PressSelects) && AUIHitTestAt(w, point, false, AUINoRow, true, &at) && at.row >= 0) {
        // This clears the anchor flag as well as the old ends, so it has to come before the new
        // ones are set.
        AUIWndNoSelect(w);
        w->selStart = w->selEnd = at;
        w->flags[3] |= AUIF4Anchor;
        selecting = w;
        DirtyRows(w, at.row, at.row);
    }
}

bool AUIMouseMoved(AUIWindow *w, GUIPoint point) {
    if (pressed.window == w) {
        bool on = OnPressedButton(w, point);
        if (on != pressed.on) {
            pressed.on = on;
            DirtyRows(w, pressed.row, pressed.row);
        }
        // A held button takes the move even when the mouse is off it, so that no selection starts
        // from there.
        return true;
    }
    if (selecting != w || !(w->flags[2] & AUIF3LeftDown)) return false;
    // Past the top or the bottom of the rows the window scrolls a row and
    // the selection follows to the row that came into view.
    // Scrolling drops a selection: this one is kept (its ends are data rows).
    int row = AUINoRow, step = 0;
    if (point.y < w->titleRows * w->cellHeight) step = -1;
    else if (w->cellHeight > 0 && point.y >= w->visibleRows * w->cellHeight) step = 1;
    if (step != 0) {
        // AUIWndScroll calls AUIWndNoSelect, which wipes both ends and the anchor flag; they are
        // saved here and put back after the scroll.
        AUIPosition start = w->selStart, end = w->selEnd;
        uint8_t anchor = w->flags[3] & AUIF4Anchor;
        int scrolled = AUIWndScroll(w, step);
        w->selStart = start;
        w->selEnd = end;
        w->flags[3] |= anchor;
        if (scrolled == 0) return true;
        // The point lies outside the rows, so the hit test is given the row just uncovered: with
        // 20 visible rows, a scroll down tests window row 19.
        row = step < 0 ? w->titleRows : w->visibleRows - 1;
    }
    AUIPosition at;
    if (!AUIHitTestAt(w, point, false, row, true, &at) || at.row < 0) return true;
    if (at.row == w->selEnd.row && at.piece == w->selEnd.piece && at.column == w->selEnd.column) return true;
    // The rows from the old end to the new one are those whose highlight changes, whether the
    // selection grew or shrank: from row 5 to row 8, rows 5 to 8 are repainted.
    int old_end = w->selEnd.row;
    w->selEnd = at;
    DirtyRows(w, old_end, at.row);
    return true;
}

void AUIMouseLeftDouble(AUIWindow *w, GUIPoint point) {
    w->flags[2] |= AUIF3LeftDouble;
    AUIPosition at;
    AUIPiece p;
    if (!AUIHitTest(w, point, &at) || !GetPiece(w, at, &p)) return;
    // A window with this flag lets a double click modify selectable pieces alone; without it any
    // piece that was hit will do.
    if ((p.flags & AUIPieceSelectable) || !(w->flags[1] & AUIF2ModifySelectable)) w->info->modify(w, at.row, at.piece);
}

void AUIMouseLeftRelease(AUIWindow *w, GUIPoint point) {
    if (pressed.window == w) {
        // Row, piece and the hit test all depend on the pressed state, so they are taken before
        // Release clears it. The class is called last, when no button is held any more.
        int row = pressed.row, piece = pressed.piece;
        bool on = OnPressedButton(w, point);
        Release(w);
        if (on) w->info->modify(w, row, piece);
    } else if (selecting == w) {
        selecting = nullptr;
    }
    w->flags[2] &= static_cast<uint8_t>(~(AUIF3LeftDown | AUIF3LeftDouble));
}

void AUIMouseRightPress(AUIWindow *w, GUIPoint point) {
    AUIPosition at;
    AUIPiece p;
    if (w->flags[0] & AUIF1RightMakesCurrent) {
        // With the flag set, a click beyond a piece's text counts only if the piece runs to the
        // row's end; without it the last piece to the left is taken.
        bool rule = (w->flags[0] & AUIF1RightLeftRule) != 0;
        if (AUIHitTestAt(w, point, rule, AUINoRow, false, &at) && GetPiece(w, at, &p) && (p.flags & AUIPieceSelectable))
            AUIWndSetCurrent(w, at.row, at.piece);
        else
            AUIWndNoCurrent(w);
    }
    if ((w->flags[0] & AUIF1RightSelects) && AUIHitTestAt(w, point, false, AUINoRow, true, &at) && at.row >= 0) {
        AUIWndNoSelect(w);
        // Neither the anchor flag nor the selecting window is set here, so moving the mouse
        // afterwards does not extend this selection.
        w->selStart = w->selEnd = at;
        DirtyRows(w, at.row, at.row);
    }
}

void AUIMouseRightRelease(AUIWindow *w, GUIPoint point) {
    AUIPosition at{AUINoRow, AUINoPiece, 0};
    // The point is looked up only when neither a selection nor a current piece says what the popup
    // is for.
    if (w->selStart.row == AUINoRow && w->current.row == AUINoRow && (w->flags[3] & AUIF4RightUsesPoint))
        AUIHitTest(w, point, &at);
    int row = w->current.row != AUINoRow ? w->current.row : at.row;
    int piece = w->current.row != AUINoRow ? w->current.piece : at.piece;
    AUIWndPopup(w, row, piece, point);
}

bool AUIMouseButtonPressed(const AUIWindow *w, int data_row, int piece) {
    return pressed.window == w && pressed.on && pressed.row == data_row && pressed.piece == piece;
}

// Unlike Release, this repaints nothing and leaves the status text alone, as the window is on its
// way out.
void AUIMouseForget(const AUIWindow *w) {
    if (pressed.window == w) pressed = Pressed{nullptr, AUINoRow, 0, false};
    if (selecting == w) selecting = nullptr;
}
