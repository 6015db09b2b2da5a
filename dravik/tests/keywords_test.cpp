/*
 * Checks how typed words are matched to numbered keywords, from plain list lookups up to the
 * scanner. A list is a run of null-terminated words closed by an empty one, and a lookup gives the
 * word's position counted from 1, or 0 when nothing matches. In the main command list that
 * position is also the command's slot, so the order of its words matters. The last test takes its
 * token from the scanner's current position and therefore needs the engine fixture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dravik/h/commands.h"
#include "dravik/h/keywords.h"
#include "dravik/h/scanner.h"
#include "engine_fixture.h"

namespace {

unsigned Look(KeywordList list, const char *token) {
    return LookupKeyword(list, token, static_cast<int>(std::strlen(token)));
}

TEST(Keywords, CapitalsGiveTheShortestAbbreviation) {
    // The literal's own terminator follows the last written null and forms the empty word that
    // closes the list.
    const char list[] = "Set\0SHow\0SYstem\0NOSYmbols\0Vga50\0DO\0Paint\0";
    struct Case {
        const char *token;
        unsigned expected;
    } cases[] = {
        {"s", 1},       {"se", 1},        {"set", 1},   {"SET", 1},       {"sh", 2},    {"show", 2},
        {"sy", 3},      {"sx", 0},        {"nosy", 4},  {"NOSYM", 4},     {"nosymbols", 4},
        {"nos", 0},     {"nosymbolsx", 0}, {"v", 5},    {"vga", 5},       {"vga50", 5}, {"vga5x", 0},
        {"d", 0},       {"do", 6},        {"p", 7},     {"pain", 7},      {"", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(Look(list, c.token), c.expected) << c.token;
    // Every prefix of NOSYmbols from its capitals up is accepted.
    const char *word = "NOSYmbols";
    for (size_t n = 1; n <= std::strlen(word); n++)
        EXPECT_EQ(LookupKeyword(list, word, static_cast<int>(n)), n >= 4 ? 4u : 0u) << n;
    // An empty token goes to the first word that does not start with a capital.
    EXPECT_EQ(Look("ABc\0xyz\0", ""), 2u);
    // A negative length matches nothing, even though the characters spell a word in the list.
    EXPECT_EQ(LookupKeyword(list, "set", -3), 0u);
}

// The capitals settle words that begin alike: re is Register while rem is Remark, and e is Examine
// while er is Error. i alone matches nothing, as Invoke needs in.
TEST(Keywords, MainCommandTableTies) {
    struct Case {
        const char *token;
        unsigned slot;
    } cases[] = {
        {"g", kCmdGo},        {"GO", kCmdGo},          {"go", kCmdGo},       {"E", kCmdExamine},
        {"ER", kCmdError},    {"err", kCmdError},      {"D", kCmdDisplay},   {"DO", kCmdDo},
        {"s", kCmdSet},       {"sh", kCmdShow},        {"sy", kCmdSystem},   {"in", kCmdInvoke},
        {"i", 0},             {"new", kCmdNew},        {"ne", 0},            {"rem", kCmdRemark},
        {"re", kCmdRegister}, {"mo", kCmdModify},      {"q", kCmdQuit},      {"co", kCmdConfigfile},
    };
    for (const Case &c : cases) EXPECT_EQ(Look(kMainCommandList, c.token), c.slot) << c.token;
    EXPECT_EQ(KeywordCount(kMainCommandList), 37u);
    EXPECT_STREQ(GetCommandName(kCmdConfigfile), "configfile");
    EXPECT_STREQ(GetCommandName(kCmdCapture), "capture");
}

TEST(Keywords, NamesComeBackInLowerCase) {
    char buffer[32];
    char *end = GetKeywordName("Append\0Start\0", 2, buffer);
    EXPECT_STREQ(buffer, "start");
    // The returned pointer is at the terminating null, five characters in for start, so a caller
    // can go on writing from there.
    EXPECT_EQ(end, buffer + 5);
    // A position past the last word gives an empty string.
    GetKeywordName("Append\0Start\0", 7, buffer);
    EXPECT_STREQ(buffer, "");
}

class ScanKeywordTest : public EngineTest {};

TEST_F(ScanKeywordTest, ReadsLettersOnlyAndLeavesTheScannerOnNoMatch) {
    // The keyword ends at the first character that is not a letter, so the 5 is left to become the
    // next token.
    SetScanPos("break5 rest");
    EXPECT_EQ(ScanKeyword(kMainCommandList), static_cast<unsigned>(kCmdBreak));
    EXPECT_EQ(CurrentToken(), kTokInteger);
    EXPECT_EQ(TokenInteger(), 5u);

    SetScanPos("zzz + 1");
    // On no match both the position and the current token must be unchanged, so that zzz can still
    // be read as a name.
    const char *before = ScanPos();
    EXPECT_EQ(ScanKeyword(kMainCommandList), 0u);
    EXPECT_EQ(ScanPos(), before);
    EXPECT_EQ(CurrentToken(), kTokName);
}

}  // namespace
