// The log's line buffer: how texts are cut into lines, and the oldest line
// going once the sequence numbers span more than 30000, also when they wrap
// past 65535.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravik/windows/log_buffer.h"

namespace {

std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (size_t n = 0; n < LogLineCount(); ++n) lines.push_back(LogLineAt(n).text);
    return lines;
}

TEST(LogBuffer, TextsAreCutAtLineFeedsOnly) {
    struct Case {
        const char *text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\ntwo", {"one", "two"}},
        {"one\n", {"one"}},
        {"", {""}},
        {"\n", {""}},
        {"a\r\nb", {"a\r", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
    };
    for (const Case &c : cases) {
        FreeLog();
        LogText(c.text);
        EXPECT_EQ(Lines(), c.lines) << testing::PrintToString(c.text);
        for (size_t n = 0; n < LogLineCount(); ++n) EXPECT_EQ(LogLineAt(n).colour, kLogTextColour);
    }
}

int g_changes = 0;

TEST(LogBuffer, TheOldestLineGoesPastTheSpanAlsoWhenNumbersWrap) {
    FreeLog();
    SetLogChangedHook([] { ++g_changes; });
    // Three rounds of the span take the sequence numbers past 65535.
    for (int round = 0; round < 3; ++round) {
        for (unsigned n = 0; n <= kLogLineSpan; ++n) AppendLogLine("x", 1, kLogTextColour);
        EXPECT_EQ(LogLineCount(), kLogLineSpan + 1u);
    }
    g_changes = 0;
    AppendLogLine("newest", 6, 16);
    EXPECT_EQ(LogLineCount(), kLogLineSpan + 1u);
    EXPECT_EQ(g_changes, 2) << "one for the new line, one for the line dropped";
    LogLine last = LogLineAt(LogLineCount() - 1);
    EXPECT_EQ(std::string(last.text), "newest");
    EXPECT_EQ(last.colour, 16);
    EXPECT_EQ(static_cast<uint16_t>(last.sequence - LogLineAt(0).sequence), kLogLineSpan);

    while (ReleaseLogMemory()) {
    }
    EXPECT_EQ(LogLineCount(), 2u);
    SetLogChangedHook(nullptr);
    FreeLog();
}

}  // namespace
