// Presents a cell buffer (character byte, attribute byte: the layout of text
// video memory) on a terminal: only the cells that differ from what the
// terminal already shows are sent, in one write per frame, with 16 colours
// and code page 437 glyphs as UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/term_port.h"

// A cell: the character in the low byte, the attribute in the high byte.
inline uint16_t TermCell(uint8_t ch, uint8_t attr) { return uint16_t(ch | attr << 8); }

struct TermCursor {
    int row = 0, col = 0;
    int type = 0;  // 0 hidden, 1 normal (underline), 2 insert (block)
};

struct TermScreen {
    int rows = 0, cols = 0;          // size of the shadow
    std::vector<uint16_t> shadow;    // what the terminal shows
    bool valid = false;              // false: the terminal shows unknown cells
    bool mono = false;               // monochrome attributes
    std::string out;                 // the frame being built (capacity kept)
    int attr = -1;                   // attribute the terminal draws with; -1 unknown
    int at_row = -1, at_col = -1;    // where the terminal's cursor stands; -1 unknown
    TermCursor shown{-1, -1, -1};    // cursor as last presented
    uint64_t frames = 0, bytes = 0;  // totals of what was written
};

// Forgets what the terminal shows: the next frame repaints every cell.
void TermScreenInvalidate(TermScreen* s);

// Sends the changes between the cells (rows x cols, increment cells per row)
// and what the terminal shows, clipped to term_rows x term_cols, then the
// cursor. Nothing is written when nothing changed. Answers the bytes written.
size_t TermPresent(TermScreen* s, TermPort* port, const uint16_t* cells, int rows, int cols,
                   int increment, const TermCursor& cursor, int term_rows, int term_cols);

// The SGR parameters for an attribute ("0;97;44" and so on), as TermPresent
// sends them; tests compare a real terminal's colours against it.
std::string TermAttrSgr(uint8_t attr, bool mono);
