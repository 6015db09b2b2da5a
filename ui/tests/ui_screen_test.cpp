#include <vector>

#include "platform/terminal/term_output.h"
#include "ui/tests/ui_fixture.h"

namespace {

// Records the pieces each window's update routine is asked to copy.
struct Probe {
    UIWindow w{};
    std::vector<UIArea> pieces;
    static void Update(UIArea piece, void* param) { static_cast<Probe*>(param)->pieces.push_back(piece); }
    Probe(int row, int col, int h, int wd, int priority) {
        w.area = UIArea{uint8_t(row), uint8_t(col), uint8_t(h), uint8_t(wd)};
        w.priority = int16_t(priority);
        w.update = Update;
        w.param = this;
    }
    int Cells() const {
        int n = 0;
        for (const UIArea& a : pieces) n += a.height * a.width;
        return n;
    }
};

class ScreenList : public UITest {};

TEST_F(ScreenList, WindowsBehindReceiveOnlyTheirUncoveredPieces) {
    Probe back(2, 2, 10, 30, 3), middle(5, 10, 10, 30, 3), front(0, 0, 4, 8, 1);
    UIWindowOpen(&back.w);
    EXPECT_FALSE(UIWindowOpen(&middle.w));  // in front of back: nothing covers it
    UIWindowOpen(&front.w);
    Probe under(1, 1, 2, 2, 3);
    EXPECT_TRUE(UIWindowOpen(&under.w));  // the popup lies in front of it
    UIWindowClose(&under.w);
    UIFlushScreen();
    // back: 300 cells less the 7x22 under middle and the 2x6 under front.
    EXPECT_EQ(back.Cells(), 300 - 7 * 22 - 2 * 6);
    EXPECT_EQ(middle.Cells(), 300);
    EXPECT_EQ(front.Cells(), 32);
    // A dirty area wholly covered by windows in front draws nothing.
    back.pieces.clear();
    UIWindowDirty(&back.w, UIArea{6, 12, 3, 5});
    UIFlushScreen();
    EXPECT_TRUE(back.pieces.empty());
    // Closing the middle window repaints exactly the freed area behind it.
    UIWindowClose(&middle.w);
    UIFlushScreen();
    EXPECT_EQ(back.Cells(), 7 * 22);
    UIWindowClose(&front.w);
    UIWindowClose(&back.w);
}

TEST_F(ScreenList, PriorityAndOrder) {
    Probe popup(0, 0, 5, 5, 1), a(0, 0, 5, 5, 3), b(0, 0, 5, 5, 3);
    UIWindowOpen(&popup.w);
    UIWindowOpen(&a.w);
    UIWindowOpen(&b.w);
    EXPECT_EQ(uiData->head, &popup.w);
    EXPECT_EQ(popup.w.next, &b.w);  // equal priority: the last opened in front
    UIWindowRaise(&a.w);
    EXPECT_EQ(uiData->head, &popup.w);  // never in front of a popup
    EXPECT_EQ(popup.w.next, &a.w);
    EXPECT_EQ(UIFindVScreenAt(1, 1), &popup);
    EXPECT_EQ(UIFindVScreenAt(20, 50), nullptr);  // only the background there
    UIWindowClose(&b.w);
    UIWindowClose(&a.w);
    UIWindowClose(&popup.w);
}

TEST_F(ScreenList, AreaSplitCoversTheAreaOnce) {
    UIArea p[5];
    UIAreaSplit(UIArea{2, 2, 6, 10}, UIArea{4, 5, 2, 3}, p);
    int cells = 0;
    for (const UIArea& a : p) cells += a.height * a.width;
    EXPECT_EQ(cells, 60);
    EXPECT_EQ(p[0].row, 4);
    EXPECT_EQ(p[0].width, 3);
    UIAreaSplit(UIArea{0, 0, 3, 3}, UIArea{10, 10, 2, 2}, p);  // apart
    EXPECT_EQ(p[0].height * p[0].width, 0);
    EXPECT_EQ(p[1].height * p[1].width, 9);
}

TEST_F(ScreenList, FramedVScreenWithLongTitle) {
    UIVScreen vs{};
    vs.title = "ABCDEFGHIJKLMNOP";
    vs.area = UIArea{5, 10, 3, 8};
    ASSERT_EQ(UIVScreenOpen(&vs), &vs);
    UIVScreenText(&vs, 0, 0, 0x1F, "hello", 8);
    UIFlushScreen();
    // The title is cut to the frame's width (10) and starts on the corner.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(UICellChar(ScreenCell(4, 9 + i)), 'A' + i) << i;
    EXPECT_EQ(UICellChar(ScreenCell(8, 9)), uiGraphics[int(UIGSingle) + int(UIFBottomLeft)]);
    EXPECT_EQ(ScreenCell(5, 10), UIMakeCell('h', 0x1F));
    // Drawing outside the virtual screen is clipped, never written.
    UIVScreenText(&vs, 5, 0, 0x1F, "outside", 8);
    UIVScreenFill(&vs, -3, -3, 2, 40, 0x1F, '#');
    UIFlushScreen();
    EXPECT_NE(UICellChar(ScreenCell(2, 10)), '#');
    UIVScreenClose(&vs);
    UIFlushScreen();
    EXPECT_EQ(ScreenCell(5, 10), UIMakeCell(' ', UIAttr(UIAttrNormal)));
}

TEST_F(ScreenList, ScrollAndResize) {
    UIVScreen vs{};
    vs.area = UIArea{1, 1, 4, 6};
    vs.flags = UIVNoFrame;
    ASSERT_TRUE(UIVScreenOpen(&vs));
    for (int r = 0; r < 4; ++r) UIVScreenFill(&vs, r, 0, 1, 6, 0x07, uint8_t('a' + r));
    UIVScreenScrollFill(&vs, UIArea{0, 0, 4, 6}, 1);
    EXPECT_EQ(UICellChar(*UIBufferCell(&vs.buffer, 0, 0)), 'b');
    EXPECT_EQ(UICellChar(*UIBufferCell(&vs.buffer, 3, 5)), ' ');
    UIVScreenScrollFill(&vs, UIArea{0, 0, 4, 6}, -2);
    EXPECT_EQ(UICellChar(*UIBufferCell(&vs.buffer, 2, 0)), 'b');
    EXPECT_EQ(UICellChar(*UIBufferCell(&vs.buffer, 1, 0)), ' ');
    ASSERT_TRUE(UIVScreenResize(&vs, UIArea{1, 1, 6, 3}));
    EXPECT_EQ(UICellChar(*UIBufferCell(&vs.buffer, 2, 2)), 'b');  // common part kept
    EXPECT_EQ(vs.buffer.increment, 3);
    UIVScreenClose(&vs);
}

TEST_F(ScreenList, MouseCellInvertsTheAttribute) {
    EXPECT_EQ(UIMouseCellAttr(0x17), 0x60);
    uiData->colour_kind = 0;
    EXPECT_EQ(UIMouseCellAttr(0x07), 0x70);
}

// While held, changes wait and go out in one write at the release; waiting
// for input shows them at once, held or not.
TEST_F(ScreenList, HeldPresentsGoOutOnceWhenReleased) {
    UIHostEnterDebuggerScreen();
    UIFlushScreen();
    UIHostPresent();
    size_t first = FakeTerminal::output.size();
    uint64_t frames = UIHostTermScreen()->frames;
    EXPECT_FALSE(UIHostHoldPresent(true));
    UIScreenBlank(UIArea{3, 3, 1, 2}, 0x4F);
    UIScreenBlank(UIArea{10, 30, 1, 2}, 0x4F);
    EXPECT_EQ(FakeTerminal::output.size(), first);
    EXPECT_TRUE(UIHostHoldPresent(false));
    EXPECT_EQ(UIHostTermScreen()->frames, frames + 1);
    EXPECT_GT(FakeTerminal::output.size(), first);
    UIHostHoldPresent(false);
    EXPECT_EQ(UIHostTermScreen()->frames, frames + 1);

    UIHostHoldPresent(true);
    UIScreenBlank(UIArea{5, 5, 1, 2}, 0x2F);
    size_t held = FakeTerminal::output.size();
    UIHostWait(0);
    EXPECT_GT(FakeTerminal::output.size(), held);
    UIHostHoldPresent(false);
    UIHostLeaveDebuggerScreen();
}

TEST_F(ScreenList, PresentSendsOnlyChanges) {
    UIHostEnterDebuggerScreen();
    UIFlushScreen();
    UIHostPresent();
    size_t first = FakeTerminal::output.size();
    EXPECT_GT(first, 2000u);
    UIHostPresent();
    EXPECT_EQ(FakeTerminal::output.size(), first);  // nothing changed, nothing sent
    UIScreenBlank(UIArea{3, 3, 1, 2}, 0x4F);
    EXPECT_LT(FakeTerminal::output.size() - first, 60u);
    UIHostLeaveDebuggerScreen();
}

}  // namespace

namespace {

// Out of memory: opening or resizing a virtual screen answers null and
// leaves everything as it was.
TEST_F(ScreenList, OutOfMemoryChangesNothing) {
    UIVScreen vs{};
    vs.area = UIArea{2, 2, 5, 10};
    vs.flags = UIVNoFrame;
    ASSERT_TRUE(UIVScreenOpen(&vs));
    UIVScreenFill(&vs, 0, 0, 5, 10, 0x1F, 'k');
    auto saved = uiAlloc;
    uiAlloc = [](size_t) -> void* { return nullptr; };
    UIVScreen other{};
    other.area = UIArea{1, 1, 3, 3};
    EXPECT_EQ(UIVScreenOpen(&other), nullptr);
    EXPECT_EQ(other.open, 0);
    EXPECT_EQ(uiData->head, &vs.window);  // not linked
    EXPECT_EQ(UIVScreenResize(&vs, UIArea{2, 2, 8, 20}), nullptr);
    uiAlloc = saved;
    EXPECT_EQ(vs.area.width, 10);
    EXPECT_EQ(UICellChar(*UIBufferCell(&vs.buffer, 4, 9)), 'k');
    EXPECT_EQ(uiData->head, &vs.window);  // back in the list
    UIVScreenClose(&vs);
}

}  // namespace
