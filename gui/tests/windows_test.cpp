// Gui windows on a fake terminal: the window list, the current window,
// destruction, the frame's gadgets, and drawing only inside a paint.
#include <deque>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/gui_events.h"
#include "gui/gui_internal.h"
#include "gui/gui_frame.h"
#include "gui/gui_paint.h"
#include "gui/gui_scroll.h"
#include "gui/gui_window_list.h"
#include "ui/tests/ui_fixture.h"

namespace {

struct Probe {
    std::string name;
    std::vector<std::string> *log;
    bool handle_current = false;
    int paint_rows = 0;  // rows of text drawn at each paint
    bool diagonal = false;
};

bool ProbeCallback(GUIWindow *w, int event, void *) {
    Probe &p = *static_cast<Probe *>(GUIGetExtra(w));
    switch (event) {
    case GUIEventCreated:
        return true;
    case GUIEventCurrent:
        p.log->push_back(p.name + " current");
        return p.handle_current;
    case GUIEventDestroyed:
        p.log->push_back(p.name + " destroyed");
        return true;
    case GUIEventPaint:
        for (int r = 0; r < p.paint_rows; ++r) GUIDrawText(w, "xyz", 3, r, 0, 12);
        if (p.diagonal) GUIDrawLine(w, GUIPoint{0, 0}, GUIPoint{1000, 1000}, 12);
        return true;
    default:
        return false;
    }
}

class GuiWindows : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        GUISelectFrameChars();
        GUISetScreenArea(GUICellRect{0, 0, 25, 80});
        GUISetUserScale(GUIRect{0, 0, 80, 25});  // one unit per cell
    }
    void TearDown() override {
        GUIDestroyWindowFwd(nullptr);
        GUISetUserScale(GUIRect{});
        UITest::TearDown();
    }
    GUIWindow *Open(Probe &p, GUIWindow *parent, GUIRect rect, uint16_t style = GUIStyleFramed) {
        p.log = &log;
        GUICreateInfo info;
        info.title = p.name.c_str();
        info.rect = rect;
        info.style = style;
        info.parent = parent;
        info.callback = ProbeCallback;
        info.extra = &p;
        return GUICreateWindow(info);
    }
    static std::string Row(GUIWindow *w, int row) {
        std::string s;
        for (int c = 0; c < w->screen.area.width; ++c) s += char(UICellChar(*UIBufferCell(&w->screen.buffer, row, c)));
        return s;
    }
    // Probes outlive the windows: TearDown destroys what a test left.
    Probe &P(const char *name) {
        probes.emplace_back();
        probes.back().name = name;
        return probes.back();
    }
    std::vector<std::string> log;
    std::deque<Probe> probes;
};

TEST_F(GuiWindows, ListCurrentAndDestroyAll) {
    Probe &main = P("main"), &a = P("a"), &b = P("b");
    GUIWindow *m = Open(main, nullptr, GUIRect{0, 0, 80, 25});
    GUIWindow *wa = Open(a, m, GUIRect{1, 1, 20, 8});
    GUIWindow *wb = Open(b, m, GUIRect{30, 1, 20, 8});
    ASSERT_TRUE(m && wa && wb);
    EXPECT_EQ(GUICurrentWindow(), wb);
    EXPECT_EQ(GUIGetFirstWindow(), wb);
    EXPECT_EQ(GUIGetNextWindow(wb), wa);
    EXPECT_EQ(GUIGetNextWindow(m), nullptr);
    EXPECT_EQ(m->state & GUIStateMain, GUIStateMain);
    EXPECT_EQ(wa->state & GUIStateMain, 0);
    GUIMakeCurrent(wa);
    EXPECT_EQ(GUIGetFirstWindow(), wa);
    // A window that takes care of itself on becoming current stays where it is.
    main.handle_current = true;
    GUIMakeCurrent(m);
    EXPECT_EQ(GUICurrentWindow(), m);
    EXPECT_EQ(GUIGetFirstWindow(), wa);
    log.clear();
    GUIDestroyWindowFwd(nullptr);
    EXPECT_EQ(GUIGetFirstWindow(), nullptr);
    EXPECT_EQ(GUICurrentWindow(), nullptr);
    std::vector<std::string> destroyed;
    for (const std::string &l : log)
        if (l.find("destroyed") != std::string::npos) destroyed.push_back(l);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a destroyed", "b destroyed", "main destroyed"}));
    EXPECT_FALSE(GUIWindowInList(wa));
}

TEST_F(GuiWindows, ChildrenGoWithTheirParentAndCloseCanBeRefused) {
    Probe &main = P("main"), &a = P("a"), &other = P("other");
    GUIWindow *m = Open(main, nullptr, GUIRect{0, 0, 40, 20});
    Open(a, m, GUIRect{1, 1, 20, 8});
    GUIWindow *o = Open(other, nullptr, GUIRect{40, 0, 40, 20}, GUIStyleFramed | GUIStyleNotMain);
    EXPECT_EQ(o->state & GUIStateMain, 0);
    EXPECT_FALSE(GUICloseWindow(m));  // the close query answers false
    GUIMakeCurrent(m);
    log.clear();
    GUIDestroyWindowFwd(m);
    EXPECT_EQ(log, (std::vector<std::string>{"main destroyed", "a destroyed", "other current"}));
    EXPECT_EQ(GUIGetFirstWindow(), o);
    EXPECT_EQ(GUIGetNextWindow(o), nullptr);
}

TEST_F(GuiWindows, GadgetsNeedRoom) {
    Probe &wide = P("W"), &narrow = P("N");
    const uint16_t style = GUIStyleFramed | GUIStyleSystemMenu | GUIStyleMaximise | GUIStyleMinimise;
    // Top-level rectangles lose a cell on every side: 14 and 11 columns.
    GUIWindow *w = Open(wide, nullptr, GUIRect{0, 0, 16, 6}, style);
    GUIWindow *n = Open(narrow, nullptr, GUIRect{20, 0, 13, 6}, style);
    ASSERT_TRUE(w && n);
    GUIMakeCurrent(w);
    const char bar = char(GUIFrameChar(3)), up = char(GUIFrameChar(17)), down = char(GUIFrameChar(18));
    const char sys = char(GUIFrameChar(19));
    // Three columns between the gadgets: too few to frame the title, so it
    // stands there plain.
    EXPECT_EQ(Row(w, 0), std::string(" ") + bar + sys + bar + "W  " + bar + down + bar + bar + up + bar + " ");
    // Too narrow for minimise and maximise: only the system menu and the title.
    EXPECT_EQ(Row(n, 0).find(char(GUIFrameChar(17))), std::string::npos);
    EXPECT_NE(Row(n, 0).find("N"), std::string::npos);
}

TEST_F(GuiWindows, DrawingOnlyInsideAPaintAndItsDirtyRows) {
    Probe &p = P("p");
    GUIWindow *w = Open(p, nullptr, GUIRect{0, 0, 30, 10});
    ASSERT_NE(w, nullptr);
    // Outside a paint nothing is drawn.
    GUIDrawText(w, "abc", 3, 0, 0, 12);
    EXPECT_EQ(Row(w, 1).substr(1, 3), "   ");
    // A paint of row 1 only: text asked for rows 0 to 2 appears in row 1.
    p.paint_rows = 3;
    GUIMarkRowDirty(w, 1);
    EXPECT_EQ(Row(w, 1).substr(1, 3), "   ");
    EXPECT_EQ(Row(w, 2).substr(1, 3), "xyz");
    EXPECT_EQ(Row(w, 3).substr(1, 3), "   ");
    // A diagonal line draws nothing.
    p.paint_rows = 0;
    p.diagonal = true;
    GUIMarkAllDirty(w);
    for (int r = 1; r < w->screen.area.height - 1; ++r) EXPECT_EQ(Row(w, r).substr(1, 20), std::string(20, ' '));
}

}  // namespace

namespace {

TEST_F(GuiWindows, ScrollTotalsPositionsAndThumbPercent) {
    Probe &p = P("s");
    p.log = &log;
    GUICreateInfo info;
    info.title = "s";
    info.rect = GUIRect{0, 0, 30, 12};  // 10 rows high on the screen, use area 8 by 26
    info.style = GUIStyleFramed;
    info.scrollFlags = GUIScrollVertical;
    info.callback = ProbeCallback;
    info.extra = &p;
    GUIWindow *w = GUICreateWindow(info);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GUIHBarTotal(w), -1);
    EXPECT_EQ(GUIHBarPos(w), 0);
    EXPECT_EQ(GUIVBarTotal(w), w->use.height);  // the page until the range is set
    // Before the range is set, a percentage first doubles the page.
    GUISetVThumbPercent(w, 100);
    EXPECT_EQ(GUIVBarTotal(w), 2 * w->use.height);
    EXPECT_EQ(GUIVBarPos(w), w->use.height);
    GUISetVBarTotalRows(w, 100);
    GUISetVThumbPercent(w, 0);
    EXPECT_EQ(GUIVBarPos(w), 0);
    GUISetVThumbPercent(w, 1);  // at least one row for any percentage
    EXPECT_EQ(GUIVBarPos(w), 1);
    GUISetVThumbPercent(w, 100);
    EXPECT_EQ(GUIVBarPos(w), 100 - w->use.height);
    GUISetVBarPos(w, 1000);  // kept within total - page
    EXPECT_EQ(GUIVBarPos(w), 100 - w->use.height);
    GUISetVBarPos(w, -5);
    EXPECT_EQ(GUIVBarPos(w), 0);
    // The bar stands in the frame's right column, along the use area.
    int col = w->screen.area.width - 1;
    EXPECT_NE(UICellChar(*UIBufferCell(&w->screen.buffer, 1, col)), GUIFrameChar(0));
}

}  // namespace

namespace {

// GUIInit's timing: the idle event every 30 seconds (540 ticks of the
// 18.2 Hz clock, no longer cut to 16 bits), the double click as asked.
TEST(GuiInit, SetsTheTimingAndTheScreen) {
    // The fake terminal of the ui tests, with the ui started by GUIInit.
    FakeTerminal::input.clear();
    uiClockHook = [] { return FakeTerminal::ticks; };
    *uiData = UIData{};
    uiData->height = 25;
    uiData->width = 80;
    UIHostSetPort(&FakeTerminal::port);
    UIHostSetColour(3);
    uiData->flags_a |= UIFlagF10;
    ASSERT_TRUE(GUIInit(300, 0));
    EXPECT_EQ(uiData->idle_time, 540);
    EXPECT_EQ(uiData->double_click_time, 5);
    EXPECT_EQ(uiData->mouse_repeat_delay, 4);
    EXPECT_EQ(uiData->mouse_repeat_rate, 0);
    EXPECT_EQ(uiData->flags_a & UIFlagF10, 0);
    EXPECT_EQ(UIAttr(UIAttrNormal), 0x17);
    EXPECT_EQ(uiGraphics[UIGDouble + 0], ' ');
    EXPECT_EQ(uiGraphics[int(UIGDouble) + int(UIFRight)], 0xDD);
    EXPECT_EQ(uiGraphics[int(UIGDouble) + int(UIFLeft)], 0xDE);
    GUICellRect area;
    GUIScreenAreaCells(&area);
    EXPECT_EQ(area.height, 25);
    EXPECT_EQ(area.width, 80);
    GUIFinish();  // the library is not started for the next test
    UIHostFini();
}

}  // namespace
