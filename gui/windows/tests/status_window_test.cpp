// The status window of the windowed build on a real X window: its fields
// from boundaries in pixels and percentages (a percentage keeps its share
// as the window is sized), the same text not drawn twice, and a null or
// empty text shown as one blank with the status-cleared event every time,
// the height the font's row gives, and a new height along the bottom.
#include "gui/gui_area.h"
#include "gui/gui_status.h"
#include "gui/gui_window_list.h"
#include "gui/windows/gui_win_window.h"
#include "gui/windows/tests/message_pump.h"
#include "tests/support/xvfb_fixture.h"
#include "platform/wl/wl_font.h"

namespace {

int cleared = 0;

bool Count(GUIWindow *, int event, void *) {
    if (event == GUIEventStatusCleared) ++cleared;
    return true;
}


bool StatusPaintPending(const GUIWinRecord *r) {
    WlMsg m;
    return WlPeekMessage(&m) && m.window == r->status && m.message == WM_PAINT;
}

GUIWindow *Make() {
    GUICreateInfo info;
    info.title = "Status";
    info.rect = GUIRect{0, 0, 6000, 5000};
    info.style = static_cast<uint16_t>(GUIStyleCloseable | GUIStyleResize);
    info.callback = Count;
    return GUICreateWindow(info);
}

void Texts() {
    GUIWindow *w = Make();
    ASSERT_NE(w, nullptr);
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    EXPECT_FALSE(GUISetStatusTextWin(r, "no status window yet"));
    ASSERT_TRUE(GUIStatusLineCreate(w, 0, 0, GUIColourPair{}));
    ASSERT_TRUE(GUIStatusLineSetText(w, "Ready"));
    PumpMessages();
    EXPECT_EQ(r->statusText, "Ready");
    // The same text again: nothing to draw.
    GUIStatusLineSetText(w, "Ready");
    EXPECT_FALSE(StatusPaintPending(r));
    GUIStatusLineSetText(w, "Busy");
    EXPECT_TRUE(StatusPaintPending(r));
    PumpMessages();
    // Null or empty: one blank, then the event, each time.
    cleared = 0;
    GUIStatusLineSetText(w, nullptr);
    EXPECT_EQ(r->statusText, " ");
    EXPECT_EQ(cleared, 1);
    PumpMessages();
    GUIStatusLineSetText(w, "");
    EXPECT_EQ(cleared, 2);
    EXPECT_FALSE(StatusPaintPending(r)) << "the blank was drawn again";
    GUIDestroyWindowFwd(nullptr);
}

void Fields() {
    GUIWindow *w = Make();
    ASSERT_NE(w, nullptr);
    GUIWinRecord *r = GUIWinRecordOfWindow(w);
    ASSERT_TRUE(GUIStatusLineCreate(w, 0, 0, GUIColourPair{}));
    GUIWinStatusField many[25] = {};
    EXPECT_EQ(GUISetStatusFieldsWin(25, many), 20);
    const GUIWinStatusField two[] = {{2, 100, 0}, {4, 50, kGUIWinStatusPercent}};
    ASSERT_EQ(GUISetStatusFieldsWin(2, two), 2);
    PumpMessages();
    auto field = [r](int i) {
        WlRect f{};
        EXPECT_TRUE(GUIStatusFieldRectWin(r, i, &f)) << i;
        return f;
    };
    WlRect client{};
    WlGetClientRect(r->status, &client);
    // The height at the start: the row of the window's font and 8 pixels.
    int cw = 0, ch = 0;
    WlFontMetrics(WlGetWindowFont(r->client), &cw, &ch);
    EXPECT_EQ(client.bottom, ch + 8);
    // Inside the client less 4 pixels across and 2 down.
    WlRect f0 = field(0), f1 = field(1), f2 = field(2);
    EXPECT_EQ(f0.left, 4);
    EXPECT_EQ(f0.top, 2);
    EXPECT_EQ(f0.bottom, client.bottom - 2);
    EXPECT_EQ(f0.right, 100);
    EXPECT_EQ(f1.left, 102);
    int inner = client.right - 8;
    EXPECT_EQ(f1.right, 4 + inner * 50 / 100);
    EXPECT_EQ(f2.left, f1.right + 4);
    EXPECT_EQ(f2.right, client.right - 4);
    WlRect none{};
    EXPECT_FALSE(GUIStatusFieldRectWin(r, 3, &none));
    // Sized: the fixed boundary stays, the percentage keeps its share.
    WlMoveWindow(r->outer, 0, 0, 700, 300);
    PumpMessages();
    WlGetClientRect(r->status, &client);
    ASSERT_EQ(client.right, 700);
    EXPECT_EQ(field(0).right, 100);
    EXPECT_EQ(field(1).right, 4 + (700 - 8) * 50 / 100);
    // A new height: the status window stays along the bottom and the use
    // area ends above it.
    GUIRect before{}, after{};
    GUIClientRectUser(w, &before);
    int old_height = client.bottom;
    int units = GUIWinPixelsToUserY(old_height + 20);
    ASSERT_TRUE(GUIStatusLineResize(w, 0, static_cast<int16_t>(units)));
    PumpMessages();
    WlRect at{}, whole{};
    WlGetWindowRect(r->status, &at);
    WlGetClientRect(r->client, &whole);
    EXPECT_EQ(at.bottom - at.top, GUIWinUserToPixelsY(units));
    EXPECT_EQ(at.bottom, whole.bottom);
    GUIClientRectUser(w, &after);
    EXPECT_LT(after.height, before.height);
    ASSERT_TRUE(GUIStatusLineResize(w, 0, 0));
    WlGetWindowRect(r->status, &at);
    EXPECT_EQ(at.bottom - at.top, old_height) << "0 is the height it began with";
    GUISetStatusFieldsWin(0, nullptr);
    GUIDestroyWindowFwd(nullptr);
}

class StatusWindowTest : public XvfbTest {
protected:
    static int Run(void (*body)()) {
        char name[] = "test";
        char *argv[] = {name, nullptr};
        return GUIMainWin(1, argv, body);
    }
};

TEST_F(StatusWindowTest, SameTextOnceAndEmptyTextClears) { EXPECT_EQ(Run(Texts), 0); }
TEST_F(StatusWindowTest, FieldsFromPixelsAndPercentages) { EXPECT_EQ(Run(Fields), 0); }

}  // namespace
