// Repaints collected per window: pieces of one row share its repaint, rows
// beyond the slots give the whole window, and a pass paints only the rows
// asked for.
#include <utility>
#include <vector>

#include "aui/tests/aui_fixture.h"

namespace {

bool Cells(AUIWindow *, int row, int piece, AUIPiece *out) {
    if (row < 0 || row > 9 || piece > 3) return false;
    out->text = "ab";
    out->indent = static_cast<int16_t>(piece * 3);
    return true;
}
int TenRows(AUIWindow *) { return 10; }
const AUIWindowInfo kGrid = {
    AUIBasicEvent, AUIDefaultRefresh, Cells, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, TenRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
};

class AuiRepaintSlots : public AuiTest {
protected:
    void SetUp() override {
        AuiTest::SetUp();
        w_ = Open(&kGrid, GUIRect{0, 0, 30, 12});
        ASSERT_NE(w_, nullptr);
        AUIUpdateWindows();
        w_->paintedRows = 0;
    }
    unsigned Pass() {
        w_->paintedRows = 0;
        AUIUpdateWindows();
        return w_->paintedRows;
    }
    AUIWindow *w_ = nullptr;
};

TEST_F(AuiRepaintSlots, APassPaintsTheRowsAskedForAndNothingElse) {
    EXPECT_EQ(Pass(), 0u);
    AUIWndDirtyRow(w_, 2);
    AUIWndDirtyPiece(w_, 5, 1);
    AUIWndDirtyPiece(w_, 5, 3);
    EXPECT_EQ(Pass(), 2u);
    EXPECT_EQ(Pass(), 0u);
    AUIWndDirty(w_);
    EXPECT_EQ(Pass(), static_cast<unsigned>(w_->visibleRows));
}

// The rows of a pass are painted while the screen is held, so that they
// reach it together.
TEST_F(AuiRepaintSlots, APassPaintsWhileTheScreenIsHeld) {
    static std::vector<std::pair<bool, unsigned>> holds;
    static AUIWindow *window;
    holds.clear();
    window = w_;
    AUIServices s{};
    s.holdScreen = [](bool hold) {
        holds.emplace_back(hold, window->paintedRows);
        return false;
    };
    AUISetServices(s);
    AUIWndDirtyRow(w_, 1);
    AUIWndDirtyRow(w_, 8);
    EXPECT_EQ(Pass(), 2u);
    EXPECT_EQ(holds, (std::vector<std::pair<bool, unsigned>>{{true, 0}, {false, 2}}));
    // (the windows are destroyed after the test, with passes of their own)
    AUISetServices(AUIServices{});
}

TEST_F(AuiRepaintSlots, PiecesOfFewRowsNeverCostTheWholeWindow) {
    // Four pieces in each of four rows: more requests than slots.
    for (int row : {0, 3, 6, 9})
        for (int piece = 0; piece < 4; ++piece) AUIWndDirtyPiece(w_, row, piece);
    EXPECT_FALSE(w_->flags[3] & AUIF4FullRepaint);
    EXPECT_EQ(Pass(), 4u);
}

TEST_F(AuiRepaintSlots, ASeventhRowMarksTheWholeWindow) {
    for (int row = 0; row < 6; ++row) AUIWndDirtyPiece(w_, row, 1);
    EXPECT_FALSE(w_->flags[3] & AUIF4FullRepaint);
    // A row that has a slot widens it to the whole row.
    AUIWndDirtyPiece(w_, 4, 2);
    EXPECT_FALSE(w_->flags[3] & AUIF4FullRepaint);
    AUIWndDirtyPiece(w_, 7, 1);
    EXPECT_TRUE(w_->flags[3] & AUIF4FullRepaint);
    EXPECT_EQ(Pass(), static_cast<unsigned>(w_->visibleRows));
}

}  // namespace
