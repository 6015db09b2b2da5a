// The history ring: recall both ways, duplicates and empty texts, and
// texts longer than an entry's one-byte length.
#include <gtest/gtest.h>

#include <string>

#include "aui/aui_history.h"

namespace {

std::string Older(AUIHistoryBuffer *h, bool *ok) {
    char buf[300];
    *ok = AUIHistoryOlder(h, buf, sizeof buf);
    return buf;
}
std::string Newer(AUIHistoryBuffer *h, bool *ok) {
    char buf[300];
    *ok = AUIHistoryNewer(h, buf, sizeof buf);
    return buf;
}

TEST(AuiHistory, RecallsBothWays) {
    AUIHistoryBuffer *h = AUIHistoryCreate();
    for (const char *t : {"aa", "bb", "cc"}) AUIHistoryAdd(h, t);
    bool ok;
    EXPECT_EQ(Older(h, &ok), "bb");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Older(h, &ok), "aa");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Older(h, &ok), "");
    EXPECT_FALSE(ok);
    Older(h, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Newer(h, &ok), "aa");
    EXPECT_EQ(Newer(h, &ok), "bb");
    EXPECT_EQ(Newer(h, &ok), "cc");
    EXPECT_TRUE(ok);
    Newer(h, &ok);
    EXPECT_FALSE(ok);
    // Back from the newest: the one before it.
    EXPECT_EQ(Older(h, &ok), "bb");
    AUIHistoryDestroy(h);
}

TEST(AuiHistory, DuplicatesAndEmptyTextsAreNotStored) {
    AUIHistoryBuffer *h = AUIHistoryCreate();
    AUIHistoryAdd(h, "cc");
    AUIHistoryBuffer before = *h;
    AUIHistoryAdd(h, "cc");
    AUIHistoryAdd(h, "");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(h->ring), kAUIHistorySize),
              std::string(reinterpret_cast<char *>(before.ring), kAUIHistorySize));
    EXPECT_EQ(h->nextFree, before.nextFree);
    EXPECT_EQ(h->oldest, before.oldest);
    AUIHistoryDestroy(h);
}

// Texts longer than 255 are cut to an entry's length, and a ring written
// round many times still walks back over whole entries only.
TEST(AuiHistory, LongTextsAreCutAndTheRingStaysWhole) {
    AUIHistoryBuffer *h = AUIHistoryCreate();
    std::string last;
    for (int i = 0; i < 40; ++i) {
        last = std::string(static_cast<size_t>(100 + i * 3), static_cast<char>('a' + i % 26));
        AUIHistoryAdd(h, last.c_str());
    }
    bool ok;
    std::string prev = std::string(static_cast<size_t>(100 + 38 * 3), static_cast<char>('a' + 38 % 26)).substr(0, 255);
    EXPECT_EQ(Older(h, &ok), prev);
    EXPECT_TRUE(ok);
    // Walking back ends at the oldest entry kept, never in the middle of one.
    int walked = 0;
    std::string t;
    while ((t = Older(h, &ok)), ok) {
        EXPECT_EQ(t.find_first_not_of(t[0]), std::string::npos);
        ++walked;
    }
    EXPECT_LT(walked, 3);
    // A text over 255 characters keeps its first 255.
    AUIHistoryAdd(h, std::string(300, 'x').c_str());
    AUIHistoryAdd(h, "y");
    EXPECT_EQ(Older(h, &ok), std::string(255, 'x'));
    AUIHistoryDestroy(h);
}

}  // namespace
