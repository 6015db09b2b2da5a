// The library's font calls on gui windows of the windowed build: the text
// of a window's font, kept (in a settings file, say) and given to another
// window, gives that window the same font; the fixed font, the character
// under a point, text runs at the window's right edge and the colour table.
#include <string>
#include <vector>

#include "gui/gui_paint.h"
#include "gui/gui_services.h"
#include "gui/gui_window_list.h"
#include "gui/windows/gui_win_window.h"
#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl_font.h"
#include "platform/wl/wl_internal.h"

namespace {

// What a window's paint draws: texts at x in user units of row 0.
struct Run {
    const char *text;
    int length;
    int16_t x;
    int colour = 1;
};
std::vector<Run> g_runs;

bool Accept(GUIWindow *w, int event, void *) {
    if (event == GUIEventPaint)
        for (const Run &r : g_runs) GUIDrawText(w, r.text, r.length, 0, r.x, r.colour);
    return true;
}

GUIWindow *Make() {
    GUICreateInfo info;
    info.title = "Font text";
    info.rect = GUIRect{500, 500, 4000, 4000};
    info.style = GUIStyleCloseable;
    info.callback = Accept;
    return GUICreateWindow(info);
}

void Cell(GUIWindow *w, int *width, int *height) { GUIWinCellOf(GUIWinRecordOfWindow(w), width, height); }

void RoundTrip() {
    GUIWindow *first = Make(), *second = Make();
    ASSERT_TRUE(first && second);
    // A window without a font of its own tells the layer's font.
    const char *own = GUIFontTextOf(first);
    ASSERT_NE(own, nullptr);
    WlLogFont d;
    EXPECT_TRUE(WlParseFontText(own, &d)) << own;
    EXPECT_FALSE(d.face.empty());

    const char *serif = "-27 0 0 0 700 1 1 0 0 0 0 0 0 \"DejaVu Serif\"";
    ASSERT_TRUE(GUIApplyFontText(first, serif));
    std::string kept = GUIFontTextOf(first);
    EXPECT_EQ(kept, serif);
    ASSERT_TRUE(GUIApplyFontText(second, kept.c_str()));
    EXPECT_EQ(std::string(GUIFontTextOf(second)), serif);
    int w1, h1, w2, h2;
    Cell(first, &w1, &h1);
    Cell(second, &w2, &h2);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    EXPECT_GE(h1, 27);
    // A text that does not read is refused and leaves the font.
    EXPECT_FALSE(GUIApplyFontText(second, "DejaVu Serif"));
    EXPECT_EQ(std::string(GUIFontTextOf(second)), serif);
    EXPECT_EQ(GUIFontTextOf(nullptr), nullptr);
    EXPECT_FALSE(GUIApplyFontText(nullptr, serif));

    // A new font deletes the one it replaces; the fixed font is of one
    // width for every character, and the layer's own comes back.
    GUIWinRecord *r = GUIWinRecordOfWindow(second);
    WlFont serif_font = WlGetWindowFont(r->client);
    GUIUseFixedFontWin(r, true);
    WlLogFont gone;
    EXPECT_FALSE(WlGetFontInfo(serif_font, &gone));
    WlFont fixed = WlGetWindowFont(r->client);
    ASSERT_NE(fixed, 0u);
    EXPECT_EQ(WlFontTextWidth(fixed, "iiii", 4), WlFontTextWidth(fixed, "WWWW", 4));
    GUIUseFixedFontWin(r, false);
    EXPECT_EQ(WlGetWindowFont(r->client), 0u);
    EXPECT_FALSE(WlGetFontInfo(fixed, &gone));
    GUIDestroyWindowFwd(nullptr);
}

// The character under a point, in the window's font.
void CharacterUnderAPoint() {
    GUIWindow *w = Make();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(GUIApplyFontText(w, "-20 0 0 0 400 0 0 0 0 0 0 0 0 \"DejaVu Sans Mono\""));
    int cw, ch;
    Cell(w, &cw, &ch);
    const int16_t start = 100;
    auto at = [&](int pixels) { return GUICharIndexAtX(w, start, "abcdef", static_cast<int16_t>(start + GUIWinPixelsToUserX(pixels))); };
    EXPECT_EQ(at(cw / 2), 0);
    EXPECT_EQ(at(2 * cw + cw / 2), 2);
    EXPECT_EQ(at(5 * cw + cw / 2), 5);
    EXPECT_EQ(at(7 * cw), -1);  // past the text
    EXPECT_EQ(GUICharIndexAtX(w, start, "abcdef", start - 1), -1);
    EXPECT_EQ(GUICharIndexAtX(w, start, nullptr, start), -1);
    GUIDestroyWindowFwd(nullptr);
}

// A run is drawn from its start however wide; one that starts right of
// the window only clears its cell; a length past the text stops at its end.
void TextRunsAtTheRightEdge() {
    GUIWindow *w = Make();
    ASSERT_NE(w, nullptr);
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    WlRect client;
    ASSERT_TRUE(WlGetClientRect(r->client, &client));
    std::string wide(400, 'w');
    int16_t beyond = static_cast<int16_t>(GUIWinPixelsToUserX(client.right + 10));
    g_runs = {{wide.c_str(), 400, 0}, {"past", 4, beyond}, {"ab", 100, 0}};
    WlSendMessage(r->client, WM_PAINT, 0, 0);
    g_runs.clear();
    const WlWindow &painted = *WlFind(r->client);
    std::vector<const WlPainted *> texts, fills;
    for (const WlPainted &p : painted.painted) (p.fill ? fills : texts).push_back(&p);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text, wide);
    EXPECT_GT(texts[0]->width, client.right);
    EXPECT_EQ(texts[1]->text, "ab");
    bool cleared = false;
    for (const WlPainted *f : fills) cleared = cleared || (f->x >= client.right && f->width > 0);
    EXPECT_TRUE(cleared);
    GUIDestroyWindowFwd(nullptr);
}

// The colour table: entries replaced and read, past 15 refused; an
// attribute past the window's count is black on black, or on bright white
// for an index with bit 0x80.
void ColourTable() {
    GUIWindow *w = Make();
    ASSERT_NE(w, nullptr);
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    ASSERT_LT(r->colourCount, 0x50);
    g_runs = {{"a", 1, 0, 0x50}, {"b", 1, 0, 0x90}, {"c", 1, 0, 1}};
    WlSendMessage(r->client, WM_PAINT, 0, 0);
    g_runs.clear();
    std::vector<const WlPainted *> texts;
    for (const WlPainted &p : WlFind(r->client)->painted)
        if (!p.fill) texts.push_back(&p);
    ASSERT_EQ(texts.size(), 3u);
    const WlColour black = WlRGB(0, 0, 0), white = WlRGB(0xFF, 0xFF, 0xFF);
    EXPECT_EQ(texts[0]->fg, black);
    EXPECT_EQ(texts[0]->bg, black);
    EXPECT_EQ(texts[1]->fg, black);
    EXPECT_EQ(texts[1]->bg, white);
    EXPECT_EQ(texts[2]->fg, GUIWinPaletteColour(r->colours[1].fore));
    GUIDestroyWindowFwd(nullptr);

    WlColour c = 0;
    ASSERT_TRUE(GUIGetColourWin(4, &c));
    EXPECT_EQ(c, WlRGB(0x80, 0, 0));
    WlColour old = c;
    EXPECT_TRUE(GUISetColourWin(4, WlRGB(1, 2, 3)));
    EXPECT_EQ(GUIWinPaletteColour(4), WlRGB(1, 2, 3));
    EXPECT_FALSE(GUISetColourWin(16, 0));
    EXPECT_FALSE(GUIGetColourWin(16, &c));
    EXPECT_FALSE(GUISetColourWin(-1, 0));
    GUISetColourWin(4, old);
}

class WindowFontTextTest : public XvfbTest {};

// All in one run of the program: a second start in one process has been
// seen to lose its X connection.
TEST_F(WindowFontTextTest, FontsTextsAndColoursOfTheWindowedBuild) {
    char name[] = "test";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(GUIMainWin(1, argv, [] {
        RoundTrip();
        CharacterUnderAPoint();
        TextRunsAtTheRightEdge();
        ColourTable();
    }), 0);
}

}  // namespace
