// Message texts, the language choice and the message list's line rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sampler/messages.h"

namespace {

// Checks how message text becomes list lines and how the environment picks the message language.
// Collect is installed as the sink and appends to the global g_lines, since it is handed nothing
// but the line. Texts are compared literally, so LoadMessages must run before a text is checked.
std::vector<std::string> g_lines;
void Collect(const std::string &line) { g_lines.push_back(line); }

// The destructor removes the sink even when a fatal assertion returns from the test early.
struct ListCapture {
    ListCapture() {
        g_lines.clear();
        SetMessageLineSink(Collect);
    }
    ~ListCapture() { SetMessageLineSink(nullptr); }
};

TEST(SamplerMessages, LinesOfTheMessageList) {
    LoadMessages(0);
    ListCapture capture;
    AddMessageLines("one\r\ntwo\n\nthree");
    EXPECT_EQ(g_lines, (std::vector<std::string>{"one", "two", "", "three"}));

    g_lines.clear();
    std::string long_line = std::string(300, 'a') + "Z";
    AddMessageLines(long_line.c_str());
    ASSERT_EQ(g_lines.size(), 1u);
    // The 301 bytes shrink to 255, and the line's last character survives at the end.
    EXPECT_EQ(g_lines[0], std::string(254, 'a') + "Z");

    // A cut through a three-byte character keeps whole characters only.
    g_lines.clear();
    std::string wide = "a";
    for (int i = 0; i < 100; ++i) wide += "\xe3\x81\x82";
    AddMessageLines(wide.c_str());
    ASSERT_EQ(g_lines.size(), 1u);
    // Here 1 + 83 * 3 + 3 = 253 bytes remain; one more character would make 256, over the 255 seen
    // above.
    EXPECT_EQ(g_lines[0], "a" + std::string(wide.substr(1, 83 * 3)) + "\xe3\x81\x82");

    g_lines.clear();
    ShowMessageId(kMsgTimerRate, 1);
    ShowMessageId(kMsgExecutionFinished, 2L, 5);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"Timer rate set to 1 ms", "Execution finished, total time=2.005 seconds"}));

    g_lines.clear();
    ShowUsage();
    ASSERT_GE(g_lines.size(), 8u);
    EXPECT_EQ(g_lines[0], "Open Kelmor Execution Sampler Version 1.6");
    EXPECT_EQ(g_lines[1], "Usage: setrow [options] program [program arguments]");
    // The parser accepts -c, but the usage text does not list it.
    for (const std::string &l : g_lines) EXPECT_EQ(l.find("-c "), std::string::npos) << l;
}

TEST(SamplerMessages, LanguageChoice) {
    const struct {
        const char *qlang, *lang;
        int want;
    } cases[] = {
        {"japanese", nullptr, 1}, {"JAPANESE", nullptr, 1}, {"English", "ja_JP.UTF-8", 0}, {"1", nullptr, 1},
        {"x", "ja_JP.UTF-8", 0}, {nullptr, "ja_JP.UTF-8", 1}, {nullptr, "de_DE.UTF-8", 0}, {nullptr, nullptr, 0},
    };
    for (const auto &c : cases) {
        c.qlang ? setenv("QLANG", c.qlang, 1) : unsetenv("QLANG");
        // Cleared so that the host's own locale settings cannot decide a case.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        EXPECT_EQ(ChooseMessageLanguage(), c.want) << (c.qlang ? c.qlang : "-") << " " << (c.lang ? c.lang : "-");
    }
    unsetenv("QLANG");
    LoadMessages(1);
    EXPECT_STREQ(MessageText(kMsgDiskFull), "重大なエラー:ディスクがいっぱいです");
    EXPECT_STREQ(MessageText(31), "");
    // Puts language 0 back for tests that run later in this process.
    LoadMessages(0);
}

}  // namespace
