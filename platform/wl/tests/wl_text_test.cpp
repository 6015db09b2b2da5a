// The layer's texts as UTF-8 with a fallback font, under a private Xvfb:
// Japanese characters are measured with a font that has them (not the
// main font's missing-glyph box), and bytes that begin no valid UTF-8
// sequence still stand for their 8-bit characters.
#include <gtest/gtest.h>

#include <malloc.h>

#include <string>

#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl_internal.h"

namespace {

class WlText : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(WlOpen());
    }
    void TearDown() override { WlClose(); }
    static int Width(const std::string &s) { return WlTextWidth(s); }
    static bool Exists(unsigned c) { return XftCharExists(WlGlobal().display, WlGlobal().font, c); }
};

TEST_F(WlText, JapaneseIsMeasuredInAFontThatHasIt) {
    // The main font has no kana: the test shows the fallback at work.
    ASSERT_FALSE(Exists(0x30D8));
    int cell = Width("0");
    int kana = Width("\xE3\x83\x98");  // katakana HE
    // Full width: wider than a Latin cell (and than the main font's box).
    EXPECT_GT(kana, cell);
    // Widths add up over runs of different fonts.
    EXPECT_EQ(Width("ab\xE3\x83\x98\xE3\x83\x98" "cd"), Width("ab") + 2 * kana + Width("cd"));
    // A fallback found once serves again after the layer reopens.
    WlClose();
    ASSERT_TRUE(WlOpen());
    EXPECT_EQ(Width("\xE3\x83\x98"), kana);
}

TEST_F(WlText, BytesOutsideUtf8StandForThemselves) {
    struct Case {
        const char *name, *bytes, *same_as;
    };
    const Case cases[] = {
        {"a Latin-1 e acute", "caf\xE9", "caf\xC3\xA9"},
        {"a lead byte at the end", "ab\xC3", "ab\xC3\x83"},
        {"a lead byte before ASCII", "\xC3" "a", "\xC3\x83" "a"},
        {"an overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"a cut three-byte form", "\xE3\x83", "\xC3\xA3\xC2\x83"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Width(c.bytes), Width(c.same_as));
        EXPECT_GT(Width(c.bytes), 0);
    }
    // Plain ASCII is as wide as its cells.
    EXPECT_EQ(Width("abcd"), 4 * Width("0"));
}

TEST_F(WlText, ClosingAndOpeningAgainLeavesNoStaleRenderRecord) {
    // Freed memory is scribbled over, so that a record kept past its
    // connection's close gives wrong codes at once instead of now and then.
    mallopt(M_PERTURB, 0xA5);
    int kana = Width("\xE3\x83\x98");
    for (int cycle = 0; cycle < 30; ++cycle) {
        SCOPED_TRACE(cycle);
        WlClose();
        ASSERT_TRUE(WlOpen());
        // The rendering library's idea of its extension matches the server's.
        Display *d = WlGlobal().display;
        int major = 0, first_event = 0, first_error = 0, event_base = -1, error_base = -1;
        ASSERT_TRUE(XQueryExtension(d, "RENDER", &major, &first_event, &first_error));
        ASSERT_TRUE(XRenderQueryExtension(d, &event_base, &error_base));
        EXPECT_EQ(event_base, first_event);
        EXPECT_EQ(error_base, first_error);
        EXPECT_EQ(Width("\xE3\x83\x98"), kana);
        EXPECT_EQ(Width("ab"), 2 * Width("0"));
    }
    mallopt(M_PERTURB, 0);
}

}  // namespace
