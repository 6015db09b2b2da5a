/*
 * Checks TermPresent by collecting the bytes it writes and playing them back on a small model
 * terminal, which must end up showing the same cells as the buffer. FakePort gathers the output,
 * Replay interprets it and then compares its cells with the expected ones. TermScreen and Replay
 * both carry state from one frame to the next, so in a run of frames the bytes must be replayed in
 * order, with none skipped. Further tests look at the bytes themselves: how many are sent, where
 * the update marks stand and which SGR strings the attributes give.
 */
#include "platform/terminal/term_output.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/terminal/term_input.h"

namespace {

// The port keeps a pointer to this object, so a copy would still write into the original. Just
// write is filled in: the terminal size reaches TermPresent as arguments, and a call through one
// of the null entries would crash the test.
struct FakePort {
    std::string written;
    int writes = 0;
    TermPort port{this, nullptr,
                  [](void* self, const uint8_t* b, size_t n) {
                      auto* f = static_cast<FakePort*>(self);
                      f->written.append(reinterpret_cast<const char*>(b), n);
                      f->writes++;
                      return true;
                  },
                  nullptr, nullptr};
};

// A small terminal: enough of the protocol to replay what TermPresent sends
// (cursor moves, SGR, erase, UTF-8 text with wrap at the right margin).
struct Replay {
    // The cursor counts from 0, while the escape sequences count from 1. Cells are stored row by
    // row, at r * cols + c.
    int rows, cols, r = 0, c = 0;
    std::vector<uint32_t> glyph;
    // Colours as a terminal keeps them: foreground and background ANSI
    // numbers, blink, and the monochrome renditions.
    struct Pen { int fg = 37, bg = 40; bool blink = false, bold = false, reverse = false, under = false, hidden = false; };
    std::vector<Pen> pens;
    Pen pen;
    bool cursor_on = true;
    Replay(int rows_, int cols_) : rows(rows_), cols(cols_), glyph(size_t(rows_ * cols_), ' '), pens(size_t(rows_ * cols_)) {}
    // Applies the parameters from left to right, so a leading 0 clears what earlier sequences set:
    // "0;97;44" leaves foreground 97, background 44 and the other renditions off. Numbers not
    // listed here are ignored.
    void Sgr(const std::string& params) {
        size_t at = 0;
        // The bound includes the end of the string, so an empty list or a trailing semicolon
        // yields one empty parameter, which counts as 0.
        while (at <= params.size()) {
            size_t semi = params.find(';', at);
            std::string p = params.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
            int n = p.empty() ? 0 : std::stoi(p);
            if (n == 0) pen = Pen{};
            else if (n == 1) pen.bold = true;
            else if (n == 4) pen.under = true;
            else if (n == 5) pen.blink = true;
            else if (n == 7) pen.reverse = true;
            else if (n == 8) pen.hidden = true;
            else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) pen.fg = n;
            else if (n >= 40 && n <= 47) pen.bg = n;
            if (semi == std::string::npos) break;
            at = semi + 1;
        }
    }
    // Each sequence must be complete within s, but pen, cursor and cells carry over between calls.
    // A failed ASSERT leaves just this function; the calling test goes on and the failure stays
    // recorded.
    void Feed(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            uint8_t b = uint8_t(s[i]);
            if (b == 0x1B) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[');
                // Looks for the final byte, 0x40 to 0x7E, which names the command. For ESC [ 1;6H
                // it stops at H with params "1;6", which moves to r 0, c 5.
                size_t j = i + 2;
                while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
                ASSERT_LT(j, s.size());
                std::string params = s.substr(i + 2, j - i - 2);
                char f = s[j];
                if (f == 'H') {
                    // Both numbers have to be present: a bare H would make std::stoi throw.
                    size_t semi = params.find(';');
                    r = std::stoi(params.substr(0, semi)) - 1;
                    c = std::stoi(params.substr(semi + 1)) - 1;
                } else if (f == 'm') {
                    Sgr(params);
                } else if (f == 'J') {
                    std::fill(glyph.begin(), glyph.end(), ' ');
                } else if (f == 'h' || f == 'l') {
                    // Other modes, such as the ?2026 marks, pass without effect on the model.
                    if (params == "?25") cursor_on = f == 'h';
                }
                i = j + 1;
                continue;
            }
            ASSERT_GE(b, 0x20) << "control byte sent to the terminal";
            int len = b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            // Keeps the payload bits of the lead byte; the loop adds six bits per following byte.
            // E2 94 80 gives 2, then 0x94, then 0x2500.
            uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : (b & 0x0F);
            for (int k = 1; k < len; ++k) cp = cp << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
            i += size_t(len);
            // The wrap waits for the next glyph. Filling the bottom right cell therefore leaves c
            // at cols without moving to a row that does not exist; one more glyph there would fail
            // the row check.
            if (c >= cols) { c = 0; ++r; }
            ASSERT_LT(r, rows);
            glyph[size_t(r * cols + c)] = cp;
            pens[size_t(r * cols + c)] = pen;
            ++c;
        }
    }
    // A cell holds the character in its low byte and the attribute in its high byte. The wanted
    // pen comes from running TermAttrSgr through a fresh one-cell Replay, so this proves that the
    // right rendition arrived, not that the attribute mapping is right; ColoursAndMonochrome
    // checks the mapping.
    void Expect(const std::vector<uint16_t>& cells, bool mono) const {
        for (int i = 0; i < rows * cols; ++i) {
            uint8_t ch = uint8_t(cells[size_t(i)]), attr = uint8_t(cells[size_t(i)] >> 8);
            ASSERT_EQ(glyph[size_t(i)], TermUnicodeFromCp437(ch)) << "cell " << i;
            Replay want(1, 1);
            want.Sgr(TermAttrSgr(attr, mono));
            const Pen& got = pens[size_t(i)];
            ASSERT_EQ(got.fg, want.pen.fg) << "cell " << i;
            ASSERT_EQ(got.bg, want.pen.bg) << "cell " << i;
            ASSERT_EQ(got.blink, want.pen.blink) << "cell " << i;
            ASSERT_EQ(got.bold, want.pen.bold) << "cell " << i;
            ASSERT_EQ(got.reverse, want.pen.reverse) << "cell " << i;
        }
    }
};

// Random drawing, presented frame after frame: a terminal replaying the
// bytes always shows exactly the buffer.
TEST(TermOutput, ReplayedFramesEqualTheBuffer) {
    const int rows = 25, cols = 80;
    std::vector<uint16_t> cells(size_t(rows * cols), TermCell(' ', 0x07));
    FakePort fake;
    TermScreen screen;
    Replay term(rows, cols);
    // The fixed seed makes a failing frame come up again on the next run.
    std::mt19937 rng(7);
    for (int frame = 0; frame < 60; ++frame) {
        // Every tenth frame, from frame 0 on, makes 2000 random edits on the 2000 cells; the
        // others make 0 to 39, which exercises small updates and frames without any edit.
        int edits = frame % 10 == 0 ? 2000 : int(rng() % 40);
        for (int e = 0; e < edits; ++e) {
            size_t at = rng() % cells.size();
            cells[at] = TermCell(uint8_t(rng()), uint8_t(rng()));
        }
        fake.written.clear();
        TermCursor cur{int(rng() % rows), int(rng() % cols), int(rng() % 3)};
        TermPresent(&screen, &fake.port, cells.data(), rows, cols, cols, cur, rows, cols);
        // Gets this frame's bytes alone, so a cell that TermPresent wrongly took as unchanged
        // shows up as a difference in Expect.
        term.Feed(fake.written);
        term.Expect(cells, false);
        if (cur.type != 0) {
            EXPECT_TRUE(term.cursor_on);
            EXPECT_EQ(term.r, cur.row);
            EXPECT_EQ(term.c, cur.col);
        } else {
            EXPECT_FALSE(term.cursor_on);
        }
    }
}

TEST(TermOutput, ReplayedMonochromeFrames) {
    const int rows = 5, cols = 20;
    std::vector<uint16_t> cells(size_t(rows * cols), TermCell(' ', 0x07));
    FakePort fake;
    TermScreen screen;
    // Must agree with the mono flag given to Expect below, or the two sides would use different
    // SGR strings.
    screen.mono = true;
    Replay term(rows, cols);
    const uint8_t attrs[] = {0x07, 0x0F, 0x70, 0x01, 0x09, 0x87};
    for (int i = 0; i < rows * cols; ++i) cells[size_t(i)] = TermCell(uint8_t('a' + i % 26), attrs[i % 6]);
    TermPresent(&screen, &fake.port, cells.data(), rows, cols, cols, TermCursor{}, rows, cols);
    term.Feed(fake.written);
    term.Expect(cells, true);
}

TEST(TermOutput, NothingWrittenWhenNothingChanged) {
    std::vector<uint16_t> cells(80 * 25, TermCell('x', 0x1F));
    FakePort fake;
    TermScreen screen;
    TermCursor cur{3, 4, 1};
    // 2000 cells need at least a byte each, and the cursor and colour sequences come on top.
    EXPECT_GT(TermPresent(&screen, &fake.port, cells.data(), 25, 80, 80, cur, 25, 80), 2000u);
    EXPECT_EQ(fake.writes, 1);  // a whole frame in one write
    EXPECT_EQ(TermPresent(&screen, &fake.port, cells.data(), 25, 80, 80, cur, 25, 80), 0u);
    EXPECT_EQ(fake.writes, 1);
    cells[5] = TermCell('y', 0x1F);
    fake.written.clear();
    size_t n = TermPresent(&screen, &fake.port, cells.data(), 25, 80, 80, cur, 25, 80);
    EXPECT_LT(n, 40u);
    // Index 5 is row 1, column 6 counted from 1. The y must follow the move directly, with no
    // colour sequence between them.
    EXPECT_NE(fake.written.find("\x1b[1;6Hy"), std::string::npos);
}

// A frame of several runs comes between the terminal's synchronized-update
// marks, so that it is never seen half drawn; one run goes as it is.
TEST(TermOutput, OnlyFramesOfSeveralRunsAreMarked) {
    std::vector<uint16_t> cells(80 * 25, TermCell('x', 0x1F));
    FakePort fake;
    TermScreen screen;
    TermCursor cur{24, 0, 1};
    // Draws the full screen first, so that the cases below measure just their own changes.
    TermPresent(&screen, &fake.port, cells.data(), 25, 80, 80, cur, 25, 80);
    const std::string begin = "\x1b[?2026h", end = "\x1b[?2026l";
    struct Case { std::vector<int> changed; bool marked; };
    const Case cases[] = {
        {{5}, false},             // a typed character
        {{100, 101, 102}, false}, // a field cleared
        {{100, 104}, false},      // a short gap is written over: still one run
        {{5, 500}, true},         // two rows
        {{5, 70}, true},          // two places in a row
    };
    for (const Case &c : cases) {
        // Adding 1 makes the character differ from what is on the screen, even for cells 5 and
        // 100, which several cases change again.
        for (int at : c.changed) cells[size_t(at)] = TermCell(uint8_t(cells[size_t(at)] + 1), 0x1F);
        fake.written.clear();
        ASSERT_GT(TermPresent(&screen, &fake.port, cells.data(), 25, 80, 80, cur, 25, 80), 0u);
        EXPECT_EQ(fake.written.find(begin) != std::string::npos, c.marked) << c.changed[0];
        EXPECT_EQ(fake.written.find(end) != std::string::npos, c.marked) << c.changed[0];
    }
}

TEST(TermOutput, ColoursAndMonochrome) {
    // CGA blue (1) is ANSI 4, bright white on blue, blink bit.
    EXPECT_EQ(TermAttrSgr(0x1F, false), "0;97;44");
    // CGA and ANSI swap the red and blue bits. Background 4 becomes 1, giving 41; foreground 0xE
    // is bright 6, which becomes bright 3, giving 93.
    EXPECT_EQ(TermAttrSgr(0x4E, false), "0;93;41");
    // The top bit is blink and not a bright background, so the background stays 0 and gives 40.
    EXPECT_EQ(TermAttrSgr(0x87, false), "0;5;37;40");
    EXPECT_EQ(TermAttrSgr(0x07, true), "0");
    EXPECT_EQ(TermAttrSgr(0x70, true), "0;7");
    EXPECT_EQ(TermAttrSgr(0x0F, true), "0;1");
    EXPECT_EQ(TermAttrSgr(0x01, true), "0;4");
}

TEST(TermOutput, ClipsToASmallerTerminal) {
    std::vector<uint16_t> cells(80 * 25, TermCell('#', 0x07));
    FakePort fake;
    TermScreen screen;
    TermPresent(&screen, &fake.port, cells.data(), 25, 80, 80, TermCursor{}, 10, 20);
    Replay term(10, 20);
    // Output below the tenth row would fail the row check in Feed.
    term.Feed(fake.written);
    std::vector<uint16_t> clipped(200, TermCell('#', 0x07));
    term.Expect(clipped, false);
}

}  // namespace
