#include "platform/terminal/term_output.h"

#include "platform/terminal/term_input.h"

namespace {

// CGA colour order (blue, green, red bits) to the ANSI order (red, green, blue).
constexpr int kAnsiFromCga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Gaps of unchanged cells up to this long are rewritten rather than jumped
// over: a cursor move costs about as many bytes.
constexpr int kMaxGap = 4;

// Terminals that know it show what lies between the two marks at once.
constexpr char kBeginFrame[] = "\x1b[?2026h";

struct Glyphs {
    char bytes[256][4];
    uint8_t len[256];
    Glyphs() {
        for (int i = 0; i < 256; ++i) {
            uint32_t cp = TermUnicodeFromCp437(uint8_t(i));
            char* b = bytes[i];
            if (cp < 0x80) { b[0] = char(cp); len[i] = 1; }
            else if (cp < 0x800) { b[0] = char(0xC0 | cp >> 6); b[1] = char(0x80 | (cp & 0x3F)); len[i] = 2; }
            else { b[0] = char(0xE0 | cp >> 12); b[1] = char(0x80 | (cp >> 6 & 0x3F)); b[2] = char(0x80 | (cp & 0x3F)); len[i] = 3; }
        }
    }
};
const Glyphs kGlyphs;

void AppendNumber(std::string& out, int n) {
    char tmp[12];
    int k = 0;
    if (n == 0) tmp[k++] = '0';
    while (n > 0) { tmp[k++] = char('0' + n % 10); n /= 10; }
    while (k > 0) out.push_back(tmp[--k]);
}

int AnsiForeground(uint8_t attr);
int AnsiBackground(uint8_t attr);

void AppendSgr(std::string& out, uint8_t attr, bool mono) {
    if (mono) {
        // Monochrome text modes: 07 normal, 0F bright, 70 reverse, 01 underline.
        out += "0";
        int fg = attr & 7, bg = attr >> 4 & 7;
        if (attr & 0x08) out += ";1";
        if (bg == 7 && fg != 7) out += ";7";
        else if (fg == 1 && bg == 0) out += ";4";
        else if (fg == 0 && bg == 0) out += ";8";
        if (attr & 0x80) out += ";5";
        return;
    }
    out += "0;";
    if (attr & 0x80) out += "5;";
    AppendNumber(out, AnsiForeground(attr));
    out += ";";
    AppendNumber(out, AnsiBackground(attr));
}

void MoveTo(TermScreen* s, int row, int col) {
    if (s->at_row == row && s->at_col == col) return;
    s->out += "\x1b[";
    AppendNumber(s->out, row + 1);
    s->out += ";";
    AppendNumber(s->out, col + 1);
    s->out += "H";
    s->at_row = row;
    s->at_col = col;
}

int AnsiForeground(uint8_t attr) {
    int fg = attr & 15;
    return fg < 8 ? 30 + kAnsiFromCga[fg] : 90 + kAnsiFromCga[fg - 8];
}
int AnsiBackground(uint8_t attr) { return 40 + kAnsiFromCga[attr >> 4 & 7]; }

// Changes the terminal's colours to an attribute's: only the colour that
// differs when the blink bit stays, the whole set otherwise.
void SetAttr(TermScreen* s, uint8_t attr) {
    if (attr == s->attr) return;
    s->out += "\x1b[";
    if (s->attr < 0 || s->mono || ((attr ^ s->attr) & 0x80)) {
        AppendSgr(s->out, attr, s->mono);
    } else {
        uint8_t old = uint8_t(s->attr);
        bool fg = (attr ^ old) & 0x0F, bg = (attr ^ old) & 0x70;
        if (fg) AppendNumber(s->out, AnsiForeground(attr));
        if (fg && bg) s->out += ";";
        if (bg) AppendNumber(s->out, AnsiBackground(attr));
    }
    s->out += "m";
    s->attr = attr;
}

void PutCell(TermScreen* s, uint16_t cell, int term_cols) {
    uint8_t ch = uint8_t(cell), attr = uint8_t(cell >> 8);
    SetAttr(s, attr);
    s->out.append(kGlyphs.bytes[ch], kGlyphs.len[ch]);
    // After the last column the cursor waits in the pending-wrap state, which
    // terminals treat differently: count it as unknown.
    if (++s->at_col >= term_cols) s->at_row = s->at_col = -1;
}

void PutCursor(TermScreen* s, const TermCursor& c, bool moved, int term_rows, int term_cols) {
    bool visible = c.type != 0 && c.row >= 0 && c.col >= 0 && c.row < term_rows && c.col < term_cols;
    TermCursor want = visible ? c : TermCursor{-1, -1, 0};
    bool same = want.type == s->shown.type && want.row == s->shown.row && want.col == s->shown.col;
    if (same && !moved) return;
    if (!visible) {
        if (s->shown.type != 0) s->out += "\x1b[?25l";
    } else {
        MoveTo(s, c.row, c.col);
        if (want.type != s->shown.type) s->out += c.type == 2 ? "\x1b[2 q" : "\x1b[4 q";
        if (s->shown.type <= 0) s->out += "\x1b[?25h";
    }
    s->shown = want;
}

}  // namespace

std::string TermAttrSgr(uint8_t attr, bool mono) {
    std::string out;
    AppendSgr(out, attr, mono);
    return out;
}

void TermScreenInvalidate(TermScreen* s) {
    s->valid = false;
    s->attr = -1;
    s->at_row = s->at_col = -1;
    s->shown = TermCursor{-1, -1, -1};
}

size_t TermPresent(TermScreen* s, TermPort* port, const uint16_t* cells, int rows, int cols,
                   int increment, const TermCursor& cursor, int term_rows, int term_cols) {
    if (rows > term_rows) rows = term_rows;
    if (cols > term_cols) cols = term_cols;
    if (rows < 0) rows = 0;
    if (cols < 0) cols = 0;
    if (rows != s->rows || cols != s->cols) {
        s->rows = rows;
        s->cols = cols;
        s->shadow.assign(size_t(rows) * size_t(cols), 0);
        s->valid = false;
    }
    s->out.clear();
    bool full = !s->valid;
    if (full) {
        s->out += "\x1b[0m\x1b[2J";
        TermScreenInvalidate(s);
    }
    size_t frame_start = s->out.size();
    s->out += kBeginFrame;
    size_t body_start = s->out.size();
    int runs = 0;
    for (int r = 0; r < rows; ++r) {
        const uint16_t* row = cells + size_t(r) * size_t(increment);
        uint16_t* shadow = s->shadow.data() + size_t(r) * size_t(cols);
        int c = 0;
        while (c < cols) {
            if (!full && row[c] == shadow[c]) { ++c; continue; }
            bool joins = s->at_row == r && s->at_col >= 0 && s->at_col <= c && c - s->at_col <= kMaxGap;
            if (!joins) ++runs;
            if (s->at_row == r && s->at_col < c && c - s->at_col <= kMaxGap && s->at_col >= 0) {
                for (int g = s->at_col; g < c; ++g) PutCell(s, row[g], term_cols);
            }
            MoveTo(s, r, c);
            PutCell(s, row[c], term_cols);
            shadow[c] = row[c];
            ++c;
        }
    }
    s->valid = true;
    bool drew = s->out.size() != body_start || full;
    PutCursor(s, cursor, drew, term_rows, term_cols);
    if (s->out.size() == body_start) {
        s->out.resize(frame_start);
    } else if (full || runs > 1) {
        s->out += "\x1b[?2026l";
    } else {
        // One run of cells (a typed character, a cleared field) cannot be
        // seen half drawn: it needs no frame around it.
        s->out.erase(frame_start, sizeof kBeginFrame - 1);
    }
    if (s->out.empty()) return 0;
    port->write(port->self, reinterpret_cast<const uint8_t*>(s->out.data()), s->out.size());
    s->frames++;
    s->bytes += s->out.size();
    return s->out.size();
}
