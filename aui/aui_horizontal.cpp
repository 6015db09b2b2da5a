// Sideways scrolling of list windows. The gui scrolls the window and keeps
// the position; the library gives it the range (the widest row painted),
// asks it to move when the current piece must come into view, and drops
// the current piece when the user scrolled it out of sight.
#include <algorithm>

#include "aui/aui_internal.h"
#include "gui/gui_scroll.h"
#include "gui/gui_scroll_contents.h"

namespace {

// The current piece's columns in user units: its cursor column in windows
// with columns, otherwise the whole piece.
bool CurrentSpan(AUIWindow *w, int *left, int *right) {
    AUIPiece p;
    if (w->current.row == AUINoRow || !AUIWndGetPieceAbs(w, w->current.row, w->current.piece, &p)) return false;
    if (w->flags[1] & AUIF2Columns) {
        *left = p.indent + w->current.column * w->cellWidth;
        *right = *left + w->cellWidth;
    } else {
        *left = p.indent;
        *right = p.indent + std::max<int>(std::max<int>(p.length, 1) * w->cellWidth, p.extent > 0 ? p.extent : 0);
    }
    return true;
}

int ClientWidth(const AUIWindow *w) { return std::max<int>(w->clientWidth, w->cellWidth); }

}  // namespace

int AUIWndHorizontalPos(const AUIWindow *w) {
    if (w->horizontal >= 0) return w->horizontal;
    return w->gui != nullptr ? GUIHBarPos(w->gui) * w->cellWidth : 0;
}

void AUIWndSetHorizontal(AUIWindow *w, int x) {
    x = std::max(0, x);
    if (x == AUIWndHorizontalPos(w)) return;
    w->horizontal = static_cast<int16_t>(std::min(x, 0x7FFF));
    AUIWndDirty(w);
}

void AUIWndKeepCurrentInView(AUIWindow *w) {
    int left, right;
    if (w->cellWidth <= 0 || !CurrentSpan(w, &left, &right)) return;
    if (right > w->contentWidth) w->contentWidth = static_cast<int16_t>(std::min(right, 0x7FFF));
    int pos = AUIWndHorizontalPos(w), width = ClientWidth(w);
    if (left < pos) {
        // A piece that fits the first width of the row shows from its start.
        AUIWndSetHorizontal(w, right <= width ? 0 : left / w->cellWidth * w->cellWidth);
    } else if (right > pos + width && right - left <= width) {
        int wanted = right - width;
        AUIWndSetHorizontal(w, (wanted + w->cellWidth - 1) / w->cellWidth * w->cellWidth);
    } else if (right > pos + width) {
        AUIWndSetHorizontal(w, left / w->cellWidth * w->cellWidth);
    }
}

void AUIWndHorizontalRange(AUIWindow *w) {
    if (w->gui == nullptr || w->contentWidth <= 0) return;
    GUISetHBarTotal(w->gui, w->contentWidth);
}

// The update pass: a window whose rows fit starts at the left edge; a
// position asked for is handed to the gui (moving the cells, unless the
// window is repainted whole anyway).
void AUIWndHorizontalPass(AUIWindow *w, bool full_repaint) {
    if (w->gui == nullptr) return;
    if (full_repaint && w->contentWidth > 0 && w->contentWidth <= w->clientWidth) w->horizontal = 0;
    if (full_repaint) AUIWndHorizontalRange(w);
    if (w->horizontal < 0) return;
    int column = w->cellWidth > 0 ? w->horizontal / w->cellWidth : 0;
    w->horizontal = -1;
    if (w->contentWidth > 0 && w->cellWidth > 0 && column + w->gui->use.width > w->contentWidth / w->cellWidth)
        GUISetHBarTotalCols(w->gui, column + w->gui->use.width);
    if (full_repaint) GUISetHBarPos(w->gui, column);
    else GUIScrollToColumn(w->gui, column);
}

void AUIWndHorizontallyScrolled(AUIWindow *w) {
    int left, right;
    if (!CurrentSpan(w, &left, &right)) return;
    int pos = AUIWndHorizontalPos(w);
    if (right <= pos || left >= pos + ClientWidth(w)) AUIWndNoCurrent(w);
}

void AUIWndMeasureWidth(AUIWindow *w) {
    if (w->contentWidth != 0) return;
    uint8_t quiet = w->flags[2] & AUIF3NoSelectionDrawn;
    w->flags[2] |= AUIF3NoSelectionDrawn;
    // Outside the paint event the gui draws nothing: the rows are only measured.
    for (int r = 0; r < w->visibleRows; ++r) AUIPaintRow(w, r);
    w->flags[2] = static_cast<uint8_t>((w->flags[2] & ~AUIF3NoSelectionDrawn) | quiet);
    AUIWndHorizontalRange(w);
}
