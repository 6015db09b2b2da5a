// The piece cache: a caching window asks its class once per piece, keeps
// its own copy of the text, forgets by window, row and piece, reuses its
// entries in turn when full, and is not used while painting.
#include <string>

#include "aui/aui_piece_cache.h"
#include "aui/tests/aui_fixture.h"

namespace {

int get_lines = 0;
std::string generation = "a";
char buffer[32];

bool GetLine(AUIWindow *, int row, int piece, AUIPiece *out) {
    ++get_lines;
    if (row < 0 || row >= 500 || piece > 1) return false;
    std::snprintf(buffer, sizeof buffer, "%s%d.%d", generation.c_str(), row, piece);
    out->text = buffer;
    out->indent = static_cast<int16_t>(piece * 10);
    return true;
}
int NumRows(AUIWindow *) { return 500; }

const AUIWindowInfo kInfo = {
    AUIBasicEvent, AUIDefaultRefresh, GetLine, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, NumRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
};

class AuiPieceCache : public AuiTest {
protected:
    void TearDown() override {
        AuiTest::TearDown();
        generation = "a";
    }
    static std::string Fetch(AUIWindow *w, int row, int piece) {
        AUIPiece p;
        return AUIWndGetPieceAbs(w, row, piece, &p) ? std::string(p.text, p.length) : "-";
    }
};

TEST_F(AuiPieceCache, OneCallPerPieceAndAPrivateCopy) {
    AUIWindow *w = Open(&kInfo, GUIRect{0, 0, 30, 8});
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(AUIWndSetCaching(w, true));
    get_lines = 0;
    EXPECT_EQ(Fetch(w, 3, 1), "a3.1");
    EXPECT_EQ(Fetch(w, 4, 0), "a4.0");
    generation = "b";
    // Served from the copies although the class's buffer changed.
    EXPECT_EQ(Fetch(w, 3, 1), "a3.1");
    EXPECT_EQ(get_lines, 2);
    // A missing piece is asked for every time, and not stored.
    EXPECT_EQ(Fetch(w, 3, 2), "-");
    EXPECT_EQ(Fetch(w, 3, 2), "-");
    EXPECT_EQ(get_lines, 4);

    // Forgetting by piece, by row and by window.
    EXPECT_EQ(Fetch(w, 4, 1), "b4.1");
    AUIPieceCacheForget(w, 3, 0);
    EXPECT_EQ(Fetch(w, 3, 1), "a3.1");
    AUIPieceCacheForget(w, 3, AUINoPiece);
    EXPECT_EQ(Fetch(w, 3, 1), "b3.1");
    EXPECT_EQ(Fetch(w, 4, 0), "a4.0");
    AUIPieceCacheForget(w, AUINoRow, 0);
    EXPECT_EQ(Fetch(w, 4, 0), "b4.0");
    EXPECT_EQ(Fetch(w, 4, 1), "b4.1");
    generation = "c";
    AUIWndRefresh(w);
    EXPECT_EQ(Fetch(w, 4, 1), "c4.1");

    // Switching caching off forgets the window's pieces.
    EXPECT_TRUE(AUIWndSetCaching(w, false));
    AUIPiece p;
    EXPECT_FALSE(AUIPieceCacheLookup(w, 4, 1, &p));
}

TEST_F(AuiPieceCache, AFullCacheReusesItsEntriesInTurn) {
    AUIWindow *w = Open(&kInfo, GUIRect{0, 0, 30, 8});
    ASSERT_NE(w, nullptr);
    AUIWndSetCaching(w, true);
    AUIPiece p;
    for (int r = 0; r < kAUIPieceCacheEntries; ++r) AUIWndGetPieceAbs(w, 100 + r, 0, &p);
    // Every entry is in use: the next store takes the first, then the second.
    AUIWndGetPieceAbs(w, 400, 0, &p);
    EXPECT_FALSE(AUIPieceCacheLookup(w, 100, 0, &p));
    EXPECT_TRUE(AUIPieceCacheLookup(w, 101, 0, &p));
    AUIWndGetPieceAbs(w, 401, 0, &p);
    EXPECT_FALSE(AUIPieceCacheLookup(w, 101, 0, &p));
    EXPECT_TRUE(AUIPieceCacheLookup(w, 199, 0, &p));
    EXPECT_TRUE(AUIPieceCacheLookup(w, 400, 0, &p));
    EXPECT_STREQ(p.text, "a400.0");
    // Storing a key that is there replaces its entry in place.
    AUIPiece other{"other", kAUIPieceColour, 0, 0, AUIPieceSelectable, 5, ""};
    AUIPieceCacheStore(w, 199, 0, other);
    EXPECT_TRUE(AUIPieceCacheLookup(w, 102, 0, &p));
    EXPECT_TRUE(AUIPieceCacheLookup(w, 199, 0, &p));
    EXPECT_STREQ(p.text, "other");
}

TEST_F(AuiPieceCache, PaintingAsksTheClassAndAClosedWindowLeavesNothing) {
    AUIWindow *w = Open(&kInfo, GUIRect{0, 0, 30, 8});
    ASSERT_NE(w, nullptr);
    AUIWndSetCaching(w, true);
    AUIPiece p;
    AUIWndGetPieceAbs(w, 0, 0, &p);
    generation = "b";
    AUIWndRepaintNow(w);
    EXPECT_EQ(Text(w, 0, 0, 4), "b0.0");
    EXPECT_TRUE(w->flags[2] & AUIF3Cache);
    AUIWndGetPieceAbs(w, 0, 0, &p);
    AUIWndClose(w);
    EXPECT_FALSE(AUIPieceCacheLookup(w, 0, 0, &p));
}

}  // namespace

// A drawn piece's length is its width on the screen: storing a hot spot
// whose text is just its glyph number copies that byte, never `length`
// bytes from a shorter text (the debugger's glyph texts are two bytes).
TEST_F(AuiPieceCache, DrawnPiecesKeepWhatTheirTextHoldsNotTheirWidth) {
    AUIWindow *w = Open(&kInfo, GUIRect{0, 0, 30, 8});
    ASSERT_NE(w, nullptr);
    static const char glyph[2] = {4, '\0'};
    AUIPiece hot{};
    hot.text = glyph;
    hot.flags = AUIPieceHotSpot;
    hot.length = 24;
    AUIPieceCacheStore(w, 7, 0, hot);
    AUIPiece corner{};
    corner.text = "";
    corner.flags = AUIPieceCorner;
    corner.length = 24;
    AUIPieceCacheStore(w, 7, 1, corner);
    AUIPiece got{};
    ASSERT_TRUE(AUIPieceCacheLookup(w, 7, 0, &got));
    EXPECT_EQ(got.text[0], 4);
    EXPECT_EQ(got.length, 24);
    ASSERT_TRUE(AUIPieceCacheLookup(w, 7, 1, &got));
    EXPECT_EQ(got.flags, AUIPieceCorner);
    AUIPieceCacheForgetWindow(w);
}
