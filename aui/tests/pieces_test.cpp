// Pieces that are drawn rather than written: rules, vertical rules, tree
// connectors, hot spots and bars, beside text pieces and their colours;
// and rows wider than the window, scrolled sideways.
#include <string>
#include <vector>

#include "aui/tests/aui_fixture.h"
#include "gui/gui_events.h"
#include "gui/gui_scroll.h"
#include "gui/gui_frame.h"
#include "gui/gui_services.h"

namespace {

std::vector<std::vector<AUIPiece>> rows;

bool GetLine(AUIWindow *, int row, int piece, AUIPiece *out) {
    if (row < 0 || row >= static_cast<int>(rows.size()) || piece >= static_cast<int>(rows[row].size())) return false;
    *out = rows[static_cast<size_t>(row)][static_cast<size_t>(piece)];
    return true;
}
int NumRows(AUIWindow *) { return static_cast<int>(rows.size()); }

const AUIWindowInfo kInfo = {
    AUIBasicEvent, AUIDefaultRefresh, GetLine, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, NumRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
};

AUIPiece Piece(const char *text, int16_t indent, uint16_t flags, int16_t extent = 0, uint8_t colour = kAUIPieceColour,
               uint16_t length = 0) {
    return AUIPiece{text, colour, indent, extent, flags, length, ""};
}

std::string Chars(std::initializer_list<int> entries) {
    std::string s;
    for (int e : entries) s += static_cast<char>(GUIDrawingChar(e));
    return s;
}

class AuiPieces : public AuiTest {};

TEST_F(AuiPieces, RulesConnectorsHotSpotsAndBarsAreDrawnInTheirCells) {
    const GUIHotSpotSource spots[] = {{0, "[+]"}, {0, "[-]"}};
    ASSERT_TRUE(GUIHotSpotTableSet(2, spots));
    static const char kSecond[] = {2, 0};
    static const AUIBarRecord one{AUIBarFlat, 12, 0, 0, 0};
    static const AUIBarRecord two{AUIBarShadowed, 12, 11, 2, AUIBarTwo};
    static const AUIBarRecord lit{AUIBarFlat, 12, 0, 0, AUIBarHighlight};
    rows = {
        {Piece("ab", 0, AUIPieceSelectable), Piece("", 3, AUIPieceRule, 4), Piece("", 8, AUIPieceVerticalRule),
         Piece("", 10, AUIPieceCorner), Piece("", 13, AUIPieceTee), Piece(kSecond, 16, AUIPieceHotSpot, 0, 13, 1)},
        {Piece(reinterpret_cast<const char *>(&one), 0, AUIPieceBar, 5),
         Piece(reinterpret_cast<const char *>(&two), 6, AUIPieceBar, 6),
         Piece(reinterpret_cast<const char *>(&lit), 13, AUIPieceBar, 2)},
        // A rule open to the right runs to the end of the row; a bar
        // without its record draws nothing.
        {Piece("x", 0, 0), Piece("", 2, AUIPieceRule, -1), Piece("", 4, AUIPieceBar, 3)},
    };
    AUIWindow *w = Open(&kInfo, GUIRect{0, 0, 32, 6});
    ASSERT_NE(w, nullptr);
    AUIWndRepaintNow(w);
    std::string h = Chars({30});
    std::string rule = h + h + h + h;
    EXPECT_EQ(Text(w, 0, 0, 20), "ab " + rule + " " + std::string(1, static_cast<char>(GUIFrameChar(GUICharVertical))) +
                                     " " + Chars({29, 30}) + " " + Chars({37, 30}) + " [-] ");
    EXPECT_EQ(Attr(w, 0, 17), w->gui->colours[13]);
    std::string bar(1, static_cast<char>(GUIFrameChar(GUICharUpperHalf)));
    EXPECT_EQ(Text(w, 1, 0, 16), bar + bar + bar + bar + bar + " " + bar + bar + bar + bar + bar + bar + " " + bar + bar + " ");
    EXPECT_EQ(Attr(w, 1, 4), w->gui->colours[12]);
    // Two bars: extent less the second length, then the second length.
    EXPECT_EQ(Attr(w, 1, 9), w->gui->colours[12]);
    EXPECT_EQ(Attr(w, 1, 10), w->gui->colours[11]);
    EXPECT_EQ(Attr(w, 1, 11), w->gui->colours[11]);
    // A highlighted bar takes the background colour.
    EXPECT_EQ(Attr(w, 1, 13), w->gui->colours[5]);
    int width = w->gui->use.width;
    std::string open;
    for (int i = 2; i < width; ++i) open += h;
    EXPECT_EQ(Text(w, 2, 0, width), "x " + open);
    // The widest right edge is the content width: the hot spot's, as a
    // piece open to the right widens nothing.
    EXPECT_EQ(w->contentWidth, 19);
    GUIHotSpotTableSet(0, nullptr);
}

TEST_F(AuiPieces, ColoursOfTheFirstAndThePreviousPiece) {
    rows = {{Piece("red", 0, 0, 0, 10), Piece("p", 4, 0, 0, 12), Piece("f", 6, AUIPieceColourOfFirst),
             Piece("q", 8, AUIPieceColourOfPrevious)}};
    AUIWindow *w = Open(&kInfo, GUIRect{0, 0, 20, 4});
    ASSERT_NE(w, nullptr);
    AUIWndRepaintNow(w);
    EXPECT_EQ(Attr(w, 0, 6), w->gui->colours[10]);
    EXPECT_EQ(Attr(w, 0, 8), w->gui->colours[10]);
}

TEST_F(AuiPieces, WideRowsScrollSidewaysToShowTheCurrentPiece) {
    static int lefts = 0;
    lefts = 0;
    static const AUIWindowInfo kCounting = {
        [](AUIWindow *w, int event, void *param) {
            if (event == GUIEventColumnLeft) ++lefts;
            return AUIBasicEvent(w, event, param);
        },
        AUIDefaultRefresh, GetLine, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
        AUIDefaultModify, NumRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
    };
    rows = {{Piece("a", 0, AUIPieceSelectable), Piece("far", 50, AUIPieceSelectable)}, {Piece("b", 0, AUIPieceSelectable)}};
    AUIWindow *w = Open(&kCounting, GUIRect{0, 0, 30, 6}, 0, GUIScrollHorizontal | GUIScrollVertical);
    ASSERT_NE(w, nullptr);
    // Measuring finds the widest row without drawing.
    AUIWndMeasureWidth(w);
    EXPECT_EQ(w->contentWidth, 53);
    EXPECT_EQ(GUIHBarTotal(w->gui), 53);
    AUIWndRepaintNow(w);
    int width = w->gui->use.width;
    AUIWndSetCurrent(w, 0, 1);
    AUIUpdateWindows();
    EXPECT_EQ(GUIHBarPos(w->gui), 53 - width);
    EXPECT_EQ(Text(w, 0, 50 - (53 - width), 3), "far");
    EXPECT_EQ(Text(w, 1, 0, 1), " ");
    // Back to the first piece: the window shows the left edge again.
    EXPECT_TRUE(AUIWndCursorLeft(w));
    AUIUpdateWindows();
    EXPECT_EQ(GUIHBarPos(w->gui), 0);
    EXPECT_EQ(Text(w, 1, 0, 1), "b");
    EXPECT_FALSE(AUIWndCursorLeft(w));
    EXPECT_EQ(lefts, 1);
    // Scrolled by the user so that the current piece is out of sight, the
    // window has no current piece.
    GUISetHBarPos(w->gui, 20);
    GUISendEvent(w->gui, GUIEventScrolledHorizontally, nullptr);
    EXPECT_FALSE(AUIWndHasCurrent(w));
}

}  // namespace
