// Fonts' underline, strike-out, width, turn and character set, read back
// as pixels from a window on a private Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl_font.h"
#include "platform/wl/wl_internal.h"

namespace {

constexpr int kSide = 400, kTextX = 100, kTextY = 250;
const char *g_text = "ace ace";
WlFont g_font = 0;

WlResult PaintProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    if (message != WM_PAINT) return WlDefWindowProc(window, message, wparam, lparam);
    WlDC dc = WlBeginPaint(window, nullptr);
    WlSelectFont(dc, g_font);
    WlTextOut(dc, kTextX, kTextY, g_text, static_cast<int>(std::strlen(g_text)));
    WlEndPaint(window, dc);
    return 0;
}

// The dark pixels of a painted window: their box and, for each row, how
// many there are.
struct Ink {
    int left = kSide, top = kSide, right = -1, bottom = -1;
    std::vector<int> perRow = std::vector<int>(kSide, 0), perColumn = std::vector<int>(kSide, 0);
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    // The rows with dark pixels across nearly all of [from, to).
    std::vector<int> SolidRows(int from, int to) const;
};

class WlFontShapes : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(WlOpen());
        WlClass cls{"Shapes", 0, PaintProc, 0};
        WlRegisterClass(cls);
        window_ = WlCreateWindow("Shapes", "Shapes", WS_VISIBLE, 0, 0, kSide, kSide, 0, 0, nullptr);
        ASSERT_NE(window_, 0u);
    }
    void TearDown() override {
        if (window_ != 0) WlDestroyWindow(window_);
        WlClose();
    }
    static WlFont Make(int width, int escapement, int underline, int strike_out) {
        WlLogFont d;
        d.face = "DejaVu Sans";
        d.height = -24;
        d.width = width;
        d.escapement = escapement;
        d.underline = underline;
        d.strikeOut = strike_out;
        return WlCreateFont(d);
    }
    Ink Paint(WlFont font) {
        g_font = font;
        WlSendMessage(window_, WM_PAINT, 0, 0);
        WlState &s = WlGlobal();
        XSync(s.display, False);
        const WlWindow &w = *WlFind(window_);
        int bar = WlBarHeight(w);
        XImage *image = XGetImage(s.display, w.xid, 0, bar, kSide, kSide - bar, AllPlanes, ZPixmap);
        Ink ink;
        if (image == nullptr) return ink;
        for (int y = 0; y < kSide - bar; ++y)
            for (int x = 0; x < kSide; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                if (((p >> 8) & 0xFF) >= 0x80) continue;  // the green channel: light
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.perRow[static_cast<size_t>(y)];
                ++ink.perColumn[static_cast<size_t>(x)];
            }
        XDestroyImage(image);
        return ink;
    }
    WlHandle window_ = 0;
};

std::vector<int> Ink::SolidRows(int from, int to) const {
    std::vector<int> rows;
    for (int y = 0; y < kSide; ++y)
        if (perRow[static_cast<size_t>(y)] * 10 >= (to - from) * 9) rows.push_back(y);
    return rows;
}

TEST_F(WlFontShapes, UnderlineAndStrikeOutAreLinesAcrossTheRun) {
    WlFont plain = Make(0, 0, 0, 0);
    ASSERT_NE(plain, 0u);
    int cw, ch;
    WlFontMetrics(plain, &cw, &ch);
    int length = WlFontTextWidth(plain, g_text, static_cast<int>(std::strlen(g_text)));
    Ink ink = Paint(plain);
    ASSERT_GE(ink.right, 0);
    int base_line = ink.bottom;  // "ace" has nothing below its base line
    EXPECT_TRUE(ink.SolidRows(kTextX, kTextX + length).empty());

    struct Case {
        const char *name;
        int underline, strikeOut;
        bool below, above;  // a solid row under the base line, one through the letters
    };
    const Case cases[] = {
        {"underlined", 1, 0, true, false},
        {"struck out", 0, 1, false, true},
        {"both", 1, 1, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WlFont font = Make(0, 0, c.underline, c.strikeOut);
        ASSERT_NE(font, 0u);
        // The lines change neither the cell nor the measure.
        int w2, h2;
        WlFontMetrics(font, &w2, &h2);
        EXPECT_EQ(w2, cw);
        EXPECT_EQ(h2, ch);
        EXPECT_EQ(WlFontTextWidth(font, g_text, static_cast<int>(std::strlen(g_text))), length);
        Ink lined = Paint(font);
        bool below = false, above = false;
        for (int row : lined.SolidRows(kTextX, kTextX + length)) {
            below = below || (row > base_line && row < kTextY + ch);
            above = above || (row < base_line - 2 && row > ink.top);
        }
        EXPECT_EQ(below, c.below);
        EXPECT_EQ(above, c.above);
        // Within the cell.
        EXPECT_LT(lined.bottom, kTextY + ch);
        WlDeleteFont(font);
    }
}

TEST_F(WlFontShapes, WidthStretchesAndEscapementTurns) {
    WlFont plain = Make(0, 0, 0, 0);
    ASSERT_NE(plain, 0u);
    int cw, ch;
    WlFontMetrics(plain, &cw, &ch);
    int n = static_cast<int>(std::strlen(g_text));
    int length = WlFontTextWidth(plain, g_text, n);
    Ink upright = Paint(plain);
    ASSERT_GE(upright.right, 0);
    EXPECT_GT(upright.Width(), upright.Height());

    // Twice the natural average width: about twice the extent, the same height.
    WlLogFont d;
    ASSERT_TRUE(WlGetFontInfo(plain, &d));
    int natural = (WlFontTextWidth(plain, "abcdefghijklmnopqrstuvwxyz ", 27) + 13) / 27;
    WlFont wide = Make(2 * natural, 0, 0, 0);
    ASSERT_NE(wide, 0u);
    EXPECT_NEAR(WlFontTextWidth(wide, g_text, n), 2 * length, length / 10);
    int ww, wh;
    WlFontMetrics(wide, &ww, &wh);
    EXPECT_EQ(wh, ch);
    Ink stretched = Paint(wide);
    EXPECT_NEAR(stretched.Width(), 2 * upright.Width(), upright.Width() / 10);
    EXPECT_NEAR(stretched.Height(), upright.Height(), 2);
    // The description comes back as given.
    ASSERT_TRUE(WlGetFontInfo(wide, &d));
    EXPECT_EQ(d.width, 2 * natural);
    // A width no screen shows is refused, as a height is.
    EXPECT_EQ(Make(2000000000, 0, 0, 0), 0u);
    EXPECT_EQ(Make(-1025, 0, 0, 0), 0u);
    EXPECT_NE(Make(1024, 0, 0, 0), 0u);

    // A quarter turn anticlockwise: the run goes up from its start, taller
    // than wide, measured along its base line as before.
    WlFont turned = Make(0, 900, 1, 0);
    ASSERT_NE(turned, 0u);
    EXPECT_NEAR(WlFontTextWidth(turned, g_text, n), length, 2);
    int tw, th;
    WlFontMetrics(turned, &tw, &th);
    EXPECT_EQ(th, ch);
    EXPECT_NEAR(tw, cw, 1);
    Ink up = Paint(turned);
    ASSERT_GE(up.right, 0);
    EXPECT_GT(up.Height(), 2 * up.Width());
    EXPECT_NEAR(up.Height(), length, length / 8);
    EXPECT_LE(up.bottom, kTextY + 1);
    EXPECT_GE(up.left, kTextX - 1);
    EXPECT_LE(up.right, kTextX + ch + 1);
    // Its underline is a column right of the letters' feet, along the run.
    int underline_column = -1;
    for (int x = up.left; x <= up.right; ++x)
        if (up.perColumn[static_cast<size_t>(x)] * 10 >= length * 9) underline_column = x;
    EXPECT_GT(underline_column, kTextX + ch / 2);

    // Half a turn: upside down, as wide as upright, left of its start.
    WlFont over = Make(0, 1800, 0, 0);
    ASSERT_NE(over, 0u);
    Ink down = Paint(over);
    EXPECT_NEAR(down.Width(), upright.Width(), 3);
    EXPECT_LE(down.right, kTextX + 1);
    EXPECT_LE(down.bottom, kTextY + 1);
}

TEST_F(WlFontShapes, ACharacterSetPrefersAFaceThatHoldsIt) {
    auto make = [](const char *face, int char_set) {
        WlLogFont d;
        d.face = face;
        d.height = -20;
        d.charSet = char_set;
        return WlCreateFont(d);
    };
    const char *text = "iiiiWWWW";
    auto width = [&](WlFont f) { return WlFontTextWidth(f, text, 8); };
    WlFont western = make("DejaVu Sans", 0), japanese = make("DejaVu Sans", 128);
    WlFont gothic = make("VL Gothic", 0), pgothic = make("VL PGothic", 0);
    ASSERT_NE(western, 0u);
    ASSERT_NE(japanese, 0u);
    if (width(gothic) == width(western)) GTEST_SKIP() << "no Japanese face apart from DejaVu Sans here";
    // DejaVu Sans has no kana: a Japanese face stands in for it.
    EXPECT_NE(width(japanese), width(western));
    EXPECT_TRUE(width(japanese) == width(gothic) || width(japanese) == width(pgothic));
    // A face that holds the set is kept; a set no table names changes nothing.
    EXPECT_EQ(width(make("VL Gothic", 128)), width(gothic));
    EXPECT_EQ(width(make("DejaVu Sans", 77)), width(western));
    // The description keeps the face asked for.
    WlLogFont d;
    ASSERT_TRUE(WlGetFontInfo(japanese, &d));
    EXPECT_EQ(d.face, "DejaVu Sans");
    EXPECT_EQ(d.charSet, 128);
}

}  // namespace
