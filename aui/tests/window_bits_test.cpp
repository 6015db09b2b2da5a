// Per-window state that classes share a description of: each window's own
// copy of its class's popup, and the scroll bar of a class that cannot
// count its rows.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "aui/aui_popup.h"
#include "aui/tests/aui_fixture.h"
#include "aui/tests/rows_info.h"
#include "gui/gui_events.h"
#include "gui/gui_scroll.h"

namespace {

// Exercises windows through their class descriptions: popup state, scroll bar messages,
// rectangles, row repaints, refreshes on pending updates and sizing to content. Each test opens
// windows on small static classes whose callbacks supply rows or record calls in variables at
// namespace scope, then compares the window's fields, the screen text or those records. Because
// the records and the row text outlive a test, they are cleared or put back where a test depends
// on them.
GUIMenuItem children[] = {{"&Deep", 30, 0, nullptr, 0, nullptr}};
// The tests index these entries by position: 0 a plain item, 1 a separator, 2 a submenu whose
// child has id 30. The count in kInfo must match the number of top-level entries here.
GUIMenuItem popup[] = {
    {"&One", 10, 0, nullptr, 0, nullptr},
    {"", 0, GUIMenuSeparator, nullptr, 0, nullptr},
    {"&More", 20, 0, nullptr, 1, children},
};
const AUIWindowInfo kInfo = {
    AUIBasicEvent, AUIDefaultRefresh, AUINoLine, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, AUIDefaultNumRows, AUIDefaultNextRow, AUINoNotify, 0, 3, popup,
};

std::vector<int> scrolled;
// Records the rows asked for and returns them unchanged, without touching the window, so a test
// sees just what the scroll bar passed on.
int Scroll(AUIWindow *, int rows) {
    scrolled.push_back(rows);
    return rows;
}
const AUIWindowInfo kUncounted = {
    AUIBasicEvent, AUIDefaultRefresh, AUINoLine, AUIDefaultMenuItem, Scroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, AUIDefaultNumRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
};

class AuiWindowBits : public AuiTest {};

TEST_F(AuiWindowBits, EachWindowChangesItsOwnPopup) {
    AUIWindow *a = Open(&kInfo, GUIRect{0, 0, 30, 6});
    AUIWindow *b = Open(&kInfo, GUIRect{30, 0, 30, 6});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(AUIWndPopupCheck(a, 10, true));
    // Id 30 sits in the submenu, so the lookup has to descend into children; id 99 is in neither
    // level and gives false.
    EXPECT_TRUE(AUIWndPopupEnable(a, 30, false));
    EXPECT_FALSE(AUIWndPopupEnable(a, 99, false));
    EXPECT_EQ(a->popup[0].style, GUIMenuChecked);
    EXPECT_EQ(a->popup[2].children[0].style, GUIMenuGreyed);
    EXPECT_EQ(b->popup[0].style, 0);
    EXPECT_EQ(b->popup[2].children[0].style, 0);
    EXPECT_EQ(popup[0].style, 0);
    EXPECT_EQ(children[0].style, 0);
    // Greying leaves the separator's style exactly as it was, and enabling b again must not
    // disturb the check mark set in a.
    AUIWndPopupGreyAll(b);
    EXPECT_EQ(b->popup[0].style, GUIMenuGreyed);
    EXPECT_EQ(b->popup[1].style, GUIMenuSeparator);
    EXPECT_EQ(b->popup[2].children[0].style, GUIMenuGreyed);
    AUIWndPopupEnableAll(b);
    EXPECT_EQ(b->popup[0].style, 0);
    EXPECT_EQ(a->popup[0].style, GUIMenuChecked);
}

TEST_F(AuiWindowBits, AnUncountedClassHasAVirtualBarWithTheThumbInTheMiddle) {
    AUIWindow *w = Open(&kUncounted, GUIRect{0, 0, 30, 12}, 1, GUIScrollVertical);
    ASSERT_NE(w, nullptr);
    // One title row is left out of the page. The bar's total is two pages, with the thumb strictly
    // between the ends so that it can be dragged either way.
    int page = w->visibleRows - 1;
    EXPECT_EQ(GUIVBarTotal(w->gui), 2 * page);
    int middle = GUIVBarPos(w->gui);
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, 2 * page);
    scrolled.clear();
    // The message carries a relative move, not a position. The class is asked to scroll 3 rows and
    // the thumb then stands at the middle again, leaving room for the next drag.
    int16_t change = 3;
    GUISendEvent(w->gui, GUIEventVThumbMoved, &change);
    EXPECT_EQ(scrolled, std::vector<int>{3});
    EXPECT_EQ(GUIVBarPos(w->gui), middle);
}

}  // namespace

#include <string>

namespace {

std::string line_text = "old";
// Row -1 is the single title row, and rows 0 to 20 match the 21 that TwentyRows returns. The text
// is read from line_text at each call, so a changed string reaches the screen only on rows painted
// afterwards.
bool OneLine(AUIWindow *, int row, int piece, AUIPiece *out) {
    if (row < -1 || row > 20 || piece > 0) return false;
    out->text = row == -1 ? "title" : line_text.c_str();
    return true;
}
int TwentyRows(AUIWindow *) { return 21; }
const AUIWindowInfo kLines = RowsInfo(OneLine, TwentyRows);

TEST_F(AuiWindowBits, RectanglesRoundTripAndRowsRepaintAtOnce) {
    AUIWindow *w = Open(&kLines, GUIRect{4, 2, 30, 8}, 1);
    ASSERT_NE(w, nullptr);
    GUIRect r;
    ASSERT_TRUE(AUIWndGetRect(w, &r));
    EXPECT_EQ(r.x, 4);
    EXPECT_EQ(r.y, 2);
    EXPECT_EQ(r.width, 30);
    EXPECT_EQ(r.height, 8);
    ASSERT_TRUE(AUIWndSetRect(w, GUIRect{6, 3, 20, 7}));
    ASSERT_TRUE(AUIWndGetRect(w, &r));
    EXPECT_EQ(r.x, 6);
    EXPECT_EQ(r.width, 20);
    // Maximised, it answers the rectangle it returns to.
    w->gui->style |= GUIStyleMaximise;
    AUIWndMaximise(w);
    EXPECT_TRUE(AUIWndIsMaximised(w));
    ASSERT_TRUE(AUIWndGetRect(w, &r));
    EXPECT_EQ(r.x, 6);
    EXPECT_EQ(r.width, 20);
    AUIWndRestore(w);
    EXPECT_FALSE(AUIWndIsMaximised(w));

    AUIWndRepaintNow(w);
    // With the top row at 5, screen row 0 holds the title, row 1 data row 5 and row 2 data row 6.
    // Refreshing row 6 alone therefore changes screen row 2 and leaves "old" on row 1.
    AUIWndScroll(w, 5);
    AUIUpdateWindows();
    EXPECT_EQ(Text(w, 0, 0, 5), "title");
    EXPECT_EQ(Text(w, 1, 0, 3), "old");
    line_text = "new";
    AUIWndRefreshRow(w, 6);
    EXPECT_EQ(Text(w, 2, 0, 3), "new");
    EXPECT_EQ(Text(w, 1, 0, 3), "old");
    AUIWndRefreshRow(w, 50);  // not in view: nothing
    // line_text is shared by the classes that use OneLine, so it is put back for the tests that
    // follow.
    line_text = "old";
}

}  // namespace

namespace {

std::vector<int> refreshed;
uint32_t pending_flags = 0;
int clears = 0;

TEST_F(AuiWindowBits, TheUpdatePassRefreshesTheClassesThatHeardOfAChange) {
    static const AUIWindowInfo kMemory = {
        AUIBasicEvent, [](AUIWindow *w) { refreshed.push_back(1); AUIDefaultRefresh(w); }, OneLine, AUIDefaultMenuItem,
        AUIDefaultScroll, AUINoPaint, AUINoPaint, AUIDefaultModify, TwentyRows, AUIDefaultNextRow, AUINoNotify, 0x1, 0,
        nullptr,
    };
    static const AUIWindowInfo kRegisters = {
        AUIBasicEvent, [](AUIWindow *w) { refreshed.push_back(2); AUIDefaultRefresh(w); }, OneLine, AUIDefaultMenuItem,
        AUIDefaultScroll, AUINoPaint, AUINoPaint, AUIDefaultModify, TwentyRows, AUIDefaultNextRow, AUINoNotify, 0x20,
        0, nullptr,
    };
    AUIServices s{};
    s.pendingUpdates = [] { return pending_flags; };
    s.clearUpdates = [] {
        pending_flags = 0;
        ++clears;
    };
    AUISetServices(s);
    ASSERT_NE(Open(&kMemory, GUIRect{0, 0, 30, 6}), nullptr);
    ASSERT_NE(Open(&kRegisters, GUIRect{30, 0, 30, 6}), nullptr);
    // Drops whatever was recorded while the windows were opened, so that only the passes below
    // count.
    refreshed.clear();
    clears = 0;
    // 0x21 holds both classes' bits, 0x1 and 0x20, so both refresh in one pass; 0x20 alone later
    // reaches just kRegisters.
    pending_flags = 0x21;
    AUIUpdateWindows();
    // Sorted so that the result does not depend on the order in which the pass visits the windows.
    std::sort(refreshed.begin(), refreshed.end());
    EXPECT_EQ(refreshed, (std::vector<int>{1, 2}));
    EXPECT_EQ(clears, 1);
    refreshed.clear();
    pending_flags = 0x20;
    AUIUpdateWindows();
    EXPECT_EQ(refreshed, std::vector<int>{2});
    // Nothing pending: nothing refreshed, nothing cleared.
    refreshed.clear();
    AUIUpdateWindows();
    EXPECT_TRUE(refreshed.empty());
    EXPECT_EQ(clears, 2);
}

}  // namespace

namespace {

// Row 1 is the widest with ten characters and there are three rows, hence the fitted size of 10 by
// 3; the top left corner stays at 2, 2.
bool ThreeRows(AUIWindow *, int row, int piece, AUIPiece *out) {
    if (row < 0 || row > 2 || piece > 0) return false;
    out->text = row == 1 ? "abcdefghij" : "abc";
    return true;
}
int Three(AUIWindow *) { return 3; }

TEST_F(AuiWindowBits, SizedToFitItsRows) {
    static const AUIWindowInfo kThree = RowsInfo(ThreeRows, Three);
    AUIWindow *w = Open(&kThree, GUIRect{2, 2, 30, 12}, 0, GUIScrollVertical);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(AUIWndSizeToFit(w));
    EXPECT_EQ(w->gui->use.width, 10);
    EXPECT_EQ(w->gui->use.height, 3);
    GUIRect r;
    ASSERT_TRUE(AUIWndGetRect(w, &r));
    EXPECT_EQ(r.x, 2);
    EXPECT_EQ(r.y, 2);
}

}  // namespace

namespace {

// The text lives in one static buffer that the next call overwrites, so a piece must be used
// before another is fetched. Rows -3 to -1 serve the three title rows.
bool Numbered(AUIWindow *, int row, int piece, AUIPiece *out) {
    static char text[16];
    if (row < -3 || row >= 50 || piece > 0) return false;
    std::snprintf(text, sizeof text, "%d", row);
    out->text = text;
    return true;
}
int FiftyRows(AUIWindow *) { return 50; }
const AUIWindowInfo kFifty = RowsInfo(Numbered, FiftyRows);

TEST_F(AuiWindowBits, TheThumbAtTheBarsEndShowsTheLastRowUnderTheTitleRows) {
    AUIWindow *w = Open(&kFifty, GUIRect{0, 0, 30, 12}, 3, GUIScrollVertical);
    ASSERT_NE(w, nullptr);
    AUIWndRefresh(w);
    int data_rows = w->visibleRows - w->titleRows;
    // The bar's range is the rows beyond the window's: the title rows stay.
    int range = GUIVBarTotal(w->gui) - w->visibleRows;
    EXPECT_EQ(range, 50 - data_rows);
    // The thumb message takes a distance from the present position, so this is what remains to the
    // end. With 12 visible rows, for example, 9 hold data and the range is 41: the top row becomes
    // 41 and the last one shown is 49.
    int16_t change = static_cast<int16_t>(range - GUIVBarPos(w->gui));
    GUISendEvent(w->gui, GUIEventVThumbMoved, &change);
    EXPECT_EQ(w->topRow + data_rows, 50);
    EXPECT_EQ(GUIVBarPos(w->gui), range);
}

}  // namespace
