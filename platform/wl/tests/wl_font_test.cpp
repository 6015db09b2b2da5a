// Fonts of the layer under a private Xvfb: the text form read and written,
// texts measured and painted in a window's own font (the CJK fallback at
// that font's size), and the font dialog driven by real keys from xdotool.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl_font.h"
#include "platform/wl/wl_internal.h"

namespace {

TEST(WlFontText, ReadsWhatItWritesAndRefusesTheRest) {
    WlLogFont d;
    d.height = -19;
    d.weight = 700;
    d.italic = 1;
    d.pitchAndFamily = 49;
    d.face = "DejaVu Serif";
    std::string text = WlFontText(d);
    EXPECT_EQ(text, "-19 0 0 0 700 1 0 0 0 0 0 0 49 \"DejaVu Serif\"");
    WlLogFont back;
    ASSERT_TRUE(WlParseFontText(text.c_str(), &back));
    EXPECT_EQ(WlFontText(back), text);

    struct Case {
        const char *text;
        bool ok;
        const char *face;
    };
    const Case cases[] = {
        {"-12 0 0 0 400 0 0 0 0 0 0 0 0 Courier New", true, "Courier New"},  // no quotes: kept whole
        {"-12 0 0 0 400 0 0 0 0 0 0 0 0 \"A\"", true, "A"},
        {"-12 0 0 0 400 0 0 0 0 0 0 0 0 \"", true, ""},  // a lone quote loses itself
        {"-12 0 0 0 400 0 0 0 0 0 0 0 \"Twelve numbers\"", false, ""},
        {"-12 0 0 0 400 0 0 0 0 0 0 0 0", false, ""},   // no face
        {"-12 0 0 0 400 0 0 0 0 0 0 0 0 ", false, ""},  // a blank is no face
        {"big 0 0 0 400 0 0 0 0 0 0 0 0 \"X\"", false, ""},
        {"99999999999 0 0 0 400 0 0 0 0 0 0 0 0 \"X\"", false, ""},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        WlLogFont out;
        out.face = "untouched";
        EXPECT_EQ(WlParseFontText(c.text, &out), c.ok);
        EXPECT_EQ(out.face, c.ok ? c.face : "untouched");
    }
    EXPECT_FALSE(WlParseFontText(nullptr, &back));
}

constexpr const char *kKana = "\xE3\x83\x98\xE3\x83\x98";  // katakana HE twice

class WlFonts : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) return;
        char pattern[] = "/tmp/wl_font_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        setenv("WL_DUMP", (folder_ + "/dump").c_str(), 1);
        ASSERT_TRUE(WlOpen());
    }
    void TearDown() override {
        WlClose();
        unsetenv("WL_DUMP");
        if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    static WlFont Make(const char *face, int height) {
        WlLogFont d;
        d.face = face;
        d.height = height;
        return WlCreateFont(d);
    }
    // Runs xdotool with the arguments once the dialog had time to open.
    static pid_t Keys(const std::string &script) {
        pid_t pid = fork();
        if (pid == 0) {
            execlp("sh", "sh", "-c", ("sleep 0.4; " + script).c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        return pid;
    }
    std::string folder_;
};

TEST_F(WlFonts, SizesMeasureAsTheFontSays) {
    WlFont small = Make("DejaVu Sans Mono", -12), large = Make("DejaVu Sans Mono", -24);
    ASSERT_NE(small, 0u);
    ASSERT_NE(large, 0u);
    // A size no screen shows is refused, not made.
    EXPECT_EQ(Make("DejaVu Sans Mono", -1025), 0u);
    EXPECT_EQ(Make("DejaVu Sans Mono", 2000000000), 0u);
    EXPECT_NE(Make("DejaVu Sans Mono", 1024), 0u);
    int sw, sh, lw, lh;
    WlFontMetrics(small, &sw, &sh);
    WlFontMetrics(large, &lw, &lh);
    // Twice the size: about twice the cell both ways.
    EXPECT_NEAR(lw, 2 * sw, 1);
    EXPECT_NEAR(lh, 2 * sh, 2);
    EXPECT_EQ(WlFontTextWidth(large, "abcd", 4), 4 * lw);
    // A proportional face is narrower for "iiii" than the fixed one.
    WlFont serif = Make("DejaVu Serif", -24);
    EXPECT_LT(WlFontTextWidth(serif, "iiii", 4), WlFontTextWidth(large, "iiii", 4));

    // The kana come from a fallback of each font's own size, full width.
    int small_kana = WlFontTextWidth(small, kKana, 6), large_kana = WlFontTextWidth(large, kKana, 6);
    EXPECT_GT(small_kana, 2 * sw);
    EXPECT_NEAR(large_kana, 2 * small_kana, 4);
    // Fallbacks of both sizes live side by side: asking again gives the same.
    EXPECT_EQ(WlFontTextWidth(small, kKana, 6), small_kana);

    // The description comes back as it was given; a deleted font is gone.
    WlLogFont d;
    ASSERT_TRUE(WlGetFontInfo(serif, &d));
    EXPECT_EQ(d.face, "DejaVu Serif");
    EXPECT_EQ(d.height, -24);
    WlDeleteFont(serif);
    EXPECT_FALSE(WlGetFontInfo(serif, &d));
    EXPECT_EQ(WlFontTextWidth(serif, "abcd", 4), WlTextWidth("abcd"));  // the layer's font
}

WlResult PaintProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    if (message != WM_PAINT) return WlDefWindowProc(window, message, wparam, lparam);
    WlDC dc = WlBeginPaint(window, nullptr);
    WlTextOut(dc, 0, 0, "ab", 2);
    WlFont before = WlSelectFont(dc, 0);
    WlTextOut(dc, 0, 40, "ab", 2);
    WlSelectFont(dc, before);
    WlTextOut(dc, 0, 80, kKana, 6);
    WlEndPaint(window, dc);
    return 0;
}

TEST_F(WlFonts, AWindowPaintsInItsOwnFont) {
    WlClass cls{"FontPainted", 0, PaintProc, 0};
    ASSERT_TRUE(WlRegisterClass(cls));
    WlHandle window = WlCreateWindow("FontPainted", "Fonts", 0, 10, 10, 300, 200, 0, 0, nullptr);
    ASSERT_NE(window, 0u);
    WlFont big = Make("DejaVu Serif", -30);
    WlSetWindowFont(window, big);
    EXPECT_EQ(WlGetWindowFont(window), big);
    WlSendMessage(window, WM_PAINT, 0, 0);
    const WlWindow &w = *WlFind(window);
    ASSERT_EQ(w.painted.size(), 3u);
    int cw, ch;
    WlFontMetrics(big, &cw, &ch);
    // In the window's font, then in the layer's one selected in, then back.
    EXPECT_EQ(w.painted[0].width, WlFontTextWidth(big, "ab", 2));
    EXPECT_EQ(w.painted[0].height, ch);
    EXPECT_EQ(w.painted[1].width, WlTextWidth("ab"));
    EXPECT_LT(w.painted[1].height, ch);
    EXPECT_EQ(w.painted[2].width, WlFontTextWidth(big, kKana, 6));

    // The dump names the font and the cell it gives.
    WlWriteDump();
    FILE *in = std::fopen((folder_ + "/dump").c_str(), "r");
    ASSERT_NE(in, nullptr);
    std::string dump;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, in)) dump += buffer;
    std::fclose(in);
    std::string line = "  font cell=" + std::to_string(cw) + "," + std::to_string(ch) +
                       " -30 0 0 0 400 0 0 0 0 0 0 0 0 \"DejaVu Serif\"\n";
    EXPECT_NE(dump.find(line), std::string::npos) << dump;

    // A deleted font leaves the window in the layer's.
    WlDeleteFont(big);
    EXPECT_EQ(WlGetWindowFont(window), 0u);
    WlDestroyWindow(window);
}

TEST_F(WlFonts, TheDialogChoosesByKeys) {
    struct Case {
        const char *name, *keys;
        bool chosen;
        const char *face;
        int points;  // 0: the height as given
    };
    // Next Face goes through the faces in their order: the second that
    // begins with the prefix, whichever faces this machine has.
    std::string second_sans;
    int seen = 0;
    for (const std::string &f : WlFontFaces())
        if (f.rfind("DejaVu Sans", 0) == 0 && ++seen == 2) second_sans = f;
    ASSERT_FALSE(second_sans.empty());
    const Case cases[] = {
        {"a typed prefix, two sizes up", "xdotool type 'dejavu se'; xdotool key alt+l alt+l Return", true, "DejaVu Serif", 12},
        {"next faces of a prefix", "xdotool type 'dejavu sans'; xdotool key alt+n alt+n Return", true,
         second_sans.c_str(), 0},
        {"a size down", "xdotool key alt+s Return", true, "DejaVu Sans Mono", 9},
        {"an unknown face stays, then Cancel", "xdotool type zzz; xdotool key Return sleep 0.2 key Escape", false, "", 0},
        {"Cancel after changes", "xdotool type 'dejavu se'; xdotool key alt+l Escape", false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WlLogFont d;
        d.face = "DejaVu Sans Mono";
        d.height = WlFontHeightOfPoints(10);
        WlLogFont before = d;
        pid_t keys = Keys(c.keys);
        bool chosen = WlChooseFont(0, &d);
        int status = 0;
        waitpid(keys, &status, 0);
        EXPECT_EQ(chosen, c.chosen);
        if (!c.chosen) {
            EXPECT_EQ(WlFontText(d), WlFontText(before));
            continue;
        }
        EXPECT_EQ(d.face, c.face);
        EXPECT_EQ(d.height, c.points ? WlFontHeightOfPoints(c.points) : before.height);
    }
}

// The faces as a list: a click on a line names that face, the list's bar
// scrolls the lines, Down moves the selection (from the face typed, when
// typed), and a click in the list of sizes chooses a size.
TEST_F(WlFonts, TheDialogsListsChooseByClicks) {
    std::vector<std::string> faces = WlFontFaces();
    ASSERT_GE(faces.size(), 4u);
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    // Cells of the dialog's layout: the face list at column 1, row 3, 30
    // wide; the size list at column 32; a sunken edge of 2 pixels.
    auto line = [&](int column, int n) {
        return std::to_string(column * cw + 2 + 3 * cw) + " " + std::to_string(3 * ch + 2 + n * ch + ch / 2);
    };
    std::string down_arrow = std::to_string(31 * cw - 10) + " " + std::to_string(11 * ch + 4 - 2 - kWlScrollBarSize / 2);
    const std::string find = "W=$(xdotool search --sync --onlyvisible --name '^Font$' | head -1); ";
    auto click = [&](const std::string &at) { return "xdotool mousemove --window $W " + at + " click 1; sleep 0.1; "; };
    struct Case {
        const char *name;
        std::string keys;
        size_t face;  // its index among the faces
        int points;   // 0: the height as given
    };
    bool scrolls = faces.size() > 8;
    // Typing moves the list's selection to the face it names.
    size_t serif = 0;
    while (serif < faces.size() && faces[serif].rfind("DejaVu Se", 0) != 0) ++serif;
    ASSERT_LT(serif + 1, faces.size());
    const Case cases[] = {
        {"the third line clicked", find + click(line(1, 2)) + "xdotool key Return", 2, 0},
        {"two lines down by the bar's arrow, then the first line shown",
         find + click(down_arrow) + click(down_arrow) + click(line(1, 0)) + "xdotool key Return", scrolls ? 2u : 0u, 0},
        {"Down twice", find + "xdotool key Down Down Return", 2, 0},
        {"typed, then Down from the face typed", find + "xdotool type 'dejavu se'; xdotool key Down Return", serif + 1, 0},
        {"a face and the size list's fourth line (10 points)", find + click(line(1, 1)) + click(line(32, 3)) + "xdotool key Return",
         1, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WlLogFont d;
        d.face = faces[0];
        d.height = WlFontHeightOfPoints(9);  // the size list starts at its top
        pid_t keys = Keys(c.keys);
        bool chosen = WlChooseFont(0, &d);
        int status = 0;
        waitpid(keys, &status, 0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(d.face, faces[c.face]);
        EXPECT_EQ(d.height, WlFontHeightOfPoints(c.points != 0 ? c.points : 9));
    }
}

}  // namespace
