// The mouse on list windows: the hit test's rules (text, glyphs, pieces
// the mouse cannot point into, pieces open to the row's end, selection
// mode), a selection made by dragging, and button pieces that act only
// when released on themselves.
#include <string>
#include <vector>

#include "aui/aui_mouse.h"
#include "aui/aui_popup.h"
#include "aui/tests/aui_fixture.h"
#include "gui/gui_events.h"
#include "gui/gui_services.h"

namespace {

std::vector<std::vector<AUIPiece>> rows;
std::vector<std::string> modified;

bool GetLine(AUIWindow *, int row, int piece, AUIPiece *out) {
    if (row < 0 || row >= static_cast<int>(rows.size()) || piece >= static_cast<int>(rows[row].size())) return false;
    *out = rows[static_cast<size_t>(row)][static_cast<size_t>(piece)];
    return true;
}
int NumRows(AUIWindow *) { return static_cast<int>(rows.size()); }
void Modify(AUIWindow *, int row, int piece) { modified.push_back(std::to_string(row) + "," + std::to_string(piece)); }

const AUIWindowInfo kInfo = {
    AUIBasicEvent, AUIDefaultRefresh, GetLine, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    Modify, NumRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
};

AUIPiece Piece(const char *text, int16_t indent, uint16_t flags, int16_t extent = 0, const char *hint = "") {
    return AUIPiece{text, kAUIPieceColour, indent, extent, flags, 0, hint};
}

std::string Where(bool hit, const AUIPosition &p) {
    return hit ? std::to_string(p.row) + "," + std::to_string(p.piece) + "," + std::to_string(p.column) : "none";
}

class AuiMouse : public AuiTest {
protected:
    void TearDown() override {
        AuiTest::TearDown();
        GUIHotSpotTableSet(0, nullptr);
        modified.clear();
    }
    static void Send(AUIWindow *w, int event, int x, int y) {
        GUIPoint point{static_cast<int16_t>(x), static_cast<int16_t>(y)};
        GUISendEvent(w->gui, event, &point);
    }
};

TEST_F(AuiMouse, TheHitTestRules) {
    const GUIHotSpotSource spots[] = {{0, "[+]"}};
    ASSERT_TRUE(GUIHotSpotTableSet(1, spots));
    static const char kGlyph[] = {1, 0};
    constexpr uint16_t S = AUIPieceSelectable;
    rows = {
        {Piece("abc", 0, S), Piece("de", 5, S | AUIPieceNoMouse), Piece(kGlyph, 8, AUIPieceHotSpot)},
        {Piece("open", 0, S, -1), Piece("xy", 6, S)},
    };
    AUIWindow *w = Open(&kInfo, GUIRect{0, 0, 30, 6});
    ASSERT_NE(w, nullptr);
    struct Case {
        int x, row;
        bool selection;
        const char *want;
    } const cases[] = {
        {1, 0, false, "0,0,1"},
        {3, 0, false, "none"},   // past a text that does not run to the row's end
        {3, 0, true, "0,0,2"},   // ... which a selection point takes
        {5, 0, false, "none"},   // the mouse cannot point into it
        {9, 0, false, "0,2,0"},  // the glyph
        {9, 0, true, "0,1,1"},   // passed over when selecting
        {-4, 0, false, "0,0,0"}, // negative is 0
        {7, 1, false, "1,0,1"},  // an open piece takes the clicks of the row
        {20, 1, false, "1,0,3"},
        {7, 1, true, "1,1,1"},
        {1, 4, false, "none"},   // no row there
    };
    for (const Case &c : cases) {
        AUIPosition at;
        bool hit = AUIHitTestAt(w, GUIPoint{static_cast<int16_t>(c.x), static_cast<int16_t>(c.row)}, !c.selection,
                                AUINoRow, c.selection, &at);
        EXPECT_EQ(Where(hit, at), c.want) << c.x << " row " << c.row << (c.selection ? " selecting" : "");
    }
    // Without the window's leave, a selection cannot begin inside a selectable piece.
    w->flags[0] &= static_cast<uint8_t>(~AUIF1SelectInside);
    AUIPosition at;
    EXPECT_FALSE(AUIHitTestAt(w, GUIPoint{1, 0}, false, AUINoRow, true, &at));
}

TEST_F(AuiMouse, DraggingSelectsFromThePressToThePointer) {
    rows = {{Piece("first", 0, 0), Piece("row", 6, 0)}, {Piece("second", 0, 0)}, {Piece("third", 0, 0)}};
    AUIWindow *w = Open(&kInfo, GUIRect{0, 0, 30, 6});
    ASSERT_NE(w, nullptr);
    w->flags[0] |= AUIF1PressSelects;
    AUIWndRepaintNow(w);
    Send(w, GUIEventLeftDown, 2, 0);
    Send(w, GUIEventMouseMoved, 7, 0);
    EXPECT_EQ(Where(true, w->selEnd), "0,1,1");
    Send(w, GUIEventMouseMoved, 3, 1);
    Send(w, GUIEventLeftUp, 3, 1);
    EXPECT_EQ(Where(true, w->selStart), "0,0,2");
    EXPECT_EQ(Where(true, w->selEnd), "1,0,3");
    uint8_t selected = w->gui->colours[kAUISelectionColour], plain = w->gui->colours[kAUIPieceColour];
    EXPECT_EQ(Attr(w, 0, 1), plain);
    EXPECT_EQ(Attr(w, 0, 2), selected);
    EXPECT_EQ(Attr(w, 0, 7), selected);
    EXPECT_EQ(Attr(w, 1, 3), selected);
    EXPECT_EQ(Attr(w, 1, 4), plain);
    // Moves after the release select nothing more.
    Send(w, GUIEventMouseMoved, 4, 2);
    EXPECT_EQ(Where(true, w->selEnd), "1,0,3");
    // The selected text runs over both rows as it stands.
    w->flags[0] |= AUIF1SelectionAsIs;
    AUIWndSelectedText(w);
    EXPECT_STREQ(w->selectedText, "rst row seco");
}

TEST_F(AuiMouse, DraggingPastTheBottomScrollsAndSelectsOn) {
    static std::vector<std::string> texts;
    texts.clear();
    rows.clear();
    for (int i = 0; i < 30; ++i) texts.push_back("row" + std::to_string(i));
    for (const std::string &t : texts) rows.push_back({Piece(t.c_str(), 0, 0)});
    AUIWindow *w = Open(&kInfo, GUIRect{0, 0, 30, 8});
    ASSERT_NE(w, nullptr);
    w->flags[0] |= AUIF1PressSelects;
    int last = w->visibleRows - 1;
    Send(w, GUIEventLeftDown, 1, 2);
    Send(w, GUIEventMouseMoved, 2, w->visibleRows + 3);
    Send(w, GUIEventMouseMoved, 2, w->visibleRows + 3);
    EXPECT_EQ(w->topRow, 2);
    EXPECT_EQ(Where(true, w->selStart), "2,0,1");
    EXPECT_EQ(Where(true, w->selEnd), std::to_string(last + 2) + ",0,2");
    // And back up past the top.
    for (int i = 0; i < 3; ++i) Send(w, GUIEventMouseMoved, 1, -1);
    EXPECT_EQ(w->topRow, 0);
    EXPECT_EQ(Where(true, w->selEnd), "0,0,1");
    Send(w, GUIEventLeftUp, 1, 0);
    EXPECT_EQ(Where(true, w->selStart), "2,0,1");
}

TEST_F(AuiMouse, AButtonActsWhenReleasedOnItself) {
    rows = {{Piece("[OK]", 2, AUIPieceButton, 0, "Take it"), Piece("text", 8, AUIPieceSelectable)}};
    AUIWindow *w = Open(&kInfo, GUIRect{0, 0, 30, 6});
    ASSERT_NE(w, nullptr);
    AUIWndRepaintNow(w);
    uint8_t pressed = w->gui->colours[kAUISelectionColour], plain = w->gui->colours[kAUIPieceColour];
    Send(w, GUIEventLeftDown, 3, 0);
    AUIUpdateWindows();
    EXPECT_EQ(Attr(w, 0, 3), pressed);
    // Off the button it looks released, and a release there does nothing.
    Send(w, GUIEventMouseMoved, 9, 0);
    EXPECT_EQ(Attr(w, 0, 3), plain);
    Send(w, GUIEventLeftUp, 9, 0);
    EXPECT_TRUE(modified.empty());
    EXPECT_FALSE(AUIWndHasCurrent(w));
    // Pressed, moved off and back, released on it: Modify once.
    Send(w, GUIEventLeftDown, 3, 0);
    Send(w, GUIEventMouseMoved, 9, 0);
    Send(w, GUIEventMouseMoved, 4, 0);
    EXPECT_EQ(Attr(w, 0, 3), pressed);
    Send(w, GUIEventLeftUp, 4, 0);
    EXPECT_EQ(modified, std::vector<std::string>{"0,0"});
    EXPECT_EQ(Attr(w, 0, 3), plain);
}

}  // namespace
