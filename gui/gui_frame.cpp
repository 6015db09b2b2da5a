// Frame drawing: corners, sides, the system-menu, minimise and maximise
// gadgets and the centred title, in the window's frame colours.
#include "gui/gui_frame.h"

#include <cstring>

#include "gui/gui_window_list.h"

namespace {

// The box-drawing set (code page 437 values).
const uint8_t box_chars[kGUIFrameCharCount] = {
    0x20, 0xBA, 0xCD, 0xB3, 0xC4, 0xB4, 0xC3, 0xB3, 0xC4, 0xDD, 0xDE, 0xDF, 0x12, 0xDA, 0xBF,
    0xC0, 0xD9, 0x1E, 0x1F, 0xFE, 0xBA, 0xCD, 0xDB, 0xB1, 0xB0, 0x11, 0x10, 0x1E, 0x1F, 0xC2,
};
const uint8_t *frame_chars = box_chars;

// Style 0 (solid: current and top-level windows), style 1 (single lines),
// then the background, arrows and thumb of scroll bars outside windows.
const uint8_t drawing_table[kGUIDrawingChars] = {
    0, 0,  0, 0,  0, 0,  0, 0,  7, 8,  0, 0,  7, 7, 0, 19, 17, 18, 12, 0,  0,  25, 26, 27, 28, 23,
    4, 13, 3, 15, 4, 16, 3, 14, 6, 29, 5, 6,  5, 6, 0, 19, 17, 18, 12, 2,  1,  25, 26, 27, 28, 22,
    24, 27, 28, 22,
};

// Colour indexes of the frame.
constexpr int kTitleOtherChild = 7;
constexpr int kFrameSolid = 8;
constexpr int kFrameSingle = 9;
constexpr int kGadgetMinWidth = 12;  // narrower windows show no minimise or maximise gadget

struct FrameStyle {
    // The first of GUIFPieceCount consecutive entries of drawing_table, one for each
    // GUIFramePiece; the enum's order and the table's must change together.
    const uint8_t *entries;
    uint8_t frame_attr;
    uint8_t title_attr;
};

uint8_t Attr(const GUIWindow *w, int index) { return index < w->colourCount ? w->colours[index] : 0x07; }

// Only a child window that is not the current one gets single lines; a window without a parent is
// solid whether current or not. The solid style uses one colour for both frame and title.
FrameStyle StyleOf(const GUIWindow *w) {
    bool single = w->parent != nullptr && !GUIIsCurrentWindow(w);
    if (single) return {drawing_table + GUIFPieceCount, Attr(w, kFrameSingle), Attr(w, kTitleOtherChild)};
    return {drawing_table, Attr(w, kFrameSolid), Attr(w, kFrameSolid)};
}

// Two lookups: the piece gives an entry, the entry a character. GUIFTopLeft in style 1 holds 13,
// so the result is frame_chars[13].
uint8_t Piece(const FrameStyle &s, GUIFramePiece p) { return frame_chars[s.entries[p]]; }

void Put(GUIWindow *w, int row, int col, uint8_t attr, uint8_t ch) { UIVScreenPutCell(&w->screen, row, col, attr, ch); }

// Fills exactly three columns, which the positions in DrawTitleLine count on.
void Gadget(GUIWindow *w, const FrameStyle &s, int col, GUIFramePiece mark) {
    Put(w, 0, col, s.frame_attr, Piece(s, GUIFGadgetLeft));
    Put(w, 0, col + 1, s.frame_attr, Piece(s, mark));
    Put(w, 0, col + 2, s.frame_attr, Piece(s, GUIFGadgetRight));
}

// Leaves the top side to DrawTitleLine, which GUIDrawFrame runs whenever it draws the border.
void DrawBorder(GUIWindow *w, const FrameStyle &s, int height, int width) {
    uint8_t a = s.frame_attr;
    Put(w, 0, 0, a, Piece(s, GUIFTopLeft));
    Put(w, 0, width - 1, a, Piece(s, GUIFTopRight));
    Put(w, height - 1, width - 1, a, Piece(s, GUIFBottomRight));
    Put(w, height - 1, 0, a, Piece(s, GUIFBottomLeft));
    for (int c = 1; c < width - 1; ++c) Put(w, height - 1, c, a, Piece(s, GUIFBottom));
    for (int r = 1; r < height - 1; ++r) Put(w, r, width - 1, a, Piece(s, GUIFRight));
    for (int r = 1; r < height - 1; ++r) Put(w, r, 0, a, Piece(s, GUIFLeft));
}

// The title line between the corners: gadgets, then the centred title.
void DrawTitleLine(GUIWindow *w, const FrameStyle &s, int width) {
    uint8_t a = s.frame_attr;
    for (int c = 1; c < width - 1; ++c) Put(w, 0, c, a, Piece(s, GUIFTitleFill));
    int left = 1, right = width - 1;  // the title's room: [left, right)
    if ((w->style & (GUIStyleCloseable | GUIStyleSystemMenu)) != 0) {
        Gadget(w, s, 1, GUIFSystemMark);
        left = 4;
    }
    // The narrowest width, 12, just fits everything: system menu in columns 1 to 3, minimise in 5
    // to 7, maximise in 8 to 10, corner in 11. The title then has column 4 alone.
    if (width >= kGadgetMinWidth) {
        if (w->style & GUIStyleMaximise)
            Gadget(w, s, width - 4, (w->state & GUIStateMaximised) ? GUIFRestoreMark : GUIFMaximiseMark);
        if (w->style & GUIStyleMinimise)
            Gadget(w, s, width - 7, (w->state & GUIStateMinimised) ? GUIFRestoreMark : GUIFMinimiseMark);
        if (w->style & GUIStyleMinimise) right = width - 7;
        else if (w->style & GUIStyleMaximise) right = width - 4;
    }
    const char *title = w->screen.title != nullptr ? w->screen.title : "";
    int room = right - left;
    int n = static_cast<int>(std::strlen(title));
    if (room <= 0) return;
    // The four extra cells are the two marks and two spacers. With left 1, right 39 and a title of
    // 6, room is 38 and start is 1 + 28 / 2 = 15, so the text fills columns 17 to 22.
    if (n + 4 <= room) {
        int start = left + (room - n - 4) / 2;
        Put(w, 0, start, a, Piece(s, GUIFTitleLeft));
        Put(w, 0, start + 1, a, Piece(s, GUIFTitleSpacer));
        UIVScreenText(&w->screen, 0, start + 2, s.title_attr, title, n);
        Put(w, 0, start + 2 + n, a, Piece(s, GUIFTitleSpacer));
        Put(w, 0, start + 3 + n, a, Piece(s, GUIFTitleRight));
    } else {
        UIVScreenText(&w->screen, 0, left, s.title_attr, title, room);
    }
}

}  // namespace

void GUISelectFrameChars() { frame_chars = box_chars; }

uint8_t GUIFrameChar(int n) { return n >= 0 && n < kGUIFrameCharCount ? frame_chars[n] : 0; }

// Numbers 0 to 25 are the solid style, 26 to 51 the single-line one and 52 to 55 the rest.
uint8_t GUIDrawingChar(int n) { return n >= 0 && n < kGUIDrawingChars ? frame_chars[drawing_table[n]] : 0; }

bool GUIIsCurrentWindow(const GUIWindow *w) { return w == GUICurrentWindow(); }

// With only GUIStateTitle set the sides stay untouched and just the top line is redrawn. The flags
// are cleared last, because both drawing steps are chosen by them, and an unframed window returns
// with them still set.
void GUIDrawFrame(GUIWindow *w) {
    if (!GUIIsFramed(w)) return;
    int height = w->screen.area.height, width = w->screen.area.width;
    FrameStyle s = StyleOf(w);
    if (w->state & GUIStateFrame) DrawBorder(w, s, height, width);
    if (w->state & (GUIStateFrame | GUIStateTitle)) DrawTitleLine(w, s, width);
    w->state &= static_cast<uint16_t>(~(GUIStateFrame | GUIStateTitle));
}
