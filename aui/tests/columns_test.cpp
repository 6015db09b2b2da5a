// Columns in double-byte text: characters are found from the start of the
// text (a trail byte may look like a lead byte), and the text cursor steps
// over whole characters.
#include <string>

#include "aui/aui_mouse.h"
#include "aui/tests/aui_fixture.h"
#include "aui/tests/rows_info.h"
#include "gui/gui_double_byte.h"

namespace {

const char kMixed[] = "a\x82\xA0" "b";  // a, one two-byte character, b
const char kLeadTrail[] = "\x82\x82" "b";  // the trail byte is a lead byte too

bool GetLine(AUIWindow *, int row, int piece, AUIPiece *out) {
    if (row != 0 || piece != 0) return false;
    out->text = kMixed;
    return true;
}
int NumRows(AUIWindow *) { return 1; }
const AUIWindowInfo kInfo = RowsInfo(GetLine, NumRows);

class AuiColumns : public AuiTest {
protected:
    void TearDown() override {
        GUISetLeadBytes(1, 0);
        AuiTest::TearDown();
    }
};

TEST_F(AuiColumns, CharacterStartsWithAndWithoutDoubleByteText) {
    struct Case {
        const char *text;
        int n;
        int last_within, previous, start_at;
    } const on[] = {
        {kMixed, 4, 3, 3, 4}, {kMixed, 3, 1, 1, 3}, {kMixed, 2, 0, 0, 1}, {kMixed, 1, 0, 0, 1},
        {kLeadTrail, 3, 2, 2, 3}, {kLeadTrail, 1, 0, 0, 0}, {"", 0, 0, 0, 0},
    };
    GUISetLeadBytes(0x81, 0x9F);
    EXPECT_TRUE(AUIDoubleByteOn());
    for (const Case &c : on) {
        EXPECT_EQ(AUILastCharStart(c.text, c.n), c.last_within) << c.n;
        EXPECT_EQ(AUIPrevCharStart(c.text, c.n), c.previous) << c.n;
        EXPECT_EQ(AUICharStartAt(c.text, c.n), c.start_at) << c.n;
    }
    EXPECT_EQ(AUICharBytesAt(kMixed, 1), 2);
    GUISetLeadBytes(1, 0);
    EXPECT_FALSE(AUIDoubleByteOn());
    EXPECT_EQ(AUILastCharStart(kMixed, 4), 3);
    EXPECT_EQ(AUIPrevCharStart(kMixed, 3), 2);
    EXPECT_EQ(AUICharBytesAt(kMixed, 1), 1);
}

TEST_F(AuiColumns, TheCursorStepsOverWholeCharacters) {
    GUISetLeadBytes(0x81, 0x9F);
    AUIWindow *w = Open(&kInfo, GUIRect{0, 0, 20, 4});
    ASSERT_NE(w, nullptr);
    w->flags[1] |= AUIF2Columns;
    AUIWndSetCurrent(w, 0, 0);
    std::string columns;
    for (int i = 0; i < 3; ++i) {
        AUIWndCursorRight(w);
        columns += std::to_string(w->current.column);
    }
    for (int i = 0; i < 3; ++i) {
        AUIWndCursorLeft(w);
        columns += std::to_string(w->current.column);
    }
    EXPECT_EQ(columns, "133100");
    // A point on a character's second byte is that character.
    AUIPosition at;
    ASSERT_TRUE(AUIHitTest(w, GUIPoint{2, 0}, &at));
    EXPECT_EQ(at.column, 1);
}

}  // namespace
