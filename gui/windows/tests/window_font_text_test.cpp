// The library's font calls on gui windows of the windowed build: the text
// of a window's font, kept (in a settings file, say) and given to another
// window, gives that window the same font.
#include "gui/gui_services.h"
#include "gui/gui_window_list.h"
#include "gui/windows/gui_win_window.h"
#include "platform/wl/tests/xvfb_fixture.h"
#include "platform/wl/wl_font.h"

namespace {

bool Accept(GUIWindow *, int, void *) { return true; }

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
    GUIDestroyWindowFwd(nullptr);
}

class WindowFontTextTest : public XvfbTest {};

TEST_F(WindowFontTextTest, AWindowsFontTextGivesAnotherWindowTheSameFont) {
    char name[] = "test";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(GUIMainWin(1, argv, RoundTrip), 0);
}

}  // namespace
