// The windowed build's lead-byte table from a test of lead bytes, and from
// the host's locale.
#include <gtest/gtest.h>

#include "gui/windows/gui_win_lead_bytes.h"

namespace {

// Shift-JIS lead bytes.
bool ShiftJisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool NoLead(uint8_t) { return false; }

TEST(GUIWinLeadBytes, TwoForEachLeadByteAndTheFlagWithThem) {
    uint8_t table[kGUIWinByteValues];
    bool on = true;
    GUIWinLeadByteTable(NoLead, table, &on);
    EXPECT_FALSE(on);
    for (int b = 0; b < kGUIWinByteValues; ++b) ASSERT_EQ(table[b], 1) << b;

    GUIWinLeadByteTable(ShiftJisLead, table, &on);
    EXPECT_TRUE(on);
    struct Case {
        uint8_t byte;
        int bytes;
    };
    const Case cases[] = {{0x00, 1}, {'A', 1}, {0x80, 1}, {0x81, 2}, {0x9F, 2}, {0xA0, 1},
                          {0xDF, 1}, {0xE0, 2}, {0xFC, 2}, {0xFD, 1}, {0xFF, 1}};
    for (const Case &c : cases) EXPECT_EQ(table[c.byte], c.bytes) << int(c.byte);
}

// The tests run in the C locale: single bytes only.
TEST(GUIWinLeadBytes, TheCLocaleHasNone) {
    EXPECT_FALSE(GUIDoubleByteOnWin());
    EXPECT_EQ(GUICharBytesWin(0x81), 1);
    EXPECT_EQ(GUICharBytesWin(0xE3), 1);
}

}  // namespace
