// The library's message box in the windowed build under a private Xvfb:
// each kind of its style flags shows the layer's buttons of that kind, and
// the button xdotool clicks comes back as the library's answer.
#include "gui/windows/gui_win.h"
#include "tests/support/xdotool_fixture.h"

#include <cstdlib>
#include <string>

namespace {

// The layer's box: centred, the text at a margin, a row of buttons under it.
constexpr int kMargin = 12, kButtonWidth = 72, kButtonGap = 8;
constexpr char kText[] = "Go on?";

struct Case {
    uint16_t style;
    int buttons, clicked;
    int answer;
};

std::string ClickScript(const Case &c) {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    int row = c.buttons * kButtonWidth + (c.buttons - 1) * kButtonGap;
    int width = std::max(static_cast<int>(sizeof kText - 1) * cw, row) + 2 * kMargin;
    int button_top = kMargin + ch + kMargin;
    int height = button_top + ch + 8 + kMargin;
    int x = (WlScreenWidth() - width) / 2 + (width - row) / 2 + c.clicked * (kButtonWidth + kButtonGap) + kButtonWidth / 2;
    int y = (WlScreenHeight() - height) / 2 + button_top + ch / 2 + 4;
    return "(sleep 0.4; xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1) >/dev/null 2>&1 &";
}

using WindowMessageBoxTest = XdotoolTest;

TEST_F(WindowMessageBoxTest, EachKindAnswersItsButtons) {
    const Case cases[] = {
        {0x0020, 1, 0, GUIAnswerOk},           {0x0040, 2, 1, GUIAnswerCancel},
        {0x0100 | 0x0008, 2, 0, GUIAnswerYes}, {0x0200, 3, 1, GUIAnswerNo},
        {0x0200, 3, 2, GUIAnswerCancel},       {0x0080 | 0x0002, 2, 0, GUIAnswerRetry},
        {0x0001, 3, 2, GUIAnswerIgnore},       {0x0001 | 0x0010, 3, 0, GUIAnswerAbort},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(std::system(ClickScript(c).c_str()), 0);
        EXPECT_EQ(GUIMessageBoxWin(nullptr, kText, "Box", c.style), c.answer) << std::hex << c.style;
    }
    // Without a text or a caption no box opens.
    EXPECT_EQ(GUIMessageBoxWin(nullptr, nullptr, "Box", 0x0020), 0);
    EXPECT_EQ(GUIMessageBoxWin(nullptr, kText, nullptr, 0x0020), 0);
}

}  // namespace
