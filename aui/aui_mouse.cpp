// The mouse on list windows: which piece lies under a point, a press that
// makes it current, a double click that modifies it, and the right button's
// popup.
#include "aui/aui_mouse.h"

#include <algorithm>

#include "aui/aui_internal.h"
#include "aui/aui_popup.h"
#include "gui/gui_scale.h"

bool AUIHitTest(AUIWindow *w, GUIPoint point, AUIPosition *out) {
    *out = AUIPosition{AUINoRow, AUINoPiece, 0};
    int window_row = GUIRowOfUserY(std::max<int16_t>(point.y, 0));
    if (window_row < 0 || window_row >= w->visibleRows || w->cellWidth <= 0) return false;
    int data_row = window_row < w->titleRows ? window_row - w->titleRows : AUIDataRow(w, window_row);
    int x = std::max<int16_t>(point.x, 0);
    AUIPiece p;
    int fallback = -1, fallback_column = 0;
    for (int i = 0; AUIWndGetPieceAbs(w, data_row, i, &p); ++i) {
        if (p.indent > x) break;
        int width = std::max<int>(p.length * w->cellWidth, p.extent > 0 ? p.extent : 0);
        bool open = p.extent == -1 || (p.flags & AUIPieceWholeRow);
        if (x < p.indent + width || open) {
            if (p.flags & AUIPieceNoMouse) return false;
            int column = std::min<int>((x - p.indent) / w->cellWidth, p.length > 0 ? p.length - 1 : 0);
            *out = AUIPosition{data_row, i, column};
            return true;
        }
        fallback = i;
        fallback_column = p.length > 0 ? p.length - 1 : 0;
    }
    if (fallback < 0) return false;
    *out = AUIPosition{data_row, fallback, fallback_column};
    return true;
}

void AUIMouseLeftPress(AUIWindow *w, GUIPoint point) {
    w->flags[2] |= AUIF3LeftDown;
    AUIPosition at;
    AUIPiece p;
    if (!AUIHitTest(w, point, &at) || at.row < 0 || !AUIWndGetPieceAbs(w, at.row, at.piece, &p) ||
        !(p.flags & AUIPieceSelectable))
        return;
    AUIWndNoSelect(w);
    AUIWndSetCurrent(w, at.row, at.piece);
    w->rememberedColumn = at.column;
    w->current.column = at.column;
}

void AUIMouseLeftDouble(AUIWindow *w, GUIPoint point) {
    w->flags[2] |= AUIF3LeftDouble;
    AUIPosition at;
    AUIPiece p;
    if (!AUIHitTest(w, point, &at) || at.row < 0 || !AUIWndGetPieceAbs(w, at.row, at.piece, &p)) return;
    if ((p.flags & AUIPieceSelectable) || !(w->flags[1] & AUIF2ModifySelectable)) w->info->modify(w, at.row, at.piece);
}

void AUIMouseLeftRelease(AUIWindow *w) { w->flags[2] &= static_cast<uint8_t>(~(AUIF3LeftDown | AUIF3LeftDouble)); }

void AUIMouseRightPress(AUIWindow *w, GUIPoint point) {
    if (!(w->flags[0] & AUIF1RightMakesCurrent)) return;
    AUIPosition at;
    AUIPiece p;
    if (AUIHitTest(w, point, &at) && at.row >= 0 && AUIWndGetPieceAbs(w, at.row, at.piece, &p) &&
        (p.flags & AUIPieceSelectable))
        AUIWndSetCurrent(w, at.row, at.piece);
    else
        AUIWndNoCurrent(w);
}

void AUIMouseRightRelease(AUIWindow *w, GUIPoint point) {
    AUIPosition at{AUINoRow, AUINoPiece, 0};
    if (w->selStart.row == AUINoRow && w->current.row == AUINoRow && (w->flags[3] & AUIF4RightUsesPoint))
        AUIHitTest(w, point, &at);
    int row = w->current.row != AUINoRow ? w->current.row : at.row;
    int piece = w->current.row != AUINoRow ? w->current.piece : at.piece;
    AUIWndPopup(w, row, piece, point);
}
