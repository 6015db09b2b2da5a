// The cursor keys at the edge of a class that builds only the rows in view
// (no row count; its rows are numbered from the top of the window, as the
// disassembly does): with the window's cursor-scroll flag they scroll a row.
#include <string>

#include "aui/tests/aui_fixture.h"

namespace {

// The window shows items first, first + 1, ...; scrolling moves first (not
// below 0) and answers how far it moved.
int first = 0;
std::string texts[16];
int Rows(const AUIWindow *w) { return w->visibleRows - w->titleRows; }
bool ItemLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    if (row < 0 || row >= Rows(w) || piece > 0) return false;
    texts[row] = "item " + std::to_string(first + row);
    out->text = texts[row].c_str();
    out->flags = AUIPieceSelectable;
    return true;
}
int ItemScroll(AUIWindow *w, int rows) {
    if (rows >= Rows(w) || first + rows < 0) return 0;
    first += rows;
    return rows;
}
const AUIWindowInfo kItems = {
    AUIBasicEvent, AUIDefaultRefresh, ItemLine, AUIDefaultMenuItem, ItemScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, AUIDefaultNumRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
};

class AuiCursorScroll : public AuiTest {};

TEST_F(AuiCursorScroll, CursorKeysAtTheEdgeScrollOnlyWhenTheWindowAsks) {
    struct Case {
        const char *what;
        bool flag;
        int start, row;
        bool up;
        bool moved;
        int first_after;
    };
    const Case cases[] = {
        {"Up at the top", true, 5, 0, true, true, 4},
        {"Down at the bottom", true, 5, -1, false, true, 6},
        {"Up at the top, nothing above", true, 0, 0, true, false, 0},
        {"Up at the top without the flag", false, 5, 0, true, false, 5},
        {"Down at the bottom without the flag", false, 5, -1, false, false, 5},
        {"Up inside the rows", true, 5, 2, true, true, 5},
    };
    for (const Case &c : cases) {
        first = c.start;
        AUIWindow *w = Open(&kItems, GUIRect{0, 0, 30, 8});
        ASSERT_NE(w, nullptr);
        if (c.flag) w->flags[1] |= AUIF2CursorScrolls;
        int row = c.row < 0 ? Rows(w) - 1 : c.row;
        AUIWndSetCurrent(w, row, 0);
        bool moved = c.up ? AUIWndCursorUp(w) : AUIWndCursorDown(w);
        EXPECT_EQ(moved, c.moved) << c.what;
        EXPECT_EQ(first, c.first_after) << c.what;
        // At the edge the current row stays the window's edge row, now on
        // the item that came into view.
        int expected = c.row == 2 ? 1 : row;
        EXPECT_EQ(w->current.row, expected) << c.what;
        AUIWndClose(w);
    }
}

}  // namespace
