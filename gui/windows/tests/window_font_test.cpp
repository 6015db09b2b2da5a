// Windows' own fonts in the windowed build, under a private Xvfb: the
// system menu's Change Font item, the font dialog driven by xdotool from
// it, and the font text applied and given back, each telling the window
// by its font-changed event with its cells recounted.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gui/windows/gui_win.h"
#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl_font.h"
#include "platform/wl/wl_internal.h"

namespace {

int font_changes = 0;
std::string chosen_text;
// Set: a font change ends the program.
bool quit_on_change = false;

bool Record(GUIWinRecord *w, int event, void *) {
    if (event == GUIEventFontChanged) {
        ++font_changes;
        chosen_text = GUIFontTextOfWin(w);
        if (quit_on_change) WlPostMessage(w->outer, WM_CLOSE, 0, 0);
    }
    // Keys go on to the layer (Alt+Space opens the system menu).
    return event != GUIEventKeyDown && event != GUIEventKeyUp;
}

GUIWinRecord *Open(uint16_t style) {
    GUIWinCreate c{};
    c.title = "Fonts";
    c.x = c.y = 1000;
    c.width = c.height = 6000;
    c.style = style;
    c.callback = Record;
    return GUICreateWindowWin(c, nullptr);
}

// Keys typed once the dialog had time to open.
pid_t Keys(const char *script) {
    pid_t pid = fork();
    if (pid == 0) {
        execlp("sh", "sh", "-c", (std::string("sleep 0.4; ") + script).c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

void ChooseFromSystemMenu(GUIWinRecord *w, const char *keys) {
    pid_t pid = Keys(keys);
    WlSendMessage(w->outer, WM_SYSCOMMAND, kGUIWinFontItem, 0);
    int status = 0;
    waitpid(pid, &status, 0);
}

bool GreyedIn(WlMenu menu, unsigned id) {
    const WlMenuRecord *m = WlFindMenu(menu);
    for (const WlMenuItem &item : m->items)
        if (item.id == id) return (item.flags & MF_GRAYED) != 0;
    return false;
}

class WindowFontTest : public XvfbTest {
protected:
    static int Run(void (*body)()) {
        char name[] = "test";
        char *argv[] = {name, nullptr};
        return GUIMainWin(1, argv, body);
    }
};

// One run of the program: a second start after a short first one has
// been seen to lose its X connection under Xvfb.
TEST_F(WindowFontTest, FontTextAndTheChangeFontItem) {
    EXPECT_EQ(Run([] {
        font_changes = 0;
        GUIWinRecord *w = Open(GUIWinSystemMenu | GUIWinFontItem | GUIWinCloseable);
        ASSERT_NE(w, nullptr);
        int columns = w->columns, rows = w->rows;
        const char *big = "-32 0 0 0 700 0 0 0 0 0 0 0 0 \"DejaVu Serif\"";
        ASSERT_TRUE(GUIApplyFontTextWin(w, big));
        EXPECT_EQ(GUIFontTextOfWin(w), big);
        EXPECT_EQ(font_changes, 1);
        int cw, ch;
        GUIWinCellOf(w, &cw, &ch);
        WlRect r;
        WlGetClientRect(w->client, &r);
        EXPECT_EQ(w->columns, r.right / cw);
        EXPECT_EQ(w->rows, r.bottom / ch);
        EXPECT_LT(w->columns, columns);
        EXPECT_LT(w->rows, rows);
        // A text that does not read changes nothing.
        EXPECT_FALSE(GUIApplyFontTextWin(w, "-32 0 0 \"DejaVu Serif\""));
        EXPECT_FALSE(GUIApplyFontTextWin(w, nullptr));
        EXPECT_EQ(GUIFontTextOfWin(w), big);
        EXPECT_EQ(font_changes, 1);

        // The system menu's item opens the font dialog.
        font_changes = 0;
        // The item is there only with its style, with the library's hint.
        EXPECT_TRUE(WlEnableMenuItem(WlGetSystemMenu(w->outer), kGUIWinFontItem, true));
        EXPECT_STREQ(GUIMenuHintWin(kGUIWinFontItem), "Change Font for this window");
        GUIWinRecord *without = Open(GUIWinSystemMenu | GUIWinCloseable);
        ASSERT_NE(without, nullptr);
        EXPECT_FALSE(WlEnableMenuItem(WlGetSystemMenu(without->outer), kGUIWinFontItem, true));
        // Greyed while minimised, enabled again when restored.
        WlMenu system = WlGetSystemMenu(w->outer);
        WlSendMessage(w->outer, WM_SIZE, SIZE_MINIMIZED, 0);
        EXPECT_TRUE(GreyedIn(system, kGUIWinFontItem));
        WlSendMessage(w->outer, WM_SIZE, SIZE_RESTORED, 0);
        EXPECT_FALSE(GreyedIn(system, kGUIWinFontItem));
        ASSERT_TRUE(GUIApplyFontTextWin(w, "-13 0 0 0 400 0 0 0 0 0 0 0 0 \"DejaVu Sans Mono\""));
        rows = w->rows;
        // Cancel keeps the font and tells nothing.
        ChooseFromSystemMenu(w, "xdotool type 'dejavu se'; xdotool key alt+l Escape");
        EXPECT_EQ(GUIFontTextOfWin(w), "-13 0 0 0 400 0 0 0 0 0 0 0 0 \"DejaVu Sans Mono\"");
        EXPECT_EQ(font_changes, 1);
        // A face typed and a larger size: fewer rows.
        ChooseFromSystemMenu(w, "xdotool type 'dejavu se'; xdotool key alt+l alt+l alt+l Return");
        WlLogFont d;
        ASSERT_TRUE(WlParseFontText(GUIFontTextOfWin(w).c_str(), &d));
        EXPECT_EQ(d.face, "DejaVu Serif");
        EXPECT_LT(d.height, -13);
        EXPECT_EQ(font_changes, 2);
        EXPECT_LT(w->rows, rows);
        GUICloseWindowWin(nullptr);
    }), 0);
}

// Through the real system menu by keys: Alt+Space opens it, F takes
// "Change &Font ...", and the dialog's choice reaches the window, which
// then closes and so ends the program.
pid_t menu_keys = -1;

TEST_F(WindowFontTest, AltSpaceThenFOpensTheFontDialog) {
    font_changes = 0;
    quit_on_change = true;
    alarm(20);  // keys that miss would leave the loop waiting
    EXPECT_EQ(Run([] {
        GUIWinRecord *w = Open(GUIWinSystemMenu | GUIWinFontItem | GUIWinCloseable);
        ASSERT_NE(w, nullptr);
        GUIMakeCurrentWin(w);
        menu_keys = Keys("xdotool key alt+space; sleep 0.3; xdotool key f; sleep 0.4; "
                         "xdotool type 'dejavu se'; xdotool key Return");
    }), 0);
    alarm(0);
    int status = 0;
    waitpid(menu_keys, &status, 0);
    quit_on_change = false;
    EXPECT_EQ(font_changes, 1);
    WlLogFont d;
    ASSERT_TRUE(WlParseFontText(chosen_text.c_str(), &d)) << chosen_text;
    EXPECT_EQ(d.face, "DejaVu Serif");
}

}  // namespace
