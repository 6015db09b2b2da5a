// The scroll bars' messages of the window layer as a gui window's scroll
// events, on real windows: the event of each code, the thumb's distance in
// rows, and the thumb events only for windows that asked for them; on an
// axis the library scrolls itself, the bar's position moved and the
// window told.
#include "gui/windows/gui_win.h"
#include "tests/support/xvfb_fixture.h"

#include <utility>
#include <vector>

namespace {

constexpr uint8_t kVBar = 0x02, kHBar = 0x01, kVThumb = 0x08, kVTrack = 0x20, kVRows = 0x80;
constexpr uint16_t kOwnAxes = GUIWinOwnVScroll | GUIWinOwnHScroll;

std::vector<std::pair<int, int>> seen;  // event, thumb distance
uint8_t g_scroll = 0;
uint16_t g_style = 0;
struct Case {
    unsigned message, code, thumb;
    int event, moved;  // 0: no event
    int position = -1;  // the vertical bar's afterwards; -1 unchecked
};
const Case *g_cases = nullptr;
size_t g_count = 0;
bool g_ok = true;

bool Record(GUIWinRecord *, int event, void *param) {
    bool scroll = (event >= GUIEventLineUp && event <= GUIEventHThumbMoved) ||
                  event == GUIEventScrolledVertically || event == GUIEventScrolledHorizontally;
    if (scroll) seen.emplace_back(event, param ? *static_cast<int16_t *>(param) : 0);
    return true;
}

void Body() {
    GUIWinCreate c{};
    c.title = "Scrolled";
    c.x = c.y = 1000;
    c.width = c.height = 5000;
    c.style = static_cast<uint16_t>(GUIWinCloseable | g_style);
    c.scroll = g_scroll;
    c.callback = Record;
    GUIWinRecord *w = GUICreateWindowWin(c, nullptr);
    if (w == nullptr) {
        g_ok = false;
        return;
    }
    WlSetScrollRange(w->outer, SB_VERT, 0, 50);
    WlSetScrollPos(w->outer, SB_VERT, 4);
    for (size_t i = 0; i < g_count; ++i) {
        const Case &k = g_cases[i];
        seen.clear();
        WlSendMessage(w->outer, k.message, WlMakeLong(k.code, k.thumb), 0);
        std::vector<std::pair<int, int>> want;
        if (k.event) want.emplace_back(k.event, k.moved);
        EXPECT_EQ(seen, want) << "case " << i;
        if (k.position >= 0) {
            EXPECT_EQ(WlGetScrollPos(w->outer, SB_VERT), k.position) << "case " << i;
        }
    }
    GUICloseWindowWin(nullptr);
}

class WindowScrollTest : public XvfbTest {
protected:
    static int Run(uint8_t scroll, const Case *cases, size_t count, uint16_t style = kOwnAxes) {
        g_scroll = scroll;
        g_style = style;
        g_cases = cases;
        g_count = count;
        g_ok = true;
        char name[] = "test";
        char *argv[] = {name, nullptr};
        int result = GUIMainWin(1, argv, Body);
        EXPECT_TRUE(g_ok);
        return result;
    }
};

TEST_F(WindowScrollTest, CodesGiveTheirEventsAndTheThumbItsRows) {
    // The position is row 4 of a range of 50 rows; thumbs are given in rows.
    static const Case cases[] = {
        {WM_VSCROLL, SB_LINEUP, 0, GUIEventLineUp, 0},       {WM_VSCROLL, SB_LINEDOWN, 0, GUIEventLineDown, 0},
        {WM_VSCROLL, SB_PAGEUP, 0, GUIEventPageUp, 0},       {WM_VSCROLL, SB_PAGEDOWN, 0, GUIEventPageDown, 0},
        {WM_VSCROLL, SB_TOP, 0, GUIEventToTop, 0},           {WM_VSCROLL, SB_BOTTOM, 0, GUIEventToBottom, 0},
        {WM_VSCROLL, SB_THUMBPOSITION, 10, GUIEventVThumbMoved, 6},
        {WM_VSCROLL, SB_THUMBPOSITION, 1, GUIEventVThumbMoved, -3},
        // At the position already: nothing moved, no event.
        {WM_VSCROLL, SB_THUMBPOSITION, 4, 0, 0},
        {WM_VSCROLL, SB_THUMBTRACK, 10, GUIEventVThumbMoved, 6},
        {WM_VSCROLL, SB_ENDSCROLL, 0, 0, 0},
    };
    ASSERT_EQ(Run(kVBar | kVThumb | kVTrack | kVRows, cases, std::size(cases)), 0);
}

// One program run a test: the X server resets as the last client leaves,
// and a second connection at once could meet it resetting.
TEST_F(WindowScrollTest, ThumbEventsWithoutTrackingOnlyAtTheEnd) {
    static const Case cases[] = {
        {WM_VSCROLL, SB_THUMBTRACK, 10, 0, 0},
        {WM_VSCROLL, SB_THUMBPOSITION, 10, GUIEventVThumbMoved, 6},
    };
    ASSERT_EQ(Run(kVBar | kVThumb | kVRows, cases, std::size(cases)), 0);
}

TEST_F(WindowScrollTest, NoThumbEventsUnlessAskedFor) {
    // The lines and pages still come, on both axes.
    static const Case cases[] = {
        {WM_VSCROLL, SB_THUMBPOSITION, 10, 0, 0},
        {WM_VSCROLL, SB_THUMBTRACK, 10, 0, 0},
        {WM_VSCROLL, SB_LINEDOWN, 0, GUIEventLineDown, 0},
        {WM_HSCROLL, SB_LINEUP, 0, GUIEventColumnLeft, 0},
        {WM_HSCROLL, SB_PAGEDOWN, 0, GUIEventPageRight, 0},
    };
    ASSERT_EQ(Run(kVBar | kHBar, cases, std::size(cases)), 0);
}

TEST_F(WindowScrollTest, TheLibraryScrollsAnAxisTheWindowLeavesToIt) {
    // From row 4 of 50; the window's rows make the page. The thumb's
    // events are the window's own choice, the library moves it alike.
    static const Case cases[] = {
        {WM_VSCROLL, SB_LINEDOWN, 0, GUIEventScrolledVertically, 0, 5},
        {WM_VSCROLL, SB_LINEUP, 0, GUIEventScrolledVertically, 0, 4},
        {WM_VSCROLL, SB_THUMBPOSITION, 20, GUIEventScrolledVertically, 0, 20},
        {WM_VSCROLL, SB_BOTTOM, 0, GUIEventScrolledVertically, 0, 50},
        // At the end already: nothing moves, nothing is told.
        {WM_VSCROLL, SB_LINEDOWN, 0, 0, 0, 50},
        {WM_VSCROLL, SB_TOP, 0, GUIEventScrolledVertically, 0, 0},
        {WM_VSCROLL, SB_LINEUP, 0, 0, 0, 0},
        // A horizontal bar without a range has nowhere to go.
        {WM_HSCROLL, SB_LINEDOWN, 0, 0, 0, 0},
    };
    ASSERT_EQ(Run(kVBar | kHBar | kVThumb, cases, std::size(cases), 0), 0);
}

}  // namespace
