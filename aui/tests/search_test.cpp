// Searching list windows and type-ahead on a fake terminal: where a search
// lands, wrapping and its messages, two matches in one piece, and the
// typed prefixes of type-ahead.
#include <algorithm>
#include <string>
#include <vector>

#include "aui/aui.h"
#include "aui/aui_popup.h"
#include "aui/aui_search.h"
#include "aui/aui_services.h"
#include "aui/aui_status.h"
#include "gui/gui.h"
#include "gui/gui_events.h"
#include "gui/gui_input.h"
#include "gui/gui_internal.h"
#include "gui/tests/gui_fixture.h"

namespace {

std::vector<std::vector<std::string>> rows;
int bells = 0;

bool GetLine(AUIWindow *, int row, int piece, AUIPiece *out) {
    if (row < 0 || row >= static_cast<int>(rows.size())) return false;
    const auto &r = rows[static_cast<size_t>(row)];
    if (piece >= static_cast<int>(r.size())) return false;
    out->text = r[static_cast<size_t>(piece)].c_str();
    out->indent = static_cast<int16_t>(piece * 10);
    return true;
}
int NumRows(AUIWindow *) { return static_cast<int>(rows.size()); }

const AUIWindowInfo kInfo = {
    AUIBasicEvent, AUIDefaultRefresh, GetLine, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, NumRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
};
const AUIWindowInfo kMainInfo = {
    AUIBasicEvent, AUIDefaultRefresh, AUINoLine, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, AUIDefaultNumRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
};

class AuiSearch : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(GUISetResourceFileName(SUITE_BUILD_DIR "/aui/aui-demo.blk"));
        ASSERT_TRUE(GUIOpenResources(nullptr));
        AUIServices s{};
        s.bell = [] { ++bells; };
        AUISetServices(s);
        bells = 0;
        AUIWindowCreate c;
        c.info = &kMainInfo;
        c.guiStyle = 0;
        ASSERT_NE(AUIWndCreate(c), nullptr);
    }
    void TearDown() override {
        GUIDestroyWindowFwd(nullptr);
        GUICloseResourceFile();
        AUISetServices(AUIServices{});
        GuiTest::TearDown();
    }
    static AUIWindow *Open(bool wraps) {
        AUIWindowCreate c;
        c.info = &kInfo;
        c.title = "list";
        c.guiStyle = GUIStyleFramed;
        c.area = GUIRect{0, 0, 60, 12};
        AUIWindow *w = AUIWndCreate(c);
        if (w != nullptr && !wraps) w->flags[1] &= static_cast<uint8_t>(~AUIF2SearchWraps);
        return w;
    }
    static std::string Where(AUIWindow *w) {
        return std::to_string(w->current.row) + "," + std::to_string(w->current.piece) + "," +
               std::to_string(w->current.column) + " sel " + std::to_string(w->selStart.column) + "-" +
               std::to_string(w->selEnd.column);
    }
};

TEST_F(AuiSearch, RegularExpressionsFindWhereTheyBeginAndBadOnesAreReported) {
    rows.clear();
    for (int i = 0; i < 50; ++i) rows.push_back({"row " + std::to_string(i), i == 30 ? "hay neeedle" : "hay"});
    static std::string reported;
    AUIServices s{};
    s.bell = [] { ++bells; };
    s.regexpError = [](const char *text) { reported = text; };
    AUISetServices(s);
    AUIWindow *w = Open(true);
    ASSERT_NE(w, nullptr);
    // "ne+dle" read literally is nowhere; as an expression it is at column 4.
    AUIWndSetSearchText(w, "ne+dle", 0);
    EXPECT_FALSE(AUIWndSearch(w, 1, true));
    AUIWndSetSearchText(w, "ne+dle", AUISearchRegExp);
    ASSERT_TRUE(AUIWndSearch(w, 1, true));
    EXPECT_EQ(Where(w), "30,1,4 sel 4-10");
    // Anchored to the start of a piece, with the case ignored.
    AUIWndSetSearchText(w, "^ROW 4[0-9]$", AUISearchRegExp | AUISearchIgnoreCase);
    ASSERT_TRUE(AUIWndSearch(w, 1, true));
    EXPECT_EQ(Where(w), "40,0,0 sel 0-5");
    reported.clear();
    AUIWndSetSearchText(w, "(row", AUISearchRegExp);
    EXPECT_FALSE(AUIWndSearch(w, 1, true));
    EXPECT_FALSE(reported.empty());
}

TEST_F(AuiSearch, ForwardBackwardAndWrapping) {
    rows.clear();
    for (int i = 0; i < 200; ++i) rows.push_back({"row " + std::to_string(i), i == 150 ? "needle needle" : "hay"});
    AUIWindow *w = Open(true);
    ASSERT_NE(w, nullptr);
    AUIWndSetSearchText(w, "needle", 0);
    // Forward from the top: far below, scrolled into view.
    ASSERT_TRUE(AUIWndSearch(w, 1, true));
    EXPECT_EQ(Where(w), "150,1,0 sel 0-5");
    EXPECT_LE(w->topRow, 150);
    EXPECT_GT(w->topRow + w->visibleRows, 150);
    // Two matches in one piece: the next search lands on the second.
    ASSERT_TRUE(AUIWndSearch(w, 1, false));
    EXPECT_EQ(Where(w), "150,1,7 sel 7-12");
    EXPECT_STREQ(AUIStatusText(), "");
    // The only other match is above: the search wraps round and says so.
    ASSERT_TRUE(AUIWndSearch(w, 1, false));
    EXPECT_EQ(Where(w), "150,1,0 sel 0-5");
    EXPECT_STREQ(AUIStatusText(), "Search Wrapped");
    ASSERT_TRUE(AUIWndSearch(w, -1, false));
    EXPECT_EQ(Where(w), "150,1,7 sel 7-12");
    // Case: an ignore-case search finds "ROW 7"'s row; a plain one does not.
    AUIWndSetSearchText(w, "ROW 7", 0);
    EXPECT_FALSE(AUIWndSearch(w, 1, true));
    EXPECT_STREQ(AUIStatusText(), "Not Found");
    EXPECT_EQ(bells, 1);
    AUIWndSetSearchText(w, "ROW 7", AUISearchIgnoreCase);
    ASSERT_TRUE(AUIWndSearch(w, 1, true));
    EXPECT_EQ(Where(w), "7,0,0 sel 0-4");
}

TEST_F(AuiSearch, TheEndsOfAWindowThatDoesNotWrap) {
    rows = {{"one"}, {"two"}, {"three"}};
    AUIWindow *w = Open(false);
    ASSERT_NE(w, nullptr);
    AUIWndSetCurrent(w, 0, 0);
    AUIWndSetSearchText(w, "t", 0);
    EXPECT_FALSE(AUIWndSearch(w, -1, false));
    EXPECT_STREQ(AUIStatusText(), "Top of Window Reached");
    AUIWndSetCurrent(w, 2, 0);
    EXPECT_FALSE(AUIWndSearch(w, 1, false));
    EXPECT_STREQ(AUIStatusText(), "End of Window Reached");
    EXPECT_EQ(bells, 2);
    EXPECT_FALSE(AUIWndSearch(w, 0, false));
}

TEST_F(AuiSearch, TypeAheadMatchesPrefixesWithoutCase) {
    rows = {{"Alpha"}, {"abc"}, {"Abd"}};
    AUIWindow *w = Open(true);
    ASSERT_NE(w, nullptr);
    auto type = [w](int key) {
        GUIKeyRecord k{static_cast<uint16_t>(key), 0};
        AUIWindowEventProc(w->gui, GUIEventKeyDown, &k);
        AUIWindowEventProc(w->gui, GUIEventKeyUp, &k);
    };
    AUITypeAheadStart(w, 0);
    type('a');
    type('b');
    EXPECT_EQ(Where(w), "1,0,0 sel 0-1");
    EXPECT_EQ(w->typeAheadLength, 2);
    type('d');
    EXPECT_EQ(Where(w), "2,0,0 sel 0-2");
    EXPECT_STREQ(AUIStatusText(), "Match Mode: Abd");
    type(8);
    EXPECT_EQ(Where(w), "1,0,0 sel 0-1");
    EXPECT_EQ(w->typeAheadLength, 2);
    // No row begins so: the bell, and the window stays where it was.
    type('x');
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(w->current.row, 1);
    // Any other event ends type-ahead.
    GUIKeyRecord down{336, 0};
    AUIWindowEventProc(w->gui, GUIEventKeyDown, &down);
    EXPECT_EQ(w->typeAheadLength, 0);
    EXPECT_FALSE(w->flags[1] & AUIF2TypeAhead);
}

}  // namespace

namespace {

// The selected text: a position widens to the word under it; a
// selection's both ends widen; other characters stand alone.
TEST_F(AuiSearch, SelectedTextIsWidenedToWords) {
    rows = {{"foo_bar+1", "next"}};
    AUIWindow *w = Open(true);
    ASSERT_NE(w, nullptr);
    w->flags[1] |= AUIF2Columns;
    w->flags[0] &= static_cast<uint8_t>(~AUIF1SelectionAsIs);
    struct Case {
        int from, to;  // columns of piece 0; -1: no selection, the cursor at "to"
        const char *text;
    } const cases[] = {{-1, 4, "foo_bar"}, {-1, 7, "+"}, {5, 8, "foo_bar+1"}, {-1, 8, "1"}};
    for (const Case &c : cases) {
        AUIWndNoSelect(w);
        w->current = AUIPosition{0, 0, c.to};
        if (c.from >= 0) {
            w->selStart = AUIPosition{0, 0, c.from};
            w->selEnd = AUIPosition{0, 0, c.to};
        }
        EXPECT_STREQ(AUIWndSelectedText(w), c.text) << c.from << " " << c.to;
    }
    // Across pieces: one blank between their parts, each end widened.
    w->selStart = AUIPosition{0, 0, 8};
    w->selEnd = AUIPosition{0, 1, 1};
    EXPECT_STREQ(AUIWndSelectedText(w), "1 next");
    // Without a selection or a cursor: empty.
    AUIWndNoSelect(w);
    w->flags[1] &= static_cast<uint8_t>(~AUIF2Columns);
    EXPECT_STREQ(AUIWndSelectedText(w), "");
}

}  // namespace

#include "aui/aui_dialogs.h"

namespace {

int deepest = 0;
bool parent_when_full = true;

bool Nest(GUIWindow *dialog, int event, void *, void *) {
    if (event != GUIEventDialogInitialised) return true;
    static const GUIControlInfo button[] = {
        {GUIControlDefaultButton, "OK", {30102, 30001, 30108, 30001}, nullptr, 0, 0x06, 1}};
    deepest = std::max(deepest, AUIDlgDepth());
    if (AUIDlgDepth() < kAUIDialogDepth) AUIDlgOpen("nested", 3, 20, button, 1, Nest, nullptr);
    else parent_when_full = AUIDlgParent() != nullptr;
    GUICloseDialog(dialog);
    return true;
}

// Dialogs nest five deep; with five open there is no parent for a sixth,
// and the stack empties again as they close.
TEST_F(AuiSearch, TheDialogStack) {
    EXPECT_EQ(AUIDlgParent(), AUIMainWindow()->gui);
    static const GUIControlInfo button[] = {
        {GUIControlDefaultButton, "OK", {30102, 30001, 30108, 30001}, nullptr, 0, 0x06, 1}};
    ASSERT_TRUE(AUIDlgOpen("outer", 3, 20, button, 1, Nest, nullptr));
    EXPECT_EQ(deepest, kAUIDialogDepth);
    EXPECT_FALSE(parent_when_full);
    EXPECT_EQ(AUIDlgDepth(), 0);
}

}  // namespace

namespace {

TEST_F(AuiSearch, ScreenPositionsAndColours) {
    rows = {{"abc", "defg"}};
    AUIWindow *w = Open(true);
    ASSERT_NE(w, nullptr);
    GUIPoint p = AUIWndScreenPosition(w, AUIPosition{0, 1, 2});
    EXPECT_EQ(p.x, 10 + 2 * w->cellWidth);  // piece 1 is indented 10 units
    EXPECT_EQ(p.y, 0);
    p = AUIWndScreenPosition(w, AUIPosition{AUINoRow, 0, 0});
    EXPECT_EQ(p.x, 0);
    GUIColourPair pairs[kAUIColourCount];
    for (auto &c : pairs) c = GUIColourPair{GUIBrightYellow, GUIBlack};
    AUIWndSetColours(w, kAUIColourCount, pairs);
    EXPECT_EQ(w->gui->colours[kAUIPieceColour], GUIPairAttr(GUIBrightYellow, GUIBlack));
}

}  // namespace

#include "aui/aui_search_dialog.h"

namespace {

// The search dialogs from their resources: the text typed is the window's
// search text and goes into the history.
TEST_F(AuiSearch, TheSearchDialogsKeepTheTextAndItsHistory) {
    AUIHistoryBuffer *h = AUIHistoryCreate();
    Type("needle\r");
    const char *text = nullptr;
    ASSERT_TRUE(AUIDlgSearchAll(h, &text));
    EXPECT_STREQ(text, "needle");
    char recalled[32];
    AUIHistoryNewer(h, recalled, sizeof recalled);
    AUIHistoryAdd(h, "other");
    ASSERT_TRUE(AUIHistoryOlder(h, recalled, sizeof recalled));
    EXPECT_STREQ(recalled, "needle");
    // Cancel (Escape) leaves the text as it was.
    Type("\x1b");
    EXPECT_FALSE(AUIDlgSearchAll(h, &text));
    EXPECT_STREQ(AUIMainWindow()->searchText, "needle");
    // The Next/Previous form on a list window: Up takes the older entry.
    rows = {{"a"}};
    AUIWindow *w = Open(true);
    AUISearchDlgState state{w, 0, h, 0};
    Type("\x1b[A\r");
    EXPECT_EQ(AUIDlgSearch(&state), 1);
    EXPECT_STREQ(w->searchText, "needle");
    AUIHistoryDestroy(h);
}

}  // namespace
