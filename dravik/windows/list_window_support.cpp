// Pieces and popups the list windows share.
#include "dravik/windows/list_window_support.h"

#include "aui/aui_popup.h"
#include "dravik/windows/window_classes.h"

namespace {

// Margin glyphs: a break point active or not, away from or at the
// execution point.
constexpr int kGlyphBreakActive = 4, kGlyphBreakInactive = 5;
// Added to either glyph of a break point at the execution point: active 4 becomes 7 and inactive 5
// becomes 8.
constexpr int kGlyphExecutionOffset = 3;

}  // namespace

// Every field not set here is reset first. The piece refers to the caller's text, which has to
// stay in place until the piece is drawn.
void SetTextPiece(AUIPiece *out, const char *text, int16_t indent, uint16_t flags) {
    *out = AUIPiece{};
    out->text = text;
    out->colour = kAUIPieceColour;
    out->indent = indent;
    out->flags = flags;
}

// False means there is no such piece: row -1 has piece 0 only, row -2 has pieces 0 to count - 1,
// and both arrays need count entries.
bool GetHeadingPiece(AUIWindow *w, int row, int piece, const char *const *headings, const int16_t *indents,
                     int count, AUIPiece *out) {
    if (row == -1) {
        if (piece != 0) return false;
        SetEmptyPiece(w, out);
        return true;
    }
    if (row != -2 || piece >= count) return false;
    SetTextPiece(out, headings[piece], indents[piece], 0);
    return true;
}

void EnablePopupItems(AUIWindow *w, bool enable) {
    for (uint16_t n = 0; n < w->popupCount; ++n)
        if (w->popup[n].id != 0) AUIWndPopupEnable(w, w->popup[n].id, enable);
}

int BreakMarginGlyph(bool execution_point, bool active) {
    int glyph = active ? kGlyphBreakActive : kGlyphBreakInactive;
    return execution_point ? glyph + kGlyphExecutionOffset : glyph;
}
