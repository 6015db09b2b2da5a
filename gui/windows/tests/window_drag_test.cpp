// Gui windows of the windowed build moved and sized with the mouse under a
// private Xvfb: a child's caption dragged by xdotool moves it (the moved
// event, no resized one), its frame's corner sizes it (the resized event);
// and a maximised window placed keeps its size, only the place a restore
// gives back changing. A font change re-sets the bars for the rows the
// window now holds.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gui/gui_area.h"
#include "gui/gui_scroll.h"
#include "gui/gui_scroll_contents.h"
#include "gui/gui_states.h"
#include "gui/gui_window_list.h"
#include "gui/windows/gui_win_window.h"
#include "tests/support/xvfb_fixture.h"

namespace {

int moved = 0, resized = 0;
bool armed = false;  // the drags began
GUIWindow *g_top = nullptr, *g_child = nullptr;
WlRect g_before{}, g_after_move{};
pid_t g_keys = -1;

WlRect LayerRect(GUIWindow *w) {
    WlRect r{};
    WlGetWindowRect(GUIWinRecordOfWindow(w)->outer, &r);
    return r;
}

bool Record(GUIWindow *w, int event, void *) {
    if (w != g_child || !armed) return true;
    // The window follows the pointer: a moved event at each step.
    if (event == GUIEventMoved && resized == 0) {
        ++moved;
        g_after_move = LayerRect(w);
    }
    // The corner's drag ends the program.
    if (event == GUIEventResized && moved > 0 && ++resized == 1) GUIDestroyWindowFwd(nullptr);
    return true;
}

GUIWindow *Make(GUIWindow *parent, uint16_t style, GUIRect rect) {
    GUICreateInfo info;
    info.title = "Dragged";
    info.rect = rect;
    info.style = static_cast<uint16_t>(style | GUIStyleCloseable | GUIStyleSystemMenu);
    info.parent = parent;
    info.callback = Record;
    return GUICreateWindow(info);
}

pid_t Run(const std::string &script) {
    pid_t pid = fork();
    if (pid == 0) {
        execlp("sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

void Body() {
    g_top = Make(nullptr, 0, GUIRect{0, 0, 8000, 8000});
    g_child = Make(g_top, GUIStyleResize | GUIStyleMaximise | GUIStyleMinimise, GUIRect{1000, 1000, 4000, 4000});
    ASSERT_TRUE(g_top && g_child);
    // Maximised, a new place is kept for the restore: the size stays.
    GUIMaximise(g_child);
    WlRect full = LayerRect(g_child);
    GUIRect kept;
    ASSERT_TRUE(GUIRestoredRect(g_child, &kept));
    GUISetRect(g_child, GUIRect{1500, 1200, 4000, 4000});
    EXPECT_TRUE(GUIIsMaximised(g_child));
    WlRect still = LayerRect(g_child);
    EXPECT_EQ(still.right - still.left, full.right - full.left);
    GUIRect restored;
    ASSERT_TRUE(GUIRestoredRect(g_child, &restored));
    EXPECT_NEAR(restored.x, 1500, 20);
    EXPECT_NEAR(restored.y, 1200, 20);
    EXPECT_NEAR(kept.x, 1000, 20);
    GUIUnminimise(g_child);
    GUIRect now;
    ASSERT_TRUE(GUIRectInParent(g_child, &now));
    EXPECT_NEAR(now.x, 1500, 20);
    EXPECT_NEAR(now.y, 1200, 20);

    // The caption dragged by (40, 30), then the bottom-right corner by
    // (20, 10). The top window is at the screen's corner, its client
    // right below it.
    moved = resized = 0;
    armed = true;
    g_before = LayerRect(g_child);
    WlRect top_client;
    WlGetClientRect(GUIWinRecordOfWindow(g_top)->outer, &top_client);
    int x = g_before.left + 60, y = g_before.top + 6;
    int cx = g_before.right + 40 - 2, cy = g_before.bottom + 30 - 2;
    auto at = [](int a, int b) { return std::to_string(a) + " " + std::to_string(b); };
    g_keys = Run("sleep 0.4; xdotool mousemove " + at(x, y) + " mousedown 1 mousemove " + at(x + 20, y + 10) +
                 " mousemove " + at(x + 40, y + 30) + " mouseup 1; sleep 0.3; xdotool mousemove " + at(cx, cy) +
                 " mousedown 1 mousemove " + at(cx + 20, cy + 10) + " mouseup 1");
}

class WindowDragTest : public XvfbTest {};

TEST_F(WindowDragTest, CaptionMovesAndCornerSizes) {
    alarm(20);  // a drag that missed would leave the loop waiting
    char name[] = "test";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(GUIMainWin(1, argv, Body), 0);
    alarm(0);
    int status = 0;
    if (g_keys > 0) waitpid(g_keys, &status, 0);
    ASSERT_GE(moved, 1);
    EXPECT_EQ(g_after_move.left - g_before.left, 40);
    EXPECT_EQ(g_after_move.top - g_before.top, 30);
    EXPECT_EQ(g_after_move.right - g_after_move.left, g_before.right - g_before.left);
    EXPECT_EQ(resized, 1);
}

void BarsAfterFont() {
    GUICreateInfo info;
    info.title = "Bars";
    info.rect = GUIRect{500, 500, 4000, 4000};
    info.style = GUIStyleCloseable;
    info.scrollFlags = 2;  // a vertical bar
    GUIWindow *w = GUICreateWindow(info);
    ASSERT_NE(w, nullptr);
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    int rows = r->rows;
    GUISetVBarTotalRows(w, rows + 30);
    int minimum = -1, maximum = -1;
    WlGetScrollRange(r->outer, SB_VERT, &minimum, &maximum);
    EXPECT_EQ(maximum, 30);
    ASSERT_TRUE(GUIApplyFontTextWin(r, "-32 0 0 0 400 0 0 0 0 0 0 0 0 \"DejaVu Sans Mono\""));
    ASSERT_LT(r->rows, rows);
    WlGetScrollRange(r->outer, SB_VERT, &minimum, &maximum);
    EXPECT_EQ(maximum, rows + 30 - r->rows);
    GUIDestroyWindowFwd(nullptr);
}

TEST_F(WindowDragTest, BarsFollowAFontChange) {
    char name[] = "test";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(GUIMainWin(1, argv, BarsAfterFont), 0);
}

}  // namespace
